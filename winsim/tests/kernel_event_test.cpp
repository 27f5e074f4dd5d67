// Events: auto- and manual-reset, waking a waiter, and timed waits on both
// clocks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <winsim/desktop.h>

namespace {

constexpr DWORD kObject = WAIT_OBJECT_0;
constexpr DWORD kTimeout = WAIT_TIMEOUT;

TEST(KernelEvent, AutoResetSatisfiesOneWaitManualResetEveryWaitUntilReset) {
    HANDLE automatic = CreateEventA(nullptr, FALSE, TRUE, nullptr);
    ASSERT_NE(automatic, nullptr);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), kObject) << "created set";
    EXPECT_EQ(WaitForSingleObject(automatic, 0), kTimeout) << "the wait reset it";
    EXPECT_TRUE(SetEvent(automatic));
    EXPECT_TRUE(SetEvent(automatic));
    EXPECT_EQ(WaitForSingleObject(automatic, 0), kObject);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), kTimeout) << "two sets before a wait are one";

    HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), kTimeout);
    SetEvent(manual);
    EXPECT_EQ(WaitForSingleObject(manual, 0), kObject);
    EXPECT_EQ(WaitForSingleObject(manual, INFINITE), kObject) << "stays set";
    EXPECT_TRUE(ResetEvent(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), kTimeout);

    EXPECT_TRUE(CloseHandle(automatic));
    EXPECT_TRUE(CloseHandle(manual));
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_FAILED) << "closed";
    EXPECT_FALSE(SetEvent(manual));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(KernelEvent, NamedEventsAreNotModelled) {
    EXPECT_EQ(CreateEventA(nullptr, FALSE, FALSE, "shared"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

// One set of an auto-reset event wakes exactly one of two waiters.
TEST(KernelEvent, ASetWakesOneWaiterOfAnAutoResetEvent) {
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    std::atomic<int> woken{0};
    auto waiter = [&] {
        WaitForSingleObject(event, INFINITE);
        ++woken;
    };
    std::thread first(waiter);
    std::thread second(waiter);
    SetEvent(event);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (woken == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(woken, 1);
    SetEvent(event);
    first.join();
    second.join();
    EXPECT_EQ(woken, 2);
    CloseHandle(event);
}

// On the virtual clock a waiter gives whoever drives the clock its time to
// get there: a clock moved past the deadline ends the wait, and a clock left
// alone is moved there by the waiter once that time has passed in real time.
TEST(KernelEvent, ATimedWaitOnTheVirtualClockEndsAtItsDeadlineWhoeverMovesTheClock) {
    ASSERT_TRUE(winsim::clockIsVirtual());
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    int64_t start = winsim::now();
    EXPECT_EQ(WaitForSingleObject(event, 100), kTimeout);
    EXPECT_EQ(winsim::now() - start, 100) << "left alone, the waiter moved the clock";

    start = winsim::now();
    const auto realStart = std::chrono::steady_clock::now();
    auto driver = std::async(std::launch::async, [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        winsim::advance(1500);
    });
    EXPECT_EQ(WaitForSingleObject(event, 1500), kTimeout);
    EXPECT_EQ(winsim::now() - start, 1500) << "the driver's move was the whole wait";
    EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::milliseconds(1000));
    driver.get();

    SetEvent(event);
    const int64_t setAt = winsim::now();
    EXPECT_EQ(WaitForSingleObject(event, 1500), kObject);
    EXPECT_EQ(winsim::now(), setAt) << "a set event does not move the clock";
    CloseHandle(event);
}

// On the real clock a timed wait lasts its time, or ends when another thread
// sets the event.
TEST(KernelEvent, ATimedWaitOnTheRealClockEndsAtItsTimeOrWhenSet) {
    winsim::ChildOptions options;
    options.env["WINSIM_REAL_CLOCK"] = "1";
    const auto result = winsim::runInChild(
        [] {
            ASSERT_FALSE(winsim::clockIsVirtual());
            HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
            auto started = std::chrono::steady_clock::now();
            EXPECT_EQ(WaitForSingleObject(event, 120), kTimeout);
            // The desktop's clock counts whole milliseconds.
            EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(119));

            started = std::chrono::steady_clock::now();
            auto setter = std::async(std::launch::async, [event] {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                SetEvent(event);
            });
            EXPECT_EQ(WaitForSingleObject(event, 5000), kObject);
            EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2000));
            setter.get();
            CloseHandle(event);
        },
        options);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace
