#pragma once

#include <windows.h>

#include <atomic>

// The user's accessibility pointer scale, applied to every ghost pointer.
extern std::atomic<float> scaleMouseCursor;

LRESULT CALLBACK GhostPointerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
