// What the product's input path costs in things that can be counted: threads
// started anywhere in the process, and heap allocations made by the code of
// a low-level hook procedure (the desktop's own work inside calls the
// procedure makes is not the procedure's). Linking this file replaces the
// global allocation functions and the thread start of the whole test binary.
#pragma once

#include <cstdint>

namespace cost {

struct Counts {
    int64_t threadsStarted = 0;
    int64_t hookAllocations = 0;
};

// Counting runs from start() until take(), which returns what was counted.
void start();
Counts take();

}  // namespace cost
