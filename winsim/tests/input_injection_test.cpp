// Injected input and the pointer: SendInput through the whole pipeline,
// SetCursorPos, the clip.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "input_test_support.h"

using namespace input_test;
using winsim::Program;

namespace {

// Builds one INPUT_MOUSE with the given flags, coordinates, mouseData and extra information.
INPUT mouseInput(DWORD flags, LONG dx = 0, LONG dy = 0, DWORD data = 0, ULONG_PTR extra = 0) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = dx;
    in.mi.dy = dy;
    in.mi.mouseData = data;
    in.mi.dwFlags = flags;
    in.mi.dwExtraInfo = extra;
    return in;
}

struct SeenByHook {
    UINT message;
    POINT pt;
    DWORD mouseData;
    DWORD flags;
    ULONG_PTR extraInfo;
    DWORD thread;
};

// Records what the hook sees and answers `verdict`.
// Declared before the program whose thread runs the hook, so that it
// outlives that thread.
struct RecordingHook {
    // Guards `seen`, because the hook body appends on the program's thread while the test copies
    // it.
    std::mutex mutex;
    std::vector<SeenByHook> seen;
    // Atomic so the test can change the answer while the hook is installed.
    std::atomic<LRESULT> verdict{0};

    std::vector<SeenByHook> copy() {
        std::lock_guard<std::mutex> guard(mutex);
        return seen;
    }

    HookBody body() {
        return [this](int, WPARAM wParam, LPARAM lParam) {
            const MSLLHOOKSTRUCT& h = mouseHook(lParam);
            std::lock_guard<std::mutex> guard(mutex);
            seen.push_back({static_cast<UINT>(wParam), h.pt, h.mouseData, h.flags, h.dwExtraInfo, GetCurrentThreadId()});
            return verdict.load();
        };
    }
};

}  // namespace

TEST_F(InputTest, InjectedInputHasNoDeviceAndCarriesItsExtraInformation) {
    RecordingHook hook;
    Program receiver;
    makeReceiver(receiver, 1, 2);
    installHook(receiver, WH_MOUSE_LL, hook.body());
    // The injected right-button press carries 0x12348 as its extra information. The device click
    // that follows adds a down and an up, 3 raw reads in all.
    INPUT press = mouseInput(MOUSEEVENTF_RIGHTDOWN, 0, 0, 0, 0x12348);
    EXPECT_EQ(SendInput(1, &press, sizeof(INPUT)), 1u);
    winsim::mouseClick(winsim::addMouse("mouse"));

    ASSERT_TRUE(eventually([] { return receiverLog().rawCopy().size() == 3; }));
    auto reads = receiverLog().rawCopy();
    // Injected input has no device handle. Its extra information shows both in the raw input and
    // in the per-message extra information. Device input has a handle and 0.
    EXPECT_EQ(reads[0].input().header.hDevice, nullptr);
    EXPECT_EQ(reads[0].input().data.mouse.ulExtraInformation, 0x12348u);
    EXPECT_EQ(reads[0].extraInfo, 0x12348);
    EXPECT_NE(reads[1].input().header.hDevice, nullptr);
    EXPECT_EQ(reads[1].extraInfo, 0);

    const std::vector<SeenByHook> seen = hook.copy();
    ASSERT_EQ(seen.size(), 3u);
    // The hook sees LLMHF_INJECTED for SendInput and no flags for the device.
    EXPECT_EQ(seen[0].flags, static_cast<DWORD>(LLMHF_INJECTED));
    EXPECT_EQ(seen[0].extraInfo, 0x12348u);
    EXPECT_EQ(seen[1].flags, 0u);
    auto log = winsim::sendInputLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].inputs[0].mi.dwExtraInfo, 0x12348u);
}

TEST_F(InputTest, SendInputMovesClicksAndWheels) {
    RecordingHook hook;
    Program hooks;
    // Every event is blocked, yet SendInput still reports all 4 as inserted.
    hook.verdict = 1;  // blocked input still counts as inserted
    installHook(hooks, WH_MOUSE_LL, hook.body());
    SetCursorPos(300, 200);
    INPUT inputs[] = {
        mouseInput(MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_LEFTDOWN, 65535, 65535),  // no MOVE: lands at the pointer
        mouseInput(MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE, 32768, 16384),
        mouseInput(MOUSEEVENTF_WHEEL, 0, 0, static_cast<DWORD>(-120)),
        mouseInput(MOUSEEVENTF_XDOWN, 0, 0, XBUTTON2),
    };
    EXPECT_EQ(SendInput(4, inputs, sizeof(INPUT)), 4u);
    // A wrong cbSize inserts nothing and returns 0, so the hook still saw only 4 events.
    EXPECT_EQ(SendInput(1, inputs, sizeof(INPUT) - 1), 0u);

    const std::vector<SeenByHook> seen = hook.copy();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].message, static_cast<UINT>(WM_LBUTTONDOWN));
    EXPECT_EQ(seen[0].pt.x, 300);
    EXPECT_EQ(seen[0].pt.y, 200);
    // Absolute coordinates scale over the 1920x1080 primary: 32768 × 1920 / 65536 = 960 and 16384
    // × 1080 / 65536 = 270.
    EXPECT_EQ(seen[1].pt.x, 960);  // normalised over the primary monitor
    EXPECT_EQ(seen[1].pt.y, 270);
    // The wheel delta (-120) and the X button (XBUTTON2) are both carried in the high word of
    // mouseData.
    EXPECT_EQ(static_cast<SHORT>(HIWORD(seen[2].mouseData)), -120);
    EXPECT_EQ(HIWORD(seen[3].mouseData), XBUTTON2);
    EXPECT_EQ(winsim::cursorPos().x, 300);  // the move was blocked
}

// SendInput returns after the hooks answered; on the hook's own thread the
// hook is entered inside SendInput, and input injected from inside the hook
// is handled at once, nested.
TEST_F(InputTest, SendInputWaitsForTheHooksAndReentersThemOnTheirThread) {
    Program program;
    std::atomic<int> depth{0};
    std::atomic<int> deepest{0};
    std::atomic<int> calls{0};
    installHook(program, WH_MOUSE_LL, [&](int, WPARAM wParam, LPARAM) {
        calls++;
        // depth counts nested entries into the hook on its own thread, and deepest keeps the
        // largest depth seen.
        int d = ++depth;
        deepest = std::max(deepest.load(), d);
        if (wParam == WM_RBUTTONDOWN) {
            INPUT nested = mouseInput(MOUSEEVENTF_MIDDLEDOWN);
            SendInput(1, &nested, sizeof(INPUT));
        }
        --depth;
        return LRESULT{0};
    });
    INPUT press = mouseInput(MOUSEEVENTF_LEFTDOWN);
    SendInput(1, &press, sizeof(INPUT));
    EXPECT_EQ(calls, 1);  // answered before SendInput returned

    // On the hook's own thread, the right-button press enters the hook at depth 1. The
    // middle-button press it injects enters at depth 2. Together with the first left press that
    // makes 3 calls.
    program.run([] {
        INPUT right = mouseInput(MOUSEEVENTF_RIGHTDOWN);
        return LRESULT{SendInput(1, &right, sizeof(INPUT))};
    });
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(deepest, 2);
    auto middle = lastEvent(WM_MBUTTONDOWN);
    ASSERT_TRUE(middle);
    EXPECT_EQ(middle->hooks.size(), 1u);
    EXPECT_FALSE(middle->hooks[0].timedOut);
}

TEST_F(InputTest, SetCursorPosClampsAndRecords) {
    struct Case {
        POINT requested;
        POINT expected;
    };
    // The pointer is clamped to the primary's pixels: x 0 to 1919 and y 0 to 1079. So -50 becomes
    // 0, 5000 becomes 1079, and 1920 becomes 1919.
    const Case cases[] = {
        {{100, 100}, {100, 100}},
        {{-50, 5000}, {0, 1079}},
        {{1920, 10}, {1919, 10}},
    };
    RecordingHook hook;
    Program hooks;
    installHook(hooks, WH_MOUSE_LL, hook.body());
    for (const Case& c : cases) {
        SetCursorPos(c.requested.x, c.requested.y);
        EXPECT_EQ(winsim::cursorPos().x, c.expected.x);
        EXPECT_EQ(winsim::cursorPos().y, c.expected.y);
    }
    EXPECT_TRUE(hook.copy().empty());  // no hook call by default
    // Each SetCursorPos call is recorded with both the requested and the resulting point.
    auto calls = winsim::setCursorPosCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].requested.x, -50);
    EXPECT_EQ(calls[1].result.x, 0);

    RECT clip{200, 200, 400, 300};
    winsim::clipCursorByOtherProgram(&clip);
    RECT seen;
    GetClipCursor(&seen);
    EXPECT_EQ(seen.left, 200);
    EXPECT_EQ(seen.bottom, 300);
    // The clip's right and bottom edges are exclusive: (1000,1000) lands at (399,299).
    SetCursorPos(1000, 1000);
    EXPECT_EQ(winsim::cursorPos().x, 399);
    EXPECT_EQ(winsim::cursorPos().y, 299);
    // Clearing the clip restores it to the whole 1920x1080 screen.
    winsim::clipCursorByOtherProgram(nullptr);
    GetClipCursor(&seen);
    EXPECT_EQ(seen.right, 1920);
    EXPECT_EQ(seen.bottom, 1080);

    winsim::InputSettings s = winsim::inputSettings();
    s.setCursorPosCallsHook = true;
    winsim::setInputSettings(s);
    // With setCursorPosCallsHook on, SetCursorPos reaches the hook flagged as injected.
    SetCursorPos(10, 20);
    const std::vector<SeenByHook> called = hook.copy();
    ASSERT_EQ(called.size(), 1u);
    EXPECT_EQ(called[0].flags, static_cast<DWORD>(LLMHF_INJECTED));
    EXPECT_EQ(called[0].pt.x, 10);
}

// A held placement moves nothing until it is released; meanwhile the mouse
// moves the pointer as ever, and the held call lands after it.
TEST_F(InputTest, AHeldCursorPlacementLandsOnlyOnceReleased) {
    HANDLE mouse = winsim::addMouse("mouse");
    SetCursorPos(500, 500);
    std::promise<DWORD> placer;
    std::promise<void> go;
    std::thread placing([&] {
        placer.set_value(GetCurrentThreadId());
        go.get_future().wait();
        SetCursorPos(100, 100);
    });
    // The placing thread's id arrives through the promise before the thread calls SetCursorPos.
    // `go` is released only after the hold is in place, so that call is held.
    winsim::holdCursorPlacements(placer.get_future().get());
    go.set_value();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits up to 10 seconds for the held call to be queued.
    while (winsim::heldCursorPlacements() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    ASSERT_EQ(winsim::heldCursorPlacements(), 1u);
    EXPECT_EQ(winsim::cursorPos().x, 500);
    winsim::mouseMove(mouse, 10, 0);
    EXPECT_EQ(winsim::cursorPos().x, 510) << "the mouse still moves the pointer";

    winsim::releaseCursorPlacements();
    placing.join();
    EXPECT_EQ(winsim::cursorPos().x, 100) << "the held call lands after the move";
    EXPECT_EQ(winsim::heldCursorPlacements(), 0u);
}

TEST_F(InputTest, BallisticsCountsPerPixel) {
    HANDLE slow = winsim::addMouse("slow", 2.0);
    SetCursorPos(500, 500);
    winsim::mouseMove(slow, 5, 0);  // 2.5 pixels: 2 now, the half kept
    EXPECT_EQ(winsim::cursorPos().x, 502);
    // The first move gave 2.5 pixels and kept the half. One more count adds 0.5, which makes a
    // whole pixel: 503.
    winsim::mouseMove(slow, 1, 0);
    EXPECT_EQ(winsim::cursorPos().x, 503);
}

TEST_F(InputTest, ADisplayChangeResetsTheClipAndKeepsThePointerOnAMonitor) {
    RECT clip{100, 100, 200, 200};
    winsim::clipCursorByOtherProgram(&clip);
    SetCursorPos(150, 150);
    winsim::MonitorSpec small;
    small.rect = {1000, 0, 1800, 600};
    // Setting the monitors resets the clip to the new monitor's rectangle. The pointer is moved
    // onto that monitor: x 150 becomes 1000, and y 150 stays because it lies within 0 to 600.
    winsim::setMonitors({small});
    RECT seen;
    GetClipCursor(&seen);
    EXPECT_EQ(seen.left, 1000);
    EXPECT_EQ(seen.right, 1800);
    EXPECT_EQ(winsim::cursorPos().x, 1000);
    EXPECT_EQ(winsim::cursorPos().y, 150);
}
