// What the desktop tells a test about costs: the calls that changed a
// window, how long each hook procedure took on its own, and whether code
// runs inside a hook procedure.
#include <atomic>
#include <chrono>

#include "input_test_support.h"

using namespace input_test;
using winsim::Program;

namespace {

// Busy-waits on the real steady clock, so the time counted for a hook procedure really contains
// the span.
void spin(std::chrono::microseconds span) {
    const auto until = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < until) {
    }
}

// Written by the older hook procedure and read by the test after the mouse move.
std::atomic<bool> insideOlder{false};

// The older hook of the chain, called through the newer one's CallNextHookEx.
LRESULT CALLBACK slowOlderHook(int code, WPARAM wParam, LPARAM lParam) {
    // Records whether the desktop counts this code as running inside a hook procedure.
    insideOlder = winsim::inHookProcedureCode();
    spin(std::chrono::milliseconds(20));
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

TEST_F(InputTest, WindowChangeCallsCountOnlyTheCallsThatChangeIt) {
    Program app;
    HWND window = app.createWindow("InputTestApp", "counted", {0, 0, 400, 300});
    // Baseline count; the three queries below must leave it unchanged.
    const size_t before = winsim::windowInfo(window).changeCalls;
    RECT rect{};
    IsWindow(window);
    IsWindowVisible(window);
    GetWindowRect(window, &rect);
    EXPECT_EQ(winsim::windowInfo(window).changeCalls, before) << "questions change nothing";
    // Hiding, moving and invalidating each count once, for before + 3.
    ShowWindow(window, SW_HIDE);
    SetWindowPos(window, HWND_TOPMOST, -100, -100, 32, 32, SWP_NOSIZE | SWP_NOACTIVATE);
    InvalidateRect(window, nullptr, TRUE);
    EXPECT_EQ(winsim::windowInfo(window).changeCalls, before + 3);
}

TEST_F(InputTest, HookProcedureTimesLeaveOutCallNextHookExAndTheHooksAfter) {
    Program olderProgram;
    // Installed first, on its own program's thread. The handle comes back through run's LRESULT
    // and is cast back.
    const HHOOK older = reinterpret_cast<HHOOK>(olderProgram.run(
        [] { return reinterpret_cast<LRESULT>(SetWindowsHookExA(WH_MOUSE_LL, slowOlderHook, nullptr, 0)); }));
    Program newerProgram;
    std::atomic<bool> insideNewer{false};
    // Installed later, so it is called first, and its CallNextHookEx runs the older hook.
    const HHOOK newer = installHook(newerProgram, WH_MOUSE_LL, [&](int code, WPARAM wParam, LPARAM lParam) {
        insideNewer = winsim::inHookProcedureCode();
        spin(std::chrono::milliseconds(2));
        return CallNextHookEx(nullptr, code, wParam, lParam);
    });
    // Hook calls are timed only between these two calls.
    winsim::timeHookCalls(true);
    winsim::mouseMove(winsim::addMouse("mouse"), 5, 0);
    winsim::timeHookCalls(false);

    const auto times = winsim::takeHookCallTimes();
    // One mouse move gives one timed call per hook, two in all.
    ASSERT_EQ(times.size(), 2u);
    for (const auto& call : times) {
        EXPECT_EQ(call.type, WH_MOUSE_LL);
        EXPECT_EQ(call.message, static_cast<WPARAM>(WM_MOUSEMOVE));
        if (call.hook == newer) {
            // The newer hook's time covers its own 2 ms spin but stays under the older hook's 20
            // ms, which ran inside its CallNextHookEx.
            EXPECT_GE(call.nanoseconds, 2'000'000);
            EXPECT_LT(call.nanoseconds, 20'000'000) << "the older hook's time is not the newer one's";
        } else {
            EXPECT_EQ(call.hook, older);
            EXPECT_GE(call.nanoseconds, 20'000'000);
        }
    }
    // Taking the times empties the record.
    EXPECT_TRUE(winsim::takeHookCallTimes().empty()) << "taken once";
    EXPECT_TRUE(insideNewer && insideOlder);
    EXPECT_FALSE(winsim::inHookProcedureCode()) << "the test's own thread";
}
