// Placing another thread's window: reading its placement never waits, setting
// it is done by the owning thread, and WPF_ASYNCWINDOWPLACEMENT hands the
// request to the owner's queue without waiting, ahead of what comes later.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <winsim/desktop.h>

namespace {

RECT normalRectOf(HWND window) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    EXPECT_TRUE(GetWindowPlacement(window, &placement));
    return placement.rcNormalPosition;
}

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(WindowPlacement, AnotherThreadsWindowIsPlacedByItsOwnerInOrder) {
    winsim::Program app;
    const HWND window = app.createWindow("Placed", "placed", RECT{100, 100, 500, 400});
    // The owner is busy with something else and retrieves no messages.
    std::promise<void> release;
    std::atomic<bool> busy{false};
    auto stalled = std::async(std::launch::async, [&] {
        return app.run([&] {
            busy = true;
            release.get_future().wait();
            return LRESULT{0};
        });
    });
    while (!busy) std::this_thread::yield();

    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    ASSERT_TRUE(GetWindowPlacement(window, &placement));  // reading never waits
    const RECT before = placement.rcNormalPosition;
    placement.rcNormalPosition = RECT{2000, 100, 2400, 400};
    placement.flags |= WPF_ASYNCWINDOWPLACEMENT;
    EXPECT_TRUE(SetWindowPlacement(window, &placement));  // returns at once
    EXPECT_TRUE(sameRect(normalRectOf(window), before));

    WINDOWPLACEMENT direct = placement;
    direct.flags &= ~static_cast<UINT>(WPF_ASYNCWINDOWPLACEMENT);
    direct.rcNormalPosition = RECT{3000, 100, 3400, 400};
    auto waiting = std::async(std::launch::async, [&] { return SetWindowPlacement(window, &direct); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);

    release.set_value();
    EXPECT_TRUE(waiting.get());
    stalled.get();
    // The queued request went first; the direct one, which came later, stays.
    EXPECT_TRUE(sameRect(normalRectOf(window), direct.rcNormalPosition));
    WINDOWPLACEMENT read{};
    read.length = sizeof(read);
    GetWindowPlacement(window, &read);
    EXPECT_EQ(read.flags & WPF_ASYNCWINDOWPLACEMENT, 0u);  // a request, never a state
}

}  // namespace
