// The mouse hook's work on touch events and on mouse events: touch and mouse
// kept apart, the pointer handed between mice, focus return, window
// placement and the delayed click.
#include "input/mouseHook.h"

#include "core/settings.h"
#include "core/statics.h"
#include "core/utils.h"
#include "core/workers.h"
#include "input/confinement.h"
#include "input/deviceTables.h"
#include "input/focusReturn.h"
#include "input/ghostPointers.h"
#include "input/hookRequests.h"
#include "input/hooks.h"
#include "input/pointerMoves.h"
#include "input/rawInput.h"
#include "input/rawMouse.h"
#include "input/screens.h"
#include "input/touchAssociation.h"
#include "input/windowPlacement.h"

#include <algorithm>
#include <cstdlib>

namespace {

// A move no raw event backs for this long is not the current mouse's.
constexpr int64_t STALE_MOVE_MS = 100;
constexpr DWORD MOUSE_CHANGE_SETTLE_MS = 10;
constexpr int64_t INACTIVE_GHOST_MS = 300000;
constexpr int64_t BENCHMARK_SAVE_CHECK_MS = 1799999;
constexpr int32_t BENCH_STEP_LIMIT = 195;

bool isMouseIndex(int32_t mouse) {
    return mouse >= 0 && mouse < MAX_MICE;
}

// The mouse's screen when it has a valid one; -1 otherwise.
int32_t screenOf(int32_t mouse) {
    if (!isMouseIndex(mouse)) {
        return NO_SCREEN;
    }
    const int32_t screen = onScreen[mouse];
    return screen >= 0 && screen < std::clamp<int32_t>(screenCount, 0, MAX_SCREENS) ? screen : NO_SCREEN;
}

bool rememberedPoint(int32_t mouse, POINT& point) {
    const int32_t screen = screenOf(mouse);
    if (screen == NO_SCREEN) {
        return false;
    }
    point = screenLastMouse[mouse][screen];
    return true;
}

HWND windowOf(int32_t mouse) {
    return isMouseIndex(mouse) ? foregroundWindows[mouse].load() : nullptr;
}

// Minimised windows are restored to the monitor in use; the retarget is done
// before the event is passed on, which may be the press that restores one.
void updateRestoreTarget(int32_t screen) { setWindowPlacements(screen); }

void hideInactiveGhosts(int64_t now) {
    if (!hideInactiveCursors) {
        return;
    }
    const int32_t count = std::clamp<int32_t>(mouseCount, 0, MAX_MICE);
    for (int32_t m = 0; m < count; ++m) {
        if (m != currentMouse && now - mouseLastMoved[m] > INACTIVE_GHOST_MS && isGhostCursorVisible[m]) {
            hideGhostCursor(m);
        }
    }
}

void leftButtonUp(bool touch, int64_t now) {
    const int32_t mouse = currentMouse;
    if (touch && separateMouseAndTouch) {
        POINT point{};
        if (rememberedPoint(mouse, point)) {
            startMoveMouseJob(point.x, point.y, true);
        }
        if (keyFocusOnPenUp) {
            returnFocusAfterLift();
        }
    } else if (returnKeyboardFocus || returnFocusOnMouseChange) {
        requestForegroundCheck(false);
    }
    hideInactiveGhosts(now);
}

// Stamped here rather than by the job alone, so two releases in a row start
// one check.
void rightButtonUp(int64_t now) {
    if (!multiMouseEnabled || mouseCount < 2 || now - lastCheckedForBenchmarkSaveNeeded <= BENCHMARK_SAVE_CHECK_MS) {
        return;
    }
    lastCheckedForBenchmarkSaveNeeded = now;
    backgroundWorker().post([] { checkForBenchmarkSaveNeeded(); });
}

void buttonUpWork(WPARAM message, bool touch, int64_t now) {
    if (message == WM_LBUTTONUP && !isMouseBounded()) {
        leftButtonUp(touch, now);
    } else if (message == WM_RBUTTONUP) {
        rightButtonUp(now);
    }
}

// ---- Touch events ----

// True when the event was taken for a delayed click.
bool takenForDelayedClick(WPARAM message, const MSLLHOOKSTRUCT& event, int64_t now) {
    if (!delayedClickMode || event.dwExtraInfo == INJECTED_CLICK_TAG ||
        (message != WM_LBUTTONDOWN && message != WM_LBUTTONUP)) {
        return false;
    }
    // Taken here, not by the click's thread, so that two quick touch-downs
    // never both start a click.
    if (message == WM_LBUTTONDOWN && !delayedClickLock.exchange(true)) {
        startDelayedClick(event.pt, now + std::max(delayedClickDelayMs.load(), 0));
    }
    return true;
}

void noteTouchDown(int32_t screen, int64_t now) {
    if (lastTouchDownEventTime == -1) {
        lastTouchDownEventTime = now;
        lastTouchScreen = screen;
    } else {
        lastTouchDownEventTime = -1;
    }
}

// ---- Mouse events ----

// Focus follows a change of mouse unless, with the option on, the windows of
// both mice are on one monitor.
bool focusDueOnMouseChange() {
    if (!dontReturnKeyboardFocusOnMouseMoveSameScreen) {
        return true;
    }
    const HWND current = windowOf(currentMouse);
    const HWND previous = windowOf(previousMouse);
    if (current == nullptr || previous == nullptr) {
        return true;
    }
    return MonitorFromWindow(current, MONITOR_DEFAULTTONEAREST) != MonitorFromWindow(previous, MONITOR_DEFAULTTONEAREST);
}

// The mouse's window takes the focus when it lies on the mouse's screen (or
// either cannot be told).
void returnFocusToNewMouse() {
    const int32_t mouse = currentMouse;
    const HWND window = windowOf(mouse);
    if (window == nullptr) {
        return;
    }
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    const int32_t screen = screenOf(mouse);
    bool sameScreen = screen == NO_SCREEN || !GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info);
    if (!sameScreen) {
        std::lock_guard lock(screenTableMutex);
        sameScreen = info.rcMonitor.left == screens[screen].left && info.rcMonitor.top == screens[screen].top;
    }
    if (sameScreen) {
        setForegroundAndFocus(window, false);
        currentFocusedMouse = mouse;
    }
}

// The raw side switched mice: the pointer jumps to the new mouse's point and
// the ghost pointers swap.
LRESULT carryOutMouseChange(WPARAM message, LPARAM lParam) {
    currentMouseChanged = false;
    const int32_t previous = previousMouse;
    if (screenOf(previous) != NO_SCREEN) {
        showGhostCursor(previous);
    }
    hideGhostCursor(currentMouse);
    Sleep(MOUSE_CHANGE_SETTLE_MS);
    POINT point{};
    if (rememberedPoint(currentMouse, point)) {
        placePointerNow(point.x, point.y);
        moveMouse(point.x, point.y);
    }
    if (returnFocusOnMouseChange && message != WM_LBUTTONDOWN && message != WM_RBUTTONDOWN && focusDueOnMouseChange()) {
        returnFocusToNewMouse();
    }
    hookCallbackLock = false;
    return message == WM_MOUSEMOVE ? 1 : passMouseEvent(message, lParam);
}

void addToHookBenchmark(const MSLLHOOKSTRUCT& event, POINT from) {
    const int32_t dx = event.pt.x - from.x;
    const int32_t dy = event.pt.y - from.y;
    if (std::abs(dx) <= BENCH_STEP_LIMIT && std::abs(dy) <= BENCH_STEP_LIMIT) {
        addToMouseSpeedBenchmark(BenchmarkSide::Hook, currentMouse, event.time, dx, dy);
    } else {
        resetMouseSpeedBenchmarking();
    }
}

bool isPress(WPARAM message) {
    return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN ||
           message == WM_XBUTTONDOWN;
}

// Whether the first mouse event after a touch is blocked. A move is: it would
// start from the touch point. Any other event passes when the pointer is back
// at the mouse's point already, as it usually is once the lift has put it
// there; a press that comes sooner is sent again at that point, so that it is
// never lost. This program's own re-plays always pass.
bool blockedAfterTouch(WPARAM message, const MSLLHOOKSTRUCT& event, POINT point) {
    if (message == WM_MOUSEMOVE) {
        return true;
    }
    if (isMouseHookEventButtonUp(message) || event.dwExtraInfo == INJECTED_INPUT_TAG ||
        (event.pt.x == point.x && event.pt.y == point.y)) {
        return false;
    }
    if (isPress(message)) {
        placePointerNow(point.x, point.y);
        replayPressAt(static_cast<UINT>(message), HIWORD(event.mouseData), point);
    }
    return true;
}

// The first mouse event after a touch puts the pointer back where the mouse
// left it; true when the event is to be blocked.
bool returnFromTouch(WPARAM message, const MSLLHOOKSTRUCT& event) {
    const int32_t mouse = currentMouse;
    POINT point{};
    if (!separateMouseAndTouch || !rememberedPoint(mouse, point)) {
        return false;
    }
    moveMouse(point.x, point.y);
    if (returnKeyboardFocus && keysUpSinceLastPen == 0 && !isMouseBounded()) {
        changeForegroundWindow(windowOf(mouse));
    }
    return blockedAfterTouch(message, event, point);
}

void endStepsOfMouseEvent() {
    const int32_t mouse = currentMouse;
    hideGhostCursor(mouse);
    lastMoveWasPen = false;
    requestCursorCapture(mouse);
}

}  // namespace

LRESULT handleTouchHookEvent(WPARAM message, LPARAM lParam, const MSLLHOOKSTRUCT& event, int64_t now) {
    if (takenForDelayedClick(message, event, now)) {
        hookCallbackLock = false;
        return 1;
    }
    const int32_t mouse = currentMouse;
    if (!lastMoveWasPen && isMouseIndex(mouse) && isGhostCursorVisible[mouse] && screenOf(mouse) != NO_SCREEN) {
        showGhostCursor(mouse);  // where the mouse was left
    }
    lastMoveWasPen = true;
    keysUpSinceLastPen = 0;
    const int32_t screen = getScreenFromCoords(event.pt.x, event.pt.y);
    lastPenScreen = screen;
    if (!separateMouseAndTouch && isMouseIndex(mouse)) {
        onScreen[mouse] = screen;
    }
    if (message == WM_LBUTTONDOWN) {
        noteTouchDown(screen, now);
        if (openOnCurrentWorkScreen) {
            updateRestoreTarget(screen);
        }
        return finishMouseEvent(false, message, lParam);
    }
    if (openOnCurrentWorkScreen && screen != lastWindowPlacementScreen) {
        updateRestoreTarget(screen);
    }
    buttonUpWork(message, true, now);
    return finishMouseEvent(false, message, lParam);
}

LRESULT handleMouseHookEvent(WPARAM message, LPARAM lParam, const MSLLHOOKSTRUCT& event, int64_t now) {
    const int32_t mouse = currentMouse;
    POINT point{};
    if (multiMouseEnabled && mouseCount >= 2 && rememberedPoint(mouse, point)) {
        const bool injected = (event.flags & LLMHF_INJECTED) != 0;
        if (message == WM_MOUSEMOVE && !injected && now - lastMouseMoveRawInputOccurred > STALE_MOVE_MS) {
            resetMouseSpeedBenchmarking();  // raw input may count this move
            hookCallbackLock = false;
            return 1;
        }
        addToHookBenchmark(event, point);
        if (currentMouseChanged) {
            return carryOutMouseChange(message, lParam);
        }
    }
    const bool block = lastMoveWasPen ? returnFromTouch(message, event)
                                      : placeAndConfinePointer(event.pt.x, event.pt.y, message, now);
    const int32_t screen = screenOf(currentMouse);
    if (openOnCurrentWorkScreen && (message == WM_LBUTTONDOWN || screen != lastWindowPlacementScreen)) {
        updateRestoreTarget(screen);
    }
    buttonUpWork(message, false, now);
    endStepsOfMouseEvent();
    return finishMouseEvent(block, message, lParam);
}
