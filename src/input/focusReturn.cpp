#include "input/focusReturn.h"

#include "core/settings.h"
#include "core/statics.h"
#include "core/utils.h"
#include "core/workers.h"
#include "input/deviceTables.h"
#include "input/hooks.h"
#include "input/pairing.h"
#include "input/rawInput.h"
#include "input/rawKeyboard.h"
#include "input/rawMouse.h"
#include "input/screens.h"
#include "ui/keyboardAssignments.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <optional>
#include <string_view>

std::atomic<bool> changeForegroundLock{false};
std::atomic<int64_t> changeForegroundLockLastSet{0};
std::atomic<bool> futCheckForegroundLock{false};
std::atomic<int64_t> futCheckForegroundLockLastSet{0};
std::atomic<bool> foregroundChangeEventOccurred{false};
std::atomic<int32_t> lastPenScreen{NO_SCREEN};
std::atomic<bool> switchWindowAssignedKeyboard{false};

void resetFocusReturnState() {
    foregroundChangeEventOccurred = false;
    lastPenScreen = NO_SCREEN;
    switchWindowAssignedKeyboard = false;
}

namespace {

constexpr int64_t BUSY_FLAG_STALE_SECONDS = 4;
// Lets the system finish the activation that input started before focus
// moves or the foreground window is read.
constexpr int64_t SETTLE_MS = 50;

constexpr std::wstring_view SHELL_MENU_PREFIXES[] = {
    L"OpenShell.",
    L"ClassicShell.",
    L"Windows.UI.Core.",
    L"Shell_Flyout",
};

constexpr USHORT GENERIC_DESKTOP_PAGE = 1;
constexpr USHORT KEYBOARD_USAGE = 6;

void freeStaleBusyFlag(std::atomic<bool>& flag, const std::atomic<int64_t>& lastSet) {
    if (flag && busyFlagSeconds() - lastSet > BUSY_FLAG_STALE_SECONDS) {
        flag = false;
    }
}

// The screen the current mouse is on, as its left and top edges; none while
// there is no current mouse or it has no valid screen.
struct MouseScreen {
    int32_t index;
    int32_t left;
    int32_t top;
};

HWND windowOf(int32_t mouse) {
    return mouse >= 0 && mouse < MAX_MICE ? foregroundWindows[mouse].load() : nullptr;
}

std::optional<MouseScreen> currentMouseScreen() {
    const int32_t mouse = currentMouse;
    if (mouse < 0 || mouse >= MAX_MICE) {
        return std::nullopt;
    }
    const int32_t screen = onScreen[mouse];
    std::lock_guard lock(screenTableMutex);
    if (screen < 0 || screen >= std::min<int32_t>(screenCount, MAX_SCREENS)) {
        return std::nullopt;
    }
    return MouseScreen{screen, screens[screen].left, screens[screen].top};
}

bool onMouseScreen(HWND hwnd, const MouseScreen& screen) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoA(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info)) {
        return false;
    }
    return info.rcMonitor.left == screen.left && info.rcMonitor.top == screen.top;
}

bool focusReturnDue(int32_t mouseScreen) {
    if (foregroundChangeEventOccurred) {
        return true;
    }
    return lastMoveWasPen && !(dontReturnKeyboardFocusOnPenUpSameScreen && mouseScreen == lastPenScreen);
}

std::wstring foregroundClassName() {
    wchar_t name[260] = {};
    if (GetClassNameW(GetForegroundWindow(), name, static_cast<int>(std::size(name))) == 0) {
        return L"NOT FOUND";
    }
    return name;
}

// The current mouse's screen when hwnd lies on it: focus is returned only to
// a window on the current mouse's screen.
std::optional<MouseScreen> mouseScreenHolding(HWND hwnd) {
    std::optional<MouseScreen> screen = currentMouseScreen();
    if (!screen || !onMouseScreen(hwnd, *screen)) {
        return std::nullopt;
    }
    return screen;
}

// Whether the focus goes back to hwnd, as judged when the return is asked
// for. A touch that kept the focus (on the mouse's own screen) makes the
// touched window the mouse's: a foreground check records it.
bool focusReturnNeeded(HWND hwnd) {
    const std::optional<MouseScreen> screen = mouseScreenHolding(hwnd);
    if (!screen) {
        return false;
    }
    if (!focusReturnDue(screen->index)) {
        checkForegroundWindowAsync(true);
        return false;
    }
    return true;
}

void giveFocusTo(HWND hwnd, bool onJob) {
    if (!isShellMenuClass(foregroundClassName())) {
        setForegroundAndFocus(hwnd, onJob);
    }
}

void endFocusReturn() {
    foregroundChangeEventOccurred = false;
    changeForegroundLock = false;
}

// The input attachments made for one focus change, to be undone afterwards.
struct ThreadInputLinks {
    DWORD own = 0;
    DWORD target = 0;
    DWORD foreground = 0;
    bool targetAttached = false;
    bool foregroundAttached = false;
};

void detachThreadInput(ThreadInputLinks links) {
    if (links.foregroundAttached) {
        AttachThreadInput(links.own, links.foreground, FALSE);
    }
    if (links.targetAttached) {
        AttachThreadInput(links.target, links.own, FALSE);
    }
}

bool isOwnWindow(HWND hwnd) {
    DWORD process = 0;
    GetWindowThreadProcessId(hwnd, &process);
    return process == GetCurrentProcessId();
}

// A mouse's window is always the user's: none of the program's own windows
// (settings, pairing overlay, viewer...) is one to return the focus to.
void recordForegroundWindow(bool switchKeyboards) {
    const HWND foreground = GetForegroundWindow();
    const int32_t mouse = currentMouse;
    if (!foreground || isOwnWindow(foreground) || mouse < 0 || mouse >= MAX_MICE) {
        return;
    }
    foregroundWindows[mouse] = foreground;
    if (switchKeyboards) {
        switchWindowAssignedKeyboard = true;
    }
}

bool registerKeyboardRawInput(DWORD flags, HWND target) {
    const RAWINPUTDEVICE device{GENERIC_DESKTOP_PAGE, KEYBOARD_USAGE, flags, target};
    return RegisterRawInputDevices(&device, 1, sizeof(device)) != FALSE;
}

// ---- The focus return after a lift, on the background worker ----

// The newest return asked for; an older one still queued is superseded.
std::atomic<uint64_t> newestFocusReturn{0};
// The background worker's own: a return waiting for its due time holds
// changeForegroundLock, which a newer return then takes over.
bool waitingReturnHoldsLock = false;

void finishFocusReturn() {
    waitingReturnHoldsLock = false;
    endFocusReturn();
}

// The window is read again when the focus moves: the mouse may have taken
// another window meanwhile.
void carryOutFocusReturn(uint64_t ask) {
    if (ask != newestFocusReturn) {
        return;  // a newer return holds the flag and carries on
    }
    const HWND hwnd = windowOf(currentMouse);
    if (hwnd && mouseScreenHolding(hwnd)) {
        giveFocusTo(hwnd, true);
    }
    finishFocusReturn();
}

void beginFocusReturn(uint64_t ask, int64_t askedAt) {
    if (ask != newestFocusReturn) {
        return;  // superseded before it began
    }
    if (!waitingReturnHoldsLock && !takeBusyFlag(changeForegroundLock, changeForegroundLockLastSet)) {
        return;  // a hook is returning the focus right now
    }
    const HWND hwnd = windowOf(currentMouse);
    if (!hwnd || !focusReturnNeeded(hwnd)) {
        finishFocusReturn();
        return;
    }
    waitingReturnHoldsLock = true;
    if (!backgroundWorker().postAt(askedAt + SETTLE_MS, [ask] { carryOutFocusReturn(ask); })) {
        finishFocusReturn();
    }
}

// ---- Foreground checks ----

constexpr uint8_t CHECK_ASKED = 1;
constexpr uint8_t CHECK_AFTER_FOCUS_WORK = 2;
// The asks made since the last check began, in one word, so that the flag
// always goes with its own ask.
std::atomic<uint8_t> foregroundCheckAsks{0};

void endForegroundCheck() {
    checkForRawKeyInputDisableDuringGUI();
    futCheckForegroundLock = false;
    // An ask made while this check ran was left to it.
    if (foregroundCheckAsks.load() != 0) {
        startAskedForegroundCheck();
    }
}

// Right after a touch the window in front is the touched one, not the
// mouse's: unless afterFocusWork asks for it, nothing is recorded then, nor
// when a touch came while the check waited for the system to finish the
// activation that came with the input which asked.
void checkForegroundWindow(bool afterFocusWork) {
    if (lastMoveWasPen && !afterFocusWork) {
        endForegroundCheck();
        return;
    }
    if (!backgroundWorker().postAt(getTimeMillis() + SETTLE_MS, [afterFocusWork] {
            if (afterFocusWork || !lastMoveWasPen) {
                recordForegroundWindow(!afterFocusWork);
            }
            endForegroundCheck();
        })) {
        futCheckForegroundLock = false;
    }
}

void beginForegroundCheck() {
    const uint8_t asks = foregroundCheckAsks.exchange(0);
    if (asks == 0) {
        endForegroundCheck();  // taken by a check that began in between
        return;
    }
    checkForegroundWindow((asks & CHECK_AFTER_FOCUS_WORK) != 0);
}

}  // namespace

// From the program's own clock: the runtime's time() looks up the time zone on
// every call, and the hooks take a busy flag on every event.
int64_t busyFlagSeconds() {
    return getTimeMillis() / 1000;
}

bool takeBusyFlag(std::atomic<bool>& flag, std::atomic<int64_t>& lastSet) {
    freeStaleBusyFlag(flag, lastSet);
    bool expected = false;
    if (!flag.compare_exchange_strong(expected, true)) {
        return false;
    }
    lastSet = busyFlagSeconds();
    return true;
}

bool isShellMenuClass(const std::wstring& className) {
    return std::any_of(std::begin(SHELL_MENU_PREFIXES), std::end(SHELL_MENU_PREFIXES),
                       [&](std::wstring_view prefix) { return std::wstring_view(className).starts_with(prefix); });
}

void changeForegroundWindow(HWND hwnd) {
    if (!hwnd) {
        freeStaleBusyFlag(changeForegroundLock, changeForegroundLockLastSet);
        return;
    }
    if (!takeBusyFlag(changeForegroundLock, changeForegroundLockLastSet)) {
        return;  // another focus return is under way
    }
    if (focusReturnNeeded(hwnd)) {
        giveFocusTo(hwnd, false);
    }
    endFocusReturn();
}

void returnFocusAfterLift() {
    const uint64_t ask = ++newestFocusReturn;
    const int64_t askedAt = getTimeMillis();
    backgroundWorker().post([ask, askedAt] { beginFocusReturn(ask, askedAt); });
}

void setForegroundAndFocus(HWND hwnd, bool onJob) {
    if (!IsWindow(hwnd)) {
        return;
    }
    ThreadInputLinks links;
    links.own = GetCurrentThreadId();
    links.target = GetWindowThreadProcessId(hwnd, nullptr);
    links.targetAttached = AttachThreadInput(links.target, links.own, TRUE) != FALSE;
    links.foreground = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    if (links.own != links.foreground) {
        if (links.own != links.target) {
            links.foregroundAttached = AttachThreadInput(links.own, links.foreground, TRUE) != FALSE;
        }
        SetForegroundWindow(hwnd);
    }
    SetFocus(hwnd);
    if (onJob) {
        detachThreadInput(links);
    } else {
        inputWorker().post([links] { detachThreadInput(links); });  // a hook must not wait for it
    }
}

void askForegroundCheck(bool afterFocusWork) {
    foregroundCheckAsks.fetch_or(CHECK_ASKED | (afterFocusWork ? CHECK_AFTER_FOCUS_WORK : 0));
}

void startAskedForegroundCheck() {
    if (!takeBusyFlag(futCheckForegroundLock, futCheckForegroundLockLastSet)) {
        return;  // the check under way starts the next one when it ends
    }
    if (!backgroundWorker().post([] { beginForegroundCheck(); })) {
        futCheckForegroundLock = false;  // dropped: nothing holds the flag
    }
}

void checkForegroundWindowAsync(bool afterFocusWork) {
    askForegroundCheck(afterFocusWork);
    startAskedForegroundCheck();
}

void checkForRawKeyInputDisableDuringGUI() {
    const HWND foreground = GetForegroundWindow();
    if (foreground && isOwnWindow(foreground) && assignKeyboardPhase == PairingPhase::none && !viewKeyboardAssignmentsWindow) {
        if (!rawKeyInputListenerTempDisabled) {
            registerKeyboardRawInput(RIDEV_REMOVE, nullptr);
            rawKeyInputListenerTempDisabled = true;
        }
        return;
    }
    // Until the registration works (the receiver window may not exist yet)
    // the flag stays, so that a later check tries again.
    if (multiKeyboardEnabled && rawKeyInputListenerTempDisabled &&
        registerKeyboardRawInput(RIDEV_INPUTSINK | RIDEV_DEVNOTIFY, rawInputKeyboardWnd)) {
        rawKeyInputListenerTempDisabled = false;
    }
}
