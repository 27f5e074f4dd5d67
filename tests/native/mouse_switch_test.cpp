// Two mice on two monitors: a mouse that moves on its own takes the real
// pointer, which jumps to where that mouse left it; two mice used at once
// move by their own raw counts, the one that does not own the pointer
// through its ghost pointer.
#include "mouse_test_support.h"

#include "core/settings.h"

namespace {


constexpr POINT B_POINT{400, 300};

TEST(MouseSwitch, TheNewMouseTakesThePointerAtItsOwnPointAndItsFirstMoveIsBlocked) {
    const auto result = winsim::runInChild([] {
        const mousetest::Desktop desktop = mousetest::twoMiceOnTwoMonitors();
        ASSERT_EQ(mouseCount.load(), 2);
        ASSERT_EQ(currentMouse.load(), 0);
        onScreen[1] = 0;
        screenLastMouse[1][0] = B_POINT;

        winsim::mouseMove(desktop.b, 3, 0);

        EXPECT_EQ(currentMouse.load(), 1);
        EXPECT_EQ(previousMouse.load(), 0);
        EXPECT_FALSE(currentMouseChanged);
        EXPECT_EQ(winsim::cursorPos(), B_POINT);
        const auto move = mousetest::lastEventOf(WM_MOUSEMOVE);
        ASSERT_TRUE(move);
        EXPECT_TRUE(move->blocked);
        EXPECT_TRUE(mousetest::ghostShown(0));  // where mouse A was left
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

struct GapCase : rawinputtest::NamedCase {
    int64_t gapMs;
    bool mixed;
    int32_t owner;
};

class MouseSwitchGap : public testing::TestWithParam<GapCase> {};

// Mouse B moves by 30 counts at benchmark 1.5 some time after mouse A's last
// raw event.
TEST_P(MouseSwitchGap, WithinTheGapBothMiceAreInUseAndBMovesItsGhostOnly) {
    const GapCase& c = GetParam();
    const auto result = winsim::runInChild([&c] {
        const mousetest::Desktop desktop = mousetest::twoMiceOnTwoMonitors();
        const POINT pointer = winsim::cursorPos();
        onScreen[1] = 0;
        screenLastMouse[1][0] = B_POINT;
        mouseSpeedBenchmarks[1] = 1.5f;
        mousetest::lastRawEventWas(0, c.gapMs);

        winsim::mouseMove(desktop.b, 30, 0);

        EXPECT_EQ(mixedMouseMovement.load(), c.mixed);
        EXPECT_EQ(currentMouse.load(), c.owner);
        if (c.mixed) {
            EXPECT_EQ(screenLastMouse[1][0].load(), (POINT{B_POINT.x + 20, B_POINT.y}));
            EXPECT_EQ(winsim::cursorPos(), pointer);
            const RECT ghost = winsim::windowInfo(ghostCursorWnds[1]).rect;
            const RECT inverted = winsim::windowInfo(ghostCursorWndsInv[1]).rect;
            EXPECT_EQ(ghost.left, inverted.left);
            EXPECT_EQ(ghost.left, B_POINT.x + 20 - hotspotX[1]);
            EXPECT_TRUE(mousetest::lastEventOf(WM_MOUSEMOVE)->blocked);
        } else {
            EXPECT_EQ(winsim::cursorPos(), B_POINT);
        }
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Gaps, MouseSwitchGap,
                         testing::Values(GapCase{{"At149Ms"}, 149, true, 0}, GapCase{{"At150Ms"}, 150, false, 1}),
                         rawinputtest::CaseName());

TEST(MouseSwitch, OwningMouseMovedByRawCountsDuringMixedMovementSetsTheRealPointer) {
    const auto result = winsim::runInChild([] {
        const mousetest::Desktop desktop = mousetest::twoMiceOnTwoMonitors();
        mousetest::lastRawEventWas(0, 10);
        winsim::mouseMove(desktop.b, 1, 0);  // mixed from here on
        ASSERT_TRUE(mixedMouseMovement);
        ASSERT_EQ(currentMouse.load(), 0);
        onScreen[0] = 0;
        screenLastMouse[0][0] = POINT{700, 500};
        mouseSpeedBenchmarks[0] = 2.0f;

        winsim::mouseMove(desktop.a, 40, -10);

        EXPECT_EQ(screenLastMouse[0][0].load(), (POINT{720, 495}));
        EXPECT_EQ(winsim::cursorPos(), (POINT{720, 495}));
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

struct EdgeCase : rawinputtest::NamedCase {
    bool confine;
    POINT from;
    POINT expected;
    int32_t screen;
};

class MouseSwitchEdge : public testing::TestWithParam<EdgeCase> {};

// Mouse B, not the owner, is pushed 100 pixels to the right and 10 down,
// past the right edge of the left monitor, during mixed movement.
TEST_P(MouseSwitchEdge, AGhostPushedPastItsScreensEdge) {
    const EdgeCase& c = GetParam();
    const auto result = winsim::runInChild([&c] {
        const mousetest::Desktop desktop = mousetest::twoMiceOnTwoMonitors();
        confineMouseToCurrentScreen = c.confine;
        onScreen[1] = 0;
        screenLastMouse[1][0] = c.from;
        mousetest::lastRawEventWas(0, 10);

        winsim::mouseMove(desktop.b, 100, 10);

        ASSERT_TRUE(mixedMouseMovement);
        EXPECT_EQ(onScreen[1].load(), c.screen);
        EXPECT_EQ(screenLastMouse[1][c.screen].load(), c.expected);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, MouseSwitchEdge,
    testing::Values(EdgeCase{{"ConfinedStaysOnePixelInside"}, true, POINT{1900, 500}, POINT{1918, 510}, 0},
                    EdgeCase{{"FreeCrossesToTheNextScreen"}, false, POINT{1900, 500}, POINT{2000, 510}, 1},
                    // Below the right monitor, on no screen at all.
                    EdgeCase{{"FreeButOffEveryScreenIsClamped"}, false, POINT{1900, 1075}, POINT{1918, 1078}, 0}),
    rawinputtest::CaseName());

}  // namespace
