#include "input/screens.h"

#include "core/statics.h"
#include "input/hooks.h"
#include "input/rawMouse.h"
#include "input/touchAssociation.h"

#include <algorithm>

ScreenRect screens[MAX_SCREENS];
std::atomic<int32_t> screenCount{1};
std::atomic<int32_t> fullBoundsLeft{0};
std::atomic<int32_t> fullBoundsTop{0};
std::atomic<int32_t> fullBoundsRight{2400};
std::atomic<int32_t> fullBoundsBottom{1800};
std::atomic<bool> onlyZeroOrOneScreen{false};
std::mutex screenTableMutex;

namespace {

// The bounds Restore Defaults leaves until the next rebuild.
constexpr LONG BOUNDS_RIGHT_AFTER_RESET = 1600;
constexpr LONG BOUNDS_BOTTOM_AFTER_RESET = 800;

// Set by resetScreenTable: the table then holds placeholders that a real
// monitor may happen to match, so the next check must not trust a match.
bool screenTableIsPlaceholder = false;

ScreenRect screenOf(const MonitorRects::MonitorInfo& monitor) {
    const RECT& r = monitor.rect;
    return {r.left, r.top, r.right - r.left, r.bottom - r.top, monitor.scale};
}

// A change of scale alone is a change too: window placement sizes windows by it.
bool sameScreen(const ScreenRect& a, const ScreenRect& b) {
    return a.left == b.left && a.top == b.top && a.width == b.width && a.height == b.height && a.scale == b.scale;
}

bool screenTableMatches(const std::vector<MonitorRects::MonitorInfo>& monitors) {
    if (monitors.size() != static_cast<size_t>(screenCount)) {
        return false;
    }
    for (size_t i = 0; i < monitors.size(); ++i) {
        if (!sameScreen(screenOf(monitors[i]), screens[i])) {
            return false;
        }
    }
    return true;
}

// Right of centre and a little below it, away from the exact middle where
// dialogs tend to open; small screens get the plain centre.
POINT defaultPointOf(const ScreenRect& s) {
    return POINT{s.left + s.width / 2 + (s.width > 100 ? 21 : 0),
                 s.top + s.height / 2 + (s.height > 100 ? 5 : 0)};
}

int32_t validScreens() {
    return std::clamp<int32_t>(screenCount, 0, MAX_SCREENS);
}

int32_t screenHolding(int32_t x, int32_t y) {
    const int32_t count = validScreens();
    for (int32_t i = 0; i < count; ++i) {
        const ScreenRect& s = screens[i];
        if (x >= s.left && int64_t{x} - s.left < s.width && y >= s.top && int64_t{y} - s.top < s.height) {
            return i;
        }
    }
    return NO_SCREEN;
}

// Every monitor, those past the end of the table included: the clip that the
// system keeps while no program confines the pointer.
void setBoundsAround(const std::vector<MonitorRects::MonitorInfo>& monitors) {
    RECT bounds = monitors.empty() ? RECT{0, 0, 640, 480} : monitors[0].rect;
    for (const auto& monitor : monitors) {
        const RECT& r = monitor.rect;
        bounds = {std::min(bounds.left, r.left), std::min(bounds.top, r.top),
                  std::max(bounds.right, r.right), std::max(bounds.bottom, r.bottom)};
    }
    fullBoundsLeft = bounds.left;
    fullBoundsTop = bounds.top;
    fullBoundsRight = bounds.right;
    fullBoundsBottom = bounds.bottom;
}

void rebuildScreenTable(const std::vector<MonitorRects::MonitorInfo>& monitors) {
    mapHidDeviceHandlesToScreens.clear();
    const int32_t count = static_cast<int32_t>(std::min<size_t>(monitors.size(), MAX_SCREENS));
    screenCount = count;
    const int32_t mice = miceWithState();
    for (int32_t i = 0; i < count; ++i) {
        windowRestorePositions[i].clear();
        screens[i] = screenOf(monitors[i]);
        for (int32_t m = 0; m < mice; ++m) {
            screenLastMouse[m][i] = defaultPointOf(screens[i]);
        }
    }
    setBoundsAround(monitors);
    for (int32_t m = 0; m < mice; ++m) {
        onScreen[m] = count == 1 ? 0 : NO_SCREEN;
    }
    onlyZeroOrOneScreen = count <= 1;
    lastMoveWasPen = false;
    screenTableIsPlaceholder = false;
}

}  // namespace

void checkMonitors() {
    // Enumerate outside the lock: the hooks wait on it.
    MonitorRects current;
    {
        std::lock_guard<std::mutex> lock(screenTableMutex);
        monitorRects.monitors.swap(current.monitors);
        if (!screenTableIsPlaceholder && screenTableMatches(monitorRects.monitors)) {
            return;
        }
        rebuildScreenTable(monitorRects.monitors);
    }
    searchForHidToMonitorAssociations();
    setDefaultMonitor();
    // The mouse that owns the real pointer keeps a screen through a rebuild,
    // the one under the pointer; any other takes one at its next event.
    rememberedScreenOf(currentMouse);
}

void resetScreenTable() {
    std::lock_guard<std::mutex> lock(screenTableMutex);
    for (int i = 0; i < MAX_SCREENS; ++i) {
        screens[i] = ScreenRect{0, 0, 800, 800, 1.0f};
        windowRestorePositions[i].clear();
    }
    screenTableIsPlaceholder = true;
}

void resetScreenBounds() {
    std::lock_guard<std::mutex> lock(screenTableMutex);
    screenCount = 1;
    fullBoundsLeft = 0;
    fullBoundsTop = 0;
    fullBoundsRight = BOUNDS_RIGHT_AFTER_RESET;
    fullBoundsBottom = BOUNDS_BOTTOM_AFTER_RESET;
    onlyZeroOrOneScreen = false;
}

void setDefaultMonitor() {
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    const int32_t screen = getScreenFromCoords(cursor.x, cursor.y);
    defaultMonitor = screen == NO_SCREEN ? 0 : screen;
}

int32_t getScreenFromCoords(int32_t x, int32_t y) {
    std::lock_guard<std::mutex> lock(screenTableMutex);
    return screenHolding(x, y);
}

void setDefaultMousePosition(int32_t mouse, int32_t screen) {
    std::lock_guard<std::mutex> lock(screenTableMutex);
    if (mouse < 0 || mouse >= MAX_MICE || screen < 0 || screen >= validScreens()) {
        return;
    }
    screenLastMouse[mouse][screen] = defaultPointOf(screens[screen]);
}

bool isMouseBounded() {
    RECT clip{};
    if (!GetClipCursor(&clip)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(screenTableMutex);
    return clip.left != fullBoundsLeft || clip.top != fullBoundsTop || clip.right != fullBoundsRight ||
           clip.bottom != fullBoundsBottom;
}

int32_t screenOfMouseOrDefault(int32_t mouse) {
    const auto valid = [](int32_t screen) { return screen >= 0 && screen < screenCount; };
    const int32_t own = mouse >= 0 && mouse < MAX_MICE ? onScreen[mouse].load() : NO_SCREEN;
    if (valid(own)) return own;
    return valid(defaultMonitor) ? defaultMonitor.load() : 0;
}
