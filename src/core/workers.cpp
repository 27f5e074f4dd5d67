#include "core/workers.h"

#include "core/Quorvane.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

// How long shutdown waits for the job a worker is running.
constexpr DWORD STOP_TIMEOUT_MS = 1000;

struct Workers {
    Worker input;
    Worker background;
};

// Made once and never freed: a worker that does not end in time keeps
// running on it until the process ends.
std::atomic<Workers*> made{nullptr};
std::once_flag madeOnce;

Workers& workers() {
    std::call_once(madeOnce, [] {
        // Built now, so that it outlives the workers; the exit handler
        // registered after it runs before it goes.
        Quorvane::Instance();
        made = new Workers;
        atexit(stopWorkers);
    });
    return *made.load();
}

}  // namespace

Worker& inputWorker() {
    return workers().input;
}

Worker& backgroundWorker() {
    return workers().background;
}

void startWorkers() {
    workers();
}

void stopWorkers() {
    Workers* all = made;
    if (all == nullptr) {
        return;  // never started: nothing to end
    }
    for (Worker* worker : {&all->input, &all->background}) {
        worker->stop(STOP_TIMEOUT_MS);
    }
}
