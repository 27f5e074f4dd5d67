// Minimised windows: their restore rectangles follow the screen the user
// works on, and a window restored from the taskbar goes back to what was
// remembered for it on the screen in use. Other programs are never waited on.
#include "window_placement_test_support.h"

#include "core/utils.h"
#include "input/rawInput.h"

#include <atomic>
#include <thread>

namespace {

using namespace placementtest;

// What a retargeting does to one window's restore rectangle.
enum class Outcome { Unchanged, Exactly, SpreadOnRight };

// One retargeting scenario: the left-screen window's restore rectangle, the right monitor's DPI,
// whether openOnCurrentWorkScreen is on, what RIGHT remembers for it beforehand, the expected
// outcome and the RIGHT entry expected afterwards, where nullopt means none.
struct RetargetCase : NamedCase {
    RECT normal;
    UINT rightDpi;
    bool optionOn;
    std::optional<RECT> rememberedOnRight;
    Outcome outcome;
    RECT result;  // the exact rectangle, or only its size when spread
    std::optional<RECT> rememberedAfter;
};

class WindowPlacementRetarget : public testing::TestWithParam<RetargetCase> {};

TEST_P(WindowPlacementRetarget, MinimisedWindowRestoresOntoTheRightScreen) {
    const RetargetCase& c = GetParam();
    const auto result = winsim::runInChild([&c] {
        startOn({monitorSpec(LEFT_MONITOR), monitorSpec(RIGHT_MONITOR, c.rightDpi)}, LEFT);
        openOnCurrentWorkScreen = c.optionOn;
        winsim::Program program;
        const HWND bystander = program.createWindow("Other", "Other", RECT{300, 300, 900, 700});
        const HWND window = program.createWindow("Tested", "Tested", c.normal);
        showOn(program, window, SW_MINIMIZE);
        // The bystander is made foreground from the program's own thread. The later check that it
        // still is shows that retargeting a minimised window does not activate it.
        program.run([bystander] { return LRESULT{SetForegroundWindow(bystander)}; });
        if (c.rememberedOnRight) {
            remember(RIGHT, window, *c.rememberedOnRight);
        }

        // Retargeting runs the way the real enumeration does it: each top-level window goes
        // through the callback with RIGHT as its lParam.
        EnumWindows(setWindowPlacementsEnumWindowsProc, RIGHT);
        // Placements are read only after the program settles, because a move may wait in the
        // program's queue instead of happening on this thread.
        settle(program);

        const WINDOWPLACEMENT after = placementOf(window);
        const RECT& n = after.rcNormalPosition;
        switch (c.outcome) {
        case Outcome::Unchanged: EXPECT_TRUE(n == c.normal) << n; break;
        case Outcome::Exactly: EXPECT_TRUE(n == c.result) << n; break;
        // A spread window is checked in two parts. Its size is compared with result, and its
        // position goes through expectSpreadOn over RIGHT_MONITOR, because no exact corner is
        // expected.
        case Outcome::SpreadOnRight:
            EXPECT_EQ(widthOf(n), widthOf(c.result));
            EXPECT_EQ(heightOf(n), heightOf(c.result));
            expectSpreadOn(n, RIGHT_MONITOR);
            break;
        }
        EXPECT_TRUE(winsim::windowInfo(window).minimized) << "it restores there later";
        EXPECT_EQ(winsim::foregroundWindow(), bystander);
        // Comparing optionals makes nullopt mean that RIGHT holds no entry for the window.
        EXPECT_TRUE(remembered(RIGHT, window) == c.rememberedAfter);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Both are 600 by 400. ON_RIGHT starts at x 2000, which the cases treat as the right monitor.
constexpr RECT ON_LEFT{100, 100, 700, 500};
constexpr RECT ON_RIGHT{2000, 100, 2600, 500};

// Worked sizes: at 144 dpi a 600 by 400 window grows by 144/96 = 1.5 to 900 by 600. A remembered
// rectangle reaching x 3600 is cut to 3380 for the restore, but the entry itself keeps 3600. A
// window that already restores on the right is left as it is, and it is remembered there only when
// nothing was.
INSTANTIATE_TEST_SUITE_P(
    Windows, WindowPlacementRetarget,
    testing::Values(
        RetargetCase{{"SameScaleKeepsItsSize"}, ON_LEFT, 96, true, std::nullopt, Outcome::SpreadOnRight,
                     {0, 0, 600, 400}, std::nullopt},
        RetargetCase{{"ScaleOneAndAHalfGrowsIt"}, ON_LEFT, 144, true, std::nullopt, Outcome::SpreadOnRight,
                     {0, 0, 900, 600}, std::nullopt},
        // 1500 x 1200 is cut to the whole right screen, so the corner is its corner.
        RetargetCase{{"GrownPastTheScreenIsCut"}, {100, 100, 1100, 900}, 144, true, std::nullopt, Outcome::Exactly,
                     RIGHT_MONITOR, std::nullopt},
        RetargetCase{{"RememberedRectangleIsCutToTheScreen"}, ON_LEFT, 96, true, RECT{2100, 50, 3600, 450},
                     Outcome::Exactly, {2100, 50, 3380, 450}, RECT{2100, 50, 3600, 450}},
        RetargetCase{{"AlreadyRestoresThereAndIsRemembered"}, ON_RIGHT, 96, true, std::nullopt, Outcome::Unchanged, {},
                     ON_RIGHT},
        RetargetCase{{"AlreadyRestoresThereKeepsTheEarlierEntry"}, ON_RIGHT, 96, true, RECT{2100, 50, 2700, 450},
                     Outcome::Unchanged, {}, RECT{2100, 50, 2700, 450}},
        RetargetCase{{"OptionOff"}, ON_LEFT, 96, false, std::nullopt, Outcome::Unchanged, {}, std::nullopt}),
    CaseName());

// Each window fails a different test: the open one is not minimised, one has an empty title, and
// one is hidden after minimising. So every restore rectangle stays ON_LEFT.
TEST(WindowPlacementRetarget, OnlyVisibleTitledMinimisedWindowsAreRetargeted) {
    const auto result = winsim::runInChild([] {
        startOnTwoMonitors(LEFT);
        winsim::Program program;
        const HWND open = program.createWindow("Open", "Open", ON_LEFT);
        const HWND untitled = program.createWindow("Untitled", "", ON_LEFT);
        const HWND hidden = program.createWindow("Hidden", "Hidden", ON_LEFT);
        showOn(program, untitled, SW_MINIMIZE);
        showOn(program, hidden, SW_MINIMIZE);
        showOn(program, hidden, SW_HIDE);

        EnumWindows(setWindowPlacementsEnumWindowsProc, RIGHT);
        for (const HWND window : {open, untitled, hidden}) {
            EXPECT_TRUE(placementOf(window).rcNormalPosition == ON_LEFT) << winsim::windowInfo(window).className;
        }
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// At most one retargeting per 50 ms, whatever the screen; each runs off the
// calling thread, and a screen of -1 asks for nothing.
TEST(WindowPlacementRetarget, RequestsWithin50msAreSkipped) {
    const auto result = winsim::runInChild([] {
        startOnTwoMonitors(LEFT);
        winsim::Program program;
        const HWND window = program.createWindow("Tested", "Tested", ON_LEFT);
        showOn(program, window, SW_MINIMIZE);
        // Retargeting runs off this thread, so the result is polled. Only the horizontal span is
        // checked against the screen.
        const auto restoresOn = [window](const RECT& screen) {
            return waitUntil([&] {
                const RECT n = placementOf(window).rcNormalPosition;
                return n.left >= screen.left && n.right <= screen.right;
            });
        };

        // A NO_SCREEN request is recorded but starts no interval, because RIGHT at the same
        // instant is still taken.
        setWindowPlacements(NO_SCREEN);
        EXPECT_EQ(lastWindowPlacementScreen.load(), NO_SCREEN);
        setWindowPlacements(RIGHT);
        EXPECT_EQ(lastWindowPlacementScreen.load(), RIGHT);
        EXPECT_TRUE(restoresOn(RIGHT_MONITOR));

        // A request exactly 50 ms later is still too soon. At 51 ms it goes through, and its time
        // becomes the new mark.
        winsim::advance(50);
        setWindowPlacements(LEFT);
        EXPECT_EQ(lastWindowPlacementScreen.load(), RIGHT) << "skipped";
        winsim::advance(1);
        setWindowPlacements(LEFT);
        EXPECT_EQ(lastWindowPlacementScreen.load(), LEFT);
        EXPECT_EQ(lastSetWindowPlacementTime.load(), getTimeMillis());
        EXPECT_TRUE(restoresOn(LEFT_MONITOR));
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// landsAt is the outer rectangle the window is expected to have after it is restored from the
// taskbar.
struct RestoreCase : NamedCase {
    bool optionOn;
    bool maximisedBefore;
    bool byPen;  // the screen in use is the touch's, not the mouse's
    std::optional<RECT> rememberedOnRight;
    RECT landsAt;
};

class WindowPlacementRestore : public testing::TestWithParam<RestoreCase> {};

TEST_P(WindowPlacementRestore, RestoredWindowGoesToItsRectangleOnTheScreenInUse) {
    const RestoreCase& c = GetParam();
    const auto result = winsim::runInChild([&c] {
        // In both cases the screen in use is RIGHT. By pen, the mouse stays on LEFT while
        // lastPenScreen says RIGHT; otherwise the mouse itself starts on RIGHT.
        startOnTwoMonitors(c.byPen ? LEFT : RIGHT);
        lastMoveWasPen = c.byPen;
        lastPenScreen = RIGHT;
        openOnCurrentWorkScreen = c.optionOn;
        // The hooks are installed on this thread, so deliverWinEvents hands the restore's
        // minimise-end event to the handler.
        Quorvane::Instance()->InstallWindowRepositioningHooks();
        winsim::Program program;
        const HWND window = program.createWindow("Tested", "Tested", ON_LEFT);
        if (c.maximisedBefore) {
            showOn(program, window, SW_MAXIMIZE);
        }
        showOn(program, window, SW_MINIMIZE);
        if (c.rememberedOnRight) {
            remember(RIGHT, window, *c.rememberedOnRight);
        }
        deliverWinEvents();

        showOn(program, window, SW_RESTORE);
        deliverWinEvents();
        settle(program);
        EXPECT_TRUE(windowRect(window) == c.landsAt) << windowRect(window);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

constexpr RECT REMEMBERED_ON_RIGHT{2100, 200, 2600, 500};

// A window maximised before it was minimised covers the whole RIGHT_MONITOR instead of its
// remembered rectangle. With nothing remembered, or with the option off, the window comes back
// where it was on the left.
INSTANTIATE_TEST_SUITE_P(
    Windows, WindowPlacementRestore,
    testing::Values(
        RestoreCase{{"ToTheRememberedRectangle"}, true, false, false, REMEMBERED_ON_RIGHT, REMEMBERED_ON_RIGHT},
        RestoreCase{{"ScreenInUseOfATouch"}, true, false, true, REMEMBERED_ON_RIGHT, REMEMBERED_ON_RIGHT},
        RestoreCase{{"MaximisedCoversTheScreenInUse"}, true, true, false, REMEMBERED_ON_RIGHT, RIGHT_MONITOR},
        RestoreCase{{"NothingRememberedStays"}, true, false, false, std::nullopt, ON_LEFT},
        RestoreCase{{"OptionOff"}, false, false, false, REMEMBERED_ON_RIGHT, ON_LEFT}),
    CaseName());

// A program that does not answer its messages cannot hold up the thread that
// restores its window: the move waits in the program's queue instead.
TEST(WindowPlacementRestore, HungProgramDoesNotHoldUpTheHookThread) {
    const auto result = winsim::runInChild([] {
        startOnTwoMonitors(RIGHT);
        winsim::Program program;
        const HWND window = program.createWindow("Tested", "Tested", ON_LEFT);
        remember(RIGHT, window, REMEMBERED_ON_RIGHT);
        std::atomic<bool> hung{false};
        std::atomic<bool> release{false};
        // The program's thread is kept inside a callback until release is set, so meanwhile it
        // answers no messages.
        std::thread hang([&] {
            program.run([&] {
                hung = true;
                while (!release) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                return LRESULT{0};
            });
        });
        // The program only counts as hung once the callback is running; calling the handler before
        // that would prove nothing.
        ASSERT_TRUE(waitUntil([&] { return hung.load(); }));

        // The handler is called directly on this thread and must return while the program hangs.
        // The window must not have moved yet.
        HandleWinMinimiseEndEvent(nullptr, EVENT_SYSTEM_MINIMIZEEND, window, OBJID_WINDOW, CHILDID_SELF, 0, 0);
        EXPECT_TRUE(windowRect(window) == ON_LEFT) << "not moved while the program hangs";
        release = true;
        hang.join();
        // After release, the queued move runs on the program's thread and the window lands at its
        // remembered rectangle.
        settle(program);
        EXPECT_TRUE(windowRect(window) == REMEMBERED_ON_RIGHT);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// With a taskbar at the top of the left monitor and at the left of the right
// one, the placement calls report workspace coordinates; what is remembered
// and restored is where the window really was on the screen.
TEST(WindowPlacementWorkArea, RectanglesStayInScreenCoordinatesUnderATaskbar) {
    // The left monitor's work area starts at y 40 and the right one's at x 1980. Placements on the
    // right read 60 less in x than the window's screen position, as the assertion below shows.
    const auto result = winsim::runInChild([] {
        startOn({monitorSpec(LEFT_MONITOR, 96, RECT{0, 40, 1920, 1080}),
                 monitorSpec(RIGHT_MONITOR, 96, RECT{1980, 0, 3200, 1024})},
                RIGHT);
        Quorvane::Instance()->InstallWindowRepositioningHooks();
        winsim::Program program;
        const HWND window = program.createWindow("Tested", "Tested", RECT{2100, 200, 2600, 500});
        ASSERT_TRUE(placementOf(window).rcNormalPosition == (RECT{2040, 200, 2540, 500})) << "workspace coordinates";
        // Recording converts back, so the entry is the screen rectangle 2100..2600, not the
        // placement's 2040..2540.
        EnumWindows(checkThenRecordPlacement, 0);
        EXPECT_TRUE(remembered(RIGHT, window) == (RECT{2100, 200, 2600, 500}));

        // The window is moved onto the left monitor, yet its restore from the taskbar still goes
        // to its RIGHT entry, because RIGHT is the screen in use.
        program.run([window] { return LRESULT{MoveWindow(window, 100, 140, 500, 300, TRUE)}; });
        showOn(program, window, SW_MINIMIZE);
        showOn(program, window, SW_RESTORE);
        deliverWinEvents();
        settle(program);
        EXPECT_TRUE(windowRect(window) == (RECT{2100, 200, 2600, 500})) << windowRect(window);

        showOn(program, window, SW_MINIMIZE);
        // y 45 lies 5 px inside the left work area, which starts at 40.
        remember(LEFT, window, RECT{300, 45, 800, 345});
        EnumWindows(setWindowPlacementsEnumWindowsProc, LEFT);
        // With the hooks out, the restore follows only the placement that retargeting wrote. An
        // exact landing at 300, 45 therefore shows that this placement was converted into
        // workspace coordinates.
        Quorvane::Instance()->UninstallWindowRepositioningHooks();
        showOn(program, window, SW_RESTORE);
        EXPECT_TRUE(windowRect(window) == (RECT{300, 45, 800, 345})) << windowRect(window);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace
