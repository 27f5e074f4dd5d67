#include "input/pointerMoves.h"

#include "core/Quorvane.h"
#include "core/statics.h"
#include "input/deviceTables.h"

#include <algorithm>
#include <cstdint>
#include <thread>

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

}  // namespace

bool moveMouse(int x, int y) {
    return postRequest(x, y);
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
    startJobAfterPrevious(futMoveMouse, [x, y, delay] { moveMouseAsync(x, y, delay); });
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
    std::thread(MouseInputWorker, dx, dy, mouseData, flags, extraInfo).detach();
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
