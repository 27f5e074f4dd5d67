// Pins the monitor model: enumeration order, GetMonitorInfoA's size check and
// failures, display devices, DPI awareness, metrics, the WINSIM_MONITORS
// layout and display-change notices.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <winsim/desktop.h>

#include "../src/display_internal.h"

namespace {

using winsim::MonitorSpec;

// Builds a MonitorSpec with only its rectangle and DPI set. Every other field keeps MonitorSpec's
// defaults, so the work area, device IDs and primary flag come from the simulator's own rules.
MonitorSpec monitorAt(RECT rect, UINT dpi = 96) {
    MonitorSpec spec;
    spec.rect = rect;
    spec.dpi = dpi;
    return spec;
}

// Clears WINSIM_MONITORS and resets the display both before and after each test. A layout set by
// one test, or inherited from the environment, then never reaches the next test.
class Display : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("WINSIM_MONITORS");
        winsim::resetDisplay();
    }
    void TearDown() override {
        unsetenv("WINSIM_MONITORS");
        winsim::resetDisplay();
    }
};

// Collects monitor rectangles in the order the callback receives them. stopAfter is how many
// rectangles are taken before the callback answers FALSE; 100 is more than any layout here has.
struct Seen {
    std::vector<RECT> rects;
    int stopAfter = 100;
};

// Answers FALSE once the number collected reaches stopAfter. With stopAfter 1, the first call
// stores one rectangle and 1 < 1 is false, so enumeration ends after one monitor.
BOOL CALLBACK collect(HMONITOR, HDC, LPRECT rect, LPARAM lParam) {
    auto* seen = reinterpret_cast<Seen*>(lParam);
    seen->rects.push_back(*rect);
    return static_cast<int>(seen->rects.size()) < seen->stopAfter;
}

std::vector<LONG> lefts(const Seen& seen) {
    std::vector<LONG> out;
    for (const RECT& r : seen.rects) out.push_back(r.left);
    return out;
}

TEST_F(Display, EnumerationFollowsTheSetOrderAndStopsOnFalse) {
    // The monitors are given out of left-to-right order. Enumeration must follow the list as set
    // (1920, 0, -800), not the positions on screen.
    winsim::setMonitors({monitorAt({1920, 0, 3840, 1080}), monitorAt({0, 0, 1920, 1080}), monitorAt({-800, 0, 0, 600})});
    Seen all;
    EXPECT_TRUE(EnumDisplayMonitors(nullptr, nullptr, collect, reinterpret_cast<LPARAM>(&all)));
    EXPECT_EQ(lefts(all), (std::vector<LONG>{1920, 0, -800}));

    auto handles = winsim::monitors();
    // setMonitorOrder takes a permutation of the existing handles. Putting the handles in the
    // order 2, 0, 1 makes enumeration yield -800, 1920, 0.
    ASSERT_TRUE(winsim::setMonitorOrder({handles[2], handles[0], handles[1]}));
    Seen reordered;
    EnumDisplayMonitors(nullptr, nullptr, collect, reinterpret_cast<LPARAM>(&reordered));
    EXPECT_EQ(lefts(reordered), (std::vector<LONG>{-800, 1920, 0}));

    // With stopAfter 1, the callback's FALSE must end enumeration after the first monitor.
    Seen first{{}, 1};
    EnumDisplayMonitors(nullptr, nullptr, collect, reinterpret_cast<LPARAM>(&first));
    EXPECT_EQ(first.rects.size(), 1u);
}

TEST_F(Display, GetMonitorInfoTakesOnlyItsTwoSizesAndCanBeMadeToFail) {
    MonitorSpec second = monitorAt({1920, 0, 3840, 1080});
    second.work = RECT{1920, 0, 3840, 1040};
    winsim::setMonitors({monitorAt({0, 0, 1920, 1080}), second});
    HMONITOR primary = winsim::monitors()[0], other = winsim::monitors()[1];

    struct Case {
        DWORD size;
        bool ok;
    };
    // Only the two exact sizes, sizeof(MONITORINFO) and sizeof(MONITORINFOEXA), are accepted.
    // Zero, four bytes over, and one byte short are all rejected.
    for (Case c : {Case{sizeof(MONITORINFO), true}, Case{sizeof(MONITORINFOEXA), true}, Case{0, false},
                   Case{sizeof(MONITORINFO) + 4, false}, Case{sizeof(MONITORINFOEXA) - 1, false}}) {
        MONITORINFOEXA info{};
        info.cbSize = c.size;
        EXPECT_EQ(GetMonitorInfoA(other, &info) != FALSE, c.ok) << "cbSize " << c.size;
    }

    MONITORINFOEXA info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetMonitorInfoA(other, &info));
    // The device name follows the monitor's position in the set list, so the second monitor is
    // DISPLAY2.
    EXPECT_STREQ(info.szDevice, "\\\\.\\DISPLAY2");
    EXPECT_EQ(info.rcWork.bottom, 1040);
    EXPECT_EQ(info.dwFlags, 0u);
    ASSERT_TRUE(GetMonitorInfoA(primary, &info));
    // The monitor at (0,0) is primary here, and only it carries MONITORINFOF_PRIMARY.
    EXPECT_EQ(info.dwFlags, static_cast<DWORD>(MONITORINFOF_PRIMARY));

    // The failure applies to one handle only, so the primary still answers. Passing false as the
    // second argument restores the other monitor.
    winsim::failMonitorInfo(other);
    EXPECT_FALSE(GetMonitorInfoA(other, &info));
    EXPECT_TRUE(GetMonitorInfoA(primary, &info));
    winsim::failMonitorInfo(other, false);
    EXPECT_TRUE(GetMonitorInfoA(other, &info));
}

// The DeviceIDs of each display's monitor devices, as EnumDisplayDevicesA
// lists them, until it returns FALSE.
std::vector<std::string> deviceIds(const char* display) {
    std::vector<std::string> ids;
    DISPLAY_DEVICEA dd{};
    for (DWORD i = 0;; ++i) {
        // cb is set again before each call because a wrong size makes the call fail, as the last
        // check of the next test shows.
        dd.cb = sizeof dd;
        // The first FALSE ends the listing, so an index with no device ends the list.
        if (!EnumDisplayDevicesA(display, i, &dd, 0)) return ids;
        ids.push_back(dd.DeviceID);
    }
}

TEST_F(Display, DisplayDevicesCarryTheGivenIdsEmptyOnesAndNone) {
    MonitorSpec twoDevices = monitorAt({0, 0, 1920, 1080});
    // An explicit list is reported as given, including an empty ID string. An explicit empty list
    // means the display has no monitor device. An unset list (the third monitor) gets one
    // generated ID starting with "MONITOR\".
    twoDevices.deviceIds = std::vector<std::string>{"", "MONITOR\\B"};
    MonitorSpec noDevice = monitorAt({1920, 0, 3840, 1080});
    noDevice.deviceIds = std::vector<std::string>{};
    winsim::setMonitors({twoDevices, noDevice, monitorAt({3840, 0, 5760, 1080})});

    EXPECT_EQ(deviceIds("\\\\.\\DISPLAY1"), (std::vector<std::string>{"", "MONITOR\\B"}));
    EXPECT_TRUE(deviceIds("\\\\.\\DISPLAY2").empty());
    auto generated = deviceIds("\\\\.\\DISPLAY3");
    ASSERT_EQ(generated.size(), 1u);
    EXPECT_EQ(generated[0].rfind("MONITOR\\", 0), 0u);
    EXPECT_TRUE(deviceIds("\\\\.\\DISPLAY9").empty());
    EXPECT_EQ(deviceIds(nullptr).size(), 3u);  // the adapters

    DISPLAY_DEVICEA dd{};
    // A cb four bytes short of the structure makes the call fail.
    dd.cb = sizeof dd - 4;
    EXPECT_FALSE(EnumDisplayDevicesA("\\\\.\\DISPLAY1", 0, &dd, 0));
}

TEST_F(Display, DpiIsTheMonitorsOnlyForAPerMonitorAwareProcess) {
    winsim::setMonitors({monitorAt({0, 0, 1920, 1080}, 120), monitorAt({1920, 0, 3840, 1080}, 144)});
    HMONITOR second = winsim::monitors()[1];
    UINT x = 0, y = 0;
    // Before any awareness is set, the process gets 96 whatever the monitor's own DPI is.
    ASSERT_EQ(winsim_GetDpiForMonitor(second, MDT_EFFECTIVE_DPI, &x, &y), S_OK);
    EXPECT_EQ(x, 96u);

    EXPECT_EQ(winsim_SetProcessDpiAwareness(PROCESS_PER_MONITOR_DPI_AWARE), S_OK);
    // Awareness is set once; a second, different request gets E_ACCESSDENIED.
    EXPECT_EQ(winsim_SetProcessDpiAwareness(PROCESS_SYSTEM_DPI_AWARE), E_ACCESSDENIED);
    ASSERT_EQ(winsim_GetDpiForMonitor(second, MDT_EFFECTIVE_DPI, &x, &y), S_OK);
    EXPECT_EQ(x, 144u);
    EXPECT_EQ(y, 144u);
    // A DPI type outside the known ones gives E_INVALIDARG, as does a handle whose monitor has
    // been removed.
    EXPECT_EQ(winsim_GetDpiForMonitor(second, 7, &x, &y), E_INVALIDARG);

    winsim::removeMonitor(second);
    EXPECT_EQ(winsim_GetDpiForMonitor(second, MDT_EFFECTIVE_DPI, &x, &y), E_INVALIDARG);
}

TEST_F(Display, MonitorLookupsAndMetricsFollowTheLayout) {
    // The primary is chosen by position, not by list order. SM_CXSCREEN and SM_CYSCREEN are the
    // primary's 1920x1080. The virtual screen is the bounding box of both monitors: x from 0 to
    // 3840 and y from 0 to 1200.
    winsim::setMonitors({monitorAt({1920, 0, 3840, 1200}), monitorAt({0, 0, 1920, 1080})});
    HMONITOR right = winsim::monitors()[0], primary = winsim::monitors()[1];
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);  // the monitor at (0,0) is primary
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
    EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 3840);
    EXPECT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1200);

    EXPECT_EQ(MonitorFromPoint({2000, 100}, MONITOR_DEFAULTTONULL), right);
    // (100, 1150) lies below the primary, whose bottom is 1080, and left of the right monitor,
    // which starts at x 1920, so no monitor contains it.
    EXPECT_EQ(MonitorFromPoint({100, 1150}, MONITOR_DEFAULTTONULL), nullptr);
    EXPECT_EQ(MonitorFromPoint({5000, 100}, MONITOR_DEFAULTTOPRIMARY), primary);
    // (5000, 100) is 1160 pixels from the right monitor's edge at 3840 but 3080 from the primary's
    // edge, so "nearest" picks the right monitor.
    EXPECT_EQ(MonitorFromPoint({5000, 100}, MONITOR_DEFAULTTONEAREST), right);
    RECT straddling{1800, 0, 2100, 100};  // more of it on the right monitor
    // The rectangle has 120 pixels on the primary and 180 on the right monitor, so the larger
    // overlap wins.
    EXPECT_EQ(MonitorFromRect(&straddling, MONITOR_DEFAULTTONULL), right);

    // With no monitors, the metrics read 0, even "nearest" finds nothing, and the virtual screen
    // has zero width.
    winsim::setMonitors({});
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 0);
    EXPECT_EQ(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTONEAREST), nullptr);
    RECT none = winsim::detail::virtualScreen();
    EXPECT_EQ(none.right - none.left, 0);
}

TEST_F(Display, EnvironmentDescribesTheInitialLayout) {
    // Entries are separated by ';'. The assertions below fix what the second entry yields (right
    // edge 3200, 120 DPI, work bottom 984, device IDs ID2 and ID3) and what the third yields
    // (primary, no device IDs).
    setenv("WINSIM_MONITORS", "0,0,1920,1080;1920,0,1280,1024@120^1920,0,3200,984#ID2#ID3;-800,0,800,600*!", 1);
    winsim::resetDisplay();
    auto handles = winsim::monitors();
    ASSERT_EQ(handles.size(), 3u);
    auto second = *winsim::monitorSpec(handles[1]);
    EXPECT_EQ(second.rect.right, 3200);
    EXPECT_EQ(second.dpi, 120u);
    EXPECT_EQ(second.work.bottom, 984);
    EXPECT_EQ(*second.deviceIds, (std::vector<std::string>{"ID2", "ID3"}));
    auto third = *winsim::monitorSpec(handles[2]);
    EXPECT_TRUE(third.primary);
    EXPECT_TRUE(third.deviceIds->empty());
    // An entry marked primary overrides the rule that picks the monitor at (0,0).
    EXPECT_FALSE(winsim::monitorSpec(handles[0])->primary);

    // "none" yields no monitors at all. With the variable unset, a reset gives one default monitor
    // that is 1920 pixels wide.
    setenv("WINSIM_MONITORS", "none", 1);
    winsim::resetDisplay();
    EXPECT_TRUE(winsim::monitors().empty());
    unsetenv("WINSIM_MONITORS");
    winsim::resetDisplay();
    ASSERT_EQ(winsim::monitors().size(), 1u);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
}

TEST_F(Display, ADisplayChangeRunsTheHooksThenPostsToTopLevelWindows) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "DisplayChangeListener";
    RegisterClassA(&wc);
    HWND hidden = CreateWindowExA(0, "DisplayChangeListener", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                  nullptr);
    ASSERT_TRUE(hidden);
    static int hookRuns = 0;
    // The static initialiser registers the hook only once per process, so repeated runs of this
    // test do not stack hooks. Counts are therefore taken relative to `before`.
    static bool registered = (winsim::detail::onDisplayChanged([] { ++hookRuns; }), true);
    ASSERT_TRUE(registered);
    int before = hookRuns;

    winsim::moveMonitor(winsim::monitors()[0], RECT{0, 0, 2560, 1440});
    // The hook has already run when moveMonitor returns, before any message is retrieved.
    EXPECT_EQ(hookRuns, before + 1);
    MSG msg;
    ASSERT_TRUE(PeekMessageA(&msg, hidden, WM_DISPLAYCHANGE, WM_DISPLAYCHANGE, PM_REMOVE));
    // WM_DISPLAYCHANGE packs the new width into the low word of lParam and the height into the
    // high word: 2560 and 1440.
    EXPECT_EQ(LOWORD(msg.lParam), 2560);
    EXPECT_EQ(HIWORD(msg.lParam), 1440);
    DestroyWindow(hidden);
}

}  // namespace
