#include "input/hookRequests.h"

#include "core/utils.h"
#include "core/workers.h"
#include "input/deviceTables.h"
#include "input/focusReturn.h"
#include "input/ghostPointers.h"
#include "input/rawKeyboard.h"
#include "input/rawMouse.h"

#include <atomic>

namespace {

// While asks keep coming, the worker looks this often. Each look wakes the
// worker and asks the system for the pointer's shape, which under Wine costs
// as much as several hook calls: a pointer moving at 1000 events a second
// pays for one look in 16 events.
constexpr int64_t LOOK_INTERVAL_MS = 16;

// What was asked for since the last look. A foreground check's own asks (and
// whether one wanted the focus-work flag) are kept by focusReturn.
std::atomic<uint64_t> capturesAsked{0};  // one bit per mouse
std::atomic<bool> foregroundCheckAsked{false};
std::atomic<bool> anyKeyDownCheckAsked{false};
std::atomic<bool> anyKeyDownCheckQueued{false};

// The worker's run of looks is queued or under way.
std::atomic<bool> looking{false};

bool anythingAsked() {
    return capturesAsked.load() != 0 || foregroundCheckAsked.load() || anyKeyDownCheckAsked.load();
}

void capture(uint64_t mice) {
    const int32_t current = currentMouse;
    if (current >= 0 && current < MAX_MICE && (mice & (uint64_t{1} << current)) != 0) {
        checkAndUpdateMouseCursor(current);
    }
}

// The work itself goes to the workers that carry it out; waking them is done
// here, not on a hook's thread.
void handOnAsked(int64_t now) {
    if (foregroundCheckAsked.exchange(false)) {
        startAskedForegroundCheck();
    }
    if (anyKeyDownCheckAsked.exchange(false)) {
        backgroundWorker().postOnceAt(anyKeyDownCheckQueued, now + ANY_KEY_DOWN_SETTLE_MS, [] { checkIsAnyKeyDown(); });
    }
}

void look();

void startLooking() {
    if (!looking.exchange(true) && !backgroundWorker().post([] { look(); })) {
        looking = false;
    }
}

// One look, as a job of its own; the next is due a pause later, so the
// worker's other jobs run between two looks. That pause is also the wait
// before a capture asked for so far: the system changes the pointer's shape
// only once the event that asked has gone on to the window under the pointer.
// A look that finds nothing asked ends the run: asks stopped for a whole
// pause.
void look() {
    if (anythingAsked()) {
        const int64_t now = getTimeMillis();
        handOnAsked(now);
        const uint64_t captures = capturesAsked.exchange(0);
        if (backgroundWorker().postAt(now + LOOK_INTERVAL_MS, [captures] {
                capture(captures);
                look();
            })) {
            return;
        }
    }
    looking = false;
    // An ask that came after the last look found the looks still going.
    if (anythingAsked()) {
        startLooking();
    }
}

// Cheap while the worker looks: two atomic operations, no call into the system.
void asked() {
    if (!looking.load()) {
        startLooking();
    }
}

}  // namespace

void requestCursorCapture(int32_t mouse) {
    if (mouse >= 0 && mouse < MAX_MICE) {
        capturesAsked.fetch_or(uint64_t{1} << mouse);
        asked();
    }
}

void requestForegroundCheck(bool afterFocusWork) {
    askForegroundCheck(afterFocusWork);
    foregroundCheckAsked = true;
    asked();
}

void requestAnyKeyDownCheck() {
    anyKeyDownCheckAsked = true;
    asked();
}
