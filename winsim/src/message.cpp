/*
 * Implements the thread message queue calls of the simulated desktop: retrieval, posting,
 * dispatch, quit, registered messages and timers. GetMessageA and PeekMessageA both go through
 * retrieveOnce. It waits out a stall, serves sent messages, then makes one lookOnce pass under the
 * desk lock over posted, input, quit, paint and timer sources. The queues and timer lists in each
 * ThreadState are changed under deskLock, and window procedures and timer callbacks are called
 * after it is released. SetTimer and KillTimer edit the owner thread's timer list, and takeTimer
 * turns due entries into WM_TIMER messages as they are looked at.
 */
#include "internal.h"

#include <algorithm>

namespace winsim::detail {

// The input module replaces this; without it input messages carry nothing.
__attribute__((weak)) void onInputMessageRetrieved(ThreadState&, const MSG&) {}

}  // namespace winsim::detail

using namespace winsim::detail;

namespace {

// A filter handle of null takes every message, -1 takes only messages with no window, and any
// other handle takes that window and its descendants. A zero min and max mean any id; otherwise
// the range is inclusive at both ends.
struct Filter {
    HWND hwnd;
    UINT min;
    UINT max;

    bool matchesWindow(HWND target) const {
        if (!hwnd) return true;
        if (hwnd == reinterpret_cast<HWND>(-1)) return target == nullptr;
        if (target == hwnd) return true;
        // A window filter also takes messages for the window's children.
        for (Window* w = findWindow(target); w && w->parent; w = findWindow(w->parent))
            if (w->parent == hwnd) return true;
        return false;
    }
    // A reversed range such as min 5, max 2 matches no id.
    bool matchesId(UINT message) const { return (min == 0 && max == 0) || (message >= min && message <= max); }
    bool matches(const MSG& m) const { return matchesWindow(m.hwnd) && matchesId(m.message); }
};

// Message timestamps are the millisecond clock truncated to 32 bits, the same value GetTickCount
// gives.
DWORD tick() { return static_cast<DWORD>(nowMs()); }

// A posted message is seen after what its poster did before posting it.
bool takePosted(std::deque<PostedMessage>& queue, const Filter& filter, bool remove, MSG* out) {
    // Scans from the front, so the oldest matching message wins and non-matching ones ahead of it
    // stay where they are.
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!filter.matches(it->msg)) continue;
        *out = it->msg;
        acquireEdge(it->edge.address());
        // A peek without removal leaves the message for the next call.
        if (remove) queue.erase(it);
        return true;
    }
    return false;
}

bool takePaint(ThreadState& me, const Filter& filter, MSG* out) {
    if (!filter.matchesId(WM_PAINT)) return false;
    // Paint requests are generated from the windows' state, never queued.
    for (HWND hwnd : windowsOfThread(me.tid)) {
        Window* w = findWindow(hwnd);
        if (!w || !w->needsPaint || !filter.matchesWindow(hwnd)) continue;
        *out = MSG{hwnd, WM_PAINT, 0, 0, tick(), {0, 0}};
        return true;
    }
    return false;
}

bool takeTimer(ThreadState& me, const Filter& filter, bool remove, MSG* out) {
    if (!filter.matchesId(WM_TIMER)) return false;
    int64_t now = nowMs();
    for (Timer& timer : me.timers) {
        if (timer.due > now || !filter.matchesWindow(timer.hwnd)) continue;
        *out = MSG{timer.hwnd, WM_TIMER, timer.id, reinterpret_cast<LPARAM>(timer.proc), tick(), {0, 0}};
        // The timer is rescheduled from the time of retrieval, not from its old due time, so a
        // late timer fires once rather than catching up. With interval 10 and due 100, taken at
        // 135, it is next due at 145. A peek leaves it due.
        if (remove) timer.due = now + timer.interval;
        return true;
    }
    return false;
}

bool heldForHooks(const ThreadState& me, const MSG& m) {
    // Only WM_INPUT messages whose lParam is listed in heldInput are held.
    return m.message == WM_INPUT && std::find(me.heldInput.begin(), me.heldInput.end(), m.lParam) != me.heldInput.end();
}

// Input in order; the thread's own loop stops at input held for the hooks.
bool takeInput(ThreadState& me, const Filter& filter, bool remove, MSG* out) {
    // A sendDepth of zero means this retrieval is not running inside a sent message.
    const bool ownLoop = me.sendDepth == 0;
    for (auto it = me.input.begin(); it != me.input.end(); ++it) {
        // The held check comes before the filter, so a held message blocks every later input
        // message, even ones the filter would take. Inside a sent message held input is not
        // checked and can be returned.
        if (ownLoop && heldForHooks(me, *it)) return false;
        if (!filter.matches(*it)) continue;
        *out = *it;
        if (remove) me.input.erase(it);
        return true;
    }
    return false;
}

enum class Found { None, Posted, Input, Generated, Quit };

// One look at the queues in the system's order: sent messages were served
// before this; then posted, input, quit, paint, timers.
Found lookOnce(ThreadState& me, const Filter& filter, bool remove, MSG* out) {
    if (takePosted(me.posted, filter, remove, out)) return Found::Posted;
    if (takeInput(me, filter, remove, out)) {
        acquireEdge(worldInput());
        return Found::Input;
    }
    // Quit is a flag, not a queued message, and is reported only to filters without a window
    // handle, so a -1 filter never sees it. Peeking leaves the flag set.
    if (me.quitPending && !filter.hwnd && filter.matchesId(WM_QUIT)) {
        *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(me.quitCode), 0, tick(), {0, 0}};
        if (remove) me.quitPending = false;
        return Found::Quit;
    }
    if (takePaint(me, filter, out)) return Found::Generated;
    if (takeTimer(me, filter, remove, out)) return Found::Generated;
    return Found::None;
}

// Serves sent items, then looks once; a stalled thread waits here until it
// is resumed. Returns with the lock released; `looked` is what had arrived
// by the look.
Found retrieveOnce(ThreadState& me, const Filter& filter, bool remove, MSG* out, uint64_t* looked = nullptr) {
    {
        // The lock is held only for this wait and dropped again around serveSent, which runs
        // without it.
        Lock lock(deskLock());
        waitUntil(lock, [&] { return !me.stalled; });
    }
    serveSent();
    Lock lock(deskLock());
    // The thread may have been stalled again while the lock was dropped; it then reports nothing,
    // and the caller may look again.
    if (me.stalled) return Found::None;
    // arrivals is read before the look, so anything that arrives after it makes the count differ
    // from looked and ends GetMessageA's wait.
    if (looked) *looked = me.arrivals;
    Found found = lookOnce(me, filter, remove, out);
    // GetMessageTime reports the time of the last removed message; peeks without removal leave it
    // unchanged.
    if (found != Found::None && remove) me.messageTime = out->time;
    lock.unlock();
    // The input hook runs only for removed input, after the lock is released.
    if (found == Found::Input && remove) onInputMessageRetrieved(me, *out);
    return found;
}

// Null and -1 are always valid filters; any other handle must name a live window.
bool badWindowFilter(HWND hwnd) {
    if (!hwnd || hwnd == reinterpret_cast<HWND>(-1)) return false;
    Lock lock(deskLock());
    return findWindow(hwnd) == nullptr;
}

}  // namespace

BOOL WINAPI GetMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
    // A null msg, or a filter handle that names no live window, gives -1 with
    // ERROR_INVALID_WINDOW_HANDLE rather than FALSE.
    if (!msg || badWindowFilter(hwnd)) {
        setLastError(ERROR_INVALID_WINDOW_HANDLE);
        return -1;
    }
    ThreadState& me = self();
    Filter filter{hwnd, filterMin, filterMax};
    // pumps marks this thread as one that runs a message loop, which busyMessageLoops checks.
    me.retrievalDepth++;
    {
        Lock lock(deskLock());
        me.pumps = true;
    }
    Found found;
    uint64_t looked = 0;
    // Loops until something is found. A WM_QUIT also counts, and it is what makes the return value
    // FALSE.
    while ((found = retrieveOnce(me, filter, true, msg, &looked)) == Found::None) {
        Lock lock(deskLock());
        me.waitingForMessages = true;
        releaseEdge(quietThreads());
        // Timers and paint are looked at again every 2 ms.
        waitUntil(lock, [&] { return !me.sent.empty() || me.arrivals != looked; }, 2, me.queued);
        me.waitingForMessages = false;
    }
    me.retrievalDepth--;
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WINAPI PeekMessageA(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) return FALSE;
    ThreadState& me = self();
    Filter filter{hwnd, filterMin, filterMax};
    me.retrievalDepth++;
    Found found = retrieveOnce(me, filter, (removeFlags & PM_REMOVE) != 0, msg);
    me.retrievalDepth--;
    // A filtered poll loop (a pump waiting for one kind of message) would
    // spin for ever on a clock that stands still: each empty poll costs 1 ms.
    if (found == Found::None && (hwnd || filterMin || filterMax) && virtualClock()) advanceClock(1);
    return found == Found::None ? FALSE : TRUE;
}

LONG WINAPI GetMessageTime() { return static_cast<LONG>(self().messageTime); }

BOOL WINAPI WaitMessage() {
    ThreadState& me = self();
    Lock lock(deskLock());
    // Unlike GetMessageA, this waits with no timeout. Only a sent, posted or input message or a
    // pending quit ends the wait, not timers or paint.
    me.pumps = me.waitingForMessages = true;
    releaseEdge(quietThreads());
    waitUntil(lock, [&] { return !me.sent.empty() || !me.posted.empty() || !me.input.empty() || me.quitPending; });
    me.waitingForMessages = false;
    return TRUE;
}

// No character messages are generated; FALSE reports that nothing was translated.
BOOL WINAPI TranslateMessage(const MSG*) { return FALSE; }

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    // A WM_TIMER carrying a callback in lParam goes to that callback, not to the window procedure;
    // the time argument is the clock truncated to 32 bits.
    if (msg->message == WM_TIMER && msg->lParam) {
        auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
        ProductCall product;
        proc(msg->hwnd, WM_TIMER, msg->wParam, static_cast<DWORD>(nowMs()));
        return 0;
    }
    // Thread messages have no window to dispatch to and give 0.
    if (!msg->hwnd) return 0;
    WNDPROC proc;
    {
        Lock lock(deskLock());
        Window* w = findWindow(msg->hwnd);
        if (!w) return 0;
        // The procedure is read under the lock and called after the lock is released.
        proc = w->proc;
    }
    return CallWindowProcA(proc, msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT WINAPI CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ProductCall product;
    // A null procedure gives 0.
    return proc ? proc(hwnd, msg, wParam, lParam) : 0;
}

LRESULT WINAPI SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return sendToWindow(hwnd, msg, wParam, lParam);
}

BOOL WINAPI PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    MSG m{hwnd, msg, wParam, lParam, static_cast<DWORD>(nowMs()), {0, 0}};
    // A null window posts a thread message to the calling thread.
    if (!hwnd) return postToThread(self().tid, m) ? TRUE : FALSE;
    Lock lock(deskLock());
    if (hwnd == HWND_BROADCAST) {
        broadcastTopLevel(msg, wParam, lParam);
        return TRUE;
    }
    Window* w = findWindow(hwnd);
    if (!w) {
        // Posting to a dead window is recorded in the misuse log as well as failing.
        misuse("PostMessage to a dead window");
        setLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return postToThread(w->tid, m) ? TRUE : FALSE;
}

BOOL WINAPI PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Thread id 0 is refused here, before any thread lookup.
    if (threadId == 0) {
        setLastError(ERROR_INVALID_THREAD_ID);
        return FALSE;
    }
    return postToThread(threadId, MSG{nullptr, msg, wParam, lParam, static_cast<DWORD>(nowMs()), {0, 0}}) ? TRUE
                                                                                                           : FALSE;
}

void WINAPI PostQuitMessage(int exitCode) {
    ThreadState& me = self();
    Lock lock(deskLock());
    // A second call before the quit is retrieved replaces the exit code.
    me.quitPending = true;
    me.quitCode = exitCode;
    notifyAll();
}

BOOL WINAPI InSendMessage() { return self().sendDepth > 0; }

UINT WINAPI RegisterWindowMessageA(LPCSTR name) {
    // Allocated once and never freed. Names compare without case, so a repeat in any case returns
    // its first id. The first name gets 0xC000 and the next new one 0xC001; a null or empty name
    // gives 0.
    static auto* names = new std::vector<std::string>;
    if (!name || !*name) return 0;
    Lock lock(deskLock());
    for (size_t i = 0; i < names->size(); ++i)
        if (equalsNoCase((*names)[i], name)) return static_cast<UINT>(0xC000 + i);
    names->push_back(name);
    return static_cast<UINT>(0xC000 + names->size() - 1);
}

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
    Lock lock(deskLock());
    DWORD tid = self().tid;
    if (hwnd) {
        Window* w = findWindow(hwnd);
        if (!w) {
            setLastError(ERROR_INVALID_WINDOW_HANDLE);
            return 0;
        }
        tid = w->tid;
    }
    ThreadState* owner = findThread(tid);
    if (!owner) return 0;
    // Thread timers get fresh ids counting up from 0x7F00 and the caller's id is ignored; window
    // timers keep the caller's id.
    static UINT_PTR nextThreadTimer = 0x7F00;
    if (!hwnd) id = nextThreadTimer++;
    // Intervals under 10 ms are raised to 10, so SetTimer(h, 1, 3, p) is due 10 ms from now.
    UINT interval = elapse < 10 ? 10u : elapse;
    Timer timer{hwnd, id, interval, proc, nowMs() + interval};
    // Setting an existing window and id pair replaces that timer, including a new due time.
    for (Timer& existing : owner->timers) {
        if (existing.hwnd == hwnd && existing.id == id) {
            existing = timer;
            // Window timers report 1, thread timers their id.
            return hwnd ? 1 : id;
        }
    }
    owner->timers.push_back(timer);
    notifyAll();
    return hwnd ? 1 : id;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id) {
    Lock lock(deskLock());
    // Every thread is searched, because a window timer lives on the window's owner thread, which
    // need not be the caller.
    for (ThreadState* t : allThreads()) {
        auto& timers = t->timers;
        for (auto it = timers.begin(); it != timers.end(); ++it) {
            if (it->hwnd == hwnd && it->id == id) {
                timers.erase(it);
                // A WM_TIMER already queued for it is dropped too.
                return TRUE;
            }
        }
    }
    return FALSE;
}
