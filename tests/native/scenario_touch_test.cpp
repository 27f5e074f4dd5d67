// A touch screen beside one or more mice, on every installation type, with
// raw input handled before and after the hook, and with each kind of raw
// mouse input the system may send along with touch: a tap or a long drag on
// one monitor never costs the mouse a click or its pointer.
#include "scenario_support.h"

#include <deque>

namespace {

using scenario::Installation;
using winsim::RawTiming;
using winsim::TouchRawMouse;

const std::string TOUCH_NAME = "\\\\?\\HID#VID_0EEF&PID_C000&MI_00#7&2a4f1b&0&0000#{touch}";
constexpr POINT MOUSE_POINT{500, 400};
constexpr POINT TOUCHED{2500, 400};

struct TouchCase : scenario::NamedCase {
    Installation installation;
    int mice;
    RawTiming rawTiming;
    TouchRawMouse touchRawMouse;
};

const char* modeName(TouchRawMouse mode) {
    switch (mode) {
    case TouchRawMouse::DeviceLess:
        return "DeviceLessRaw";
    case TouchRawMouse::MouseCollection:
        return "CollectionRaw";
    case TouchRawMouse::None:
        return "NoRaw";
    }
    return "";
}

// Every combination of the given installations (with their mouse counts),
// raw timings and touch modes.
std::vector<TouchCase> combinations(const std::vector<std::pair<Installation, int>>& installations,
                                    const std::vector<RawTiming>& timings,
                                    const std::vector<TouchRawMouse>& modes = {TouchRawMouse::DeviceLess,
                                                                               TouchRawMouse::MouseCollection,
                                                                               TouchRawMouse::None}) {
    static std::deque<std::string> names;  // the cases point into it
    std::vector<TouchCase> cases;
    for (const auto& [installation, mice] : installations) {
        for (const RawTiming timing : timings) {
            for (const TouchRawMouse mode : modes) {
                names.push_back(std::string(scenario::installationName(installation)) + std::to_string(mice) +
                                (mice == 1 ? "Mouse" : "Mice") +
                                (timing == RawTiming::HandledFirst ? "RawFirst" : "HookFirst") + modeName(mode));
                cases.push_back(TouchCase{{names.back().c_str()}, installation, mice, timing, mode});
            }
        }
    }
    return cases;
}

scenario::Setup setupFor(const TouchCase& c) {
    scenario::Setup setup;
    setup.installation = c.installation;
    setup.mouseRawTiming = c.rawTiming;
    setup.touchRawMouse = c.touchRawMouse;
    return setup;
}

// The lift sends the pointer back from a job thread of its own, which the
// desktop cannot see at work: its result is waited for.
bool pointerComesBack() {
    const bool back = scenario::waitUntil([] { return winsim::cursorPos() == MOUSE_POINT; });
    scenario::settle();
    return back;
}

// ---- The first click after a touch ----

// Another program's two windows, one under the mouse's point on the left
// monitor and one under the finger on the right, a touch screen, and the
// mice; the last one plugged in owns the pointer.
struct Desk {
    winsim::Program apps;
    HWND mouseWindow = apps.createWindow("Editor", "notes", RECT{100, 100, 900, 700});
    HWND touchedWindow = apps.createWindow("Viewer", "map", RECT{2000, 100, 3000, 900});
    HANDLE screen = winsim::addDigitizer(TOUCH_NAME);
    std::vector<HANDLE> mice;

    explicit Desk(int count) : mice(scenario::plugInMice(count)) { scenario::moveEachMouse(mice); }
    HANDLE mouse() const { return mice.back(); }
    // The mouse brings the pointer to its point and rests there.
    bool mouseRestsAtItsPoint() const {
        const bool there = scenario::moveTo(mouse(), MOUSE_POINT);
        scenario::pause(500);
        return there;
    }
};

class FirstClickAfterTouch : public testing::TestWithParam<TouchCase> {};

// The user taps a window on the other monitor, then clicks with the mouse
// where it was left: the pointer is back there, and the click lands there,
// once.
TEST_P(FirstClickAfterTouch, ExactlyOnePressReachesTheWindowUnderTheMousesPoint) {
    const TouchCase& c = GetParam();
    scenario::run(setupFor(c), [&c] {
        const Desk desk(c.mice);
        ASSERT_TRUE(desk.mouseRestsAtItsPoint()) << winsim::cursorPos();

        scenario::tap(desk.screen, TOUCHED);
        ASSERT_TRUE(pointerComesBack()) << winsim::cursorPos();
        EXPECT_EQ(scenario::clicksOn(desk.touchedWindow), 1u);

        scenario::clickWith(desk.mouse());
        EXPECT_EQ(scenario::clicksOn(desk.mouseWindow), 1u);
        EXPECT_EQ(scenario::receivedOf(desk.mouseWindow, WM_LBUTTONUP).size(), 1u);
        EXPECT_EQ(scenario::clicksOn(desk.touchedWindow), 1u);
        EXPECT_EQ(winsim::cursorPos(), MOUSE_POINT);
    });
}

// The mouse is clicked while a finger still rests on the other monitor: the
// pointer stands at the finger, so the press is held back and sent again at
// the mouse's point.
TEST_P(FirstClickAfterTouch, APressWhileAFingerRestsLandsAtTheMousesPoint) {
    const TouchCase& c = GetParam();
    scenario::run(setupFor(c), [&c] {
        const Desk desk(c.mice);
        ASSERT_TRUE(desk.mouseRestsAtItsPoint()) << winsim::cursorPos();

        winsim::touchDown(desk.screen, TOUCHED);
        scenario::settle();
        ASSERT_EQ(winsim::cursorPos(), TOUCHED);
        winsim::MouseReport press;
        press.buttons = RI_MOUSE_LEFT_BUTTON_DOWN;
        winsim::mouseInput(desk.mouse(), press);
        // The press is sent again from a thread of its own, which the desktop
        // cannot see at work.
        EXPECT_TRUE(scenario::waitUntil([&desk] { return scenario::clicksOn(desk.mouseWindow) == 1; }));
        scenario::pause(80);
        winsim::MouseReport release;
        release.buttons = RI_MOUSE_LEFT_BUTTON_UP;
        winsim::mouseInput(desk.mouse(), release);
        scenario::settle();
        EXPECT_EQ(scenario::clicksOn(desk.mouseWindow), 1u);
        EXPECT_EQ(scenario::receivedOf(desk.mouseWindow, WM_LBUTTONUP).size(), 1u);
        EXPECT_EQ(winsim::cursorPos(), MOUSE_POINT);
        winsim::touchUp(desk.screen);
        scenario::settle();
        EXPECT_EQ(scenario::clicksOn(desk.mouseWindow), 1u);
        EXPECT_EQ(scenario::clicksOn(desk.touchedWindow), 1u);
    });
}

// With touch and mouse not kept apart the pointer stays where the finger left
// it, and the mouse's click lands there, once.
class FirstClickAfterTouchTogether : public testing::TestWithParam<TouchCase> {};

TEST_P(FirstClickAfterTouchTogether, TheClickLandsOnceWhereTheFingerLeftThePointer) {
    const TouchCase& c = GetParam();
    scenario::Setup setup = setupFor(c);
    setup.options = "separate_mouse_and_touch=OFF\n";
    scenario::run(setup, [&c] {
        const Desk desk(c.mice);
        ASSERT_TRUE(desk.mouseRestsAtItsPoint()) << winsim::cursorPos();

        scenario::tap(desk.screen, TOUCHED);
        scenario::pause(200);
        scenario::clickWith(desk.mouse());
        EXPECT_EQ(scenario::clicksOn(desk.touchedWindow), 2u);
        EXPECT_EQ(scenario::clicksOn(desk.mouseWindow), 0u);
        EXPECT_EQ(winsim::cursorPos(), TOUCHED);
    });
}

INSTANTIATE_TEST_SUITE_P(Installations, FirstClickAfterTouchTogether,
                         testing::ValuesIn(combinations({{Installation::Classic, 1},
                                                         {Installation::Multi, 1},
                                                         {Installation::Multi, 2}},
                                                        {RawTiming::HandledFirst, RawTiming::StillQueued},
                                                        {TouchRawMouse::DeviceLess})),
                         scenario::CaseName());

INSTANTIATE_TEST_SUITE_P(Installations, FirstClickAfterTouch,
                         testing::ValuesIn(combinations({{Installation::Classic, 1},
                                                         {Installation::Multi, 1},
                                                         {Installation::Multi, 2}},
                                                        {RawTiming::HandledFirst, RawTiming::StillQueued})),
                         scenario::CaseName());

// ---- A long drag beside two mice ----

class LongTouchDrag : public testing::TestWithParam<TouchCase> {};

// Two thousand moves of a finger are no sign that raw mouse input died: the
// program keeps touch and mouse apart to the end of the drag and warns of
// nothing.
TEST_P(LongTouchDrag, ThePointerComesBackAndNothingIsReported) {
    const TouchCase& c = GetParam();
    scenario::Setup setup = setupFor(c);
    setup.options = "enable_logging=ON\n";
    const scenario::Outcome outcome = scenario::run(setup, [&c] {
        const HANDLE screen = winsim::addDigitizer(TOUCH_NAME);
        const std::vector<HANDLE> mice = scenario::plugInMice(c.mice);
        scenario::moveEachMouse(mice);
        ASSERT_TRUE(scenario::moveTo(mice.back(), MOUSE_POINT)) << winsim::cursorPos();
        // Long enough after start-up that a failure would be reported.
        scenario::pause(11000);

        winsim::touchDown(screen, TOUCHED);
        for (int i = 1; i <= 2000; ++i) {
            winsim::touchMove(screen, POINT{TOUCHED.x + (i % 400), TOUCHED.y + (i % 300)});
            winsim::advance(8);
            if (i % 100 == 0) {
                scenario::settle();
            }
        }
        winsim::touchUp(screen);
        EXPECT_TRUE(pointerComesBack()) << winsim::cursorPos();
    });
    EXPECT_EQ(outcome.log.find("warning"), std::string::npos) << outcome.log;
}

INSTANTIATE_TEST_SUITE_P(Modes, LongTouchDrag,
                         testing::ValuesIn(combinations({{Installation::Multi, 2}},
                                                        {RawTiming::HandledFirst, RawTiming::StillQueued})),
                         scenario::CaseName());

// ---- A tie learnt from a tap ----

struct TieCase : scenario::NamedCase {
    std::function<void(HANDLE)> afterTap;
};

class TouchscreenTie : public testing::TestWithParam<TieCase> {};

// A tap ties the touch screen to its monitor; the tie is in CONFIG.ini at the
// end even when the touch screen's handle or the screen table was lost
// before any save.
TEST_P(TouchscreenTie, ALearntTieIsSavedEvenIfLostBeforeTheNextSave) {
    const TieCase& c = GetParam();
    scenario::Setup setup;
    const scenario::Outcome outcome = scenario::run(setup, [&c] {
        const HANDLE screen = winsim::addDigitizer(TOUCH_NAME);
        scenario::settle();
        scenario::tap(screen, TOUCHED);
        scenario::pause(100);
        c.afterTap(screen);
        scenario::pause(100);
    });
    const std::string start = "*** HID Touch Device to Monitor Associations ***";
    const std::string end = "*** End HID Touch Device to Monitor Associations ***\r\n";
    const size_t from = outcome.config.find(start);
    const size_t to = outcome.config.find(end);
    ASSERT_NE(from, std::string::npos) << outcome.config;
    ASSERT_NE(to, std::string::npos) << outcome.config;
    EXPECT_EQ(outcome.config.substr(from, to + end.size() - from),
              "*** HID Touch Device to Monitor Associations ***\r\n"
              "\r\n"
              "HID Device: \\\\?\\HID#VID_0EEF&PID_C000&MI_00#7&2a4f1b&0&0000#{touch}\r\n"
              "monitor: MONITOR\\RIGHT002\r\n"
              "\r\n"
              "*** End HID Touch Device to Monitor Associations ***\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Losses, TouchscreenTie,
    testing::Values(TieCase{{"Reconnection"}, [](HANDLE screen) { winsim::reconnectDevice(screen); }},
                    TieCase{{"DisplayChange"},
                            [](HANDLE) {
                                winsim::setMonitors({scenario::monitor(0, 0, 1920, 1080, "MONITOR\\LEFT0001"),
                                                     scenario::monitor(1920, 0, 2560, 1440, "MONITOR\\RIGHT002")});
                            }}),
    scenario::CaseName());

}  // namespace
