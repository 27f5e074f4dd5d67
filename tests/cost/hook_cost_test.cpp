// What the low-level hooks cost, counted rather than timed: over 1,000 mouse
// moves, 100 clicks, 100 keystrokes and 100 touches through the real
// program, no thread is started and the hook procedures allocate nothing;
// the current mouse's ghost pointer, parked once, gets no window call from
// mouse and key events.
#include "cost_counters.h"
#include "scenario_support.h"

#include "core/workers.h"
#include "input/deviceTables.h"
#include "input/rawMouse.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int MOVES = 1000;
constexpr int CLICKS = 100;
constexpr int KEYS = 100;
constexpr int TOUCHES = 100;

struct Installation : scenario::NamedCase {
    scenario::Installation installation;
    const char* options;
    int mice;
    winsim::RawTiming rawTiming;
};

class HookCost : public testing::TestWithParam<Installation> {};

// Small steps to and fro, a mouse's millisecond apart, on the first monitor.
void moveAbout(HANDLE mouse, int moves) {
    for (int i = 0; i < moves; ++i) {
        winsim::advance(1);
        winsim::mouseMove(mouse, i % 2 == 0 ? 7 : -7, i % 4 < 2 ? 3 : -3);
    }
}

void clickAndType(HANDLE mouse, HANDLE keyboard, int clicks, int keys) {
    for (int i = 0; i < clicks; ++i) {
        winsim::advance(20);
        winsim::mouseClick(mouse);
    }
    for (int i = 0; i < keys; ++i) {
        winsim::advance(20);
        winsim::keyPress(keyboard, 'A' + i % 26);
    }
}

// Each touch on the second monitor is followed by a move of the mouse, which
// takes the pointer back.
void touchAndReturn(HANDLE digitizer, HANDLE mouse, int touches) {
    for (int i = 0; i < touches; ++i) {
        winsim::advance(50);
        winsim::touchDown(digitizer, POINT{2500 + i, 500});
        winsim::advance(30);
        winsim::touchUp(digitizer);
        winsim::advance(50);
        winsim::mouseMove(mouse, 1, 1);
    }
}

bool workersIdle() {
    return inputWorker().idle() && backgroundWorker().idle();
}

// The two windows of the current mouse's ghost.
std::vector<HWND> currentGhost() {
    const int32_t mouse = currentMouse;
    return {ghostCursorWnds[mouse].load(), ghostCursorWndsInv[mouse].load()};
}

size_t changeCallsOf(const std::vector<HWND>& windows) {
    size_t calls = 0;
    for (const HWND window : windows) {
        calls += winsim::windowInfo(window).changeCalls;
    }
    return calls;
}

TEST_P(HookCost, NoThreadNoHookAllocationAndNoCallOnAParkedGhost) {
    const Installation& c = GetParam();
    scenario::Setup setup;
    setup.installation = c.installation;
    setup.options = c.options;
    setup.mouseRawTiming = c.rawTiming;
    setup.keyboardRawTiming = c.rawTiming;
    setup.timeoutMs = 60000;
    scenario::run(setup, [&c] {
        const HANDLE keyboard = winsim::addKeyboard("\\\\?\\HID#VID_046D&PID_C31C#keyboard");
        const HANDLE digitizer = winsim::addDigitizer("\\\\?\\HID#VID_1B2C&PID_0D04#touch-panel");
        std::vector<HANDLE> mice;
        for (int m = 0; m < c.mice; ++m) {
            mice.push_back(winsim::addMouse("\\\\?\\HID#VID_046D&PID_C077#mouse-" + std::to_string(m)));
            winsim::advance(200);
            winsim::mouseMove(mice.back(), 5, 5);
            // It registers with this move's raw input, before any touch: a
            // mouse's first input just after a touch is not taken for a new
            // mouse.
            scenario::settle();
        }
        const HANDLE mouse = mice.front();  // the last to move below: it owns the pointer
        winsim::advance(200);
        // Warm-up: every path runs once, so that what is made once at its
        // first use does not count.
        touchAndReturn(digitizer, mouse, 2);
        // The receiver handles the touch screen's reports (which may show the
        // ghost) on its own time; the moves below hide it for good.
        scenario::settle();
        moveAbout(mouse, 20);
        clickAndType(mouse, keyboard, 2, 2);
        // The receivers too have handled all of it (a mouse registers with its
        // first raw input), not only the workers.
        scenario::settle();
        const std::vector<HWND> ghost = currentGhost();
        ASSERT_TRUE(IsWindow(ghost[0]) && IsWindow(ghost[1]));
        ASSERT_FALSE(winsim::windowInfo(ghost[0]).visible || winsim::windowInfo(ghost[1]).visible);
        const size_t ghostCallsBefore = changeCallsOf(ghost);
        winsim::clearInputEvents();

        cost::start();
        moveAbout(mouse, MOVES);
        clickAndType(mouse, keyboard, CLICKS, KEYS);
        ASSERT_TRUE(scenario::waitUntil(workersIdle));
        EXPECT_EQ(changeCallsOf(ghost), ghostCallsBefore) << "the parked ghost got window calls";
        touchAndReturn(digitizer, mouse, TOUCHES);
        ASSERT_TRUE(scenario::waitUntil(workersIdle));
        const cost::Counts counts = cost::take();

        EXPECT_EQ(counts.threadsStarted, 0);
        EXPECT_EQ(counts.hookAllocations, 0);
        // Every event went through one of the program's hooks.
        const auto events = winsim::inputEvents();
        EXPECT_GE(events.size(), static_cast<size_t>(MOVES + 2 * CLICKS + 2 * KEYS + 4 * TOUCHES));
        EXPECT_TRUE(std::all_of(events.begin(), events.end(), [](const auto& e) { return e.hooks.size() == 1; }));
    });
}

INSTANTIATE_TEST_SUITE_P(
    Installations, HookCost,
    testing::Values(Installation{{"ClassicOneMouse"}, scenario::Installation::Classic, "", 1,
                                 winsim::RawTiming::StillQueued},
                    Installation{{"MultiOneMouse"}, scenario::Installation::Multi, "", 1, winsim::RawTiming::StillQueued},
                    Installation{{"MultiTwoMiceRawFirst"}, scenario::Installation::Multi, "multi_keyboard_enabled=ON\n",
                                 2, winsim::RawTiming::HandledFirst},
                    Installation{{"MultiTwoMiceHookFirst"}, scenario::Installation::Multi,
                                 "multi_keyboard_enabled=ON\n", 2, winsim::RawTiming::StillQueued}),
    scenario::CaseName());

}  // namespace
