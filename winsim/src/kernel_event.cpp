// Events: set, reset, and waiting on them with a time-out on either clock.
#include "kernel_internal.h"

#include <algorithm>
#include <cstdint>

namespace winsim::detail {
namespace {

struct EventObject : Waitable {
    bool manualReset = false;
    bool signalled = false;
    // Its waiters wake when it is set, not at every change of the desk; the
    // clock they may wait for is looked at every 2 ms.
    std::condition_variable_any set;

    // A wait that sees the event set is satisfied, and goes on after what
    // the setter did before it set it; an auto-reset event is reset by the
    // one wait it satisfies.
    bool take() {
        if (!signalled) return false;
        if (!manualReset) signalled = false;
        acquireEdge(this);
        return true;
    }

    DWORD wait(Lock& lock, DWORD ms) override {
        if (take()) return WAIT_OBJECT_0;
        if (ms == 0) return WAIT_TIMEOUT;
        if (ms == INFINITE) {
            waitUntil(lock, [&] { return take(); }, -1, set);
            return WAIT_OBJECT_0;
        }
        // On the virtual clock, as on a mutex, the waiter gives whoever moves
        // the clock (a test, a sleeper) its time in real time to get there,
        // then lets the rest of its time pass itself, as Sleep does.
        const int64_t deadline = nowMs() + ms;
        bool satisfied = false;
        waitUntil(
            lock, [&] { return (satisfied = take()) || nowMs() >= deadline; },
            static_cast<int>(std::min<DWORD>(ms, INT32_MAX)), set);
        const int64_t left = deadline - nowMs();
        if (!satisfied && left > 0 && virtualClock()) {
            lock.unlock();
            advanceClock(left);
            lock.lock();
            satisfied = take();
        }
        return result(satisfied);
    }

    static DWORD result(bool satisfied) { return satisfied ? WAIT_OBJECT_0 : WAIT_TIMEOUT; }
};

}  // namespace
}  // namespace winsim::detail

using namespace winsim::detail;

HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
    Lock lock(deskLock());
    if (name != nullptr) {
        // Named events are shared between processes; nothing here needs one.
        setLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    auto event = std::make_shared<EventObject>();
    event->manualReset = manualReset != FALSE;
    event->signalled = initialState != FALSE;
    setLastError(ERROR_SUCCESS);
    return addHandle(event);
}

BOOL WINAPI SetEvent(HANDLE handle) {
    Lock lock(deskLock());
    auto event = handleAs<EventObject>(handle);
    if (!event) return invalidHandle();
    releaseEdge(event.get());
    event->signalled = true;
    event->set.notify_all();
    notifyAll();
    return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE handle) {
    Lock lock(deskLock());
    auto event = handleAs<EventObject>(handle);
    if (!event) return invalidHandle();
    event->signalled = false;
    return TRUE;
}
