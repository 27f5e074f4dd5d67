// Focus return after a touch, on a desktop of two monitors with the mouse on
// screen 0: W0 (the mouse's window) and W2 on screen 0, W1 on screen 1, each
// of another program. The mouse hook's part of a touch (lastMoveWasPen and
// lastPenScreen) is set by the tests.
#include "core_test_support.h"
#include "monitors_test_support.h"

#include "core/settings.h"
#include "core/workers.h"
#include "input/focusReturn.h"
#include "input/hooks.h"
#include "input/pairing.h"
#include "input/rawInput.h"
#include "input/rawKeyboard.h"
#include "input/rawMouse.h"
#include "ui/keyboardAssignments.h"
#include "ui/settingsWindow.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <string>

namespace {

using coretest::waitUntil;

// The point lies inside W1's rectangle (x 2100 to 2900) and, since x is at least 1920, on screen
// 1, away from the mouse's screen.
constexpr POINT ON_W1{2500, 400};
// The point lies inside W2's rectangle (x 1000 to 1800) on screen 0, the same screen as the mouse.
constexpr POINT ON_W2{1400, 400};

// Each test starts from the same desktop: two 1920 by 1080 monitors side by side, mouse 0 on
// screen 0, every busy flag and touch flag cleared, and W0 in front.
class FocusReturnTest : public ::testing::Test {
protected:
    void SetUp() override {
        winsim::resetDisplay();
        winsim::resetInput();
        winsim::setStrictForeground(true);
        // Screen 0 covers x 0 to 1919 and screen 1 covers x 1920 to 3839, which is what puts ON_W1
        // and ON_W2 on different screens.
        winsim::setMonitors({monitorAt(0, 0, 1920, 1080), monitorAt(1920, 0, 1920, 1080)});
        mouseCount = 1;
        initialiseArrays();
        checkMonitors();
        currentMouse = 0;
        onScreen[0] = 0;
        lastMoveWasPen = false;
        lastPenScreen = NO_SCREEN;
        foregroundChangeEventOccurred = false;
        changeForegroundLock = false;
        futCheckForegroundLock = false;
        switchWindowAssignedKeyboard = false;
        // The fixture starts with the same-screen option on; the same-screen test sets it per
        // case.
        dontReturnKeyboardFocusOnPenUpSameScreen = true;
        digitizer = winsim::addDigitizer("touch screen");
        w1 = touchedProgram.createWindow("Panel", "W1", RECT{2100, 100, 2900, 700});
        w2 = otherProgram.createWindow("Viewer", "W2", RECT{1000, 100, 1800, 700});
        // W0 is created last so that it ends up in front, which the assertion below relies on.
        w0 = mouseProgram.createWindow("Editor", "W0", RECT{100, 100, 900, 700});  // activated last
        ASSERT_EQ(winsim::foregroundWindow(), w0);
    }

    void TearDown() override {
        finishForegroundCheck();
        // Runs after the worker is idle, so any thread input a focus return attached to reach
        // another program must have been detached by then.
        EXPECT_TRUE(waitUntil([] { return winsim::attachedInputs().empty(); })) << "thread input left attached";
    }

    // What the system and the mouse hook make of a touch.
    void touch(POINT at) {
        // The simulated digitizer activates the window under the point, so a touch alone moves the
        // foreground away from W0.
        winsim::touchDown(digitizer, at);
        winsim::touchUp(digitizer);
        lastMoveWasPen = true;
        // For ON_W1 (x 2500) this gives screen 1; for ON_W2 (x 1400) screen 0.
        lastPenScreen = getScreenFromCoords(at.x, at.y);
    }

    static void finishForegroundCheck() {
        // A check is finished only when the background worker has run every queued job.
        EXPECT_TRUE(waitUntil([] { return backgroundWorker().idle(); }));
    }

    // A foreground check, carried out before it returns.
    static void checkForeground(bool afterFocusWork) {
        checkForegroundWindowAsync(afterFocusWork);
        finishForegroundCheck();
    }

    // The keyboard focus inside W0's program, read from that program's thread rather than from the
    // foreground.
    HWND mouseFocus() { return winsim::focusOf(mouseProgram.threadId()); }

    HANDLE digitizer = nullptr;
    winsim::Program mouseProgram;
    winsim::Program touchedProgram;
    winsim::Program otherProgram;
    HWND w0 = nullptr;
    HWND w1 = nullptr;
    HWND w2 = nullptr;
};

TEST_F(FocusReturnTest, ATouchOnTheOtherScreenGivesFocusBackToTheMouseWindow) {
    // This first check records W0 as mouse 0's window and marks window-assigned keyboards to be
    // switched.
    checkForegroundWindowAsync(false);
    finishForegroundCheck();
    ASSERT_EQ(foregroundWindows[0], w0) << "the mouse's window is recorded";
    EXPECT_TRUE(switchWindowAssignedKeyboard);

    // Both ways of asking for the return are tried on the same setup: queued on the worker after
    // the lift, and called directly as a hook would.
    for (const bool onJob : {true, false}) {
        SCOPED_TRACE(onJob ? "from a job" : "from a hook");
        touch(ON_W1);
        ASSERT_EQ(winsim::foregroundWindow(), w1) << "the touch activated the touched window";

        if (onJob) {
            returnFocusAfterLift();
            finishForegroundCheck();
        } else {
            // The target is read from the mouse's recorded window, so it is W0 recorded by the
            // check above.
            changeForegroundWindow(foregroundWindows[currentMouse]);
        }

        EXPECT_EQ(winsim::foregroundWindow(), w0);
        EXPECT_EQ(mouseFocus(), w0);
        if (onJob) {
            // A return run as a job has to detach before the worker goes idle; a direct call may
            // detach later, which the wait below allows.
            EXPECT_TRUE(winsim::attachedInputs().empty()) << "detached inline";
        }
        EXPECT_TRUE(waitUntil([] { return winsim::attachedInputs().empty(); }));
        // Each return must give up the busy flag, or the next pass would find it held.
        EXPECT_FALSE(changeForegroundLock);
    }
}

// One same-screen touch: the option value, whether a foreground change event is pending, and
// whether W0 should get the focus back.
struct SameScreenCase {
    const char* what;
    bool unlessSameMonitor;
    bool foregroundMoved;
    bool returned;
};

TEST_F(FocusReturnTest, ATouchOnTheMouseScreenKeepsItsWindowUnlessForced) {
    // Touching W2 on the mouse's own screen keeps W2 only with the option on and no pending
    // foreground change; a pending change or the option off returns focus to W0.
    const SameScreenCase cases[] = {
        {"option on", true, false, false},
        {"option on, foreground moved monitor", true, true, true},
        {"option off", false, false, true},
    };
    for (const SameScreenCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Resets what an earlier case may have left, such as W2 adopted as the mouse's window.
        foregroundWindows[0] = w0;
        switchWindowAssignedKeyboard = false;
        dontReturnKeyboardFocusOnPenUpSameScreen = c.unlessSameMonitor;
        // Simulates that the foreground had moved before the touch.
        foregroundChangeEventOccurred = c.foregroundMoved;
        touch(ON_W2);
        ASSERT_EQ(winsim::foregroundWindow(), w2);

        returnFocusAfterLift();
        finishForegroundCheck();

        const HWND expected = c.returned ? w0 : w2;
        EXPECT_EQ(winsim::foregroundWindow(), expected);
        // Kept focus: a foreground check adopts the touched window as the
        // mouse's, without moving window-assigned keyboards.
        EXPECT_EQ(foregroundWindows[0], expected);
        EXPECT_FALSE(switchWindowAssignedKeyboard);
        // In every case the pending foreground change event is used up by the return.
        EXPECT_FALSE(foregroundChangeEventOccurred);
        EXPECT_FALSE(changeForegroundLock);
    }
}

// Holds the background worker in a job until `open` is set; returns once it
// is in it.
void holdBackgroundWorker(std::atomic<bool>& open) {
    // The job touches `entered` only before it starts to wait, so this function may return while
    // the job still runs; `open` must outlive the job.
    std::atomic<bool> entered{false};
    backgroundWorker().post([&open, &entered] {
        entered = true;
        while (!open) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    // A failed assertion here ends only this helper, not the calling test.
    ASSERT_TRUE(waitUntil([&entered] { return entered.load(); }));
}

// Returns asked for by lifts in a row while the worker is busy go to the
// window the mouse has when they are carried out, not to the one it had when
// they were asked for.
TEST_F(FocusReturnTest, AReturnGoesToTheWindowTheMouseHasWhenItIsCarriedOut) {
    foregroundWindows[0] = w0;
    touch(ON_W1);
    std::atomic<bool> open{false};
    holdBackgroundWorker(open);
    // Two returns are queued behind the held job, and neither has run yet.
    returnFocusAfterLift();
    returnFocusAfterLift();
    foregroundWindows[0] = w2;  // the mouse took another window meanwhile
    // Only changes made after the worker is released are counted.
    winsim::clearForegroundChanges();

    open = true;
    finishForegroundCheck();
    EXPECT_EQ(winsim::foregroundWindow(), w2);
    // Exactly one change, to W2, across both queued returns: neither went to W0, and the second
    // made no extra change.
    EXPECT_EQ(winsim::foregroundChanges(), std::vector<HWND>{w2}) << "no stale return before it";
    EXPECT_FALSE(changeForegroundLock);
}

// Right after a touch, a check asked without the flag records nothing; one
// asked with it while the first still waits to begin is neither lost nor
// stripped of its flag: the touched window is the mouse's now.
TEST_F(FocusReturnTest, AFlaggedAskMadeWhileACheckIsUnderWayKeepsItsFlag) {
    foregroundWindows[0] = w0;
    touch(ON_W1);
    std::atomic<bool> open{false};
    holdBackgroundWorker(open);
    // Unflagged, and right after a touch, this check is held behind the blocking job.
    checkForegroundWindowAsync(false);
    ASSERT_TRUE(futCheckForegroundLock) << "the first check holds the busy flag";
    // Asked while the first check is pending; its flag must survive being merged with that check.
    checkForegroundWindowAsync(true);

    open = true;
    finishForegroundCheck();
    // The flagged ask records the touched window W1 as the mouse's.
    EXPECT_EQ(foregroundWindows[0], w1);
    EXPECT_FALSE(switchWindowAssignedKeyboard) << "a check with the flag leaves window-assigned keyboards alone";
    EXPECT_FALSE(futCheckForegroundLock);
}

TEST_F(FocusReturnTest, AWindowOnAnotherMonitorIsLeftAlone) {
    // The pen's screen is set by hand: screen 1, where W1 lies, while the mouse stays on screen 0.
    foregroundChangeEventOccurred = true;
    lastMoveWasPen = true;
    lastPenScreen = 1;
    // Zero serves as a marker; the expectation below reads a changed value as a foreground check
    // having been started.
    futCheckForegroundLockLastSet = 0;

    // The call is made directly and is expected to leave W0 in front.
    changeForegroundWindow(w1);

    EXPECT_EQ(winsim::foregroundWindow(), w0);
    EXPECT_FALSE(foregroundChangeEventOccurred);
    EXPECT_EQ(futCheckForegroundLockLastSet, 0) << "no foreground check was started";
}

// A class matches only when it begins with one of the listed prefixes, with case kept. A prefix
// missing its last character, text before the prefix, a lower-case name and the empty name all
// fail.
TEST(FocusReturnShell, ShellMenuClassesArePrefixMatches) {
    const struct {
        const wchar_t* name;
        bool shell;
    } cases[] = {
        {L"OpenShell.CMenuContainer", true},
        {L"OpenShell.", true},
        {L"ClassicShell.CMenuContainer", true},
        {L"Windows.UI.Core.CoreWindow", true},
        {L"Shell_Flyout", true},
        {L"Shell_FlyoutHost", true},
        {L"OpenShell", false},
        {L"Windows.UI.Core", false},
        {L"Shell_Flyou", false},
        {L"XOpenShell.Menu", false},
        {L"My Shell_Flyout", false},
        {L"openshell.menu", false},
        {L"NOT FOUND", false},
        {L"", false},
    };
    for (const auto& c : cases) {
        // The name's length is streamed into the failure message to mark which case failed.
        EXPECT_EQ(isShellMenuClass(c.name), c.shell) << std::wstring(c.name).size();
    }
}

TEST_F(FocusReturnTest, AShellMenuInFrontKeepsTheFocus) {
    winsim::Program shell;
    // The menu covers all of screen 1, so the touch at ON_W1 lands on it instead of on W1.
    const HWND menu = shell.createWindow("Windows.UI.Core.CoreWindow", "Start", RECT{1920, 0, 3840, 1080});
    // With a foreground change pending, the return would otherwise go ahead; the menu class alone
    // must stop it.
    foregroundChangeEventOccurred = true;
    touch(ON_W1);
    ASSERT_EQ(winsim::foregroundWindow(), menu);

    changeForegroundWindow(w0);

    EXPECT_EQ(winsim::foregroundWindow(), menu);
    // The pending event is used up even though no return is made.
    EXPECT_FALSE(foregroundChangeEventOccurred);
    EXPECT_FALSE(changeForegroundLock);
}

TEST_F(FocusReturnTest, AHeldBusyFlagIsTakenOverOnlyAfterMoreThan4Seconds) {
    touch(ON_W1);
    changeForegroundLock = true;
    // The flag is stamped with the current time in seconds, so the advances below age it to 4 s
    // and then 5 s.
    changeForegroundLockLastSet = busyFlagSeconds();

    winsim::advance(4000);
    changeForegroundWindow(w0);
    // At an age of exactly 4 s the flag still counts as held, so the call gives up and W1 stays in
    // front.
    EXPECT_EQ(winsim::foregroundWindow(), w1) << "held for 4 s: still busy";
    EXPECT_TRUE(changeForegroundLock);

    winsim::advance(1000);
    changeForegroundWindow(w0);
    // After 5 s the call takes the flag over, returns focus to W0 and frees it.
    EXPECT_EQ(winsim::foregroundWindow(), w0) << "held for 5 s: taken over";
    EXPECT_FALSE(changeForegroundLock);
}

TEST_F(FocusReturnTest, StaleFlagsAreFreedByTheCallsThatMeetThem) {
    // Ages of 4 s and 5 s fall on either side of the rule that a flag counts as stale only above 4
    // s.
    for (const int64_t age : {4, 5}) {
        SCOPED_TRACE(age);
        const bool stale = age > 4;

        changeForegroundLock = true;
        changeForegroundLockLastSet = busyFlagSeconds() - age;
        // The flag is freed even though this call has no window to bring forward.
        changeForegroundWindow(nullptr);
        EXPECT_EQ(changeForegroundLock, !stale) << "a null window still frees a stale flag";

        // Cleared so that the expectation below can tell whether the check ran: a check that runs
        // records W0, which is in front.
        foregroundWindows[0] = nullptr;
        futCheckForegroundLock = true;
        futCheckForegroundLockLastSet = busyFlagSeconds() - age;
        // A held, fresh flag makes this call return without queueing a check.
        checkForegroundWindowAsync(false);
        if (stale) {
            // Freeing the stale flag lets the check run; the wait covers its running on the
            // worker.
            EXPECT_TRUE(waitUntil([] { return !futCheckForegroundLock; }));
            finishForegroundCheck();
        }
        EXPECT_EQ(foregroundWindows[0], stale ? w0 : nullptr) << "the check ran";
    }
}

TEST_F(FocusReturnTest, ATargetDestroyedBeforeTheReturnChangesNothing) {
    // The window is destroyed on its own program's thread, since Win32 lets only the creating
    // thread destroy a window.
    mouseProgram.run([&] { return static_cast<LRESULT>(DestroyWindow(w0)); });
    touch(ON_W1);
    ASSERT_EQ(winsim::foregroundWindow(), w1);

    changeForegroundWindow(w0);

    // Returning to a window that is gone leaves W1 in front, attaches no thread input and still
    // frees the busy flag.
    EXPECT_EQ(winsim::foregroundWindow(), w1);
    EXPECT_TRUE(winsim::attachedInputs().empty());
    EXPECT_FALSE(changeForegroundLock);
}

// Keyboard raw input follows whether one of the program's own windows is in
// front; the program's windows belong to the test's own process.
class RawKeyboardSwitchTest : public FocusReturnTest {
protected:
    void SetUp() override {
        FocusReturnTest::SetUp();
        // Turned off so that bringToFront can move the foreground from the test thread, which its
        // assertion checks.
        winsim::setStrictForeground(false);
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "FocusTestOwnWindow";
        RegisterClassA(&windowClass);
        receiver = CreateWindowExA(0, "FocusTestOwnWindow", "receiver", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                   nullptr);
        settings = CreateWindowExA(0, "FocusTestOwnWindow", "settings", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 200,
                                   600, 400, nullptr, nullptr, nullptr, nullptr);
        rawInputKeyboardWnd = receiver;
        guiWnd = settings;
        multiKeyboardEnabled = true;
        rawKeyInputListenerTempDisabled = false;
        // Usage page 1 with usage 6 is the HID generic desktop keyboard. RIDEV_INPUTSINK delivers
        // input when the receiver is not in front, and RIDEV_DEVNOTIFY reports devices arriving
        // and leaving.
        const RAWINPUTDEVICE keyboards{1, 6, RIDEV_INPUTSINK | RIDEV_DEVNOTIFY, receiver};
        ASSERT_TRUE(RegisterRawInputDevices(&keyboards, 1, sizeof(keyboards)));
    }

    void TearDown() override {
        // The globals that point at these windows are cleared before the windows are destroyed.
        guiWnd = nullptr;
        rawInputKeyboardWnd = nullptr;
        viewKeyboardAssignmentsWindow = nullptr;
        DestroyWindow(settings);
        DestroyWindow(receiver);
        FocusReturnTest::TearDown();
    }

    void bringToFront(HWND hwnd) {
        SetForegroundWindow(hwnd);
        ASSERT_EQ(winsim::foregroundWindow(), hwnd);
    }

    // True only when the exact registration made in SetUp (same usage, flags and receiver) is in
    // place.
    bool keyboardsRegistered() {
        const auto registrations = winsim::rawRegistrations();
        return std::any_of(registrations.begin(), registrations.end(), [&](const winsim::RawRegistration& r) {
            return r.usagePage == 1 && r.usage == 6 && r.flags == (RIDEV_INPUTSINK | RIDEV_DEVNOTIFY) &&
                   r.target == receiver;
        });
    }

    HWND receiver = nullptr;
    HWND settings = nullptr;
};

TEST_F(RawKeyboardSwitchTest, OwnWindowInFrontSwitchesKeyboardRawInputOff) {
    foregroundWindows[0] = w0;
    bringToFront(settings);
    // With the program's own window in front, keyboard raw input is switched off by removing the
    // registration.
    checkForeground(false);
    EXPECT_TRUE(rawKeyInputListenerTempDisabled);
    EXPECT_FALSE(keyboardsRegistered());
    EXPECT_EQ(foregroundWindows[0], w0) << "the settings window is never a mouse's window";

    // A window of another program brings the registration back and is recorded as the mouse's
    // window.
    bringToFront(w1);
    checkForeground(false);
    EXPECT_FALSE(rawKeyInputListenerTempDisabled);
    EXPECT_TRUE(keyboardsRegistered());
    EXPECT_EQ(foregroundWindows[0], w1);
    EXPECT_TRUE(switchWindowAssignedKeyboard);
}

// The pairing overlay, the viewer or any other window of the program in
// front is never taken for the window a mouse works in.
TEST_F(RawKeyboardSwitchTest, NoWindowOfTheProgramIsEverAMousesWindow) {
    // A topmost tool popup of this process, standing for the pairing overlay.
    const HWND overlay = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "FocusTestOwnWindow", "overlay",
                                         WS_POPUP | WS_VISIBLE, 500, 380, 920, 320, nullptr, nullptr, nullptr, nullptr);
    foregroundWindows[0] = w0;
    // Both pairing phases and both flag values are tried, and none may record the overlay or mark
    // a keyboard switch.
    for (const PairingPhase phase : {PairingPhase::none, PairingPhase::assignKeyboard}) {
        assignKeyboardPhase = phase;
        for (const bool afterFocusWork : {false, true}) {
            bringToFront(overlay);
            checkForeground(afterFocusWork);
            EXPECT_EQ(foregroundWindows[0], w0) << afterFocusWork;
            EXPECT_FALSE(switchWindowAssignedKeyboard);
        }
    }
    // The phase is global, so it is reset here for the tests that follow.
    assignKeyboardPhase = PairingPhase::none;
    DestroyWindow(overlay);
}

TEST_F(RawKeyboardSwitchTest, RightAfterATouchTheCheckRecordsNothingButStillSwitches) {
    foregroundWindows[0] = w0;
    // Marks the last move as a touch, which keeps the check from recording a window.
    lastMoveWasPen = true;
    bringToFront(settings);
    // The raw input switch still happens even though nothing is recorded.
    checkForeground(false);
    EXPECT_TRUE(rawKeyInputListenerTempDisabled);
    EXPECT_EQ(foregroundWindows[0], w0);
    EXPECT_FALSE(switchWindowAssignedKeyboard);
}

TEST_F(RawKeyboardSwitchTest, AnOpenViewerOrPairingKeepsKeyboardRawInputOn) {
    bringToFront(settings);
    for (const bool viewerOpen : {true, false}) {
        SCOPED_TRACE(viewerOpen ? "viewer open" : "pairing under way");
        // In one pass the settings window also acts as the open viewer; in the other, a pairing
        // step is under way and no viewer is open.
        viewKeyboardAssignmentsWindow = viewerOpen ? settings : nullptr;
        assignKeyboardPhase = viewerOpen ? PairingPhase::none : PairingPhase::selectKeyboard;
        // Starting from off shows that the check turns keyboard raw input back on.
        rawKeyInputListenerTempDisabled = true;
        checkForeground(false);
        EXPECT_FALSE(rawKeyInputListenerTempDisabled) << "switched back on";
        EXPECT_TRUE(keyboardsRegistered());
    }
    assignKeyboardPhase = PairingPhase::none;
}

TEST_F(RawKeyboardSwitchTest, WithoutAReceiverWindowKeyboardRawInputStaysOffUntilItExists) {
    bringToFront(w1);
    rawKeyInputListenerTempDisabled = true;
    // RIDEV_REMOVE needs a null target window, so this drops the registration made in SetUp.
    const RAWINPUTDEVICE removal{1, 6, RIDEV_REMOVE, nullptr};
    RegisterRawInputDevices(&removal, 1, sizeof(removal));
    rawInputKeyboardWnd = nullptr;

    checkForeground(false);
    // With no receiver to register for, the input stays marked off instead of being reported as
    // on.
    EXPECT_TRUE(rawKeyInputListenerTempDisabled) << "nothing could be registered";

    rawInputKeyboardWnd = receiver;
    // Once the receiver is known again, the same check registers it.
    checkForeground(false);
    EXPECT_FALSE(rawKeyInputListenerTempDisabled);
    EXPECT_TRUE(keyboardsRegistered());
}

}  // namespace
