// What the settings window's controls do: options and their dependants, the
// macro lists, the toggle, the secondary windows, Restore Defaults and the
// ways the window closes.
#include "settings_window_test_support.h"

#include "input/deviceTables.h"
#include "input/ghostPointers.h"
#include "input/keyHookLibrary.h"
#include "input/pairing.h"
#include "input/rawKeyboard.h"
#include "input/rawMouse.h"
#include "input/screens.h"
#include "resource.h"
#include "settings_test_support.h"
#include "ui/settingsCommands.h"

#include <mutex>
#include <set>
#include <thread>

using settingstest::SettingsWindowTest;

namespace {

// Requests this process posted to the stand-in main thread and nobody took.
size_t resetRequestsPending() {
    // Drains every WM_APP_REQUEST queued for this thread with PM_REMOVE, so a second call counts
    // only requests posted since the first; other requests are removed as well but not counted,
    // and the bool adds 1 only for a reset-hooks request.
    size_t count = 0;
    MSG message{};
    // A null window handle lets PeekMessage take messages for any window of the calling thread as
    // well as thread messages.
    while (PeekMessageA(&message, nullptr, WM_APP_REQUEST, WM_APP_REQUEST, PM_REMOVE)) {
        const auto pair = claimRequest(message.wParam);
        count += pair && pair->first == REQUEST_MARKER && pair->second == REQUEST_RESET_HOOKS;
    }
    return count;
}

TEST_F(SettingsWindowTest, SeparateMouseAndTouchSetsItsTouchOptions) {
    open();
    // Set beforehand so the test shows that clearing the box turns instant focus off too.
    keyFocusOnPenUp = true;
    ASSERT_TRUE(click(IDC_SEPARATE_MOUSE_AND_TOUCH));  // cleared
    EXPECT_FALSE(separateMouseAndTouch);
    for (int id : {IDC_RETURN_FOCUS_ON_TOUCH, IDC_INSTANT_FOCUS_ON_TOUCH, IDC_TOUCH_UNLESS_SAME_MONITOR}) {
        EXPECT_FALSE(ticked(id)) << id;
        EXPECT_FALSE(enabled(id)) << id;
    }
    // With the box cleared, all three touch options are off, not just greyed out.
    EXPECT_FALSE(returnKeyboardFocus || keyFocusOnPenUp || dontReturnKeyboardFocusOnPenUpSameScreen);

    ASSERT_TRUE(click(IDC_SEPARATE_MOUSE_AND_TOUCH));  // ticked again
    EXPECT_TRUE(separateMouseAndTouch && returnKeyboardFocus && dontReturnKeyboardFocusOnPenUpSameScreen);
    // Ticking again brings back the defaults, not the value instant focus held before it was
    // cleared.
    EXPECT_FALSE(keyFocusOnPenUp);
    EXPECT_TRUE(ticked(IDC_RETURN_FOCUS_ON_TOUCH) && ticked(IDC_TOUCH_UNLESS_SAME_MONITOR));
    EXPECT_FALSE(ticked(IDC_INSTANT_FOCUS_ON_TOUCH));
    for (int id : {IDC_RETURN_FOCUS_ON_TOUCH, IDC_INSTANT_FOCUS_ON_TOUCH, IDC_TOUCH_UNLESS_SAME_MONITOR}) {
        EXPECT_TRUE(enabled(id)) << id;
    }
}

TEST_F(SettingsWindowTest, ReturnFocusOnTouchBringsBackUnlessSameMonitorOnly) {
    open();
    // From the defaults, instant focus is off and the same-monitor exception is on, so these two
    // clicks flip each of them.
    ASSERT_TRUE(click(IDC_INSTANT_FOCUS_ON_TOUCH));
    ASSERT_TRUE(click(IDC_TOUCH_UNLESS_SAME_MONITOR));
    EXPECT_TRUE(keyFocusOnPenUp);
    EXPECT_FALSE(dontReturnKeyboardFocusOnPenUpSameScreen);

    ASSERT_TRUE(click(IDC_RETURN_FOCUS_ON_TOUCH));  // cleared
    EXPECT_FALSE(returnKeyboardFocus || keyFocusOnPenUp || dontReturnKeyboardFocusOnPenUpSameScreen);
    EXPECT_FALSE(enabled(IDC_INSTANT_FOCUS_ON_TOUCH) || enabled(IDC_TOUCH_UNLESS_SAME_MONITOR));

    // Ticking the parent again resets its children to their defaults rather than the values they
    // held before.
    ASSERT_TRUE(click(IDC_RETURN_FOCUS_ON_TOUCH));  // ticked again
    EXPECT_TRUE(returnKeyboardFocus && dontReturnKeyboardFocusOnPenUpSameScreen);
    EXPECT_TRUE(ticked(IDC_TOUCH_UNLESS_SAME_MONITOR));
    EXPECT_FALSE(keyFocusOnPenUp || ticked(IDC_INSTANT_FOCUS_ON_TOUCH));
    EXPECT_TRUE(enabled(IDC_INSTANT_FOCUS_ON_TOUCH) && enabled(IDC_TOUCH_UNLESS_SAME_MONITOR));
}

TEST_F(SettingsWindowTest, PlainBoxesWriteTheirOptionAtOnce) {
    const std::pair<int, std::atomic<bool>*> boxes[] = {
        {IDC_CONFINE_MOUSE, &confineMouseToCurrentScreen},
        {IDC_ENABLE_AT_STARTUP, &enabledAtStartup},
        {IDC_CHECK_FOR_UPDATES, &checkForUpdates},
        {IDC_HIDE_INACTIVE_POINTERS, &hideInactiveCursors},
        {IDC_MOUSE_UNLESS_SAME_MONITOR, &dontReturnKeyboardFocusOnMouseMoveSameScreen},
        {IDC_INSTANT_FOCUS_ON_TOUCH, &keyFocusOnPenUp},
        {IDC_TOUCH_UNLESS_SAME_MONITOR, &dontReturnKeyboardFocusOnPenUpSameScreen},
    };
    open();
    for (const auto& [id, option] : boxes) {
        // The expectation is relative to the value before the click, so it holds whatever default
        // each box has.
        const bool before = *option;
        ASSERT_TRUE(click(id)) << id;
        EXPECT_EQ(*option, !before) << id;
        EXPECT_EQ(ticked(id), !before) << id;
    }
    // Clicks only change values in memory; nothing reaches the file until the window closes.
    EXPECT_FALSE(coretest::fileExists(configPath()));  // nothing is saved yet
}

TEST_F(SettingsWindowTest, FocusOnMouseMoveAlwaysClearsItsUnlessSameMonitor) {
    open();
    for (bool expectTicked : {false, true}) {
        // First pass: the exception box is enabled and gets ticked. Second pass: it is disabled,
        // and the assertion lets the click fail only in that case.
        ASSERT_TRUE(click(IDC_MOUSE_UNLESS_SAME_MONITOR) || !enabled(IDC_MOUSE_UNLESS_SAME_MONITOR));
        // Each pass flips focus-on-mouse-move, from ticked to cleared and then back to ticked;
        // either way the exception ends up unticked.
        ASSERT_TRUE(click(IDC_FOCUS_ON_MOUSE_MOVE));
        EXPECT_EQ(returnFocusOnMouseChange, expectTicked);
        EXPECT_FALSE(dontReturnKeyboardFocusOnMouseMoveSameScreen);
        EXPECT_FALSE(ticked(IDC_MOUSE_UNLESS_SAME_MONITOR));
        EXPECT_EQ(enabled(IDC_MOUSE_UNLESS_SAME_MONITOR), expectTicked);
    }
}

TEST_F(SettingsWindowTest, MultiMouseAndMultiKeyboardTogetherEnablePairing) {
    // Everything starts off, so ticking multi mouse is shown to switch its dependants on.
    multiMouseEnabled = false;
    returnFocusOnMouseChange = false;
    hideInactiveCursors = false;
    multiKeyboardEnabled = false;
    open();
    ASSERT_TRUE(click(IDC_MULTI_MOUSE));
    EXPECT_TRUE(multiMouseEnabled && returnFocusOnMouseChange && hideInactiveCursors);
    EXPECT_FALSE(dontReturnKeyboardFocusOnMouseMoveSameScreen);
    EXPECT_TRUE(ticked(IDC_FOCUS_ON_MOUSE_MOVE) && ticked(IDC_HIDE_INACTIVE_POINTERS));
    EXPECT_TRUE(enabled(IDC_MOUSE_UNLESS_SAME_MONITOR));
    // Keyboard assignment also needs multi keyboard, which is still off here.
    EXPECT_FALSE(enabled(IDC_ASSIGN_KEYBOARDS));

    ASSERT_TRUE(click(IDC_MULTI_KEYBOARD));
    // The DLL key hook follows the multi-keyboard option, in and out.
    EXPECT_TRUE(multiKeyboardEnabled && dllKeyHookInstalled);
    EXPECT_TRUE(enabled(IDC_ASSIGN_KEYBOARDS) && enabled(IDC_VIEW_ASSIGNMENTS));

    ASSERT_TRUE(click(IDC_MULTI_KEYBOARD));
    EXPECT_FALSE(multiKeyboardEnabled || dllKeyHookInstalled);
    EXPECT_FALSE(enabled(IDC_ASSIGN_KEYBOARDS) || enabled(IDC_VIEW_ASSIGNMENTS));
}

TEST_F(SettingsWindowTest, ClearingMultiMouseClearsItsOptionsAndKeepsTheMice) {
    // A known mouse count that clearing the option has to leave alone.
    mouseCount = 2;
    open();
    // Ticked first, so the test shows that clearing multi mouse also clears this exception.
    ASSERT_TRUE(click(IDC_MOUSE_UNLESS_SAME_MONITOR));
    ASSERT_TRUE(click(IDC_MULTI_MOUSE));  // cleared
    EXPECT_FALSE(multiMouseEnabled || returnFocusOnMouseChange || hideInactiveCursors ||
                 dontReturnKeyboardFocusOnMouseMoveSameScreen);
    for (int id : {IDC_FOCUS_ON_MOUSE_MOVE, IDC_HIDE_INACTIVE_POINTERS, IDC_MOUSE_UNLESS_SAME_MONITOR}) {
        EXPECT_FALSE(ticked(id) || enabled(id)) << id;
    }
    EXPECT_FALSE(enabled(IDC_ASSIGN_KEYBOARDS));
    EXPECT_EQ(mouseCount.load(), 2);
}

TEST_F(SettingsWindowTest, MacroChangesOnlyWhenTheUserPicksAnItem) {
    // A key that no list item matches, so an unwanted write would show up as a changed value.
    screenSwitchMacroIsAltPlus = 200;  // a key the list lacks
    open();
    // Focus, drop-down and kill-focus notifications must not write the macro; only a selection
    // does.
    for (WORD code : {WORD(CBN_SETFOCUS), WORD(CBN_DROPDOWN), WORD(CBN_KILLFOCUS)}) {
        notify(IDC_SCREEN_SWITCH_MACRO, code);
    }
    EXPECT_TRUE(enableScreenSwitchMacro);
    EXPECT_EQ(screenSwitchMacroIsAltPlus.load(), 200);

    ASSERT_TRUE(winsim::selectComboItem(control(IDC_SCREEN_SWITCH_MACRO), 3));
    EXPECT_TRUE(enableScreenSwitchMacro);
    EXPECT_EQ(screenSwitchMacroIsAltPlus.load(), 'C');
    // As these expectations show, item 0 of the pause list turns the macro off and stores 0 as its
    // key.
    ASSERT_TRUE(winsim::selectComboItem(control(IDC_PAUSE_MACRO), 0));
    EXPECT_FALSE(enablePauseMacro);
    EXPECT_EQ(pauseMacroIsAltShiftPlus.load(), 0);
    ASSERT_TRUE(winsim::selectComboItem(control(IDC_PAUSE_MACRO), 47));
    EXPECT_TRUE(enablePauseMacro);
    EXPECT_EQ(pauseMacroIsAltShiftPlus.load(), '/');
}

TEST_F(SettingsWindowTest, ToggleFollowsOtherSwitchesAndSwitchesTheProgram) {
    open();
    auto toggleImage = [] { return winsim::imageInfo(winsim::controlImage(control(IDC_ON_OFF_TOGGLE))).id; };
    // Set directly, so only the notification below can bring the toggle into line with it.
    programPaused = true;  // paused elsewhere, which then tells the window
    // Any other notification code leaves the toggle as it was, still ticked.
    SendMessageA(guiWnd, WM_GUI_NOTIFY, GUI_NOTIFY_PAUSE_CHANGED + 1, 0);
    EXPECT_TRUE(ticked(IDC_ON_OFF_TOGGLE));
    SendMessageA(guiWnd, WM_GUI_NOTIFY, GUI_NOTIFY_PAUSE_CHANGED, 0);
    EXPECT_FALSE(ticked(IDC_ON_OFF_TOGGLE));
    EXPECT_EQ(toggleImage(), IDB_TOGGLE_PAUSED);
    programPaused = false;
    SendMessageA(guiWnd, WM_GUI_NOTIFY, GUI_NOTIFY_PAUSE_CHANGED, 0);
    EXPECT_TRUE(ticked(IDC_ON_OFF_TOGGLE));
    EXPECT_EQ(toggleImage(), IDB_TOGGLE_RUNNING);

    // A click on the toggle itself pauses the program and changes the image to match.
    ASSERT_TRUE(click(IDC_ON_OFF_TOGGLE));
    EXPECT_TRUE(programPaused);
    EXPECT_FALSE(ticked(IDC_ON_OFF_TOGGLE));
    EXPECT_EQ(toggleImage(), IDB_TOGGLE_PAUSED);
}

TEST_F(SettingsWindowTest, LinkOpensTheProductPageOncePerClick) {
    open();
    // A double click still opens the page only once.
    ASSERT_TRUE(winsim::doubleClick(control(IDC_WEB_LINK)));
    const auto calls = winsim::shellExecuteLog();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].file, PRODUCT_WEB_ADDRESS);
    EXPECT_EQ(calls[0].show, SW_SHOW);
}

TEST_F(SettingsWindowTest, ViewerAndAboutHideTheSettingsWindow) {
    open();
    ASSERT_TRUE(click(IDC_VIEW_ASSIGNMENTS));
    EXPECT_FALSE(winsim::windowInfo(guiWnd).visible);
    const winsim::WindowInfo viewer = winsim::windowInfo(viewKeyboardAssignmentsWindow);
    EXPECT_EQ(viewer.title, VIEWER_WINDOW_TITLE);
    // The viewer runs on the settings window's thread.
    EXPECT_EQ(viewer.threadId, winsim::windowInfo(guiWnd).threadId);
    // Closed so that openOrShowGUI below brings the settings window back before About is tried.
    SendMessageA(viewKeyboardAssignmentsWindow, WM_CLOSE, 0, 0);

    openOrShowGUI();
    ASSERT_TRUE(click(IDC_ABOUT));
    EXPECT_FALSE(winsim::windowInfo(guiWnd).visible);
    EXPECT_EQ(winsim::windowsOfClass("QuorvaneAbout").size(), 1u);
}

TEST_F(SettingsWindowTest, PairingStartsOnlyWhenNoneIsUnderWay) {
    open();
    // Pairing is already under way: the click leaves the phase alone and does not hide the window.
    assignKeyboardPhase = PairingPhase::assignKeyboard;
    ASSERT_TRUE(click(IDC_ASSIGN_KEYBOARDS));
    EXPECT_EQ(assignKeyboardPhase.load(), PairingPhase::assignKeyboard);
    EXPECT_TRUE(winsim::windowInfo(guiWnd).visible);

    assignKeyboardPhase = PairingPhase::none;
    ASSERT_TRUE(click(IDC_ASSIGN_KEYBOARDS));
    EXPECT_EQ(assignKeyboardPhase.load(), PairingPhase::selectKeyboard);
    EXPECT_FALSE(winsim::windowInfo(guiWnd).visible);
    // Reset so that pairing is not left under way after the test.
    assignKeyboardPhase = PairingPhase::none;
}

TEST_F(SettingsWindowTest, OpenOnCurrentScreenAsksTheMainThreadForItsHooks) {
    open();
    ASSERT_TRUE(click(IDC_OPEN_ON_CURRENT_SCREEN));
    EXPECT_TRUE(openOnCurrentWorkScreen);
    const auto boxes = winsim::messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, PRIMING_NOTICE_CAPTION);
    EXPECT_EQ(boxes[0].text, PRIMING_NOTICE);
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OK | MB_ICONINFORMATION | MB_TOPMOST));
    // One reset request posted to the main thread; the notice box appears only when the option is
    // turned on.
    EXPECT_EQ(resetRequestsPending(), 1u);
    EXPECT_EQ(lastAttemptedHookAndRawInputInstall.load(), 0);  // so the main thread honours it at once
    // No hook of its own on the settings thread: it would die with the window.
    EXPECT_EQ(winsim::winEventHookCount(winsim::windowInfo(guiWnd).threadId), 0u);

    // A saved restore position, so the test shows that turning the option off drops them.
    windowRestorePositions[0][HWND(0x1234)] = RECT{1, 2, 3, 4};
    ASSERT_TRUE(click(IDC_OPEN_ON_CURRENT_SCREEN));
    EXPECT_FALSE(openOnCurrentWorkScreen);
    // Still one box, so turning the option off shows no notice, yet a new reset request is posted.
    EXPECT_EQ(winsim::messageBoxes().size(), 1u);
    EXPECT_EQ(resetRequestsPending(), 1u);
    EXPECT_TRUE(windowRestorePositions[0].empty());
}

TEST_F(SettingsWindowTest, SaveAndCloseWritesOnceAndEndsTheThread) {
    open();
    ASSERT_TRUE(click(IDC_CONFINE_MOUSE));
    ASSERT_TRUE(click(IDC_SAVE_AND_CLOSE));
    waitForSettingsThreadEnd();
    EXPECT_EQ(guiWnd.load(), nullptr);
    EXPECT_TRUE(winsim::windowsOfClass(SETTINGS_WINDOW_CLASS).empty());
    // The file on disk is the settings text with CR LF line ends, written once when the window
    // closes.
    EXPECT_EQ(fileBytes(configPath()), withCrLf(settingsFileText()));
    EXPECT_NE(fileBytes(configPath()).find("confine_mouse_to_current_screen=ON"), std::string::npos);
    // After the window closes, the raw key listener is left temporarily disabled.
    EXPECT_TRUE(rawKeyInputListenerTempDisabled);
}

TEST_F(SettingsWindowTest, TheCloseBoxSavesToo) {
    open();
    ASSERT_TRUE(click(IDC_ENABLE_AT_STARTUP));
    SendMessageA(guiWnd, WM_CLOSE, 0, 0);
    waitForSettingsThreadEnd();
    EXPECT_NE(fileBytes(configPath()).find("enabled_at_startup=OFF"), std::string::npos);
}

TEST_F(SettingsWindowTest, ClosingAsksForAReinstallOnlyOutsideTheTenSecondGate) {
    // With the registry cursor size at 64, closing recomputes the cursor scale as 2.0.
    winsim::setRegistryDword(HKEY_CURRENT_USER, "Control Panel\\Cursors", "CursorBaseSize", 64);
    open();
    PostMessageA(guiWnd, WM_CLOSE, 0, 0);
    waitForSettingsThreadEnd();
    // Within ten seconds of opening, closing posts no reinstall request.
    EXPECT_EQ(resetRequestsPending(), 0u);
    EXPECT_FLOAT_EQ(scaleMouseCursor.load(), 2.0f);

    open();
    // Moving the simulated clock past ten seconds means the close now posts a request.
    winsim::advance(10001);
    PostMessageA(guiWnd, WM_CLOSE, 0, 0);
    waitForSettingsThreadEnd();
    EXPECT_EQ(resetRequestsPending(), 1u);
}

// ---- Restore Defaults ----

// A learnt, changed state for Restore Defaults to undo.
void changeEverything() {
    // Flips every boolean option, so each must be set back, whatever its default.
    for (const BooleanSettingKey& setting : BOOLEAN_SETTING_KEYS) {
        *setting.global = !*setting.global;
    }
    screenSwitchMacroIsAltPlus = 'Z';
    pauseMacroIsAltShiftPlus = '1';
    enableScreenSwitchMacro = false;
    // Logging and the click delay are set here, and the test below expects both to survive the
    // reset.
    enableLogging = true;
    delayedClickMode = true;
    delayedClickDelayMs = 300;
    savedKeyboardAssignments["keyboard"] = "window";
    lastSavedMouseBenchmarks["mouse"] = 2.5f;
    hidDeviceDescriptionToMonitorDescriptionMap["touch"] = "monitor";
    mouseCount = 3;
    keyboardCount = 2;
    previousMouse = 1;
}

// With No as the answer, the settings, the learnt tables, the mouse count and the absent file all
// stay as they were.
TEST_F(SettingsWindowTest, RestoreDefaultsRefusedChangesNothing) {
    open();
    changeEverything();
    const SettingsSnapshot before = SettingsSnapshot::current();
    // The queued answer is the one the confirmation box returns when it appears.
    winsim::queueMessageBoxAnswer(IDNO);
    ASSERT_TRUE(click(IDC_RESTORE_DEFAULTS));
    const auto boxes = winsim::messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, RESTORE_DEFAULTS_QUESTION);
    EXPECT_EQ(boxes[0].caption, RESTORE_DEFAULTS_CAPTION);
    EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNO | MB_TOPMOST));
    EXPECT_EQ(SettingsSnapshot::current(), before);
    EXPECT_EQ(mouseCount.load(), 3);
    EXPECT_FALSE(coretest::fileExists(configPath()));
}

struct Installation : coretest::NamedCase {
    bool multi;
};

class RestoreDefaults : public SettingsWindowTest, public testing::WithParamInterface<Installation> {};

TEST_P(RestoreDefaults, PutsSettingsAndLearntStateBackAndSaves) {
    // Set before the window opens; the four options that follow the installation are restored from
    // it.
    defaultInstallationMulti = GetParam().multi;
    open();
    changeEverything();
    winsim::queueMessageBoxAnswer(IDYES);
    ASSERT_TRUE(click(IDC_RESTORE_DEFAULTS));

    const bool multi = GetParam().multi;
    for (auto* on : {&separateMouseAndTouch, &returnKeyboardFocus, &dontReturnKeyboardFocusOnPenUpSameScreen,
                     &enabledAtStartup, &checkForUpdates, &enableScreenSwitchMacro, &enablePauseMacro}) {
        EXPECT_TRUE(*on);
    }
    for (auto* off : {&keyFocusOnPenUp, &confineMouseToCurrentScreen, &openOnCurrentWorkScreen, &delayedClickMode,
                      &dontReturnKeyboardFocusOnMouseMoveSameScreen}) {
        EXPECT_FALSE(*off);
    }
    for (auto* followsInstallation :
         {&multiMouseEnabled, &returnFocusOnMouseChange, &hideInactiveCursors, &multiKeyboardEnabled}) {
        EXPECT_EQ(*followsInstallation, multi);
    }
    EXPECT_EQ(screenSwitchMacroIsAltPlus.load(), 'Q');
    EXPECT_EQ(pauseMacroIsAltShiftPlus.load(), 'T');
    // Restore Defaults keeps logging and the click delay as they were.
    EXPECT_TRUE(enableLogging);
    EXPECT_EQ(delayedClickDelayMs.load(), 300);
    EXPECT_TRUE(foundDefaultInstallationType);
    EXPECT_EQ(defaultInstallationMulti.load(), multi);

    EXPECT_TRUE(savedKeyboardAssignments.empty());
    EXPECT_TRUE(lastSavedMouseBenchmarks.empty());
    EXPECT_TRUE(hidDeviceDescriptionToMonitorDescriptionMap.empty());
    EXPECT_EQ(mouseCount.load(), 0);
    EXPECT_EQ(keyboardCount.load(), 0);
    EXPECT_EQ(previousMouse.load(), -1);
    // The screen table is rebuilt from the simulated monitors: one screen, 1920 wide.
    EXPECT_EQ(screenCount.load(), 1);  // the one default monitor, rebuilt
    EXPECT_EQ(fullBoundsRight.load(), 1920);
    EXPECT_EQ(onScreen[0].load(), defaultMonitor.load());

    const std::string saved = fileBytes(configPath());
    EXPECT_EQ(saved, withCrLf(settingsFileText()));
    // The saved file does not contain the touchscreen delay key.
    EXPECT_EQ(saved.find("delay_touchscreen_input_milliseconds"), std::string::npos);

    EXPECT_EQ(ticked(IDC_MULTI_MOUSE), multi);
    EXPECT_EQ(enabled(IDC_ASSIGN_KEYBOARDS), multi);
    EXPECT_TRUE(ticked(IDC_SEPARATE_MOUSE_AND_TOUCH) && !ticked(IDC_CONFINE_MOUSE));
    // The macro combo shows the item of the restored key.
    EXPECT_EQ(winsim::windowInfo(control(IDC_SCREEN_SWITCH_MACRO)).curSel, 17);
}

INSTANTIATE_TEST_SUITE_P(Installations, RestoreDefaults,
                         testing::Values(Installation{{"Classic"}, false}, Installation{{"Multi"}, true}),
                         coretest::CaseName());

// Stand-ins for a mouse receiver's ghost windows, on a thread of their own
// that notes which of them were told to destroy themselves.
class GhostThread {
public:
    // The worker creates the ghost windows and stores its thread id before setting ready_, so once
    // the wait succeeds, ghosts and threadId_ can be used from the test thread.
    GhostThread() {
        thread_ = std::thread([this] { run(); });
        EXPECT_TRUE(coretest::waitUntil([this] { return ready_.load(); }));
    }
    // WM_QUIT ends the worker's GetMessage loop; the worker then destroys its windows, and join
    // waits for that.
    ~GhostThread() {
        PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }
    // Created on the worker thread, so they belong to it and their messages reach procedure there.
    HWND ghosts[4]{};
    std::set<HWND> destroyRequests() {
        std::lock_guard lock(mutex);
        return requests;
    }

private:
    // Records each destroy request without acting on it, so the windows stay alive for the
    // visibility checks; every other message goes to DefWindowProc.
    static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_APP_DESTROY_SELF) {
            std::lock_guard lock(mutex);
            requests.insert(hwnd);
        }
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    void run() {
        settingstest::registerClass("GhostStandIn", procedure);
        for (HWND& ghost : ghosts) {
            ghost = CreateWindowExA(0, "GhostStandIn", "", WS_POPUP | WS_VISIBLE, 0, 0, 10, 10, nullptr, nullptr,
                                    nullptr, nullptr);
        }
        threadId_ = GetCurrentThreadId();
        ready_ = true;
        MSG message{};
        // GetMessage returns 0 on WM_QUIT and -1 on error, and either ends the loop.
        while (GetMessageA(&message, nullptr, 0, 0) > 0) {
            DispatchMessageA(&message);
        }
        for (HWND ghost : ghosts) {
            DestroyWindow(ghost);
        }
    }
    // Static because the window procedure is static and has no object to use; every GhostThread
    // shares this one set, and it is never cleared.
    static inline std::mutex mutex;
    static inline std::set<HWND> requests;
    std::thread thread_;
    std::atomic<bool> ready_{false};
    DWORD threadId_ = 0;
};

TEST_F(SettingsWindowTest, RestoreDefaultsKeepsMouseZerosGhostsAndRetiresTheOthers) {
    GhostThread receiver;
    const HWND* ghosts = receiver.ghosts;
    // Mouse 0's pair and mouse 1's pair, so the test can tell the kept ghosts from the retired
    // ones.
    ghostCursorWnds[0] = ghosts[0];
    ghostCursorWndsInv[0] = ghosts[1];
    ghostCursorWnds[1] = ghosts[2];
    ghostCursorWndsInv[1] = ghosts[3];
    mouseCount = 2;
    open();
    winsim::queueMessageBoxAnswer(IDYES);
    ASSERT_TRUE(click(IDC_RESTORE_DEFAULTS));

    for (int i = 0; i < 4; ++i) {
        // Every ghost is hidden, including the ones that are kept.
        EXPECT_FALSE(IsWindowVisible(ghosts[i])) << i;
    }
    EXPECT_EQ(ghostCursorWnds[0].load(), ghosts[0]);
    EXPECT_EQ(ghostCursorWndsInv[0].load(), ghosts[1]);
    // Mouse 1's slot is emptied; its windows get destroy requests posted to their thread, so the
    // check below waits for them.
    EXPECT_EQ(ghostCursorWnds[1].load(), nullptr);
    const std::set<HWND> others{ghosts[2], ghosts[3]};
    EXPECT_TRUE(coretest::waitUntil([&] { return receiver.destroyRequests() == others; }));
}

TEST_F(SettingsWindowTest, RestoreDefaultsHasTheWindowPlacementHooksRemoved) {
    // Turned on first, so Restore Defaults has placement hooks to remove.
    openOnCurrentWorkScreen = true;
    open();
    winsim::queueMessageBoxAnswer(IDYES);
    ASSERT_TRUE(click(IDC_RESTORE_DEFAULTS));
    EXPECT_FALSE(openOnCurrentWorkScreen);
    EXPECT_EQ(resetRequestsPending(), 1u);
    EXPECT_EQ(lastAttemptedHookAndRawInputInstall.load(), 0);
}

TEST_F(SettingsWindowTest, RestoreDefaultsWhilePausedSwitchesTheProgramOnForReal) {
    programPaused = true;
    lastAttemptedHookAndRawInputInstall = 0;  // as pausing leaves it
    open();
    EXPECT_FALSE(ticked(IDC_ON_OFF_TOGGLE));
    winsim::queueMessageBoxAnswer(IDYES);
    ASSERT_TRUE(click(IDC_RESTORE_DEFAULTS));
    // The reset unpauses the program and ticks the toggle.
    EXPECT_FALSE(programPaused);
    EXPECT_TRUE(ticked(IDC_ON_OFF_TOGGLE));
    EXPECT_EQ(resetRequestsPending(), 1u);  // hooks and listeners come back now, not at the close
}

}  // namespace
