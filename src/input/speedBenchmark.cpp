#include "input/speedBenchmark.h"

#include "input/deviceTables.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace {

constexpr DWORD SLOT_MS = 50;
constexpr float SLOWEST_BENCHMARK = 0.1f;
constexpr float HIGHEST_RATIO = 10.0f;
constexpr int32_t SMALLEST_HOOK_SUM = 10;
// Each weighed slot moves the learnt value a twentieth of the way.
constexpr float KEPT_SHARE = 19.0f;
constexpr float SHARES = 20.0f;

// Every reset starts a new generation; a slot counts only when it saw no
// reset from its first event until both sides had moved past it.
std::atomic<uint32_t> generation{0};

struct Slot {
    bool open = false;
    bool spoiled = false;
    uint32_t index = 0;  // input time / SLOT_MS
    uint32_t generation = 0;
    int32_t mouse = -1;
    int32_t sumX = 0;
    int32_t sumY = 0;
};

// The slot a side is filling, and the last one it moved past.
struct Side {
    Slot filling;
    Slot passed;
};

// Owned by the mouse receiver thread.
Side sides[2];

Side& sideOf(BenchmarkSide side) {
    return sides[side == BenchmarkSide::Raw ? 0 : 1];
}

bool sameEvents(const Slot& raw, const Slot& hook) {
    return raw.open && hook.open && !raw.spoiled && !hook.spoiled && raw.index == hook.index &&
           raw.generation == hook.generation && raw.mouse == hook.mouse && raw.mouse >= 0 && raw.mouse < MAX_MICE;
}

void weigh(const Slot& raw, const Slot& hook) {
    if (raw.sumX == 0 || raw.sumY == 0 || std::abs(hook.sumX) <= SMALLEST_HOOK_SUM ||
        std::abs(hook.sumY) <= SMALLEST_HOOK_SUM) {
        return;
    }
    const float rx = static_cast<float>(raw.sumX) / static_cast<float>(hook.sumX);
    const float ry = static_cast<float>(raw.sumY) / static_cast<float>(hook.sumY);
    if (rx <= SLOWEST_BENCHMARK || rx >= HIGHEST_RATIO || ry <= SLOWEST_BENCHMARK || ry >= HIGHEST_RATIO) {
        return;
    }
    std::atomic<float>& benchmark = mouseSpeedBenchmarks[raw.mouse];
    const float learnt = (KEPT_SHARE * benchmark + 0.5f * (rx + ry)) / SHARES;
    benchmark = std::max(learnt, SLOWEST_BENCHMARK);
}

// `side` moved past its slot: weigh it when the other side has moved past
// the same slot already.
void passSlot(Side& side) {
    side.passed = side.filling;
    if (side.passed.generation != generation) {
        side.passed.spoiled = true;
    }
    Slot& raw = sides[0].passed;
    Slot& hook = sides[1].passed;
    if (sameEvents(raw, hook)) {
        weigh(raw, hook);
        raw.open = false;
        hook.open = false;
    }
}

}  // namespace

void addToMouseSpeedBenchmark(BenchmarkSide which, int32_t mouse, DWORD inputTime, int32_t dx, int32_t dy) {
    Side& side = sideOf(which);
    const uint32_t index = inputTime / SLOT_MS;
    const uint32_t now = generation;
    if (!side.filling.open || side.filling.index != index) {
        if (side.filling.open) {
            passSlot(side);
        }
        side.filling = Slot{true, false, index, now, mouse, 0, 0};
    }
    Slot& slot = side.filling;
    if (slot.generation != now || slot.mouse != mouse) {
        slot.spoiled = true;
    }
    slot.sumX += dx;
    slot.sumY += dy;
}

void resetMouseSpeedBenchmarking() {
    ++generation;
}
