#pragma once

#include <windows.h>

LRESULT CALLBACK AssignmentOverlayWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
