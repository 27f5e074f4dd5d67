// The companion key-hook library as the native build has it. Its hook runs
// where the keystroke is about to be delivered: after the raw input and the
// low-level hooks, before the focus window sees the key. It asks the receiver
// window about the key and drops it on a reply of 1. Queries and deliveries
// run on a thread of their own, in keystroke order, so that a receiver which
// injects input while it answers never waits on itself.
#include <helper/QuorvaneHelper.h>

#include "input_internal.h"

namespace winsim::detail {

namespace {

constexpr UINT kKeyQuery = 0x8002;
constexpr LRESULT kSuppress = 1;

HWND& receiver() {
    static HWND made = nullptr;
    return made;
}

// True when the receiver answers 1 in time.
bool receiverSuppresses(const MSG& key) {
    HWND target;
    DWORD tid;
    int timeoutMs;
    {
        Lock lock(deskLock());
        target = receiver();
        Window* w = findWindow(target);
        if (!w) return false;
        tid = w->tid;
        timeoutMs = settings().companionTimeoutMs;
    }
    WPARAM vk = key.wParam & 0xFFFF;
    LPARAM flags = key.lParam;
    LRESULT reply = 0;
    bool answered = callOnThread(
        tid,
        [target, vk, flags] {
            acquireEdge(worldInput());  // the query is the keystroke's, as the raw input and hooks are
            return sendToWindow(target, kKeyQuery, vk, flags);
        },
        &reply, timeoutMs);
    return answered && reply == kSuppress;
}

void deliver(uint64_t eventId, const MSG& key, LPARAM extraInfo) {
    bool suppressed = receiverSuppresses(key);
    Lock lock(deskLock());
    Window* target = findWindow(key.hwnd);
    InputEvent* e = eventById(eventId);
    if (!suppressed && target) queueInputMessage(target->tid, key, extraInfo);
    if (e) {
        e->suppressedByCompanion = suppressed;
        e->target = suppressed || !target ? nullptr : key.hwnd;
        e->delivered = e->target ? key.message : 0;
    }
    lock.unlock();
    completeEvent(eventId);
}

}  // namespace

void deliverKey(uint64_t eventId, const MSG& msg, LPARAM extraInfo) {
    libraryThread().post([eventId, msg, extraInfo] { deliver(eventId, msg, extraInfo); });
}

void forgetCompanion() { receiver() = nullptr; }

}  // namespace winsim::detail

using namespace winsim::detail;

// A second install only re-targets the queries.
extern "C" BOOL InstallKeyHookDLL(HWND newReceiver) {
    Lock lock(deskLock());
    receiver() = newReceiver;
    return TRUE;
}

// Removing without an install does nothing.
extern "C" BOOL UninstallKeyHookDLL() {
    Lock lock(deskLock());
    receiver() = nullptr;
    return TRUE;
}

namespace winsim {

HWND companionTarget() {
    Lock lock(deskLock());
    return receiver();
}

}  // namespace winsim
