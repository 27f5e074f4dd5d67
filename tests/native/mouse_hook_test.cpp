// The mouse hook's own rules: focus follows a change of mouse, wheel turns of
// a new mouse are re-played at its point, a paused program passes
// everything, and releases start the idle-ghost and benchmark work.
#include "mouse_test_support.h"

#include "core/settings.h"
#include "input/focusReturn.h"
#include "input/pointerMoves.h"
#include "ui/tray.h"

namespace {

// Mouse B's remembered point on screen 0, the left monitor; a test that makes B take the pointer
// expects it to jump here.
constexpr POINT B_POINT{400, 300};

// unlessSameMonitor is copied into dontReturnKeyboardFocusOnMouseMoveSameScreen; bWindowTakesFocus
// is the expected outcome.
struct FocusCase : rawinputtest::NamedCase {
    bool unlessSameMonitor;
    bool bWindowTakesFocus;
};

class MouseHookFocus : public testing::TestWithParam<FocusCase> {};

// Mouse A works in a window on the right monitor, mouse B in one on the
// left; the window of A is in front when B starts moving.
TEST_P(MouseHookFocus, AChangeOfMouseBringsTheNewMousesWindowToTheFront) {
    const FocusCase& c = GetParam();
    const auto result = winsim::runInChild([&c] {
        // Strict foreground rules are off, so the test's own SetForegroundWindow call may bring
        // aWindow to the front, as the assertion below requires.
        winsim::setStrictForeground(false);
        const mousetest::Desktop desktop = mousetest::twoMiceOnTwoMonitors();
        dontReturnKeyboardFocusOnMouseMoveSameScreen = c.unlessSameMonitor;
        winsim::Program other;
        const HWND aWindow = other.createWindow("Editor", "A", RECT{2000, 100, 2600, 700});
        const HWND bWindow = other.createWindow("Viewer", "B", RECT{100, 100, 700, 700});
        SetForegroundWindow(aWindow);
        ASSERT_EQ(winsim::foregroundWindow(), aWindow);
        // The window each mouse last had in front, by mouse index; a switch to mouse 1 is expected
        // to bring foregroundWindows[1] forward.
        foregroundWindows[0] = aWindow;
        foregroundWindows[1] = bWindow;
        onScreen[1] = 0;
        screenLastMouse[1][0] = B_POINT;
        if (c.unlessSameMonitor) {
            // The window moves to x 800 to 1400, inside the left monitor, which also holds
            // bWindow, so the same-monitor option can keep focus where it is.
            MoveWindow(aWindow, 800, 100, 600, 600, TRUE);  // both on the left monitor
        }

        // Setup left A's last raw event 200 ms back, past the mixed-movement gap, so this small
        // move of B switches the pointer owner.
        winsim::mouseMove(desktop.b, 3, 0);

        EXPECT_EQ(currentMouse.load(), 1);
        EXPECT_EQ(winsim::foregroundWindow(), c.bWindowTakesFocus ? bWindow : aWindow);
        EXPECT_EQ(currentFocusedMouse.load(), c.bWindowTakesFocus ? 1 : 0);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Options, MouseHookFocus,
                         testing::Values(FocusCase{{"FocusFollows"}, false, true},
                                         FocusCase{{"NotWhenBothWindowsShareAMonitor"}, true, false}),
                         rawinputtest::CaseName());

// sinceLastWheelMs sets lastMouseWheelEvent back by that many ms; replayed is whether B's turn is
// swallowed and re-sent.
struct WheelCase : rawinputtest::NamedCase {
    winsim::RawTiming timing;
    int64_t sinceLastWheelMs;
    bool replayed;
};

class MouseHookWheel : public testing::TestWithParam<WheelCase> {};

// Mouse B's first event is a wheel turn, which switches the pointer to B. A
// turn that is re-played is swallowed, whichever comes first, the hook call
// or the raw event, so it never scrolls twice.
TEST_P(MouseHookWheel, AWheelTurnOfTheNewMouse) {
    const WheelCase& c = GetParam();
    const auto result = winsim::runInChild([&c] {
        const mousetest::Desktop desktop = mousetest::twoMiceOnTwoMonitors();
        onScreen[1] = 0;
        screenLastMouse[1][0] = B_POINT;
        mousetest::useRawTiming(c.timing);
        mousetest::waitForQuietClock();
        // The boundary lies between 160 and 161 ms: a turn at 161 ms since the last one is
        // replayed, at 160 ms it passes, with either raw timing.
        lastMouseWheelEvent = getTimeMillis() - c.sinceLastWheelMs;
        winsim::MouseReport turn;
        turn.wheel = -120;

        winsim::mouseInput(desktop.b, turn);

        // front() is B's own turn, because setup cleared the event log; a replay, if any, is
        // logged after it.
        EXPECT_EQ(mousetest::eventsOf(WM_MOUSEWHEEL).front().blocked, c.replayed);
        // Counts SendInput calls tagged as this program's injection that carry an absolute wheel
        // turn; each must keep the -120 delta.
        const auto replays = [] {
            size_t count = 0;
            for (const auto& call : winsim::sendInputLog()) {
                const MOUSEINPUT& mi = call.inputs.front().mi;
                if (mi.dwExtraInfo == INJECTED_INPUT_TAG && mi.dwFlags == (MOUSEEVENTF_WHEEL | MOUSEEVENTF_ABSOLUTE)) {
                    EXPECT_EQ(static_cast<LONG>(mi.mouseData), -120);
                    ++count;
                }
            }
            return count;
        };
        if (c.replayed) {
            // The replay is sent on another thread, so the count is polled until it reaches one
            // instead of being read at once.
            EXPECT_TRUE(mousetest::waitUntil([&replays] { return replays() == 1; }));
        } else {
            EXPECT_EQ(replays(), 0u);
        }
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Gaps, MouseHookWheel,
                         testing::Values(WheelCase{{"At161MsReplayed"}, winsim::RawTiming::StillQueued, 161, true},
                                         WheelCase{{"At160MsPassed"}, winsim::RawTiming::StillQueued, 160, false},
                                         WheelCase{{"RawFirstAt161MsReplayed"}, winsim::RawTiming::HandledFirst, 161, true},
                                         WheelCase{{"RawFirstAt160MsPassed"}, winsim::RawTiming::HandledFirst, 160, false}),
                         rawinputtest::CaseName());

// A horizontal wheel gets no verdict recorded, like the vertical one; it must
// not wait for one when its raw event has been handled.
TEST(MouseHook, AHorizontalWheelTurnPassesWithoutWaiting) {
    const auto result = winsim::runInChild([] {
        const mousetest::Desktop desktop = mousetest::twoMiceOnTwoMonitors();
        // With focus return off, no focus-check pause moves the clock, so a jump of 50 ms or more
        // would mean the hook waited for a verdict.
        returnKeyboardFocus = false;
        returnFocusOnMouseChange = false;
        mousetest::waitForQuietClock();
        const int64_t before = winsim::now();
        winsim::MouseReport turn;
        turn.hwheel = 120;

        winsim::mouseInput(desktop.a, turn);

        EXPECT_LT(winsim::now() - before, 50);
        EXPECT_FALSE(mousetest::lastEventOf(WM_MOUSEHWHEEL)->blocked);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(MouseHook, WhilePausedEveryEventPassesAndTheForegroundNoteIsCleared) {
    const auto result = winsim::runInChild([] {
        const mousetest::Desktop desktop = mousetest::twoMiceOnTwoMonitors();
        // Mixed movement and a fresh switch are set to show that pausing overrides them; B's move,
        // which would otherwise take the pointer, leaves mouse 0 the owner.
        programPaused = true;
        mixedMouseMovement = true;
        lastMouseSwitchOccurred = getTimeMillis();
        foregroundChangeEventOccurred = true;

        winsim::mouseMove(desktop.b, 3, 0);

        EXPECT_FALSE(mousetest::lastEventOf(WM_MOUSEMOVE)->blocked);
        EXPECT_FALSE(foregroundChangeEventOccurred);
        EXPECT_EQ(currentMouse.load(), 0);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(MouseHook, ALeftReleaseHidesTheGhostsOfMiceIdleForFiveMinutes) {
    const auto result = winsim::runInChild([] {
        const mousetest::Desktop desktop = mousetest::twoMiceOnTwoMonitors();
        // After setup, B's ghost stands where B was left when A took the pointer back; it is shown
        // asynchronously, hence the wait.
        ASSERT_TRUE(mousetest::waitUntil([] { return mousetest::ghostShown(1); }));
        mousetest::waitForQuietClock();
        // 300001 ms is one millisecond past five minutes, so mouse 1 counts as idle at A's left
        // release.
        mouseLastMoved[1] = getTimeMillis() - 300001;

        winsim::mouseClick(desktop.a);

        EXPECT_FALSE(mousetest::ghostShown(1));
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

struct SaveCheckCase : rawinputtest::NamedCase {
    int64_t sinceLastCheckMs;
    bool starts;
};

class MouseHookSaveCheck : public testing::TestWithParam<SaveCheckCase> {};

TEST_P(MouseHookSaveCheck, ARightReleaseStartsTheBenchmarkSaveCheckEveryHalfHour) {
    const SaveCheckCase& c = GetParam();
    const auto result = winsim::runInChild([&c] {
        const mousetest::Desktop desktop = mousetest::twoMiceOnTwoMonitors();
        mousetest::waitForQuietClock();
        // The check is started only when at least 1800000 ms (30 minutes) have passed; 1799000 is
        // one second short.
        const int64_t lastCheck = getTimeMillis() - c.sinceLastCheckMs;
        lastCheckedForBenchmarkSaveNeeded = lastCheck;

        // A right press followed by its release; the release is what may start the save check.
        winsim::mouseClick(desktop.a, RI_MOUSE_RIGHT_BUTTON_DOWN);

        // Starting the check stores a new time in lastCheckedForBenchmarkSaveNeeded, so a changed
        // value means it ran.
        EXPECT_EQ(lastCheckedForBenchmarkSaveNeeded.load() != lastCheck, c.starts);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Gaps, MouseHookSaveCheck,
                         testing::Values(SaveCheckCase{{"After30MinutesStarts"}, 1800000, true},
                                         SaveCheckCase{{"Within30MinutesDoesNot"}, 1799000, false}),
                         rawinputtest::CaseName());

}  // namespace
