// The low-level mouse hook's gates: the raw-input watchdog, the end of mixed
// movement, the multi-mouse blocking that the raw side decides, and the busy
// flag shared with the keyboard hook.
#include "input/mouseHook.h"

#include "core/Quorvane.h"
#include "core/settings.h"
#include "core/utils.h"
#include "input/deviceTables.h"
#include "input/focusReturn.h"
#include "input/hooks.h"
#include "input/pointerMoves.h"
#include "input/rawMouse.h"
#include "ui/tray.h"

std::atomic<bool> lastMoveWasPen{false};
std::atomic<int32_t> keysUpSinceLastPen{0};
std::atomic<bool> delayedClickLock{false};

void resetMouseHookState() {
    lastMoveWasPen = false;
    lastPenEventOccurred = 0;
    keysUpSinceLastPen = 0;
}

namespace {

constexpr ULONG_PTR PEN_SIGNATURE = 0xFF515700;
constexpr ULONG_PTR PEN_SIGNATURE_MASK = 0xFFFFFF00;
constexpr int32_t RAW_INPUT_WATCHDOG_LIMIT = 400;
constexpr int64_t PASS_THROUGH_MS = 10000;
// Wheel turns this soon after a raw one are answered from the records alone,
// without waiting for raw input.
constexpr int64_t WHEEL_BURST_MS = 120;

std::atomic<int64_t> rawInputFailureReported{0};

bool isTagged(const MSLLHOOKSTRUCT& event) {
    return event.dwExtraInfo == INJECTED_INPUT_TAG || event.dwExtraInfo == INJECTED_CLICK_TAG;
}

bool multiMouseActive() {
    return multiMouseEnabled && mouseCount >= 2 && !programPaused;
}

// True while raw mouse input looks dead: the hook then stays out of the way.
// Touch is not counted: the system need not send raw mouse input along with
// it (Wine sends none), so a long drag is no sign of a dead listener.
bool rawInputLooksDead(int64_t now, bool touch) {
    if (!multiMouseActive()) {
        return false;
    }
    mouseRawInputEventsWithoutHook = 0;
    if (!touch && ++mouseHookEventsWithoutRawInput > RAW_INPUT_WATCHDOG_LIMIT) {
        noBlockMouseHookUntil = now + PASS_THROUGH_MS;
    } else if (now >= noBlockMouseHookUntil) {
        noBlockMouseHookUntil = 0;
        return false;
    }
    reportDeadInputSide("Mouse raw input failure? Reset hooks / listeners.", rawInputFailureReported, getTimeMillis());
    return true;
}

void endMixedMovementWhenDue(int64_t now) {
    if (mixedMouseMovement && now - MIXED_MOVEMENT_HOLD_MS > lastMouseSwitchOccurred && !otherMouseHoldsAButton(-1)) {
        mixedMouseMovement = false;
    }
}

bool isWheel(WPARAM message) {
    return message == WM_MOUSEWHEEL || message == WM_MOUSEHWHEEL;
}

// What the raw side decided for a press or wheel turn of a real mouse, and
// whether mixed movement holds the pointer still. Input that other software
// injects has no raw device behind it and is left alone.
bool blockedForMultiMouse(WPARAM message, LPARAM lParam, const MSLLHOOKSTRUCT& event, bool touch, int64_t now) {
    if (isTagged(event) || touch || (event.flags & LLMHF_INJECTED) != 0 || isMouseHookEventButtonUp(message) ||
        !multiMouseActive()) {
        return false;
    }
    if (message == WM_MOUSEMOVE) {
        return mixedMouseMovement;
    }
    if (isWheel(message) && now - lastMouseWheelEvent <= WHEEL_BURST_MS) {
        return recordedMouseDecision(static_cast<UINT>(message)).value_or(false);
    }
    return determineMouseRawInputResult(static_cast<UINT>(message), lParam);
}

}  // namespace

bool IsPenEvent(const MSLLHOOKSTRUCT& event) {
    return (event.dwExtraInfo & PEN_SIGNATURE_MASK) == PEN_SIGNATURE || event.dwExtraInfo == INJECTED_CLICK_TAG;
}

LRESULT passMouseEvent(WPARAM message, LPARAM lParam) {
    // The system moves the pointer once the hooks let a physical move go.
    const auto& event = *reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    if (message == WM_MOUSEMOVE && (event.flags & LLMHF_INJECTED) == 0) {
        notePointerMoved(event.pt);
    }
    return CallNextHookEx(Quorvane::Instance()->mouseHook, 0, message, lParam);
}

LRESULT finishMouseEvent(bool block, WPARAM message, LPARAM lParam) {
    foregroundChangeEventOccurred = false;
    hookCallbackLock = false;
    return block ? 1 : passMouseEvent(message, lParam);
}

LRESULT CALLBACK MyMouseCallback(int nCode, WPARAM wParam, LPARAM lParam) {
    if (nCode != 0) {
        return CallNextHookEx(Quorvane::Instance()->mouseHook, nCode, wParam, lParam);
    }
    const MSLLHOOKSTRUCT& event = *reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    const int64_t now = getTimeMillis();
    const bool touch = IsPenEvent(event);
    if (rawInputLooksDead(now, touch)) {
        return passMouseEvent(wParam, lParam);
    }
    if (touch) {
        lastPenEventOccurred = now;
    }
    endMixedMovementWhenDue(now);
    if (blockedForMultiMouse(wParam, lParam, event, touch, now)) {
        return 1;
    }
    if (!takeBusyFlag(hookCallbackLock, hookCallbackLockLastSet)) {
        return passMouseEvent(wParam, lParam);
    }
    if (programPaused) {
        return finishMouseEvent(false, wParam, lParam);
    }
    return touch ? handleTouchHookEvent(wParam, lParam, event, now) : handleMouseHookEvent(wParam, lParam, event, now);
}
