#include "input/pointerMoves.h"

#include "core/Quorvane.h"
#include "core/statics.h"
#include "core/utils.h"
#include "core/workers.h"
#include "input/deviceTables.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

namespace {

// Absolute injected coordinates span 0 to 65535 over the primary monitor.
constexpr int32_t ABSOLUTE_RANGE = 65535;

// Whole steps per pixel along one side of the primary monitor; 0 while no
// monitor is known, when there is nothing to normalise against.
int32_t absoluteStepsPerPixel(int metric) {
    const int32_t pixels = GetSystemMetrics(metric);
    return pixels > 0 ? ABSOLUTE_RANGE / pixels : 0;
}

LONG toAbsolute(long pixel, int32_t stepsPerPixel) {
    return static_cast<LONG>(static_cast<int32_t>(static_cast<int64_t>(pixel) * stepsPerPixel));
}

// Every placement of the real pointer, asked for or done by a physical move,
// takes the next stamp; a queued move whose stamp is no longer the latest has
// been overtaken and is dropped.
std::atomic<uint64_t> latestPointerStamp{0};
// Odd while the input worker places a move it was asked for: from just before
// it looks whether the move was overtaken until the pointer is placed.
std::atomic<uint64_t> checkedPlacements{0};

// The newest move asked of the worker; older ones it never reached are gone.
struct QueuedMove {
    int x = 0;
    int y = 0;
    int64_t due = 0;
    uint64_t stamp = 0;
};
std::mutex queuedMoveMutex;
QueuedMove queuedMove;
uint64_t lastMoveCarriedOut = 0;  // the worker's own
std::atomic<bool> moveRunQueued{false};

// A move is put off by a millisecond when the event that asked for it must
// reach its window first (a touch's lift, at the touch point).
constexpr int64_t MOVE_DELAY_MS = 1;

bool overtaken(uint64_t stamp) {
    return stamp != latestPointerStamp.load();
}

void carryOutQueuedMove();

void queueMoveRun(int64_t dueMs) {
    inputWorker().postOnceAt(moveRunQueued, dueMs, [] { carryOutQueuedMove(); });
}

void setCursorTwice(int x, int y) {
    // The second call lands the pointer exactly when the first crossed onto a
    // monitor of another scale.
    SetCursorPos(x, y);
    SetCursorPos(x, y);
}

// The look whether the move was overtaken and its placement are one step for
// the stamps: a stamp taken after the look finds the placement under way and
// asks for its own point again, to land after this one (takeStamp).
void placeUnlessOvertaken(const QueuedMove& move) {
    ++checkedPlacements;
    if (!overtaken(move.stamp)) {
        setCursorTwice(move.x, move.y);
    }
    ++checkedPlacements;
}

void carryOutQueuedMove() {
    QueuedMove move;
    {
        std::lock_guard lock(queuedMoveMutex);
        move = queuedMove;
    }
    if (move.stamp == lastMoveCarriedOut || overtaken(move.stamp)) {
        return;
    }
    if (getTimeMillis() < move.due) {
        queueMoveRun(move.due);  // the newest move is put off: so is its run
        return;
    }
    lastMoveCarriedOut = move.stamp;
    placeUnlessOvertaken(move);
}

// Takes a stamp for a placement made now; true when a move the worker was
// asked for may still land after it.
bool takeStamp() {
    ++latestPointerStamp;
    return checkedPlacements.load() % 2 == 1;
}

}  // namespace

void notePointerMoved(POINT to) {
    if (takeStamp()) {
        startMoveMouseJob(to.x, to.y, false);
    }
}

bool moveMouse(int x, int y) {
    if (Quorvane::Instance()->mainThreadId == 0) {
        return false;  // asked before start-up stored the main thread: lost
    }
    startMoveMouseJob(x, y, false);
    return true;
}

void startMoveMouseJob(int x, int y, bool delay) {
    const int64_t due = getTimeMillis() + (delay ? MOVE_DELAY_MS : 0);
    {
        std::lock_guard lock(queuedMoveMutex);
        queuedMove = QueuedMove{x, y, due, ++latestPointerStamp};
    }
    queueMoveRun(due);
}

void placePointerNow(int x, int y) {
    const bool aMoveMayLandAfter = takeStamp();
    setCursorTwice(x, y);
    if (aMoveMayLandAfter) {
        startMoveMouseJob(x, y, false);
    }
}

void startJobAfterPrevious(std::future<void>& slot, std::function<void()> work) {
    std::promise<std::future<void>> handOver;
    std::future<std::future<void>> previous = handOver.get_future();
    std::future<void> job =
        std::async(std::launch::async, [previous = std::move(previous), work = std::move(work)]() mutable {
            std::future<void> before = previous.get();
            if (before.valid()) {
                before.wait();
            }
            work();
        });
    handOver.set_value(replaceFuture(slot, std::move(job)));
}

void LaunchMouseInputThread(long x, long y, short mouseData, unsigned long flags, unsigned long extraInfo) {
    const LONG dx = toAbsolute(x, absoluteStepsPerPixel(SM_CXSCREEN));
    const LONG dy = toAbsolute(y, absoluteStepsPerPixel(SM_CYSCREEN));
    inputWorker().post([dx, dy, mouseData, flags, extraInfo] { MouseInputWorker(dx, dy, mouseData, flags, extraInfo); });
}

void MouseInputWorker(long dx, long dy, short mouseData, unsigned long flags, unsigned long extraInfo) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = static_cast<LONG>(dx);
    input.mi.dy = static_cast<LONG>(dy);
    // Sign-extended, so a wheel turned towards the user stays negative.
    input.mi.mouseData = static_cast<DWORD>(static_cast<LONG>(mouseData));
    input.mi.dwFlags = flags;
    input.mi.time = 0;
    input.mi.dwExtraInfo = extraInfo;
    SendInput(1, &input, sizeof(INPUT));
}

void resetMouseBitFlags() {
    const int32_t count = std::clamp<int32_t>(mouseCount, 0, MAX_MICE);
    for (int32_t i = 0; i < count; ++i) {
        mouseButtonDownBits[i] = 0;
    }
}
