// A pointer move the program asked for, overtaken by a newer physical move
// before its turn came, never lands: the pointer stays where the last
// physical event put it, and the mouse's remembered point agrees. The
// pointer-move worker is held up behind a job of the test's, as a busy thread
// would hold it up.
#include "monitors_test_support.h"  // POINT comparison and printing
#include "program_run_support.h"

#include "core/workers.h"
#include "input/deviceTables.h"
#include "input/rawMouse.h"

#include <chrono>
#include <optional>

namespace {

constexpr int64_t APART_MS = 200;

// Holds the pointer-move worker until the gate opens.
void holdPointerMoves(std::atomic<bool>& open) {
    inputWorker().post([&open] {
        while (!open) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
}

void useRawFirst() {
    winsim::InputSettings settings = winsim::inputSettings();
    settings.mouseRawTiming = winsim::RawTiming::HandledFirst;
    winsim::setInputSettings(settings);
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
    ASSERT_TRUE(runtest::waitUntil([] { return inputWorker().idle(); }));
    EXPECT_EQ(winsim::cursorPos(), *last) << "an overtaken move landed";
    EXPECT_EQ(rememberedPointOf(currentMouse), *last);
}

TEST(PointerOvertaken, TheMoveToANewMousesPointIsDroppedOnceThatMouseMovesOn) {
    runtest::runProgram("default_installation_type=MULTI\n", [] {
        useRawFirst();
        const HANDLE a = winsim::addMouse("\\\\?\\HID#VID_046D&PID_C077#mouse-a");
        const HANDLE b = winsim::addMouse("\\\\?\\HID#VID_1532&PID_0043#mouse-b");
        for (const HANDLE mouse : {a, b, a}) {
            winsim::advance(APART_MS);
            winsim::mouseMove(mouse, 40, 20);
        }
        winsim::advance(APART_MS);
        expectLastPhysicalMoveWins([b] {
            winsim::mouseMove(b, 10, 0);  // the pointer jumps to b's point; the same move is asked for
            winsim::advance(5);
            winsim::mouseMove(b, 10, 5);
        });
    });
}

TEST(PointerOvertaken, TheClampAtAConfinedEdgeIsDroppedOnceTheMouseTurnsBack) {
    runtest::runProgram("default_installation_type=CLASSIC\nmulti_mouse_enabled=OFF\n"
                        "confine_mouse_to_current_screen=ON\n",
                        [] {
                            useRawFirst();
                            const HANDLE mouse = winsim::addMouse("\\\\?\\HID#VID_046D&PID_C077#mouse-a");
                            const POINT start = winsim::cursorPos();
                            winsim::mouseMove(mouse, 1890 - start.x, 480 - start.y);
                            ASSERT_EQ(winsim::cursorPos(), (POINT{1890, 480}));
                            winsim::advance(APART_MS);
                            expectLastPhysicalMoveWins([mouse] {
                                winsim::mouseMove(mouse, 40, 0);  // blocked at the edge; a clamp is asked for
                                winsim::advance(5);
                                winsim::mouseMove(mouse, -10, 0);
                            });
                        });
}

}  // namespace
