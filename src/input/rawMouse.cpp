// Raw mouse events on the mouse receiver thread: button state per mouse,
// which mouse owns the real pointer, mixed movement of several mice, and the
// hand-over to movement and button decisions.
#include "input/rawMouse.h"

#include "core/Quorvane.h"
#include "core/logfile.h"
#include "core/settings.h"
#include "core/utils.h"
#include "input/deviceTables.h"
#include "input/hooks.h"
#include "input/pairing.h"
#include "input/screens.h"
#include "ui/tray.h"

#include <algorithm>

std::atomic<int32_t> currentMouse{0};
std::atomic<int32_t> previousMouse{-1};
std::atomic<int32_t> currentFocusedMouse{0};
std::atomic<int32_t> lastMouseMoved{0};
std::atomic<bool> currentMouseChanged{false};
std::atomic<bool> currentMouseIsAmbiguous{false};

std::atomic<bool> mixedMouseMovement{false};
std::atomic<int64_t> lastMouseSwitchOccurred{0};
std::atomic<int32_t> lastMouseMoveRawInput{0};
std::atomic<int64_t> lastMouseMoveRawInputOccurred{0};
std::atomic<int64_t> lastMouseWheelEvent{-1};

std::atomic<int32_t> mouseRawInputEventsWithoutHook{0};
std::atomic<int32_t> mouseHookEventsWithoutRawInput{0};
std::atomic<int64_t> noBlockMouseHookUntil{0};

void resetRawMouseState() {
    currentMouse = 0;
    previousMouse = -1;
    currentFocusedMouse = 0;
    lastMouseMoved = 0;
    currentMouseChanged = false;
    currentMouseIsAmbiguous = false;
    mixedMouseMovement = false;
    lastMouseSwitchOccurred = 0;
    lastMouseMoveRawInput = 0;
    lastMouseMoveRawInputOccurred = 0;
    lastMouseWheelEvent = -1;
    mouseRawInputEventsWithoutHook = 0;
    mouseHookEventsWithoutRawInput = 0;
    noBlockMouseHookUntil = 0;
}

namespace {

constexpr int32_t HOOK_WATCHDOG_LIMIT = 40;
constexpr int32_t PRESS_WATCHDOG_WEIGHT = 10;
constexpr int64_t REPORT_SPACING_MS = 10000;
// Raw events of two mice this close together are both mice in use at once.
constexpr int64_t MIXED_GAP_MS = 149;

constexpr uint16_t DOWN_FLAGS = RI_MOUSE_LEFT_BUTTON_DOWN | RI_MOUSE_RIGHT_BUTTON_DOWN | RI_MOUSE_MIDDLE_BUTTON_DOWN |
                                RI_MOUSE_BUTTON_4_DOWN | RI_MOUSE_BUTTON_5_DOWN;

std::atomic<int64_t> hookFailureReported{0};

bool isPress(uint16_t flags) {
    return flags == RI_MOUSE_LEFT_BUTTON_DOWN || flags == RI_MOUSE_RIGHT_BUTTON_DOWN;
}

void countForHookWatchdog(uint16_t flags, int64_t now) {
    if (mouseCount < 2) {
        return;
    }
    mouseRawInputEventsWithoutHook += isPress(flags) ? PRESS_WATCHDOG_WEIGHT : 1;
    if (mouseRawInputEventsWithoutHook > HOOK_WATCHDOG_LIMIT) {
        reportDeadInputSide("LL mouse hook failure? Reset hooks and listeners.", hookFailureReported, now);
    }
}

// Each up flag clears the bit its down flag sets, one place to the right.
void updateButtonBits(int32_t mouse, uint16_t flags) {
    const uint16_t held = mouseButtonDownBits[mouse] | (flags & DOWN_FLAGS);
    mouseButtonDownBits[mouse] = static_cast<uint16_t>(held & ~((flags & RAW_BUTTON_UP_FLAGS) >> 1));
}

void switchPointerTo(int32_t mouse) {
    currentMouseChanged = true;
    currentMouseIsAmbiguous = false;
    previousMouse = currentMouse.load();
    currentMouse = mouse;
    lastMouseMoved = mouse;
    resetMouseSpeedBenchmarking();
}

void trackMixedMovementAndSwitch(int32_t mouse, bool otherHeld, int64_t now) {
    const bool other = mouse != lastMouseMoveRawInput;
    const int64_t gap = now - lastMouseMoveRawInputOccurred;
    const int64_t sinceSwitch = now - lastMouseSwitchOccurred;
    if (otherHeld || (other && gap <= MIXED_GAP_MS) || (mixedMouseMovement && sinceSwitch <= MIXED_MOVEMENT_HOLD_MS)) {
        mixedMouseMovement = true;
        if (other) {
            lastMouseSwitchOccurred = now;
        }
        return;
    }
    mixedMouseMovement = false;
    if (other) {
        lastMouseSwitchOccurred = now;
    }
    if ((mouse != currentMouse || currentMouseIsAmbiguous) && !isMouseBounded()) {
        switchPointerTo(mouse);
    }
}

// The normalised 0..65535 range spans the primary monitor, or the whole
// desktop for a device that says so; -1 when there is no such area.
int32_t absoluteToPixels(LONG value, bool virtualDesk, int originMetric, int sizeMetric, int primaryMetric) {
    const int64_t size = GetSystemMetrics(virtualDesk ? sizeMetric : primaryMetric);
    if (size <= 0) {
        return -1;
    }
    const int64_t origin = virtualDesk ? GetSystemMetrics(originMetric) : 0;
    return static_cast<int32_t>(origin + int64_t{value} * size / 65536);
}

// The event's movement in counts (relative) or pixels from the remembered
// point (absolute); false when it has none.
bool movementOf(int32_t mouse, const RAWMOUSE& raw, int32_t& dx, int32_t& dy) {
    dx = raw.lLastX;
    dy = raw.lLastY;
    if (raw.usFlags & MOUSE_MOVE_ABSOLUTE) {
        const bool virtualDesk = (raw.usFlags & MOUSE_VIRTUAL_DESKTOP) != 0;
        const int32_t x = absoluteToPixels(raw.lLastX, virtualDesk, SM_XVIRTUALSCREEN, SM_CXVIRTUALSCREEN, SM_CXSCREEN);
        const int32_t y = absoluteToPixels(raw.lLastY, virtualDesk, SM_YVIRTUALSCREEN, SM_CYVIRTUALSCREEN, SM_CYSCREEN);
        const int32_t screen = rememberedScreenOf(mouse);
        if (x < 0 || y < 0 || screen < 0) {
            return false;
        }
        const POINT from = screenLastMouse[mouse][screen];
        dx = x - from.x;
        dy = y - from.y;
    }
    return dx != 0 || dy != 0;
}

// False when the event needs no button verdict after its movement. Only a
// plain relative move teaches the mouse's speed; the hook sees any other
// movement too, so it spoils the measurement (a button's verdict resets it
// anyway).
bool handleMovement(int32_t mouse, const RAWMOUSE& raw, DWORD inputTime) {
    int32_t dx = 0;
    int32_t dy = 0;
    if (!movementOf(mouse, raw, dx, dy)) {
        return true;
    }
    if (mixedMouseMovement) {
        resetMouseSpeedBenchmarking();
        moveMouseByRawDelta(mouse, dx, dy);
        return true;
    }
    if (raw.usButtonFlags != 0) {
        return true;
    }
    if (raw.usFlags & MOUSE_MOVE_ABSOLUTE) {
        resetMouseSpeedBenchmarking();
    } else {
        addToMouseSpeedBenchmark(BenchmarkSide::Raw, mouse, inputTime, dx, dy);
    }
    return false;
}

}  // namespace

bool otherMouseHoldsAButton(int32_t mouse) {
    const int32_t count = std::clamp<int32_t>(mouseCount, 0, MAX_MICE);
    for (int32_t k = 0; k < count; ++k) {
        if (k != mouse && mouseButtonDownBits[k] != 0) {
            return true;
        }
    }
    return false;
}

void reportDeadInputSide(const char* warning, std::atomic<int64_t>& lastReported, int64_t now) {
    if (now <= lastAttemptedHookAndRawInputInstall + REPORT_SPACING_MS || now <= lastReported + REPORT_SPACING_MS) {
        return;
    }
    lastReported = now;
    writeToLogfile("warning", warning);
    sendResetHooksAndListenersMsg();
}

bool processRawMouseInput(const RAWINPUT& input, DWORD inputTime) {
    if (programPaused) {
        return false;
    }
    const int64_t now = getTimeMillis();
    mouseHookEventsWithoutRawInput = 0;
    if (input.header.hDevice == nullptr) {
        return false;  // injected, by another program or by this one
    }
    const RAWMOUSE& raw = input.data.mouse;
    const uint16_t flags = raw.usButtonFlags;
    countForHookWatchdog(flags, now);
    const int32_t mouse = getCurrentRawMouse(raw, input.header.hDevice);
    if (mouse < 0 || mouse >= MAX_MICE) {
        return false;
    }
    updateButtonBits(mouse, flags);
    if (now < noBlockMouseHookUntil) {
        return false;
    }
    processPairingClick(mouse, flags);
    mouseLastMoved[mouse] = now;
    const bool otherHeld = otherMouseHoldsAButton(mouse);
    if (mouseCount == 1) {
        lastMouseMoveRawInput = mouse;
        lastMouseMoveRawInputOccurred = now;
    } else if (multiMouseEnabled) {
        trackMixedMovementAndSwitch(mouse, otherHeld, now);
        if (isPress(flags)) {
            currentFocusedMouse = currentMouse.load();
        }
        lastMouseMoveRawInput = mouse;
        lastMouseMoveRawInputOccurred = now;
        if (!handleMovement(mouse, raw, inputTime)) {
            return false;
        }
    }
    if (flags == 0) {
        return false;
    }
    // A press of one mouse while another holds a button is swallowed outright.
    return otherHeld || decideMouseButtons(mouse, raw, now);
}
