// New windows of other programs: a creation and a first foreground sighting
// within 2000 ms of each other move the window to the screen in use, keeping
// its size; the foreground hook also tells focus return whether the
// foreground left the mouse's monitor.
#include "window_placement_test_support.h"

#include "core/utils.h"

namespace {

using namespace placementtest;

constexpr DWORD HIDDEN_WINDOW = WS_OVERLAPPEDWINDOW;

// The foreground hook as the hook install makes it, on this thread.
void hookForeground() {
    ASSERT_NE(SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, HandleWinChangeForegroundEvent,
                              0, 0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS),
              nullptr);
}

struct NewWindowCase : NamedCase {
    const char* title;
    RECT rect;
    int32_t mouseScreen;
    int64_t shownAfterMs;
    bool paired;                  // the foreground check follows
    std::optional<RECT> landsOn;  // nothing: the window stays where it opened
};

class WindowPlacementNewWindow : public testing::TestWithParam<NewWindowCase> {};

TEST_P(WindowPlacementNewWindow, CreatedThenShown) {
    const NewWindowCase& c = GetParam();
    const auto result = winsim::runInChild([&c] {
        startOnTwoMonitors(c.mouseScreen);
        Quorvane::Instance()->InstallWindowRepositioningHooks();
        hookForeground();
        winsim::Program editor;
        const HWND window = editor.createWindow("Editor", c.title, c.rect, HIDDEN_WINDOW);
        deliverWinEvents();
        winsim::advance(c.shownAfterMs);
        showOn(editor, window, SW_SHOW);
        deliverWinEvents();
        settle(editor);

        const RECT now = windowRect(window);
        EXPECT_EQ(widthOf(now), widthOf(c.rect));
        EXPECT_EQ(heightOf(now), heightOf(c.rect));
        if (c.landsOn) {
            expectSpreadOn(now, *c.landsOn);
        } else {
            EXPECT_TRUE(now == c.rect) << now;
        }
        if (c.paired) {
            EXPECT_TRUE(waitUntil([window] { return foregroundWindows[0] == window; })) << "the foreground check ran";
        }
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Sightings, WindowPlacementNewWindow,
    testing::Values(
        NewWindowCase{{"ShownAfter300msOnTheOtherMonitor"}, "Notes", {2000, 100, 2600, 500}, LEFT, 300, true,
                      LEFT_MONITOR},
        NewWindowCase{{"ShownAfterExactly2000ms"}, "Notes", {2000, 100, 2600, 500}, LEFT, 2000, true, LEFT_MONITOR},
        NewWindowCase{{"ShownAfter2001msIsTooLate"}, "Notes", {2000, 100, 2600, 500}, LEFT, 2001, false, std::nullopt},
        NewWindowCase{{"AlreadyOnTheScreenInUse"}, "Notes", {200, 100, 800, 500}, LEFT, 300, true, std::nullopt},
        // The free room is 0: the corner lands on the screen's left edge.
        NewWindowCase{{"WiderThanTheScreenInUse"}, "Notes", {100, 100, 1600, 500}, RIGHT, 300, true, RIGHT_MONITOR},
        NewWindowCase{{"UntitledNeverCountsAsSighted"}, "", {2000, 100, 2600, 500}, LEFT, 300, false, std::nullopt}),
    CaseName());

// Sightings that find no partner wait; a sighting pairs with the oldest
// waiting one of the other kind.
TEST(WindowPlacementNewWindow, SightingsQueueAndPairOldestFirst) {
    const auto result = winsim::runInChild([] {
        startOnTwoMonitors(LEFT);
        winsim::Program editor;
        const HWND window = editor.createWindow("Editor", "Notes", RECT{2000, 100, 2600, 500}, HIDDEN_WINDOW);
        const int64_t start = getTimeMillis();
        newWindowMonitorMove(window, true);
        winsim::advance(100);
        newWindowMonitorMove(window, true);
        ASSERT_EQ(newWindowBuffer.size(), 2u) << "two creations both wait";
        newWindowMonitorMove(window, false);
        ASSERT_EQ(newWindowBuffer.size(), 1u);
        EXPECT_EQ(newWindowBuffer.front().timeMs, start + 100) << "the older creation was taken";
        settle(editor);
        expectSpreadOn(windowRect(window), LEFT_MONITOR);

        winsim::advance(2101);
        newWindowMonitorMove(window, false);
        ASSERT_EQ(newWindowBuffer.size(), 1u) << "the stale creation was dropped; the sighting waits";
        EXPECT_FALSE(newWindowBuffer.front().created);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

struct ForegroundCase : NamedCase {
    RECT rect;
    bool optionOn;
    bool movedAway;
};

class WindowPlacementForegroundMonitor : public testing::TestWithParam<ForegroundCase> {};

// Whatever the option, the foreground hook notes whether the foreground
// window lies on a monitor other than the current mouse's screen.
TEST_P(WindowPlacementForegroundMonitor, NotesWhetherForegroundLeftTheMousesMonitor) {
    const ForegroundCase& c = GetParam();
    const auto result = winsim::runInChild([&c] {
        startOnTwoMonitors(LEFT);
        openOnCurrentWorkScreen = c.optionOn;
        foregroundChangeEventOccurred = !c.movedAway;
        hookForeground();
        winsim::Program viewer;
        viewer.createWindow("Viewer", "Photo", c.rect);
        deliverWinEvents();
        EXPECT_EQ(foregroundChangeEventOccurred.load(), c.movedAway);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Monitors, WindowPlacementForegroundMonitor,
    testing::Values(ForegroundCase{{"OtherMonitorOptionOff"}, {2000, 100, 2600, 500}, false, true},
                    ForegroundCase{{"OtherMonitorOptionOn"}, {2000, 100, 2600, 500}, true, true},
                    ForegroundCase{{"SameMonitor"}, {200, 100, 800, 500}, false, false}),
    CaseName());

}  // namespace
