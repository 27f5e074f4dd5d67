// Raw keyboard attribution: which keyboard typed, which window its keys
// belong to, and the decision the companion library's query is answered from.
#include "input/rawKeyboard.h"

#include "core/Quorvane.h"
#include "core/settings.h"
#include "core/statics.h"
#include "core/utils.h"
#include "input/deviceTables.h"
#include "input/focusReturn.h"
#include "input/hooks.h"
#include "input/keyHookLibrary.h"
#include "input/pairing.h"
#include "input/pointerMoves.h"
#include "input/rawInput.h"
#include "input/rawKeyboardDecisions.h"
#include "input/rawMouse.h"
#include "ui/keyboardAssignments.h"
#include "ui/settingsWindow.h"
#include "ui/tray.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

std::atomic<bool> rawKeyInputListenerTempDisabled{false};
std::atomic<int32_t> currentKeyboard{-1};
std::atomic<int32_t> lastKeyboardRawInput{0};
std::atomic<int64_t> lastKeyboardRawInputOccurred{0};
std::atomic<int64_t> lastKeyboardSwitchOccurred{0};
std::atomic<bool> mixedKeyboardActions{false};
std::atomic<bool> lastKeyWasScreenSwitch{false};

namespace {

// Raw keyboard events without a keyboard hook event before the hook counts
// as dead.
constexpr int32_t MAX_RAW_EVENTS_WITHOUT_HOOK = 10;
// Raw events of two keyboards this close together are typing on both.
constexpr int64_t MIXED_TYPING_MS = 32;
// Mixed typing ends at a key-up this long after the last keyboard switch.
constexpr int64_t MIXED_TYPING_CALM_MS = 100;
// Windows of this class family take no injected keys.
constexpr std::wstring_view INPUT_REFUSING_CLASS_PREFIX = L"Windows.UI.Core.";

int32_t knownKeyboards() {
    return std::clamp<int32_t>(keyboardCount, 0, MAX_KEYBOARDS);
}

bool isMouse(int32_t mouse) {
    return mouse >= 0 && mouse < MAX_MICE;
}

void refreshViewer() {
    if (const HWND viewer = viewKeyboardAssignmentsWindow) {
        setKeyboardAssignmentInformation(viewer);
    }
}

void followCurrentMouseWithFocus() {
    if (returnFocusOnMouseChange && !dontReturnKeyboardFocusOnMouseMoveSameScreen) {
        currentFocusedMouse = currentMouse.load();
    }
}

bool mouseHasKeyboard(int32_t mouse) {
    return isMouse(mouse) && mouseHasSomeKeyboard[mouse];
}

// ---- Watchdog ----

std::atomic<int64_t> hookFailureReported{0};

bool settingsWindowInFront() {
    const HWND settings = guiWnd;
    return settings != nullptr && GetForegroundWindow() == settings;
}

// True when the keyboard hook has gone quiet: the event is then left alone.
bool keyboardHookSilent() {
    if (!dllKeyHookInstalled) {
        installKeyHookLibrary();
    }
    keyHookEventsWithoutRawInput = 0;
    if (!settingsWindowInFront()) {
        ++keyRawInputEventsWithoutHook;
    }
    if (keyRawInputEventsWithoutHook <= MAX_RAW_EVENTS_WITHOUT_HOOK || assignKeyboardPhase != PairingPhase::none) {
        return false;
    }
    reportDeadInputSide("LL key hook failure? Reset hooks and listeners.", hookFailureReported, getTimeMillis());
    return true;
}

// ---- Attribution ----

int32_t findKeyboard(HANDLE device) {
    const int32_t count = knownKeyboards();
    for (int32_t k = 0; k < count; ++k) {
        if (keyboards[k] == device) {
            return k;
        }
    }
    return -1;
}

// A known name with a new handle is the same keyboard reconnected. Runs under
// deviceTablesMutex, which every writer of the names holds.
int32_t findReconnectedKeyboard(const std::string& name, HANDLE device) {
    const int32_t count = knownKeyboards();
    for (int32_t k = 0; k < count; ++k) {
        if (keyboardNames[k] == name) {
            keyboards[k] = device;
            return k;
        }
    }
    return -1;
}

bool toggled(int vk) {
    return (GetKeyState(vk) & 1) != 0;
}

// The new keyboard's slot, filled and counted; -1 when the table is full.
// Runs under deviceTablesMutex.
int32_t fillNewKeyboardSlot(HANDLE device, const std::string& name) {
    const int32_t n = knownKeyboards();
    if (n >= MAX_KEYBOARDS) {
        return -1;
    }
    keyboards[n] = device;
    {
        std::lock_guard lock(persistedTablesMutex);
        keyboardNames[n] = name;
    }
    keyboardAssignedToMouse[n] = KEYBOARD_WINDOW_ASSIGNED;
    keyboardAssignedToMouseSolid[n] = false;
    kbIsAnyKeyDown[n] = false;
    kbKeystrokeCount[n] = 0;
    keyboardAssignedToWindow[n] = nullptr;
    kbCapsLockState[n] = toggled(VK_CAPITAL);
    kbNumLockState[n] = toggled(VK_NUMLOCK);
    kbScrollLockState[n] = toggled(VK_SCROLL);
    if (currentKeyboard == -1) {
        currentKeyboard = n;
    }
    keyboardCount = n + 1;
    return n;
}

// Pairings and the assignment viewer learn of the new keyboard once the
// tables are let go: the viewer's refresh waits for the settings-window thread.
void announceNewKeyboard(int32_t n) {
    assignPendingKeyboards();
    if (!keyboardAssignedToMouseSolid[n]) {
        pairNewKeyboard(n);
    }
    checkIfMiceHaveKeyboard();
    refreshViewer();
}

struct Attribution {
    int32_t keyboard = -1;
    bool registered = false;
};

// A device the tables did not know a moment ago, attributed in one step for
// Restore Defaults and removals. One whose name can no longer be read has
// been pulled out already (its removal notice came first): its last keys are
// left alone rather than registering a keyboard that is not there.
Attribution attributeNewDevice(HANDLE device) {
    std::lock_guard lock(deviceTablesMutex);
    if (const int32_t known = findKeyboard(device); known >= 0) {
        return {known, false};
    }
    const std::optional<std::string> name = rawInputDeviceName(device);
    if (!name) {
        return {};
    }
    if (const int32_t reconnected = findReconnectedKeyboard(*name, device); reconnected >= 0) {
        return {reconnected, false};
    }
    const int32_t n = fillNewKeyboardSlot(device, *name);
    return {n, n >= 0};
}

// The keyboard's slot; -1 when the table is full or the keyboard is gone.
int32_t attributeKeyboard(HANDLE device) {
    const int32_t known = findKeyboard(device);
    if (known >= 0) {
        return known;
    }
    const Attribution found = attributeNewDevice(device);
    if (found.registered) {
        announceNewKeyboard(found.keyboard);
    }
    return found.keyboard;
}

void noteMixedTyping(int32_t k, int64_t now) {
    if (keyboardCount > 1) {
        if (lastKeyboardRawInput != k) {
            if (lastKeyboardRawInputOccurred >= now - MIXED_TYPING_MS) {
                mixedKeyboardActions = true;
            }
            lastKeyboardSwitchOccurred = now;
        }
    }
    lastKeyboardRawInput = k;
    lastKeyboardRawInputOccurred = now;
}

void updateAmbiguity(int32_t k) {
    currentMouseIsAmbiguous = multiMouseEnabled ? keyboardAssignedToMouse[k] < 0 : true;
}

bool otherKeyboardHasKeyDown(int32_t k) {
    const int32_t count = knownKeyboards();
    for (int32_t other = 0; other < count; ++other) {
        if (other != k && kbIsAnyKeyDown[other]) {
            return true;
        }
    }
    return false;
}

// ---- Focus and re-sending ----

void focusOwnWindow(int32_t k) {
    const HWND own = keyboardAssignedToWindow[k];
    if (own != nullptr && own != GetForegroundWindow()) {
        setForegroundAndFocus(own, false);
    }
}

void focusPairedMouse(int32_t mouse) {
    const int32_t focused = currentFocusedMouse;
    const bool otherMouseHasKeyboard = mouse != focused && mouseHasKeyboard(focused);
    if ((otherMouseHasKeyboard || currentMouseIsAmbiguous) && !lastKeyWasScreenSwitch) {
        previousMouse = currentMouse.load();
        currentMouse = mouse;
        currentFocusedMouse = mouse;
        currentMouseChanged = true;
        setForegroundAndFocus(foregroundWindows[mouse], false);
    }
}

void focusForKeyboard(int32_t k) {
    followCurrentMouseWithFocus();
    const int32_t value = keyboardAssignedToMouse[k];
    if (!multiMouseEnabled) {
        if (k != currentKeyboard) {
            focusOwnWindow(k);
        }
    } else if (isMouse(value)) {
        focusPairedMouse(value);
    } else if (value == KEYBOARD_WINDOW_ASSIGNED) {
        focusOwnWindow(k);
    }
}

bool foregroundRefusesInjectedKeys() {
    wchar_t className[260] = {};
    std::wstring_view name = L"NOT FOUND";
    if (GetClassNameW(GetForegroundWindow(), className, 260) > 0) {
        name = className;
    }
    return name.starts_with(INPUT_REFUSING_CLASS_PREFIX);
}

// The original key is suppressed only by a library that asks about it: one
// installed by this very event may come too late for it.
bool canResend(bool libraryAsks) {
    return libraryAsks && currentKeyboard >= 0 && currentKeyboard < MAX_KEYBOARDS && !foregroundRefusesInjectedKeys();
}

INPUT keyInput(WORD vk, WORD scan, DWORD flags, ULONG_PTR extraInfo) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = scan;
    input.ki.dwFlags = flags;
    input.ki.dwExtraInfo = extraInfo;
    return input;
}

// The lock keys whose state differs between keyboard k and the current
// keyboard are toggled first, so that the re-sent key comes out as k types it.
void resendKey(int32_t k, const RAWKEYBOARD& key) {
    const int32_t current = currentKeyboard;
    const struct {
        WORD vk;
        std::atomic<bool>* states;
    } locks[] = {{VK_CAPITAL, kbCapsLockState}, {VK_NUMLOCK, kbNumLockState}, {VK_SCROLL, kbScrollLockState}};
    std::vector<INPUT> inputs;
    for (const auto& lock : locks) {
        if (lock.states[k] != lock.states[current]) {
            inputs.push_back(keyInput(lock.vk, 0, 0, INJECTED_INPUT_TAG));
            inputs.push_back(keyInput(lock.vk, 0, KEYEVENTF_KEYUP, INJECTED_INPUT_TAG));
        }
    }
    const bool extended = (key.Flags & RI_KEY_E0) != 0;
    inputs.push_back(keyInput(key.VKey, key.MakeCode, extended ? KEYEVENTF_EXTENDEDKEY : 0, 0));
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    Sleep(1);
}

// ---- One key-down ----

void takeWindowForWindowAssignedKeyboard(int32_t k) {
    if ((!multiMouseEnabled || keyboardAssignedToMouse[k] == KEYBOARD_WINDOW_ASSIGNED) && switchWindowAssignedKeyboard) {
        const int32_t mouse = currentMouse;
        if (isMouse(mouse)) {
            keyboardAssignedToWindow[k] = foregroundWindows[mouse].load();
        }
    }
    switchWindowAssignedKeyboard = false;
}

// The keyboard's own release clears its mark, so that a lost keyboard hook
// cannot leave it set.
void noteKeyUp(int32_t k, USHORT vk) {
    updateAmbiguity(k);
    if (!ignoreThisKey(vk)) {
        kbIsAnyKeyDown[k] = false;
    }
}

int finishKey(int32_t k, USHORT vk, int result) {
    lastKeyWasScreenSwitch = false;
    updateAmbiguity(k);
    processPairingKey(k, vk, false);
    return result;
}

// A key that will not be re-sent is passed to the window in front, which
// keeps the focus: the key is never lost, and never lands in a window that is
// then sent to the back. While another keyboard holds a key, nothing is
// re-sent or focused.
int handleKeyDown(int32_t k, const RAWKEYBOARD& key, int64_t now, bool libraryAsks) {
    kbIsAnyKeyDown[k] = true;
    takeWindowForWindowAssignedKeyboard(k);
    if (!keyboardNeedsSimulatedEvent(k) || otherKeyboardHasKeyDown(k)) {
        recordKeyDecision(key.VKey, false, now);
        return finishKey(k, key.VKey, 0);
    }
    const bool resend = canResend(libraryAsks);
    recordKeyDecision(key.VKey, resend, now);
    if (resend) {
        focusForKeyboard(k);
        updateAmbiguity(k);
        resendKey(k, key);
    }
    currentKeyboard = k;
    return finishKey(k, key.VKey, resend ? 1 : 0);
}

}  // namespace

bool ignoreThisKey(int vk) {
    return vk == 0x29 || vk == 0x2B || vk == 0x2F || (vk >= 0x5D && vk <= 0x5F) || (vk >= 0xA6 && vk <= 0xB9) ||
           vk > 0xF6;
}

bool keyboardNeedsSimulatedEvent(int k) {
    followCurrentMouseWithFocus();
    if (k < 0 || k >= MAX_KEYBOARDS || lastKeyWasScreenSwitch) {
        return false;
    }
    if (k != currentKeyboard) {
        return true;
    }
    if (!multiMouseEnabled) {
        return false;
    }
    const int32_t value = keyboardAssignedToMouse[k];
    if (isMouse(value)) {
        const int32_t mouse = currentMouse;
        return (value != mouse && mouseHasKeyboard(mouse)) || currentMouseIsAmbiguous;
    }
    if (value == KEYBOARD_WINDOW_ASSIGNED) {
        const HWND own = keyboardAssignedToWindow[k];
        return own != nullptr && own != GetForegroundWindow();
    }
    return false;
}

int processRawKeyboardInput(const RAWINPUT& input) {
    const HANDLE device = input.header.hDevice;
    if (programPaused || !multiKeyboardEnabled || device == nullptr) {
        return 0;
    }
    const bool libraryAsks = dllKeyHookInstalled;  // before this event installs it
    if (keyboardCount >= 2 && keyboardHookSilent()) {
        return 0;
    }
    const int32_t k = attributeKeyboard(device);
    if (k < 0) {
        return 0;
    }
    confirmPairingByUse(k);
    const int64_t now = getTimeMillis();
    noteMixedTyping(k, now);
    const RAWKEYBOARD& key = input.data.keyboard;
    const bool up = (key.Flags & RI_KEY_BREAK) != 0;
    if (ignoreThisKey(key.VKey) || mixedKeyboardActions || up) {
        if (up) {
            noteKeyUp(k, key.VKey);
        }
        processPairingKey(k, key.VKey, up);
        return 0;
    }
    return handleKeyDown(k, key, now, libraryAsks);
}

void checkIsAnyKeyDown() {
    BYTE state[256];
    if (GetKeyboardState(state)) {
        const int32_t count = knownKeyboards();
        for (int32_t k = 0; k < count; ++k) {
            kbIsAnyKeyDown[k] = false;
        }
    }
    if (mixedKeyboardActions) {
        const int64_t now = getTimeMillis();
        if (lastKeyboardSwitchOccurred < now - MIXED_TYPING_CALM_MS) {
            mixedKeyboardActions = false;
        } else {
            lastKeyboardSwitchOccurred = now;
        }
    }
}

namespace {

// The slots above the removed keyboard move down one, in one step for
// registrations and Restore Defaults.
void forgetKeyboard(HANDLE device) {
    std::lock_guard lock(deviceTablesMutex);
    const int32_t removed = findKeyboard(device);
    if (removed >= 0) {
        const int32_t count = knownKeyboards();
        {
            std::lock_guard names(persistedTablesMutex);
            std::copy(keyboardNames + removed + 1, keyboardNames + count, keyboardNames + removed);
        }
        for (int32_t k = removed; k + 1 < count; ++k) {
            keyboards[k] = keyboards[k + 1].load();
            keyboardAssignedToMouse[k] = keyboardAssignedToMouse[k + 1].load();
            keyboardAssignedToMouseSolid[k] = keyboardAssignedToMouseSolid[k + 1].load();
            kbCapsLockState[k] = kbCapsLockState[k + 1].load();
            kbNumLockState[k] = kbNumLockState[k + 1].load();
            kbScrollLockState[k] = kbScrollLockState[k + 1].load();
            kbIsAnyKeyDown[k] = kbIsAnyKeyDown[k + 1].load();
            kbKeystrokeCount[k] = kbKeystrokeCount[k + 1].load();
            keyboardAssignedToWindow[k] = keyboardAssignedToWindow[k + 1].load();
        }
        keyboards[count - 1] = nullptr;
        const int32_t current = currentKeyboard;
        currentKeyboard = current == removed ? 0 : (current > removed ? current - 1 : current);
        keyboardCount = count - 1;
    }
}

}  // namespace

void removeKeyboard(HANDLE device) {
    forgetKeyboard(device);
    refreshViewer();
}

LRESULT CALLBACK RawInputKeyboardWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!multiKeyboardEnabled || programPaused) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    switch (message) {
    case WM_INPUT:
        return processRawInput(hwnd, message, wParam, lParam);
    case WM_APP_KEY_QUERY:
        return answerKeyQuery(wParam, lParam);
    case WM_INPUT_DEVICE_CHANGE:
        if (wParam == GIDC_REMOVAL) {
            removeKeyboard(reinterpret_cast<HANDLE>(lParam));
        }
        break;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
