#pragma once

#include <windows.h>

#include <functional>
#include <future>

// Tags this program puts in the extra-information field of the input it
// injects, so that its own hooks recognise it.
constexpr unsigned long INJECTED_INPUT_TAG = 0x12348;  // re-played clicks and wheel turns, lock-key presses
constexpr unsigned long INJECTED_CLICK_TAG = 0x12349;  // the delayed click, which counts as touch

// Asks for the real pointer to be put at (x, y), as startMoveMouseJob does.
// False before start-up has stored the main thread: the move is then lost.
bool moveMouse(int x, int y);

// Hands the move to the pointer-move worker, due 1 ms later when delay is set;
// the caller never waits for it. Only the newest move asked for is carried
// out: one that a newer move (asked for, or made by a physical event) has
// overtaken before it lands is dropped.
void startMoveMouseJob(int x, int y, bool delay);
// A physical event is about to move the real pointer to `to`: moves asked for
// before it are overtaken, and one landing right now, which may land after
// it, is followed by a move to `to`.
void notePointerMoved(POINT to);
// Puts the real pointer at (x, y) at once, on the calling thread; moves asked
// for before it are overtaken, and one landing right now is followed by this
// placement again.
void placePointerNow(int x, int y);

// Starts `work` on a job of its own and stores its future in `slot`. The job
// first waits for the job that `slot` held before and releases that future
// itself, so the caller (a hook or window thread, say) never waits on a
// running job.
void startJobAfterPrevious(std::future<void>& slot, std::function<void()> work);

// Re-plays one button or wheel event through SendInput on the input worker,
// in the order the events were re-played.
// (x, y) is a point in pixels, normalised here against the primary monitor.
void LaunchMouseInputThread(long x, long y, short mouseData, unsigned long flags, unsigned long extraInfo);
void MouseInputWorker(long dx, long dy, short mouseData, unsigned long flags, unsigned long extraInfo);

// Forgets the held buttons of every registered mouse.
void resetMouseBitFlags();
