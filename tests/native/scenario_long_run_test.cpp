// The program runs from log-on to log-off, often for weeks: what it keeps
// for a moment must not pile up with the input of a long day, and the
// intervals it measures must hold when the system's date and time are set
// back or forward under it.
#include "scenario_support.h"

#include "input/rawKeyboardDecisions.h"

namespace {

const std::string MOUSE = "\\\\?\\HID#VID_046D&PID_C077#mouse";
const std::string TOUCH_SCREEN = "\\\\?\\HID#VID_0EEF&PID_C000#touch";
const std::string KEYBOARD_A = "\\\\?\\HID#VID_1111&PID_0001#keyboard-a";
const std::string KEYBOARD_B = "\\\\?\\HID#VID_2222&PID_0002#keyboard-b";

constexpr POINT ON_EDITOR{500, 400};
constexpr POINT ALSO_ON_EDITOR{600, 450};
constexpr POINT ON_VIEWER{2500, 400};

// An editor on the left monitor, where the mouse works, and a viewer on the
// right one.
struct Desk {
    winsim::Program apps;
    HWND viewer = apps.createWindow("Viewer", "map", RECT{2000, 100, 3000, 900});
    HWND editor = apps.createWindow("Editor", "notes", RECT{100, 100, 900, 700});
};

size_t keyDownsOn(HWND window) {
    return scenario::keysOn(window).size();
}

// The mouse clicks into the editor, and `count` keyboards are plugged in;
// each makes itself known to the program with its first key, which lands in
// the editor.
std::vector<HANDLE> keyboardsTypingIntoTheEditor(const Desk& desk, int count) {
    const HANDLE mouse = winsim::addMouse(MOUSE);
    scenario::moveEachMouse({mouse});
    EXPECT_TRUE(scenario::moveTo(mouse, ON_EDITOR)) << winsim::cursorPos();
    scenario::clickWith(mouse);
    const std::string names[] = {KEYBOARD_A, KEYBOARD_B};
    std::vector<HANDLE> keyboards;
    for (int i = 0; i < count; ++i) {
        keyboards.push_back(winsim::addKeyboard(names[i]));
        winsim::keyPress(keyboards.back(), 'A');
        scenario::pause(200);
    }
    EXPECT_EQ(keyDownsOn(desk.editor), keyboards.size());
    return keyboards;
}

// ---- A day's typing ----

struct TypingCase : scenario::NamedCase {
    int keyboards;
};

class ADaysTyping : public testing::TestWithParam<TypingCase> {};

// Each key-down leaves the raw side's verdict for the companion library for
// 50 ms. With one keyboard no query ever reads them; with two the library
// asks about each key. Either way a day's typing leaves no more than the
// last few behind, and no key is lost on the way.
TEST_P(ADaysTyping, LeavesOnlyTheLastKeysVerdictsBehind) {
    const TypingCase& c = GetParam();
    // The hook comes first (the default): the order in which the library's
    // query pulls the raw event itself and leaves its verdict behind.
    scenario::Setup setup;
    // Twenty thousand keys are the longest run of any scenario: on a loaded
    // machine they take most of a minute.
    setup.timeoutMs = 110000;
    scenario::run(setup, [&c] {
        const Desk desk;
        const std::vector<HANDLE> keyboards = keyboardsTypingIntoTheEditor(desk, c.keyboards);
        ASSERT_FALSE(testing::Test::HasFailure());

        constexpr size_t KEYS = 20000;
        constexpr size_t KEYS_BETWEEN_LOOKS = 250;
        // The keyboards take turns every 1,000 keys; the program catches up
        // before a turn, so that the turn is not taken for two keyboards
        // typing at once.
        constexpr size_t KEYS_PER_TURN = 1000;
        static_assert(KEYS_PER_TURN % KEYS_BETWEEN_LOOKS == 0);
        for (size_t i = 0; i < KEYS; ++i) {
            winsim::keyPress(keyboards[i / KEYS_PER_TURN % keyboards.size()], static_cast<WORD>('A' + i % 26));
            if (i % KEYS_BETWEEN_LOOKS == KEYS_BETWEEN_LOOKS - 1) {
                scenario::settle();
            }
            winsim::advance(120);
        }
        // Every verdict so far is older than 50 ms when the last key's is made.
        scenario::pause(100);
        winsim::keyPress(keyboards.front(), 'Z');
        scenario::settle();
        EXPECT_EQ(keyDownsOn(desk.editor), keyboards.size() + KEYS + 1) << "every key arrives, once";
        EXPECT_LE(keyDecisionRecordCount(), 1u);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Keyboards, ADaysTyping,
    testing::Values(TypingCase{{"OneKeyboard"}, 1}, TypingCase{{"TwoKeyboards"}, 2}),
    scenario::CaseName());

// ---- The date and time set while the program runs ----

constexpr int64_t FIVE_HOURS_MS = 5 * 3600 * 1000;
// The watchdogs ask for a reset only this long after the last one (start-up
// counts as one).
constexpr int64_t PAST_RESET_GATE_MS = 10001;
struct ClockCase : scenario::NamedCase {
    int64_t wallShiftMs;
};

const ClockCase CLOCK_SETTINGS[] = {{{"SetBackFiveHours"}, -FIVE_HOURS_MS}, {{"SetForwardFiveHours"}, FIVE_HOURS_MS}};

class SystemClockSet : public testing::TestWithParam<ClockCase> {};

// The program's main thread hangs (in a call to a hung window, say) while
// the user types on: the key's hook call times out and the system drops the
// hook. Every key still lands once, in the window in front.
void keyboardHookDroppedWhileTyping(HANDLE keyboard, HWND window) {
    winsim::InputSettings input = winsim::inputSettings();
    input.removeHookOnTimeout = true;
    winsim::setInputSettings(input);
    const DWORD mainThread = Quorvane::Instance()->mainThreadId;
    winsim::stallThread(mainThread);
    const size_t before = keyDownsOn(window);
    for (const WORD vk : {'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J'}) {
        winsim::keyPress(keyboard, vk);
        scenario::pause(200);
    }
    EXPECT_EQ(winsim::hookCount(mainThread, WH_KEYBOARD_LL), 0u);
    winsim::resumeThread(mainThread);
    scenario::settle();
    EXPECT_EQ(keyDownsOn(window), before + 8) << "every key lands once";
}

size_t keyboardHooks() {
    return winsim::hookCount(Quorvane::Instance()->mainThreadId, WH_KEYBOARD_LL);
}

// The seconds of the day of a log line's time stamp ("2026-03-02 14:05:09").
int64_t secondOfDay(const std::string& line) {
    return std::stoi(line.substr(11, 2)) * 3600 + std::stoi(line.substr(14, 2)) * 60 + std::stoi(line.substr(17, 2));
}

std::vector<std::string> linesWith(const std::string& text, const std::string& part) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        if (line.find(part) != std::string::npos) {
            lines.push_back(line);
        }
    }
    return lines;
}

// With two keyboards the system drops the keyboard hook twice: before the
// clock is set and at once after. The first time the raw side warns and the
// hook comes back; the second time, within 10 s of that reset, it waits for
// those 10 s to pass, however far the clock was set, then warns and brings
// the hook back. The log's time stamps follow the date and time.
TEST_P(SystemClockSet, ADroppedKeyboardHookIsStillBroughtBackOncePerTenSeconds) {
    const ClockCase& c = GetParam();
    scenario::Setup setup;
    setup.options = "enable_logging=ON\n";
    const scenario::Outcome outcome = scenario::run(setup, [&c] {
        const Desk desk;
        const std::vector<HANDLE> keyboards = keyboardsTypingIntoTheEditor(desk, 2);
        ASSERT_FALSE(testing::Test::HasFailure());
        scenario::pause(PAST_RESET_GATE_MS);

        keyboardHookDroppedWhileTyping(keyboards[0], desk.editor);
        ASSERT_EQ(keyboardHooks(), 1u) << "the reset brought the hook back";

        winsim::shiftWallClock(c.wallShiftMs);
        keyboardHookDroppedWhileTyping(keyboards[0], desk.editor);
        EXPECT_EQ(keyboardHooks(), 0u) << "not again within 10 s of the last reset";

        // The raw side takes the hook for dead again after a few keys.
        scenario::pause(PAST_RESET_GATE_MS);
        const size_t before = keyDownsOn(desk.editor);
        for (const WORD vk : {'K', 'L', 'M', 'N', 'O', 'P'}) {
            winsim::keyPress(keyboards[0], vk);
            scenario::pause(200);
        }
        EXPECT_EQ(keyboardHooks(), 1u) << "brought back once the 10 s have passed";
        winsim::keyPress(keyboards[1], 'Q');
        scenario::pause(200);
        EXPECT_EQ(keyDownsOn(desk.editor), before + 7);
    });
    const std::vector<std::string> warnings =
        linesWith(outcome.log, "[warning] LL key hook failure? Reset hooks and listeners.");
    ASSERT_EQ(warnings.size(), 2u) << outcome.log;
    // The stamps lie as far apart as the clock was set, and about 10 s more.
    constexpr int64_t DAY_S = 24 * 3600;
    const int64_t stampsApart = secondOfDay(warnings[1]) - secondOfDay(warnings[0]);
    const int64_t apart = ((stampsApart - c.wallShiftMs / 1000) % DAY_S + DAY_S) % DAY_S;
    EXPECT_GE(apart, 10);
    EXPECT_LE(apart, 30) << warnings[0] << "\n" << warnings[1];
}

INSTANTIATE_TEST_SUITE_P(Settings, SystemClockSet, testing::ValuesIn(CLOCK_SETTINGS), scenario::CaseName());

// Each mouse in turn brings the pointer to the editor and clicks there; then
// a finger taps the viewer, and the pointer comes back to the last mouse,
// whose next click lands in the editor again.
void useMiceAndTouch(const Desk& desk, const std::vector<HANDLE>& mice, HANDLE touchScreen) {
    const POINT points[] = {ON_EDITOR, ALSO_ON_EDITOR};
    size_t clicks = scenario::clicksOn(desk.editor);
    for (size_t i = 0; i < mice.size(); ++i) {
        ASSERT_TRUE(scenario::moveTo(mice[i], points[i])) << "mouse " << i << " at " << winsim::cursorPos();
        scenario::pause(300);
        scenario::clickWith(mice[i]);
        EXPECT_EQ(scenario::clicksOn(desk.editor), ++clicks) << "mouse " << i;
    }
    const size_t taps = scenario::clicksOn(desk.viewer);
    scenario::tap(touchScreen, ON_VIEWER);
    EXPECT_TRUE(scenario::waitUntil([&] { return winsim::cursorPos() == points[mice.size() - 1]; }))
        << "the pointer comes back to the mouse: " << winsim::cursorPos();
    scenario::settle();
    EXPECT_EQ(scenario::clicksOn(desk.viewer), taps + 1);
    scenario::clickWith(mice.back());
    EXPECT_EQ(scenario::clicksOn(desk.editor), clicks + 1);
    EXPECT_EQ(scenario::clicksOn(desk.viewer), taps + 1);
}

struct DeskCase : scenario::NamedCase {
    scenario::Installation installation;
    int mice;
    int64_t wallShiftMs;
};

class SystemClockSetAtTheDesk : public testing::TestWithParam<DeskCase> {};

// Right after the user has used the mice and the touch screen, the date and
// time are set: both go on as before.
TEST_P(SystemClockSetAtTheDesk, MiceAndTouchGoOnAsBefore) {
    const DeskCase& c = GetParam();
    scenario::Setup setup;
    setup.installation = c.installation;
    scenario::run(setup, [&c] {
        const Desk desk;
        const HANDLE touchScreen = winsim::addDigitizer(TOUCH_SCREEN);
        const std::vector<HANDLE> mice = scenario::plugInMice(c.mice);
        scenario::moveEachMouse(mice);
        useMiceAndTouch(desk, mice, touchScreen);
        winsim::shiftWallClock(c.wallShiftMs);
        useMiceAndTouch(desk, mice, touchScreen);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Installations, SystemClockSetAtTheDesk,
    testing::Values(DeskCase{{"Classic1MouseSetBack"}, scenario::Installation::Classic, 1, -FIVE_HOURS_MS},
                    DeskCase{{"Classic1MouseSetForward"}, scenario::Installation::Classic, 1, FIVE_HOURS_MS},
                    DeskCase{{"Multi2MiceSetBack"}, scenario::Installation::Multi, 2, -FIVE_HOURS_MS},
                    DeskCase{{"Multi2MiceSetForward"}, scenario::Installation::Multi, 2, FIVE_HOURS_MS}),
    scenario::CaseName());


}  // namespace
