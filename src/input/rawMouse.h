#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

// The mouse that owns the real pointer, the owner before the last switch (-1
// none), the mouse whose window last took the keyboard focus, and the owner
// set at the last switch.
extern std::atomic<int32_t> currentMouse;
extern std::atomic<int32_t> previousMouse;
extern std::atomic<int32_t> currentFocusedMouse;
extern std::atomic<int32_t> lastMouseMoved;
// The owner changed and the mouse hook has not yet moved the pointer and
// swapped the ghost pointers.
extern std::atomic<bool> currentMouseChanged;

// One mouse-speed measuring interval: raw counts and pointer pixels summed
// since mouseBenchingSince (milliseconds since the epoch).
extern std::atomic<int32_t> rawInputBenchDeltaX;
extern std::atomic<int32_t> rawInputBenchDeltaY;
extern std::atomic<int32_t> mouseHookInputBenchDeltaX;
extern std::atomic<int32_t> mouseHookInputBenchDeltaY;
extern std::atomic<int64_t> mouseBenchingSince;
// Last check whether a drifted speed benchmark needs saving.
extern std::atomic<int64_t> lastCheckedForBenchmarkSaveNeeded;

// One raw mouse event, on the mouse receiver thread; true when the mouse hook
// must swallow the matching hook event.
bool processRawMouseInput(const RAWINPUT& input);
// Opens a new measuring interval.
void resetMouseSpeedBenchmarking();
