// checkMonitors: when the screen table is rebuilt, and what a rebuild resets.
#include "monitors_test_support.h"

#include "input/rawMouse.h"

#include <algorithm>
#include <functional>

namespace {

const std::vector<winsim::MonitorSpec> TWO_SIDE_BY_SIDE{monitorAt(0, 0, 1920, 1080), monitorAt(1920, 0, 1280, 1024)};

// Two mice with memories of their own on screen 1, a remembered window and a
// touch screen mapped to it.
class RebuildTest : public MonitorsTest {
protected:
    const HWND window = reinterpret_cast<HWND>(0x1234);
    const HANDLE digitizer = reinterpret_cast<HANDLE>(0x5678);
    const POINT remembered{2500, 300};

    void SetUp() override {
        MonitorsTest::SetUp();
        startOn(TWO_SIDE_BY_SIDE, 2);
        screenLastMouse[1][1] = remembered;
        onScreen[0] = 0;
        onScreen[1] = 1;
        windowRestorePositions[1][window] = RECT{2000, 100, 2600, 500};
        mapHidDeviceHandlesToScreens[digitizer] = 1;
    }

    bool memoriesKept() {
        return screenLastMouse[1][1].load() == remembered && onScreen[1] == 1 &&
               windowRestorePositions[1].count(window) == 1 && mapHidDeviceHandlesToScreens.count(digitizer) == 1;
    }
};

TEST_F(RebuildTest, UnchangedRectanglesAndScalesKeepEveryMemory) {
    checkMonitors();

    EXPECT_TRUE(memoriesKept());
}

// What the system tells a per-monitor aware program.
HRESULT WINAPI effectiveDpi(HMONITOR monitor, MONITOR_DPI_TYPE, UINT* x, UINT* y) {
    *x = *y = winsim::monitorSpec(monitor)->dpi;
    return S_OK;
}

struct Change {
    const char* name;
    std::function<void()> apply;
    RECT bounds;
    int32_t screen1Left;
    float screen1Scale;
};

TEST_F(RebuildTest, AOnePixelMoveASwapOrAScaleChangeRebuildsEverything) {
    const Change changes[] = {
        {"one-pixel move",
         [] { winsim::moveMonitor(winsim::monitors()[1], RECT{1921, 0, 3201, 1024}); },
         RECT{0, 0, 3201, 1080}, 1921, 1.0f},
        {"swap",
         [] { winsim::setMonitorOrder({winsim::monitors()[1], winsim::monitors()[0]}); },
         RECT{0, 0, 3200, 1080}, 0, 1.0f},
        // Window placement sizes windows by the scale: a stale one is wrong.
        {"scale change alone",
         [] { winsim::setMonitorDpi(winsim::monitors()[1], 144); },
         RECT{0, 0, 3200, 1080}, 1920, 1.5f},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        SetUp();
        Quorvane::Instance()->getDpiForMonitor = effectiveDpi;
        checkMonitors();
        ASSERT_TRUE(memoriesKept());
        change.apply();
        SetCursorPos(10, 10);
        checkMonitors();

        EXPECT_EQ(windowRestorePositions[1].count(window), 0u);
        EXPECT_TRUE(mapHidDeviceHandlesToScreens.empty());
        EXPECT_EQ(screens[1].left, change.screen1Left);
        EXPECT_FLOAT_EQ(screens[1].scale, change.screen1Scale);
        EXPECT_EQ(fullBounds(), change.bounds);
        const POINT defaultOfScreen1{screens[1].left + screens[1].width / 2 + 21,
                                     screens[1].top + screens[1].height / 2 + 5};
        EXPECT_EQ(screenLastMouse[1][1].load(), defaultOfScreen1);
        EXPECT_FALSE(onlyZeroOrOneScreen);
        EXPECT_EQ(defaultMonitor, getScreenFromCoords(10, 10));
    }
}

// Two screens remain after a change: a mouse cannot be sure where it is until
// its next event, except the one that owns the pointer, which keeps the
// screen under it; on a one-mouse installation slot 0 is that mouse.
TEST_F(MonitorsTest, AfterARebuildOnlyThePointersOwnerHasAScreen) {
    for (const int32_t mice : {0, 1, 3}) {
        for (const int32_t owner : {0, mice - 1}) {
            if (owner < 0) {
                continue;
            }
            SCOPED_TRACE("mice " + std::to_string(mice) + ", owner " + std::to_string(owner));
            startOn(TWO_SIDE_BY_SIDE, mice);
            currentMouse = owner;
            for (int32_t m = 0; m < 3; ++m) {
                onScreen[m] = 0;
                screenLastMouse[m][0] = POINT{5, 5};
            }
            SetCursorPos(2500, 500);
            winsim::setMonitorOrder({winsim::monitors()[1], winsim::monitors()[0]});
            checkMonitors();

            for (int32_t m = 0; m < std::max(mice, 1); ++m) {
                EXPECT_EQ(onScreen[m], m == owner ? 0 : NO_SCREEN) << "mouse " << m;
                EXPECT_EQ(screenLastMouse[m][0].load(), (POINT{1920 + 640 + 21, 512 + 5})) << "mouse " << m;
                EXPECT_EQ(screenLastMouse[m][1].load(), (POINT{960 + 21, 540 + 5})) << "mouse " << m;
            }
            currentMouse = 0;
        }
    }
}

TEST_F(MonitorsTest, OneScreenPutsEveryMouseOnIt) {
    startOn({monitorAt(-1280, 0, 1280, 1024)}, 3);
    for (int m = 0; m < 3; ++m) {
        EXPECT_EQ(onScreen[m], 0);
    }
    EXPECT_TRUE(onlyZeroOrOneScreen);
    EXPECT_EQ(fullBounds(), (RECT{-1280, 0, 0, 1024}));
}

TEST_F(MonitorsTest, NoMonitorLeavesNoScreen) {
    startOn({}, 2);

    EXPECT_EQ(screenCount, 0);
    EXPECT_EQ(fullBounds(), (RECT{0, 0, 640, 480}));
    EXPECT_EQ(onScreen[0], NO_SCREEN);
    EXPECT_EQ(onScreen[1], NO_SCREEN);
    EXPECT_TRUE(onlyZeroOrOneScreen);
    EXPECT_EQ(defaultMonitor, 0);
    EXPECT_EQ(getScreenFromCoords(0, 0), NO_SCREEN);
    EXPECT_EQ(getScreenFromCoords(400, 400), NO_SCREEN);
}

TEST_F(MonitorsTest, SixtyFiveMonitorsFillTheTableAndAlwaysRebuild) {
    std::vector<winsim::MonitorSpec> layout;
    for (int i = 0; i < 65; ++i) {
        layout.push_back(monitorAt(200 * i, 0, 200, 150, std::vector<std::string>{"M" + std::to_string(i)}));
    }
    // The saved order puts the last monitor first, so the one left out is M63.
    monitorOrdering = {{"M64", 1}};
    startOn(layout, 1);

    EXPECT_EQ(screenCount, 64);
    EXPECT_EQ(screens[0].left, 200 * 64);
    EXPECT_EQ(screens[63].left, 200 * 62);
    EXPECT_EQ(fullBounds(), (RECT{0, 0, 200 * 65, 150}));
    EXPECT_EQ(getScreenFromCoords(200 * 63 + 5, 5), NO_SCREEN);

    screenLastMouse[0][5] = POINT{1, 1};
    checkMonitors();
    EXPECT_EQ(screenLastMouse[0][5].load(), (POINT{200 * 4 + 100 + 21, 75 + 5}));
}

// The placeholder that initialiseArrays writes is one 800 x 800 screen at the
// origin: a real monitor just like it must still be taken in.
TEST(MonitorsStartUp, ASingle800By800MonitorIsTakenIn) {
    const auto result = winsim::runInChild(
        [] {
            initialiseArrays();
            checkMonitors();
            EXPECT_EQ(fullBounds(), (RECT{0, 0, 800, 800}));
            EXPECT_FALSE(isMouseBounded());

            // Restore Defaults goes the same way from its own placeholder bounds.
            screenCount = 1;
            fullBoundsRight = 1600;
            initialiseArrays();
            checkMonitors();
            EXPECT_EQ(fullBounds(), (RECT{0, 0, 800, 800}));
            EXPECT_FALSE(isMouseBounded());
        },
        {{{"WINSIM_MONITORS", "0,0,800,800"}}});
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace
