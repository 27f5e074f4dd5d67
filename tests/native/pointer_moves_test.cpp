// Pointer moves through the main thread, the job chain behind them, injected
// mouse input as the low-level hooks see it, and the held-button reset.
#include "core_test_support.h"
#include "monitors_test_support.h"

#include "core/statics.h"
#include "core/workers.h"
#include "input/pointerMoves.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using coretest::runMainLoopWith;
using coretest::waitUntil;

// Collects the point each logged SetCursorPos call asked for, in call order, so a test can see
// which moves landed, how often, and which were dropped before reaching the call.
std::vector<POINT> requestedPoints() {
    std::vector<POINT> points;
    for (const auto& call : winsim::setCursorPosCalls()) {
        points.push_back(call.requested);
    }
    return points;
}

TEST(PointerMoves, AMoveAskedBeforeStartUpIsLost) {
    winsim::resetInput();
    const POINT before = winsim::cursorPos();
    // With no main thread id the program looks not yet started, so moveMouse has nowhere to post
    // its request.
    Quorvane::Instance()->mainThreadId = 0;

    // The refused request is expected to free its pending entry, make no SetCursorPos call and
    // leave the pointer where it was.
    EXPECT_FALSE(moveMouse(500, 400));

    EXPECT_EQ(pendingRequestCount(), 0u) << "the refused pair was freed";
    EXPECT_TRUE(winsim::setCursorPosCalls().empty());
    EXPECT_EQ(winsim::cursorPos(), before);
}

TEST(PointerMoves, TheNewestMoveLandsLastAndAnOvertakenOneIsDropped) {
    // Runs in a child process around the main loop, whose exit code is checked at the end with the
    // child's output shown on failure.
    const auto result = winsim::runInChild([] {
        runMainLoopWith([](DWORD) {
            ASSERT_TRUE(moveMouse(300, 200));
            // Each landed move makes two SetCursorPos calls to the same point, so two logged calls
            // mean the first move is done.
            ASSERT_TRUE(waitUntil([] { return winsim::setCursorPosCalls().size() == 2; }));
            EXPECT_EQ(winsim::cursorPos(), (POINT{300, 200}));

            // Two requests in a row: the first may land or be dropped, but
            // never after the second, so the pointer ends at the second point.
            ASSERT_TRUE(moveMouse(700, 400));
            ASSERT_TRUE(moveMouse(1500, 800));
            // Once the worker is idle, every accepted move has either landed or been dropped, so
            // the log is final.
            ASSERT_TRUE(waitUntil([] { return inputWorker().idle(); }));
            std::vector<POINT> points = requestedPoints();
            ASSERT_GE(points.size(), 4u);
            // The last pair of calls must be the newest point, whatever happened to the move
            // before it.
            const std::vector<POINT> last(points.end() - 2, points.end());
            EXPECT_EQ(last, (std::vector<POINT>{{1500, 800}, {1500, 800}}));
            // After stripping the first move's pair and the last pair, what remains is either
            // nothing (700, 400 was dropped) or exactly its own pair.
            points.erase(points.begin(), points.begin() + 2);
            points.resize(points.size() - 2);
            EXPECT_TRUE(points.empty() || points == (std::vector<POINT>{{700, 400}, {700, 400}}));
            EXPECT_EQ(winsim::cursorPos(), (POINT{1500, 800}));
        });
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(PointerMoves, DelayedMoveIsDueOneMillisecondLaterThenSetsThePointTwice) {
    // Without delay the job runs at once and the simulated clock stays put; with delay it is due
    // one millisecond later, so now() advances by exactly 1.
    for (const bool delay : {false, true}) {
        winsim::resetInput();
        const int64_t start = winsim::now();
        startMoveMouseJob(640, 360, delay);
        ASSERT_TRUE(waitUntil([] { return inputWorker().idle(); }));
        EXPECT_EQ(winsim::now() - start, delay ? 1 : 0) << "the worker let the clock move on to the due time";
        EXPECT_EQ(requestedPoints(), (std::vector<POINT>{{640, 360}, {640, 360}}));
    }
}

// startJobAfterPrevious chains jobs through the future held in slot; the first job blocks on the
// gate, and the second is started from another thread while the first still runs.
TEST(PointerMoves, ASlowJobStallsNeitherTheCallerNorTheOrder) {
    std::future<void> slot;
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    std::mutex orderMutex;
    std::vector<int> order;
    auto record = [&](int job) {
        std::lock_guard lock(orderMutex);
        order.push_back(job);
    };

    startJobAfterPrevious(slot, [gate, record] {
        gate.wait();
        record(1);
    });
    // Replacing the future of a job that still runs must not make the
    // replacing thread wait: on a hook thread that would stall all input.
    auto caller = std::async(std::launch::async, [&] { startJobAfterPrevious(slot, [record] { record(2); }); });
    // The call counts as non-blocking only if it returns within five seconds while the gate is
    // still closed.
    const bool callerReturned = caller.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    {
        std::lock_guard lock(orderMutex);
        EXPECT_TRUE(order.empty()) << "the second job ran before the first finished";
    }
    // Opening the gate lets job 1 finish; waiting on the caller and then on whatever future slot
    // holds makes sure both jobs have run before the order is read.
    release.set_value();
    caller.wait();
    slot.wait();

    EXPECT_TRUE(callerReturned) << "the caller waited for the running job";
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

// A low-level mouse hook on a thread of its own that notes what it receives.
class RecordingMouseHook {
public:
    // The hook is installed on its own thread because a low-level hook is called through the
    // installing thread's message loop. PeekMessageA with PM_NOREMOVE creates that thread's queue
    // before its id is handed back, so the destructor's WM_QUIT has somewhere to land. started is
    // local and captured by reference; get() waits for it before the constructor returns.
    RecordingMouseHook() {
        std::promise<DWORD> started;
        auto threadId = started.get_future();
        thread_ = std::thread([this, &started] {
            hook_ = SetWindowsHookExA(WH_MOUSE_LL, HookProc, nullptr, 0);
            MSG msg{};
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
            started.set_value(GetCurrentThreadId());
            while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            }
            UnhookWindowsHookEx(hook_);
        });
        threadId_ = threadId.get();
        // Until this is set, HookProc records nothing, so events from before the constructor
        // finished are not seen.
        instance_ = this;
    }
    ~RecordingMouseHook() {
        // WM_QUIT makes GetMessageA return 0, ending the loop, so the thread unhooks before join
        // returns.
        PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
        thread_.join();
        instance_ = nullptr;
    }
    struct Seen {
        WPARAM message;
        MSLLHOOKSTRUCT data;
    };
    // Returns a copy under the lock, since HookProc appends from the hook thread at any time.
    std::vector<Seen> seen() {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        seen_.clear();
    }

private:
    // Only HC_ACTION calls are recorded; every call is passed on with CallNextHookEx, recorded or
    // not.
    static LRESULT CALLBACK HookProc(int code, WPARAM wParam, LPARAM lParam) {
        RecordingMouseHook* const self = instance_;  // set once the hook's thread runs
        if (code == HC_ACTION && self) {
            std::lock_guard lock(self->mutex_);
            self->seen_.push_back({wParam, *reinterpret_cast<MSLLHOOKSTRUCT*>(lParam)});
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    // One static pointer, so only one recorder can receive events at a time.
    static inline std::atomic<RecordingMouseHook*> instance_{nullptr};
    std::thread thread_;
    DWORD threadId_ = 0;
    HHOOK hook_ = nullptr;
    std::mutex mutex_;
    std::vector<Seen> seen_;
};

// One injected event: the pixel point, mouseData and flags given, the normalised dx and dy
// expected in the INPUT sent, and the message the hook should see.
struct InjectionCase {
    const char* what;
    long x;
    long y;
    short mouseData;
    unsigned long flags;
    LONG expectedDx;
    LONG expectedDy;
    WPARAM hookMessage;
};

// With 34 and 60 steps per pixel: x 1919 gives 65246, 960 gives 32640, 100 gives 3400; y 540 gives
// 32400, 1079 gives 64740, 10 gives 600.
TEST(PointerInjection, SendInputCarriesTheNormalisedPointFlagsDataAndTag) {
    winsim::resetDisplay();  // one 1920 x 1080 primary monitor: 34 and 60 steps per pixel
    RecordingMouseHook hook;
    const InjectionCase cases[] = {
        {"left press at the right edge", 1919, 0, 0, 0x8002, 65246, 0, WM_LBUTTONDOWN},
        {"wheel towards the user", 960, 540, -120, MOUSEEVENTF_WHEEL | MOUSEEVENTF_ABSOLUTE, 32640, 32400,
         WM_MOUSEWHEEL},
        {"horizontal wheel", 100, 1079, 240, MOUSEEVENTF_HWHEEL | MOUSEEVENTF_ABSOLUTE, 3400, 64740, WM_MOUSEHWHEEL},
        {"second extra button", 0, 10, XBUTTON2, MOUSEEVENTF_XDOWN | MOUSEEVENTF_ABSOLUTE, 0, 600, WM_XBUTTONDOWN},
    };
    for (const InjectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        winsim::resetInput();
        hook.clear();

        LaunchMouseInputThread(c.x, c.y, c.mouseData, c.flags, INJECTED_INPUT_TAG);

        ASSERT_TRUE(waitUntil([] { return winsim::sendInputLog().size() == 1; }));
        const winsim::SendInputCall call = winsim::sendInputLog().front();
        EXPECT_NE(call.threadId, GetCurrentThreadId()) << "sent from a thread of its own";
        EXPECT_EQ(call.cbSize, static_cast<int>(sizeof(INPUT)));
        ASSERT_EQ(call.inputs.size(), 1u);
        const MOUSEINPUT& mi = call.inputs[0].mi;
        EXPECT_EQ(call.inputs[0].type, static_cast<DWORD>(INPUT_MOUSE));
        EXPECT_EQ(mi.dx, c.expectedDx);
        EXPECT_EQ(mi.dy, c.expectedDy);
        // MOUSEINPUT.mouseData is a DWORD, so a wheel amount of -120 must read back as -120
        // through LONG, not as 65416.
        EXPECT_EQ(static_cast<LONG>(mi.mouseData), c.mouseData) << "sign-extended";
        EXPECT_EQ(mi.dwFlags, static_cast<DWORD>(c.flags));
        EXPECT_EQ(mi.dwExtraInfo, 74568u);

        ASSERT_TRUE(waitUntil([&] { return !hook.seen().empty(); }));
        const RecordingMouseHook::Seen seen = hook.seen().front();
        EXPECT_EQ(seen.message, c.hookMessage);
        EXPECT_EQ(seen.data.dwExtraInfo, static_cast<ULONG_PTR>(INJECTED_INPUT_TAG));
        EXPECT_TRUE(seen.data.flags & LLMHF_INJECTED);
        // For wheel messages the amount sits in the high word of the hook's mouseData, hence the
        // cast to short before comparing.
        if (c.hookMessage == WM_MOUSEWHEEL || c.hookMessage == WM_MOUSEHWHEEL) {
            EXPECT_EQ(static_cast<short>(HIWORD(seen.data.mouseData)), c.mouseData);
        }
    }
}

// With no monitors at all, dx and dy are expected to be 0 and the flags to pass as given;
// resetDisplay at the end restores the default monitor for later tests.
TEST(PointerInjection, WithoutAPrimaryMonitorTheClickIsSentUnscaled) {
    winsim::resetDisplay();
    winsim::setMonitors({});
    winsim::resetInput();

    LaunchMouseInputThread(500, 300, 0, 0x8002, INJECTED_INPUT_TAG);

    ASSERT_TRUE(waitUntil([] { return winsim::sendInputLog().size() == 1; }));
    const MOUSEINPUT mi = winsim::sendInputLog().front().inputs.at(0).mi;
    EXPECT_EQ(mi.dx, 0);
    EXPECT_EQ(mi.dy, 0);
    EXPECT_EQ(mi.dwFlags, 0x8002u);
    winsim::resetDisplay();
}

// Every slot is marked with the same bits first; only slots below mouseCount may be cleared, so
// with 0 mice nothing changes and with 3 only slots 0 to 2 do.
TEST(PointerMoves, ResetMouseBitFlagsClearsTheRegisteredMiceOnly) {
    for (const int32_t mice : {0, 3}) {
        SCOPED_TRACE(mice);
        for (auto& bits : mouseButtonDownBits) {
            bits = 0x111;
        }
        mouseCount = mice;

        resetMouseBitFlags();

        for (int32_t m = 0; m < MAX_MICE; ++m) {
            EXPECT_EQ(mouseButtonDownBits[m], m < mice ? 0 : 0x111) << "mouse " << m;
        }
    }
    // These tests run in the test process itself, so mouseCount is put back for the tests after
    // them.
    mouseCount = 0;
}

}  // namespace
