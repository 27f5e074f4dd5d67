// The monitor list on a simulated desktop: ids, names, scale and the user's
// saved order.
#include "monitors_test_support.h"

#include <algorithm>
#include <cctype>
#include <ostream>
#include <utility>

namespace {

using Ordering = std::vector<std::pair<std::string, int32_t>>;

// One case: monitor ids in the order the desktop enumerates them, the saved (id, number) pairs,
// and the id order the screens must end in.
struct OrderCase {
    const char* name;
    std::vector<std::string> enumerated;
    Ordering saved;
    std::vector<std::string> expected;
};

// First case traced: B, A, C are enumerated; A is saved as 1 and C as 2, so they lead in that
// order and unlisted B follows, giving A, C, B.
const OrderCase ORDER_CASES[] = {
    {"listed monitors by number, unlisted after them", {"B", "A", "C"}, {{"A", 1}, {"C", 2}}, {"A", "C", "B"}},
    {"an id listed twice keeps its first number", {"A", "B"}, {{"A", 3}, {"B", 2}, {"A", 1}}, {"B", "A"}},
    {"0 and negative numbers come after unlisted monitors", {"Z", "N", "U"}, {{"Z", 0}, {"N", -4}}, {"U", "Z", "N"}},
    {"equal numbers keep the enumeration order", {"B", "A"}, {{"A", 1}, {"B", 1}}, {"B", "A"}},
    {"no saved order keeps the enumeration order", {"C", "A", "B"}, {}, {"C", "A", "B"}},
};

std::ostream& operator<<(std::ostream& out, const OrderCase& c) {
    return out << c.name;
}

// Builds a test name gtest accepts by turning every character that is not a letter or digit into
// an underscore; the cast to unsigned char keeps isalnum defined for bytes above 127.
std::string testNameOf(const ::testing::TestParamInfo<OrderCase>& info) {
    std::string name;
    for (const char* c = info.param.name; *c != 0; ++c) {
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    }
    return name;
}

class MonitorOrderTest : public MonitorsTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(MonitorOrderTest, ScreensFollowTheSavedOrder) {
    const OrderCase& c = GetParam();
    std::vector<winsim::MonitorSpec> layout;
    for (size_t i = 0; i < c.enumerated.size(); ++i) {
        // Each monitor's left edge tells which one landed in a screen slot.
        layout.push_back(monitorAt(static_cast<LONG>(1000 * i), 0, 1000, 800,
                                   std::vector<std::string>{c.enumerated[i]}));
    }
    // Set before startOn, which builds the screen table from it.
    monitorOrdering = c.saved;
    startOn(layout);

    EXPECT_EQ(screenIds(), c.expected);
    ASSERT_EQ(screenCount, static_cast<int32_t>(c.expected.size()));
    for (size_t i = 0; i < c.expected.size(); ++i) {
        // Position of the expected id in the enumeration; with monitor i at x = 1000 * i, screen
        // i's left edge must be 1000 times it. In the first case A was enumerated second, so
        // screen 0's left is 1000.
        const auto at = std::find(c.enumerated.begin(), c.enumerated.end(), c.expected[i]) - c.enumerated.begin();
        EXPECT_EQ(screens[i].left, 1000 * at) << "screen " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(SavedOrders, MonitorOrderTest, ::testing::ValuesIn(ORDER_CASES), testNameOf);

// The first monitor's first id is empty and is passed over for SECOND; a monitor with no ids, or
// with only an empty one, is given UnknownEDID.
TEST_F(MonitorsTest, MonitorIdIsTheFirstDeviceIdOfTheDisplay) {
    startOn({monitorAt(0, 0, 1000, 800, std::vector<std::string>{"", "SECOND"}),
             monitorAt(1000, 0, 1000, 800, std::vector<std::string>{}),
             monitorAt(2000, 0, 1000, 800, std::vector<std::string>{""})});

    // Two monitors without a readable id share one key of every saved table.
    EXPECT_EQ(screenIds(), (std::vector<std::string>{"SECOND", "UnknownEDID", "UnknownEDID"}));
    EXPECT_EQ(monitorRects.monitors[0].displayName, winsim::monitorSpec(winsim::monitors()[0])->device);
}

TEST_F(MonitorsTest, UnreadableMonitorInfoGivesUnknownNamesButKeepsTheRectangle) {
    startOn({monitorAt(0, 0, 1000, 800, std::vector<std::string>{"A"}),
             monitorAt(1000, 0, 1280, 1024, std::vector<std::string>{"B"})});
    // Only the second monitor's info query fails; the table is then rebuilt from scratch.
    winsim::failMonitorInfo(winsim::monitors()[1]);
    initialiseArrays();
    checkMonitors();

    ASSERT_EQ(monitorRects.monitors.size(), 2u);
    EXPECT_EQ(monitorRects.monitors[0].displayName, winsim::monitorSpec(winsim::monitors()[0])->device);
    // Name and id fall back to fixed placeholders, while the rectangle still comes through: left
    // 1000 and 1280 x 1024.
    EXPECT_EQ(monitorRects.monitors[1].displayName, "UnknownDisplay");
    EXPECT_EQ(monitorRects.monitors[1].monitorId, "UnknownEDID");
    EXPECT_EQ(screens[1].left, 1000);
    EXPECT_EQ(screens[1].width, 1280);
    EXPECT_EQ(screens[1].height, 1024);
}

// The entry WinMain keeps from Shcore, loaded the same way.
GetDpiForMonitorFunction perMonitorDpiEntry() {
    // Returns null when Shcore cannot be loaded; otherwise it also makes the process per-monitor
    // DPI aware before handing back GetDpiForMonitor.
    HMODULE shcore = LoadLibraryA("Shcore.dll");
    if (shcore == nullptr) {
        return nullptr;
    }
    using SetAwareness = HRESULT(WINAPI*)(PROCESS_DPI_AWARENESS);
    // Each export is first cast to a plain function pointer, then to its own signature where it is
    // used.
    auto generic = [shcore](const char* name) { return reinterpret_cast<void (*)()>(GetProcAddress(shcore, name)); };
    reinterpret_cast<SetAwareness>(generic("SetProcessDpiAwareness"))(PROCESS_PER_MONITOR_DPI_AWARE);
    return reinterpret_cast<GetDpiForMonitorFunction>(generic("GetDpiForMonitor"));
}

// Fills in 192, which would give a scale of 2.0, yet reports failure, so the test shows the value
// is not used when the call fails.
HRESULT WINAPI failingGetDpiForMonitor(HMONITOR, MONITOR_DPI_TYPE, UINT* dpiX, UINT* dpiY) {
    *dpiX = 192;
    *dpiY = 192;
    return E_INVALIDARG;
}

TEST_F(MonitorsTest, ScaleIsTheEffectiveDpiOver96WhenShcoreAnswers) {
    winsim::MonitorSpec hiDpi = monitorAt(1000, 0, 1000, 800);
    // 120 / 96 gives the expected scale of 1.25; the first monitor keeps the default 96 and scale
    // 1.0.
    hiDpi.dpi = 120;
    const std::vector<winsim::MonitorSpec> layout{monitorAt(0, 0, 1000, 800), hiDpi};

    Quorvane::Instance()->getDpiForMonitor = perMonitorDpiEntry();
    ASSERT_NE(Quorvane::Instance()->getDpiForMonitor, nullptr);
    startOn(layout);
    EXPECT_FLOAT_EQ(monitorRects.monitors[0].scale, 1.0f);
    EXPECT_FLOAT_EQ(monitorRects.monitors[1].scale, 1.25f);
    EXPECT_FLOAT_EQ(screens[1].scale, 1.25f);

    // With the failing entry the rebuild falls back to 1.0 for screen 1.
    Quorvane::Instance()->getDpiForMonitor = failingGetDpiForMonitor;
    startOn(layout);
    EXPECT_FLOAT_EQ(screens[1].scale, 1.0f);

    // With Shcore absent the loader returns null, and a rebuild with no entry at all still gives
    // 1.0.
    winsim::setModulePresent("Shcore.dll", false);
    Quorvane::Instance()->getDpiForMonitor = perMonitorDpiEntry();
    EXPECT_EQ(Quorvane::Instance()->getDpiForMonitor, nullptr);
    startOn(layout);
    EXPECT_FLOAT_EQ(screens[1].scale, 1.0f);
}

}  // namespace
