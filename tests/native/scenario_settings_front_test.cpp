// The user asks for the settings window while it is open but out of sight,
// behind another program's topmost window or minimised: a second start of the
// program, or Configure in the tray menu, brings it back and to the front,
// with the keyboard, under Windows' foreground rules.
#include "scenario_support.h"

#include "ui/settingsWindow.h"
#include "ui/tray.h"

#include <memory>

namespace {

using scenario::Installation;

// A window of another program that the user works in, in the topmost band
// as some programs put theirs. Made during the scenario, so it lives in a
// static.
struct UserWindow {
    std::unique_ptr<winsim::Program> program;
    HWND window = nullptr;
};

UserWindow& editor() {
    static auto* made = new UserWindow;
    return *made;
}

enum class OutOfSight { BehindATopmostWindow, Minimised };
enum class Ask { SecondStart, SecondStartWithShowconfig, TrayConfigure };

struct FrontCase : scenario::NamedCase {
    Installation installation;
    int mice;
    OutOfSight where;
    Ask how;
    bool strict;  // Windows' foreground rules, or none as under Wine
};

POINT centreOf(HWND window) {
    const RECT r = winsim::windowInfo(window).rect;
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The user opens the settings window from the tray icon, then puts it out of
// sight; another program's window is in front with the keyboard.
HWND openThenPutOutOfSight(OutOfSight where) {
    scenario::clickTrayIcon();
    // Its thread may come after the desktop has settled.
    if (!scenario::waitUntil([] { return guiWnd.load() != nullptr; })) {
        ADD_FAILURE() << "the tray icon opened no settings window";
        return nullptr;
    }
    scenario::settle();
    const HWND settings = guiWnd;
    if (where == OutOfSight::Minimised) {
        scenario::minimiseFromTaskbar(settings);
    }
    editor().program = std::make_unique<winsim::Program>();
    const RECT over = winsim::windowInfo(settings).rect;
    editor().window = editor().program->createWindow("UserApp", "notes",
                                                     {over.left + 50, over.top + 50, over.right, over.bottom},
                                                     WS_OVERLAPPEDWINDOW | WS_VISIBLE, WS_EX_TOPMOST);
    scenario::settle();
    EXPECT_EQ(winsim::foregroundWindow(), editor().window);
    if (where == OutOfSight::BehindATopmostWindow) {
        EXPECT_EQ(winsim::windowAt(centreOf(settings)), editor().window) << "the settings window is not covered";
    }
    return settings;
}

void ask(Ask how) {
    switch (how) {
    case Ask::SecondStart: EXPECT_EQ(scenario::startAgain(), 0); break;
    case Ask::SecondStartWithShowconfig: EXPECT_EQ(scenario::startAgain("Quorvane.exe showconfig"), 0); break;
    case Ask::TrayConfigure: scenario::chooseFromTrayMenu(TRAY_CONFIGURE); break;
    }
}

class SettingsWindowAskedFor : public testing::TestWithParam<FrontCase> {};

TEST_P(SettingsWindowAskedFor, ComesBackToTheFrontWithTheKeyboard) {
    const FrontCase& c = GetParam();
    scenario::Setup setup;
    setup.installation = c.installation;
    setup.strictForeground = c.strict;
    scenario::run(setup, [&c] {
        scenario::moveEachMouse(scenario::plugInMice(c.mice));
        const HWND settings = openThenPutOutOfSight(c.where);
        ASSERT_NE(settings, nullptr);

        ask(c.how);
        // A second start only hands the request over: the program acts on it
        // a moment later, which the desktop's settling may not wait for.
        scenario::waitUntil([settings] { return winsim::foregroundWindow() == settings; }, 5000);
        scenario::settle();
        EXPECT_EQ(winsim::windowsOfClass(SETTINGS_WINDOW_CLASS), std::vector<HWND>{settings}) << "no second window";
        const winsim::WindowInfo shown = winsim::windowInfo(settings);
        EXPECT_TRUE(shown.visible);
        EXPECT_FALSE(shown.minimized);
        EXPECT_EQ(winsim::foregroundWindow(), settings);
        EXPECT_EQ(winsim::windowAt(centreOf(settings)), settings) << "still covered";
        EXPECT_EQ(winsim::focusOf(shown.threadId), settings);
        EXPECT_EQ(winsim::focusOf(editor().program->threadId()), nullptr) << "the editor still has the keyboard";
    });
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SettingsWindowAskedFor,
    testing::Values(
        FrontCase{{"BehindSecondStartClassic"}, Installation::Classic, 1, OutOfSight::BehindATopmostWindow,
                  Ask::SecondStart, true},
        FrontCase{{"BehindConfigureMultiTwoMice"}, Installation::Multi, 2, OutOfSight::BehindATopmostWindow,
                  Ask::TrayConfigure, true},
        FrontCase{{"MinimisedShowconfigMultiNoMouse"}, Installation::Multi, 0, OutOfSight::Minimised,
                  Ask::SecondStartWithShowconfig, true},
        FrontCase{{"MinimisedConfigureClassic"}, Installation::Classic, 1, OutOfSight::Minimised,
                  Ask::TrayConfigure, true},
        FrontCase{{"BehindSecondStartWineRules"}, Installation::Multi, 1, OutOfSight::BehindATopmostWindow,
                  Ask::SecondStart, false}),
    scenario::CaseName());

}  // namespace
