/*
 * Counts threads started in the whole process and heap allocations made while the simulated
 * desktop reports hook procedure code running, but only between start() and take(). Every global
 * operator new form goes through one of two allocating helpers that note the allocation and then
 * call malloc or aligned_alloc. Every delete form calls free. pthread_create is defined here too:
 * it counts the start and hands the call on to the next definition found by the dynamic linker.
 */
#include "cost_counters.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <winsim/desktop.h>

namespace cost {
namespace {

// Read on every allocation and thread start; while it is false nothing is counted, so set-up work
// outside start()..take() leaves the counters alone.
std::atomic<bool> counting{false};
std::atomic<int64_t> threadsStarted{0};
std::atomic<int64_t> hookAllocations{0};

void noteAllocation() {
    if (counting.load(std::memory_order_relaxed) && winsim::inHookProcedureCode()) {
        ++hookAllocations;
    }
}

void* allocate(std::size_t size) {
    noteAllocation();
    // A zero-byte request still asks malloc for one byte, so a new of size 0 returns a distinct
    // non-null pointer.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    noteAllocation();
    const auto align = static_cast<std::size_t>(alignment);
    // aligned_alloc takes a size that is a multiple of the alignment, so the size is rounded up:
    // 40 bytes at alignment 32 gives (40 + 31) / 32 * 32 = 64.
    if (void* memory = std::aligned_alloc(align, (size + align - 1) / align * align)) {
        return memory;
    }
    throw std::bad_alloc();
}

}  // namespace

void start() {
    // The counters are zeroed before counting is switched on, so each start() begins a fresh
    // count.
    threadsStarted = 0;
    hookAllocations = 0;
    counting = true;
}

Counts take() {
    // Counting stops first, so events that come while the values are read are not added.
    counting = false;
    return Counts{threadsStarted, hookAllocations};
}

}  // namespace cost

void* operator new(std::size_t size) { return cost::allocate(size); }
void* operator new[](std::size_t size) { return cost::allocate(size); }
// The nothrow forms turn the bad_alloc thrown by allocate into a null return.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return cost::allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return cost::allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t alignment) { return cost::allocateAligned(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return cost::allocateAligned(size, alignment); }
// Every delete form, sized and aligned ones included, frees with free, which matches both malloc
// and aligned_alloc above.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::align_val_t) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t, std::align_val_t) noexcept { std::free(memory); }

// Every thread of the process starts here, std::thread and std::async ones
// included; the real start is the next definition in the lookup order.
extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes, void* (*body)(void*),
                              void* argument) {
    using Start = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
    // Looked up once, on the first thread start, and kept in a function-local static.
    static const auto next = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "pthread_create"));
    // Any thread counts while counting is on, not only threads started from hook code.
    if (cost::counting) {
        ++cost::threadsStarted;
    }
    return next(thread, attributes, body, argument);
}
