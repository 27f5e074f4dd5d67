#pragma once

#include <windows.h>

#include <atomic>

// Keyboard raw input is switched off while one of the program's own windows
// is in front.
extern std::atomic<bool> rawKeyInputListenerTempDisabled;

// One raw keyboard event, on the keyboard receiver thread; 1 when it is a
// key-down the companion library must suppress, else 0.
int processRawKeyboardInput(const RAWINPUT& input);
