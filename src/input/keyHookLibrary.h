#pragma once

#include <atomic>

#include "helper/QuorvaneHelper.h"

// The companion library's key hook is installed.
inline std::atomic<bool> dllKeyHookInstalled{false};

// The library's hook, asking the keyboard receiver window about every key.
void installKeyHookLibrary();
void removeKeyHookLibrary();
