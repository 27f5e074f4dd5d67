#pragma once

#include <windows.h>

#include <cstdint>

// The decision buffer between the raw keyboard handler and the companion
// library's queries, both on the keyboard receiver thread.

// Appends the decision on one raw key-down: block suppresses it.
void recordKeyDecision(uint16_t vk, bool block, int64_t timeMs);
// Records in the buffer now; any thread.
size_t keyDecisionRecordCount();
// Empties the buffer and forgets the query memory and mixed typing (Restore
// Defaults); any thread.
void resetKeyboardDecisions();
