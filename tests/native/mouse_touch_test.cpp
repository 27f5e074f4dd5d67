// A touch while a mouse owns the pointer: the touch's own events pass, the
// real pointer goes back to the mouse's point after the lift, and the next
// mouse event puts it there again and is blocked. In delayed-click mode the
// touch's click is swallowed and re-sent later.
#include "mouse_test_support.h"

#include "core/settings.h"
#include "input/focusReturn.h"
#include "input/pointerMoves.h"
#include "input/touchAssociation.h"

namespace {

constexpr POINT A_POINT{500, 400};
constexpr POINT TOUCHED{2500, 500};

void mouseAAt(POINT point) {
    onScreen[0] = 0;
    screenLastMouse[0][0] = point;
    SetCursorPos(point.x, point.y);
}

bool completeTaggedClickSeen(UINT message) {
    for (const auto& event : mousetest::eventsOf(message)) {
        if (event.extraInfo == INJECTED_CLICK_TAG && event.complete) {
            return true;
        }
    }
    return false;
}

TEST(MouseTouch, TouchPassesThenThePointerReturnsToTheMouse) {
    const auto result = winsim::runInChild([] {
        const mousetest::Desktop desktop = mousetest::twoMiceOnTwoMonitors();
        mouseAAt(A_POINT);

        winsim::touchDown(desktop.touch, TOUCHED);

        EXPECT_FALSE(mousetest::lastEventOf(WM_MOUSEMOVE)->blocked);
        EXPECT_FALSE(mousetest::lastEventOf(WM_LBUTTONDOWN)->blocked);
        EXPECT_EQ(winsim::cursorPos(), TOUCHED);
        EXPECT_TRUE(lastMoveWasPen);
        EXPECT_EQ(lastPenScreen.load(), 1);
        EXPECT_EQ(lastTouchScreen.load(), 1);
        EXPECT_NE(lastTouchDownEventTime.load(), -1);
        EXPECT_EQ(onScreen[0].load(), 0);  // touch and mouse are kept apart
        EXPECT_TRUE(mousetest::ghostShown(0));

        winsim::touchUp(desktop.touch);

        EXPECT_FALSE(mousetest::lastEventOf(WM_LBUTTONUP)->blocked);
        EXPECT_TRUE(mousetest::waitUntil([] { return winsim::cursorPos() == A_POINT; }));

        winsim::clearInputEvents();
        winsim::mouseMove(desktop.a, 4, 0);

        EXPECT_TRUE(mousetest::lastEventOf(WM_MOUSEMOVE)->blocked);
        EXPECT_FALSE(lastMoveWasPen);
        EXPECT_FALSE(mousetest::ghostShown(0));
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(MouseTouch, DelayedClickModeSwallowsTheTouchClickAndSendsItLater) {
    const auto result = winsim::runInChild([] {
        const mousetest::Desktop desktop = mousetest::twoMiceOnTwoMonitors();
        delayedClickMode = true;

        winsim::touchDown(desktop.touch, TOUCHED);
        winsim::touchUp(desktop.touch);

        // The click may come before the lift: its delay passes on the clock.
        for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP}) {
            for (const auto& event : mousetest::eventsOf(message)) {
                EXPECT_EQ(event.blocked, event.touch) << message;
            }
        }
        ASSERT_TRUE(mousetest::waitUntil([] { return completeTaggedClickSeen(WM_LBUTTONUP); }));
        for (UINT message : {WM_LBUTTONDOWN, WM_LBUTTONUP}) {
            const auto click = mousetest::lastEventOf(message);
            EXPECT_EQ(click->extraInfo, INJECTED_CLICK_TAG);
            EXPECT_FALSE(click->blocked);
            EXPECT_EQ(click->pt, TOUCHED);
        }
        EXPECT_TRUE(mousetest::waitUntil([] { return !delayedClickLock; }));
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(MouseTouch, ATouchWhileADelayedClickIsPendingIsSwallowedWithoutAClick) {
    const auto result = winsim::runInChild([] {
        const mousetest::Desktop desktop = mousetest::twoMiceOnTwoMonitors();
        delayedClickMode = true;
        delayedClickLock = true;  // a click is pending

        winsim::touchDown(desktop.touch, TOUCHED);
        winsim::touchUp(desktop.touch);

        EXPECT_TRUE(mousetest::lastEventOf(WM_LBUTTONDOWN)->blocked);
        for (const auto& call : winsim::sendInputLog()) {
            EXPECT_NE(call.inputs.front().mi.dwExtraInfo, INJECTED_CLICK_TAG);
        }
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(MouseTouch, TwoTouchDownsInARowClearTheAssociationMarker) {
    const auto result = winsim::runInChild([] {
        const mousetest::Desktop desktop = mousetest::twoMiceOnTwoMonitors();
        winsim::touchDown(desktop.touch, TOUCHED);
        const int64_t marked = lastTouchDownEventTime;
        ASSERT_NE(marked, -1);
        lastTouchScreen = 1;
        // The lift's association job has not cleared the marker yet.
        winsim::touchDown(desktop.touch, POINT{300, 300}, 1);

        EXPECT_EQ(lastTouchDownEventTime.load(), -1);
        EXPECT_EQ(lastTouchScreen.load(), 1);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace
