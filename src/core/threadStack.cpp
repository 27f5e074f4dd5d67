#include "core/threadStack.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

namespace {

constexpr uintptr_t PAGE_SIZE = 4096;
// Kept below the caller's frame: the calls made from here run there.
constexpr uintptr_t KEPT_BELOW_FRAME = 16 * 1024;

}  // namespace

void releaseUnusedStack() {
    const auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    MEMORY_BASIC_INFORMATION here{};
    if (VirtualQuery(reinterpret_cast<void*>(frame), &here, sizeof here) == 0 || frame < KEPT_BELOW_FRAME) {
        return;
    }
    const uintptr_t keptFrom = (frame & ~(PAGE_SIZE - 1)) - KEPT_BELOW_FRAME;
    // The stack's reservation from its bottom up, run by run of pages in one
    // state: only plain committed pages are given back, never a guard page
    // or pages the system has not committed yet.
    uintptr_t at = reinterpret_cast<uintptr_t>(here.AllocationBase);
    while (at < keptFrom) {
        MEMORY_BASIC_INFORMATION run{};
        if (VirtualQuery(reinterpret_cast<void*>(at), &run, sizeof run) == 0 || run.RegionSize == 0) {
            return;
        }
        const uintptr_t runEnd = reinterpret_cast<uintptr_t>(run.BaseAddress) + run.RegionSize;
        const uintptr_t end = std::min(runEnd, keptFrom);
        if (run.State == MEM_COMMIT && run.Protect == PAGE_READWRITE) {
            VirtualAlloc(reinterpret_cast<void*>(at), end - at, MEM_RESET, PAGE_READWRITE);
        }
        at = runEnd;
    }
}
