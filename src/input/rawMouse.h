#pragma once

#include <atomic>
#include <cstdint>

// The mouse that owns the real pointer.
extern std::atomic<int32_t> currentMouse;

// One mouse-speed measuring interval: raw counts and pointer pixels summed
// since mouseBenchingSince (milliseconds since the epoch).
extern std::atomic<int32_t> rawInputBenchDeltaX;
extern std::atomic<int32_t> rawInputBenchDeltaY;
extern std::atomic<int32_t> mouseHookInputBenchDeltaX;
extern std::atomic<int32_t> mouseHookInputBenchDeltaY;
extern std::atomic<int64_t> mouseBenchingSince;
// Last check whether a drifted speed benchmark needs saving.
extern std::atomic<int64_t> lastCheckedForBenchmarkSaveNeeded;
