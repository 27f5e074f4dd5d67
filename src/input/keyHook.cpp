/*
 * The low-level keyboard hook runs on each key event. It passes the event on untouched when raw
 * keyboard input looks dead or when the mouse hook holds the shared busy flag. Otherwise it asks
 * for a pointer-shape capture and sends the message to its handler. Alt key-downs drive the
 * screen-switch and pause macros, which are swallowed; other key-downs may return focus to the
 * current mouse's window. Key-ups count toward the pen test, start a foreground check after an Alt
 * release, and record lock states per keyboard. With multi-keyboard active, key-ups ask for an
 * any-key-down check whether or not the busy flag was taken.
 */
#include "input/keyHook.h"

#include "core/Quorvane.h"
#include "core/settings.h"
#include "core/statics.h"
#include "core/utils.h"
#include "input/focusReturn.h"
#include "input/ghostPointers.h"
#include "input/hookRequests.h"
#include "input/hooks.h"
#include "input/pointerMoves.h"
#include "input/rawInput.h"
#include "input/rawKeyboard.h"
#include "input/rawMouse.h"
#include "input/screens.h"
#include "ui/tray.h"

#include <algorithm>
#include <mutex>
#include <string>

// Set only by onSysKeyUp; the next WM_KEYUP reads and clears it, and non-macro key-downs also
// clear it.
std::atomic<bool> lastKeyWasSysKey{false};

void resetKeyHookState() {
    lastKeyWasSysKey = false;
    keyHookEventsWithoutRawInput = 0;
    keyRawInputEventsWithoutHook = 0;
}

namespace {

// Key hook events without keyboard raw input before the raw side counts as
// dead.
constexpr int32_t MAX_KEY_EVENTS_WITHOUT_RAW_INPUT = 20;

bool held(int vk) {
    // The high bit of GetAsyncKeyState means the key is down at this moment, not its toggle state.
    return (GetAsyncKeyState(vk) & 0x8000) != 0;
}

// Wine never sets LLKHF_ALTDOWN; Alt's own key state still shows it held.
bool altHeld(const KBDLLHOOKSTRUCT& key) {
    return (key.flags & LLKHF_ALTDOWN) != 0 || held(VK_MENU);
}

bool multiKeyboardActive() {
    // With one keyboard there is no per-keyboard work, so the watchdog and key-up checks stay off.
    return multiKeyboardEnabled && keyboardCount >= 2 && !programPaused;
}

bool keyUpOfInterest(WPARAM message, const KBDLLHOOKSTRUCT& key) {
    return (message == WM_KEYUP || message == WM_SYSKEYUP) && multiKeyboardActive() &&
           !ignoreThisKey(static_cast<int>(key.vkCode));
}

LRESULT passOn(int nCode, WPARAM message, LPARAM lParam) {
    return CallNextHookEx(Quorvane::Instance()->keyHook, nCode, message, lParam);
}

std::atomic<int64_t> rawInputFailureReported{0};

// A dead raw-keyboard listener: while it stays silent every key passes
// unprocessed, and a reset is asked for once per incident. Keys that software
// injects (the program's own re-sends among them) come with no keyboard's raw
// input and are not counted.
bool rawKeyboardSilent(bool injected) {
    if (!multiKeyboardActive()) {
        return false;
    }
    // Only physical keys count, and none while the listener is deliberately off. The raw side
    // zeroes this count, so 21 counted keys in a row without raw input are needed to pass keys
    // through.
    if (!rawKeyInputListenerTempDisabled && !injected) {
        ++keyHookEventsWithoutRawInput;
    }
    if (keyHookEventsWithoutRawInput <= MAX_KEY_EVENTS_WITHOUT_RAW_INPUT) {
        return false;
    }
    reportDeadInputSide("LL key raw input failure? Reset hooks and listeners.", rawInputFailureReported,
                        getTimeMillis());
    return true;
}

// ---- Screen-switch macro ----

bool skippedScreen(int32_t screen) {
    std::string monitorId;
    {
        std::lock_guard lock(screenTableMutex);
        // An index outside the table counts as not skipped.
        if (screen < 0 || static_cast<size_t>(screen) >= monitorRects.monitors.size()) {
            return false;
        }
        monitorId = monitorRects.monitors[screen].monitorId;
    }
    const auto entry = std::find_if(monitorOrdering.begin(), monitorOrdering.end(),
                                    [&monitorId](const auto& order) { return order.first == monitorId; });
    // A monitor missing from monitorOrdering is not skipped; only an order value of 0 skips it.
    return entry != monitorOrdering.end() && entry->second == 0;
}

// The next screen after start in the cycle, passing over skipped screens;
// every screen is tried at most once.
int32_t nextScreen(int32_t start) {
    // Example with 3 screens, start 1 and screen 2 skipped: 2 is tried and rejected, then 0 is
    // returned.
    const int32_t count = std::clamp<int32_t>(screenCount, 1, MAX_SCREENS);
    int32_t screen = start;
    for (int32_t tried = 0; tried < count; ++tried) {
        // Wraps past the last screen to 0 and also maps a negative start to 0.
        screen = screen + 1 >= count || screen < 0 ? 0 : screen + 1;
        // Coming back round to start ends the search, so when all other screens are skipped the
        // mouse stays where it is.
        if (screen == start || !skippedScreen(screen)) {
            break;
        }
    }
    return screen;
}

void moveCurrentMouseToNextScreen() {
    lastKeyWasScreenSwitch = true;
    const int32_t moved = lastMouseMoved;
    // The mouse moved last becomes current before the jump, and the one it replaces is kept as
    // previousMouse.
    if (currentMouse != moved && moved >= 0 && moved < MAX_MICE) {
        previousMouse = currentMouse.load();
        currentMouse = moved;
        currentMouseChanged = true;
    }
    const int32_t mouse = currentMouse;
    if (mouse < 0 || mouse >= MAX_MICE) {
        return;
    }
    const int32_t screen = nextScreen(onScreen[mouse]);
    onScreen[mouse] = screen;
    // The pointer lands where this mouse last stood on the new screen.
    const POINT point = screenLastMouse[mouse][screen];
    placePointerNow(point.x, point.y);
    moveMouse(point.x, point.y);
    hideGhostCursor(mouse);
    resetMouseSpeedBenchmarking();
}

// ---- Key handling ----

bool mayReturnFocus() {
    return !programPaused && returnKeyboardFocus && !currentMouseIsAmbiguous;
}

bool touchedJustBefore() {
    // A pen moved last, and at most one key has been released since.
    return lastMoveWasPen && keysUpSinceLastPen <= 1;
}

void returnFocusToCurrentMouse() {
    const int32_t mouse = currentMouse;
    if (mouse >= 0 && mouse < MAX_MICE) {
        changeForegroundWindow(foregroundWindows[mouse]);
    }
}

void onKeyDown() {
    ++lowLevelKeyHookEventsWithoutDllHookEvent;
    lastKeyWasSysKey = false;
    // foregroundChangeEventOccurred is cleared by MyKeyCallback after every handled key, so it
    // covers only a change since the previous handled event.
    if (mayReturnFocus() && !isMouseBounded() && (touchedJustBefore() || foregroundChangeEventOccurred)) {
        returnFocusToCurrentMouse();
    }
}

void captureLockState(const KBDLLHOOKSTRUCT& key) {
    const int32_t keyboard = currentKeyboard;
    // Keys carrying the program's injection tag leave the recorded lock states alone.
    if (keyboard < 0 || keyboard >= MAX_KEYBOARDS || key.dwExtraInfo == INJECTED_INPUT_TAG) {
        return;
    }
    // The low bit of GetKeyState is the key's toggle state.
    const bool on = (GetKeyState(static_cast<int>(key.vkCode)) & 1) != 0;
    switch (key.vkCode) {
    case VK_CAPITAL:
        kbCapsLockState[keyboard] = on;
        break;
    case VK_NUMLOCK:
        kbNumLockState[keyboard] = on;
        break;
    case VK_SCROLL:
        kbScrollLockState[keyboard] = on;
        break;
    default:
        break;
    }
}

void onKeyUp(const KBDLLHOOKSTRUCT& key) {
    ++keysUpSinceLastPen;
    // An Alt release noted by onSysKeyUp turns this next key-up into a foreground check with the
    // focus-work flag.
    if (!programPaused && (returnKeyboardFocus || returnFocusOnMouseChange) && lastKeyWasSysKey && !isMouseBounded()) {
        requestForegroundCheck(true);
    }
    lastKeyWasSysKey = false;
    captureLockState(key);
}

bool isScreenSwitchKey(int character) {
    return enableScreenSwitchMacro && character == screenSwitchMacroIsAltPlus;
}

bool isPauseKey(int character) {
    return enablePauseMacro && character == pauseMacroIsAltShiftPlus;
}

// True when the key-down was a macro and is swallowed.
bool onSysKeyDown(const KBDLLHOOKSTRUCT& key) {
    const bool altDown = altHeld(key);
    const int character = macroCharacter(key.vkCode);
    if (altDown && isScreenSwitchKey(character) && !held(VK_SHIFT) && !held(VK_CONTROL)) {
        switchToNextScreen();
        return true;
    }
    if (altDown && held(VK_SHIFT) && isPauseKey(character) && !held(VK_CONTROL)) {
        setProgramPaused(!programPaused);
        // A current mouse of -1 becomes 0 after the toggle.
        if (currentMouse < 1) {
            currentMouse = 0;
        }
        return true;
    }
    lastKeyWasSysKey = false;
    if (mayReturnFocus() && ((touchedJustBefore() && !isMouseBounded()) || foregroundChangeEventOccurred)) {
        returnFocusToCurrentMouse();
    }
    return false;
}

// True when the key-up of a macro key is swallowed.
bool onSysKeyUp(const KBDLLHOOKSTRUCT& key) {
    bool swallow = false;
    if (multiKeyboardActive() && altHeld(key)) {
        const int character = macroCharacter(key.vkCode);
        const bool shift = held(VK_SHIFT);
        // Unlike the key-downs, this test requires multi-keyboard to be active and does not look
        // at Ctrl.
        swallow = (isScreenSwitchKey(character) && !shift) || (shift && isPauseKey(character));
    }
    ++keysUpSinceLastPen;
    lastMoveWasPen = false;
    if (!programPaused && returnKeyboardFocus) {
        lastKeyWasSysKey = true;
    }
    return swallow;
}

bool handleKey(WPARAM message, const KBDLLHOOKSTRUCT& key) {
    switch (message) {
    case WM_SYSKEYDOWN:
        return onSysKeyDown(key);
    case WM_KEYDOWN:
        onKeyDown();
        return false;
    case WM_KEYUP:
        onKeyUp(key);
        return false;
    case WM_SYSKEYUP:
        return onSysKeyUp(key);
    default:
        return false;
    }
}

}  // namespace

int macroCharacter(DWORD vkCode) {
    // The cast keeps only the low byte and sign-extends it, so 0xE9 gives -23.
    return static_cast<signed char>(MapVirtualKeyA(vkCode, MAPVK_VK_TO_CHAR) & 0xFF);
}

void switchToNextScreen() {
    // With at most one screen, a bounded mouse or no current mouse, only the screen table is
    // refreshed.
    if (!onlyZeroOrOneScreen && !isMouseBounded() && currentMouse >= 0) {
        moveCurrentMouseToNextScreen();
    }
    checkMonitors();
}

LRESULT CALLBACK MyKeyCallback(int nCode, WPARAM wParam, LPARAM lParam) {
    // Any hook call shows the hook is alive, so the raw side's count starts again.
    keyRawInputEventsWithoutHook = 0;
    const KBDLLHOOKSTRUCT& key = *reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    // The silence check runs before the nCode test, so keys with a non-zero nCode are counted too.
    if (rawKeyboardSilent((key.flags & LLKHF_INJECTED) != 0) || nCode != 0) {
        return passOn(nCode, wParam, lParam);
    }
    // While the mouse hook holds the flag, the key goes through unprocessed but still asks for the
    // key-up check.
    if (!takeBusyFlag(hookCallbackLock, hookCallbackLockLastSet)) {
        if (keyUpOfInterest(wParam, key)) {
            requestAnyKeyDownCheck();
        }
        return passOn(nCode, wParam, lParam);
    }
    // requestCursorCapture ignores an index outside 0..MAX_MICE-1, so no current mouse asks for
    // nothing.
    requestCursorCapture(currentMouse);
    const bool swallow = handleKey(wParam, key);
    foregroundChangeEventOccurred = false;
    // Released before the key-up request and the next hook are called, so the mouse hook can take
    // it again.
    hookCallbackLock = false;
    if (keyUpOfInterest(wParam, key)) {
        requestAnyKeyDownCheck();
    }
    // Returning 1 without calling the next hook swallows the key.
    return swallow ? 1 : passOn(nCode, wParam, lParam);
}
