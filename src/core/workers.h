#pragma once

#include "core/worker.h"

// The program's long-lived workers: the work the hooks and the raw-input
// receivers hand off so that they never wait for it, one thread per kind of
// work whose order matters. They start with the program (or at their first
// use) and end at its exit, before the statics their jobs use.
//
// pointer moves: the real pointer placed where a hook or receiver asked;
// hook requests: what the hooks ask for on almost every event (pointer-shape
//   captures, foreground and key-state checks), picked up at a steady pace
//   (see input/hookRequests.h);
// focus: focus returns and foreground checks;
// input: input the program sends itself (re-played clicks and wheel turns)
//   and the undoing of thread-input attachments;
// background: the rest (delayed clicks, touch-screen association, window
//   restore targets, benchmark saves, ghost pointers shown once made,
//   key-state checks).
Worker& pointerMoveWorker();
Worker& hookRequestWorker();
Worker& focusWorker();
Worker& inputWorker();
Worker& backgroundWorker();

// Starts all workers; later calls do nothing.
void startWorkers();
// Ends all workers once their queued jobs have run, waiting a bounded time
// for each; later posts are refused. Safe to call more than
// once; also runs at process exit.
void stopWorkers();
