#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "input/speedBenchmark.h"

// The mouse that owns the real pointer, the owner before the last switch (-1
// none), the mouse whose window last took the keyboard focus, and the owner
// set at the last switch.
extern std::atomic<int32_t> currentMouse;
extern std::atomic<int32_t> previousMouse;
extern std::atomic<int32_t> currentFocusedMouse;
extern std::atomic<int32_t> lastMouseMoved;
// The owner changed and the mouse hook has not yet moved the pointer and
// swapped the ghost pointers.
extern std::atomic<bool> currentMouseChanged;
// The owner is uncertain: the next event of any mouse takes the pointer.
extern std::atomic<bool> currentMouseIsAmbiguous;

// Two or more mice are in use at once; set and ended by raw input, ended by
// the mouse hook too. lastMouseSwitchOccurred: the last raw event whose mouse
// differed from the one before (getTimeMillis).
extern std::atomic<bool> mixedMouseMovement;
extern std::atomic<int64_t> lastMouseSwitchOccurred;
// Mouse and time of the previous raw mouse event, of any kind.
extern std::atomic<int32_t> lastMouseMoveRawInput;
extern std::atomic<int64_t> lastMouseMoveRawInputOccurred;
// The last raw wheel turn, either wheel; -1 before the first.
extern std::atomic<int64_t> lastMouseWheelEvent;

// Watchdog between the mouse hook and raw mouse input: each side counts its
// own events and zeroes the other's count. Until noBlockMouseHookUntil the
// hook passes everything, raw input looking dead.
extern std::atomic<int32_t> mouseRawInputEventsWithoutHook;
extern std::atomic<int32_t> mouseHookEventsWithoutRawInput;
extern std::atomic<int64_t> noBlockMouseHookUntil;

// Restore Defaults: ownership of the pointer, mixed movement, the last raw
// event and the hook watchdog as at start-up; any thread.
void resetRawMouseState();

// Last check whether a drifted speed benchmark needs saving.
extern std::atomic<int64_t> lastCheckedForBenchmarkSaveNeeded;

// The release flags of the five buttons; each is its press flag shifted left
// by one.
constexpr uint16_t RAW_BUTTON_UP_FLAGS = RI_MOUSE_LEFT_BUTTON_UP | RI_MOUSE_RIGHT_BUTTON_UP | RI_MOUSE_MIDDLE_BUTTON_UP |
                                         RI_MOUSE_BUTTON_4_UP | RI_MOUSE_BUTTON_5_UP;
// Mixed movement lasts until this long after the last change of mouse.
constexpr int64_t MIXED_MOVEMENT_HOLD_MS = 150;

// Some registered mouse other than `mouse` (any, for -1) holds a button.
bool otherMouseHoldsAButton(int32_t mouse);

// Everything below runs on the mouse receiver thread (the mouse hook's
// thread), except the benchmark reset and the save check.

// The mouse that sent `raw` from `device`, registering a new one when it may;
// -1 for a device that is not (or not yet) a mouse.
int32_t getCurrentRawMouse(const RAWMOUSE& raw, HANDLE device);
// One raw mouse event, stamped by the system with `inputTime` (its message
// time); true when the mouse hook must swallow the matching hook event.
bool processRawMouseInput(const RAWINPUT& input, DWORD inputTime);
// The raw side's verdict on a hook press or wheel turn (true: swallow). When
// the raw event has not been handled yet, pulls the receiver's raw input
// itself for at most 50 ms, and swallows when nothing matches.
bool determineMouseRawInputResult(UINT message, LPARAM lParam);
// Steps one and two of that lookup: the recorded verdict, with no waiting;
// nothing when no record answers.
std::optional<bool> recordedMouseDecision(UINT message);
// Verdicts recorded and not yet read or expired; any thread.
size_t mouseDecisionRecordCount();
// Sends the press of `message` (a button-down; `xButton` names the X button)
// again where the pointer stands, which the caller has put at `p`, tagged as
// this program's; false for a message that is no press.
bool replayPressAt(UINT message, WORD xButton, POINT p);
// The hook message of exactly one raw button flag; 0 for none or several.
uint16_t convertRawInputMouseClickToHookFormat(uint16_t buttonFlags);

// Saves CONFIG.ini when a mouse has no saved benchmark or its benchmark
// drifted by more than a fifth; a background worker's job.
void checkForBenchmarkSaveNeeded();

// The screen whose remembered point stands for `mouse`: its own, or, for a
// mouse a rebuild left without one, the screen under the real pointer (the
// current mouse) or the default one, which it then adopts. -1 when there is
// no valid screen at all.
int32_t rememberedScreenOf(int32_t mouse);
// Mixed movement: moves mouse m's remembered point (and the real pointer or
// its ghost pointer) by raw counts.
void moveMouseByRawDelta(int32_t mouse, int32_t dx, int32_t dy);
// The verdict on a button or wheel event of `mouse` that no other mouse's held
// button decides: may re-play it at the mouse's point and records it for the
// hook.
bool decideMouseButtons(int32_t mouse, const RAWMOUSE& raw, int64_t now);

// A watchdog's finding: logs `warning` at level "warning" and asks for a
// re-install of hooks and listeners, when the last install is more than
// 10000 ms old and this watchdog has not reported within 10000 ms.
void reportDeadInputSide(const char* warning, std::atomic<int64_t>& lastReported, int64_t now);
