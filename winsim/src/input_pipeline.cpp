// The input pipeline: one event at a time, the system's own threads, the
// switches and the log of what became of each event.
#include <algorithm>
#include <cstring>
#include <thread>

#include "input_internal.h"

namespace winsim::detail {

namespace {

// Long scenarios keep only the most recent events.
constexpr size_t kEventLogCapacity = 20000;
// How long a test waits for an event whose delivery is stuck.
constexpr int kEventCompletionLimitMs = 30000;

struct Pipeline {
    DWORD owner = 0;  // thread holding the turn, 0 when free
    std::deque<InputEvent> log;
    uint64_t firstId = 1;
    uint64_t nextId = 1;
};

Pipeline& pipeline() {
    static auto* made = new Pipeline;
    return *made;
}

}  // namespace

InputSettings& settings() {
    static auto* made = new InputSettings;
    return *made;
}

void Worker::post(std::function<void()> job) {
    DesktopCode desktop;
    std::lock_guard<std::mutex> guard(mutex_);
    jobs_.push_back(std::move(job));
    if (!started_) {
        started_ = true;
        std::thread([this] { loop(); }).detach();
    }
    wake_.notify_all();
}

// The caller waits as a thread blocked in SendInput does, serving what is
// sent to it: the event may ask one of its windows (WM_MOUSEACTIVATE).
void Worker::run(std::function<void()> job) {
    releaseEdge(worldInput());  // the test's input, handed to the system
    bool done = false;  // under the desktop lock
    post([&] {
        job();
        Lock lock(deskLock());
        done = true;
        notifyAll();
    });
    Lock lock(deskLock());
    waitServingSends(lock, [&] { return done; });
}

void Worker::loop() {
    markSystemThread();
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return !jobs_.empty(); });
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
    }
}

// Both live for the whole process: their threads never end.
Worker& inputThread() {
    static auto* made = new Worker;
    return *made;
}

Worker& libraryThread() {
    static auto* made = new Worker;
    return *made;
}

PipelineTurn::PipelineTurn() {
    ThreadState& me = self();
    Lock lock(deskLock());
    Pipeline& p = pipeline();
    if (p.owner == me.tid || insideHookCallback()) return;
    // A thread waiting here serves what is sent to it, as SendInput does: the
    // event ahead may be waiting for this very thread's hook.
    me.retrievalDepth++;
    waitUntil(lock, [&] {
        if (!me.sent.empty()) {
            lock.unlock();
            serveSent();
            lock.lock();
        }
        return p.owner == 0;
    });
    me.retrievalDepth--;
    p.owner = me.tid;
    held_ = true;
}

PipelineTurn::~PipelineTurn() {
    if (!held_) return;
    Lock lock(deskLock());
    pipeline().owner = 0;
    notifyAll();
}

uint64_t logEvent(const InputEvent& event) {
    Pipeline& p = pipeline();
    if (p.log.size() >= kEventLogCapacity) {
        p.log.pop_front();
        p.firstId++;
    }
    p.log.push_back(event);
    p.log.back().id = p.nextId;
    return p.nextId++;
}

InputEvent* eventById(uint64_t id) {
    Pipeline& p = pipeline();
    if (id < p.firstId || id >= p.nextId) return nullptr;
    return &p.log[id - p.firstId];
}

void completeEvent(uint64_t id) {
    Lock lock(deskLock());
    if (InputEvent* e = eventById(id)) e->complete = true;
    notifyAll();
}

void waitForEvent(uint64_t id) {
    Lock lock(deskLock());
    waitUntil(
        lock,
        [&] {
            InputEvent* e = eventById(id);
            return !e || e->complete;
        },
        kEventCompletionLimitMs);
}

}  // namespace winsim::detail

namespace winsim {

using namespace detail;

InputSettings inputSettings() {
    Lock lock(deskLock());
    return settings();
}

void setInputSettings(const InputSettings& changed) {
    Lock lock(deskLock());
    settings() = changed;
}

std::vector<InputEvent> inputEvents() {
    Lock lock(deskLock());
    return {pipeline().log.begin(), pipeline().log.end()};
}

size_t inputEventsInFlight() {
    Lock lock(deskLock());
    const auto& log = pipeline().log;
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [](const InputEvent& e) { return !e.complete; }));
}

void clearInputEvents() {
    Lock lock(deskLock());
    Pipeline& p = pipeline();
    p.log.clear();
    p.firstId = p.nextId;
}

void resetInput() {
    Lock lock(deskLock());
    settings() = InputSettings{};
    clearInputEvents();
    forgetDevices();
    forgetRawInput();
    forgetPointer();
    forgetCompanion();
    forgetSendInput();
    std::memset(keyStates(), 0, 256);
}

}  // namespace winsim
