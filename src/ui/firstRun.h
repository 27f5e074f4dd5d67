#pragma once

#include <windows.h>

// The window that asks, at the very first start, whether several mice or
// keyboards will be used. Its answer is the installation type.
constexpr char FIRST_RUN_WINDOW_CLASS[] = "qvnDefaultInstWindowClass";
constexpr int ONE_MOUSE_BUTTON_ID = 4;
constexpr int MULTIPLE_DEVICES_BUTTON_ID = 5;

// Shows the first-run window and runs the calling thread's messages until
// the window is gone. Returns the last result of GetMessageA: 0 after
// WM_QUIT, -1 on an error. A choice there completes start-up (the program
// runs, the settings window opens, raw input and the hooks are set up);
// closing the window shuts the program down.
int showDefaultInstallationTypeDialog(HINSTANCE hInstance, int nCmdShow);

LRESULT CALLBACK DefaultInstallationTypeDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
