// The plainest day at the desk, on every installation type: the program
// starts, the user moves a mouse onto another program's window, clicks and
// types, and everything lands where it would without the program.
#include "scenario_support.h"

namespace {

// Most cases keep both mouse and keyboard raw input StillQueued; only the last case uses
// HandledFirst.
struct InstallationCase : scenario::NamedCase {
    scenario::Installation installation;
    int mice;
    winsim::RawTiming rawTiming = winsim::RawTiming::StillQueued;
};

class PlainUse : public testing::TestWithParam<InstallationCase> {};

TEST_P(PlainUse, PointerClickAndKeyLandOnTheWindowUnderThePointer) {
    const InstallationCase& c = GetParam();
    scenario::Setup setup;
    setup.installation = c.installation;
    setup.mouseRawTiming = setup.keyboardRawTiming = c.rawTiming;
    // The editor window exists before any device is added, and every mouse moves once before the
    // last one is placed at (500, 400), inside the window's rectangle.
    scenario::run(setup, [&c] {
        winsim::Program editor;
        const HWND window = editor.createWindow("Editor", "notes", RECT{100, 100, 900, 700});
        std::vector<HANDLE> mice;
        for (int i = 0; i < c.mice; ++i) {
            // Device names differ only by their product id: mouse 0 is PID_C070 and mouse 1 is
            // PID_C071.
            mice.push_back(winsim::addMouse("\\\\?\\HID#VID_046D&PID_C0" + std::to_string(70 + i) + "#mouse"));
        }
        const HANDLE keyboard = winsim::addKeyboard("\\\\?\\HID#VID_04F2&PID_0112#keyboard");
        scenario::moveEachMouse(mice);

        ASSERT_TRUE(scenario::moveTo(mice.back(), POINT{500, 400})) << winsim::cursorPos();
        winsim::mouseClick(mice.back());
        // Settling after the click and again after the key press lets each event reach the editor
        // before it is counted.
        scenario::settle();
        EXPECT_EQ(scenario::clicksOn(window), 1u);
        winsim::keyPress(keyboard, 'A');
        scenario::settle();
        EXPECT_EQ(scenario::keysOn(window), std::vector<WPARAM>{'A'});
        // The click also has to bring the editor to the foreground, as it would without the
        // program.
        EXPECT_EQ(winsim::foregroundWindow(), window);
    });
}

// With two mice, the test moves the last mouse added, after the first one has already moved.
INSTANTIATE_TEST_SUITE_P(Installations, PlainUse,
                         testing::Values(InstallationCase{{"ClassicOneMouse"}, scenario::Installation::Classic, 1},
                                         InstallationCase{{"MultiOneMouse"}, scenario::Installation::Multi, 1},
                                         InstallationCase{{"MultiTwoMice"}, scenario::Installation::Multi, 2},
                                         InstallationCase{{"MultiTwoMiceRawFirst"}, scenario::Installation::Multi, 2,
                                                          winsim::RawTiming::HandledFirst}),
                         scenario::CaseName());

}  // namespace
