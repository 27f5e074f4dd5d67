// Two keyboards at one desk, typed on as a user types: every key-down reaches
// exactly one window, the one in front when it arrives, and never twice;
// each keyboard's keys go to its own window where the program can send them
// there. Raw keyboard input is handled before the hook and after it, and the
// system may drop the program's keyboard hook after a stall of its thread.
#include "scenario_support.h"

namespace {

using winsim::RawTiming;

const std::string MOUSE_A = "\\\\?\\HID#VID_046D&PID_C077#mouse-a";
const std::string MOUSE_B = "\\\\?\\HID#VID_046D&PID_C078#mouse-b";
const std::string KEYBOARD_A = "\\\\?\\HID#VID_1111&PID_0001#keyboard-a";
const std::string KEYBOARD_B = "\\\\?\\HID#VID_2222&PID_0002#keyboard-b";

constexpr POINT ON_WINDOW_A{500, 400};
constexpr POINT ON_WINDOW_B{2500, 400};
// The user's keys come this far apart: well clear of mixed typing and of a
// repeated key query.
constexpr int64_t KEY_GAP_MS = 200;
// The watchdogs ask for a reset only this long after the last one (start-up
// counts as one).
constexpr int64_t PAST_RESET_GATE_MS = 10001;

// Pairings as the keyboard-assignment viewer saved them earlier.
std::string pairedWithMice() {
    return "*** Keyboard Assignments ***\n"
           "Keyboard: " + KEYBOARD_A + "\nassigned to mouse: " + MOUSE_A + "\n"
           "Keyboard: " + KEYBOARD_B + "\nassigned to mouse: " + MOUSE_B + "\n"
           "*** End Keyboard Assignments ***\n";
}

std::string pairedWithWindows() {
    return "multi_mouse_enabled=OFF\n"
           "*** Keyboard Assignments ***\n"
           "Keyboard: " + KEYBOARD_A + "\nis window-assigned\n"
           "Keyboard: " + KEYBOARD_B + "\nis window-assigned\n"
           "*** End Keyboard Assignments ***\n";
}

// Two other programs' windows, A on the left monitor and B on the right (A
// in front), and the two keyboards on the desk.
struct Desk {
    winsim::Program viewer;
    winsim::Program editor;
    HWND windowB = viewer.createWindow("Viewer", "B", RECT{2100, 100, 2900, 700});
    HWND windowA = editor.createWindow("Editor", "A", RECT{100, 100, 900, 700});
    HANDLE keyboardA = winsim::addKeyboard(KEYBOARD_A);
    HANDLE keyboardB = winsim::addKeyboard(KEYBOARD_B);

    std::vector<HWND> windows() const { return {windowA, windowB}; }
};

size_t keyDownsOf(HWND window, WPARAM vk) {
    const std::vector<WPARAM> keys = scenario::keysOn(window);
    return static_cast<size_t>(std::count(keys.begin(), keys.end(), vk));
}

// Presses and releases `vk`, then lets the user's next key come a moment
// later. Returns the window among `windows` that received the key-down;
// nullptr when none did, or two did, or one got it twice.
HWND typeKey(HANDLE keyboard, WORD vk, const std::vector<HWND>& windows) {
    std::vector<size_t> before;
    for (const HWND window : windows) {
        before.push_back(keyDownsOf(window, vk));
    }
    winsim::keyPress(keyboard, vk);
    scenario::pause(KEY_GAP_MS);
    HWND receiver = nullptr;
    size_t arrivals = 0;
    for (size_t i = 0; i < windows.size(); ++i) {
        const size_t more = keyDownsOf(windows[i], vk) - before[i];
        arrivals += more;
        receiver = more > 0 ? windows[i] : receiver;
    }
    return arrivals == 1 ? receiver : nullptr;
}

// The key lands once in `expected`, which is in front afterwards.
void typeInto(HANDLE keyboard, WORD vk, const std::vector<HWND>& windows, HWND expected) {
    SCOPED_TRACE(std::string("key ") + static_cast<char>(vk));
    EXPECT_EQ(typeKey(keyboard, vk, windows), expected);
    EXPECT_EQ(winsim::foregroundWindow(), expected);
}

// The key lands once in some window, the one in front.
HWND typeIntoFront(HANDLE keyboard, WORD vk, const std::vector<HWND>& windows) {
    SCOPED_TRACE(std::string("key ") + static_cast<char>(vk));
    const HWND receiver = typeKey(keyboard, vk, windows);
    EXPECT_NE(receiver, nullptr) << "lost or delivered twice";
    EXPECT_EQ(winsim::foregroundWindow(), receiver);
    return receiver;
}

void clickOn(HANDLE mouse, POINT point) {
    ASSERT_TRUE(scenario::moveTo(mouse, point)) << winsim::cursorPos();
    winsim::mouseClick(mouse);
    scenario::pause(KEY_GAP_MS);
}

void setRemoveHookOnTimeout() {
    winsim::InputSettings input = winsim::inputSettings();
    input.removeHookOnTimeout = true;
    winsim::setInputSettings(input);
}

// The program's main thread hangs for the length of one key (in a call to a
// hung window, say): the key's hook call times out and the system drops the
// hook, as newer systems do. Nothing tells the program.
void keyboardHookDroppedWhileTyping(HANDLE keyboard, WORD vk, const std::vector<HWND>& windows, HWND expected) {
    setRemoveHookOnTimeout();
    const DWORD mainThread = Quorvane::Instance()->mainThreadId;
    winsim::stallThread(mainThread);
    typeInto(keyboard, vk, windows, expected);
    winsim::resumeThread(mainThread);
    scenario::settle();
    EXPECT_EQ(winsim::hookCount(mainThread, WH_KEYBOARD_LL), 0u);
}

scenario::Setup setupFor(RawTiming rawTiming, const std::string& options) {
    scenario::Setup setup;
    setup.installation = scenario::Installation::Multi;
    setup.options = options;
    setup.keyboardRawTiming = rawTiming;
    setup.mouseRawTiming = rawTiming;
    return setup;
}

// Each keyboard's first key, typed into the window its mouse (the first for
// A, the last for B) has just clicked: the program then knows both keyboards
// and the library asks about every key.
void typeFirstKeys(const Desk& desk, const std::vector<HANDLE>& mice) {
    scenario::moveEachMouse(mice);
    clickOn(mice.front(), ON_WINDOW_A);
    typeInto(desk.keyboardA, 'A', desk.windows(), desk.windowA);
    clickOn(mice.back(), ON_WINDOW_B);
    typeInto(desk.keyboardB, 'B', desk.windows(), desk.windowB);
}

enum class Pairing { WithMice, WithWindows };

struct RoutingCase : scenario::NamedCase {
    Pairing pairing;
    RawTiming rawTiming;
    bool hookDropped;
};

class KeyboardRoutingAtTheDesk : public testing::TestWithParam<RoutingCase> {};

// Paired with mice, each keyboard types into its mouse's window; paired with
// windows (multi-mouse off, one mouse), into the window in front at its first
// key after a click. The window comes to the front and the key is re-sent
// there, the original suppressed.
TEST_P(KeyboardRoutingAtTheDesk, EachKeyLandsOnceInItsKeyboardsWindowInFront) {
    const RoutingCase& c = GetParam();
    const bool withMice = c.pairing == Pairing::WithMice;
    scenario::run(setupFor(c.rawTiming, withMice ? pairedWithMice() : pairedWithWindows()), [&c, withMice] {
        Desk desk;
        std::vector<HANDLE> mice{winsim::addMouse(MOUSE_A)};
        if (withMice) {
            mice.push_back(winsim::addMouse(MOUSE_B));
        }
        const std::vector<HWND> windows = desk.windows();
        typeFirstKeys(desk, mice);
        if (c.hookDropped) {
            keyboardHookDroppedWhileTyping(desk.keyboardB, 'H', windows, desk.windowB);
        }
        // Few enough keys that the raw side does not yet take a dropped hook
        // for dead.
        typeInto(desk.keyboardA, 'C', windows, desk.windowA);
        typeInto(desk.keyboardB, 'D', windows, desk.windowB);
        typeInto(desk.keyboardB, 'E', windows, desk.windowB);
        typeInto(desk.keyboardA, 'F', windows, desk.windowA);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyboardRoutingAtTheDesk,
    testing::Values(RoutingCase{{"MiceRawFirst"}, Pairing::WithMice, RawTiming::HandledFirst, false},
                    RoutingCase{{"MiceRawAfter"}, Pairing::WithMice, RawTiming::StillQueued, false},
                    RoutingCase{{"MiceRawFirstHookDropped"}, Pairing::WithMice, RawTiming::HandledFirst, true},
                    RoutingCase{{"MiceRawAfterHookDropped"}, Pairing::WithMice, RawTiming::StillQueued, true},
                    RoutingCase{{"WindowsRawFirst"}, Pairing::WithWindows, RawTiming::HandledFirst, false},
                    RoutingCase{{"WindowsRawAfter"}, Pairing::WithWindows, RawTiming::StillQueued, false},
                    RoutingCase{{"WindowsRawFirstHookDropped"}, Pairing::WithWindows, RawTiming::HandledFirst, true},
                    RoutingCase{{"WindowsRawAfterHookDropped"}, Pairing::WithWindows, RawTiming::StillQueued, true}),
    scenario::CaseName());

struct TimingCase : scenario::NamedCase {
    RawTiming rawTiming;
};

const TimingCase TIMINGS[] = {{{"RawFirst"}, RawTiming::HandledFirst}, {{"RawAfter"}, RawTiming::StillQueued}};

class KeyboardsAtOneDesk : public testing::TestWithParam<TimingCase> {
protected:
    scenario::Outcome runPaired(const std::string& options, const std::function<void(Desk&)>& drive) {
        return scenario::run(setupFor(GetParam().rawTiming, pairedWithMice() + options), [&drive] {
            Desk desk;
            typeFirstKeys(desk, {winsim::addMouse(MOUSE_A), winsim::addMouse(MOUSE_B)});
            drive(desk);
        });
    }
};

// Keyboard A holds Shift while B types: B's keys are neither lost nor sent
// behind the window in front; the first goes to A's window, in front.
TEST_P(KeyboardsAtOneDesk, ShiftHeldOnOneKeyboardWhileTheOtherTypes) {
    runPaired("", [](Desk& desk) {
        const std::vector<HWND> windows = desk.windows();
        typeInto(desk.keyboardA, 'C', windows, desk.windowA);
        winsim::keyDown(desk.keyboardA, VK_SHIFT);
        scenario::pause(KEY_GAP_MS);
        EXPECT_EQ(typeIntoFront(desk.keyboardB, 'X', windows), desk.windowA);
        typeIntoFront(desk.keyboardB, 'Y', windows);
        winsim::keyUp(desk.keyboardA, VK_SHIFT);
        scenario::pause(KEY_GAP_MS);
        typeInto(desk.keyboardB, 'Z', windows, desk.windowB);
        typeInto(desk.keyboardA, 'D', windows, desk.windowA);
    });
}

// A start menu (a window that takes no injected keys) is open in front when
// keyboard B types: its key goes to the menu, which stays open in front.
TEST_P(KeyboardsAtOneDesk, AKeyForAStartMenuStaysWithIt) {
    runPaired("", [](Desk& desk) {
        typeInto(desk.keyboardA, 'C', desk.windows(), desk.windowA);
        winsim::Program shell;
        const HWND menu = shell.createWindow("Windows.UI.Core.CoreWindow", "Start", RECT{200, 200, 600, 600});
        scenario::settle();
        ASSERT_EQ(winsim::foregroundWindow(), menu);
        typeInto(desk.keyboardB, 'S', {desk.windowA, desk.windowB, menu}, menu);
    });
}

// A password manager types 25 keys into the window in front: each arrives
// once, none counts as a key without raw input, so nothing is reported and
// the keyboards go on as before.
TEST_P(KeyboardsAtOneDesk, KeysInjectedByAnotherProgramAreLeftAlone) {
    const scenario::Outcome outcome = runPaired("enable_logging=ON\n", [](Desk& desk) {
        scenario::pause(PAST_RESET_GATE_MS);
        winsim::Program passwordManager;
        passwordManager.run([] {
            for (int i = 0; i < 25; ++i) {
                INPUT keys[2] = {};
                keys[0].type = keys[1].type = INPUT_KEYBOARD;
                keys[0].ki.wVk = keys[1].ki.wVk = 'P';
                keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
                SendInput(2, keys, sizeof(INPUT));
            }
            return LRESULT{0};
        });
        scenario::settle();
        EXPECT_EQ(keyDownsOf(desk.windowB, 'P'), 25u);
        EXPECT_EQ(keyDownsOf(desk.windowA, 'P'), 0u);
        typeInto(desk.keyboardA, 'C', desk.windows(), desk.windowA);
        typeInto(desk.keyboardB, 'D', desk.windows(), desk.windowB);
    });
    EXPECT_EQ(coretest::countOf(outcome.log, "failure?"), 0u) << outcome.log;
}

// The system drops the keyboard hook while the main thread hangs, and the
// user goes on typing: the raw side notices the silent hook and warns once,
// however many keys come before the main thread can re-install the hook.
TEST_P(KeyboardsAtOneDesk, AHookDroppedWhileTheMainThreadHangsIsReportedOnce) {
    const scenario::Outcome outcome = runPaired("enable_logging=ON\n", [](Desk& desk) {
        const std::vector<HWND> windows = desk.windows();
        scenario::pause(PAST_RESET_GATE_MS);
        setRemoveHookOnTimeout();
        const DWORD mainThread = Quorvane::Instance()->mainThreadId;
        winsim::stallThread(mainThread);
        for (const WORD vk : {'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}) {
            typeIntoFront(vk % 2 == 0 ? desk.keyboardB : desk.keyboardA, vk, windows);
        }
        EXPECT_EQ(winsim::hookCount(mainThread, WH_KEYBOARD_LL), 0u);
        winsim::resumeThread(mainThread);
        scenario::settle();
        EXPECT_EQ(winsim::hookCount(mainThread, WH_KEYBOARD_LL), 1u) << "the reset installed it again";
        typeIntoFront(desk.keyboardA, 'K', windows);
        typeInto(desk.keyboardB, 'L', windows, desk.windowB);
        typeInto(desk.keyboardA, 'M', windows, desk.windowA);
    });
    EXPECT_EQ(coretest::countOf(outcome.log, "[warning] LL key hook failure? Reset hooks and listeners."), 1u)
        << outcome.log;
}

INSTANTIATE_TEST_SUITE_P(Timings, KeyboardsAtOneDesk, testing::ValuesIn(TIMINGS), scenario::CaseName());

struct TouchCase : scenario::NamedCase {
    scenario::Installation installation;
    RawTiming rawTiming;
};

class FocusReturnOnAKey : public testing::TestWithParam<TouchCase> {};

// A touch on the other monitor takes the focus to the touched window; the
// first key after it brings the mouse's window back and lands there, and so
// do the keys after it. The touched window gets none.
TEST_P(FocusReturnOnAKey, TheFirstKeyAfterATouchGoesToTheMouseWindow) {
    const TouchCase& c = GetParam();
    scenario::Setup setup = setupFor(c.rawTiming, "");
    setup.installation = c.installation;
    scenario::run(setup, [] {
        Desk desk;
        const HANDLE mouse = winsim::addMouse(MOUSE_A);
        const HANDLE touchScreen = winsim::addDigitizer("\\\\?\\HID#VID_0EEF&PID_C000#touch");
        scenario::moveEachMouse({mouse});
        clickOn(mouse, ON_WINDOW_A);
        typeInto(desk.keyboardA, 'A', desk.windows(), desk.windowA);

        winsim::touchDown(touchScreen, ON_WINDOW_B);
        winsim::touchUp(touchScreen);
        scenario::pause(KEY_GAP_MS);
        ASSERT_EQ(winsim::foregroundWindow(), desk.windowB) << "the touch took the focus";
        typeInto(desk.keyboardA, 'K', desk.windows(), desk.windowA);
        typeInto(desk.keyboardA, 'L', desk.windows(), desk.windowA);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Installations, FocusReturnOnAKey,
    testing::Values(TouchCase{{"ClassicRawFirst"}, scenario::Installation::Classic, RawTiming::HandledFirst},
                    TouchCase{{"ClassicRawAfter"}, scenario::Installation::Classic, RawTiming::StillQueued},
                    TouchCase{{"MultiRawFirst"}, scenario::Installation::Multi, RawTiming::HandledFirst},
                    TouchCase{{"MultiRawAfter"}, scenario::Installation::Multi, RawTiming::StillQueued}),
    scenario::CaseName());

}  // namespace
