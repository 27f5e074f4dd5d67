#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

// The user's accessibility pointer scale, applied to every ghost pointer.
extern std::atomic<float> scaleMouseCursor;

// A ghost window's GWL_USERDATA: the mouse index for the normal window,
// INVERTED_GHOST_BASE - mouse for the inverted one.
constexpr LONG INVERTED_GHOST_BASE = -100;

// Shows mouse's ghost pointer at its remembered point; nothing for a mouse
// without a screen.
void showGhostCursor(int32_t mouse);
// Parks both ghost windows of mouse at (-100, -100) and hides them.
void hideGhostCursor(int32_t mouse);

LRESULT CALLBACK GhostPointerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
