#pragma once

#include <windows.h>

#include <atomic>

// The settings window; null while it is closed.
extern std::atomic<HWND> guiWnd;

// Opens the settings window on its own thread, or restores it when open.
void openOrShowGUI();

LRESULT CALLBACK GUIWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
