#include "input/pointerMoves.h"

#include "core/Quorvane.h"
#include "core/statics.h"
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

// The newest move asked of the worker; older ones it never reached are gone.
struct QueuedMove {
    int x = 0;
    int y = 0;
    bool delay = false;
    uint64_t stamp = 0;
};
std::mutex queuedMoveMutex;
QueuedMove queuedMove;
uint64_t lastMoveCarriedOut = 0;  // the worker's own
std::atomic<bool> moveRunQueued{false};

bool overtaken(uint64_t stamp) {
    return stamp != latestPointerStamp.load();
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
    lastMoveCarriedOut = move.stamp;
    if (move.delay) {
        Sleep(1);
    }
    // Looked at again after the pause: a physical move may have come meanwhile.
    if (!overtaken(move.stamp)) {
        moveMouseAsync(move.x, move.y, false);
    }
}

}  // namespace

void notePointerMoved() {
    ++latestPointerStamp;
}

bool moveMouse(int x, int y) {
    if (Quorvane::Instance()->mainThreadId == 0) {
        return false;  // asked before start-up stored the main thread: lost
    }
    startMoveMouseJob(x, y, false);
    return true;
}

void moveMouseAsync(int x, int y, bool delay) {
    if (delay) {
        Sleep(1);
    }
    // The second call lands the pointer exactly when the first crossed onto a
    // monitor of another scale.
    SetCursorPos(x, y);
    SetCursorPos(x, y);
}

void startMoveMouseJob(int x, int y, bool delay) {
    {
        std::lock_guard lock(queuedMoveMutex);
        queuedMove = QueuedMove{x, y, delay, ++latestPointerStamp};
    }
    inputWorker().postOnce(moveRunQueued, [] { carryOutQueuedMove(); });
}

void placePointerNow(int x, int y) {
    notePointerMoved();
    SetCursorPos(x, y);
    SetCursorPos(x, y);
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
