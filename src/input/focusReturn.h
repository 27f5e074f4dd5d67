#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

// Busy flags of a focus return and of a foreground check. A holder stamps its
// flag in whole seconds (busyFlagSeconds); a flag held for more than 4 s
// counts as free, so a holder that never finished cannot block for good.
extern std::atomic<bool> changeForegroundLock;
extern std::atomic<int64_t> changeForegroundLockLastSet;
extern std::atomic<bool> futCheckForegroundLock;
extern std::atomic<int64_t> futCheckForegroundLockLastSet;

// The foreground moved to another monitor than the current mouse's: the next
// focus return is due whatever the touch did. Cleared by every attempt.
extern std::atomic<bool> foregroundChangeEventOccurred;
// Screen of the latest touch or pen event; NO_SCREEN when none.
extern std::atomic<int32_t> lastPenScreen;
// A foreground check recorded a new window for the current mouse; the raw
// keyboard side takes it for window-assigned keyboards.
extern std::atomic<bool> switchWindowAssignedKeyboard;

// Restore Defaults: no touch screen, foreground change or window-assigned
// switch pending; any thread.
void resetFocusReturnState();

int64_t busyFlagSeconds();
// Frees `flag` when it has been held for more than 4 s, then takes and stamps
// it; false, changing nothing else, while someone else holds it.
bool takeBusyFlag(std::atomic<bool>& flag, std::atomic<int64_t>& lastSet);

// True for the class names of start menus and shell flyouts, while which the
// keyboard focus is left alone.
bool isShellMenuClass(const std::wstring& className);

// Gives the keyboard focus back to hwnd (the current mouse's window) after a
// touch took it away, when the touch was on another screen. mayWait is set
// on jobs that may pause: it adds a 50 ms settling pause and detaches the
// thread input inline.
void changeForegroundWindow(HWND hwnd, bool mayWait);
// Brings hwnd to the front and gives it the keyboard focus, with the thread
// input attached for just that long.
void setForegroundAndFocus(HWND hwnd, bool mayWait);

// Hands one foreground check to the background worker unless one is under way.
// afterFocusWork records the foreground window even right after a touch and
// leaves window-assigned keyboards alone.
void checkForegroundWindowAsync(bool afterFocusWork);
void checkForegroundWindow(bool afterFocusWork);
// Keyboard raw input is off while one of this program's own windows is in
// front (no pairing under way, viewer closed), on again otherwise.
void checkForRawKeyInputDisableDuringGUI();
