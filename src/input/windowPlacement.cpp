#include "input/windowPlacement.h"

// Does the least for now: FALSE ends the enumeration at once.
BOOL CALLBACK checkThenRecordPlacement(HWND, LPARAM) {
    return FALSE;
}

// Does the least for now: FALSE ends the enumeration at once.
BOOL CALLBACK setWindowPlacementsEnumWindowsProc(HWND, LPARAM) {
    return FALSE;
}
