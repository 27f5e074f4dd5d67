#include <sys/syscall.h>
#include <unistd.h>

#include "internal.h"

namespace winsim::detail {

namespace {

struct ThreadRegistry {
    std::map<DWORD, std::unique_ptr<ThreadState>> threads;
    DWORD nextTid = 0x104;
};

ThreadRegistry& registry() {
    static auto* made = new ThreadRegistry;
    return *made;
}

void threadEnded(ThreadState& me);

// Ends the thread's Win32 life when the OS thread ends: its windows are
// destroyed and its hooks removed, as the system does. The process's main
// thread is left alone: its end is the process's end.
struct ThreadEnd {
    ThreadState* state = nullptr;
    ~ThreadEnd() {
        if (state && syscall(SYS_gettid) != getpid()) threadEnded(*state);
    }
};

thread_local ThreadEnd threadEnd;

// Something was queued to the thread: it wakes at once if it waits for
// messages.
void wake(ThreadState& target) {
    ++target.arrivals;
    target.queued.notify_all();
}

// A sent call starts after what its sender did before sending, and its
// sender goes on after what the call did.
void runSent(ThreadState& me, const std::shared_ptr<SentItem>& item) {
    acquireEdge(item.get());
    me.sendDepth++;
    LRESULT result = item->fn();
    me.sendDepth--;
    releaseEdge(item.get());
    Lock lock(deskLock());
    item->result = result;
    item->done = true;
    notifyAll();
}

void threadEnded(ThreadState& me) {
    std::vector<HWND> own;
    {
        Lock lock(deskLock());
        for (HWND hwnd : zOrder()) {
            Window* w = findWindow(hwnd);
            if (w && w->tid == me.tid) own.push_back(hwnd);
        }
    }
    for (HWND hwnd : own) DestroyWindow(hwnd);
    std::vector<std::function<void()>> onExit;
    {
        Lock lock(deskLock());
        onExit.swap(me.onExit);
    }
    for (auto& fn : onExit) fn();
    Lock lock(deskLock());
    me.alive = false;
    // Nobody will serve these any more: release their senders.
    for (auto& item : me.sent) item->done = true;
    me.sent.clear();
    me.posted.clear();
    me.input.clear();
    me.timers.clear();
    notifyAll();
}

}  // namespace

ThreadState& self() {
    if (!threadEnd.state) {
        Lock lock(deskLock());
        auto state = std::make_unique<ThreadState>();
        ThreadRegistry& reg = registry();
        state->tid = reg.nextTid;
        state->inputQueue = state->tid;
        recordOwnStack(*state);
        reg.nextTid += 4;
        threadEnd.state = state.get();
        reg.threads[state->tid] = std::move(state);
    }
    return *threadEnd.state;
}

ThreadState* findThread(DWORD tid) {
    auto& threads = registry().threads;
    auto it = threads.find(tid);
    if (it == threads.end() || !it->second->alive) return nullptr;
    return it->second.get();
}

std::vector<ThreadState*> allThreads() {
    std::vector<ThreadState*> live;
    for (auto& [tid, state] : registry().threads)
        if (state->alive) live.push_back(state.get());
    return live;
}

void setLastError(DWORD error) { self().lastError = error; }

void serveSent() {
    ThreadState& me = self();
    for (;;) {
        std::shared_ptr<SentItem> item;
        {
            Lock lock(deskLock());
            if (me.sent.empty() || me.stalled) return;
            item = me.sent.front();
            me.sent.pop_front();
        }
        runSent(me, item);
    }
}

bool waitServingSends(Lock& lock, const std::function<bool()>& finished, int realTimeoutMs) {
    ThreadState& me = self();
    me.retrievalDepth++;
    bool done = waitUntil(
        lock,
        [&] {
            // Sends (hook calls included) are served while waiting; WinEvents
            // wait for the thread's next message retrieval.
            for (auto it = me.sent.begin(); it != me.sent.end();) {
                if (!(*it)->waited) {
                    ++it;
                    continue;
                }
                auto incoming = *it;
                me.sent.erase(it);
                lock.unlock();
                runSent(me, incoming);
                lock.lock();
                it = me.sent.begin();
            }
            return finished();
        },
        realTimeoutMs);
    me.retrievalDepth--;
    return done;
}

bool callOnThread(DWORD tid, std::function<LRESULT()> fn, LRESULT* result, int realTimeoutMs) {
    DesktopCode desktop;
    ThreadState& me = self();
    if (tid == me.tid) {
        LRESULT r = fn();
        if (result) *result = r;
        return true;
    }
    auto item = std::make_shared<SentItem>();
    item->fn = std::move(fn);
    Lock lock(deskLock());
    ThreadState* target = findThread(tid);
    if (!target) return false;
    releaseEdge(item.get());
    target->sent.push_back(item);
    wake(*target);
    notifyAll();
    // While it waits, the sender serves sends that come in to it, as a thread
    // blocked in SendMessage does.
    bool finished = waitServingSends(lock, [&] { return item->done; }, realTimeoutMs);
    if (!finished) {
        item->abandoned = true;
        return false;
    }
    acquireEdge(item.get());
    if (result) *result = item->result;
    return findThread(tid) != nullptr || item->done;
}

bool queueCallToThread(DWORD tid, std::function<void()> fn) {
    DesktopCode desktop;
    auto item = std::make_shared<SentItem>();
    item->fn = [fn = std::move(fn)]() -> LRESULT {
        fn();
        return 0;
    };
    item->waited = false;
    Lock lock(deskLock());
    ThreadState* target = findThread(tid);
    if (!target) return false;
    releaseEdge(item.get());
    target->sent.push_back(item);
    wake(*target);
    notifyAll();
    return true;
}

bool postToThread(DWORD tid, const MSG& msg) {
    Lock lock(deskLock());
    ThreadState* target = findThread(tid);
    if (!target) {
        setLastError(ERROR_INVALID_THREAD_ID);
        return false;
    }
    if (target->posted.size() >= 10000) {
        setLastError(ERROR_NOT_ENOUGH_QUOTA);
        return false;
    }
    target->posted.push_back({msg, {}});
    releaseEdge(target->posted.back().edge.address());
    wake(*target);
    notifyAll();
    return true;
}

void queueInput(DWORD tid, const MSG& msg) {
    Lock lock(deskLock());
    ThreadState* target = findThread(tid);
    if (!target) return;
    target->input.push_back(msg);
    wake(*target);
    notifyAll();
}

void wakeForInput(DWORD tid) {
    Lock lock(deskLock());
    if (ThreadState* target = findThread(tid)) wake(*target);
}

}  // namespace winsim::detail
