// Mixed movement moves each mouse by its own raw counts, turned into pixels
// by the mouse's learnt speed (which plain movement of the owning mouse
// teaches, see speedBenchmark.h); drifted speeds are saved.
#include "input/rawMouse.h"

#include "core/settings.h"
#include "core/statics.h"
#include "core/utils.h"
#include "input/deviceTables.h"
#include "input/ghostPointers.h"
#include "input/pointerMoves.h"
#include "input/screens.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

// Time in milliseconds at which checkForBenchmarkSaveNeeded last began; it is stamped before the
// scan, so it is set even when nothing needs saving.
std::atomic<int64_t> lastCheckedForBenchmarkSaveNeeded{0};

namespace {

// Floor on a learnt speed; moveMouseByRawDelta divides raw counts by the speed, so the floor caps
// the pixels one count can give at 10.
constexpr float SLOWEST_BENCHMARK = 0.1f;
// Relative change that counts as drift, measured against the current value: saved 1.0 and current
// 1.3 give 0.3 / 1.3 ≈ 0.23, which is above 0.2, so it is saved.
constexpr float DRIFT_WORTH_SAVING = 0.2f;

// Screen rectangles copied under the table's lock, so that a rebuild on
// another thread never hands us half a rectangle.
struct ScreenCopy {
    std::vector<ScreenRect> all;
    // False for NO_SCREEN and for an index the copied table no longer holds after a rebuild shrank
    // it.
    bool valid(int32_t s) const { return s >= 0 && s < static_cast<int32_t>(all.size()); }
};

ScreenCopy copyScreens() {
    std::lock_guard lock(screenTableMutex);
    const int32_t count = std::clamp<int32_t>(screenCount, 0, MAX_SCREENS);
    return ScreenCopy{std::vector<ScreenRect>(screens, screens + count)};
}

// Strictly inside with a margin, two pixels at the bottom: a screen at left 0, width 1920 admits x
// from 2 to 1917.
bool inInnerRectangle(const ScreenRect& s, POINT p) {
    return int64_t{s.left} + 1 < p.x && p.x < int64_t{s.left} + s.width - 1 && int64_t{s.top} + 1 < p.y &&
           p.y < int64_t{s.top} + s.height - 2;
}

// Pulls each coordinate to within one pixel of the edges (x 1 to 1918 for width 1920); the 64-bit
// sums avoid overflow on far-off screens.
POINT clampInto(const ScreenRect& s, POINT p) {
    return POINT{static_cast<LONG>(std::clamp<int64_t>(p.x, int64_t{s.left} + 1, int64_t{s.left} + s.width - 2)),
                 static_cast<LONG>(std::clamp<int64_t>(p.y, int64_t{s.top} + 1, int64_t{s.top} + s.height - 2))};
}

bool confining() {
    return confineMouseToCurrentScreen && !onlyZeroOrOneScreen;
}

// Where a mouse that does not own the pointer freely (or is confined) goes.
POINT placeHeldMouse(int32_t mouse, const ScreenCopy& copy, int32_t s, POINT p, int32_t ns) {
    if (isMouseBounded()) {
        // Another program clips the pointer; a point on no screen keeps the old one.
        if (ns >= 0) {
            onScreen[mouse] = ns;
        }
        return p;
    }
    // Only without confinement may a point inside another screen's inner rectangle pass unchanged.
    const bool insideAny = !confining() && std::any_of(copy.all.begin(), copy.all.end(), [p](const ScreenRect& r) {
                               return inInnerRectangle(r, p);
                           });
    if (inInnerRectangle(copy.all[s], p) || insideAny) {
        if (!confineMouseToCurrentScreen && ns >= 0) {
            onScreen[mouse] = ns;
        }
        return p;
    }
    // Otherwise the point is pinned to the remembered screen s, and onScreen stays as it was.
    return clampInto(copy.all[s], p);
}

}  // namespace

// Returns the mouse's stored screen when it is still in range; otherwise it adopts the screen
// under the real pointer (owning mouse only), then the default monitor, and stores what it adopts.
// NO_SCREEN means none of these applied.
int32_t rememberedScreenOf(int32_t mouse) {
    if (mouse < 0 || mouse >= MAX_MICE) {
        return NO_SCREEN;
    }
    const int32_t valid = std::clamp<int32_t>(screenCount, 0, MAX_SCREENS);
    const int32_t own = onScreen[mouse];
    if (own >= 0 && own < valid) {
        return own;
    }
    int32_t adopted = NO_SCREEN;
    POINT cursor{};
    if (mouse == currentMouse && GetCursorPos(&cursor)) {
        adopted = getScreenFromCoords(cursor.x, cursor.y);
    }
    if (adopted == NO_SCREEN && defaultMonitor >= 0 && defaultMonitor < valid) {
        adopted = defaultMonitor;
    }
    if (adopted != NO_SCREEN) {
        onScreen[mouse] = adopted;
    }
    return adopted;
}

void moveMouseByRawDelta(int32_t mouse, int32_t dx, int32_t dy) {
    const int32_t s = rememberedScreenOf(mouse);
    const ScreenCopy copy = copyScreens();
    if (!copy.valid(s)) {
        return;
    }
    const float speed = std::max(mouseSpeedBenchmarks[mouse].load(), SLOWEST_BENCHMARK);
    const POINT from = screenLastMouse[mouse][s];
    // Counts become pixels truncated toward zero: at speed 2.0, dx 5 gives 2 and dx -5 gives -2;
    // the remainder is dropped, not carried.
    POINT p{static_cast<LONG>(from.x + std::trunc(dx / speed)), static_cast<LONG>(from.y + std::trunc(dy / speed))};
    const int32_t ns = getScreenFromCoords(p.x, p.y);
    const bool owner = mouse == currentMouse;
    // The owner crosses screens freely when not confined, even into a gap where ns is NO_SCREEN;
    // then only onScreen may change.
    if (ns != s && owner && !confining()) {
        if (!confineMouseToCurrentScreen && ns >= 0) {
            onScreen[mouse] = ns;
        }
    } else if (ns != s) {
        p = placeHeldMouse(mouse, copy, s, p, ns);
    }
    // Read after the updates above, so the point is remembered under the screen the mouse ended
    // on.
    const int32_t stored = onScreen[mouse];
    if (stored >= 0 && stored < MAX_SCREENS) {
        screenLastMouse[mouse][stored] = p;
    }
    if (owner) {
        placePointerNow(p.x, p.y);
        startMoveMouseJob(p.x, p.y, false);
    } else {
        moveGhostCursor(mouse);
    }
}

// Saves once for each registered mouse whose speed has no saved entry, and stops at the first
// mouse whose speed drifted, after saving it.
void checkForBenchmarkSaveNeeded() {
    lastCheckedForBenchmarkSaveNeeded = getTimeMillis();
    const int32_t count = std::clamp<int32_t>(mouseCount, 0, MAX_MICE);
    for (int32_t i = 0; i < count; ++i) {
        const float current = mouseSpeedBenchmarks[i];
        bool unsaved = false;
        bool drifted = false;
        {
            std::lock_guard lock(persistedTablesMutex);
            const auto saved = lastSavedMouseBenchmarks.find(mouseNames[i]);
            unsaved = saved == lastSavedMouseBenchmarks.end();
            drifted = !unsaved && std::fabs(current - saved->second) / current > DRIFT_WORTH_SAVING;
        }
        if (unsaved || drifted) {
            saveSettingsToINI();
        }
        if (drifted) {
            return;
        }
    }
}
