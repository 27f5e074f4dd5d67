#pragma once

#include <thread>
#include <utility>

// Under Wine a thread starts with its whole stack written over (about a
// megabyte, whatever size it was created with), which keeps that memory
// resident for the thread's life. Gives the calling thread's stack below the
// caller's frame back to the system: the pages stay the thread's and come
// back zeroed should it ever reach that deep. On Windows only the pages a
// thread has touched are committed, and little is there to give back.
void releaseUnusedStack();

// A thread that lives as long as the program: it gives back its unused stack
// before it runs `body`.
template <typename Body>
std::thread startLongLivedThread(Body body) {
    return std::thread([body = std::move(body)]() mutable {
        releaseUnusedStack();
        body();
    });
}
