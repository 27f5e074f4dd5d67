#pragma once

#include <windows.h>

#include <cstdint>

// Learning each mouse's speed, its raw counts per pointer pixel, from plain
// movement of the mouse that owns the pointer. Both sides of the input sum
// what they see of each movement, the raw input its counts and the mouse
// hook the pointer's pixels, into 50 ms slots of the input's own time (the
// time the system stamps on both). The two sides see a movement in either
// order, so a slot is weighed only once both have moved past it, with the
// same events counted on each side: a slot that saw a reset, or an event one
// side could not count, is dropped.
//
// Called on the mouse receiver thread (raw input and the hook share it);
// the reset from any thread.

enum class BenchmarkSide { Raw, Hook };

// One movement of `mouse` seen by `side` at input time `inputTime`: raw
// counts or pointer pixels.
void addToMouseSpeedBenchmark(BenchmarkSide side, int32_t mouse, DWORD inputTime, int32_t dx, int32_t dy);
// Drops every slot not yet weighed: a change of mouse, a button, a jump, or
// movement one side cannot count.
void resetMouseSpeedBenchmarking();
