#pragma once

#include <windows.h>

#include <atomic>

// The keyboard receiver window; null until created.
extern std::atomic<HWND> rawInputKeyboardWnd;

// Starts the raw-input mouse and keyboard receiver threads; returns at once.
void rawInputListenerSetup();

LRESULT CALLBACK RawInputMouseWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK RawInputKeyboardWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
