#pragma once

#include <windows.h>

// EnumWindows callback: records the restore position of each window.
BOOL CALLBACK checkThenRecordPlacement(HWND hwnd, LPARAM lParam);
