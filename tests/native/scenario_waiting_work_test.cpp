// Work the program does later (a held-back touch click, a focus return after
// a lift, a touch screen's tie, a pointer shape taken for a ghost) never
// holds up other work, and stale work never wins over newer: on the desktop's
// real-time clock, where what waits and what goes on meanwhile overlap as
// they do for a user.
#include "scenario_support.h"

#include "input/deviceTables.h"
#include "input/ghostPointers.h"
#include "input/rawMouse.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace {

using scenario::Installation;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

const std::string TOUCH_NAME = "\\\\?\\HID#VID_0EEF&PID_C000&MI_00#7&2a4f1b&0&0000#{touch}";
const std::string KEYBOARD_NAME = "\\\\?\\HID#VID_04F2&PID_0112#keyboard";
constexpr POINT EDITOR_POINT{500, 400};
constexpr POINT BROWSER_POINT{1150, 400};
constexpr POINT TOUCHED{2500, 400};
constexpr char GHOST_CLASS[] = "QuorvaneGhostPointer";

// Three programs, each with a window of its own: an editor and a browser
// side by side on the left monitor, a viewer on the right one; a touch
// screen, a keyboard and the mice, the last of which owns the pointer.
struct Desk {
    winsim::Program viewerProgram;
    winsim::Program browserProgram;
    winsim::Program editorProgram;
    HWND viewer = viewerProgram.createWindow("Viewer", "map", RECT{2000, 100, 3000, 900});
    HWND browser = browserProgram.createWindow("Browser", "web", RECT{950, 100, 1800, 700});
    HWND editor = editorProgram.createWindow("Editor", "notes", RECT{100, 100, 900, 700});
    HANDLE screen = winsim::addDigitizer(TOUCH_NAME);
    HANDLE keyboard = winsim::addKeyboard(KEYBOARD_NAME);
    std::vector<HANDLE> mice;

    explicit Desk(int count) : mice(scenario::plugInMice(count)) { scenario::moveEachMouse(mice); }
    HANDLE mouse() const { return mice.back(); }

    // The mouse goes to `point` and clicks there.
    void clickAt(POINT point) const {
        ASSERT_TRUE(scenario::moveTo(mouse(), point)) << winsim::cursorPos();
        scenario::clickWith(mouse());
    }
};

struct InstallCase : scenario::NamedCase {
    Installation installation;
    int mice;
    winsim::RawTiming rawTiming;
};

// Raw input first for one mouse: the touch screen's lift then comes before
// the system's mouse events for it, so the tie's check is asked for before
// the focus return.
const std::vector<InstallCase> EVERY_INSTALLATION = {
    {{"Classic1Mouse"}, Installation::Classic, 1, winsim::RawTiming::HandledFirst},
    {{"Multi1Mouse"}, Installation::Multi, 1, winsim::RawTiming::HandledFirst},
    {{"Multi2MiceRawFirst"}, Installation::Multi, 2, winsim::RawTiming::HandledFirst},
    {{"Multi2MiceHookFirst"}, Installation::Multi, 2, winsim::RawTiming::StillQueued},
};

scenario::Setup realTime(const InstallCase& c, const std::string& options) {
    scenario::Setup setup;
    setup.installation = c.installation;
    setup.mouseRawTiming = c.rawTiming;
    setup.options = options;
    setup.realClock = true;
    return setup;
}

// Touch clicks held back this long: much longer than the mouse work done
// meanwhile takes, even on a loaded machine.
const std::string HELD_BACK_CLICKS = "delay_touchscreen_input_milliseconds=3000\n";
const std::string INSTANT_FOCUS_RETURN = "instant_keyboard_return_focus=ON\n";

int64_t msSince(Clock::time_point start) {
    return std::chrono::duration_cast<milliseconds>(Clock::now() - start).count();
}

bool workersIdle() {
    return inputWorker().idle() && backgroundWorker().idle();
}

// Settles, then waits for the work due later too: the user does the next
// thing a moment later.
void settleAll() {
    scenario::settle();
    ASSERT_TRUE(scenario::waitUntil(workersIdle)) << "work still waiting";
}

size_t releasesOn(HWND window) {
    return scenario::receivedOf(window, WM_LBUTTONUP).size();
}

// ---- A window clicked while a held-back click waits ----

class WhileAClickIsHeldBack : public testing::TestWithParam<InstallCase> {};

// The mouse works in the editor, a finger taps the viewer, and while that
// tap's click is held back the mouse clicks the browser and types there:
// the browser is the mouse's window from then on, so after the next tap the
// next key goes to the browser, which comes to the front.
TEST_P(WhileAClickIsHeldBack, AWindowTheMouseClicksMeanwhileIsTheOneFocusReturnsTo) {
    const InstallCase& c = GetParam();
    scenario::run(realTime(c, HELD_BACK_CLICKS), [&c] {
        const Desk desk(c.mice);
        desk.clickAt(EDITOR_POINT);
        ASSERT_EQ(winsim::foregroundWindow(), desk.editor);

        scenario::tap(desk.screen, TOUCHED);
        const auto tapped = Clock::now();
        desk.clickAt(BROWSER_POINT);
        winsim::keyPress(desk.keyboard, 'B');
        scenario::settle();
        ASSERT_EQ(scenario::clicksOn(desk.viewer), 0u) << "all of it while the click is held back";
        ASSERT_EQ(winsim::foregroundWindow(), desk.browser);
        EXPECT_LT(msSince(tapped), 3000);

        ASSERT_TRUE(scenario::waitUntil([&desk] { return releasesOn(desk.viewer) == 1; })) << "the held-back click";
        scenario::settle();
        scenario::tap(desk.screen, TOUCHED);
        winsim::keyPress(desk.keyboard, 'C');
        scenario::settle();

        EXPECT_EQ(winsim::foregroundWindow(), desk.browser);
        EXPECT_EQ(scenario::keysOn(desk.browser), (std::vector<WPARAM>{'B', 'C'}));
        EXPECT_EQ(scenario::keysOn(desk.editor), std::vector<WPARAM>{});
    });
}

INSTANTIATE_TEST_SUITE_P(Installations, WhileAClickIsHeldBack, testing::ValuesIn(EVERY_INSTALLATION),
                         scenario::CaseName());

// ---- The held-back click lands under the finger ----

class HeldBackClick : public testing::TestWithParam<InstallCase> {};

// The mouse moves on to the browser while the tap's click is held back: the
// click still lands on the tapped viewer, press and release once each, the
// browser under the mouse gets nothing, and the pointer goes back to the
// mouse.
TEST_P(HeldBackClick, LandsOnTheTappedWindowWhereverThePointerWentMeanwhile) {
    const InstallCase& c = GetParam();
    scenario::run(realTime(c, HELD_BACK_CLICKS), [&c] {
        const Desk desk(c.mice);
        ASSERT_TRUE(scenario::moveTo(desk.mouse(), EDITOR_POINT));

        scenario::tap(desk.screen, TOUCHED);
        ASSERT_TRUE(scenario::moveTo(desk.mouse(), BROWSER_POINT)) << winsim::cursorPos();
        ASSERT_EQ(scenario::clicksOn(desk.viewer), 0u) << "moved while the click is held back";
        ASSERT_TRUE(scenario::waitUntil([&desk] {
            return releasesOn(desk.viewer) + releasesOn(desk.browser) + releasesOn(desk.editor) > 0;
        })) << "the held-back click";
        scenario::pause(100);

        EXPECT_EQ(scenario::clicksOn(desk.viewer), 1u);
        EXPECT_EQ(releasesOn(desk.viewer), 1u);
        EXPECT_EQ(scenario::clicksOn(desk.browser), 0u);
        EXPECT_EQ(releasesOn(desk.browser), 0u);
        EXPECT_EQ(scenario::clicksOn(desk.editor), 0u);
        EXPECT_EQ(winsim::cursorPos(), BROWSER_POINT);
    });
}

INSTANTIATE_TEST_SUITE_P(Installations, HeldBackClick, testing::ValuesIn(EVERY_INSTALLATION), scenario::CaseName());

// ---- Focus returns after lifts ----

class FocusReturn : public testing::TestWithParam<InstallCase> {};

// Sixty taps 10 ms apart, with the mouse clicking and keys typed in between;
// then the mouse clicks the browser and types, and taps once more: the
// focus is back on the browser at once and stays there, and the program is
// quiet again right after the last lift.
TEST_P(FocusReturn, ABurstOfTapsLeavesNoStaleReturnBehind) {
    const InstallCase& c = GetParam();
    scenario::run(realTime(c, INSTANT_FOCUS_RETURN), [&c] {
        const Desk desk(c.mice);
        desk.clickAt(EDITOR_POINT);
        settleAll();

        winsim::MouseReport press;
        press.buttons = RI_MOUSE_LEFT_BUTTON_DOWN;
        winsim::MouseReport release;
        release.buttons = RI_MOUSE_LEFT_BUTTON_UP;
        for (int i = 0; i < 60; ++i) {
            scenario::tap(desk.screen, TOUCHED);
            if (i == 20) {
                winsim::mouseInput(desk.mouse(), press);
                winsim::mouseInput(desk.mouse(), release);
            } else if (i == 35 || i == 45) {
                winsim::keyPress(desk.keyboard, 'K');
            }
            std::this_thread::sleep_for(milliseconds(10));
        }
        scenario::settle();
        EXPECT_EQ(scenario::clicksOn(desk.editor), 2u) << "the mouse's click in the burst, once";
        EXPECT_EQ(releasesOn(desk.editor), 2u);
        const size_t keys =
            scenario::keysOn(desk.editor).size() + scenario::keysOn(desk.viewer).size() + scenario::keysOn(desk.browser).size();
        EXPECT_EQ(keys, 2u) << "each key of the burst, once";

        desk.clickAt(BROWSER_POINT);
        winsim::keyPress(desk.keyboard, 'B');
        scenario::pause(200);
        scenario::tap(desk.screen, TOUCHED);
        const auto lifted = Clock::now();

        EXPECT_TRUE(scenario::waitUntil([&desk] { return winsim::foregroundWindow() == desk.browser; }, 1000))
            << "focus back on the browser; in front: " << winsim::windowInfo(winsim::foregroundWindow()).title;
        const int64_t back = msSince(lifted);
        EXPECT_LT(back, 300);
        EXPECT_TRUE(scenario::waitUntil(workersIdle, 15000));
        const int64_t quiet = msSince(lifted);
        EXPECT_LT(quiet, 500) << "work still queued after the last lift";
        scenario::letTimePass(500);
        EXPECT_EQ(winsim::foregroundWindow(), desk.browser) << "and no stale return takes it away";
    });
}

// Every lift gives the focus back 50 ms later, not later for the touch
// screen's tie that is learnt after the same lift (raw input first, the tie's
// check is asked for first): a key typed right after that goes to the
// mouse's window. One late return of twelve is put down to a busy machine.
TEST_P(FocusReturn, EveryLiftGivesTheFocusBackFiftyMillisecondsLater) {
    const InstallCase& c = GetParam();
    scenario::run(realTime(c, INSTANT_FOCUS_RETURN), [&c] {
        const Desk desk(c.mice);
        desk.clickAt(EDITOR_POINT);
        settleAll();

        std::vector<int64_t> returns;
        for (int tap = 0; tap < 12; ++tap) {
            scenario::tap(desk.screen, TOUCHED);
            const auto lifted = Clock::now();
            ASSERT_TRUE(scenario::waitUntil([&desk] { return winsim::foregroundWindow() == desk.editor; }, 2000))
                << "tap " << tap << "; in front: " << winsim::windowInfo(winsim::foregroundWindow()).title;
            returns.push_back(msSince(lifted));
            winsim::keyPress(desk.keyboard, 'K');
            scenario::pause(150);
        }
        const auto late = std::count_if(returns.begin(), returns.end(), [](int64_t ms) { return ms > 65; });
        EXPECT_LE(late, 1) << "returns later than 65 ms after their lift: " << testing::PrintToString(returns);
        EXPECT_EQ(scenario::keysOn(desk.editor).size(), 12u);
        EXPECT_EQ(scenario::keysOn(desk.viewer), std::vector<WPARAM>{});
    });
}

INSTANTIATE_TEST_SUITE_P(Installations, FocusReturn, testing::ValuesIn(EVERY_INSTALLATION), scenario::CaseName());

// ---- A ghost's shape while a held-back click waits ----

// The visible ghost windows, each with the size of the shape it shows.
std::vector<SIZE> shownGhostSizes() {
    std::vector<SIZE> sizes;
    for (const HWND ghost : winsim::windowsOfClass(GHOST_CLASS)) {
        const winsim::LayeredState picture = winsim::layeredState(ghost);
        if (winsim::windowInfo(ghost).visible && picture.shown) {
            sizes.push_back(picture.size);
        }
    }
    return sizes;
}

// Mouse A turns the pointer into the editor's text beam, then mouse B takes
// the pointer: A's ghost shows the text beam, although a tap's click is held
// back all the while.
TEST(GhostShape, AMousesGhostTakesTheShapeItLeftWhileAClickIsHeldBack) {
    scenario::Setup setup;
    setup.realClock = true;
    setup.options = HELD_BACK_CLICKS;
    scenario::run(setup, [] {
        const Desk desk(2);
        const HANDLE a = desk.mice[0];
        const HANDLE b = desk.mice[1];
        const HCURSOR textBeam = winsim::makeCursor({winsim::CursorShape::Colour, 16, 40, {8, 20}});
        ASSERT_TRUE(scenario::moveTo(b, BROWSER_POINT));
        ASSERT_TRUE(scenario::moveTo(a, EDITOR_POINT));

        scenario::tap(desk.screen, TOUCHED);
        ASSERT_TRUE(scenario::moveTo(a, POINT{EDITOR_POINT.x + 40, EDITOR_POINT.y}));
        winsim::setCursorShape(textBeam);  // the editor's text field, under the pointer
        winsim::mouseMove(a, 2, 0);
        // A's shape is taken a look's pause after its move; on a busy machine
        // the test waits for that before B moves (at most a second: a capture
        // stuck behind the held-back click would wait longer).
        const int32_t mouseA = currentMouse;
        scenario::waitUntil(
            [mouseA, textBeam] {
                std::lock_guard lock(ghostCursorsMutex);
                return ghostCursors[mouseA].hCursor == textBeam;
            },
            1000);
        scenario::pause(200);
        ASSERT_TRUE(scenario::moveTo(b, POINT{BROWSER_POINT.x, BROWSER_POINT.y + 40}));
        scenario::pause(200);
        ASSERT_EQ(scenario::clicksOn(desk.viewer), 0u) << "all of it while the click is held back";

        const std::vector<SIZE> ghosts = shownGhostSizes();
        ASSERT_EQ(ghosts.size(), 1u) << "mouse A's ghost";
        EXPECT_EQ(ghosts[0].cx, 16);
        EXPECT_EQ(ghosts[0].cy, 40) << "the text beam's size, not the arrow's";
    });
}

// ---- Quitting ----

struct QuitCase : scenario::NamedCase {
    const char* options;
    std::function<void(const Desk&)> before;  // what is going on when the user quits
    int64_t withinMs;
};

class Quit : public testing::TestWithParam<QuitCase> {};

// An exit that waits for nothing takes some tens of milliseconds, a few times
// more on a machine busy with other tests; one that waits for a job that
// sleeps takes at least the half second shutdown gives a running job.
constexpr int64_t QUIT_AT_ONCE_MS = 300;

constexpr char QUIT_MARK[] = "quit asked at ";

// The quit request's time, for the parent process: both read the same
// monotonic clock.
void noteQuitRequest() {
    const auto at = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
    std::fprintf(stderr, "%s%lld\n", QUIT_MARK, static_cast<long long>(at));
}

int64_t msFromQuitToEnd(const std::string& output, Clock::time_point ended) {
    const size_t mark = output.find(QUIT_MARK);
    if (mark == std::string::npos) {
        return -1;
    }
    const auto at = Clock::time_point(std::chrono::microseconds(std::atoll(output.c_str() + mark + sizeof(QUIT_MARK) - 1)));
    return std::chrono::duration_cast<milliseconds>(ended - at).count();
}

// The leak check that the sanitizer runs at the very end takes tens of
// milliseconds of its own; every other scenario ends the same way with it.
class WithoutLeakCheck {
public:
    WithoutLeakCheck() {
        const char* options = std::getenv("ASAN_OPTIONS");
        saved_ = options ? std::optional<std::string>(options) : std::nullopt;
        setenv("ASAN_OPTIONS", (saved_.value_or("") + ":detect_leaks=0").c_str(), 1);
    }
    ~WithoutLeakCheck() {
        if (saved_) {
            setenv("ASAN_OPTIONS", saved_->c_str(), 1);
        } else {
            unsetenv("ASAN_OPTIONS");
        }
    }

private:
    std::optional<std::string> saved_;
};

// The program ends soon after the user quits, with code 0 and CONFIG.ini
// written whole, whatever work is waiting or stuck.
TEST_P(Quit, TheProgramEndsSoonAndCleanly) {
    const QuitCase& c = GetParam();
    const WithoutLeakCheck timedExit;
    scenario::Setup setup;
    setup.installation = Installation::Classic;
    setup.realClock = true;
    setup.options = c.options;
    const scenario::Outcome outcome = scenario::run(setup, [&c] {
        const Desk desk(1);
        c.before(desk);
        noteQuitRequest();
        scenario::quitProgram();
        std::this_thread::sleep_for(std::chrono::seconds(30));  // the program ends meanwhile
        ADD_FAILURE() << "the program did not end";
    });
    const int64_t took = msFromQuitToEnd(outcome.output, Clock::now());
    EXPECT_GE(took, 0) << outcome.output;
    EXPECT_LT(took, c.withinMs) << outcome.output;
    EXPECT_EQ(outcome.output.find("Sanitizer"), std::string::npos) << outcome.output;
    const std::string end = "*** Monitor Info ***\r\n"
                            "\r\n"
                            "monitor: MONITOR\\LEFT0001\r\n"
                            "monitor: MONITOR\\RIGHT002\r\n"
                            "\r\n"
                            "*** End Monitor Info ***\r\n";
    EXPECT_TRUE(outcome.config.ends_with(end)) << outcome.config;
    EXPECT_NE(outcome.config.find(std::string("default_installation_type=CLASSIC\r\n")), std::string::npos)
        << outcome.config;
}

INSTANTIATE_TEST_SUITE_P(
    While, Quit,
    testing::Values(
        QuitCase{{"NothingWaits"}, "", [](const Desk&) { scenario::settle(); }, QUIT_AT_ONCE_MS},
        QuitCase{{"AHeldBackClickWaits"}, HELD_BACK_CLICKS.c_str(),
                 [](const Desk& desk) {
                     scenario::tap(desk.screen, TOUCHED);
                     scenario::settle();
                 },
                 QUIT_AT_ONCE_MS},
        // The held-back click presses on a program that hangs: the job that
        // sends it is stuck in the press.
        QuitCase{{"AJobIsStuckOnAHungWindow"}, "delay_touchscreen_input_milliseconds=100\n",
                 [](const Desk& desk) {
                     winsim::stallThread(desk.viewerProgram.threadId());
                     scenario::tap(desk.screen, TOUCHED);
                     ASSERT_TRUE(scenario::waitUntil([] { return !winsim::sendInputLog().empty(); }));
                     std::this_thread::sleep_for(milliseconds(50));
                 },
                 1500}),
    scenario::CaseName());

}  // namespace
