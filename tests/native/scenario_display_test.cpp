// The pointer's monitor on every installation type: the screen-switch macro,
// confinement across display changes, a DPI change before a window is
// placed, and a desktop with more monitors than the program tracks.
#include "scenario_support.h"

#include "input/rawMouse.h"

namespace {

using scenario::Installation;

// Where the pointer lands on a 1920 x 1080 monitor it has no memory of: right
// of the centre and a little below it.
POINT defaultSpotOf(LONG monitorLeft) {
    return POINT{monitorLeft + 981, 545};
}

HANDLE plugInKeyboard() {
    return winsim::addKeyboard("\\\\?\\HID#VID_04F2&PID_0112#keyboard");
}

std::vector<HANDLE> plugInMice(int count) {
    std::vector<HANDLE> mice;
    for (int i = 0; i < count; ++i) {
        mice.push_back(winsim::addMouse("\\\\?\\HID#VID_046D&PID_C0" + std::to_string(70 + i) + "#mouse"));
    }
    return mice;
}

void pressAltQ(HANDLE keyboard) {
    winsim::keyDown(keyboard, VK_MENU);
    winsim::keyPress(keyboard, 'Q');
    winsim::keyUp(keyboard, VK_MENU);
    scenario::settle();
}

std::string confinedOption(bool confined) {
    return confined ? "confine_mouse_to_current_screen=ON\n" : "";
}

// An installation type with the mice that are plugged in.
struct InstallationCase : scenario::NamedCase {
    Installation installation;
    int mice;
};

const auto ONE_MOUSE_AND_TWO_MICE =
    testing::Values(InstallationCase{{"ClassicOneMouse"}, Installation::Classic, 1},
                    InstallationCase{{"MultiOneMouse"}, Installation::Multi, 1},
                    InstallationCase{{"MultiTwoMice"}, Installation::Multi, 2});

// ---- Alt+Q ----

struct SwitchCase : InstallationCase {
    int monitors;
    bool confined;
};

class ScreenSwitchMacro : public testing::TestWithParam<SwitchCase> {};

// Alt+Q visits every monitor in turn: the ones the pointer has never been on
// at their default spot, and the first one where the mouse left it.
TEST_P(ScreenSwitchMacro, VisitsEveryMonitorAndComesBackWhereThePointerWas) {
    const SwitchCase& c = GetParam();
    scenario::Setup setup;
    setup.installation = c.installation;
    setup.options = confinedOption(c.confined);
    setup.monitors = c.monitors == 3 ? scenario::threeMonitors() : scenario::twoMonitors();
    scenario::run(setup, [&c] {
        const HANDLE keyboard = plugInKeyboard();
        const std::vector<HANDLE> mice = plugInMice(c.mice);
        scenario::moveEachMouse(mice);
        const POINT left = mice.empty() ? defaultSpotOf(0) : POINT{500, 400};
        if (!mice.empty()) {
            ASSERT_TRUE(scenario::moveTo(mice.back(), left)) << winsim::cursorPos();
        }

        for (int monitor = 1; monitor < c.monitors; ++monitor) {
            pressAltQ(keyboard);
            EXPECT_EQ(winsim::cursorPos(), defaultSpotOf(1920 * monitor)) << "monitor " << monitor;
        }
        pressAltQ(keyboard);
        EXPECT_EQ(winsim::cursorPos(), left);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Installations, ScreenSwitchMacro,
    testing::Values(SwitchCase{{{"ClassicNoMouseTwoMonitors"}, Installation::Classic, 0}, 2, false},
                    SwitchCase{{{"ClassicOneMouseTwoMonitors"}, Installation::Classic, 1}, 2, false},
                    SwitchCase{{{"ClassicOneMouseThreeMonitors"}, Installation::Classic, 1}, 3, false},
                    SwitchCase{{{"ClassicOneMouseThreeMonitorsConfined"}, Installation::Classic, 1}, 3, true},
                    SwitchCase{{{"ClassicTwoMiceThreeMonitors"}, Installation::Classic, 2}, 3, false},
                    SwitchCase{{{"MultiNoMouseThreeMonitors"}, Installation::Multi, 0}, 3, false},
                    SwitchCase{{{"MultiOneMouseTwoMonitorsConfined"}, Installation::Multi, 1}, 2, true},
                    SwitchCase{{{"MultiOneMouseThreeMonitors"}, Installation::Multi, 1}, 3, false},
                    SwitchCase{{{"MultiTwoMiceTwoMonitors"}, Installation::Multi, 2}, 2, false},
                    SwitchCase{{{"MultiTwoMiceThreeMonitorsConfined"}, Installation::Multi, 2}, 3, true}),
    scenario::CaseName());

// ---- Confinement across a display change ----

struct ChangeCase : InstallationCase {
    std::function<void()> change;
    // Where Alt+Q takes the pointer from the right monitor afterwards, in
    // turn, until it comes back: every monitor's default spot in its new place.
    std::vector<POINT> spotsElsewhere;
};

class ConfinementAcrossDisplayChange : public testing::TestWithParam<ChangeCase> {};

// The pointer stays on the monitor it was on and the next move goes on from
// where it stands; Alt+Q then visits the other monitors and comes back there.
TEST_P(ConfinementAcrossDisplayChange, LeavesThePointerOnItsMonitor) {
    const ChangeCase& c = GetParam();
    scenario::Setup setup;
    setup.installation = c.installation;
    setup.options = confinedOption(true);
    scenario::run(setup, [&c] {
        const HANDLE keyboard = plugInKeyboard();
        const std::vector<HANDLE> mice = plugInMice(c.mice);
        scenario::moveEachMouse(mice);
        pressAltQ(keyboard);
        ASSERT_TRUE(scenario::moveTo(mice.back(), POINT{2510, 400})) << winsim::cursorPos();

        c.change();
        scenario::settle();
        EXPECT_EQ(winsim::cursorPos(), (POINT{2510, 400}));
        winsim::mouseMove(mice.back(), 5, 0);
        scenario::settle();
        EXPECT_EQ(winsim::cursorPos(), (POINT{2515, 400}));

        for (const POINT spot : c.spotsElsewhere) {
            pressAltQ(keyboard);
            EXPECT_EQ(winsim::cursorPos(), spot);
        }
        pressAltQ(keyboard);
        EXPECT_EQ(winsim::cursorPos(), (POINT{2515, 400}));
    });
}

void reorderMonitors() {
    const std::vector<HMONITOR> before = winsim::monitors();
    winsim::setMonitorOrder({before[1], before[0]});
}

void addMonitorOnTheLeftFirstInOrder() {
    winsim::addMonitor(scenario::monitor(-1280, 0, 1280, 1024, "MONITOR\\FARLEFT3"), 0);
}

void shrinkTheLeftMonitor() {
    winsim::moveMonitor(winsim::monitors()[0], RECT{320, 0, 1920, 900});
}

void changeTheRightMonitorsScale() {
    winsim::setMonitorDpi(winsim::monitors()[1], 144);
}

const std::vector<POINT> LEFT_DEFAULT{defaultSpotOf(0)};

INSTANTIATE_TEST_SUITE_P(
    Changes, ConfinementAcrossDisplayChange,
    testing::Values(
        ChangeCase{{{"ClassicReorder"}, Installation::Classic, 1}, reorderMonitors, LEFT_DEFAULT},
        ChangeCase{{{"MultiOneMouseReorder"}, Installation::Multi, 1}, reorderMonitors, LEFT_DEFAULT},
        ChangeCase{{{"MultiTwoMiceReorder"}, Installation::Multi, 2}, reorderMonitors, LEFT_DEFAULT},
        ChangeCase{{{"ClassicMonitorAdded"}, Installation::Classic, 1}, addMonitorOnTheLeftFirstInOrder,
                   {POINT{-1280 + 661, 517}, defaultSpotOf(0)}},
        ChangeCase{{{"ClassicMonitorResized"}, Installation::Classic, 1}, shrinkTheLeftMonitor, {POINT{320 + 821, 455}}},
        ChangeCase{{{"ClassicScaleChanged"}, Installation::Classic, 1}, changeTheRightMonitorsScale, LEFT_DEFAULT},
        ChangeCase{{{"MultiTwoMiceScaleChanged"}, Installation::Multi, 2}, changeTheRightMonitorsScale, LEFT_DEFAULT}),
    scenario::CaseName());

// ---- A scale change, then windows placed ----

class PlacementAfterScaleChange : public testing::TestWithParam<InstallationCase> {};

RECT normalRectOf(HWND window) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    EXPECT_TRUE(GetWindowPlacement(window, &placement));
    return placement.rcNormalPosition;
}

RECT windowRectOf(HWND window) {
    RECT rect{};
    EXPECT_TRUE(GetWindowRect(window, &rect));
    return rect;
}

bool onRightMonitor(const RECT& r) {
    return r.left >= 1920 && r.right <= 3840 && r.top >= 0 && r.bottom <= 1080;
}

// A minimised window restores onto the monitor in use grown by the scale that
// monitor has now, and a window opened after a scale change still follows the
// pointer's monitor.
TEST_P(PlacementAfterScaleChange, WindowsFollowThePointerAtTheNewScale) {
    const InstallationCase& c = GetParam();
    scenario::Setup setup;
    setup.installation = c.installation;
    setup.options = "open_on_current_work_screen=ON\n";
    scenario::run(setup, [&c] {
        const std::vector<HANDLE> mice = plugInMice(c.mice);
        scenario::moveEachMouse(mice);
        winsim::Program notes;
        const HWND minimised = notes.createWindow("Notes", "notes", RECT{100, 100, 700, 500});
        notes.run([minimised] { return LRESULT{ShowWindow(minimised, SW_MINIMIZE)}; });
        scenario::settle();

        winsim::setMonitorDpi(winsim::monitors()[1], 144);
        scenario::settle();
        ASSERT_TRUE(scenario::moveTo(mice.back(), POINT{2500, 500})) << winsim::cursorPos();
        scenario::pause(100);
        winsim::mouseClick(mice.back());
        scenario::settle();
        const RECT restored = normalRectOf(minimised);
        EXPECT_TRUE(onRightMonitor(restored)) << restored;
        EXPECT_EQ(restored.right - restored.left, 900) << restored;
        EXPECT_EQ(restored.bottom - restored.top, 600) << restored;

        winsim::setMonitorDpi(winsim::monitors()[1], 120);
        scenario::settle();
        winsim::Program viewer;
        const HWND opened = viewer.createWindow("Viewer", "viewer", RECT{200, 200, 800, 600});
        scenario::settle();
        EXPECT_TRUE(onRightMonitor(windowRectOf(opened))) << windowRectOf(opened);
    });
}

INSTANTIATE_TEST_SUITE_P(Installations, PlacementAfterScaleChange, ONE_MOUSE_AND_TWO_MICE, scenario::CaseName());

// ---- A mouse that a display change left without a screen ----

struct HandOverCase : scenario::NamedCase {
    // How mouse A, which had no screen since the change, gets the pointer from B.
    std::function<void(HANDLE a, HANDLE b)> handOver;
};

class PointerTakenByAMouseWithoutScreen : public testing::TestWithParam<HandOverCase> {};

// The monitors swap places while mouse B holds the pointer on the right one;
// then mouse A takes the pointer there. A takes the screen under the pointer:
// a window opened next lands on it, and Alt+Q goes on to the other monitor.
TEST_P(PointerTakenByAMouseWithoutScreen, TakesTheScreenUnderThePointer) {
    const HandOverCase& c = GetParam();
    scenario::Setup setup;
    setup.options = "open_on_current_work_screen=ON\n";
    scenario::run(setup, [&c] {
        const HANDLE keyboard = plugInKeyboard();
        const std::vector<HANDLE> mice = plugInMice(2);
        scenario::moveEachMouse(mice);
        pressAltQ(keyboard);
        ASSERT_TRUE(scenario::moveTo(mice[1], POINT{2510, 400})) << winsim::cursorPos();
        reorderMonitors();
        scenario::settle();

        c.handOver(mice[0], mice[1]);
        scenario::settle();
        EXPECT_GE(winsim::cursorPos().x, 1920) << "the pointer stays on the right monitor";
        winsim::Program viewer;
        const HWND opened = viewer.createWindow("Viewer", "viewer", RECT{200, 200, 800, 600});
        scenario::settle();
        EXPECT_TRUE(onRightMonitor(windowRectOf(opened))) << windowRectOf(opened);
        pressAltQ(keyboard);
        EXPECT_EQ(winsim::cursorPos(), defaultSpotOf(0));
    });
}

INSTANTIATE_TEST_SUITE_P(
    HandOvers, PointerTakenByAMouseWithoutScreen,
    testing::Values(HandOverCase{{"OwnerUnplugged"}, [](HANDLE, HANDLE b) { winsim::removeDevice(b); }},
                    HandOverCase{{"OtherMouseMoves"}, [](HANDLE a, HANDLE) { winsim::mouseMove(a, 2, 0); }}),
    scenario::CaseName());

// ---- Decision records ----

class ManyClicks : public testing::TestWithParam<InstallationCase> {};

// The raw side keeps a verdict per press for the mouse hook for 50 ms; with
// one mouse no hook ever reads them, and yet they must not pile up.
TEST_P(ManyClicks, LeaveNoMoreThanTheLastVerdictBehind) {
    const InstallationCase& c = GetParam();
    scenario::Setup setup;
    setup.installation = c.installation;
    scenario::run(setup, [&c] {
        winsim::Program editor;
        const HWND window = editor.createWindow("Editor", "notes", RECT{100, 100, 900, 700});
        const std::vector<HANDLE> mice = plugInMice(c.mice);
        scenario::moveEachMouse(mice);
        ASSERT_TRUE(scenario::moveTo(mice.back(), POINT{500, 400})) << winsim::cursorPos();

        constexpr size_t CLICKS = 200;
        // 60 ms apart: whatever a click starts (a foreground check sleeps 50 ms)
        // is over before the next one, as it would be in real time.
        for (size_t i = 0; i < CLICKS; ++i) {
            winsim::mouseClick(mice.back());
            scenario::pause(60);
        }
        // Every verdict so far is older than 50 ms when the last click's is made.
        scenario::pause(60);
        winsim::mouseClick(mice.back());
        scenario::settle();
        EXPECT_EQ(scenario::clicksOn(window), CLICKS + 1);
        EXPECT_LE(mouseDecisionRecordCount(), 1u);
    });
}

INSTANTIATE_TEST_SUITE_P(Installations, ManyClicks, ONE_MOUSE_AND_TWO_MICE, scenario::CaseName());

// ---- More monitors than the screen table holds ----

// Sixty-four monitors in a row and a sixty-fifth below the first: the table
// holds the first 64, but no other program confines the pointer, so
// confinement still works.
TEST(MoreMonitorsThanTheTable, ConfinementStillHoldsThePointer) {
    scenario::Setup setup;
    setup.installation = Installation::Classic;
    setup.options = confinedOption(true);
    setup.monitors.clear();
    for (int i = 0; i < 64; ++i) {
        setup.monitors.push_back(scenario::monitor(640 * i, 0, 640, 480, "MONITOR\\ROW" + std::to_string(i)));
    }
    setup.monitors.push_back(scenario::monitor(0, 480, 640, 480, "MONITOR\\BELOW"));
    scenario::run(setup, [] {
        const HANDLE mouse = plugInMice(1).front();
        ASSERT_TRUE(scenario::moveTo(mouse, POINT{600, 240})) << winsim::cursorPos();
        for (int i = 0; i < 3; ++i) {
            winsim::mouseMove(mouse, 40, 0);
            scenario::settle();
        }
        EXPECT_EQ(winsim::cursorPos(), (POINT{638, 240}));
    });
}

}  // namespace
