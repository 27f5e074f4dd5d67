// Virtual memory: only a thread's own stack, the one piece of memory the
// product asks about. A stack is laid out as Wine lays it out: reserved
// whole, with a page without access and a guard page at its bottom and the
// rest committed, all of it written over before the thread first runs and so
// resident from the start. (Windows commits a stack as the thread grows it,
// which leaves a thread less to give back; its queries answer alike.)
#include <pthread.h>

#include <algorithm>

#include "kernel_internal.h"

namespace winsim::detail {
namespace {

constexpr uintptr_t kPage = 4096;

uintptr_t pageFloor(uintptr_t address) { return address & ~(kPage - 1); }
uintptr_t pageCeil(uintptr_t address) { return pageFloor(address + kPage - 1); }

// The runs of pages of one state, from the bottom up: the page without
// access, the guard page, the committed rest.
struct Run {
    uintptr_t begin;
    uintptr_t end;
    DWORD protect;
};

std::vector<Run> stackRuns(const ThreadState& t) {
    const uintptr_t bottom = t.stackBottom;
    return {{bottom, bottom + kPage, PAGE_NOACCESS},
            {bottom + kPage, bottom + 2 * kPage, PAGE_READWRITE | PAGE_GUARD},
            {bottom + 2 * kPage, t.stackTop, PAGE_READWRITE}};
}

size_t givenBackBytes(std::vector<std::pair<uintptr_t, uintptr_t>> ranges) {
    std::sort(ranges.begin(), ranges.end());
    size_t bytes = 0;
    uintptr_t covered = 0;
    for (const auto& [begin, end] : ranges) {
        const uintptr_t from = std::max(begin, covered);
        if (end > from) bytes += end - from;
        covered = std::max(covered, end);
    }
    return bytes;
}

}  // namespace

void recordOwnStack(ThreadState& state) {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
    void* lowest = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attributes, &lowest, &size) == 0) {
        state.stackBottom = pageCeil(reinterpret_cast<uintptr_t>(lowest));
        state.stackTop = pageFloor(reinterpret_cast<uintptr_t>(lowest) + size);
    }
    pthread_attr_destroy(&attributes);
}

}  // namespace winsim::detail

using namespace winsim::detail;

SIZE_T WINAPI VirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION buffer, SIZE_T length) {
    ThreadState& me = self();
    const auto at = reinterpret_cast<uintptr_t>(address);
    if (!buffer || length < sizeof(MEMORY_BASIC_INFORMATION) || at < me.stackBottom || at >= me.stackTop) {
        setLastError(ERROR_INVALID_PARAMETER);  // no other memory is modelled
        return 0;
    }
    for (const Run& run : stackRuns(me)) {
        if (at < run.begin || at >= run.end) continue;
        *buffer = MEMORY_BASIC_INFORMATION{reinterpret_cast<PVOID>(pageFloor(at)),
                                           reinterpret_cast<PVOID>(me.stackBottom),
                                           PAGE_READWRITE,
                                           run.end - pageFloor(at),
                                           MEM_COMMIT,
                                           run.protect,
                                           MEM_PRIVATE};
        return sizeof(MEMORY_BASIC_INFORMATION);
    }
    setLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

// Only MEM_RESET on the caller's own stack is modelled: its pages are given
// back, and come back zeroed when touched again.
LPVOID WINAPI VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect) {
    // Below every frame of the caller's: nothing from here up may be given back.
    const auto inUse = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    ThreadState& me = self();
    if (allocationType != MEM_RESET) {
        misuse("VirtualAlloc: only MEM_RESET is modelled");
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const uintptr_t begin = pageFloor(reinterpret_cast<uintptr_t>(address));
    const uintptr_t end = pageCeil(reinterpret_cast<uintptr_t>(address) + size);
    const Run committed = stackRuns(me).back();
    if (size == 0 || (protect != PAGE_READWRITE && protect != PAGE_NOACCESS && protect != PAGE_READONLY)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A range not wholly of plain committed pages (a guard page, memory of
    // no stack) fails as a whole.
    if (begin < committed.begin || end > committed.end) {
        setLastError(ERROR_INVALID_ADDRESS);
        return nullptr;
    }
    if (end > pageFloor(inUse)) misuse("VirtualAlloc: MEM_RESET over stack frames still in use");
    Lock lock(deskLock());
    me.stackGivenBack.emplace_back(begin, end);
    return reinterpret_cast<LPVOID>(begin);
}

namespace winsim {

std::vector<ThreadStack> productThreadStacks() {
    detail::Lock lock(detail::deskLock());
    std::vector<ThreadStack> stacks;
    for (const detail::ThreadState* t : detail::allThreads()) {
        if (t->pid != detail::kProductProcessId) continue;
        const size_t whole = t->stackTop - (t->stackBottom + 2 * detail::kPage);
        stacks.push_back({t->tid, whole - std::min(whole, detail::givenBackBytes(t->stackGivenBack))});
    }
    return stacks;
}

}  // namespace winsim
