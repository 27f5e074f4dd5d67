#pragma once

#include <atomic>

// The companion library's key hook is installed.
extern std::atomic<bool> dllKeyHookInstalled;
