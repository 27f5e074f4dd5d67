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

// ---- Alt+Q ----

struct SwitchCase : scenario::NamedCase {
    Installation installation;
    int mice;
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
    testing::Values(SwitchCase{{"ClassicNoMouseTwoMonitors"}, Installation::Classic, 0, 2, false},
                    SwitchCase{{"ClassicOneMouseTwoMonitors"}, Installation::Classic, 1, 2, false},
                    SwitchCase{{"ClassicOneMouseThreeMonitors"}, Installation::Classic, 1, 3, false},
                    SwitchCase{{"ClassicOneMouseThreeMonitorsConfined"}, Installation::Classic, 1, 3, true},
                    SwitchCase{{"ClassicTwoMiceThreeMonitors"}, Installation::Classic, 2, 3, false},
                    SwitchCase{{"MultiNoMouseThreeMonitors"}, Installation::Multi, 0, 3, false},
                    SwitchCase{{"MultiOneMouseTwoMonitorsConfined"}, Installation::Multi, 1, 2, true},
                    SwitchCase{{"MultiOneMouseThreeMonitors"}, Installation::Multi, 1, 3, false},
                    SwitchCase{{"MultiTwoMiceTwoMonitors"}, Installation::Multi, 2, 2, false},
                    SwitchCase{{"MultiTwoMiceThreeMonitorsConfined"}, Installation::Multi, 2, 3, true}),
    scenario::CaseName());

// ---- Confinement across a display change ----

struct ChangeCase : scenario::NamedCase {
    Installation installation;
    int mice;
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
        ChangeCase{{"ClassicReorder"}, Installation::Classic, 1, reorderMonitors, LEFT_DEFAULT},
        ChangeCase{{"MultiOneMouseReorder"}, Installation::Multi, 1, reorderMonitors, LEFT_DEFAULT},
        ChangeCase{{"MultiTwoMiceReorder"}, Installation::Multi, 2, reorderMonitors, LEFT_DEFAULT},
        ChangeCase{{"ClassicMonitorAdded"}, Installation::Classic, 1, addMonitorOnTheLeftFirstInOrder,
                   {POINT{-1280 + 661, 517}, defaultSpotOf(0)}},
        ChangeCase{{"ClassicMonitorResized"}, Installation::Classic, 1, shrinkTheLeftMonitor, {POINT{320 + 821, 455}}},
        ChangeCase{{"ClassicScaleChanged"}, Installation::Classic, 1, changeTheRightMonitorsScale, LEFT_DEFAULT},
        ChangeCase{{"MultiTwoMiceScaleChanged"}, Installation::Multi, 2, changeTheRightMonitorsScale, LEFT_DEFAULT}),
    scenario::CaseName());

}  // namespace
