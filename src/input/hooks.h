#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

// The last pointer event came from a touch or a pen.
extern std::atomic<bool> lastMoveWasPen;

// Milliseconds since the epoch of the latest touch or pen event the mouse hook
// saw; 0 before the first.
inline std::atomic<int64_t> lastPenEventOccurred{0};

inline bool isMouseHookEventButtonUp(WPARAM message) {
    return message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP || message == WM_XBUTTONUP;
}

// Re-installs hooks and raw-input listeners on the main thread; nothing while
// the program is paused.
void resetHooksAndListeners();
