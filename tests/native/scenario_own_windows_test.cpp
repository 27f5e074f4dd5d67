// The program's own windows stay out of the user's way: while the receivers
// start, while the on/off notification shows and goes, after the tray menu
// and after a pairing click on the overlay, the user's window keeps the
// activation and the keyboard focus; and every mouse has exactly one pair of
// ghost windows, whatever comes and goes.
#include "scenario_support.h"

#include "ui/settingsWindow.h"

#include <memory>

namespace {

using scenario::Installation;

constexpr char GHOST_CLASS[] = "QuorvaneGhostPointer";
constexpr char NOTIFICATION_CLASS_NAME[] = "QuorvaneNotification";
constexpr char OVERLAY_CLASS_NAME[] = "QuorvaneAssignmentOverlay";
constexpr char SETTINGS_CLASS_NAME[] = "QuorvaneConfig";

// The raw-input receivers' and ghost pointers' extended style, as laid out.
constexpr DWORD HIDDEN_EX_STYLE = 0x080800A8;
// The tray menu's "Disable" item.
constexpr int DISABLE = 5;

// A window of another program that the user works in. Made before the
// program starts when the scenario asks for it, so it lives in a static.
struct UserWindow {
    std::unique_ptr<winsim::Program> program;
    HWND window = nullptr;

    void open(const char* title, RECT rect) {
        program = std::make_unique<winsim::Program>();
        window = program->createWindow("UserApp", title, rect);
    }
    // In front, with the keyboard focus.
    bool active() const {
        return winsim::foregroundWindow() == window && winsim::focusOf(program->threadId()) == window;
    }
};

UserWindow& editor() {
    static auto* made = new UserWindow;
    return *made;
}

// The two ways a desktop can treat a program that asks for the foreground:
// Windows' foreground-lock rules, or none at all as under Wine.
struct ForegroundCase : scenario::NamedCase {
    bool strict;
};

const ForegroundCase FOREGROUND_RULES[] = {{{"WindowsRules"}, true}, {{"WineRules"}, false}};

size_t windowsOf(const char* className) {
    return winsim::windowsOfClass(className).size();
}

bool tookTheForeground(HWND window) {
    const auto changes = winsim::foregroundChanges();
    return std::find(changes.begin(), changes.end(), window) != changes.end();
}

// The notification came after `switched`, stayed about a second and went,
// and never took the foreground.
void expectOneNotificationOfASecond(int64_t switched) {
    const auto lives = winsim::windowLives(NOTIFICATION_CLASS_NAME);
    ASSERT_EQ(lives.size(), 1u);
    EXPECT_GE(lives[0].shownAt, switched);
    ASSERT_GE(lives[0].destroyedAt, 0) << "still there";
    EXPECT_GE(lives[0].destroyedAt - lives[0].shownAt, 900);
    EXPECT_LE(lives[0].destroyedAt - lives[0].shownAt, 1100);
    EXPECT_FALSE(tookTheForeground(lives[0].hwnd));
}

// ---- While the receivers start ----

struct StartCase : scenario::NamedCase {
    Installation installation;
    bool strict;
};

class StartUp : public testing::TestWithParam<StartCase> {};

TEST_P(StartUp, TheUsersWindowKeepsTheFocusWhileTheReceiversAndGhostsAreMade) {
    const StartCase& c = GetParam();
    scenario::Setup setup;
    setup.installation = c.installation;
    setup.strictForeground = c.strict;
    scenario::run(
        setup,
        [] {
            EXPECT_TRUE(editor().active()) << "after start-up";
            for (const char* receiver : {"QuorvaneRawInput_mouse", "QuorvaneRawInput_keyboard"}) {
                const auto windows = winsim::windowsOfClass(receiver);
                ASSERT_EQ(windows.size(), 1u) << receiver;
                const winsim::WindowInfo info = winsim::windowInfo(windows[0]);
                EXPECT_EQ(info.style, static_cast<DWORD>(WS_POPUP | WS_VISIBLE)) << receiver;
                EXPECT_EQ(info.exStyle, HIDDEN_EX_STYLE) << receiver;
                EXPECT_EQ(info.rect, (RECT{-100, -100, -68, -68})) << receiver;
            }
            const HANDLE first = winsim::addMouse("\\\\?\\HID#VID_046D&PID_C077#first");
            const HANDLE second = winsim::addMouse("\\\\?\\HID#VID_093A&PID_2510#second");
            scenario::moveEachMouse({first, second});
            EXPECT_TRUE(editor().active()) << "after the mice registered and got their pointers";
            for (const HWND ghost : winsim::windowsOfClass(GHOST_CLASS)) {
                EXPECT_EQ(winsim::windowInfo(ghost).exStyle, HIDDEN_EX_STYLE);
            }
        },
        [] { editor().open("notes", RECT{100, 100, 900, 700}); });
}

INSTANTIATE_TEST_SUITE_P(
    Installations, StartUp,
    testing::Values(StartCase{{"ClassicWindowsRules"}, Installation::Classic, true},
                    StartCase{{"ClassicWineRules"}, Installation::Classic, false},
                    StartCase{{"MultiWindowsRules"}, Installation::Multi, true},
                    StartCase{{"MultiWineRules"}, Installation::Multi, false}),
    scenario::CaseName());

// ---- The on/off notification ----

enum class Switch { TrayMenu, Macro };

struct SwitchCase : scenario::NamedCase {
    Switch how;
    bool strict;
};

class OnOffNotification : public testing::TestWithParam<SwitchCase> {};

TEST_P(OnOffNotification, ShowsForASecondWhileTheUsersWindowKeepsTheFocus) {
    const SwitchCase& c = GetParam();
    scenario::Setup setup;
    setup.installation = Installation::Classic;
    setup.strictForeground = c.strict;
    scenario::run(
        setup,
        [&c] {
            const HANDLE keyboard = winsim::addKeyboard("\\\\?\\HID#VID_04F2&PID_0112#keyboard");
            if (c.how == Switch::TrayMenu) {
                scenario::trayIcon();
            }
            ASSERT_TRUE(editor().active());
            winsim::clearForegroundChanges();
            const int64_t switched = winsim::now();
            if (c.how == Switch::TrayMenu) {
                scenario::chooseFromTrayMenu(DISABLE);
            } else {
                scenario::altChord(keyboard, 'T', true);
            }
            expectOneNotificationOfASecond(switched);
            EXPECT_TRUE(editor().active());
            if (c.how == Switch::Macro) {
                EXPECT_EQ(winsim::foregroundChanges(), std::vector<HWND>{});
            }
            winsim::keyPress(keyboard, 'B');
            scenario::settle();
            EXPECT_EQ(scenario::keysOn(editor().window).back(), WPARAM{'B'}) << "the next key reaches the user";
        },
        [] { editor().open("notes", RECT{100, 100, 900, 700}); });
}

INSTANTIATE_TEST_SUITE_P(Switches, OnOffNotification,
                         testing::Values(SwitchCase{{"TrayMenuWindowsRules"}, Switch::TrayMenu, true},
                                         SwitchCase{{"TrayMenuWineRules"}, Switch::TrayMenu, false},
                                         SwitchCase{{"MacroWindowsRules"}, Switch::Macro, true},
                                         SwitchCase{{"MacroWineRules"}, Switch::Macro, false}),
                         scenario::CaseName());

class Toggle : public testing::TestWithParam<ForegroundCase> {};

// The user works in the settings window: it keeps the foreground and its
// focused control while the notification shows and goes.
TEST_P(Toggle, TheSettingsWindowKeepsTheFocusWhileTheNotificationShows) {
    scenario::Setup setup;
    setup.strictForeground = GetParam().strict;
    scenario::run(setup, [] {
        scenario::clickTrayIcon();
        const auto settings = winsim::windowsOfClass(SETTINGS_CLASS_NAME);
        ASSERT_EQ(settings.size(), 1u);
        const HWND toggle = GetDlgItem(settings[0], IDC_ON_OFF_TOGGLE);
        const DWORD thread = winsim::windowInfo(settings[0]).threadId;
        ASSERT_EQ(winsim::foregroundWindow(), settings[0]);
        const HWND focused = winsim::focusOf(thread);
        ASSERT_NE(focused, nullptr);
        for (const char* state : {"off", "on"}) {
            SCOPED_TRACE(state);
            winsim::clearForegroundChanges();
            const int64_t switched = winsim::now();
            ASSERT_TRUE(winsim::click(toggle));
            scenario::settle();
            EXPECT_EQ(winsim::foregroundWindow(), settings[0]);
            EXPECT_EQ(winsim::focusOf(thread), focused);
            const auto lives = winsim::windowLives(NOTIFICATION_CLASS_NAME);
            ASSERT_FALSE(lives.empty());
            EXPECT_GE(lives.back().shownAt, switched);
            EXPECT_FALSE(tookTheForeground(lives.back().hwnd));
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Rules, Toggle, testing::ValuesIn(FOREGROUND_RULES), scenario::CaseName());

// ---- The tray menu ----

class TrayMenuClosing : public testing::TestWithParam<ForegroundCase> {};

// The menu's owner is brought to the front for the menu only.
TEST_P(TrayMenuClosing, GivesTheUsersWindowTheFocusBack) {
    scenario::Setup setup;
    setup.strictForeground = GetParam().strict;
    scenario::run(
        setup,
        [] {
            const HANDLE keyboard = winsim::addKeyboard("\\\\?\\HID#VID_04F2&PID_0112#keyboard");
            scenario::chooseFromTrayMenu(0);
            EXPECT_TRUE(editor().active());
            winsim::keyPress(keyboard, 'B');
            scenario::settle();
            EXPECT_EQ(scenario::keysOn(editor().window), std::vector<WPARAM>{'B'});
        },
        [] { editor().open("notes", RECT{100, 100, 900, 700}); });
}

INSTANTIATE_TEST_SUITE_P(Rules, TrayMenuClosing, testing::ValuesIn(FOREGROUND_RULES), scenario::CaseName());

// ---- Pairing a keyboard with a mouse through the overlay ----

class PairingClick : public testing::TestWithParam<ForegroundCase> {};

// Mouse A works in the editor, mouse B in the mail window. Through the
// overlay the user pairs keyboard 1 with mouse A and keyboard 0 with mouse B,
// each by a click of the mouse on the overlay: the click leaves the mouse's
// window active and focused. Afterwards keyboard 1 types into the editor
// while mouse B works in the mail window.
TEST_P(PairingClick, LeavesTheMousesWindowActiveAndThePairedKeyboardTypesIntoIt) {
    scenario::Setup setup;
    setup.strictForeground = GetParam().strict;
    scenario::run(
        setup,
        [] {
            UserWindow mail;
            mail.open("mail", RECT{1000, 100, 1800, 700});
            const HANDLE mouseA = winsim::addMouse("\\\\?\\HID#VID_046D&PID_C077#mouseA");
            const HANDLE mouseB = winsim::addMouse("\\\\?\\HID#VID_093A&PID_2510#mouseB");
            scenario::moveEachMouse({mouseA, mouseB});
            const auto workIn = [](HANDLE mouse, POINT point) {
                ASSERT_TRUE(scenario::moveTo(mouse, point));
                winsim::mouseClick(mouse);
                scenario::settle();
            };
            workIn(mouseA, POINT{300, 300});
            workIn(mouseB, POINT{1700, 200});
            const HANDLE keyboard0 = winsim::addKeyboard("\\\\?\\HID#VID_04F2&PID_0112#keyboard0");
            const HANDLE keyboard1 = winsim::addKeyboard("\\\\?\\HID#VID_045E&PID_07A5#keyboard1");
            for (const HANDLE keyboard : {keyboard0, keyboard1}) {
                winsim::keyPress(keyboard, VK_SHIFT);
                scenario::settle();
            }

            scenario::clickTrayIcon();
            const auto settings = winsim::windowsOfClass(SETTINGS_CLASS_NAME);
            ASSERT_EQ(settings.size(), 1u);
            ASSERT_TRUE(winsim::click(GetDlgItem(settings[0], IDC_ASSIGN_KEYBOARDS)));
            scenario::settle();
            ASSERT_EQ(windowsOf(OVERLAY_CLASS_NAME), 1u);
            const HWND overlay = winsim::windowsOfClass(OVERLAY_CLASS_NAME)[0];
            EXPECT_FALSE(tookTheForeground(overlay));
            const RECT area = winsim::windowInfo(overlay).rect;
            const POINT onOverlay{(area.left + area.right) / 2, area.bottom - 20};
            // The press of a mouse other than the current one may give the
            // focus back to that mouse's window, and to no other.
            const auto pairByClick = [&](HANDLE keyboard, HANDLE mouse, const UserWindow& mousesWindow) {
                winsim::keyPress(keyboard, VK_SPACE);
                scenario::settle();
                ASSERT_TRUE(scenario::moveTo(mouse, onOverlay));
                winsim::clearForegroundChanges();
                winsim::mouseClick(mouse);
                scenario::settle();
                for (const HWND change : winsim::foregroundChanges()) {
                    EXPECT_EQ(change, mousesWindow.window);
                }
                EXPECT_TRUE(mousesWindow.active()) << "after the pairing click";
                scenario::pause(3100);  // the confirmation blinks, then asks for the next keyboard
            };
            pairByClick(keyboard1, mouseA, editor());
            pairByClick(keyboard0, mouseB, mail);
            winsim::keyPress(keyboard0, VK_ESCAPE);
            scenario::settle();
            EXPECT_EQ(windowsOf(OVERLAY_CLASS_NAME), 0u);

            workIn(mouseB, POINT{1700, 200});
            ASSERT_TRUE(mail.active());
            winsim::keyPress(keyboard1, 'Q');
            scenario::settle();
            const auto keys = scenario::keysOn(editor().window);
            ASSERT_FALSE(keys.empty());
            EXPECT_EQ(keys.back(), WPARAM{'Q'}) << "keyboard 1 types into mouse A's window";
        },
        [] { editor().open("notes", RECT{100, 100, 900, 700}); });
}

INSTANTIATE_TEST_SUITE_P(Rules, PairingClick, testing::ValuesIn(FOREGROUND_RULES), scenario::CaseName());

// ---- Ghost pointers ----

struct GhostCase : scenario::NamedCase {
    Installation installation;
    bool perMouse;  // the mice get pointers of their own
};

class GhostWindows : public testing::TestWithParam<GhostCase> {};

TEST_P(GhostWindows, ExactlyOnePairPerMouseAsMiceComeAndGoAndAfterRestoreDefaults) {
    const GhostCase& c = GetParam();
    scenario::Setup setup;
    setup.installation = c.installation;
    scenario::run(setup, [&c] {
        // Mouse 0's pair is there before any mouse registers.
        const auto expectPairsFor = [&c](size_t mice, const char* when) {
            EXPECT_EQ(windowsOf(GHOST_CLASS), 2 * (c.perMouse ? std::max<size_t>(mice, 1) : 1)) << when;
        };
        expectPairsFor(0, "at start-up");
        std::vector<HANDLE> mice;
        for (int i = 0; i < 3; ++i) {
            mice.push_back(winsim::addMouse("\\\\?\\HID#VID_046D&PID_C07" + std::to_string(i) + "#mouse"));
            scenario::moveEachMouse({mice.back()});
            expectPairsFor(mice.size(), "a mouse registered");
        }
        for (const size_t gone : {size_t{1}, size_t{0}, size_t{0}}) {
            winsim::removeDevice(mice[gone]);
            mice.erase(mice.begin() + static_cast<ptrdiff_t>(gone));
            scenario::settle();
            expectPairsFor(mice.size(), "a mouse was unplugged");
        }
        mice.push_back(winsim::addMouse("\\\\?\\HID#VID_093A&PID_2510#again"));
        scenario::moveEachMouse(mice);
        expectPairsFor(mice.size(), "a mouse came back");

        scenario::clickTrayIcon();
        const auto settings = winsim::windowsOfClass(SETTINGS_CLASS_NAME);
        ASSERT_EQ(settings.size(), 1u);
        winsim::queueMessageBoxAnswer(IDYES);
        ASSERT_TRUE(winsim::click(GetDlgItem(settings[0], IDC_RESTORE_DEFAULTS)));
        scenario::settle();
        expectPairsFor(0, "after Restore Defaults");
        scenario::moveEachMouse(mice);
        expectPairsFor(mice.size(), "the mice registered again");
    });
}

INSTANTIATE_TEST_SUITE_P(Installations, GhostWindows,
                         testing::Values(GhostCase{{"Classic"}, Installation::Classic, false},
                                         GhostCase{{"Multi"}, Installation::Multi, true}),
                         scenario::CaseName());

}  // namespace
