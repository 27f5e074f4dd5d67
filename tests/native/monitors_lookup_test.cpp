// The hook-path lookups: point to screen, default points, default monitor,
// foreign pointer confinement, and the device tables' reset.
#include "monitors_test_support.h"

namespace {

// Screens of every size class side by side, with gaps below the short ones.
const std::vector<winsim::MonitorSpec> MIXED{
    monitorAt(-1367, 0, 1367, 768),  // 0
    monitorAt(0, 0, 100, 100),       // 1
    monitorAt(100, 0, 101, 101),     // 2
    monitorAt(201, 0, 1920, 1080),   // 3
};

// A point and the screen index it should map to, or NO_SCREEN when it lies on none.
struct PointCase {
    POINT point;
    int32_t screen;
};

TEST_F(MonitorsTest, PointsBelongToTheScreenByTheirLeftAndTopEdges) {
    startOn(MIXED);
    // Left and top edges are inside, right and bottom are outside: screen 1 covers x 0..99 and y
    // 0..99, so (100, 99) lands on screen 2 and (99, 100) in the gap below screen 1.
    const PointCase cases[] = {
        {{-1367, 0}, 0},   {{-1, 767}, 0},     {{-1, 768}, NO_SCREEN}, {{-1368, 0}, NO_SCREEN},
        {{0, 0}, 1},       {{99, 99}, 1},      {{100, 99}, 2},         {{99, 100}, NO_SCREEN},
        {{200, 100}, 2},   {{201, 100}, 3},    {{200, 101}, NO_SCREEN}, {{2120, 1079}, 3},
        {{2121, 0}, NO_SCREEN}, {{0, -1}, NO_SCREEN},
    };
    for (const PointCase& c : cases) {
        EXPECT_EQ(getScreenFromCoords(c.point.x, c.point.y), c.screen) << c.point;
    }
}

struct DefaultPointCase {
    int32_t screen;
    POINT expected;
};

// Screen 3 traced: 1920 x 1080 at x 201 gives 201 + 960 + 21 = 1182 and 540 + 5 = 545. Screen 1,
// exactly 100 pixels wide, gets its plain centre (50, 50), while the 101-pixel screen 2 already
// gets the offset.
TEST_F(MonitorsTest, DefaultPointsSitRightOfAndBelowTheCentreOnlyAbove100Pixels) {
    // One registered mouse, so the rebuild fills row 0 of screenLastMouse; row 1 is filled only by
    // the direct calls below.
    startOn(MIXED, 1);
    const DefaultPointCase cases[] = {
        {0, {-1367 + 683 + 21, 384 + 5}},
        {1, {50, 50}},
        {2, {100 + 50 + 21, 50 + 5}},
        {3, {201 + 960 + 21, 540 + 5}},
    };
    for (const DefaultPointCase& c : cases) {
        // The rebuild gives registered mice the same points.
        EXPECT_EQ(screenLastMouse[0][c.screen].load(), c.expected) << "screen " << c.screen;
        // Cleared first, so the check below shows the call itself wrote the point.
        screenLastMouse[1][c.screen] = POINT{0, 0};
        setDefaultMousePosition(1, c.screen);
        EXPECT_EQ(screenLastMouse[1][c.screen].load(), c.expected) << "screen " << c.screen;
    }
    // 1367 x 768 traced: 1367 / 2 rounds down to 683, plus 21 is 704; 384 + 5 is 389.
    startOn({monitorAt(0, 0, 1367, 768)});
    setDefaultMousePosition(0, 0);
    EXPECT_EQ(screenLastMouse[0][0].load(), (POINT{704, 389}));
}

TEST_F(MonitorsTest, DefaultPositionIgnoresIndicesOutsideTheTables) {
    startOn(MIXED, 1);
    const POINT untouched{7, 7};
    for (auto& row : screenLastMouse) {
        for (auto& point : row) {
            point = untouched;
        }
    }
    // Each pair lies outside the tables: screen NO_SCREEN, 4 (past the four screens) or
    // MAX_SCREENS, and mouse -1 or MAX_MICE. None may write any point, checked by every entry
    // still reading (7, 7).
    const std::pair<int32_t, int32_t> outside[] = {{0, NO_SCREEN}, {0, 4}, {0, MAX_SCREENS}, {-1, 0}, {MAX_MICE, 0}};
    for (const auto& [mouse, screen] : outside) {
        setDefaultMousePosition(mouse, screen);
    }
    for (const auto& row : screenLastMouse) {
        for (const auto& point : row) {
            ASSERT_EQ(point.load(), untouched);
        }
    }
}

// The cursor's screen decides, including screen 0, which lies at negative x.
TEST_F(MonitorsTest, DefaultMonitorIsTheScreenUnderTheCursor) {
    startOn(MIXED);
    SetCursorPos(150, 50);
    setDefaultMonitor();
    EXPECT_EQ(defaultMonitor, 2);
    SetCursorPos(-5, 5);
    setDefaultMonitor();
    EXPECT_EQ(defaultMonitor, 0);
}

TEST_F(MonitorsTest, BoundedOnlyWhileAnotherProgramClipsThePointerShortOfTheScreens) {
    startOn({monitorAt(0, 0, 1920, 1080)});
    EXPECT_FALSE(isMouseBounded());
    // Each clip trims one pixel from a single edge of the 1920 x 1080 screen, and each is enough
    // to count as bounded.
    const RECT clips[] = {{0, 0, 1920, 1079}, {0, 0, 1919, 1080}, {1, 0, 1920, 1080}, {0, 1, 1920, 1080}};
    for (const RECT& clip : clips) {
        winsim::clipCursorByOtherProgram(&clip);
        EXPECT_TRUE(isMouseBounded()) << clip;
    }
    winsim::clipCursorByOtherProgram(nullptr);
    EXPECT_FALSE(isMouseBounded());
}

// Every table gets a value unlike its reset value, and the counts get nonzero values, before
// initialiseArrays runs.
TEST_F(MonitorsTest, InitialiseArraysResetsTheTablesButNotTheCounts) {
    mouseCount = 3;
    keyboardCount = 2;
    notMouseCount = 1;
    screenLastMouse[63][63] = POINT{1, 2};
    keyboardAssignedToMouse[5] = 2;
    mouseSpeedBenchmarks[4] = 3.0f;
    isGhostCursorVisible[0] = false;
    iconWidth[63] = 48;
    mouseNames[2] = "mouse";
    keyboardNames[1] = "keyboard";
    mice[1] = reinterpret_cast<HANDLE>(0x10);
    onScreen[6] = NO_SCREEN;
    windowRestorePositions[9][reinterpret_cast<HWND>(0x20)] = RECT{};
    initialiseArrays();

    // The tables return to placeholder values: point (400, 400), icon width 32, screens 800 wide
    // at scale 1, no assigned keyboard, empty names and handles. The three counts keep what was
    // set above.
    EXPECT_EQ(screenLastMouse[63][63].load(), (POINT{400, 400}));
    EXPECT_EQ(keyboardAssignedToMouse[5], KEYBOARD_NON_ASSIGNED);
    EXPECT_FLOAT_EQ(mouseSpeedBenchmarks[4], 1.0f);
    EXPECT_TRUE(isGhostCursorVisible[0]);
    EXPECT_EQ(iconWidth[63], 32);
    EXPECT_TRUE(mouseNames[2].empty());
    EXPECT_TRUE(keyboardNames[1].empty());
    EXPECT_EQ(mice[1], nullptr);
    EXPECT_EQ(onScreen[6], 0);
    EXPECT_TRUE(windowRestorePositions[9].empty());
    EXPECT_EQ(screens[63].width, 800);
    EXPECT_FLOAT_EQ(screens[63].scale, 1.0f);
    EXPECT_EQ(mouseCount, 3);
    EXPECT_EQ(keyboardCount, 2);
    EXPECT_EQ(notMouseCount, 1);
}

}  // namespace
