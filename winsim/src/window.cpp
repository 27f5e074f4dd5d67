/*
 * Keeps the window classes and windows of the whole simulated desktop in one table under deskLock,
 * with the z-order of top-level windows (topmost first), and implements creation, destruction,
 * showing, positioning, placement, window longs and text. Calls that change a window are carried
 * out on its owner's thread through callOnThread, with the lock released first, while the
 * SWP_ASYNCWINDOWPOS and WPF_ASYNCWINDOWPLACEMENT forms are queued to that thread instead.
 * Destroyed windows stay in the table marked not alive: findWindow hides them, while findAnyWindow
 * and windowLives still see them. Tests can make the next creations of a class fail.
 */
#include <algorithm>
#include <cstring>

#include "display_internal.h"
#include "internal.h"
#include <winsim/drive_core.h>

namespace winsim::detail {

namespace {

struct WindowTable {
    // Class names compare case-insensitively because the key is lower-cased, while
    // WindowClass::name keeps the registered spelling.
    std::map<std::string, std::shared_ptr<WindowClass>> classes;  // key: lower-case name
    // Owns every window ever created, dead ones included; the map is ordered by handle, and
    // handles grow with creation.
    std::map<HWND, std::unique_ptr<Window>> windows;
    std::vector<HWND> zorder;  // top-level windows, topmost first
    // Window handles step by 4 from this value and are never reused.
    uintptr_t nextHandle = 0x10010;
    // Counts the windows given a default position, which drives the cascade in placeNewWindow.
    int cascade = 0;
};

WindowTable& table() {
    static auto* made = new WindowTable;
    return *made;
}

std::string lower(std::string s) {
    // The cast to unsigned char keeps tolower defined for bytes above 127.
    for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string nameOf(LPCSTR name) {
    if (!name) return {};
    // Integer-resource (atom) names become "#" and the number, so a class registered by atom is
    // found again by that same atom; MAKEINTRESOURCE(5) becomes "#5".
    if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
    return name;
}

bool isTopLevel(const Window& w) { return (w.style & WS_CHILD) == 0; }

}  // namespace

// The window is removed first and then reinserted: a topmost window goes to the very front, any
// other window goes after the leading run of topmost windows. For example, raising non-topmost B
// in [T1, T2, A, B] gives [T1, T2, B, A].
void raiseInZOrder(Window& w) {
    auto& z = table().zorder;
    z.erase(std::remove(z.begin(), z.end(), w.hwnd), z.end());
    auto pos = z.begin();
    if (!(w.exStyle & WS_EX_TOPMOST)) {
        while (pos != z.end()) {
            Window* other = findWindow(*pos);
            if (!other || !(other->exStyle & WS_EX_TOPMOST)) break;
            ++pos;
        }
    }
    z.insert(pos, w.hwnd);
}

namespace {

void lowerToBottom(Window& w) {
    auto& z = table().zorder;
    z.erase(std::remove(z.begin(), z.end(), w.hwnd), z.end());
    // Goes to the end even below topmost windows; its WS_EX_TOPMOST flag is left unchanged.
    z.push_back(w.hwnd);
}

ATOM addClass(WindowClass cls) {
    Lock lock(deskLock());
    std::string key = lower(cls.name);
    // Duplicate names are refused case-insensitively, and a refusal sets
    // ERROR_CLASS_ALREADY_EXISTS.
    if (table().classes.count(key)) {
        setLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    table().classes[key] = std::make_shared<WindowClass>(std::move(cls));
    // The atom is derived from the number of classes after insertion, so with one class in the
    // table the result is 0xC001.
    return static_cast<ATOM>(0xC000 + table().classes.size());
}

std::shared_ptr<WindowClass> findClass(const std::string& name) {
    auto& classes = table().classes;
    auto it = classes.find(lower(name));
    return it == classes.end() ? nullptr : it->second;
}

RECT placeNewWindow(const Window* parent, DWORD style, int x, int y, int width, int height) {
    if (x == CW_USEDEFAULT) {
        // When x is CW_USEDEFAULT, both x and y cascade in ten steps of 24 pixels and the given y
        // is ignored: the seventh default window (step 6) lands at (244, 244), and the eleventh
        // starts again at (100, 100).
        int step = table().cascade++ % 10;
        x = 100 + 24 * step;
        y = 100 + 24 * step;
    }
    if (width == CW_USEDEFAULT) {
        // A default width also replaces the given height, giving 640 by 480.
        width = 640;
        height = 480;
    }
    // A child's coordinates are taken relative to its parent, so rect is always kept in screen
    // coordinates.
    if ((style & WS_CHILD) && parent) {
        x += parent->rect.left;
        y += parent->rect.top;
    }
    return RECT{x, y, x + width, y + height};
}

bool ownsWindow(const Window& w) { return w.tid == self().tid; }

// A window that becomes visible needs painting.
void markShown(Window& w) {
    w.needsPaint = true;
    // shownAt keeps only the first time the window is shown; windowLives reports it.
    if (w.shownAt < 0) w.shownAt = nowMs();
}

// Runs `fn` on the window's own thread, as the system forwards a call on
// another thread's window.
LRESULT onOwnerThread(HWND hwnd, const std::function<LRESULT()>& fn) {
    // Returns 0 if the window is gone, or if its thread ends before running fn, since result then
    // stays 0.
    DesktopCode desktop;
    DWORD tid;
    {
        Lock lock(deskLock());
        Window* w = findWindow(hwnd);
        if (!w) return 0;
        tid = w->tid;
    }
    LRESULT result = 0;
    callOnThread(tid, fn, &result);
    return result;
}

void destroyTree(HWND hwnd);

}  // namespace

Window* findWindow(HWND hwnd) {
    // Dead windows stay in the table, so only a live one is returned here; findAnyWindow also
    // returns destroyed windows.
    Window* w = findAnyWindow(hwnd);
    return w && w->alive ? w : nullptr;
}

Window* findAnyWindow(HWND hwnd) {
    auto& windows = table().windows;
    auto it = windows.find(hwnd);
    return it == windows.end() ? nullptr : it->second.get();
}

std::vector<HWND> zOrder() { return table().zorder; }

std::vector<HWND> windowsOfThread(DWORD tid) {
    std::vector<HWND> own;
    for (auto& [hwnd, w] : table().windows)
        if (w->alive && w->tid == tid) own.push_back(hwnd);
    return own;
}

HWND topLevelOf(HWND hwnd) {
    Window* w = findWindow(hwnd);
    while (w && (w->style & WS_CHILD) && w->parent) w = findWindow(w->parent);
    return w ? w->hwnd : nullptr;
}

LRESULT sendToWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    DesktopCode desktop;
    DWORD tid;
    {
        Lock lock(deskLock());
        Window* w = findWindow(hwnd);
        if (!w) {
            setLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        tid = w->tid;
    }
    // The proc is read again on the owner thread, so a GWL_WNDPROC change made before the call
    // runs is the one used, and a window destroyed meanwhile answers 0.
    auto call = [=]() -> LRESULT {
        WNDPROC proc;
        {
            Lock lock(deskLock());
            Window* w = findWindow(hwnd);
            if (!w) return 0;
            proc = w->proc;
        }
        ProductCall product;
        return proc ? proc(hwnd, msg, wParam, lParam) : 0;
    };
    LRESULT result = 0;
    callOnThread(tid, call, &result);
    return result;
}

void registerSystemClass(const std::string& name, WNDPROC proc) {
    WindowClass cls;
    cls.name = name;
    cls.proc = proc;
    cls.system = true;
    // A name that is already taken is dropped silently, because addClass fails and the result is
    // ignored.
    addClass(std::move(cls));
}

void broadcastTopLevel(UINT msg, WPARAM wParam, LPARAM lParam) {
    Lock lock(deskLock());
    // Posts to each live top-level window in z-order while holding the lock, without waiting for
    // any of them.
    for (HWND hwnd : table().zorder) {
        Window* w = findWindow(hwnd);
        if (w) postToThread(w->tid, MSG{hwnd, msg, wParam, lParam, static_cast<DWORD>(nowMs()), {0, 0}});
    }
}

namespace {

void destroyTree(HWND hwnd) {
    std::vector<HWND> dependants;
    {
        Lock lock(deskLock());
        Window* w = findWindow(hwnd);
        // The destroying flag stops re-entry, as when a WM_DESTROY handler or an owner/child cycle
        // calls DestroyWindow again on the same window.
        if (!w || w->destroying) return;
        w->destroying = true;
        for (auto& [other, ow] : table().windows)
            if (ow->alive && (ow->parent == hwnd || ow->owner == hwnd)) dependants.push_back(other);
    }
    // Owned windows (tooltips, for example) and children go first, as on Windows.
    for (HWND dependant : dependants) {
        Lock lock(deskLock());
        Window* d = findWindow(dependant);
        if (!d) continue;
        DWORD tid = d->tid;
        // The lock is released before callOnThread, which waits for the dependant's thread; that
        // thread needs the lock to run the destroy.
        lock.unlock();
        callOnThread(tid, [dependant] { return static_cast<LRESULT>(DestroyWindow(dependant)); });
    }
    // WM_DESTROY and WM_NCDESTROY reach the proc while the window is still alive, so the handler
    // can still query it.
    sendToWindow(hwnd, WM_DESTROY, 0, 0);
    sendToWindow(hwnd, WM_NCDESTROY, 0, 0);
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    if (!w) return;
    w->alive = false;
    w->destroyedAt = nowMs();
    auto& z = table().zorder;
    z.erase(std::remove(z.begin(), z.end(), hwnd), z.end());
    // Timers and posted messages that are still queued for the window are dropped, so nothing
    // arrives for it later.
    if (ThreadState* owner = findThread(w->tid)) {
        auto& timers = owner->timers;
        timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
                     timers.end());
        auto& posted = owner->posted;
        posted.erase(std::remove_if(posted.begin(), posted.end(), [&](const PostedMessage& m) { return m.msg.hwnd == hwnd; }),
                     posted.end());
    }
    raiseWinEvent(EVENT_OBJECT_DESTROY, hwnd, OBJID_WINDOW, w->tid);
    notifyAll();
}

}  // namespace

}  // namespace winsim::detail

using namespace winsim::detail;

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* wc) {
    // cbSize must match exactly and a class name is required; either failure sets
    // ERROR_INVALID_PARAMETER.
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXA) || !wc->lpszClassName) {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // System classes are registered before this one, so a program class whose name matches a
    // system class fails as a duplicate.
    registerSystemClassesOnce();
    WindowClass cls;
    cls.name = nameOf(wc->lpszClassName);
    cls.proc = wc->lpfnWndProc;
    cls.instance = wc->hInstance;
    cls.icon = wc->hIcon;
    cls.iconSmall = wc->hIconSm;
    cls.cursor = wc->hCursor;
    cls.background = wc->hbrBackground;
    cls.style = wc->style;
    return addClass(std::move(cls));
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
    if (!wc) {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Widened to the Ex form with no small icon, so both calls share one set of checks.
    WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style,         wc->lpfnWndProc,   wc->cbClsExtra,
                   wc->cbWndExtra,      wc->hInstance,     wc->hIcon,         wc->hCursor,
                   wc->hbrBackground,   wc->lpszMenuName,  wc->lpszClassName, nullptr};
    return RegisterClassExA(&ex);
}

BOOL WINAPI UnregisterClassA(LPCSTR name, HINSTANCE) {
    Lock lock(deskLock());
    // The instance is ignored. Existing windows keep their class through its shared_ptr after this
    // erase.
    return table().classes.erase(lower(nameOf(name))) ? TRUE : FALSE;
}

HWND WINAPI CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    registerSystemClassesOnce();
    HWND hwnd;
    std::string title = windowName && !IS_INTRESOURCE(windowName) ? windowName : "";
    {
        Lock lock(deskLock());
        auto cls = findClass(nameOf(className));
        // creationShouldFail uses up one queued failure for the class; a class that exists then
        // fails with ERROR_NOT_ENOUGH_MEMORY.
        if (!cls || creationShouldFail(cls->name)) {
            setLastError(cls ? ERROR_NOT_ENOUGH_MEMORY : ERROR_CANNOT_FIND_WND_CLASS);
            return nullptr;
        }
        // A given parent must be alive; the handle is not taken if this check fails.
        Window* parentWindow = parent ? findWindow(parent) : nullptr;
        if (parent && !parentWindow) {
            setLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        auto w = std::make_unique<Window>();
        hwnd = toHwnd(table().nextHandle);
        table().nextHandle += 4;
        ThreadState& me = self();
        w->hwnd = hwnd;
        w->cls = cls;
        w->proc = cls->proc;
        w->title = title;
        // Overlapped windows always get a caption and clip their siblings.
        if (!(style & (WS_POPUP | WS_CHILD))) style |= WS_CAPTION | WS_CLIPSIBLINGS;
        w->style = style;
        w->exStyle = exStyle;
        w->rect = placeNewWindow(parentWindow, style, x, y, width, height);
        w->normalRect = w->rect;
        if (style & WS_CHILD) {
            w->parent = parent;
            // For a child the menu argument is its control id, which GetDlgItem and GetDlgCtrlID
            // read.
            w->id = static_cast<int>(reinterpret_cast<intptr_t>(menu));
        } else {
            // A top-level window's parent argument becomes its owner, which GetWindow(GW_OWNER)
            // reports.
            w->owner = parent;
        }
        w->tid = me.tid;
        w->pid = me.pid;
        w->needsPaint = (style & WS_VISIBLE) != 0;
        if (style & WS_VISIBLE) w->shownAt = nowMs();
        Window& made = *w;
        table().windows[hwnd] = std::move(w);
        // Only top-level windows take part in the z-order.
        if (isTopLevel(made)) raiseInZOrder(made);
    }
    CREATESTRUCTA cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style), windowName, className,
                     exStyle};
    LPARAM csParam = reinterpret_cast<LPARAM>(&cs);
    // The window is already in the table during these sends, so the proc can query it; WM_NCCREATE
    // returning 0 or WM_CREATE returning -1 destroys it and fails the call.
    if (!sendToWindow(hwnd, WM_NCCREATE, 0, csParam) || sendToWindow(hwnd, WM_CREATE, 0, csParam) == -1) {
        DestroyWindow(hwnd);
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    bool activate = false;
    {
        Lock lock(deskLock());
        Window* w = findWindow(hwnd);
        if (!w) return nullptr;
        raiseWinEvent(EVENT_OBJECT_CREATE, hwnd, OBJID_WINDOW, w->tid);
        // Created visible, it is shown as SW_SHOW does, WS_EX_NOACTIVATE or not.
        activate = isTopLevel(*w) && (w->style & WS_VISIBLE);
    }
    // Activation runs after the lock is released.
    if (activate) activateShown(hwnd);
    return hwnd;
}

HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                            int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
    auto narrow = [](LPCWSTR text) {
        std::string out;
        // Each character above 127 becomes '?', so L"Café" becomes "Caf?". A null name reaches
        // CreateWindowExA as an empty string rather than null.
        for (; text && *text; ++text) out.push_back(*text < 128 ? static_cast<char>(*text) : '?');
        return out;
    };
    std::string cls = narrow(className);
    std::string title = narrow(windowName);
    return CreateWindowExA(exStyle, cls.c_str(), title.c_str(), style, x, y, width, height, parent, menu, instance,
                           param);
}

BOOL WINAPI DestroyWindow(HWND hwnd) {
    {
        Lock lock(deskLock());
        Window* w = findWindow(hwnd);
        if (!w) {
            setLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // Only the owner thread may destroy a window; any other thread gets ERROR_ACCESS_DENIED.
        if (!ownsWindow(*w)) {
            misuse("DestroyWindow on a window of another thread");
            setLastError(ERROR_ACCESS_DENIED);
            return FALSE;
        }
    }
    destroyTree(hwnd);
    windowDestroyed(hwnd);
    return TRUE;
}

BOOL WINAPI IsWindow(HWND hwnd) {
    Lock lock(deskLock());
    return findWindow(hwnd) != nullptr;
}

BOOL WINAPI IsWindowVisible(HWND hwnd) {
    Lock lock(deskLock());
    // Every ancestor must have WS_VISIBLE; a parent that has died ends the walk with FALSE.
    for (Window* w = findWindow(hwnd); w; w = w->parent ? findWindow(w->parent) : nullptr) {
        if (!(w->style & WS_VISIBLE)) return FALSE;
        if (!w->parent) return TRUE;
    }
    return FALSE;
}

BOOL WINAPI IsIconic(HWND hwnd) {
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    return w && w->minimized;
}

BOOL WINAPI IsZoomed(HWND hwnd) {
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    return w && w->maximized;
}

BOOL WINAPI IsWindowEnabled(HWND hwnd) {
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    return w && w->enabled;
}

BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable) {
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    // Returns whether the window was disabled before, and keeps WS_DISABLED in step with the
    // enabled flag.
    bool wasDisabled = !w->enabled;
    w->enabled = enable != FALSE;
    if (enable) w->style &= ~static_cast<DWORD>(WS_DISABLED);
    else w->style |= WS_DISABLED;
    return wasDisabled;
}

namespace {

// Minimized windows are parked at this position with a 160 by 28 rectangle; normalRect keeps the
// size they return to.
constexpr LONG kMinimizedParking = -32000;

// The show commands that activate do so whatever the window's
// WS_EX_NOACTIVATE (as Wine does); SW_SHOW, SW_SHOWNORMAL and SW_RESTORE on a
// visible window in its normal state do nothing at all.
BOOL showOnOwnThread(HWND hwnd, int cmd) {
    bool activate = false;
    bool hidden = false;
    bool restoredFromMinimized = false;
    bool minimizedNow = false;
    // The result is the visibility before the command.
    BOOL wasVisible;
    {
        Lock lock(deskLock());
        Window* w = findWindow(hwnd);
        if (!w) return FALSE;
        wasVisible = (w->style & WS_VISIBLE) != 0;
        switch (cmd) {
        case SW_HIDE:
            w->style &= ~static_cast<DWORD>(WS_VISIBLE);
            hidden = wasVisible;
            break;
        case SW_MINIMIZE:
        case SW_SHOWMINIMIZED:
        case SW_SHOWMINNOACTIVE:
            if (!w->minimized) {
                w->minimized = true;
                minimizedNow = true;
                w->rect = RECT{kMinimizedParking, kMinimizedParking, kMinimizedParking + 160, kMinimizedParking + 28};
            }
            w->style |= WS_VISIBLE;
            break;
        case SW_MAXIMIZE:
            w->maximized = true;
            w->style |= WS_VISIBLE;
            activate = true;
            break;
        case SW_SHOWNOACTIVATE:
        case SW_SHOWNA:
            w->style |= WS_VISIBLE;
            break;
        default:  // SW_SHOW, SW_SHOWNORMAL, SW_RESTORE, SW_SHOWDEFAULT
            // SW_SHOW never restores: on a visible minimized window it falls through to "nothing
            // to do", and on a hidden minimized one it shows the window still minimized.
            if (w->minimized && cmd != SW_SHOW) {
                w->minimized = false;
                w->rect = w->normalRect;
                restoredFromMinimized = true;
            } else if (w->maximized && cmd != SW_SHOW) {
                w->maximized = false;
                w->rect = w->normalRect;
            } else if (wasVisible) {
                break;  // nothing to do
            }
            w->style |= WS_VISIBLE;
            activate = true;
            break;
        }
        // A window that becomes visible needs painting.
        if (!wasVisible && (w->style & WS_VISIBLE)) markShown(*w);
        // Child windows are never activated here.
        activate = activate && isTopLevel(*w);
        if (minimizedNow) raiseWinEvent(EVENT_SYSTEM_MINIMIZESTART, hwnd, OBJID_WINDOW, w->tid);
        if (restoredFromMinimized) raiseWinEvent(EVENT_SYSTEM_MINIMIZEEND, hwnd, OBJID_WINDOW, w->tid);
        notifyAll();
    }
    if (hidden) windowHidden(hwnd);
    if (activate) activateShown(hwnd);
    return wasVisible;
}

}  // namespace

BOOL WINAPI ShowWindow(HWND hwnd, int cmd) {
    DesktopCode desktop;
    {
        Lock lock(deskLock());
        Window* w = findWindow(hwnd);
        if (!w) {
            misuse("ShowWindow on a dead window");
            setLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
        // changeCalls is counted before the call is forwarded, even when the command later changes
        // nothing.
        ++w->changeCalls;
    }
    // Runs on the owner's thread; a window whose thread has ended gives FALSE.
    return static_cast<BOOL>(onOwnerThread(hwnd, [=] { return static_cast<LRESULT>(showOnOwnThread(hwnd, cmd)); }));
}

BOOL WINAPI UpdateWindow(HWND hwnd) {
    {
        Lock lock(deskLock());
        Window* w = findWindow(hwnd);
        if (!w) return FALSE;
        // WM_PAINT is sent only while a paint is pending.
        if (!w->needsPaint) return TRUE;
    }
    sendToWindow(hwnd, WM_PAINT, 0, 0);
    return TRUE;
}

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT*, BOOL) {
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    // The rectangle and the erase flag are ignored: the whole window becomes pending.
    ++w->changeCalls;
    w->needsPaint = true;
    notifyAll();
    return TRUE;
}

namespace {

// Without SWP_NOACTIVATE a visible window is activated, WS_EX_NOACTIVATE or
// not (as Wine does).
BOOL setPosOnOwnThread(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    bool activate = false;
    bool hidden = false;
    {
        Lock lock(deskLock());
        Window* w = findWindow(hwnd);
        if (!w) return FALSE;
        const bool wasVisible = (w->style & WS_VISIBLE) != 0;
        LONG width = w->rect.right - w->rect.left;
        LONG height = w->rect.bottom - w->rect.top;
        if (!(flags & SWP_NOMOVE)) {
            w->rect.left = x;
            w->rect.top = y;
        }
        if (!(flags & SWP_NOSIZE)) {
            // Without SWP_NOSIZE the size is taken from cx and cy, otherwise it is kept: rect
            // (10,10,110,60) moved to (50,50) with SWP_NOSIZE becomes (50,50,150,100).
            width = cx;
            height = cy;
        }
        w->rect.right = w->rect.left + width;
        w->rect.bottom = w->rect.top + height;
        // normalRect follows the rect only in the normal state, so restore brings back the last
        // normal geometry.
        if (!w->minimized && !w->maximized) w->normalRect = w->rect;
        if ((flags & SWP_SHOWWINDOW) && !(w->style & WS_VISIBLE)) {
            w->style |= WS_VISIBLE;
            markShown(*w);
        }
        // Applied after SWP_SHOWWINDOW, so when both flags are given the window ends hidden.
        if (flags & SWP_HIDEWINDOW) w->style &= ~static_cast<DWORD>(WS_VISIBLE);
        if (isTopLevel(*w) && !(flags & SWP_NOZORDER)) {
            if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
            if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~static_cast<DWORD>(WS_EX_TOPMOST);
            // HWND_TOPMOST and HWND_NOTOPMOST set or clear the flag and then raise; HWND_BOTTOM
            // lowers; any other insertAfter raises to the top of its band.
            if (insertAfter == HWND_BOTTOM) lowerToBottom(*w);
            else raiseInZOrder(*w);
        }
        hidden = (flags & SWP_HIDEWINDOW) && wasVisible;
        activate = isTopLevel(*w) && (w->style & WS_VISIBLE) && !(flags & SWP_NOACTIVATE);
        notifyAll();
    }
    if (hidden) windowHidden(hwnd);
    if (activate) activateShown(hwnd);
    return TRUE;
}

}  // namespace

BOOL WINAPI SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    DesktopCode desktop;
    {
        Lock lock(deskLock());
        if (Window* w = findWindow(hwnd)) ++w->changeCalls;
    }
    if (flags & SWP_ASYNCWINDOWPOS) {
        // Handed to the owner's queue: the caller never waits for a hung program.
        DWORD tid;
        {
            Lock lock(deskLock());
            Window* w = findWindow(hwnd);
            if (!w) return FALSE;
            tid = w->tid;
        }
        // Only another thread's window is queued, and the result then says whether it was queued;
        // on the caller's own thread the call falls through and runs at once.
        if (tid != self().tid) {
            return queueCallToThread(tid, [=] { setPosOnOwnThread(hwnd, insertAfter, x, y, cx, cy, flags); });
        }
    }
    return static_cast<BOOL>(onOwnerThread(
        hwnd, [=] { return static_cast<LRESULT>(setPosOnOwnThread(hwnd, insertAfter, x, y, cx, cy, flags)); }));
}

BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
    // The repaint flag is ignored.
    return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect) {
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    if (!w || !rect) return FALSE;
    *rect = w->rect;
    return TRUE;
}

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect) {
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    if (!w || !rect) return FALSE;
    *rect = RECT{0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return TRUE;
}

namespace {

// The placement of a top-level window other than a tool window is in
// workspace coordinates: they start at the work area of the monitor that
// holds the rectangle, so a taskbar at the top or left shifts them.
POINT workspaceShift(const Window& w, const RECT& rect) {
    RECT monitor{};
    RECT work{};
    if (!isTopLevel(w) || (w.exStyle & WS_EX_TOOLWINDOW) || !monitorAreasNearest(rect, &monitor, &work)) {
        return POINT{0, 0};
    }
    // The shift is the offset of the work area from the monitor: with the work area's top at 40 on
    // a monitor at (0, 0), it is (0, 40), so a screen top of 100 is reported as 60.
    return POINT{work.left - monitor.left, work.top - monitor.top};
}

RECT shiftedBy(const RECT& r, POINT shift, LONG sign) {
    return RECT{r.left + sign * shift.x, r.top + sign * shift.y, r.right + sign * shift.x, r.bottom + sign * shift.y};
}

}  // namespace

BOOL WINAPI GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    // length must equal the size of WINDOWPLACEMENT, as on both sides of the placement calls.
    if (!w || !placement || placement->length != sizeof(WINDOWPLACEMENT)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    placement->flags = w->placementFlags;
    // Minimized takes precedence over maximized.
    placement->showCmd = w->minimized ? SW_SHOWMINIMIZED : w->maximized ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    placement->ptMinPosition = w->minPos;
    placement->ptMaxPosition = w->maxPos;
    placement->rcNormalPosition = shiftedBy(w->normalRect, workspaceShift(*w, w->normalRect), -1);
    return TRUE;
}

namespace {

BOOL setPlacementOnOwnThread(HWND hwnd, const WINDOWPLACEMENT& placement) {
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    if (!w) return FALSE;
    // The async flag is a request to this call and is not stored.
    w->placementFlags = placement.flags & ~static_cast<UINT>(WPF_ASYNCWINDOWPLACEMENT);
    w->minPos = placement.ptMinPosition;
    w->maxPos = placement.ptMaxPosition;
    w->normalRect = shiftedBy(placement.rcNormalPosition, workspaceShift(*w, placement.rcNormalPosition), 1);
    bool minimize = placement.showCmd == SW_SHOWMINIMIZED || placement.showCmd == SW_MINIMIZE ||
                    placement.showCmd == SW_SHOWMINNOACTIVE;
    // A minimize command, or a maximized window, keeps its current rect; only the normal position
    // is updated.
    if (!minimize && !w->maximized) {
        w->minimized = false;
        w->rect = w->normalRect;
    }
    notifyAll();
    return TRUE;
}

}  // namespace

// Like SetWindowPos: another thread's window is placed by its owner, and
// WPF_ASYNCWINDOWPLACEMENT hands the request to the owner's queue, where it
// is applied in order with the sends that come after it.
BOOL WINAPI SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement) {
    DWORD tid;
    {
        Lock lock(deskLock());
        Window* w = findWindow(hwnd);
        if (!w || !placement || placement->length != sizeof(WINDOWPLACEMENT)) {
            setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        tid = w->tid;
    }
    // The placement is copied so that a queued call never reads the caller's structure after it
    // returns.
    const WINDOWPLACEMENT copy = *placement;
    if ((copy.flags & WPF_ASYNCWINDOWPLACEMENT) && tid != self().tid) {
        return queueCallToThread(tid, [=] { setPlacementOnOwnThread(hwnd, copy); });
    }
    return static_cast<BOOL>(
        onOwnerThread(hwnd, [=] { return static_cast<LRESULT>(setPlacementOnOwnThread(hwnd, copy)); }));
}

LONG_PTR WINAPI GetWindowLongPtrA(HWND hwnd, int index) {
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    if (!w) {
        setLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
    // The style values pass through LONG, so bits from 0x80000000 up are sign-extended in the
    // LONG_PTR result.
    case GWL_STYLE: return static_cast<LONG>(w->style);
    case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
    case GWL_USERDATA: return w->userData;
    case GWL_ID: return w->id;
    case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
    // Any index other than these five gives 0 with ERROR_INVALID_PARAMETER.
    default: setLastError(ERROR_INVALID_PARAMETER); return 0;
    }
}

LONG_PTR WINAPI SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    if (!w) {
        setLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    // The previous value is read through the getter while the lock is still held.
    LONG_PTR previous = GetWindowLongPtrA(hwnd, index);
    switch (index) {
    case GWL_STYLE: w->style = static_cast<DWORD>(value); break;
    case GWL_EXSTYLE:
        w->exStyle = static_cast<DWORD>(value);
        // A changed extended style re-places the window, so setting or clearing WS_EX_TOPMOST
        // moves it into the right band at once.
        if (isTopLevel(*w)) raiseInZOrder(*w);
        break;
    case GWL_USERDATA: w->userData = value; break;
    case GWL_ID: w->id = static_cast<int>(value); break;
    case GWL_WNDPROC: w->proc = reinterpret_cast<WNDPROC>(value); break;
    default: return 0;
    }
    return previous;
}

LONG WINAPI GetWindowLongA(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrA(hwnd, index)); }

LONG WINAPI SetWindowLongA(HWND hwnd, int index, LONG value) {
    return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}

HWND WINAPI GetParent(HWND hwnd) {
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    if (!w) return nullptr;
    // A child reports its parent and a popup its owner; any other window reports null.
    if (w->style & WS_CHILD) return w->parent;
    return (w->style & WS_POPUP) ? w->owner : nullptr;
}

HWND WINAPI GetWindow(HWND hwnd, UINT cmd) {
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    // Only GW_OWNER is answered; every other command gives null.
    return w && cmd == GW_OWNER ? w->owner : nullptr;
}

HWND WINAPI GetDlgItem(HWND parent, int id) {
    Lock lock(deskLock());
    for (auto& [hwnd, w] : table().windows)
        if (w->alive && w->parent == parent && (w->style & WS_CHILD) && w->id == id) return hwnd;
    return nullptr;
}

int WINAPI GetDlgCtrlID(HWND hwnd) {
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    return w ? w->id : 0;
}

namespace {

// The text the window keeps, as WM_GETTEXT's default handling hands it out.
int copyTitle(HWND hwnd, LPSTR buffer, int max) {
    if (!buffer || max <= 0) return 0;
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    if (!w) {
        buffer[0] = '\0';
        return 0;
    }
    // Truncates to max - 1 bytes: the title "Hello" with max 3 gives "He" and returns 2.
    size_t n = std::min(w->title.size(), static_cast<size_t>(max - 1));
    std::memcpy(buffer, w->title.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

}  // namespace

// As on Windows and Wine: a window of the calling process is asked with
// WM_GETTEXT, on its own thread (the caller waits for that thread); another
// process's window gives its kept text without being asked.
int WINAPI GetWindowTextA(HWND hwnd, LPSTR buffer, int max) {
    if (!buffer || max <= 0) return 0;
    bool ownProcess = false;
    {
        Lock lock(deskLock());
        Window* w = findWindow(hwnd);
        ownProcess = w && w->pid == self().pid;
    }
    if (!ownProcess) return copyTitle(hwnd, buffer, max);
    // The buffer is terminated first, so a proc that writes nothing leaves an empty string.
    buffer[0] = '\0';
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(buffer)));
}

// Never sends a message: the kept text of any window.
int WINAPI InternalGetWindowText(HWND hwnd, LPWSTR buffer, int max) {
    if (!buffer || max <= 0) return 0;
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    if (!w) {
        buffer[0] = L'\0';
        return 0;
    }
    size_t n = std::min(w->title.size(), static_cast<size_t>(max - 1));
    // Each byte becomes one wide code unit from 0 to 255.
    for (size_t i = 0; i < n; ++i) buffer[i] = static_cast<unsigned char>(w->title[i]);
    buffer[n] = L'\0';
    return static_cast<int>(n);
}

int WINAPI GetWindowTextLengthA(HWND hwnd) {
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    return w ? static_cast<int>(w->title.size()) : 0;
}

BOOL WINAPI SetWindowTextA(HWND hwnd, LPCSTR text) {
    {
        Lock lock(deskLock());
        if (!findWindow(hwnd)) return FALSE;
    }
    // Goes through WM_SETTEXT, so the window's proc can refuse or change the text; DefWindowProcA
    // stores it.
    return sendToWindow(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int WINAPI GetClassNameA(HWND hwnd, LPSTR buffer, int max) {
    if (!buffer || max <= 0) return 0;
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    if (!w) {
        setLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    size_t n = std::min(w->cls->name.size(), static_cast<size_t>(max - 1));
    std::memcpy(buffer, w->cls->name.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

int WINAPI GetClassNameW(HWND hwnd, LPWSTR buffer, int max) {
    if (!buffer || max <= 0) return 0;
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    if (!w) {
        setLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    size_t n = std::min(w->cls->name.size(), static_cast<size_t>(max - 1));
    for (size_t i = 0; i < n; ++i) buffer[i] = static_cast<unsigned char>(w->cls->name[i]);
    buffer[n] = L'\0';
    return static_cast<int>(n);
}

HWND WINAPI FindWindowA(LPCSTR className, LPCSTR windowName) {
    Lock lock(deskLock());
    for (HWND hwnd : table().zorder) {
        Window* w = findWindow(hwnd);
        if (!w) continue;
        // Only top-level windows are searched, in z-order; the class compares case-insensitively
        // and the title exactly.
        if (className && !equalsNoCase(w->cls->name, nameOf(className))) continue;
        if (windowName && w->title != windowName) continue;
        return hwnd;
    }
    return nullptr;
}

BOOL WINAPI EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
    std::vector<HWND> snapshot;
    {
        Lock lock(deskLock());
        // The snapshot lets the callback create or destroy windows; any window destroyed along the
        // way is skipped.
        snapshot = table().zorder;
    }
    for (HWND hwnd : snapshot) {
        if (!IsWindow(hwnd)) continue;
        ProductCall product;
        if (!proc(hwnd, lParam)) break;
    }
    return TRUE;
}

// A dead window gives 0 for both the thread and the process.
DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    if (!w) {
        if (processId) *processId = 0;
        return 0;
    }
    if (processId) *processId = w->pid;
    return w->tid;
}

BOOL WINAPI ChangeWindowMessageFilterEx(HWND hwnd, UINT message, DWORD action, PCHANGEFILTERSTRUCT) {
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    if (!w) {
        setLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Only recorded for tests; message delivery does not read it.
    w->messageFilter.emplace_back(message, action);
    return TRUE;
}

namespace winsim::detail {

namespace {
std::vector<std::string>& failingCreations() {
    static auto* made = new std::vector<std::string>;
    return *made;
}
}  // namespace

bool creationShouldFail(const std::string& className) {
    auto& failing = failingCreations();
    for (auto it = failing.begin(); it != failing.end(); ++it) {
        // Each call uses up one entry: two failNextWindowCreation("Edit") calls fail the next two
        // Edit creations.
        if (equalsNoCase(*it, className)) {
            failing.erase(it);
            return true;
        }
    }
    return false;
}

}  // namespace winsim::detail

namespace winsim {

void failNextWindowCreation(const std::string& className) {
    detail::Lock lock(detail::deskLock());
    detail::failingCreations().push_back(className);
}

std::vector<WindowLife> windowLives(const std::string& className) {
    detail::Lock lock(detail::deskLock());
    std::vector<WindowLife> lives;
    for (auto& [hwnd, w] : detail::table().windows) {
        // Destroyed windows are included, with the time they died.
        if (detail::equalsNoCase(w->cls->name, className)) lives.push_back({hwnd, w->shownAt, w->destroyedAt});
    }
    return lives;  // handles grow with creation: oldest first
}

}  // namespace winsim

LRESULT WINAPI DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_NCCREATE: return TRUE;
    // WM_CLOSE destroys the window, which only works on its owner thread.
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_MOUSEACTIVATE: {
        // A child asks its parent first; a top-level window lets the click activate it.
        HWND parent = GetParent(hwnd);
        bool child = (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) != 0;
        LRESULT answer = child && parent ? sendToWindow(parent, msg, wParam, lParam) : 0;
        // A nonzero answer from the parent wins; otherwise the click activates.
        return answer ? answer : MA_ACTIVATE;
    }
    case WM_ERASEBKGND: {
        // Fills the client area with the class brush; without one nothing is
        // erased and the erase stays pending for the painting code.
        HBRUSH brush;
        {
            Lock lock(deskLock());
            Window* w = findWindow(hwnd);
            if (!w || !w->cls->background) return 0;
            brush = w->cls->background;
        }
        // A brush value below 31 names a system colour plus one.
        auto value = reinterpret_cast<uintptr_t>(brush);
        // For example (HBRUSH)(COLOR_WINDOW + 1), value 6, becomes the brush of system colour 5.
        if (value < 31) brush = GetSysColorBrush(static_cast<int>(value) - 1);
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(reinterpret_cast<HDC>(wParam), &client, brush);
        return 1;
    }
    case WM_SETTEXT: {
        Lock lock(deskLock());
        Window* w = findWindow(hwnd);
        if (!w) return FALSE;
        // A null lParam clears the title.
        w->title = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
        return TRUE;
    }
    // wParam is the buffer size and lParam the buffer, the same layout GetWindowTextA sends.
    case WM_GETTEXT: return copyTitle(hwnd, reinterpret_cast<LPSTR>(lParam), static_cast<int>(wParam));
    case WM_GETTEXTLENGTH: return GetWindowTextLengthA(hwnd);
    case WM_SETFONT: {
        Lock lock(deskLock());
        if (Window* w = findWindow(hwnd)) w->font = reinterpret_cast<HFONT>(wParam);
        return 0;
    }
    case WM_GETFONT: {
        Lock lock(deskLock());
        Window* w = findWindow(hwnd);
        return w ? reinterpret_cast<LRESULT>(w->font) : 0;
    }
    case WM_PAINT: {
        // Validates the window, as BeginPaint/EndPaint would.
        Lock lock(deskLock());
        // Only clears the pending flag.
        if (Window* w = findWindow(hwnd)) w->needsPaint = false;
        return 0;
    }
    // Any other message answers 0.
    default: return 0;
    }
}
