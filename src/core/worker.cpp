#include "core/worker.h"

#include "core/threadStack.h"
#include "core/utils.h"

#include <algorithm>
#include <chrono>

namespace {

// Heap order: the entry that runs later sinks.
template <typename Entry>
bool runsLater(const Entry& a, const Entry& b) {
    return a.due != b.due ? a.due > b.due : a.order > b.order;
}

}  // namespace

Worker::Worker()
    : wake_(CreateEventA(nullptr, FALSE, FALSE, nullptr)), thread_(startLongLivedThread([this] { run(); })) {}

Worker::~Worker() {
    stop(INFINITE);
    CloseHandle(wake_);
}

bool Worker::post(Job job) {
    return enqueue(getTimeMillis(), job, nullptr);
}

bool Worker::postAt(int64_t dueMs, Job job) {
    return enqueue(dueMs, job, nullptr);
}

bool Worker::postOnce(std::atomic<bool>& pending, Job job) {
    return postOnceAt(pending, getTimeMillis(), job);
}

bool Worker::postOnceAt(std::atomic<bool>& pending, int64_t dueMs, Job job) {
    if (pending.exchange(true)) {
        return true;  // the run already queued will see this request's state
    }
    if (!enqueue(dueMs, job, &pending)) {
        pending = false;
        return false;
    }
    return true;
}

// The worker is woken only when it waits for something later than the new
// job: a busy worker looks at the queue again by itself, and the hooks that
// post are spared the call.
bool Worker::enqueue(int64_t dueMs, Job job, std::atomic<bool>* pending) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || count_ == QUEUE_SIZE) {
            return false;
        }
        queue_[count_++] = Entry{dueMs, posted_++, job, pending};
        std::push_heap(queue_.begin(), queue_.begin() + count_, runsLater<Entry>);
        wake = waiting_ && dueMs < wakeAt_;
        if (wake) {
            wakeAt_ = dueMs;
        }
    }
    if (wake) {
        SetEvent(wake_);
    }
    return true;
}

bool Worker::takeDue(Entry& entry, DWORD& wait) {
    const int64_t now = getTimeMillis();
    std::lock_guard lock(mutex_);
    waiting_ = count_ == 0 || queue_[0].due > now;
    if (waiting_) {
        wakeAt_ = count_ == 0 ? INT64_MAX : queue_[0].due;
        wait = count_ == 0 ? INFINITE : static_cast<DWORD>(std::min<int64_t>(wakeAt_ - now, INFINITE - 1));
        return false;
    }
    std::pop_heap(queue_.begin(), queue_.begin() + count_, runsLater<Entry>);
    entry = queue_[--count_];
    inJob_ = true;
    return true;
}

// The wait for the next due job is on the event: a job posted meanwhile that
// is due sooner ends it. On the simulated desktop's
// virtual clock such a wait gives whoever drives the clock that long in real
// time to move it to the due time, then moves it there itself, as a sleeper
// does: a job due later runs at its due time, whoever moves the clock.
void Worker::run() {
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                break;
            }
        }
        Entry entry;
        DWORD wait = INFINITE;
        if (!takeDue(entry, wait)) {
            WaitForSingleObject(wake_, wait);
            continue;
        }
        if (entry.pending != nullptr) {
            *entry.pending = false;
        }
        entry.job();
        std::lock_guard lock(mutex_);
        inJob_ = false;
    }
    std::lock_guard lock(mutex_);
    running_ = false;
    ended_.notify_all();
}

bool Worker::idle() {
    std::lock_guard lock(mutex_);
    return count_ == 0 && !inJob_;
}

bool Worker::nothingDueNow() {
    const int64_t now = getTimeMillis();
    std::lock_guard lock(mutex_);
    return !inJob_ && (count_ == 0 || queue_[0].due > now);
}

void Worker::refuse() {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            stopping_ = true;
            for (size_t i = 0; i < count_; ++i) {
                if (queue_[i].pending != nullptr) {
                    *queue_[i].pending = false;
                }
            }
            count_ = 0;
        }
    }
    SetEvent(wake_);
}

bool Worker::stop(DWORD timeoutMs) {
    refuse();
    bool ended = false;
    if (thread_.get_id() != std::this_thread::get_id()) {  // a job stopping its own worker cannot wait for itself
        std::unique_lock lock(mutex_);
        const auto threadEnded = [this] { return !running_; };
        if (timeoutMs == INFINITE) {
            ended_.wait(lock, threadEnded);
            ended = true;
        } else {
            ended = ended_.wait_for(lock, std::chrono::milliseconds(timeoutMs), threadEnded);
        }
    }
    if (thread_.joinable()) {
        if (ended) {
            thread_.join();
        } else {
            thread_.detach();  // left to the process's end, stuck in a call or stopping itself
        }
    }
    return ended;
}
