#include "core/worker.h"

#include "core/threadStack.h"

#include <chrono>

Worker::Worker() : thread_(startLongLivedThread([this] { run(); })) {}

bool Worker::post(Job job) {
    return enqueue(Entry{job, nullptr});
}

bool Worker::postOnce(std::atomic<bool>& pending, Job job) {
    if (pending.exchange(true)) {
        return true;  // the run already queued will see this request's state
    }
    if (!enqueue(Entry{job, &pending})) {
        pending = false;
        return false;
    }
    return true;
}

bool Worker::enqueue(Entry entry) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || count_ == QUEUE_SIZE) {
            return false;
        }
        queue_[(head_ + count_) % QUEUE_SIZE] = entry;
        ++count_;
    }
    wake_.notify_one();
    return true;
}

void Worker::run() {
    for (;;) {
        Entry entry;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || count_ > 0; });
            if (count_ == 0) {
                break;  // stopping, with every queued job done
            }
            entry = queue_[head_];
            head_ = (head_ + 1) % QUEUE_SIZE;
            --count_;
            inJob_ = true;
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

bool Worker::stop(DWORD timeoutMs) {
    const bool ownThread = thread_.get_id() == std::this_thread::get_id();
    bool ended = false;
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        wake_.notify_one();
        // A job stopping its own worker cannot wait for itself.
        ended = !ownThread &&
                ended_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !running_; });
    }
    if (!thread_.joinable()) {
        return ended;
    }
    if (!ended) {
        thread_.detach();  // left to the process's end, stuck in a call or stopping itself
        return false;
    }
    thread_.join();
    return true;
}
