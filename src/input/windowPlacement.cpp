// Placing new and restored windows on the screen in use, and remembering
// where each window sits on each screen.
#include "input/windowPlacement.h"

#include "core/Quorvane.h"
#include "core/settings.h"
#include "core/statics.h"
#include "core/utils.h"
#include "input/focusReturn.h"
#include "input/hooks.h"
#include "input/rawInput.h"
#include "input/rawMouse.h"
#include "input/screens.h"

#include <algorithm>
#include <mutex>
#include <optional>

namespace {

constexpr int64_t RETARGET_INTERVAL_MS = 50;
constexpr int64_t SIGHTING_LIFETIME_MS = 2000;
constexpr LONG SMALLEST_UNRECORDED_SIZE = 60;
constexpr float FREE_ROOM_SHARE = 0.6666667f;
constexpr int TITLE_BUFFER_SIZE = 256;
constexpr DWORD HOOK_FLAGS = WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS;
// Other programs' windows are moved without waiting for them.
constexpr UINT ASYNC_MOVE = SWP_NOZORDER | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS;

std::mutex newWindowBufferMutex;

LONG widthOf(const RECT& r) {
    return r.right - r.left;
}

LONG heightOf(const RECT& r) {
    return r.bottom - r.top;
}

RECT shifted(const RECT& r, LONG dx, LONG dy) {
    return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

DWORD exStyleOf(HWND window) {
    return static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE));
}

// A foreground sighting counts for a titled top-level window other than a
// tool window.
bool isTitledTopLevelWindow(HWND window) {
    return window != nullptr && IsWindow(window) && (exStyleOf(window) & WS_EX_TOOLWINDOW) == 0 &&
           GetParent(window) == nullptr && isTitledWindow(window);
}

int32_t validScreens() {
    return std::clamp<int32_t>(screenCount, 0, MAX_SCREENS);
}

// A copy of screen s; nothing for an index outside the valid screens. The
// caller holds screenTableMutex.
std::optional<ScreenRect> screenLocked(int32_t s) {
    if (s < 0 || s >= validScreens()) {
        return std::nullopt;
    }
    return screens[s];
}

std::optional<ScreenRect> screenRect(int32_t s) {
    std::lock_guard lock(screenTableMutex);
    return screenLocked(s);
}

// The screen that holds the point a third of the way into r.
int32_t screenOfRect(const RECT& r) {
    return getScreenFromCoords(r.left + widthOf(r) / 3, r.top + heightOf(r) / 3);
}

// A random point within the first two thirds of the free room on one axis.
int32_t spreadOffset(int32_t room) {
    return static_cast<int32_t>(randZeroToOne() * static_cast<float>(room) * FREE_ROOM_SHARE);
}

std::optional<MONITORINFO> monitorInfoOf(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (monitor == nullptr || !GetMonitorInfoA(monitor, &info)) {
        return std::nullopt;
    }
    return info;
}

// Placements of windows other than tool windows are in workspace coordinates,
// which start where the work area of their monitor starts: by that much they
// differ from screen coordinates when a taskbar sits at the top or left.
POINT workspaceShift(HWND window, const RECT& r) {
    const std::optional<MONITORINFO> info = monitorInfoOf(MonitorFromRect(&r, MONITOR_DEFAULTTONEAREST));
    if (!info || (exStyleOf(window) & WS_EX_TOOLWINDOW) != 0) {
        return POINT{0, 0};
    }
    return POINT{info->rcWork.left - info->rcMonitor.left, info->rcWork.top - info->rcMonitor.top};
}

std::optional<WINDOWPLACEMENT> readPlacement(HWND window) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    if (!GetWindowPlacement(window, &placement)) {
        return std::nullopt;
    }
    return placement;
}

RECT normalRectOnScreen(HWND window, const WINDOWPLACEMENT& placement) {
    const POINT shift = workspaceShift(window, placement.rcNormalPosition);
    return shifted(placement.rcNormalPosition, shift.x, shift.y);
}

void setNormalRectOnScreen(HWND window, WINDOWPLACEMENT& placement, const RECT& onScreen) {
    const POINT shift = workspaceShift(window, onScreen);
    placement.rcNormalPosition = shifted(onScreen, -shift.x, -shift.y);
}

std::optional<RECT> monitorOf(HWND window) {
    const std::optional<MONITORINFO> info = monitorInfoOf(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST));
    return info ? std::optional<RECT>(info->rcMonitor) : std::nullopt;
}

// Whether the foreground window lies on another monitor than the current
// mouse's screen; left as it was when either is unknown.
void noteForegroundMonitor(HWND window) {
    const int32_t mouse = currentMouse;
    const std::optional<RECT> monitor = monitorOf(window);
    const std::optional<ScreenRect> screen =
        mouse >= 0 && mouse < MAX_MICE ? screenRect(onScreen[mouse]) : std::nullopt;
    if (monitor && screen) {
        foregroundChangeEventOccurred = monitor->left != screen->left || monitor->top != screen->top;
    }
}

void recordPlacement(HWND window) {
    RECT rect{};
    if (!isCaptionedTopLevelWindow(window) || !GetWindowRect(window, &rect) ||
        widthOf(rect) <= SMALLEST_UNRECORDED_SIZE || heightOf(rect) <= SMALLEST_UNRECORDED_SIZE) {
        return;
    }
    const int32_t screen = screenOfRect(rect);
    const std::optional<WINDOWPLACEMENT> placement = screen == NO_SCREEN ? std::nullopt : readPlacement(window);
    if (!placement) {
        return;
    }
    const RECT normal = normalRectOnScreen(window, *placement);
    std::lock_guard lock(screenTableMutex);
    windowRestorePositions[screen][window] = normal;
}

void forgetWindow(HWND window) {
    std::lock_guard lock(screenTableMutex);
    const int32_t count = validScreens();
    for (int32_t s = 0; s < count; ++s) {
        windowRestorePositions[s].erase(window);
    }
}

// Takes the waiting sighting of the window that this one completes; when
// there is none, this sighting waits instead. Stale sightings go first.
bool takePartnerSighting(HWND window, bool created) {
    std::lock_guard lock(newWindowBufferMutex);
    const int64_t now = getTimeMillis();
    if (!newWindowBuffer.empty()) {
        std::erase_if(newWindowBuffer,
                      [now](const NewWindowRecord& r) { return r.timeMs < now - SIGHTING_LIFETIME_MS; });
        const auto completes = [&](const NewWindowRecord& r) { return r.hwnd == window && r.created != created; };
        const auto partner = std::find_if(newWindowBuffer.begin(), newWindowBuffer.end(), completes);
        if (partner != newWindowBuffer.end()) {
            newWindowBuffer.erase(partner);
            return true;
        }
    }
    newWindowBuffer.push_back(NewWindowRecord{window, created, now});
    return false;
}

// Keeps the window's size and puts its corner somewhere in the first two
// thirds of the room the screen in use leaves free.
void moveToScreenInUse(HWND window) {
    const std::optional<ScreenRect> target = screenRect(screenInUse());
    const std::optional<RECT> monitor = monitorOf(window);
    if (!target || !monitor || (monitor->left == target->left && monitor->top == target->top)) {
        return;
    }
    const std::optional<WINDOWPLACEMENT> placement = readPlacement(window);
    if (!placement) {
        return;
    }
    const int32_t width = std::min<int32_t>(widthOf(placement->rcNormalPosition), target->width);
    const int32_t height = std::min<int32_t>(heightOf(placement->rcNormalPosition), target->height);
    const int32_t x = spreadOffset(target->width - width);
    const int32_t y = spreadOffset(target->height - height);
    SetWindowPos(window, nullptr, target->left + x, target->top + y, width, height, SWP_NOSIZE | ASYNC_MOVE);
}

// r cut to the screen's size; its corner stays.
RECT cutToScreen(const RECT& r, const ScreenRect& to) {
    return RECT{r.left, r.top, r.left + std::min<LONG>(widthOf(r), to.width),
                r.top + std::min<LONG>(heightOf(r), to.height)};
}

// r grown or shrunk by the two screens' scales, cut to the target's size, at
// a spread point of the target.
RECT spreadOnScreen(const RECT& r, const ScreenRect& to, const std::optional<ScreenRect>& from) {
    const float ratio = from && from->scale > 0.0f ? to.scale / from->scale : 1.0f;
    const auto scaled = [ratio](LONG size, int32_t limit) {
        return static_cast<int32_t>(std::min(static_cast<float>(size) * ratio, static_cast<float>(limit)));
    };
    const int32_t width = scaled(widthOf(r), to.width);
    const int32_t height = scaled(heightOf(r), to.height);
    const int32_t x = to.left + spreadOffset(to.width - width);
    const int32_t y = to.top + spreadOffset(to.height - height);
    return RECT{x, y, x + width, y + height};
}

void retargetMinimisedWindow(HWND window, int32_t target) {
    if (!openOnCurrentWorkScreen || !IsWindowVisible(window) || !IsIconic(window) || !isTitledWindow(window)) {
        return;
    }
    std::optional<WINDOWPLACEMENT> placement = readPlacement(window);
    if (!placement) {
        return;
    }
    const RECT normal = normalRectOnScreen(window, *placement);
    const int32_t current = screenOfRect(normal);
    std::optional<ScreenRect> to;
    std::optional<ScreenRect> from;
    std::optional<RECT> remembered;
    {
        std::lock_guard lock(screenTableMutex);
        to = screenLocked(target);
        if (!to) {
            return;
        }
        auto& positions = windowRestorePositions[target];
        if (current == target) {
            positions.try_emplace(window, normal);  // it restores there already
            return;
        }
        from = screenLocked(current);
        if (const auto known = positions.find(window); known != positions.end()) {
            remembered = known->second;
        }
    }
    const RECT restoreInto = remembered ? cutToScreen(*remembered, *to) : spreadOnScreen(normal, *to, from);
    setNormalRectOnScreen(window, *placement, restoreInto);
    // Handed to the owner's queue without waiting for it, ahead of whatever the
    // press that asked for this makes the owner do (restore the window, say).
    placement->flags |= WPF_ASYNCWINDOWPLACEMENT;
    SetWindowPlacement(window, &*placement);
}

bool restoresMaximised(HWND window) {
    const std::optional<WINDOWPLACEMENT> placement = readPlacement(window);
    return placement && (placement->showCmd == SW_SHOWMAXIMIZED || (placement->flags & WPF_RESTORETOMAXIMIZED) != 0);
}

void installHook(std::atomic<HWINEVENTHOOK>& hook, DWORD event, DWORD lastEvent, WINEVENTPROC callback) {
    if (hook.load() == nullptr) {
        hook = SetWinEventHook(event, lastEvent, nullptr, callback, 0, 0, HOOK_FLAGS);
    }
}

void removeHook(std::atomic<HWINEVENTHOOK>& hook) {
    HWINEVENTHOOK handle = hook;
    if (handle != nullptr && UnhookWinEvent(handle)) {
        hook.compare_exchange_strong(handle, nullptr);
    }
}

}  // namespace

int32_t screenInUse() {
    if (lastMoveWasPen) {
        return lastPenScreen;
    }
    const int32_t mouse = currentMouse;
    return mouse >= 0 && mouse < MAX_MICE ? onScreen[mouse].load() : NO_SCREEN;
}

bool isCaptionedTopLevelWindow(HWND window) {
    if (!IsWindow(window)) {
        return false;
    }
    const auto style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    return (exStyleOf(window) & (WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE)) == 0 && GetParent(window) == nullptr &&
           (style & WS_CAPTION) != 0;
}

// Read without asking the window: GetWindowText would send WM_GETTEXT to a
// window of this process and wait for its thread, inside the mouse hook.
bool isTitledWindow(HWND window) {
    WCHAR title[TITLE_BUFFER_SIZE] = {};
    return InternalGetWindowText(window, title, TITLE_BUFFER_SIZE) > 0;
}

BOOL CALLBACK checkThenRecordPlacement(HWND window, LPARAM) {
    recordPlacement(window);
    return TRUE;
}

BOOL CALLBACK setWindowPlacementsEnumWindowsProc(HWND window, LPARAM screen) {
    retargetMinimisedWindow(window, static_cast<int32_t>(screen));
    return TRUE;
}

void setWindowPlacements(int32_t screen) {
    const int64_t now = getTimeMillis();
    if (screen < 0 || now - lastSetWindowPlacementTime <= RETARGET_INTERVAL_MS) {
        return;
    }
    lastWindowPlacementScreen = screen;
    lastSetWindowPlacementTime = now;
    EnumWindows(setWindowPlacementsEnumWindowsProc, screen);
}

void newWindowMonitorMove(HWND window, bool created) {
    if (takePartnerSighting(window, created)) {
        moveToScreenInUse(window);
        checkForegroundWindowAsync(false);
    }
}

void forgetWindowRestorePositions() {
    std::lock_guard lock(screenTableMutex);
    const int32_t count = validScreens();
    for (int32_t s = 0; s < count; ++s) {
        windowRestorePositions[s].clear();
    }
}

void CALLBACK HandleWinChangeForegroundEvent(HWINEVENTHOOK, DWORD, HWND window, LONG idObject, LONG, DWORD, DWORD) {
    noteForegroundMonitor(window);
    if (openOnCurrentWorkScreen && idObject == OBJID_WINDOW && isTitledTopLevelWindow(window)) {
        newWindowMonitorMove(window, false);
    }
}

// Only the window itself counts: accessible parts of a window (a caret, a
// list item) are destroyed all the time under the handle of a live window.
void CALLBACK HandleWinCreateDestroyWindowEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG idObject, LONG idChild,
                                                DWORD, DWORD) {
    if (window == nullptr || idObject != OBJID_WINDOW) {
        return;
    }
    if (event == EVENT_OBJECT_CREATE && isCaptionedTopLevelWindow(window)) {
        newWindowMonitorMove(window, true);
    } else if (event == EVENT_OBJECT_DESTROY && idChild == CHILDID_SELF) {
        forgetWindow(window);
    }
}

void CALLBACK HandleWinMoveSizeEndEvent(HWINEVENTHOOK, DWORD, HWND window, LONG idObject, LONG, DWORD, DWORD) {
    if (window == nullptr || (openOnCurrentWorkScreen && idObject != OBJID_WINDOW)) {
        return;
    }
    recordPlacement(window);
}

void CALLBACK HandleWinMinimiseEndEvent(HWINEVENTHOOK, DWORD, HWND window, LONG, LONG, DWORD, DWORD) {
    RECT current{};
    if (!openOnCurrentWorkScreen || !GetWindowRect(window, &current)) {
        return;
    }
    const int32_t screen = screenInUse();
    RECT target{};
    RECT whole{};
    {
        std::lock_guard lock(screenTableMutex);
        const std::optional<ScreenRect> on = screenLocked(screen);
        if (!on) {
            return;
        }
        const auto known = windowRestorePositions[screen].find(window);
        if (known == windowRestorePositions[screen].end()) {
            return;
        }
        target = known->second;
        whole = RECT{on->left, on->top, on->left + on->width, on->top + on->height};
    }
    if (restoresMaximised(window)) {
        target = whole;
    }
    SetWindowPos(window, nullptr, target.left, target.top, widthOf(target), heightOf(target), ASYNC_MOVE);
}

void Quorvane::InstallWindowRepositioningHooks() {
    // A set that could not be removed stays: never two sets at once.
    UninstallWindowRepositioningHooks();
    installHook(createDestroyHook, EVENT_OBJECT_CREATE, EVENT_OBJECT_DESTROY, HandleWinCreateDestroyWindowEvent);
    installHook(moveSizeEndHook, EVENT_SYSTEM_MOVESIZEEND, EVENT_SYSTEM_MOVESIZEEND, HandleWinMoveSizeEndEvent);
    installHook(minimiseEndHook, EVENT_SYSTEM_MINIMIZEEND, EVENT_SYSTEM_MINIMIZEEND, HandleWinMinimiseEndEvent);
}

void Quorvane::UninstallWindowRepositioningHooks() {
    for (std::atomic<HWINEVENTHOOK>* hook : {&createDestroyHook, &moveSizeEndHook, &minimiseEndHook}) {
        removeHook(*hook);
    }
}
