#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

// Key releases since the latest touch or pen event.
extern std::atomic<int32_t> keysUpSinceLastPen;

// The low-level mouse hook, installed by the mouse receiver's thread.
LRESULT CALLBACK MyMouseCallback(int nCode, WPARAM wParam, LPARAM lParam);
