#include "input/confinement.h"

#include "core/settings.h"
#include "input/deviceTables.h"
#include "input/hooks.h"
#include "input/pointerMoves.h"
#include "input/rawMouse.h"
#include "input/screens.h"

#include <algorithm>
#include <mutex>

namespace {

// A touch drags the real pointer along and the restore afterwards jumps it
// back; neither is the mouse moving. Events this soon after a touch are its
// echo, and a long jump within the later window is a restore.
constexpr int64_t TOUCH_ECHO_MS = 99;
constexpr int64_t TOUCH_JUMP_MS = 1999;
constexpr int64_t LONGEST_MOUSE_STEP_SQUARED = 900 * 900;
// With confinement on, only a mouse left alone this long by touch may change
// screens here.
constexpr int64_t CONFINED_SCREEN_CHANGE_MS = 2000;

// Where the event's point ends up, the screen it is meant for, and whether the
// hook swallows the event.
struct Placement {
    POINT point;
    int32_t target;
    bool block;
};

int32_t validScreens() {
    return std::clamp<int32_t>(screenCount, 0, MAX_SCREENS);
}

// A copy of the screen's entry, so that a rebuild on another thread never
// hands us half a rectangle; false when `screen` is not a valid screen.
bool copyScreen(int32_t screen, ScreenRect& out) {
    std::lock_guard<std::mutex> lock(screenTableMutex);
    if (screen < 0 || screen >= validScreens()) {
        return false;
    }
    out = screens[screen];
    return true;
}

int64_t rightOf(const ScreenRect& s) {
    return int64_t{s.left} + s.width;
}

int64_t bottomOf(const ScreenRect& s) {
    return int64_t{s.top} + s.height;
}

// The margins keep the pointer off a screen's outermost pixels, where it would
// slip onto the neighbour; the bottom one is wider, for the taskbar's edge.
bool inInnerRectangle(const ScreenRect& s, POINT p) {
    return int64_t{s.left} + 1 < p.x && p.x < rightOf(s) - 1 && int64_t{s.top} + 1 < p.y && p.y < bottomOf(s) - 2;
}

bool inInnerRectangleOfAnyScreen(POINT p) {
    std::lock_guard<std::mutex> lock(screenTableMutex);
    const int32_t count = validScreens();
    for (int32_t i = 0; i < count; ++i) {
        if (inInnerRectangle(screens[i], p)) {
            return true;
        }
    }
    return false;
}

// A bound wins over the value only when the value lies beyond it.
LONG nearerBound(LONG value, int64_t low, int64_t high) {
    if (value < low) {
        return static_cast<LONG>(low);
    }
    if (value > high) {
        return static_cast<LONG>(high);
    }
    return value;
}

POINT clampIntoScreen(const ScreenRect& s, POINT p) {
    return POINT{nearerBound(p.x, int64_t{s.left} + 1, rightOf(s) - 2),
                 nearerBound(p.y, int64_t{s.top} + 1, bottomOf(s) - 2)};
}

// The last column and row are left out: a point there would put a restored
// pointer on the screen's very edge.
bool inStoreRange(const ScreenRect& s, POINT p) {
    return s.left <= p.x && p.x <= rightOf(s) - 2 && s.top <= p.y && p.y <= bottomOf(s) - 2;
}

void storeRememberedPoint(int32_t mouse, int32_t screen, POINT p) {
    ScreenRect s{};
    if (copyScreen(screen, s) && inStoreRange(s, p)) {
        screenLastMouse[mouse][screen] = p;
    }
}

int64_t squaredDistance(POINT a, POINT b) {
    const int64_t dx = int64_t{a.x} - b.x;
    const int64_t dy = int64_t{a.y} - b.y;
    return dx * dx + dy * dy;
}

bool isGenuineMove(int32_t mouse, int32_t screen, POINT p, int64_t sinceTouch) {
    if (sinceTouch > TOUCH_JUMP_MS) {
        return true;
    }
    return sinceTouch > TOUCH_ECHO_MS &&
           squaredDistance(p, screenLastMouse[mouse][screen]) <= LONGEST_MOUSE_STEP_SQUARED;
}

// The point left the mouse's screen `cs` for `ns` (a screen or none).
Placement placeOffScreen(int32_t mouse, const ScreenRect& current, int32_t cs, POINT p, int32_t ns,
                         WPARAM message) {
    if (isMouseBounded()) {
        // Another program holds the pointer in its clip: follow it, never fight it.
        onScreen[mouse] = ns;
        return Placement{p, ns, false};
    }
    // A button-up still passes, or the window under it would keep the button held.
    Placement placed{p, ns, !isMouseHookEventButtonUp(message)};
    const bool keep = inInnerRectangle(current, p) || (!confineMouseToCurrentScreen && inInnerRectangleOfAnyScreen(p));
    if (!keep) {
        placed.point = clampIntoScreen(current, p);
        placed.target = cs;
    }
    moveMouse(placed.point.x, placed.point.y);
    return placed;
}

void adoptAndStore(int32_t mouse, const Placement& placed, int64_t sinceTouch) {
    const int32_t screen = onScreen[mouse];
    if (placed.target == NO_SCREEN) {
        return;
    }
    if (confineMouseToCurrentScreen) {
        storeRememberedPoint(mouse, screen, placed.point);
        if (sinceTouch > CONFINED_SCREEN_CHANGE_MS && placed.target != screen) {
            onScreen[mouse] = placed.target;
        }
        return;
    }
    if (placed.target != screen) {
        // The screen left behind restores to its default spot, not to the edge it was left by.
        setDefaultMousePosition(mouse, screen);
        onScreen[mouse] = placed.target;
    }
    storeRememberedPoint(mouse, placed.target, placed.point);
}

}  // namespace

bool placeAndConfinePointer(int32_t x, int32_t y, WPARAM message, int64_t now) {
    const int32_t mouse = currentMouse;
    if (mouse < 0 || mouse >= MAX_MICE) {
        return false;
    }
    const POINT p{x, y};
    const int32_t ns = getScreenFromCoords(x, y);
    const int32_t cs = onScreen[mouse];
    ScreenRect current{};
    if (!copyScreen(cs, current)) {
        // A mouse without a screen (or with one a rebuild took away) takes the
        // first screen its pointer is seen on.
        if (ns != NO_SCREEN) {
            onScreen[mouse] = ns;
        }
        return false;
    }
    const int64_t sinceTouch = now - lastPenEventOccurred;
    if (!isGenuineMove(mouse, cs, p, sinceTouch)) {
        if (!confineMouseToCurrentScreen && ns != NO_SCREEN && ns != cs) {
            onScreen[mouse] = ns;
        }
        return false;
    }
    Placement placed{p, ns, false};
    if (!onlyZeroOrOneScreen && ns != cs) {
        placed = placeOffScreen(mouse, current, cs, p, ns, message);
    }
    adoptAndStore(mouse, placed, sinceTouch);
    return placed.block;
}
