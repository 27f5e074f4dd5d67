// Which mouse sent a raw event: devices that appear shortly after a touch
// wait, devices synthesised from touch are kept out for good, a mouse that
// comes back under a new handle keeps its slot, and absolute devices are
// read against the monitor they describe.
#include "mouse_test_support.h"

#include "core/settings.h"
#include "core/statics.h"

#include <mutex>

namespace {

// Device name of a third mouse, used both to add it to the simulated desktop and as the key of the
// saved tables in the test below.
constexpr char MOUSE_C_NAME[] = "\\\\?\\HID#VID_045E&PID_0823#mouse-c";

// How long before the click the last touch happened, and how many mice must be registered
// afterwards.
struct RefusalCase : rawinputtest::NamedCase {
    int64_t sinceTouchMs;
    int32_t expectedMice;
};

class MouseAttributionAfterTouch : public testing::TestWithParam<RefusalCase> {};

TEST_P(MouseAttributionAfterTouch, ALeftPressOfANewDeviceSoonAfterATouch) {
    const RefusalCase& c = GetParam();
    const auto result = winsim::runInChild([&c] {
        mousetest::twoMiceOnTwoMonitors();
        const HANDLE third = winsim::addMouse(MOUSE_C_NAME);
        mousetest::waitForQuietClock();
        // Backdates the last touch so the click arrives exactly sinceTouchMs after it.
        lastPenEventOccurred = getTimeMillis() - c.sinceTouchMs;

        winsim::mouseClick(third);

        EXPECT_EQ(mouseCount.load(), c.expectedMice);
        if (c.expectedMice == 3) {
            EXPECT_EQ(mice[2].load(), third);
            EXPECT_EQ(mouseNames[2], MOUSE_C_NAME);
        }
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// The boundary: a left press 150 ms after a touch leaves the new device out, one at 151 ms
// registers it as the third mouse.
INSTANTIATE_TEST_SUITE_P(Gaps, MouseAttributionAfterTouch,
                         testing::Values(RefusalCase{{"At150MsIgnored"}, 150, 2},
                                         RefusalCase{{"At151MsRegistered"}, 151, 3}),
                         rawinputtest::CaseName());

TEST(MouseAttribution, ADeviceWhoseInputCarriesExtraInformationIsNeverAMouse) {
    const auto result = winsim::runInChild([] {
        mousetest::twoMiceOnTwoMonitors();
        const HANDLE synthesised = winsim::addMouse(MOUSE_C_NAME);
        winsim::MouseReport report;
        report.dx = 3;
        // A nonzero extra-information value marks the report as synthesised; the device then goes
        // into notMice and even its later plain move is not taken as a mouse, so the count stays
        // at 2.
        report.extraInfo = 0x1;

        winsim::mouseInput(synthesised, report);
        winsim::mouseMove(synthesised, 3, 0);

        EXPECT_EQ(mouseCount.load(), 2);
        ASSERT_EQ(notMouseCount.load(), 1);
        EXPECT_EQ(notMice[0], synthesised);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(MouseAttribution, AMouseBackUnderANewHandleKeepsItsSlotEvenWithMultiMouseOff) {
    const auto result = winsim::runInChild([] {
        const mousetest::Desktop desktop = mousetest::twoMiceOnTwoMonitors();
        multiMouseEnabled = false;
        // Mouse B comes back under a new handle; its move must replace slot 1's handle rather than
        // add a third mouse, even with multi-mouse switched off.
        const HANDLE back = winsim::reconnectDevice(desktop.b);

        winsim::mouseMove(back, 3, 0);

        EXPECT_EQ(mouseCount.load(), 2);
        EXPECT_EQ(mice[1].load(), back);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

struct NoRoomCase : rawinputtest::NamedCase {
    bool multiMouse;
    int32_t registered;
};

class MouseAttributionNoRoom : public testing::TestWithParam<NoRoomCase> {};

TEST_P(MouseAttributionNoRoom, ANewDeviceIsNotTakenAndItsEventsAreIgnored) {
    const NoRoomCase& c = GetParam();
    const auto result = winsim::runInChild([&c] {
        mousetest::twoMiceOnTwoMonitors();
        multiMouseEnabled = c.multiMouse;
        // Forces the count so that, in the second case, the table reads as full with all MAX_MICE
        // slots taken.
        mouseCount = c.registered;
        const HANDLE third = winsim::addMouse(MOUSE_C_NAME);

        winsim::mouseMove(third, 3, 0);
        winsim::mouseClick(third);

        EXPECT_EQ(mouseCount.load(), c.registered);
        // No registered slot may hold the new device's handle after its move and click.
        for (int32_t m = 0; m < c.registered; ++m) {
            EXPECT_NE(mice[m].load(), third);
        }
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, MouseAttributionNoRoom,
                         testing::Values(NoRoomCase{{"MultiMouseOff"}, false, 2},
                                         NoRoomCase{{"SixtyFourMiceAlready"}, true, MAX_MICE}),
                         rawinputtest::CaseName());

// The monitor and the speed saved for a mouse's name come back with it.
TEST(MouseAttribution, ANewMouseStartsOnItsSavedMonitorWithItsSavedSpeed) {
    const auto result = winsim::runInChild([] {
        mousetest::twoMiceOnTwoMonitors();
        {
            // The saved tables are written under persistedTablesMutex before the mouse appears, so
            // its first event finds the saved monitor and speed.
            std::lock_guard lock(persistedTablesMutex);
            mouseResidesOnMonitor[MOUSE_C_NAME] = rawinputtest::RIGHT_MONITOR_ID;
            lastSavedMouseBenchmarks[MOUSE_C_NAME] = 2.5f;
        }
        const HANDLE third = winsim::addMouse(MOUSE_C_NAME);

        winsim::mouseMove(third, 3, 0);

        ASSERT_EQ(mouseCount.load(), 3);
        EXPECT_EQ(onScreen[2].load(), 1);
        EXPECT_FLOAT_EQ(mouseSpeedBenchmarks[2].load(), 2.5f);
        EXPECT_EQ(screenLastMouse[2][1].load(), (POINT{2581, 517}));  // the right monitor's default spot
        // The ghost cursor pair for slot 2 is not checked at once but awaited, as it may appear
        // after the move has been handled.
        EXPECT_TRUE(mousetest::waitUntil([] { return rawinputtest::ghostPairExists(2); }));
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// The normalised range spans the primary monitor (1920 pixels wide): 32767
// is pixel 959, as the system itself places the pointer.
TEST(MouseAttribution, AnAbsoluteMoveOfAGhostDuringMixedMovement) {
    const auto result = winsim::runInChild([] {
        const mousetest::Desktop desktop = mousetest::twoMiceOnTwoMonitors();
        // Mouse B is put on the left screen with an old point there, so the absolute move must
        // overwrite its screen-0 entry.
        onScreen[1] = 0;
        screenLastMouse[1][0] = POINT{100, 100};
        // A raw event of mouse 0 ten milliseconds earlier is what makes this movement mixed.
        mousetest::lastRawEventWas(0, 10);
        winsim::MouseReport report;
        report.absolute = true;
        report.dx = 32767;
        report.dy = 32767;

        winsim::mouseInput(desktop.b, report);

        ASSERT_TRUE(mixedMouseMovement);
        // Vertically the same rule gives 539 of the primary monitor's 1080 rows.
        EXPECT_EQ(screenLastMouse[1][0].load(), (POINT{959, 539}));
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace
