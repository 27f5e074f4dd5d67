#pragma once

#include <windows.h>

#include <atomic>

// An Alt key-up was seen with focus return on: the next key-up starts a
// foreground check.
extern std::atomic<bool> lastKeyWasSysKey;

// Restore Defaults: no Alt release pending and the raw-keyboard watchdog
// quiet, as at start-up; any thread.
void resetKeyHookState();

// The low-level keyboard hook, on the main thread: the Alt macros, focus
// return on key-down and the lock-key states of the current keyboard.
LRESULT CALLBACK MyKeyCallback(int nCode, WPARAM wParam, LPARAM lParam);

// The key's macro character: the low byte, signed, of its character value.
int macroCharacter(DWORD vkCode);
// Moves the current mouse to the next screen of the screen-switch cycle, then
// brings the screen table up to date.
void switchToNextScreen();
