// Named mutexes: creation and ownership, ERROR_ALREADY_EXISTS, release by a
// non-owner, and the name's lifetime.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <winsim/desktop.h>

namespace {

// Every test uses this one name, so each must close all its handles before it ends. Otherwise the
// name outlives the test, and a later CreateMutexA gets ERROR_ALREADY_EXISTS where ERROR_SUCCESS
// is expected.
constexpr char kName[] = "winsim_test_mutex";

template <class Fn>
auto onOtherThread(Fn fn) {
    // Blocks until fn has run to completion on a fresh thread, so its calls come from a thread
    // other than the test's. Mutex ownership belongs to a thread, and that is what makes the code
    // inside a non-owner.
    return std::async(std::launch::async, fn).get();
}

class KernelMutex : public testing::Test {
protected:
    // The misuse log is shared across tests; clearing it lets each test count only its own
    // entries, such as the single entry expected after a double close.
    void SetUp() override { winsim::clearMisuseLog(); }
};

TEST_F(KernelMutex, CreatorOwnsASecondCreateGetsTheObjectWithoutOwnership) {
    HANDLE first = CreateMutexA(nullptr, TRUE, kName);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));

    // GetLastError is read right after CreateMutexA, before the wait can change it. The zero
    // timeout turns the wait into a probe: WAIT_TIMEOUT means some other thread owns the mutex.
    auto [second, error, waited] = onOtherThread([] {
        HANDLE h = CreateMutexA(nullptr, TRUE, kName);
        DWORD e = GetLastError();
        return std::tuple{h, e, WaitForSingleObject(h, 0)};
    });
    EXPECT_NE(second, nullptr) << "the call succeeds although the mutex exists";
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(waited, static_cast<DWORD>(WAIT_TIMEOUT)) << "the first creator still owns it";

    // Only the creating thread can release, and it does so before the handles are closed, which
    // leaves the name free for the next test.
    EXPECT_TRUE(ReleaseMutex(first));
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(CloseHandle(second));
    EXPECT_TRUE(winsim::misuseLog().empty());
}

TEST_F(KernelMutex, ReleaseByANonOwnerFailsAndIsLogged) {
    HANDLE mine = CreateMutexA(nullptr, TRUE, kName);
    // The handle works on any thread of the process, but ownership does not go with it, so
    // ReleaseMutex fails there.
    auto [released, error] = onOtherThread([mine] {
        BOOL ok = ReleaseMutex(mine);
        return std::pair{ok, GetLastError()};
    });
    EXPECT_FALSE(released);
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_NOT_OWNER));
    ASSERT_EQ(winsim::misuseLog().size(), 1u);
    // The log entry names the mutex, which ties it to this object.
    EXPECT_NE(winsim::misuseLog()[0].find(kName), std::string::npos);

    EXPECT_TRUE(ReleaseMutex(mine));
    // One ownership allows one release; the second finds no owner.
    EXPECT_FALSE(ReleaseMutex(mine)) << "released once, owned no more";
    CloseHandle(mine);
}

TEST_F(KernelMutex, ClosingTheLastHandleDeletesTheName) {
    HANDLE first = CreateMutexA(nullptr, TRUE, kName);
    HANDLE second = CreateMutexA(nullptr, FALSE, kName);
    // Closing the owner's handle leaves second open, so the name survives and third opens the
    // existing object.
    CloseHandle(first);
    HANDLE third = CreateMutexA(nullptr, FALSE, kName);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << "one handle still names it";
    CloseHandle(second);
    CloseHandle(third);

    // Every handle is now closed, so the name is gone: creation reports ERROR_SUCCESS, and TRUE
    // makes this thread the owner.
    HANDLE fresh = CreateMutexA(nullptr, TRUE, kName);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_TRUE(ReleaseMutex(fresh)) << "a fresh creator owns it again";
    CloseHandle(fresh);
}

TEST_F(KernelMutex, ForeignOwnerHoldsItUntilRelease) {
    winsim::ForeignMutex other(kName);
    EXPECT_TRUE(other.owns());
    HANDLE mine = CreateMutexA(nullptr, TRUE, kName);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(WaitForSingleObject(mine, 0), static_cast<DWORD>(WAIT_TIMEOUT));

    // Whether the wait starts before or after the release, it must end with WAIT_OBJECT_0 once the
    // foreign owner lets go.
    auto waiter = std::async(std::launch::async, [mine] { return WaitForSingleObject(mine, INFINITE); });
    other.release();
    EXPECT_EQ(waiter.get(), static_cast<DWORD>(WAIT_OBJECT_0)) << "a blocked waiter wakes on the release";
    EXPECT_FALSE(other.owns());
    CloseHandle(mine);
}

TEST_F(KernelMutex, DoubleCloseIsMisuse) {
    // An unnamed mutex shares nothing with the other tests. Closing it twice fails with
    // ERROR_INVALID_HANDLE and leaves exactly one log entry.
    HANDLE h = CreateMutexA(nullptr, FALSE, nullptr);
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(winsim::misuseLog().size(), 1u);
}

}  // namespace
