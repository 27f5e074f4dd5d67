#pragma once

#include <windows.h>

// EnumWindows callback: records the restore position of each window.
BOOL CALLBACK checkThenRecordPlacement(HWND hwnd, LPARAM lParam);
// EnumWindows callback: points the restore position of each minimised window
// at the screen in lParam.
BOOL CALLBACK setWindowPlacementsEnumWindowsProc(HWND hwnd, LPARAM screen);
