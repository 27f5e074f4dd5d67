#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

#include "input/keyHook.h"
#include "input/mouseHook.h"

// Busy flag shared by the two low-level hooks: while one hook's body runs,
// the other passes its events unprocessed. Stamped in busyFlagSeconds when
// taken; a flag held for more than 4 s counts as free.
extern std::atomic<bool> hookCallbackLock;
extern std::atomic<int64_t> hookCallbackLockLastSet;

// Watchdog counters between the keyboard hook, keyboard raw input and the
// companion library: each side zeroes the other's count.
extern std::atomic<int32_t> keyHookEventsWithoutRawInput;
extern std::atomic<int32_t> keyRawInputEventsWithoutHook;
extern std::atomic<int32_t> lowLevelKeyHookEventsWithoutDllHookEvent;

// Asks the main thread to re-install hooks and raw-input listeners; any
// thread. The main loop honours it at most once per 10000 ms.
void sendResetHooksAndListenersMsg();
// Re-installs hooks and raw-input listeners on the main thread; nothing while
// the program is paused.
void resetHooksAndListeners();

// Removal steps shared by the reset, a pause and shutdown. The WinEvent hooks
// can only be removed by the thread that installed them (the main thread);
// called on another thread, this leaves them to end with it.
void unhookWinEventHooks();
// The thread that installed the WinEvent hooks, the only one that can remove them.
extern std::atomic<DWORD> winEventHookThread;
// Every raw-input registration of the process.
void unregisterRawInput();
