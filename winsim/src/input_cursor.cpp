// The pointer: its position, the clip another program may set, its shape
// and visibility, and the mouse messages that reach the window under it.
#include <algorithm>
#include <optional>

#include "display_internal.h"
#include "input_internal.h"

namespace winsim::detail {

namespace {

struct Pointer {
    POINT pos{};
    std::optional<RECT> clip;
    // The pointer counts as shown while this is 0 or more, so the first ShowCursor(FALSE) hides
    // it.
    int showCount = 0;
    bool suppressed = false;  // hidden by touch until the mouse moves
    HCURSOR shape = nullptr;  // nullptr: the arrow
    // One entry per SetCursorPos call, holding the requested and the resulting position.
    std::vector<CursorPlacement> placements;
    DWORD holdPlacementsOf = 0;  // the thread whose SetCursorPos calls wait
    size_t heldPlacements = 0;   // its calls waiting right now
};

POINT primaryCentre() {
    RECT r = primaryMonitorRect();
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

Pointer& pointer() {
    // Made once and never destroyed. The display-change handler is registered only at creation;
    // when it runs, it takes the lock itself and reaches the same object through pointer().
    static Pointer* made = [] {
        auto* p = new Pointer;
        p->pos = primaryCentre();
        // A layout change resets the clip and puts the pointer back on a monitor.
        onDisplayChanged([] {
            Lock lock(deskLock());
            Pointer& ptr = pointer();
            ptr.clip.reset();
            ptr.pos = nearestPointOnMonitors(ptr.pos);
        });
        return p;
    }();
    return *made;
}

POINT intoRect(POINT pt, const RECT& r) {
    // Right and bottom are exclusive: with r {0,0,100,50}, the point (150,-5) becomes (99,0). An
    // empty rectangle pins the point to its left and top.
    return {std::clamp(pt.x, r.left, std::max(r.left, r.right - 1)),
            std::clamp(pt.y, r.top, std::max(r.top, r.bottom - 1))};
}

WPARAM mouseWParam(UINT msg, WORD data) {
    bool carriesData = msg == WM_MOUSEWHEEL || msg == WM_MOUSEHWHEEL || msg == WM_XBUTTONDOWN || msg == WM_XBUTTONUP;
    // Wheel and X-button messages carry their data in the high word and the modifier flags in the
    // low word; other messages carry only the flags.
    return carriesData ? MAKEWPARAM(modifierFlags(), data) : modifierFlags();
}

}  // namespace

POINT cursorNow() { return pointer().pos; }

POINT placePointer(POINT wanted) {
    Pointer& p = pointer();
    if (p.clip) wanted = intoRect(wanted, *p.clip);
    // The clip is applied first and the nearest monitor point second, so the result lies on a
    // monitor even when the clip reaches off one.
    return nearestPointOnMonitors(wanted);
}

void moveCursor(POINT pt, bool byTouch) {
    Pointer& p = pointer();
    p.pos = pt;
    // A touch move marks the pointer suppressed, and a mouse move clears that mark.
    p.suppressed = byTouch;
}

void pointerTouched() { pointer().suppressed = true; }

POINT absoluteToScreen(LONG x, LONG y, bool virtualDesk) {
    RECT r = virtualDesk ? virtualScreen() : primaryMonitorRect();
    int64_t width = r.right - r.left, height = r.bottom - r.top;
    // The 0..65535 range is spread over the rectangle: on a primary monitor 1920 wide, x=32768
    // maps to 960. The 64-bit product avoids overflow.
    return {r.left + static_cast<LONG>(x * width / 65536), r.top + static_cast<LONG>(y * height / 65536)};
}

// The smallest coordinates that absoluteToScreen takes back to the point.
POINT screenToAbsolute(POINT pt, bool virtualDesk) {
    RECT r = virtualDesk ? virtualScreen() : primaryMonitorRect();
    int64_t width = r.right - r.left, height = r.bottom - r.top;
    auto scale = [](int64_t offset, int64_t size) {
        // Rounds up. On a width of 1920, point 1 gives ceil(65536/1920) = 35, which maps back to
        // 1, while 34 would map to 0. A zero size gives 0.
        return size > 0 ? static_cast<LONG>((offset * 65536 + size - 1) / size) : 0;
    };
    return {scale(pt.x - r.left, width), scale(pt.y - r.top, height)};
}

HWND deliverMouseMessage(UINT msg, WORD data, POINT pt, LPARAM extraInfo) {
    HWND hwnd = windowFromPoint(pt);
    Window* w = findWindow(hwnd);
    // With no window under the point, nothing is queued and nullptr is returned.
    if (!w) return nullptr;
    bool wheel = msg == WM_MOUSEWHEEL || msg == WM_MOUSEHWHEEL;
    // Wheel messages carry screen coordinates, the others client coordinates.
    LPARAM lParam = wheel ? MAKELPARAM(pt.x, pt.y) : MAKELPARAM(pt.x - w->rect.left, pt.y - w->rect.top);
    // Queued to the thread that owns the window, carrying the current time and the screen point.
    queueInputMessage(w->tid, MSG{hwnd, msg, mouseWParam(msg, data), lParam, static_cast<DWORD>(nowMs()), pt},
                      extraInfo);
    return hwnd;
}

void forgetPointer() {
    Pointer& p = pointer();
    // heldPlacements is left as it is, so calls already waiting keep their count.
    p.pos = primaryCentre();
    p.clip.reset();
    p.showCount = 0;
    p.suppressed = false;
    p.shape = nullptr;
    p.placements.clear();
    p.holdPlacementsOf = 0;
}

}  // namespace winsim::detail

using namespace winsim::detail;

BOOL WINAPI SetCursorPos(int x, int y) {
    bool viaHooks;
    {
        Lock lock(deskLock());
        Pointer& p = pointer();
        const DWORD me = self().tid;
        // When this thread's placements are held, the call counts itself and wakes waiters so that
        // heldCursorPlacements can see it. It then sleeps until the hold moves off this thread.
        if (p.holdPlacementsOf == me) {
            ++p.heldPlacements;
            notifyAll();
            waitUntil(lock, [&] { return p.holdPlacementsOf != me; });
            --p.heldPlacements;
        }
        // The setting is read under the lock; the move itself happens after the lock is released.
        viaHooks = settings().setCursorPosCallsHook;
    }
    POINT requested{x, y};
    // Through hooks, the call becomes an injected absolute move in the mouse pipeline. Otherwise
    // the pointer is placed directly and the window under it gets WM_MOUSEMOVE.
    if (viaHooks) {
        SystemWork system;
        PipelineTurn turn;
        MouseSpec spec;
        spec.injected = true;
        spec.raw = false;
        spec.move = MouseSpec::Move::Absolute;
        spec.moveTo = requested;
        processMouse(spec);
    } else {
        Lock lock(deskLock());
        pointer().pos = placePointer(requested);
        deliverMouseMessage(WM_MOUSEMOVE, 0, pointer().pos, 0);
    }
    Lock lock(deskLock());
    // The position is recorded after the move, so it shows where clipping and monitors actually
    // put the pointer.
    pointer().placements.push_back({self().tid, requested, pointer().pos});
    return TRUE;
}

BOOL WINAPI GetCursorPos(LPPOINT point) {
    if (!point) return FALSE;
    Lock lock(deskLock());
    *point = pointer().pos;
    return TRUE;
}

BOOL WINAPI ClipCursor(const RECT* rect) {
    Lock lock(deskLock());
    Pointer& p = pointer();
    if (!rect) {
        p.clip.reset();
        return TRUE;
    }
    RECT screen = virtualScreen();
    RECT clip{std::max(rect->left, screen.left), std::max(rect->top, screen.top), std::min(rect->right, screen.right),
              std::min(rect->bottom, screen.bottom)};
    // An empty intersection with the virtual screen clips to the whole virtual screen.
    if (clip.right <= clip.left || clip.bottom <= clip.top) clip = screen;
    p.clip = clip;
    // The pointer is moved into the new clip at once.
    p.pos = placePointer(p.pos);
    return TRUE;
}

BOOL WINAPI GetClipCursor(LPRECT rect) {
    if (!rect) return FALSE;
    Lock lock(deskLock());
    *rect = pointer().clip ? *pointer().clip : virtualScreen();
    return TRUE;
}

BOOL WINAPI GetCursorInfo(PCURSORINFO info) {
    if (!info || info->cbSize != sizeof(CURSORINFO)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Lock lock(deskLock());
    Pointer& p = pointer();
    bool shown = p.showCount >= 0;
    // A suppressed pointer reports CURSOR_SUPPRESSED instead of CURSOR_SHOWING, and a hidden one
    // reports no flags and no cursor.
    info->flags = !shown ? 0 : p.suppressed ? CURSOR_SUPPRESSED : CURSOR_SHOWING;
    info->hCursor = !shown ? nullptr : p.shape ? p.shape : LoadCursorA(nullptr, IDC_ARROW);
    info->ptScreenPos = p.pos;
    return TRUE;
}

int WINAPI ShowCursor(BOOL show) {
    Lock lock(deskLock());
    // Returns the new count: from 0, ShowCursor(FALSE) returns -1.
    return pointer().showCount += show ? 1 : -1;
}

namespace winsim {

void clipCursorByOtherProgram(const RECT* rect) { ClipCursor(rect); }

void holdCursorPlacements(DWORD threadId) {
    Lock lock(deskLock());
    // Thread id 0 means that no thread's placements are held.
    pointer().holdPlacementsOf = threadId;
}

void releaseCursorPlacements() {
    Lock lock(deskLock());
    pointer().holdPlacementsOf = 0;
    // Wakes every SetCursorPos call that is waiting on the hold.
    notifyAll();
}

size_t heldCursorPlacements() {
    Lock lock(deskLock());
    return pointer().heldPlacements;
}

void setCursorShape(HCURSOR cursor) {
    Lock lock(deskLock());
    pointer().shape = cursor;
}

POINT cursorPos() {
    Lock lock(deskLock());
    return pointer().pos;
}

RECT clipRect() {
    RECT r;
    // GetClipCursor takes the lock itself, so none is taken here.
    GetClipCursor(&r);
    return r;
}

std::vector<CursorPlacement> setCursorPosCalls() {
    Lock lock(deskLock());
    return pointer().placements;
}

}  // namespace winsim
