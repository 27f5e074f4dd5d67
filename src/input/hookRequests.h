#pragma once

#include <cstdint>

// Work the low-level hooks ask for on almost every event, handed over
// without waking a thread: waking one costs more than a whole hook call
// should. An ask sets a flag; the background worker, woken by the first ask
// of a burst of input, looks at the flags at a steady pace for as long as
// asks keep coming and stops looking once they stop. Asks of one kind made
// between two looks are one piece of work; nothing the hooks call waits for
// it. Checks are handed on at the look; a capture is taken one pause later.
// None of it sleeps on the worker: each pause is a job's due time.

// The system pointer's shape taken as mouse's ghost shape
// (checkAndUpdateMouseCursor), unless mouse no longer owns the pointer when
// its turn comes.
void requestCursorCapture(int32_t mouse);
// checkForegroundWindowAsync(afterFocusWork); asks made before the check
// begins are one check, with the flag when any of them had it.
void requestForegroundCheck(bool afterFocusWork);
// checkIsAnyKeyDown on the background worker, a short settling time later.
void requestAnyKeyDownCheck();
