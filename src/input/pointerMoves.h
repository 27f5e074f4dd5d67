#pragma once

#include <windows.h>

#include <functional>
#include <future>

// Tags this program puts in the extra-information field of the input it
// injects, so that its own hooks recognise it.
constexpr unsigned long INJECTED_INPUT_TAG = 0x12348;  // re-played clicks and wheel turns, lock-key presses
constexpr unsigned long INJECTED_CLICK_TAG = 0x12349;  // the delayed click, which counts as touch

// Asks the main thread to put the real pointer at (x, y). False when the
// request could not be posted (before start-up has stored the main thread):
// the move is then lost.
bool moveMouse(int x, int y);

// Puts the real pointer at (x, y), after 1 ms when delay is set.
void moveMouseAsync(int x, int y, bool delay);

// Runs moveMouseAsync on a job held in futMoveMouse. Moves happen in the
// order they were asked for, and the caller never waits for one.
void startMoveMouseJob(int x, int y, bool delay);

// Starts `work` on a job of its own and stores its future in `slot`. The job
// first waits for the job that `slot` held before and releases that future
// itself, so the caller (a hook or window thread, say) never waits on a
// running job.
void startJobAfterPrevious(std::future<void>& slot, std::function<void()> work);

// Re-plays one button or wheel event through SendInput on a detached thread.
// (x, y) is a point in pixels, normalised here against the primary monitor.
void LaunchMouseInputThread(long x, long y, short mouseData, unsigned long flags, unsigned long extraInfo);
void MouseInputWorker(long dx, long dy, short mouseData, unsigned long flags, unsigned long extraInfo);

// Forgets the held buttons of every registered mouse.
void resetMouseBitFlags();
