// The Alt macros of the keyboard hook: Alt+Q moves the current mouse to the
// next screen of the cycle, Alt+Shift+T switches the program off and on.
#include "keyboard_test_support.h"
#include "monitors_test_support.h"
#include "scenario_support.h"

#include "input/screens.h"
#include "ui/settingsWindow.h"

namespace {

using keyboardtest::flushKeys;
using keyboardtest::messagesFor;
using keyboardtest::runScene;
using keyboardtest::Scene;
using keyboardtest::waitUntil;

// The points remembered for mouse 0 on screens 0 and 1. Each Alt+Q puts the cursor on the point
// stored for the screen it lands on.
constexpr POINT ON_LEFT{400, 300};
constexpr POINT ON_RIGHT{2500, 500};

// Scene setup: mouse 0 starts on screen 0 with the cursor at ON_LEFT, so the first Alt+Q is
// expected to land at ON_RIGHT.
void rememberPoints() {
    lastMouseMoved = 0;
    onScreen[0] = 0;
    screenLastMouse[0][0] = ON_LEFT;
    screenLastMouse[0][1] = ON_RIGHT;
    SetCursorPos(ON_LEFT.x, ON_LEFT.y);
}

// Alt held, then the keys of `chord` pressed and released in reverse order.
void altChord(HANDLE keyboard, std::initializer_list<WORD> chord) {
    winsim::keyDown(keyboard, VK_MENU);
    for (WORD vk : chord) {
        winsim::keyDown(keyboard, vk);
    }
    // Releasing in reverse order means {VK_SHIFT, 'Q'} runs Shift down, Q down, Q up, Shift up,
    // all inside the Alt press.
    for (auto vk = std::rbegin(chord); vk != std::rend(chord); ++vk) {
        winsim::keyUp(keyboard, *vk);
    }
    winsim::keyUp(keyboard, VK_MENU);
}

TEST(KeyboardScreenSwitchMacro, AltQMovesTheCurrentMouseToTheNextScreenAndSwallowsTheKey) {
    const auto result = runScene([](Scene& scene) {
        altChord(scene.keyboardA, {'Q'});
        EXPECT_EQ(onScreen[0], 1);
        EXPECT_EQ(winsim::cursorPos(), ON_RIGHT);
        flushKeys(scene.keyboardA, scene.windowA);
        // Both the Q down and the Q up must be held back from the window, even though only the
        // key-down triggers the move.
        EXPECT_EQ(messagesFor(scene.windowA, WM_SYSKEYDOWN, 'Q'), 0u);
        EXPECT_EQ(messagesFor(scene.windowA, WM_SYSKEYUP, 'Q'), 0u) << "two keyboards: the key-up goes too";

        // With two screens, a second Alt+Q takes screen 1 back to 0.
        altChord(scene.keyboardA, {'Q'});
        EXPECT_EQ(onScreen[0], 0) << "the cycle wraps";
        EXPECT_EQ(winsim::cursorPos(), ON_LEFT);

        // With Ctrl or Shift also held, the macro does not fire. Both Q key-downs reach the
        // window, counted as either WM_KEYDOWN or WM_SYSKEYDOWN, for a total of 2.
        altChord(scene.keyboardA, {VK_CONTROL, 'Q'});
        altChord(scene.keyboardA, {VK_SHIFT, 'Q'});
        EXPECT_EQ(onScreen[0], 0) << "Alt+Ctrl+Q and Alt+Shift+Q are other keys";
        flushKeys(scene.keyboardA, scene.windowA);
        EXPECT_EQ(messagesFor(scene.windowA, WM_KEYDOWN, 'Q') + messagesFor(scene.windowA, WM_SYSKEYDOWN, 'Q'), 2u);
    }, rememberPoints);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(KeyboardScreenSwitchMacro, WithThePointerClippedNothingMovesButTheKeyIsStillSwallowed) {
    const auto result = runScene([](Scene& scene) {
        const RECT clip{0, 0, 800, 600};
        // Another program clips the cursor to the left area, so the move is skipped. The chord is
        // still consumed rather than passed on.
        winsim::clipCursorByOtherProgram(&clip);
        altChord(scene.keyboardA, {'Q'});
        EXPECT_EQ(onScreen[0], 0);
        EXPECT_EQ(winsim::cursorPos(), ON_LEFT);
        flushKeys(scene.keyboardA, scene.windowA);
        EXPECT_EQ(messagesFor(scene.windowA, WM_SYSKEYDOWN, 'Q'), 0u);
    }, rememberPoints);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

struct SkipCase : coretest::NamedCase {
    // Each order value pairs with the id at the same index in the list built during setup.
    std::vector<int32_t> orders;  // by monitor: left, middle, right
    int32_t expectedStep;         // screens moved on from the start
};

class KeyboardScreenSkip : public testing::TestWithParam<SkipCase> {};

// A monitor ordered 0 is left out of the cycle; with every other monitor
// left out the pointer stays on its screen.
TEST_P(KeyboardScreenSkip, MonitorsOrderedZeroAreSkipped) {
    const SkipCase c = GetParam();
    const auto result = runScene([&c](Scene& scene) {
        const int32_t start = onScreen[0];
        altChord(scene.keyboardA, {'Q'});
        // For MiddleSkipped, the start is the screen before the middle one. The next screen is the
        // middle one, ordered 0 and skipped, so the pointer lands two on: (start + 2) % 3. For
        // AllOthersSkipped the step is 0.
        EXPECT_EQ(onScreen[0], (start + c.expectedStep) % 3);
    }, [&c] {
        const std::vector<std::string> ids{"MONITOR\\LEFT0001", "MONITOR\\MIDL0002", "MONITOR\\RGHT0003"};
        for (size_t i = 0; i < ids.size(); ++i) {
            // Ordering entries must be in place before checkMonitors runs, so that the screens
            // ordered 0 are known when the cycle is built.
            monitorOrdering.emplace_back(ids[i], c.orders[i]);
        }
        winsim::setMonitors({monitorAt(0, 0, 1920, 1080, std::vector{ids[0]}),
                             monitorAt(1920, 0, 1920, 1080, std::vector{ids[1]}),
                             monitorAt(3840, 0, 1920, 1080, std::vector{ids[2]})});
        monitorRects.update();
        checkMonitors();
        lastMouseMoved = 0;
        // The screen just before the middle monitor in the cycle.
        const std::vector<std::string> screens = screenIds();
        // Finds the middle monitor's position in the screen order. For example, a middle at 1
        // gives a start of 0, and a middle at 0 gives a start of 2.
        const auto middle = std::find(screens.begin(), screens.end(), ids[1]) - screens.begin();
        onScreen[0] = static_cast<int32_t>((middle + 2) % 3);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Orders, KeyboardScreenSkip,
                         testing::Values(SkipCase{{"MiddleSkipped"}, {1, 0, 2}, 2},
                                         SkipCase{{"AllOthersSkipped"}, {0, 0, 0}, 0}),
                         coretest::CaseName());

TEST(KeyboardPauseMacro, AltShiftTSwitchesOffAndOnAgainAndIsSwallowed) {
    const auto result = runScene([](Scene& scene) {
        // Starting from -1, the check that currentMouse becomes 0 shows that pausing sets it.
        currentMouse = -1;
        altChord(scene.keyboardA, {VK_SHIFT, 'T'});
        EXPECT_TRUE(programPaused);
        EXPECT_EQ(currentMouse, 0);
        flushKeys(scene.keyboardA, scene.windowA);
        EXPECT_EQ(messagesFor(scene.windowA, WM_SYSKEYDOWN, 'T'), 0u);

        altChord(scene.keyboardA, {'Q'});
        EXPECT_EQ(onScreen[0], 1) << "the screen switch works while paused";

        // The second Alt+Shift+T resumes the program. The mouse hook returns later, so the test
        // polls for it.
        altChord(scene.keyboardA, {VK_SHIFT, 'T'});
        EXPECT_FALSE(programPaused) << "the keyboard hook stays while paused";
        EXPECT_TRUE(waitUntil([] { return Quorvane::Instance()->mouseHook != nullptr; }))
            << "resuming re-installed the hooks";

        // With the macro disabled, Alt+Shift+T is an ordinary key: the program stays running and
        // one WM_SYSKEYDOWN for T reaches the window.
        enablePauseMacro = false;
        altChord(scene.keyboardA, {VK_SHIFT, 'T'});
        EXPECT_FALSE(programPaused);
        flushKeys(scene.keyboardA, scene.windowA);
        EXPECT_EQ(messagesFor(scene.windowA, WM_SYSKEYDOWN, 'T'), 1u) << "an ordinary key with the macro off";
    }, rememberPoints);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}


// ---- From a physical keyboard, on the program as started ----

struct AltFlagCase : scenario::NamedCase {
    scenario::Installation installation;
    bool altDownFlag;  // false: Alt shows only in its key state, as under Wine
};

class AltMacrosAsTyped : public testing::TestWithParam<AltFlagCase> {};

void crossToTheRightMonitor(HANDLE mouse) {
    // Moves right 40 px per step, for at most 100 steps (4000 px), until x reaches the right
    // monitor at 1920. It settles and advances 8 ms after each step.
    for (int step = 0; step < 100 && winsim::cursorPos().x < 1920; ++step) {
        winsim::mouseMove(mouse, 40, 0);
        scenario::settle();
        winsim::advance(8);
    }
    EXPECT_GE(winsim::cursorPos().x, 1920);
}

// The settings window's on/off checkbox shows whether the program is switched on.
bool toggleShowsOn() {
    return winsim::windowInfo(GetDlgItem(guiWnd, IDC_ON_OFF_TOGGLE)).check == BST_CHECKED;
}

TEST_P(AltMacrosAsTyped, AltShiftTSwitchesOffAndOnAndAltQMovesThePointerOn) {
    const AltFlagCase& c = GetParam();
    scenario::Setup setup;
    setup.installation = c.installation;
    scenario::run(setup, [] {
        winsim::Program editor;
        const HWND window = editor.createWindow("Editor", "notes", RECT{100, 100, 900, 700});
        const HANDLE mouse = winsim::addMouse("\\\\?\\HID#VID_046D&PID_C077#mouse");
        const HANDLE keyboard = winsim::addKeyboard("\\\\?\\HID#VID_04F2&PID_0112#keyboard");
        scenario::moveEachMouse({mouse});
        // The mouse leaves a remembered point on each monitor.
        crossToTheRightMonitor(mouse);
        ASSERT_TRUE(scenario::moveTo(mouse, POINT{500, 400}));
        winsim::mouseClick(mouse);
        scenario::openSettingsWindow();
        ASSERT_TRUE(toggleShowsOn());

        scenario::altChord(keyboard, 'T', true);
        EXPECT_FALSE(toggleShowsOn()) << "switched off";
        scenario::altChord(keyboard, 'T', true);
        EXPECT_TRUE(toggleShowsOn()) << "switched on again";

        // The first Alt+Q sends the pointer to the point it left on the right monitor, and the
        // second one brings it back.
        scenario::altChord(keyboard, 'Q', false);
        EXPECT_GE(winsim::cursorPos().x, 1920) << "on the right monitor: " << winsim::cursorPos();
        scenario::altChord(keyboard, 'Q', false);
        EXPECT_LT(winsim::cursorPos().x, 1920) << "back on the left monitor: " << winsim::cursorPos();
        // Every T and Q of the chords must be swallowed, so none of them may appear among the
        // editor window's keys.
        for (const WPARAM key : scenario::keysOn(window)) {
            EXPECT_TRUE(key != 'T' && key != 'Q') << "a macro key reached the window";
        }
    }, [&c] {
        winsim::InputSettings input = winsim::inputSettings();
        // With the flag off, Alt is visible only in the key state, and the macros must fire in
        // both cases.
        input.altDownInKeyHookFlags = c.altDownFlag;
        winsim::setInputSettings(input);
    });
}

// Two installations times two Alt flag settings give four cases.
INSTANTIATE_TEST_SUITE_P(
    Flags, AltMacrosAsTyped,
    testing::Values(AltFlagCase{{"ClassicWindows"}, scenario::Installation::Classic, true},
                    AltFlagCase{{"ClassicWine"}, scenario::Installation::Classic, false},
                    AltFlagCase{{"MultiWindows"}, scenario::Installation::Multi, true},
                    AltFlagCase{{"MultiWine"}, scenario::Installation::Multi, false}),
    scenario::CaseName());

}  // namespace
