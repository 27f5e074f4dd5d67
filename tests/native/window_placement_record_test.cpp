// Remembering each captioned window's restore rectangle on the screen that
// holds it, forgetting it when the window is destroyed, and the three hooks
// that feed both.
#include "window_placement_test_support.h"

namespace {

using namespace placementtest;

// An accessible part of a window rather than the window itself.
constexpr LONG CARET_OBJECT = -8;

struct RecordCase : NamedCase {
    RECT rect;
    DWORD style;
    DWORD exStyle;
    int32_t screen;  // where it is remembered; NO_SCREEN: nowhere
};

class WindowPlacementRecord : public testing::TestWithParam<RecordCase> {};

TEST_P(WindowPlacementRecord, EnumerationRemembersCaptionedWindowsBySize) {
    const RecordCase& c = GetParam();
    const auto result = winsim::runInChild([&c] {
        startOnTwoMonitors(LEFT);
        winsim::Program program;
        const HWND window = program.createWindow("Tested", "Tested", c.rect, c.style, c.exStyle);
        EnumWindows(checkThenRecordPlacement, 0);
        for (int32_t screen : {LEFT, RIGHT}) {
            const std::optional<RECT> kept = remembered(screen, window);
            EXPECT_EQ(kept.has_value(), screen == c.screen) << "screen " << screen;
            if (kept) {
                EXPECT_TRUE(*kept == c.rect) << *kept;
            }
        }
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

constexpr DWORD VISIBLE = WS_OVERLAPPEDWINDOW | WS_VISIBLE;

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowPlacementRecord,
    testing::Values(RecordCase{{"Ordinary"}, {100, 100, 700, 500}, VISIBLE, 0, LEFT},
                    RecordCase{{"NarrowAt60"}, {100, 100, 160, 500}, VISIBLE, 0, NO_SCREEN},
                    RecordCase{{"LowAt60"}, {100, 100, 500, 160}, VISIBLE, 0, NO_SCREEN},
                    RecordCase{{"Smallest61By61"}, {100, 100, 161, 161}, VISIBLE, 0, LEFT},
                    // The point a third of the way in decides: x = 1800 + 600 / 3.
                    RecordCase{{"StraddlingGoesByItsFirstThird"}, {1800, 100, 2400, 500}, VISIBLE, 0, RIGHT},
                    RecordCase{{"HiddenCounts"}, {2000, 100, 2600, 500}, WS_OVERLAPPEDWINDOW, 0, RIGHT},
                    RecordCase{{"ToolWindow"}, {100, 100, 700, 500}, VISIBLE, WS_EX_TOOLWINDOW, NO_SCREEN},
                    RecordCase{{"NeverActivated"}, {100, 100, 700, 500}, VISIBLE, WS_EX_NOACTIVATE, NO_SCREEN},
                    RecordCase{{"PopupWithoutCaption"}, {100, 100, 700, 500}, WS_POPUP | WS_VISIBLE, 0, NO_SCREEN},
                    RecordCase{{"OffEveryScreen"}, {-5000, 100, -4400, 500}, VISIBLE, 0, NO_SCREEN}),
    CaseName());

// The end of a move or resize remembers the window again, on its new screen;
// the earlier screen keeps what it had.
TEST(WindowPlacementRecord, MoveEndRemembersTheWindowWhereItWasPut) {
    const auto result = winsim::runInChild([] {
        startOnTwoMonitors(LEFT);
        winsim::Program program;
        const HWND window = program.createWindow("Tested", "Tested", RECT{100, 100, 700, 500});
        EnumWindows(checkThenRecordPlacement, 0);
        program.run([window] { return LRESULT{MoveWindow(window, 2100, 150, 500, 300, TRUE)}; });

        HandleWinMoveSizeEndEvent(nullptr, EVENT_SYSTEM_MOVESIZEEND, window, OBJID_CLIENT, CHILDID_SELF, 0, 0);
        EXPECT_FALSE(remembered(RIGHT, window)) << "only the window object counts while the option is on";
        HandleWinMoveSizeEndEvent(nullptr, EVENT_SYSTEM_MOVESIZEEND, window, OBJID_WINDOW, CHILDID_SELF, 0, 0);
        EXPECT_TRUE(remembered(RIGHT, window) == (RECT{2100, 150, 2600, 450}));
        EXPECT_TRUE(remembered(LEFT, window) == (RECT{100, 100, 700, 500}));
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Destroy events for parts of a live window leave its rectangles alone; the
// window's own destruction forgets it on every screen.
TEST(WindowPlacementRecord, OnlyTheWindowsOwnDestructionForgetsIt) {
    const auto result = winsim::runInChild([] {
        startOnTwoMonitors(LEFT);
        Quorvane::Instance()->InstallWindowRepositioningHooks();
        winsim::Program browser;
        const HWND window = browser.createWindow("Browser", "Pages", RECT{100, 100, 700, 500});
        deliverWinEvents();
        remember(LEFT, window, RECT{100, 100, 700, 500});
        remember(RIGHT, window, RECT{2000, 100, 2600, 500});

        HandleWinCreateDestroyWindowEvent(nullptr, EVENT_OBJECT_DESTROY, window, CARET_OBJECT, CHILDID_SELF, 0, 0);
        HandleWinCreateDestroyWindowEvent(nullptr, EVENT_OBJECT_DESTROY, window, OBJID_WINDOW, 7, 0, 0);
        EXPECT_TRUE(remembered(LEFT, window));
        EXPECT_TRUE(remembered(RIGHT, window));

        browser.run([window] { return LRESULT{DestroyWindow(window)}; });
        deliverWinEvents();
        EXPECT_FALSE(remembered(LEFT, window));
        EXPECT_FALSE(remembered(RIGHT, window));
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// The hooks go in once, on the calling thread, and come out with their
// handles cleared, so a later install is never a second set.
TEST(WindowPlacementHooks, InstallTwiceIsOneSetAndUninstallClearsIt) {
    const auto result = winsim::runInChild([] {
        Quorvane& app = *Quorvane::Instance();
        app.InstallWindowRepositioningHooks();
        app.InstallWindowRepositioningHooks();
        EXPECT_EQ(winsim::winEventHookCount(GetCurrentThreadId()), 3u);
        for (const HWINEVENTHOOK hook : {app.createDestroyHook.load(), app.moveSizeEndHook.load(),
                                         app.minimiseEndHook.load()}) {
            EXPECT_NE(hook, nullptr);
        }
        app.UninstallWindowRepositioningHooks();
        EXPECT_EQ(winsim::winEventHookCount(GetCurrentThreadId()), 0u);
        for (const HWINEVENTHOOK hook : {app.createDestroyHook.load(), app.moveSizeEndHook.load(),
                                         app.minimiseEndHook.load()}) {
            EXPECT_EQ(hook, nullptr);
        }
        EXPECT_TRUE(winsim::misuseLog().empty());
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace
