#include "input/rawMouse.h"

#include "core/utils.h"

std::atomic<int32_t> currentMouse{0};
std::atomic<int32_t> previousMouse{-1};
std::atomic<int32_t> currentFocusedMouse{0};
std::atomic<int32_t> lastMouseMoved{0};
std::atomic<bool> currentMouseChanged{false};

std::atomic<int32_t> rawInputBenchDeltaX{0};
std::atomic<int32_t> rawInputBenchDeltaY{0};
std::atomic<int32_t> mouseHookInputBenchDeltaX{0};
std::atomic<int32_t> mouseHookInputBenchDeltaY{0};
std::atomic<int64_t> mouseBenchingSince{0};
std::atomic<int64_t> lastCheckedForBenchmarkSaveNeeded{0};

// Does the least for now: no mouse is told apart yet, so nothing is swallowed.
bool processRawMouseInput(const RAWINPUT&) {
    return false;
}

void resetMouseSpeedBenchmarking() {
    rawInputBenchDeltaX = 0;
    rawInputBenchDeltaY = 0;
    mouseHookInputBenchDeltaX = 0;
    mouseHookInputBenchDeltaY = 0;
    mouseBenchingSince = getTimeMillis();
}
