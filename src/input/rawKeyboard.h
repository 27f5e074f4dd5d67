#pragma once

#include <atomic>

// Keyboard raw input is switched off while one of the program's own windows
// is in front.
extern std::atomic<bool> rawKeyInputListenerTempDisabled;
