// Low-level hooks: where and when they run, blocking, chaining, time-outs.
#include <algorithm>
#include <atomic>

#include "input_test_support.h"

using namespace input_test;
using winsim::Program;

namespace {

// Forwards the event to the next hook in the chain; no hook handle is passed.
LRESULT passOn(int code, WPARAM wParam, LPARAM lParam) { return CallNextHookEx(nullptr, code, wParam, lParam); }

}  // namespace

TEST_F(InputTest, MouseHookRunsOnTheThreadThatInstalledIt) {
    Program program;
    std::atomic<DWORD> ranOn{0};
    installHook(program, WH_MOUSE_LL, [&](int code, WPARAM wParam, LPARAM lParam) {
        // Records the thread the hook runs on. It must be the program's thread, not the thread
        // that moves the mouse.
        ranOn = GetCurrentThreadId();
        return passOn(code, wParam, lParam);
    });
    winsim::mouseMove(winsim::addMouse("mouse"), 5, 0);
    EXPECT_EQ(ranOn, program.threadId());
}

// The installing thread sleeps instead of retrieving messages: the event
// goes on without the hook after the time-out, and the call runs late, once
// the thread retrieves messages again.
TEST_F(InputTest, HookIsNotServedWhileItsThreadDoesNotPump) {
    for (bool removeOnTimeout : {false, true}) {
        SCOPED_TRACE(removeOnTimeout);
        // The time-out is 100 ms, and the second pass also removes a hook that times out.
        setHookTimeout(100, removeOnTimeout);
        std::atomic<int> calls{0};
        std::atomic<DWORD> tid{0};
        std::atomic<bool> release{false};
        std::thread stalled([&] {
            hookBody = [&](int, WPARAM, LPARAM) {
                calls++;
                // The hook answers 1, which would block. It times out instead, so the move goes on
                // unblocked.
                return LRESULT{1};
            };
            SetWindowsHookExA(WH_MOUSE_LL, hookProc, nullptr, 0);
            tid = GetCurrentThreadId();
            while (!release) Sleep(5);
            MSG msg;
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
        });
        while (!tid) std::this_thread::yield();

        POINT before = winsim::cursorPos();
        winsim::mouseMove(winsim::addMouse("mouse"), 10, 0);
        EXPECT_EQ(calls, 0);
        auto move = lastEvent(WM_MOUSEMOVE);
        ASSERT_TRUE(move);
        ASSERT_EQ(move->hooks.size(), 1u);
        EXPECT_TRUE(move->hooks[0].timedOut);
        EXPECT_FALSE(move->blocked);
        EXPECT_EQ(winsim::cursorPos().x, before.x + 10);
        EXPECT_EQ(winsim::hookCount(tid, WH_MOUSE_LL), removeOnTimeout ? 0u : 1u);

        release = true;
        stalled.join();
        // The late call runs even when the hook was dropped, because it was already pending.
        EXPECT_EQ(calls, 1);
    }
}

// A hung thread: calls to its hook time out at once, the keys go on, and the
// calls run late once it is resumed; the system drops the hook when it
// removes hooks that time out. Nothing else reaches the thread meanwhile.
TEST_F(InputTest, AStalledThreadsHookTimesOutAtOnceAndRunsOnceResumed) {
    for (bool removeOnTimeout : {false, true}) {
        SCOPED_TRACE(removeOnTimeout);
        // SetUp runs again so the second pass starts from a clean state.
        SetUp();
        // The time-out is 60 seconds, yet the call to the stalled thread's hook is marked timed
        // out as soon as keyPress returns.
        setHookTimeout(60000, removeOnTimeout);
        Program program;
        const HWND window = program.createWindow("StalledApp", "stalled", {0, 0, 400, 300});
        std::atomic<int> calls{0};
        installHook(program, WH_KEYBOARD_LL, [&](int code, WPARAM wParam, LPARAM lParam) {
            calls++;
            return passOn(code, wParam, lParam);
        });
        HANDLE keyboard = winsim::addKeyboard("keyboard");

        winsim::stallThread(program.threadId());
        // The posted WM_USER is not delivered while the thread is stalled.
        PostMessageA(window, WM_USER, 0, 0);
        winsim::keyPress(keyboard, 'K');
        auto down = lastEvent(WM_KEYDOWN);
        ASSERT_TRUE(down);
        ASSERT_EQ(down->hooks.size(), 1u);
        EXPECT_TRUE(down->hooks[0].timedOut);
        EXPECT_EQ(down->target, window) << "the key goes on as if passed";
        EXPECT_EQ(winsim::hookCount(program.threadId(), WH_KEYBOARD_LL), removeOnTimeout ? 0u : 1u);
        const auto busy = winsim::busyMessageLoops();
        EXPECT_EQ(std::count(busy.begin(), busy.end(), program.threadId()), 0);
        EXPECT_EQ(calls, 0);
        EXPECT_FALSE(receivedMessage(window, WM_USER));

        winsim::resumeThread(program.threadId());
        // A kept hook has both the key-down and key-up pending, 2 calls. A dropped hook saw only
        // the key-down, 1 call.
        const int late = removeOnTimeout ? 1 : 2;  // a dropped hook missed the key-up
        EXPECT_TRUE(eventually([&] { return calls == late && receivedMessage(window, WM_USER); }));
        winsim::keyPress(keyboard, 'L');
        // The 'L' press adds a down and an up, 2 calls, only when the hook was kept.
        EXPECT_EQ(calls, late + (removeOnTimeout ? 0 : 2));
    }
}

TEST_F(InputTest, BlockedMoveKeepsThePointerAndBlockedClickActivatesNothing) {
    Program apps;
    HWND left = apps.createWindow("InputTestApp", "left", {0, 0, 960, 1080});
    HWND right = apps.createWindow("InputTestApp", "right", {960, 0, 1920, 1080});
    apps.run([&] { return LRESULT{SetForegroundWindow(right)}; });
    ASSERT_EQ(winsim::foregroundWindow(), right);
    Program hooks;
    std::atomic<bool> block{true};
    installHook(hooks, WH_MOUSE_LL,
                [&](int code, WPARAM wParam, LPARAM lParam) { return block ? LRESULT{1} : passOn(code, wParam, lParam); });
    HANDLE mouse = winsim::addMouse("mouse");
    SetCursorPos(100, 100);

    // The blocked move leaves the pointer at 100. The blocked click has no target and leaves
    // `right` in the foreground.
    winsim::mouseMove(mouse, 50, 0);
    winsim::mouseClick(mouse);
    EXPECT_EQ(winsim::cursorPos().x, 100);
    EXPECT_EQ(winsim::foregroundWindow(), right);
    auto down = lastEvent(WM_LBUTTONDOWN);
    ASSERT_TRUE(down);
    EXPECT_TRUE(down->blocked);
    EXPECT_EQ(down->target, nullptr);

    block = false;
    // Unblocked, the pointer moves to 150. The click at (150,100) lands in `left` (x 0 to 960),
    // which it activates.
    winsim::mouseMove(mouse, 50, 0);
    winsim::mouseClick(mouse);
    EXPECT_EQ(winsim::cursorPos().x, 150);
    EXPECT_EQ(winsim::foregroundWindow(), left);
    down = lastEvent(WM_LBUTTONDOWN);
    EXPECT_EQ(down->activated, left);
    EXPECT_EQ(down->target, left);
    EXPECT_TRUE(eventually([&] { return receivedMessage(left, WM_LBUTTONUP); }));
}

TEST_F(InputTest, CallNextHookExRunsTheOlderHookOnItsOwnThread) {
    Program older, newer;
    std::atomic<DWORD> olderRanOn{0};
    std::atomic<bool> newerAnswersAlone{false};
    // The older hook blocks only WM_LBUTTONDOWN, so the matching button-up passes.
    HHOOK olderHook = installHook(older, WH_MOUSE_LL, [&](int, WPARAM wParam, LPARAM) {
        olderRanOn = GetCurrentThreadId();
        return LRESULT{wParam == WM_LBUTTONDOWN ? 1 : 0};
    });
    HHOOK newerHook = installHook(newer, WH_MOUSE_LL, [&](int code, WPARAM wParam, LPARAM lParam) {
        return newerAnswersAlone ? LRESULT{0} : passOn(code, wParam, lParam);
    });
    auto hooks = winsim::lowLevelHooks();
    ASSERT_EQ(hooks.size(), 2u);
    // lowLevelHooks lists the newest hook first, and the chain runs in that order.
    EXPECT_EQ(hooks[0].hook, newerHook);

    HANDLE mouse = winsim::addMouse("mouse");
    winsim::mouseClick(mouse);
    auto down = lastEvent(WM_LBUTTONDOWN);
    ASSERT_EQ(down->hooks.size(), 2u);
    EXPECT_EQ(down->hooks[0].hook, newerHook);
    EXPECT_EQ(down->hooks[1].hook, olderHook);
    // CallNextHookEx from the newer hook runs the older one on the older program's thread.
    EXPECT_EQ(down->hooks[1].threadId, older.threadId());
    EXPECT_EQ(olderRanOn, older.threadId());
    EXPECT_TRUE(down->blocked);
    EXPECT_FALSE(lastEvent(WM_LBUTTONUP)->blocked);

    // An answer without CallNextHookEx ends the chain there.
    newerAnswersAlone = true;
    winsim::mouseClick(mouse);
    EXPECT_EQ(lastEvent(WM_LBUTTONDOWN)->hooks.size(), 1u);
    EXPECT_FALSE(lastEvent(WM_LBUTTONDOWN)->blocked);
}

TEST_F(InputTest, HooksEndWithTheirThread) {
    DWORD tid;
    HHOOK hook;
    {
        Program program;
        hook = installHook(program, WH_KEYBOARD_LL, passOn);
        tid = program.threadId();
        EXPECT_EQ(winsim::hookCount(tid, WH_KEYBOARD_LL), 1u);
    }
    // When the Program's thread ends, its hooks go with it. Unhooking the stale handle then fails,
    // as unhooking a null handle does.
    EXPECT_EQ(winsim::hookCount(tid, WH_KEYBOARD_LL), 0u);
    EXPECT_FALSE(UnhookWindowsHookEx(hook));
    EXPECT_FALSE(UnhookWindowsHookEx(nullptr));
}
