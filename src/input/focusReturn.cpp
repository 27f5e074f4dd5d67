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
// Lets the system finish the activation a touch started before focus moves.
constexpr DWORD SETTLE_MS = 50;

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

void returnFocusTo(HWND hwnd, bool mayWait) {
    const std::optional<MouseScreen> screen = currentMouseScreen();
    if (!screen || !onMouseScreen(hwnd, *screen)) {
        return;
    }
    if (!focusReturnDue(screen->index)) {
        checkForegroundWindowAsync(true);
        return;
    }
    if (mayWait) {
        Sleep(SETTLE_MS);
    }
    if (isShellMenuClass(foregroundClassName())) {
        return;
    }
    setForegroundAndFocus(hwnd, mayWait);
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

void changeForegroundWindow(HWND hwnd, bool mayWait) {
    if (!hwnd) {
        freeStaleBusyFlag(changeForegroundLock, changeForegroundLockLastSet);
        return;
    }
    if (!takeBusyFlag(changeForegroundLock, changeForegroundLockLastSet)) {
        return;  // another focus return is under way
    }
    returnFocusTo(hwnd, mayWait);
    foregroundChangeEventOccurred = false;
    changeForegroundLock = false;
}

void setForegroundAndFocus(HWND hwnd, bool mayWait) {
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
    if (mayWait) {
        detachThreadInput(links);
    } else {
        inputWorker().post([links] { detachThreadInput(links); });  // a hook must not wait for it
    }
}

void checkForegroundWindowAsync(bool afterFocusWork) {
    if (!takeBusyFlag(futCheckForegroundLock, futCheckForegroundLockLastSet)) {
        return;
    }
    if (!backgroundWorker().post([afterFocusWork] { checkForegroundWindow(afterFocusWork); })) {
        futCheckForegroundLock = false;  // dropped: nothing holds the flag
    }
}

void checkForegroundWindow(bool afterFocusWork) {
    futCheckForegroundLock = true;
    if (!lastMoveWasPen || afterFocusWork) {
        Sleep(SETTLE_MS);
        recordForegroundWindow(!afterFocusWork);
    }
    checkForRawKeyInputDisableDuringGUI();
    futCheckForegroundLock = false;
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
