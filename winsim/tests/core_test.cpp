// Pins the behaviours of the desktop's core that the product relies on:
// queues, cross-thread sends, timers, WinEvents, ownership and focus.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <string>
#include <thread>

#include <winsim/desktop.h>

namespace {

// The constructor returns only once the thread has created its window and stored its id. The
// destructor posts WM_QUIT to that thread, which ends its GetMessageA loop, and joins it.
struct Pump {
    // A product-like thread with a window and a message loop.
    std::thread thread;
    std::atomic<DWORD> tid{0};
    std::atomic<HWND> hwnd{nullptr};

    explicit Pump(WNDPROC proc) {
        thread = std::thread([this, proc] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = proc;
            wc.lpszClassName = "PumpWindow";
            RegisterClassA(&wc);
            hwnd = CreateWindowExA(0, "PumpWindow", "pump", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
            // tid is stored after hwnd, so a caller waiting for a nonzero tid also sees a valid
            // hwnd.
            tid = GetCurrentThreadId();
            MSG msg;
            while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
        });
        while (!tid) std::this_thread::yield();
    }
    ~Pump() {
        PostThreadMessageA(tid, WM_QUIT, 0, 0);
        thread.join();
    }
};

LRESULT CALLBACK echoThreadProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Returns the id of the thread running the procedure, so a sender can tell which thread served
    // its message.
    if (msg == WM_APP + 2) return static_cast<LRESULT>(GetCurrentThreadId());
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST(Queues, PostThreadMessageFailsForThreadZeroAndUnknownThreads) {
    // Thread 0 and an unknown id fail in the same way, with ERROR_INVALID_THREAD_ID.
    EXPECT_FALSE(PostThreadMessageA(0, WM_APP, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
    EXPECT_FALSE(PostThreadMessageA(0x7FFFFFF0, WM_APP, 0, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_THREAD_ID));
}

TEST(Queues, ThreadMessagesArriveInOrderBeforeQuit) {
    DWORD me = GetCurrentThreadId();
    ASSERT_TRUE(PostThreadMessageA(me, WM_APP, 1, 0));
    // The quit is requested between the two posts, yet message 2 is retrieved before WM_QUIT: the
    // quit comes only once the queue holds nothing else.
    PostQuitMessage(3);
    ASSERT_TRUE(PostThreadMessageA(me, WM_APP, 2, 0));
    MSG msg;
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.wParam, 1u);
    // Thread messages carry no window.
    EXPECT_EQ(msg.hwnd, nullptr);
    ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
    EXPECT_EQ(msg.wParam, 2u);
    // On WM_QUIT, GetMessageA returns FALSE and wParam holds the exit code, 3.
    EXPECT_EQ(GetMessageA(&msg, nullptr, 0, 0), FALSE);
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(msg.wParam, 3u);
}

TEST(Queues, PeekMessageFiltersByRangeAndKeepsWithNoRemove) {
    DWORD me = GetCurrentThreadId();
    PostThreadMessageA(me, WM_APP, 0, 0);
    PostThreadMessageA(me, WM_APP + 5, 0, 0);
    MSG msg;
    // The filtered peek finds WM_APP+5 although WM_APP is queued ahead of it. PM_NOREMOVE leaves
    // it queued, so the PM_REMOVE peek then takes it and a third finds none. The range 0,0 takes
    // everything, leaving WM_APP.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_APP + 5, WM_APP + 5, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_APP + 5, WM_APP + 5, PM_REMOVE));
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, WM_APP + 5, WM_APP + 5, PM_REMOVE));
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_APP));
}

// True when tid is among the loops the desktop reports as busy.
bool busy(DWORD tid) {
    const auto loops = winsim::busyMessageLoops();
    return std::find(loops.begin(), loops.end(), tid) != loops.end();
}

// Tests wait for a loop to be idle before they look at what it did: idle is
// waiting with nothing left to retrieve, not merely having run once.
TEST(Queues, ALoopIsBusyUntilItWaitsWithNothingQueued) {
    std::atomic<bool> release{false};
    std::atomic<bool> handling{false};
    std::atomic<DWORD> tid{0};
    std::thread loop([&] {
        tid = GetCurrentThreadId();
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            handling = true;
            while (!release) std::this_thread::yield();
            handling = false;
        }
    });
    while (!tid) std::this_thread::yield();
    // Polls up to 5000 times, 1 ms apart, then reports whether the loop reached the wanted state.
    auto waitFor = [&](bool wantBusy) {
        for (int i = 0; i < 5000 && busy(tid) != wantBusy; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return busy(tid) == wantBusy;
    };
    // Before anything is posted, the loop waits in GetMessageA and so counts as idle.
    EXPECT_TRUE(waitFor(false));
    ASSERT_TRUE(PostThreadMessageA(tid, WM_APP, 0, 0));
    while (!handling) std::this_thread::yield();
    EXPECT_TRUE(busy(tid)) << "handling a message";
    // The second message is posted while the first is held. The loop becomes idle only after
    // handling both.
    ASSERT_TRUE(PostThreadMessageA(tid, WM_APP, 1, 0));
    release = true;
    EXPECT_TRUE(waitFor(false)) << "both handled";
    // The test thread never waited for messages, so it is never listed.
    EXPECT_FALSE(busy(GetCurrentThreadId())) << "a thread that never waited for messages is no loop";
    PostThreadMessageA(tid, WM_QUIT, 0, 0);
    loop.join();
}

TEST(CrossThreadSend, RunsOnTheOwningThreadOnlyWhileItPumps) {
    Pump pump(echoThreadProc);
    // A send to another thread's window runs on that window's thread, which returns its own id.
    LRESULT servedBy = SendMessageA(pump.hwnd, WM_APP + 2, 0, 0);
    EXPECT_EQ(static_cast<DWORD>(servedBy), pump.tid.load());

    // A thread that is busy (not retrieving messages) serves nothing until it pumps.
    std::promise<void> release;
    std::atomic<HWND> busyWindow{nullptr};
    std::thread busy([&] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = echoThreadProc;
        wc.lpszClassName = "BusyWindow";
        RegisterClassA(&wc);
        HWND hwnd = CreateWindowExA(0, "BusyWindow", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
        busyWindow = hwnd;
        // The thread retrieves nothing until it is released. Then one PeekMessageA with
        // PM_NOREMOVE serves the send that is waiting.
        release.get_future().wait();
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
        DestroyWindow(hwnd);
    });
    while (!busyWindow) std::this_thread::yield();
    auto sender = std::async(std::launch::async, [&] { return SendMessageA(busyWindow, WM_APP + 2, 0, 0); });
    // Still blocked after 50 ms, because the target is not retrieving messages.
    EXPECT_EQ(sender.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    release.set_value();
    // The result is the serving thread's id, so it is nonzero.
    EXPECT_NE(sender.get(), 0);
    busy.join();
}

LRESULT CALLBACK reentrantProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Set before the test's send, so the first window's procedure knows where to forward.
HWND g_other = nullptr;

LRESULT CALLBACK reentrantProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // While this thread waits on the other, it must serve the other's send back.
    if (msg == WM_APP + 3) return SendMessageA(g_other, WM_APP + 4, 0, 0) + 1;
    // Sent to the second window, this gives 40. The first window then adds 1, for 41.
    if (msg == WM_APP + 4) return 40;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST(CrossThreadSend, AWaitingSenderServesSendsThatComeBack) {
    Pump first(reentrantProc);
    Pump second(reentrantProc);
    g_other = second.hwnd;
    EXPECT_EQ(SendMessageA(first.hwnd, WM_APP + 3, 0, 0), 41);
}

LRESULT CALLBACK answersItsTextProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_GETTEXT) {
        const std::string answer = "answered";
        // With the 32-byte buffers used here, n = min(8, 31) = 8, which leaves room for the
        // terminator written next.
        const size_t n = std::min(answer.size(), static_cast<size_t>(wParam) - 1);
        answer.copy(reinterpret_cast<LPSTR>(lParam), n);
        reinterpret_cast<LPSTR>(lParam)[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A window of the caller's own process is asked for its text on its own
// thread, so the caller waits for that thread; another process's window and
// InternalGetWindowText give the kept text without asking anybody.
TEST(WindowText, OwnProcessWindowsAreAskedOthersAreRead) {
    Pump pump(answersItsTextProc);
    SetWindowTextA(pump.hwnd, "kept");
    char text[32] = {};
    // The window's own procedure answers with "answered" (8 characters) rather than the stored
    // "kept". InternalGetWindowText returns the stored text, 4 characters.
    EXPECT_EQ(GetWindowTextA(pump.hwnd, text, sizeof text), 8);
    EXPECT_STREQ(text, "answered");
    WCHAR wide[32] = {};
    EXPECT_EQ(InternalGetWindowText(pump.hwnd, wide, 32), 4);
    EXPECT_EQ(std::wstring(wide), L"kept");

    winsim::Program other;
    const HWND window = other.createWindow("Editor", "notes", RECT{0, 0, 100, 100});
    // With the other program's thread stalled, the stored text "notes" (5 characters) is still
    // returned.
    winsim::stallThread(other.threadId());
    EXPECT_EQ(GetWindowTextA(window, text, sizeof text), 5) << "read, not asked: the owner hangs";
    EXPECT_STREQ(text, "notes");
    // Resumed so the other program can finish.
    winsim::resumeThread(other.threadId());
}

TEST(Timers, TimerProcRunsOnDispatchOnceTheIntervalPassed) {
    // Static because the captureless lambda must convert to a plain timer procedure and cannot
    // capture locals.
    static std::atomic<int> fired{0};
    static std::atomic<UINT_PTR> firedId{0};
    Pump pump(DefWindowProcA);
    auto proc = [](HWND, UINT, UINT_PTR id, DWORD) {
        firedId = id;
        ++fired;
    };
    HWND hwnd = pump.hwnd;
    // Timer 99 runs on the simulated clock with an 8000 ms interval.
    SetTimer(hwnd, 99, 8000, proc);
    // 7999 ms is 1 ms short of due. The 30 ms real sleep gives the pump time to show it has not
    // fired.
    winsim::advance(7999);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(fired, 0);
    // The last millisecond makes it due. The loop polls for up to 200 times 5 ms for the dispatch.
    winsim::advance(1);
    for (int i = 0; i < 200 && fired == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(firedId, 99u);
    EXPECT_TRUE(KillTimer(hwnd, 99));
    // After KillTimer, even 20000 ms more fires nothing.
    winsim::advance(20000);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(fired, 1);
}

TEST(Ownership, DestroyWindowFromAnotherThreadFailsAndIsLogged) {
    Pump pump(DefWindowProcA);
    winsim::clearMisuseLog();
    // Destroying another thread's window fails with ERROR_ACCESS_DENIED. The window survives and
    // one misuse entry is logged.
    EXPECT_FALSE(DestroyWindow(pump.hwnd));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(IsWindow(pump.hwnd));
    EXPECT_EQ(winsim::misuseLog().size(), 1u);
}

TEST(Ownership, AThreadsWindowsDieWithIt) {
    HWND hwnd;
    {
        Pump pump(DefWindowProcA);
        hwnd = pump.hwnd;
        EXPECT_TRUE(IsWindow(hwnd));
    }
    // The Pump's destructor ended its thread, which took the window with it. Posting to the dead
    // handle then fails and is logged once.
    EXPECT_FALSE(IsWindow(hwnd));
    winsim::clearMisuseLog();
    EXPECT_FALSE(PostMessageA(hwnd, WM_APP, 0, 0));
    EXPECT_EQ(winsim::misuseLog().size(), 1u);
}

TEST(WinEvents, DeliveredOnTheInstallingThreadInsideItsMessageRetrieval) {
    // Static for the same reason as the timer's: the callback is a captureless lambda.
    static std::atomic<DWORD> deliveredOn{0};
    static std::atomic<HWND> deliveredFor{nullptr};
    winsim::Program app;
    DWORD me = GetCurrentThreadId();
    HWINEVENTHOOK hook = SetWinEventHook(
        EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
        [](HWINEVENTHOOK, DWORD, HWND hwnd, LONG, LONG, DWORD, DWORD) {
            deliveredOn = GetCurrentThreadId();
            deliveredFor = hwnd;
        },
        0, 0, WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS);
    ASSERT_NE(hook, nullptr);
    HWND window = app.createWindow("Notepad", "notes", RECT{0, 0, 300, 200});
    EXPECT_EQ(winsim::foregroundWindow(), window);
    // For 20 ms this thread retrieves no messages, so nothing is delivered.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(deliveredOn, 0u);  // not pumped yet
    MSG msg;
    // A message retrieval, even a PeekMessageA with PM_NOREMOVE, runs the callback on this
    // installing thread.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_EQ(deliveredOn, me);
    EXPECT_EQ(deliveredFor, window);

    // Removal is the installing thread's business.
    std::thread other([&] { EXPECT_FALSE(UnhookWinEvent(hook)); });
    // The other thread's unhook has been refused, so the hook is still installed here.
    other.join();
    EXPECT_TRUE(UnhookWinEvent(hook));
}

TEST(Focus, AttachedThreadsShareFocusUntilDetached) {
    winsim::Program app;
    HWND appWindow = app.createWindow("Editor", "doc", RECT{0, 0, 300, 200});
    ASSERT_EQ(winsim::foregroundWindow(), appWindow);
    DWORD me = GetCurrentThreadId();
    // SetFocus on a window of another thread's queue returns null.
    EXPECT_EQ(SetFocus(appWindow), nullptr);  // not our queue
    ASSERT_TRUE(AttachThreadInput(me, app.threadId(), TRUE));
    // Once attached, this thread's GetFocus reports the app's focus window.
    EXPECT_EQ(GetFocus(), appWindow);
    EXPECT_EQ(winsim::attachedInputs().size(), 1u);
    ASSERT_TRUE(AttachThreadInput(me, app.threadId(), FALSE));
    EXPECT_TRUE(winsim::attachedInputs().empty());
    // After detaching, the app thread keeps its own focus.
    EXPECT_EQ(winsim::focusOf(app.threadId()), appWindow);
    // A thread cannot be attached to itself.
    EXPECT_FALSE(AttachThreadInput(me, me, TRUE));
}

TEST(Clock, MovesOnlyWhenToldOrSlept) {
    // The clock is simulated: real sleeping does not move it, but advance and Sleep do.
    int64_t start = winsim::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(winsim::now(), start);
    winsim::advance(10001);
    EXPECT_EQ(winsim::now(), start + 10001);
    // Sleep advances the clock by at least its 100 ms, hence at least start + 10101.
    Sleep(100);
    EXPECT_GE(winsim::now(), start + 10101);
}

}  // namespace
