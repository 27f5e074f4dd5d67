#include <chrono>
#include <cstdlib>
#include <thread>

#include "internal.h"
#include <winsim/drive_core.h>

namespace winsim::detail {

namespace {

// The simulated machine booted a while before the product started, so tick
// counts and stamps are never near zero.
constexpr int64_t kBootTickMs = 1'000'000;
// Wall clock at the simulated boot: 2026-03-02 00:00:00 UTC.
constexpr int64_t kBootEpochMs = 1'772'409'600'000;

struct Clock {
    bool virtualTime = true;
    std::atomic<int64_t> virtualMs{kBootTickMs};
    std::chrono::steady_clock::time_point realStart = std::chrono::steady_clock::now();
    // How far the date and time have been set away from the tick count.
    std::atomic<int64_t> wallShiftMs{0};
};

Clock& clock() {
    static Clock* c = [] {
        auto* made = new Clock;
        const char* real = std::getenv("WINSIM_REAL_CLOCK");
        made->virtualTime = !(real && real[0] == '1');
        return made;
    }();
    return *c;
}

}  // namespace

bool virtualClock() { return clock().virtualTime; }

// The clock is shared by every thread but orders none of them: reading the
// time is no synchronisation on Windows.
int64_t nowMs() {
    DesktopCode desktop;
    Clock& c = clock();
    if (c.virtualTime) return c.virtualMs.load();
    auto elapsed = std::chrono::steady_clock::now() - c.realStart;
    return kBootTickMs + std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
}

int64_t wallEpochMs() { return kBootEpochMs + nowMs() - kBootTickMs + clock().wallShiftMs.load(); }

namespace {

std::vector<std::function<void()>>& clockObservers() {
    static auto* made = new std::vector<std::function<void()>>;
    return *made;
}

void clockMoved() {
    std::vector<std::function<void()>> observers;
    {
        Lock lock(deskLock());
        notifyAll();
        observers = clockObservers();
    }
    for (auto& observer : observers) observer();
}

}  // namespace

void onClockMoved(std::function<void()> observer) {
    Lock lock(deskLock());
    clockObservers().push_back(std::move(observer));
}

void advanceClock(int64_t ms) {
    if (ms <= 0) return;
    DesktopCode desktop;
    Clock& c = clock();
    if (c.virtualTime) c.virtualMs += ms;
    clockMoved();
}

void sleepFor(int64_t ms) {
    DesktopCode desktop;
    Clock& c = clock();
    if (!c.virtualTime) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return;
    }
    // A sleeper moves virtual time on to its wake-up point, unless another
    // thread already moved it further.
    int64_t target = c.virtualMs.load() + ms;
    int64_t seen = c.virtualMs.load();
    while (seen < target && !c.virtualMs.compare_exchange_weak(seen, target)) {
    }
    clockMoved();
    std::this_thread::sleep_for(std::chrono::microseconds(ms > 0 ? 200 : 20));
}

bool waitUntil(Lock& lock, const std::function<bool()>& pred, int realTimeoutMs, std::condition_variable_any& changed) {
    // The wait lets go of the desk lock: it must stay hidden meanwhile.
    DesktopCode desktop;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs < 0 ? 0 : realTimeoutMs);
    while (!pred()) {
        if (realTimeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline) return false;
        // Periodic wake-ups keep timers and real-time deadlines honest even
        // when nobody notifies.
        changed.wait_for(lock, std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace winsim::detail

namespace winsim {

void advance(int64_t ms) { detail::advanceClock(ms); }
// Nothing waits on the date and time, so nobody is woken.
void shiftWallClock(int64_t ms) { detail::clock().wallShiftMs += ms; }
int64_t now() { return detail::nowMs(); }
bool clockIsVirtual() { return detail::virtualClock(); }

}  // namespace winsim
