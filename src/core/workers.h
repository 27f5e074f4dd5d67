#pragma once

#include "core/worker.h"

// The program's long-lived workers: the work the hooks and the raw-input
// receivers hand off so that they never wait for it. They start with the
// program (or at their first use) and end at its exit, before the statics
// their jobs use. Two, not one per kind of work: under Wine every thread
// costs about a megabyte of resident memory, whatever its stack size.
//
// input: what must happen at once, in order: the real pointer placed where a
//   hook or receiver asked, input the program sends itself (re-played clicks
//   and wheel turns), thread-input attachments undone;
// background: what may wait, each job when it is due: focus returns and
//   foreground checks, the hooks' requests (pointer-shape captures and the
//   checks they ask for, input/hookRequests.h), delayed clicks, touch-screen
//   association, benchmark saves, ghost pointers shown once made, key-state
//   checks. A pause before a job is its due time, never a sleep on the worker.
Worker& inputWorker();
Worker& backgroundWorker();

// Starts both workers; later calls do nothing.
void startWorkers();
// Ends both workers: later posts are refused, the jobs queued are dropped and
// each job still running gets a short time to end. True when both threads
// ended (or never started). Only the first call stops them; later ones give
// its answer at once. Also runs at process exit.
bool stopWorkers();
