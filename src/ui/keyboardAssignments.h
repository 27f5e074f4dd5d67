#pragma once

#include <windows.h>

#include <atomic>

// The keyboard-assignment viewer; null while it is closed.
extern std::atomic<HWND> viewKeyboardAssignmentsWindow;

LRESULT CALLBACK ViewKeyboardAssignmentsWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
