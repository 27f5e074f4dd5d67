// Raw input that cannot be trusted: HID reports whose sizes do not fit the
// data received, reads and size queries that fail. Nothing is read past the
// data (the sanitizers watch) and nothing is stored; sound input afterwards
// still is, also input too large for the reader's own room.
#include "rawinput_test_support.h"

#include "input/hooks.h"

namespace {

using rawinputtest::settleMouseReceiver;

constexpr char DIGITIZER_NAME[] = "\\\\?\\HID#VID_1B2C&PID_0D04#panel";
// Reports of 8 bytes that together pass the 512 bytes a reader holds itself.
constexpr DWORD LARGE_REPORT_COUNT = 70;

// Reports of `size` bytes, each with the tip down.
std::vector<BYTE> tipDownReports(size_t size, size_t count) {
    std::vector<BYTE> payload(size * count, 0);
    for (size_t i = 0; i < count; ++i) {
        payload[i * size] = 1;
        if (size > 1) {
            payload[i * size + 1] = 1;
        }
    }
    return payload;
}

struct MalformedCase : rawinputtest::NamedCase {
    std::function<void(HANDLE digitizer)> send;
};

class RawInputMalformed : public testing::TestWithParam<MalformedCase> {};

TEST_P(RawInputMalformed, IsSkippedWithoutReadingPastItOrStoringAnything) {
    const MalformedCase& c = GetParam();
    const auto result = winsim::runInChild([&c] {
        rawinputtest::startReceivers();
        const HANDLE digitizer = winsim::addDigitizer(DIGITIZER_NAME);
        settleMouseReceiver();

        c.send(digitizer);  // twice: a second report read would be a held contact
        c.send(digitizer);
        settleMouseReceiver();
        EXPECT_TRUE(hidTouchStates.empty());
        EXPECT_EQ(lastPenEventOccurred.load(), 0);

        winsim::hidInput(digitizer, 8, 1, tipDownReports(8, 1));
        winsim::hidInput(digitizer, 8, 1, tipDownReports(8, 1));
        settleMouseReceiver();
        EXPECT_EQ(hidTouchStates.size(), 1u) << "sound reports are still read";
        EXPECT_NE(lastPenEventOccurred.load(), 0);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RawInputMalformed,
    testing::Values(
        MalformedCase{{"ReportsOfOneByte"}, [](HANDLE d) { winsim::hidInput(d, 1, 4, tipDownReports(1, 4)); }},
        MalformedCase{{"ReportsOfNoBytes"}, [](HANDLE d) { winsim::hidInput(d, 0, 3, {1, 1}); }},
        MalformedCase{{"CountOverrunsThePayload"}, [](HANDLE d) { winsim::hidInput(d, 8, 3, tipDownReports(8, 1)); }},
        // 0x80000000 x 2 is 0 in 32-bit arithmetic.
        MalformedCase{{"SizeTimesCountOverflows"},
                      [](HANDLE d) { winsim::hidInput(d, 0x80000000u, 2, tipDownReports(8, 1)); }},
        MalformedCase{{"PayloadCutShort"}, [](HANDLE d) { winsim::hidInput(d, 8, 1, {1, 1, 0}); }},
        MalformedCase{{"FailingRead"},
                      [](HANDLE d) {
                          winsim::failRawInputQueries(1);
                          winsim::hidInput(d, 8, 1, tipDownReports(8, 1));
                          settleMouseReceiver();  // the failure is this report's
                      }},
        MalformedCase{{"FailingReadOfALargeReport"},
                      [](HANDLE d) {
                          winsim::failRawInputQueries(1);
                          winsim::hidInput(d, 8, LARGE_REPORT_COUNT, tipDownReports(8, LARGE_REPORT_COUNT));
                          settleMouseReceiver();
                      }}),
    rawinputtest::CaseName());

// Input larger than the reader's own room is read in full all the same.
TEST(RawInputLarge, ReportsPastTheReadersOwnRoomAreRead) {
    const auto result = winsim::runInChild([] {
        rawinputtest::startReceivers();
        const HANDLE digitizer = winsim::addDigitizer(DIGITIZER_NAME);
        settleMouseReceiver();

        winsim::hidInput(digitizer, 8, LARGE_REPORT_COUNT, tipDownReports(8, LARGE_REPORT_COUNT));
        winsim::hidInput(digitizer, 8, LARGE_REPORT_COUNT, tipDownReports(8, LARGE_REPORT_COUNT));
        settleMouseReceiver();
        EXPECT_EQ(hidTouchStates.size(), 1u);
        EXPECT_NE(lastPenEventOccurred.load(), 0);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// A touch screen known from the settings file arrives; its name is kept only
// from a query that worked.
TEST(RawInputDeviceNames, FailedNameQueryStoresNothingAndTheNextArrivalTriesAgain) {
    const auto result = winsim::runInChild([] {
        rawinputtest::startReceivers();
        rawinputtest::saveTouchScreenMonitor(DIGITIZER_NAME, rawinputtest::RIGHT_MONITOR_ID);

        winsim::failRawInputQueries(1);
        const HANDLE digitizer = winsim::addDigitizer(DIGITIZER_NAME);
        settleMouseReceiver();
        EXPECT_TRUE(mapHidDeviceHandlesToDescriptions.empty());

        const HANDLE again = winsim::reconnectDevice(digitizer);
        settleMouseReceiver();
        ASSERT_EQ(mapHidDeviceHandlesToDescriptions.size(), 1u);
        EXPECT_EQ(mapHidDeviceHandlesToDescriptions.at(again), DIGITIZER_NAME);
        EXPECT_EQ(mapHidDeviceHandlesToScreens.at(again), 1) << "tied to its saved monitor";
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace
