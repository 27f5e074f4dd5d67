// Touch-screen reports on the mouse receiver: a contact's first report is
// only recorded, the held contact shows where the mouse was and does its
// once-per-contact work once, the lift starts the association job; every
// report id keeps its own state.
#include "rawinput_test_support.h"

#include "core/utils.h"
#include "input/focusReturn.h"
#include "input/hooks.h"
#include "input/mouseHook.h"
#include "input/rawMouse.h"
#include "input/touchAssociation.h"

namespace {

using rawinputtest::settleMouseReceiver;
using rawinputtest::waitUntil;

constexpr char DIGITIZER_NAME[] = "\\\\?\\HID#VID_1B2C&PID_0D04#right-panel";
constexpr POINT MOUSE_POINT{300, 200};

std::string stateKey(HANDLE digitizer, int reportId) {
    return std::to_string(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(digitizer))) + "_" +
           std::to_string(reportId);
}

// Mouse 0 owns the pointer on the left screen; the right screen's digitizer
// is known by name from the settings file, not yet by handle.
HANDLE touchScreenRightOfMouseZero() {
    rawinputtest::startReceivers();
    rawinputtest::waitForGhostShown(0);
    hideGhostCursor(0);  // as the mouse hook does for the current mouse
    currentMouse = 0;
    onScreen[0] = 0;
    screenLastMouse[0][0] = MOUSE_POINT;
    isGhostCursorVisible[0] = true;
    const HANDLE digitizer = winsim::addDigitizer(DIGITIZER_NAME);
    settleMouseReceiver();
    rawinputtest::saveTouchScreenMonitor(DIGITIZER_NAME, rawinputtest::RIGHT_MONITOR_ID);
    return digitizer;
}

// One report of `size` bytes per (id, tip) pair, all in one raw input.
std::vector<BYTE> reports(std::initializer_list<std::pair<BYTE, BYTE>> idsAndTips, size_t size = 8) {
    std::vector<BYTE> payload;
    for (const auto& [id, tip] : idsAndTips) {
        std::vector<BYTE> report(size, 0);
        report[0] = id;
        report[1] = tip;
        payload.insert(payload.end(), report.begin(), report.end());
    }
    return payload;
}

// One report of the digitizer's contact 1, as the panel sends it.
void contactReport(HANDLE digitizer, BYTE tip) {
    winsim::hidInput(digitizer, 8, 1, reports({{1, tip}}));
    settleMouseReceiver();
}

struct ContactCase : rawinputtest::NamedCase {
    bool separateMouseAndTouch;
    int32_t mouseScreenAfterTouch;
};

class RawInputTouchContact : public testing::TestWithParam<ContactCase> {};

TEST_P(RawInputTouchContact, DownWorkOnceThenAssociationAtTheLift) {
    const ContactCase& c = GetParam();
    const auto result = winsim::runInChild([&c] {
        separateMouseAndTouch = c.separateMouseAndTouch;
        const HANDLE digitizer = touchScreenRightOfMouseZero();
        const winsim::WindowInfo parkedGhost = winsim::windowInfo(ghostCursorWnds[0]);

        contactReport(digitizer, 1);  // only recorded
        EXPECT_EQ(lastPenEventOccurred.load(), 0);
        EXPECT_FALSE(hidTrackPenDown);
        EXPECT_FALSE(lastMoveWasPen);
        EXPECT_TRUE(hidTouchStates.at(stateKey(digitizer, 1)));
        EXPECT_EQ(mapHidDeviceHandlesToDescriptions.count(digitizer), 0u);

        keysUpSinceLastPen = 4;
        const int64_t before = getTimeMillis();
        contactReport(digitizer, 1);  // held, the first time
        EXPECT_GE(lastPenEventOccurred.load(), before);
        EXPECT_TRUE(hidTrackPenDown);
        EXPECT_TRUE(lastMoveWasPen);
        EXPECT_EQ(keysUpSinceLastPen.load(), 0);
        EXPECT_EQ(mapHidDeviceHandlesToDescriptions.at(digitizer), DIGITIZER_NAME);
        EXPECT_EQ(mapHidDeviceHandlesToScreens.at(digitizer), 1) << "restored by name at the first contact";
        EXPECT_EQ(lastPenScreen.load(), 1);
        EXPECT_EQ(onScreen[0].load(), c.mouseScreenAfterTouch);
        const winsim::WindowInfo ghost = winsim::windowInfo(ghostCursorWnds[0]);
        EXPECT_FALSE(parkedGhost.visible);
        EXPECT_FALSE(winsim::windowInfo(ghostCursorWndsInv[0]).visible);
        EXPECT_TRUE(ghost.visible) << "shown where the mouse left the pointer";
        EXPECT_EQ(ghost.rect.left, MOUSE_POINT.x);
        EXPECT_EQ(ghost.rect.top, MOUSE_POINT.y);

        // The mouse hook notes a touch-down on the left screen.
        lastTouchDownEventTime = getTimeMillis();
        lastTouchScreen = 0;
        lastPenScreen = NO_SCREEN;
        keysUpSinceLastPen = 4;
        contactReport(digitizer, 1);  // held again
        EXPECT_EQ(keysUpSinceLastPen.load(), 0) << "the down work runs for every held report";
        EXPECT_EQ(lastPenScreen.load(), NO_SCREEN) << "the once-per-contact work does not";
        EXPECT_NE(lastTouchDownEventTime.load(), -1) << "no association before the lift";

        contactReport(digitizer, 0);  // the lift
        EXPECT_FALSE(hidTrackPenDown);
        EXPECT_FALSE(hidTouchStates.at(stateKey(digitizer, 1)));
        ASSERT_TRUE(waitUntil([] { return lastTouchDownEventTime == -1; })) << "the association job ran";
        EXPECT_EQ(lastTouchScreen.load(), NO_SCREEN);
        std::lock_guard lock(screenTableMutex);
        EXPECT_EQ(mapHidDeviceHandlesToScreens.at(digitizer), 0) << "a short tap ties the digitizer";
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, RawInputTouchContact,
                         testing::Values(ContactCase{{"MouseAndTouchApart"}, true, 0},
                                         ContactCase{{"MouseFollowsTouch"}, false, 1}),
                         rawinputtest::CaseName());

TEST(RawInputTouchReports, EveryReportIdOfABatchKeepsItsOwnTipState) {
    const auto result = winsim::runInChild([] {
        const HANDLE digitizer = touchScreenRightOfMouseZero();
        const auto send = [digitizer](std::initializer_list<std::pair<BYTE, BYTE>> idsAndTips) {
            winsim::hidInput(digitizer, 8, static_cast<DWORD>(idsAndTips.size()), reports(idsAndTips));
            settleMouseReceiver();
        };

        send({{1, 1}, {2, 0}});  // both first reports: recorded
        EXPECT_EQ(lastPenEventOccurred.load(), 0);
        send({{2, 1}, {1, 1}});  // id 2's first down, id 1 held
        EXPECT_NE(lastPenEventOccurred.load(), 0);
        EXPECT_TRUE(hidTrackPenDown);
        lastTouchDownEventTime = getTimeMillis();
        send({{1, 0}, {2, 1}});  // id 1 lifts, id 2 held
        EXPECT_TRUE(hidTrackPenDown) << "id 2's contact began after id 1's lift";
        EXPECT_FALSE(hidTouchStates.at(stateKey(digitizer, 1)));
        EXPECT_TRUE(hidTouchStates.at(stateKey(digitizer, 2)));
        EXPECT_EQ(hidTouchStates.size(), 2u);
        EXPECT_TRUE(waitUntil([] { return lastTouchDownEventTime == -1; })) << "id 1's lift started the job";
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Reports that must leave the pointer's owner alone.
struct QuietCase : rawinputtest::NamedCase {
    bool delayedClicks;
    int32_t mouse;
    bool recorded;
    bool stamped;
};

class RawInputQuietTouch : public testing::TestWithParam<QuietCase> {};

TEST_P(RawInputQuietTouch, HeldContactChangesOnlyWhatItMay) {
    const QuietCase& c = GetParam();
    const auto result = winsim::runInChild([&c] {
        const HANDLE digitizer = touchScreenRightOfMouseZero();
        delayedClickMode = c.delayedClicks;
        currentMouse = c.mouse;
        contactReport(digitizer, 1);
        contactReport(digitizer, 1);
        EXPECT_EQ(hidTouchStates.size(), c.recorded ? 1u : 0u);
        EXPECT_EQ(lastPenEventOccurred != 0, c.stamped);
        EXPECT_FALSE(hidTrackPenDown);
        EXPECT_FALSE(lastMoveWasPen);
        EXPECT_FALSE(winsim::windowInfo(ghostCursorWnds[0]).visible);
        EXPECT_EQ(mapHidDeviceHandlesToDescriptions.count(digitizer), 0u);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, RawInputQuietTouch,
                         testing::Values(QuietCase{{"DelayedClickModeIgnoresReports"}, true, 0, false, false},
                                         QuietCase{{"NoCurrentMouseOnlyStamps"}, false, -1, true, true}),
                         rawinputtest::CaseName());

}  // namespace
