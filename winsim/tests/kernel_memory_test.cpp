// A thread's own stack, as Wine lays it out: what VirtualQuery tells of it,
// and what MEM_RESET may give back of it and what not.
#include <gtest/gtest.h>

#include <thread>

#include <winsim/desktop.h>

namespace {

// Page size is taken as 4096, so frame & ~(kPage - 1) rounds down to a page start; for example
// 0x7000_1234 becomes 0x7000_1000.
constexpr uintptr_t kPage = 4096;

// Expects VirtualQuery to fill the whole struct. On failure the zeroed struct is returned.
MEMORY_BASIC_INFORMATION query(uintptr_t address) {
    MEMORY_BASIC_INFORMATION info{};
    EXPECT_EQ(VirtualQuery(reinterpret_cast<LPCVOID>(address), &info, sizeof info), sizeof info);
    return info;
}

// Looks up the thread's entry in the product's stacks. A thread with no entry records a test
// failure and counts as 0.
size_t residentOf(DWORD thread) {
    for (const winsim::ThreadStack& stack : winsim::productThreadStacks()) {
        if (stack.thread == thread) return stack.residentBytes;
    }
    ADD_FAILURE() << "no stack of thread " << thread;
    return 0;
}

// Each case runs on a thread of its own, so that the stack is a fresh one.
template <typename Body>
void onNewThread(Body body) {
    // The thread is joined at once, so each case runs to completion inside its test.
    std::thread(body).join();
}

TEST(KernelMemory, StackIsAnInaccessiblePageAGuardPageAndTheCommittedRest) {
    onNewThread([] {
        // The frame address of the running function lies within this thread's stack.
        const auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        const MEMORY_BASIC_INFORMATION here = query(frame);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(here.BaseAddress), frame & ~(kPage - 1));
        EXPECT_EQ(here.State, static_cast<DWORD>(MEM_COMMIT));
        EXPECT_EQ(here.Protect, static_cast<DWORD>(PAGE_READWRITE));
        // AllocationBase is the lowest address of the stack reservation.
        const auto bottom = reinterpret_cast<uintptr_t>(here.AllocationBase);

        // From the bottom up come one no-access page, then one guard page, then committed
        // read-write memory.
        const MEMORY_BASIC_INFORMATION first = query(bottom);
        EXPECT_EQ(first.Protect, static_cast<DWORD>(PAGE_NOACCESS));
        EXPECT_EQ(first.RegionSize, kPage);
        // An address 100 bytes into the guard page still reports the guard page's base.
        const MEMORY_BASIC_INFORMATION guard = query(bottom + kPage + 100);
        EXPECT_EQ(guard.Protect, static_cast<DWORD>(PAGE_READWRITE | PAGE_GUARD));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(guard.BaseAddress), bottom + kPage);
        const MEMORY_BASIC_INFORMATION rest = query(bottom + 2 * kPage);
        EXPECT_EQ(rest.Protect, static_cast<DWORD>(PAGE_READWRITE));
        EXPECT_GT(reinterpret_cast<uintptr_t>(rest.BaseAddress) + rest.RegionSize, frame) << "one run up to the top";

        MEMORY_BASIC_INFORMATION elsewhere{};
        // Memory outside any thread stack is not described, so VirtualQuery returns 0.
        static int notOnAStack = 0;
        EXPECT_EQ(VirtualQuery(&notOnAStack, &elsewhere, sizeof elsewhere), 0u);
    });
}

TEST(KernelMemory, ResetGivesBackCommittedPagesBelowTheFramesInUse) {
    onNewThread([] {
        winsim::clearMisuseLog();
        const auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        const auto bottom = reinterpret_cast<uintptr_t>(query(frame).AllocationBase);
        const DWORD me = GetCurrentThreadId();
        const size_t whole = residentOf(me);
        // The whole stack counts as resident from the start, and it is more than 256 KiB.
        EXPECT_GT(whole, size_t{256 * 1024}) << "resident whole from the start";

        // Into the guard page: fails as a whole.
        EXPECT_EQ(VirtualAlloc(reinterpret_cast<LPVOID>(bottom + kPage), 4 * kPage, MEM_RESET, PAGE_READWRITE),
                  nullptr);
        // The range starts in the guard page, so the reset fails and nothing is released.
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ADDRESS));
        EXPECT_EQ(residentOf(me), whole);

        // The range runs from the first page above the guard page to 16 pages below the frame's
        // page, which keeps the frames in use out of it. With bottom 0x10000 and frame 0x50010 it
        // spans 0x12000..0x40000.
        const uintptr_t from = bottom + 2 * kPage;
        const uintptr_t to = (frame & ~(kPage - 1)) - 16 * kPage;
        EXPECT_EQ(VirtualAlloc(reinterpret_cast<LPVOID>(from), to - from, MEM_RESET, PAGE_READWRITE),
                  reinterpret_cast<LPVOID>(from));
        EXPECT_EQ(residentOf(me), whole - (to - from));
        EXPECT_TRUE(winsim::misuseLog().empty());

        // Again, and on past the frames in use: counted once, and a misuse.
        const uintptr_t past = (frame + 2 * kPage) & ~(kPage - 1);
        VirtualAlloc(reinterpret_cast<LPVOID>(from), past - from, MEM_RESET, PAGE_READWRITE);
        // Pages already reset are not subtracted twice: the drop equals past - from, not that plus
        // the earlier range.
        EXPECT_EQ(residentOf(me), whole - (past - from));
        EXPECT_EQ(winsim::misuseLog().size(), 1u);
        // The log is cleared, so the misuse recorded here does not show up in another test.
        winsim::clearMisuseLog();
    });
}

}  // namespace
