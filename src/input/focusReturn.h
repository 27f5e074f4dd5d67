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
// touch took it away, when the touch was on another screen: a hook's return,
// made at once.
void changeForegroundWindow(HWND hwnd);
// The return after a touch's lift, on the background worker: judged as soon
// as asked, carried out 50 ms after the ask, when the system has finished the
// activation the touch started. Only the newest return asked for is carried
// out, to the window the current mouse has when it is.
void returnFocusAfterLift();
// Brings hwnd to the front and gives it the keyboard focus, with the thread
// input attached for just that long. onJob is set on the background worker:
// the attachments are undone inline rather than by the input worker.
void setForegroundAndFocus(HWND hwnd, bool onJob);

// A foreground check on the background worker: 50 ms later, the foreground
// window is recorded as the current mouse's (not right after a touch, unless
// afterFocusWork is set; afterFocusWork also leaves window-assigned keyboards
// alone), then keyboard raw input is switched for the program's own windows.
// Asks made before a check begins are one check, with afterFocusWork when
// any of them had it; asks made while a check runs make the next check.
void checkForegroundWindowAsync(bool afterFocusWork);
// The same in two steps: the ask, cheap enough for a hook, and the start of
// a check for the asks made so far.
void askForegroundCheck(bool afterFocusWork);
void startAskedForegroundCheck();
// Keyboard raw input is off while one of this program's own windows is in
// front (no pairing under way, viewer closed), on again otherwise.
void checkForRawKeyInputDisableDuringGUI();
