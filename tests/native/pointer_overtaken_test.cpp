// A pointer move the program asked for, overtaken by a newer physical move
// before its turn came, never lands: the pointer stays where the last
// physical event put it, and the mouse's remembered point agrees. The
// pointer-move worker is held up behind a job of the test's, as a busy thread
// would hold it up, or inside its placement, as a preempted thread is.
#include "scenario_support.h"

#include "core/workers.h"
#include "input/deviceTables.h"
#include "input/rawMouse.h"

#include <chrono>
#include <optional>

namespace {

constexpr int64_t APART_MS = 200;  // no mixed movement, no touch echo

// Holds the pointer-move worker until the gate opens.
void holdPointerMoves(std::atomic<bool>& open) {
    inputWorker().post([&open] {
        while (!open) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

scenario::Setup rawFirst(scenario::Installation installation, const char* options) {
    scenario::Setup setup;
    setup.installation = installation;
    setup.options = options;
    setup.mouseRawTiming = winsim::RawTiming::HandledFirst;
    return setup;
}

std::optional<POINT> lastMovePoint() {
    std::optional<POINT> last;
    for (const auto& event : winsim::inputEvents()) {
        if (event.message == WM_MOUSEMOVE) {
            last = event.pt;
        }
    }
    return last;
}

POINT rememberedPointOf(int32_t mouse) {
    return screenLastMouse[mouse][onScreen[mouse]];
}

// Both moves of `drive` were handled while the worker was held; once it is
// free, nothing it still held may move the pointer.
void expectLastPhysicalMoveWins(const std::function<void()>& drive) {
    std::atomic<bool> open{false};
    holdPointerMoves(open);
    winsim::clearInputEvents();
    drive();
    const std::optional<POINT> last = lastMovePoint();
    ASSERT_TRUE(last);
    EXPECT_EQ(winsim::cursorPos(), *last);
    open = true;
    ASSERT_TRUE(scenario::waitUntil([] { return inputWorker().idle(); }));
    EXPECT_EQ(winsim::cursorPos(), *last) << "an overtaken move landed";
    EXPECT_EQ(rememberedPointOf(currentMouse), *last);
}

TEST(PointerOvertaken, TheMoveToANewMousesPointIsDroppedOnceThatMouseMovesOn) {
    scenario::run(rawFirst(scenario::Installation::Multi, ""), [] {
        const HANDLE a = winsim::addMouse("\\\\?\\HID#VID_046D&PID_C077#mouse-a");
        const HANDLE b = winsim::addMouse("\\\\?\\HID#VID_1532&PID_0043#mouse-b");
        scenario::moveEachMouse({a, b, a});
        expectLastPhysicalMoveWins([b] {
            winsim::mouseMove(b, 10, 0);  // the pointer jumps to b's point, and the same move is asked for
            winsim::advance(5);
            winsim::mouseMove(b, 10, 5);
        });
    });
}

TEST(PointerOvertaken, TheClampAtAConfinedEdgeIsDroppedOnceTheMouseTurnsBack) {
    scenario::run(rawFirst(scenario::Installation::Classic, "confine_mouse_to_current_screen=ON\n"), [] {
        const HANDLE mouse = winsim::addMouse("\\\\?\\HID#VID_046D&PID_C077#mouse-a");
        ASSERT_TRUE(scenario::moveTo(mouse, POINT{1890, 480}));
        scenario::pause(APART_MS);
        expectLastPhysicalMoveWins([mouse] {
            winsim::mouseMove(mouse, 40, 0);  // blocked at the edge; a clamp is asked for
            winsim::advance(5);
            winsim::mouseMove(mouse, -10, 0);
        });
    });
}

// The thread that carries out the moves the program asks for.
DWORD pointerMoveThread() {
    std::atomic<DWORD> thread{0};
    inputWorker().post([&thread] { thread = GetCurrentThreadId(); });
    EXPECT_TRUE(scenario::waitUntil([&thread] { return thread != 0; }));
    return thread;
}

class PointerOvertakenWhileLanding : public testing::TestWithParam<scenario::NamedCase> {};

// The clamp at a confined edge has been found not overtaken and is landing
// (its SetCursorPos is slow: the thread was preempted, or under Wine the call
// runs the hooks) when the user turns back: the pointer still ends where the
// user's move put it.
TEST_P(PointerOvertakenWhileLanding, TheUsersMoveMadeMeanwhileLandsLast) {
    const bool setCursorPosRunsTheHooks = std::string(GetParam().name) == "Wine";
    scenario::run(rawFirst(scenario::Installation::Classic, "confine_mouse_to_current_screen=ON\n"),
                  [setCursorPosRunsTheHooks] {
        winsim::InputSettings input = winsim::inputSettings();
        input.setCursorPosCallsHook = setCursorPosRunsTheHooks;
        winsim::setInputSettings(input);
        const HANDLE mouse = winsim::addMouse("\\\\?\\HID#VID_046D&PID_C077#mouse-a");
        ASSERT_TRUE(scenario::moveTo(mouse, POINT{1890, 480}));
        scenario::pause(APART_MS);

        winsim::holdCursorPlacements(pointerMoveThread());
        winsim::mouseMove(mouse, 40, 0);  // blocked at the edge; the clamp is asked for
        ASSERT_TRUE(scenario::waitUntil([] { return winsim::heldCursorPlacements() == 1; }));
        winsim::mouseMove(mouse, -10, 0);
        const POINT turnedTo = winsim::cursorPos();
        winsim::releaseCursorPlacements();
        ASSERT_TRUE(scenario::waitUntil([] { return inputWorker().idle(); }));
        scenario::settle();

        EXPECT_EQ(winsim::cursorPos(), turnedTo) << "the clamp landed last";
        EXPECT_EQ(rememberedPointOf(currentMouse), turnedTo);
    });
}

INSTANTIATE_TEST_SUITE_P(Systems, PointerOvertakenWhileLanding,
                         testing::Values(scenario::NamedCase{"Windows"}, scenario::NamedCase{"Wine"}),
                         scenario::CaseName());

}  // namespace
