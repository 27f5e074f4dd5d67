// Button and wheel decisions: the raw side decides, the mouse hook reads the
// verdict from the decision buffer, or pulls the raw event itself when the
// hook was called first; the verdict never costs the 50 ms wait when the raw
// event is there.
#include "mouse_test_support.h"

#include "core/settings.h"
#include "core/statics.h"
#include "input/pointerMoves.h"

namespace {

constexpr POINT B_POINT{400, 300};

// Focus checks pause on jobs of their own, and every pause moves the clock:
// without them, a clock that moved 50 ms means the hook waited.
void withoutFocusReturn() {
    returnKeyboardFocus = false;
    returnFocusOnMouseChange = false;
}

struct TimingCase : rawinputtest::NamedCase {
    winsim::RawTiming timing;
};

const auto TIMINGS = testing::Values(TimingCase{{"RawHandledFirst"}, winsim::RawTiming::HandledFirst},
                                     TimingCase{{"RawStillQueued"}, winsim::RawTiming::StillQueued});

bool isReplayedRightPress(const winsim::InputEvent& event) {
    return event.injected && event.extraInfo == INJECTED_INPUT_TAG && event.message == WM_RBUTTONDOWN;
}

// The mouse's own press, found by its device: a replay of it runs on a thread
// of its own and may already stand after it in the log.
std::optional<winsim::InputEvent> pressOf(HANDLE mouse, UINT message) {
    for (const auto& event : mousetest::eventsOf(message)) {
        if (event.device == mouse) {
            return event;
        }
    }
    return std::nullopt;
}

class MouseDecisionTiming : public testing::TestWithParam<TimingCase> {};

// The mouse presses its left button and keeps it down.
void holdLeftButtonOf(HANDLE mouse) {
    winsim::MouseReport report;
    report.buttons = RI_MOUSE_LEFT_BUTTON_DOWN;
    winsim::mouseInput(mouse, report);
    ASSERT_FALSE(mousetest::lastEventOf(WM_LBUTTONDOWN)->blocked);
}

// Mouse B's right press switches the pointer to B: the press is swallowed and
// re-played at B's point, where it passes.
TEST_P(MouseDecisionTiming, APressOfTheNewMouseIsReplayedAtItsPoint) {
    const TimingCase& c = GetParam();
    const auto result = winsim::runInChild([&c] {
        const mousetest::Desktop desktop = mousetest::twoMiceOnTwoMonitors();
        onScreen[1] = 0;
        screenLastMouse[1][0] = B_POINT;
        mousetest::useRawTiming(c.timing);
        withoutFocusReturn();
        mousetest::waitForQuietClock();
        const int64_t before = winsim::now();

        winsim::MouseReport press;
        press.buttons = RI_MOUSE_RIGHT_BUTTON_DOWN;
        winsim::mouseInput(desktop.b, press);

        EXPECT_LT(winsim::now() - before, 50);  // answered without the pull's time-out
        const auto original = pressOf(desktop.b, WM_RBUTTONDOWN);
        ASSERT_TRUE(original);
        EXPECT_TRUE(original->blocked);
        rawinputtest::seeMouseReceiver();
        EXPECT_TRUE(mouseDecisionBuffer.empty());
        ASSERT_TRUE(mousetest::waitUntil([] {
            const auto events = winsim::inputEvents();
            return std::any_of(events.begin(), events.end(),
                               [](const auto& e) { return isReplayedRightPress(e) && e.complete; });
        }));
        for (const auto& event : mousetest::eventsOf(WM_RBUTTONDOWN)) {
            if (isReplayedRightPress(event)) {
                EXPECT_FALSE(event.blocked);
                EXPECT_EQ(event.pt, B_POINT);
            }
        }
        EXPECT_EQ(currentMouse.load(), 1);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// While mouse A holds its left button, mouse B's press is swallowed: with no
// verdict recorded, the hook's wait ends in swallowing it.
TEST_P(MouseDecisionTiming, APressWhileAnotherMouseHoldsAButtonIsSwallowed) {
    const TimingCase& c = GetParam();
    const auto result = winsim::runInChild([&c] {
        const mousetest::Desktop desktop = mousetest::twoMiceOnTwoMonitors();
        holdLeftButtonOf(desktop.a);
        mousetest::useRawTiming(c.timing);
        winsim::MouseReport report;
        report.buttons = RI_MOUSE_RIGHT_BUTTON_DOWN;
        winsim::mouseInput(desktop.b, report);

        EXPECT_TRUE(mousetest::lastEventOf(WM_RBUTTONDOWN)->blocked);
        rawinputtest::seeMouseReceiver();
        EXPECT_TRUE(mouseDecisionBuffer.empty());
        EXPECT_EQ(currentMouse.load(), 0);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// One report carries mouse A's left release and right press: the press gets
// its own verdict at once.
TEST_P(MouseDecisionTiming, APressThatSharesItsReportWithARelease) {
    const TimingCase& c = GetParam();
    const auto result = winsim::runInChild([&c] {
        const mousetest::Desktop desktop = mousetest::twoMiceOnTwoMonitors();
        holdLeftButtonOf(desktop.a);
        mousetest::useRawTiming(c.timing);
        withoutFocusReturn();
        mousetest::waitForQuietClock();
        const int64_t before = winsim::now();
        winsim::MouseReport report;
        report.buttons = RI_MOUSE_LEFT_BUTTON_UP | RI_MOUSE_RIGHT_BUTTON_DOWN;
        winsim::mouseInput(desktop.a, report);

        EXPECT_LT(winsim::now() - before, 50);
        EXPECT_FALSE(mousetest::lastEventOf(WM_LBUTTONUP)->blocked);
        EXPECT_FALSE(mousetest::lastEventOf(WM_RBUTTONDOWN)->blocked);
        rawinputtest::seeMouseReceiver();
        EXPECT_TRUE(mouseDecisionBuffer.empty());
        EXPECT_EQ(mouseButtonDownBits[0].load(), 0x004);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Timings, MouseDecisionTiming, TIMINGS, rawinputtest::CaseName());

// During mixed movement no move changes the owner, but a press of the other
// mouse takes the pointer at once and lands at that mouse's point.
TEST(MouseDecision, APressDuringMixedMovementTakesThePointerAtOnce) {
    const auto result = winsim::runInChild([] {
        const mousetest::Desktop desktop = mousetest::twoMiceOnTwoMonitors();
        onScreen[1] = 0;
        screenLastMouse[1][0] = B_POINT;
        mousetest::lastRawEventWas(0, 10);
        winsim::mouseMove(desktop.b, 2, 0);
        ASSERT_TRUE(mixedMouseMovement);
        ASSERT_EQ(currentMouse.load(), 0);
        const POINT bPoint = screenLastMouse[1][0];  // moved along by B's raw counts
        ASSERT_EQ(bPoint, (POINT{B_POINT.x + 2, B_POINT.y}));

        winsim::mouseClick(desktop.b);

        EXPECT_EQ(currentMouse.load(), 1);
        EXPECT_EQ(previousMouse.load(), 0);
        EXPECT_TRUE(mousetest::eventsOf(WM_LBUTTONDOWN).front().blocked);
        EXPECT_TRUE(mousetest::waitUntil([] {
            const auto press = mousetest::lastEventOf(WM_LBUTTONDOWN);
            return press && press->extraInfo == INJECTED_INPUT_TAG && press->complete;
        }));
        const auto replayed = mousetest::lastEventOf(WM_LBUTTONDOWN);
        EXPECT_FALSE(replayed->blocked);
        EXPECT_EQ(replayed->pt, bPoint);
        EXPECT_TRUE(mousetest::ghostShown(0));
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Input that another program injects has no raw device behind it: it is
// neither held up nor swallowed.
TEST(MouseDecision, ClicksInjectedByAnotherProgramPassAtOnce) {
    const auto result = winsim::runInChild([] {
        mousetest::twoMiceOnTwoMonitors();
        withoutFocusReturn();
        const int64_t before = winsim::now();
        INPUT click[2]{};
        click[0].type = click[1].type = INPUT_MOUSE;
        click[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
        click[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;

        ASSERT_EQ(SendInput(2, click, sizeof(INPUT)), 2u);

        EXPECT_LT(winsim::now() - before, 50);
        EXPECT_FALSE(mousetest::lastEventOf(WM_LBUTTONDOWN)->blocked);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(MouseDecision, AHookQueryWithOnlyAStaleRecordWaits50MsAndSwallows) {
    const auto result = winsim::runInChild([] {
        mousetest::twoMiceOnTwoMonitors();
        mousetest::waitForQuietClock();
        const int64_t start = winsim::now();
        mouseDecisionBuffer.push_back({RI_MOUSE_LEFT_BUTTON_DOWN, 0, false, getTimeMillis() - 51});
        EXPECT_TRUE(determineMouseRawInputResult(WM_LBUTTONDOWN, 0));
        EXPECT_GT(winsim::now() - start, 50);
        EXPECT_TRUE(mouseDecisionBuffer.empty());
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(MouseDecision, AQueryTakesTheFirstMatchingRecordAndDropsTheOlderOnes) {
    const auto result = winsim::runInChild([] {
        const int64_t now = getTimeMillis();
        mouseDecisionBuffer.push_back({RI_MOUSE_RIGHT_BUTTON_DOWN, 0, false, now});
        mouseDecisionBuffer.push_back({RI_MOUSE_LEFT_BUTTON_DOWN, 1, true, now});
        mouseDecisionBuffer.push_back({RI_MOUSE_LEFT_BUTTON_DOWN, 1, false, now});

        EXPECT_TRUE(determineMouseRawInputResult(WM_LBUTTONDOWN, 0));
        ASSERT_EQ(mouseDecisionBuffer.size(), 1u);
        EXPECT_FALSE(mouseDecisionBuffer.front().block);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace
