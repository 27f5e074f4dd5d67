#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <thread>
#include <type_traits>

// A piece of work small enough to be copied into a queue slot: a callable of
// at most 32 bytes of trivially copyable captures (indices, handles, points,
// flags). Making one never touches the heap.
class Job {
public:
    static constexpr size_t CAPACITY = 32;

    Job() = default;
    template <typename Work>
        requires(!std::is_same_v<std::decay_t<Work>, Job>)
    Job(Work work) : run_(&invoke<Work>) {
        static_assert(sizeof(Work) <= CAPACITY, "capture less: a job is copied into a fixed slot");
        static_assert(alignof(Work) <= alignof(std::max_align_t));
        static_assert(std::is_trivially_copyable_v<Work>, "a job's captures must be plain values");
        new (storage_) Work(work);
    }

    void operator()() {
        if (run_ != nullptr) {
            run_(storage_);
        }
    }

private:
    template <typename Work>
    static void invoke(void* storage) {
        (*std::launder(static_cast<Work*>(storage)))();
    }

    alignas(std::max_align_t) unsigned char storage_[CAPACITY] = {};
    void (*run_)(void*) = nullptr;
};

// A long-lived thread that runs jobs one after the other, in the order they
// were posted, from a queue of fixed size made once. Posting copies the job
// into the queue under a lock held only for that copy: the poster never
// waits for a job to run or end, and a full queue drops the job instead of
// growing.
class Worker {
public:
    static constexpr size_t QUEUE_SIZE = 128;

    // Starts the thread.
    Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // False when the job was dropped: the queue is full or the worker stopping.
    bool post(Job job);
    // Coalesced work: posts only while `pending` is clear, and sets it. The
    // worker clears it just before the job runs, so a request made while the
    // job runs queues one more run, and any number of requests before it
    // starts make one run.
    bool postOnce(std::atomic<bool>& pending, Job job);

    // No job queued and none running.
    bool idle();

    // Refuses further jobs and ends the thread once the jobs already queued
    // have run. Joins it when it ends within `timeoutMs` (of real time) and
    // leaves it to the process's end otherwise. True when it was joined.
    bool stop(DWORD timeoutMs);

private:
    struct Entry {
        Job job;
        std::atomic<bool>* pending = nullptr;
    };

    bool enqueue(Entry entry);
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    std::array<Entry, QUEUE_SIZE> queue_{};
    size_t head_ = 0;
    size_t count_ = 0;
    bool inJob_ = false;
    bool stopping_ = false;
    bool running_ = true;
    std::thread thread_;
};
