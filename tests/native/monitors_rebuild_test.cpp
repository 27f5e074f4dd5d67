// checkMonitors: when the screen table is rebuilt, and what a rebuild resets.
#include "monitors_test_support.h"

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

TEST_F(RebuildTest, UnchangedRectanglesKeepEveryMemory) {
    // A DPI change alone is not a change of the table, not even of its scale.
    Quorvane::Instance()->getDpiForMonitor = [](HMONITOR, MONITOR_DPI_TYPE, UINT* x, UINT* y) WINAPI -> HRESULT {
        *x = *y = 144;
        return S_OK;
    };
    checkMonitors();

    EXPECT_TRUE(memoriesKept());
    EXPECT_FLOAT_EQ(screens[1].scale, 1.0f);
    EXPECT_FLOAT_EQ(monitorRects.monitors[1].scale, 1.5f);
}

struct Change {
    const char* name;
    std::function<void()> apply;
    RECT bounds;
    int32_t screen1Left;
};

TEST_F(RebuildTest, AOnePixelMoveOrASwapRebuildsEverything) {
    const Change changes[] = {
        {"one-pixel move",
         [] { winsim::moveMonitor(winsim::monitors()[1], RECT{1921, 0, 3201, 1024}); },
         RECT{0, 0, 3201, 1080}, 1921},
        {"swap",
         [] { winsim::setMonitorOrder({winsim::monitors()[1], winsim::monitors()[0]}); },
         RECT{0, 0, 3200, 1080}, 0},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        SetUp();
        change.apply();
        SetCursorPos(10, 10);
        checkMonitors();

        EXPECT_EQ(windowRestorePositions[1].count(window), 0u);
        EXPECT_TRUE(mapHidDeviceHandlesToScreens.empty());
        EXPECT_EQ(screens[1].left, change.screen1Left);
        EXPECT_EQ(fullBounds(), change.bounds);
        const POINT defaultOfScreen1{screens[1].left + screens[1].width / 2 + 21,
                                     screens[1].top + screens[1].height / 2 + 5};
        EXPECT_EQ(screenLastMouse[1][1].load(), defaultOfScreen1);
        // Two screens remain: no mouse can be sure where it is.
        EXPECT_EQ(onScreen[0], NO_SCREEN);
        EXPECT_EQ(onScreen[1], NO_SCREEN);
        EXPECT_FALSE(onlyZeroOrOneScreen);
        EXPECT_EQ(defaultMonitor, getScreenFromCoords(10, 10));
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
