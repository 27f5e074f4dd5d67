#include "core/workers.h"

#include "core/Quorvane.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

namespace {

// How long shutdown waits for the job a worker is running: a job takes
// milliseconds, so one still running by then is stuck (in a call to a hung
// window, say). Real time, not the program's clock: the user waits for the
// exit in real time, whatever a clock that may stand still says.
constexpr DWORD STOP_TIMEOUT_MS = 500;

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
        atexit([] { stopWorkers(); });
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

bool stopWorkers() {
    static std::once_flag stopOnce;
    static bool ended = true;
    std::call_once(stopOnce, [] {
        Workers* all = made;
        if (all == nullptr) {
            return;  // never started: nothing to end
        }
        // Both refuse at once, so neither runs a queued job while the other is
        // waited for.
        all->input.refuse();
        all->background.refuse();
        for (Worker* worker : {&all->input, &all->background}) {
            ended = worker->stop(STOP_TIMEOUT_MS) && ended;
        }
    });
    return ended;
}
