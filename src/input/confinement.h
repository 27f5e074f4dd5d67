#pragma once

#include <windows.h>

#include <cstdint>

// The mouse hook's step for a mouse event that does not follow a touch. It
// tells genuine mouse movement from the echoes of a touch, keeps the current
// mouse's pointer on its screen or lets it cross to another one, re-places the
// pointer where it had to step in, and remembers where the mouse is on its
// screen: every later pointer restore goes back to that point.
// (x, y) is the event's point in virtual-screen pixels, `message` its message
// identifier and `now` the hook's entry time (getTimeMillis).
// True means the hook swallows the event. Runs inside the hook body: it
// allocates nothing itself (a re-placement is one posted move request) and
// never waits on a job.
bool placeAndConfinePointer(int32_t x, int32_t y, WPARAM message, int64_t now);
