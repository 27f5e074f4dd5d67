/*
 * Acts on the settings window's messages. handleSettingsMessage sends WM_COMMAND to onCommand,
 * which handles the macro combo boxes on a selection change and passes button clicks to onClicked.
 * onClicked first tries PLAIN_BOXES, otherwise a handler that writes the shared options, ticks and
 * enables the boxes that depend on them, and starts or stops raw input, the key-hook DLL or
 * secondary windows. WM_CLOSE saves the settings; WM_DESTROY asks the main thread to reset hooks
 * and ends this thread's message loop. restoreDefaults puts back the options, each module's
 * runtime state and the learnt tables, then saves and redraws the controls.
 */
#include "ui/settingsCommands.h"

#include "core/Quorvane.h"
#include "core/settings.h"
#include "core/statics.h"
#include "core/utils.h"
#include "helper/QuorvaneHelper.h"
#include "input/deviceTables.h"
#include "input/focusReturn.h"
#include "input/ghostPointers.h"
#include "input/hooks.h"
#include "input/keyHook.h"
#include "input/keyHookLibrary.h"
#include "input/mouseHook.h"
#include "input/pairing.h"
#include "input/rawInput.h"
#include "input/rawKeyboard.h"
#include "input/rawKeyboardDecisions.h"
#include "input/rawMouse.h"
#include "input/screens.h"
#include "input/touchAssociation.h"
#include "input/windowPlacement.h"
#include "ui/keyboardAssignments.h"
#include "ui/settingsWindow.h"
#include "ui/tray.h"

#include <algorithm>
#include <mutex>

namespace {

// onDestroy posts a hook reset only when more than this many milliseconds have passed since the
// last attempt. For example, with the last attempt at 5000 and destruction at 12000, 12000 > 15000
// is false, so nothing is posted.
constexpr int64_t RESET_REQUEST_GATE_MS = 10000;
constexpr UINT ASSIGN_PROMPT_FORMAT = DT_CENTER | DT_WORDBREAK;
constexpr int ASSIGN_PROMPT_LINES = 4;

bool isTicked(HWND window, int id) {
    // Only BST_CHECKED counts; an indeterminate box reads as unticked.
    return SendMessageA(GetDlgItem(window, id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void setBox(HWND window, int id, bool ticked, bool enabled) {
    // The option value is set separately by the caller; this only changes the box and whether it
    // can be used.
    HWND box = GetDlgItem(window, id);
    SendMessageA(box, BM_SETCHECK, ticked ? BST_CHECKED : BST_UNCHECKED, 0);
    EnableWindow(box, enabled);
}

void enable(HWND window, int id, bool enabled) {
    EnableWindow(GetDlgItem(window, id), enabled);
}

// Check boxes that only set their own option.
struct PlainBox {
    // Each row pairs a control id with the global option that mirrors its tick.
    int id;
    std::atomic<bool>* option;
};
const PlainBox PLAIN_BOXES[] = {
    {IDC_TOUCH_UNLESS_SAME_MONITOR, &dontReturnKeyboardFocusOnPenUpSameScreen},
    {IDC_INSTANT_FOCUS_ON_TOUCH, &keyFocusOnPenUp},
    {IDC_CONFINE_MOUSE, &confineMouseToCurrentScreen},
    {IDC_ENABLE_AT_STARTUP, &enabledAtStartup},
    {IDC_CHECK_FOR_UPDATES, &checkForUpdates},
    {IDC_MOUSE_UNLESS_SAME_MONITOR, &dontReturnKeyboardFocusOnMouseMoveSameScreen},
    {IDC_HIDE_INACTIVE_POINTERS, &hideInactiveCursors},
};

bool setPlainBox(HWND window, int id) {
    // Returns true when the id is in the table, so onClicked handles such a box here alone.
    for (const PlainBox& box : PLAIN_BOXES) {
        if (box.id == id) {
            *box.option = isTicked(window, id);
            return true;
        }
    }
    return false;
}

// The touch options under "Separate Mouse and Touch" follow its tick.
void onSeparateMouseAndTouch(HWND window) {
    // Option values and boxes are set together so they agree. On ticks return-focus and
    // same-monitor, unticks instant focus and enables all three; off unticks and disables them.
    const bool on = isTicked(window, IDC_SEPARATE_MOUSE_AND_TOUCH);
    separateMouseAndTouch = on;
    returnKeyboardFocus = on;
    keyFocusOnPenUp = false;
    dontReturnKeyboardFocusOnPenUpSameScreen = on;
    setBox(window, IDC_RETURN_FOCUS_ON_TOUCH, on, on);
    setBox(window, IDC_INSTANT_FOCUS_ON_TOUCH, false, on);
    setBox(window, IDC_TOUCH_UNLESS_SAME_MONITOR, on, on);
}

void onReturnFocusOnTouch(HWND window) {
    const bool on = isTicked(window, IDC_RETURN_FOCUS_ON_TOUCH);
    // Instant focus is always cleared, and its box becomes usable only when return-focus is on.
    keyFocusOnPenUp = false;
    returnKeyboardFocus = on;
    dontReturnKeyboardFocusOnPenUpSameScreen = on;
    setBox(window, IDC_INSTANT_FOCUS_ON_TOUCH, false, on);
    setBox(window, IDC_TOUCH_UNLESS_SAME_MONITOR, on, on);
}

// The WinEvent hooks that place windows are installed and removed by the main
// thread alone, which then matches them to the option: hooks made here would
// die with this thread and could not be removed from any other.
void requestWindowRepositioningHooks() {
    // Zeroing the last-attempt time also lets onDestroy's gate pass, so a reset can be posted
    // again.
    lastAttemptedHookAndRawInputInstall = 0;
    postRequest(REQUEST_MARKER, REQUEST_RESET_HOOKS);
}

void onOpenOnCurrentScreen(HWND window) {
    const bool on = isTicked(window, IDC_OPEN_ON_CURRENT_SCREEN);
    openOnCurrentWorkScreen = on;
    if (on) {
        // The modal notice appears before the hook request is posted and before any placements are
        // recorded.
        MessageBoxA(nullptr, PRIMING_NOTICE, PRIMING_NOTICE_CAPTION, MB_OK | MB_ICONINFORMATION | MB_TOPMOST);
    }
    requestWindowRepositioningHooks();
    if (on) {
        // On: records the placement of every top-level window. Off: forgets the stored restore
        // positions.
        EnumWindows(checkThenRecordPlacement, 0);
        return;
    }
    forgetWindowRestorePositions();
}

void onToggle(HWND window) {
    // The toggle reads ticked while the program runs, so the pause flag is the negated tick.
    setProgramPaused(!isTicked(window, IDC_ON_OFF_TOGGLE));
    showPauseState(window);
}

void onMacroChosen(HWND window, int id) {
    const int option = static_cast<int>(SendMessageA(GetDlgItem(window, id), CB_GETCURSEL, 0, 0));
    // Item 0 switches the macro off. The key code of item 0 is still stored.
    const bool enabled = option != 0;
    const int keyCode = getKeycodeFromComboOption(option);
    if (id == IDC_SCREEN_SWITCH_MACRO) {
        enableScreenSwitchMacro = enabled;
        screenSwitchMacroIsAltPlus = keyCode;
    } else {
        enablePauseMacro = enabled;
        pauseMacroIsAltShiftPlus = keyCode;
    }
}

int32_t registeredMice() {
    // Clamped so that the loop in onMultiMouse never indexes past MAX_MICE or runs on a negative
    // count.
    return std::clamp(mouseCount.load(), 0, MAX_MICE);
}

void stopRawMouseInput() {
    RAWINPUTDEVICE mice{};
    mice.usUsagePage = RAW_PAGE_GENERIC_DESKTOP;
    mice.usUsage = RAW_USAGE_MOUSE;
    // RIDEV_REMOVE is used with a null target window, which raw input requires when removing.
    mice.dwFlags = RIDEV_REMOVE;
    RegisterRawInputDevices(&mice, 1, sizeof mice);
}

void onMultiMouse(HWND window) {
    const bool on = isTicked(window, IDC_MULTI_MOUSE);
    multiMouseEnabled = on;
    returnFocusOnMouseChange = on;
    hideInactiveCursors = on;
    // The same-monitor exception is always cleared, and its box unticked, whichever way
    // Multi-Mouse goes.
    dontReturnKeyboardFocusOnMouseMoveSameScreen = false;
    setBox(window, IDC_FOCUS_ON_MOUSE_MOVE, on, on);
    setBox(window, IDC_HIDE_INACTIVE_POINTERS, on, on);
    setBox(window, IDC_MOUSE_UNLESS_SAME_MONITOR, false, on);
    // Assign Keyboards needs both Multi-Mouse and Multi-Keyboard; onMultiKeyboard applies the same
    // rule.
    enable(window, IDC_ASSIGN_KEYBOARDS, on && multiKeyboardEnabled);
    if (on) {
        registerMouseRawInputListener();
        return;
    }
    // Off: each registered mouse's ghost cursor is hidden before raw mouse input is removed.
    for (int32_t mouse = 0; mouse < registeredMice(); ++mouse) {
        hideGhostCursor(mouse);
    }
    stopRawMouseInput();
}

void onFocusOnMouseMove(HWND window) {
    const bool on = isTicked(window, IDC_FOCUS_ON_MOUSE_MOVE);
    returnFocusOnMouseChange = on;
    dontReturnKeyboardFocusOnMouseMoveSameScreen = false;
    setBox(window, IDC_MOUSE_UNLESS_SAME_MONITOR, false, on);
}

void onMultiKeyboard(HWND window) {
    const bool on = isTicked(window, IDC_MULTI_KEYBOARD);
    multiKeyboardEnabled = on;
    enable(window, IDC_VIEW_ASSIGNMENTS, on);
    enable(window, IDC_ASSIGN_KEYBOARDS, on && multiMouseEnabled);
    if (on) {
        InstallKeyHookDLL(rawInputKeyboardWnd);
    } else {
        UninstallKeyHookDLL();
    }
    // The flag follows the tick; the result of installing or removing the DLL is not checked here.
    dllKeyHookInstalled = on;
}

HWND openSecondaryWindow(const char* className, const char* title, int width, int height) {
    // Hides the settings window, then returns the new top-level, topmost window, or null if
    // creation fails.
    ShowWindow(guiWnd, SW_HIDE);
    return CreateWindowExA(WS_EX_TOPMOST, className, title, WS_VISIBLE | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                           CW_USEDEFAULT, width, height, nullptr, nullptr, Quorvane::Instance()->hInstance, nullptr);
}

void onViewAssignments() {
    // The handle is recorded so that the viewer's own code can clear it when the viewer closes.
    viewKeyboardAssignmentsWindow = openSecondaryWindow(VIEWER_WINDOW_CLASS, VIEWER_WINDOW_TITLE, 990, 645);
}

void onAssignKeyboards() {
    // When claimPairingStart refuses, the settings window stays visible and nothing is shown.
    if (!claimPairingStart()) {
        return;  // a pairing is under way
    }
    ShowWindow(guiWnd, SW_HIDE);
    showAssignKeyboardOverlayMessage(ASSIGN_KEYBOARD_PROMPT, ASSIGN_PROMPT_FORMAT, ASSIGN_PROMPT_LINES);
}

void onSaveAndClose(HWND window) {
    // Saving comes first: destroying the window runs onDestroy, which ends this thread's message
    // loop.
    saveSettingsToINI();
    DestroyWindow(window);
}

// Buttons and check boxes act on a click only, the link on a click only.
void onClicked(HWND window, int id) {
    // For example, IDC_CONFINE_MOUSE only sets confineMouseToCurrentScreen, and the switch below
    // is never reached.
    if (setPlainBox(window, id)) {
        return;
    }
    switch (id) {
    case IDC_SEPARATE_MOUSE_AND_TOUCH: onSeparateMouseAndTouch(window); break;
    case IDC_RETURN_FOCUS_ON_TOUCH: onReturnFocusOnTouch(window); break;
    case IDC_OPEN_ON_CURRENT_SCREEN: onOpenOnCurrentScreen(window); break;
    case IDC_ON_OFF_TOGGLE: onToggle(window); break;
    case IDC_MULTI_MOUSE: onMultiMouse(window); break;
    case IDC_FOCUS_ON_MOUSE_MOVE: onFocusOnMouseMove(window); break;
    case IDC_MULTI_KEYBOARD: onMultiKeyboard(window); break;
    case IDC_VIEW_ASSIGNMENTS: onViewAssignments(); break;
    case IDC_ASSIGN_KEYBOARDS: onAssignKeyboards(); break;
    case IDC_ABOUT: openSecondaryWindow("QuorvaneAbout", "About Quorvane", 600, 400); break;
    case IDC_WEB_LINK:
        ShellExecuteA(nullptr, nullptr, PRODUCT_WEB_ADDRESS.c_str(), nullptr, nullptr, SW_SHOW);
        break;
    case IDC_SAVE_AND_CLOSE: onSaveAndClose(window); break;
    case IDC_RESTORE_DEFAULTS: restoreDefaults(window); break;
    default: break;
    }
}

// A macro changes only when the user picks an item: a combo box that merely
// gets the focus keeps a stored key its list lacks.
void onCommand(HWND window, WPARAM wParam) {
    const int id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    // Combo-box notifications return here and never reach onClicked, whatever their code.
    if (id == IDC_SCREEN_SWITCH_MACRO || id == IDC_PAUSE_MACRO) {
        if (code == CBN_SELCHANGE) {
            onMacroChosen(window, id);
        }
        return;
    }
    if (code == BN_CLICKED) {
        onClicked(window, id);
    }
}

// At shutdown nothing is re-installed, and the main thread's tables may
// already be gone.
void onDestroy() {
    rawKeyInputListenerTempDisabled = true;
    // No reset is posted when exitOnNextEvent is set, nor within RESET_REQUEST_GATE_MS of the last
    // install attempt.
    if (!exitOnNextEvent && getTimeMillis() > lastAttemptedHookAndRawInputInstall + RESET_REQUEST_GATE_MS) {
        postRequest(REQUEST_MARKER, REQUEST_RESET_HOOKS);
    }
    // The accessibility cursor scale is read again before the thread ends.
    scaleMouseCursor = getAccessibilityCursorScale();
    PostQuitMessage(0);
}

// ---- Restore Defaults ----

// Every ghost pointer goes out of sight; all but mouse 0's destroy
// themselves on their own thread.
// Mouse 0's pair stays, hidden; the pairs of the other mice the reset
// forgot go.
void retireGhostPointers(const std::vector<HWND>& forgotten) {
    // Both of mouse 0's windows are only hidden, so they can be reused.
    for (HWND ghost : {ghostCursorWnds[0].load(), ghostCursorWndsInv[0].load()}) {
        if (ghost) {
            ShowWindow(ghost, SW_HIDE);
        }
    }
    for (HWND ghost : forgotten) {
        // Null entries are skipped; each remaining window is hidden at once and asked to destroy
        // itself.
        if (ghost) {
            ShowWindow(ghost, SW_HIDE);
            PostMessageA(ghost, WM_APP_DESTROY_SELF, 0, 0);
        }
    }
}

void applyDefaultSettings() {
    // Whether multi-device options are on depends on defaultInstallationMulti; every other option
    // takes a fixed value. Only the options change here: no box, hook or listener is touched.
    const bool multi = defaultInstallationMulti;
    separateMouseAndTouch = true;
    returnKeyboardFocus = true;
    dontReturnKeyboardFocusOnPenUpSameScreen = true;
    keyFocusOnPenUp = false;
    confineMouseToCurrentScreen = false;
    multiMouseEnabled = multi;
    returnFocusOnMouseChange = multi;
    hideInactiveCursors = multi;
    multiKeyboardEnabled = multi;
    enabledAtStartup = true;
    screenSwitchMacroIsAltPlus = DEFAULT_SCREEN_SWITCH_KEY;
    pauseMacroIsAltShiftPlus = DEFAULT_PAUSE_KEY;
    checkForUpdates = true;
    enableScreenSwitchMacro = true;
    enablePauseMacro = true;
    delayedClickMode = false;
    openOnCurrentWorkScreen = false;
    dontReturnKeyboardFocusOnMouseMoveSameScreen = false;
}

// What the engine has learnt about devices and events since start: every
// module puts its own runtime state back.
void resetRuntimeState() {
    // resetDevices returns the ghost windows of mice the reset forgot, which retireGhostPointers
    // then disposes of.
    retireGhostPointers(resetDevices());
    resetScreenBounds();
    resetRawMouseState();
    resetMouseHookState();
    resetKeyHookState();
    resetKeyboardDecisions();
    resetFocusReturnState();
    resetTouchAssociationState();
    resetWindowPlacementScreen();
    resetGhostPointerScale();
}

void forgetLearntTables() {
    // Uses the same lock the viewer's snapshot takes, so a report never sees a half-cleared table.
    std::lock_guard lock(persistedTablesMutex);
    savedKeyboardAssignments.clear();
    lastSavedMouseBenchmarks.clear();
    mouseResidesOnMonitor.clear();
}

void forgetTouchScreens() {
    {
        // The two locks are taken one after the other and never held together.
        std::lock_guard lock(persistedTablesMutex);
        hidDeviceDescriptionToMonitorDescriptionMap.clear();
    }
    std::lock_guard lock(screenTableMutex);
    mapHidDeviceHandlesToScreens.clear();
}

}  // namespace

void handleSettingsMessage(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_COMMAND: onCommand(window, wParam); break;
    case WM_GUI_NOTIFY:
        if (wParam == GUI_NOTIFY_PAUSE_CHANGED) {
            showPauseState(window);
        } else if (wParam == GUI_NOTIFY_SHOW_IN_FRONT) {
            showInFront(window);
        }
        break;
    // WM_CLOSE only saves here; the window is not destroyed in this handler.
    case WM_CLOSE: saveSettingsToINI(); break;
    case WM_DESTROY: onDestroy(); break;
    default: break;
    }
}

bool restoreDefaults(HWND settingsWindow) {
    // Declining leaves every option and table unchanged and returns false.
    if (MessageBoxA(nullptr, RESTORE_DEFAULTS_QUESTION, RESTORE_DEFAULTS_CAPTION, MB_YESNO | MB_TOPMOST) != IDYES) {
        return false;
    }
    // Read before applyDefaultSettings turns openOnCurrentWorkScreen off; otherwise the need to
    // remove its hooks would be lost.
    const bool windowPlacementWasOn = openOnCurrentWorkScreen;
    applyDefaultSettings();
    resetRuntimeState();
    forgetLearntTables();
    deleteAllKeyboardAssignments(false);
    // Monitors are checked again after the screen and device state is reset, and mouse 0 is placed
    // on the new default monitor.
    checkMonitors();
    setDefaultMonitor();
    onScreen[0] = defaultMonitor.load();
    resetMouseSpeedBenchmarking();
    forgetTouchScreens();
    // A paused program is switched back on for real: hooks and listeners
    // come back and everyone hears of it, instead of the toggle saying ON
    // while nothing runs.
    if (programPaused) {
        setProgramPaused(false);
    } else if (windowPlacementWasOn) {
        requestWindowRepositioningHooks();  // the option is off now: so must its hooks be
    }
    // Saving follows every reset so the INI holds the defaults; setGUIControls comes last so the
    // boxes show the new values.
    saveSettingsToINI();
    setGUIControls(settingsWindow);
    return true;
}
