// The long-lived worker: jobs run when they are due, earliest first and in
// posting order within one time; a job due later never holds up one due
// sooner; coalesced posts make one run; a full queue drops; a stop drops what
// is queued and leaves a stuck job behind without running anything after it.
// On the simulated desktop's virtual clock, which only the worker moves here.
#include "core_test_support.h"

#include "core/utils.h"
#include "core/worker.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

namespace {

using coretest::waitUntil;

// What ran, and when by the program's clock.
struct Runs {
    std::mutex mutex;
    std::vector<std::pair<char, int64_t>> seen;

    void note(char job) {
        std::lock_guard lock(mutex);
        seen.emplace_back(job, getTimeMillis());
    }
    std::vector<std::pair<char, int64_t>> all() {
        std::lock_guard lock(mutex);
        return seen;
    }
};

struct Gate {
    std::atomic<bool> entered{false};
    std::atomic<bool> open{false};
};

// Holds the worker in a job until the gate opens; returns once it is in it.
void hold(Worker& worker, Gate& gate) {
    worker.post([&gate] {
        gate.entered = true;
        while (!gate.open) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ASSERT_TRUE(waitUntil([&gate] { return gate.entered.load(); }));
}

TEST(CoreWorker, JobsRunWhenDueEarliestFirstAndInPostingOrderWithinATime) {
    Worker worker;
    Runs runs;
    const int64_t t0 = getTimeMillis();
    // Posted first, due last: the jobs due sooner do not wait for it.
    worker.postAt(t0 + 30, [&runs] { runs.note('A'); });
    worker.postAt(t0, [&runs] { runs.note('B'); });
    worker.postAt(t0 + 10, [&runs] { runs.note('C'); });
    worker.postAt(t0, [&runs] { runs.note('D'); });
    worker.postAt(t0 + 10, [&runs] { runs.note('E'); });

    ASSERT_TRUE(waitUntil([&worker] { return worker.idle(); }));
    const std::vector<std::pair<char, int64_t>> expected = {
        {'B', t0}, {'D', t0}, {'C', t0 + 10}, {'E', t0 + 10}, {'A', t0 + 30}};
    EXPECT_EQ(runs.all(), expected) << "each at its due time, not before and not later";
}

TEST(CoreWorker, AJobPostedWhileOneDueLaterWaitsRunsAtOnce) {
    Worker worker;
    Runs runs;
    const int64_t t0 = getTimeMillis();
    worker.postAt(t0 + 500, [&runs] { runs.note('L'); });
    ASSERT_FALSE(worker.idle()) << "a job due later is work still to do";
    worker.post([&runs] { runs.note('N'); });

    ASSERT_TRUE(waitUntil([&runs] { return !runs.all().empty(); }));
    EXPECT_EQ(runs.all().front(), std::make_pair('N', t0));
    ASSERT_TRUE(waitUntil([&worker] { return worker.idle(); }));
    EXPECT_EQ(runs.all().back(), std::make_pair('L', t0 + 500));
}

struct Coalesced {
    Worker* worker;
    std::atomic<bool>* pending;
    std::atomic<int>* ran;

    void operator()() const {
        // A request made while the job runs queues one more run.
        if (++*ran == 1) {
            worker->postOnce(*pending, *this);
        }
    }
};

TEST(CoreWorker, RequestsBeforeTheRunAreOneRunAndOneDuringItAnother) {
    Worker worker;
    Gate gate;
    std::atomic<bool> pending{false};
    std::atomic<int> ran{0};
    hold(worker, gate);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(worker.postOnce(pending, Coalesced{&worker, &pending, &ran}));
    }
    gate.open = true;
    ASSERT_TRUE(waitUntil([&worker] { return worker.idle(); }));
    EXPECT_EQ(ran, 2);
    EXPECT_FALSE(pending);
}

TEST(CoreWorker, AFullQueueDropsTheJobUntilThereIsRoomAgain) {
    Worker worker;
    Gate gate;
    std::atomic<int> ran{0};
    hold(worker, gate);
    for (size_t i = 0; i < Worker::QUEUE_SIZE; ++i) {
        ASSERT_TRUE(worker.post([&ran] { ++ran; })) << i;
    }
    EXPECT_FALSE(worker.post([&ran] { ++ran; })) << "full: dropped, not grown";
    std::atomic<bool> pending{false};
    EXPECT_FALSE(worker.postOnce(pending, [&ran] { ++ran; }));
    EXPECT_FALSE(pending) << "a dropped coalesced post leaves no run promised";

    gate.open = true;
    ASSERT_TRUE(waitUntil([&worker] { return worker.idle(); }));
    EXPECT_EQ(ran, static_cast<int>(Worker::QUEUE_SIZE));
    EXPECT_TRUE(worker.post([&ran] { ++ran; }));
}

TEST(CoreWorker, AStopDropsWhatIsQueuedAndNothingRunsAfterAStuckJob) {
    Worker worker;
    Gate gate;
    std::atomic<int> ranBehind{0};
    std::atomic<bool> pending{false};
    hold(worker, gate);  // stuck, as in a call to a hung window
    worker.post([&ranBehind] { ++ranBehind; });
    worker.postAt(getTimeMillis() + 10, [&ranBehind] { ++ranBehind; });
    worker.postOnce(pending, [&ranBehind] { ++ranBehind; });

    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(worker.stop(100)) << "the stuck job did not end";
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1000));
    EXPECT_FALSE(pending) << "the dropped run is promised no more";
    EXPECT_FALSE(worker.post([&ranBehind] { ++ranBehind; })) << "refused once stopping";

    gate.open = true;  // the hung window answers at last
    EXPECT_TRUE(worker.stop(10000)) << "the thread ends after the stuck job";
    EXPECT_EQ(ranBehind, 0) << "nothing queued behind the stuck job ran";
}

TEST(CoreWorker, AStopWithNothingRunningEndsAtOnceAndDropsJobsDueLater) {
    Worker worker;
    std::atomic<int> ran{0};
    worker.postAt(getTimeMillis() + 60000, [&ran] { ++ran; });
    const int64_t clock = getTimeMillis();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(worker.stop(1000));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
    EXPECT_EQ(ran, 0);
    EXPECT_LT(getTimeMillis() - clock, 60000) << "the clock was not moved on to the dropped job";
}

}  // namespace
