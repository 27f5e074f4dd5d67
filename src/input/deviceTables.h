#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// Fixed per-device tables: a mouse, keyboard or screen is a small index into
// them. Entries written from several threads (raw input, hooks, the main
// thread, a rebuild of the screen table) are atomic.
constexpr int MAX_MICE = 64;
constexpr int MAX_KEYBOARDS = 64;
constexpr int MAX_SCREENS = 64;

constexpr int32_t KEYBOARD_NON_ASSIGNED = -1;
constexpr int32_t KEYBOARD_WINDOW_ASSIGNED = -2;

// Per mouse.
extern std::atomic<int32_t> mouseCount;
// The mouse slots whose screen and remembered points are kept up to date:
// every registered mouse, and slot 0 even while none is registered, because
// on a one-mouse installation slot 0 stands for the real pointer.
int32_t miceWithState();
extern std::atomic<HANDLE> mice[MAX_MICE];
extern CURSORINFO ghostCursors[MAX_MICE];
extern std::atomic<bool> isGhostCursorVisible[MAX_MICE];
extern std::atomic<int32_t> hotspotX[MAX_MICE];
extern std::atomic<int32_t> hotspotY[MAX_MICE];
extern std::atomic<int32_t> iconWidth[MAX_MICE];
extern std::atomic<int32_t> iconHeight[MAX_MICE];
extern std::atomic<HWND> foregroundWindows[MAX_MICE];
extern std::atomic<HWND> ghostCursorWnds[MAX_MICE];
extern std::atomic<HWND> ghostCursorWndsInv[MAX_MICE];
extern std::atomic<int32_t> onScreen[MAX_MICE];
extern std::atomic<float> mouseSpeedBenchmarks[MAX_MICE];
extern std::atomic<uint16_t> mouseButtonDownBits[MAX_MICE];
extern std::atomic<int64_t> mouseLastMoved[MAX_MICE];
extern std::atomic<bool> mouseHasSomeKeyboard[MAX_MICE];
// Remembered pointer position of each mouse on each screen.
extern std::atomic<POINT> screenLastMouse[MAX_MICE][MAX_SCREENS];

// Raw-input mouse devices that turned out to be synthesised from touch or pen.
extern std::atomic<int32_t> notMouseCount;
extern HANDLE notMice[MAX_MICE];

// Per keyboard.
extern std::atomic<int32_t> keyboardCount;
extern std::atomic<HANDLE> keyboards[MAX_KEYBOARDS];
extern std::atomic<bool> keyboardAssignedToMouseSolid[MAX_KEYBOARDS];
extern std::atomic<int32_t> keyboardAssignedToMouse[MAX_KEYBOARDS];
extern std::atomic<HWND> keyboardAssignedToWindow[MAX_KEYBOARDS];
extern std::atomic<bool> kbCapsLockState[MAX_KEYBOARDS];
extern std::atomic<bool> kbNumLockState[MAX_KEYBOARDS];
extern std::atomic<bool> kbScrollLockState[MAX_KEYBOARDS];
extern std::atomic<bool> kbIsAnyKeyDown[MAX_KEYBOARDS];
extern std::atomic<int32_t> kbKeystrokeCount[MAX_KEYBOARDS];

// Screen holding the cursor at the last rebuild or setDefaultMonitor; 0 when none.
extern std::atomic<int32_t> defaultMonitor;

// Held while a mouse or keyboard is registered or removed and while Restore
// Defaults puts the tables back, so that each is one step for the others: no
// device registers between the reset of the counts and that of the tables,
// nor into slots a removal is moving. Taken before persistedTablesMutex and
// screenTableMutex, and never held while calling into another thread's window
// (the assignment viewer's refresh comes after it is let go).
extern std::mutex deviceTablesMutex;

// Restore Defaults: no device known, screen 0 the default and every table
// back at its start (initialiseArrays), in one step. Mouse 0's ghost windows
// stay alive, so their handles survive; returns those of the other mice it
// forgot, for the caller to close once the tables are let go.
std::vector<HWND> resetDevices();

// Puts every table above (except the counts, ghostCursors, notMice and
// keyboardAssignedToWindow) and the screen table back to its start value.
void initialiseArrays();
