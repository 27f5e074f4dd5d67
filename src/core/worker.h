#pragma once

#include <windows.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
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

// A long-lived thread that runs jobs from a queue of fixed size made once,
// each when it is due: a job due now runs as soon as the jobs due before it
// have run, one due later waits on the queue (never on the thread) while
// jobs due earlier run, so a pause is never slept on the thread. Jobs due at
// the same time run in the order they were posted. Posting copies the job
// into the queue under a lock held only for that copy: the poster never waits
// for a job to run or end, and a full queue drops the job instead of growing.
// Due times are the program's clock, getTimeMillis().
class Worker {
public:
    static constexpr size_t QUEUE_SIZE = 128;

    // Starts the thread.
    Worker();
    // Waits for the thread to end (the program never destroys its own).
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    // False when the job was dropped: the queue is full or the worker stopping.
    bool post(Job job);
    bool postAt(int64_t dueMs, Job job);
    // Coalesced work: posts only while `pending` is clear, and sets it. The
    // worker clears it just before the job runs, so a request made while the
    // job runs queues one more run, and any number of requests before it
    // starts make one run, at the time the first of them asked for.
    bool postOnce(std::atomic<bool>& pending, Job job);
    bool postOnceAt(std::atomic<bool>& pending, int64_t dueMs, Job job);

    // No job queued, due or not, and none running.
    bool idle();
    // No job running and none due yet: what is queued waits for its time.
    bool nothingDueNow();

    // Refuses further jobs and drops the ones queued; a job that runs goes on.
    void refuse();
    // refuse(), then waits up to `timeoutMs` of real time (INFINITE: no
    // limit) for the job that runs, if any, to end. True once the thread has
    // ended; a thread that has not is left to the process's end, and nothing
    // queued runs on it any more.
    bool stop(DWORD timeoutMs);

private:
    struct Entry {
        int64_t due = 0;
        uint64_t order = 0;
        Job job;
        std::atomic<bool>* pending = nullptr;
    };

    bool enqueue(int64_t dueMs, Job job, std::atomic<bool>* pending);
    // The next entry when it is due; otherwise how long to wait for it.
    bool takeDue(Entry& entry, DWORD& wait);
    void run();

    std::mutex mutex_;
    std::condition_variable ended_;
    HANDLE wake_;  // set by a post due sooner than what the worker waits for, and at the stop
    // A heap of `count_` entries: the earliest due, then the oldest, first.
    std::array<Entry, QUEUE_SIZE> queue_{};
    size_t count_ = 0;
    uint64_t posted_ = 0;
    bool inJob_ = false;
    // The worker waits on wake_ for the job due at wakeAt_ (INT64_MAX: none).
    bool waiting_ = false;
    int64_t wakeAt_ = INT64_MAX;
    bool stopping_ = false;
    bool running_ = true;
    std::thread thread_;
};
