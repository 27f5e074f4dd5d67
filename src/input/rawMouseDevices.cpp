// Which physical mouse sent a raw event: known mice by handle, a mouse that
// came back under a new handle by name, devices synthesised from touch or
// pen kept out for good, and new mice registered with their pairings.
#include "input/rawMouse.h"

#include "core/Quorvane.h"
#include "core/settings.h"
#include "core/statics.h"
#include "core/utils.h"
#include "input/ghostPointers.h"
#include "input/mouseHook.h"
#include "input/pairing.h"
#include "input/pointerMoves.h"
#include "input/rawInput.h"
#include "input/screens.h"
#include "ui/keyboardAssignments.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

namespace {

// A new device shortly after a touch may be the touch's own synthesised mouse.
constexpr int64_t AFTER_PEN_REFUSAL_MS = 150;
constexpr int32_t GHOST_ICON_SIZE = 32;

int32_t registeredMice() {
    return std::clamp<int32_t>(mouseCount, 0, MAX_MICE);
}

int32_t knownMouse(HANDLE device) {
    const int32_t count = registeredMice();
    for (int32_t i = 0; i < count; ++i) {
        if (mice[i] == device) {
            return i;
        }
    }
    return -1;
}

bool isNotMouse(HANDLE device) {
    const int32_t count = std::clamp<int32_t>(notMouseCount, 0, MAX_MICE);
    return std::find(notMice, notMice + count, device) != notMice + count;
}

// Raw input synthesised from touch or pen carries message extra information.
bool isSynthesisedFromPen(HANDLE device) {
    RID_DEVICE_INFO info{};
    info.cbSize = sizeof(info);
    UINT size = sizeof(info);
    const UINT copied = GetRawInputDeviceInfoA(device, RIDI_DEVICEINFO, &info, &size);
    return copied != 0 && copied != static_cast<UINT>(-1) && GetMessageExtraInfo() != 0;
}

void rememberNotMouse(HANDLE device) {
    const int32_t count = std::clamp<int32_t>(notMouseCount, 0, MAX_MICE);
    if (count < MAX_MICE) {
        notMice[count] = device;
        notMouseCount = count + 1;
    }
}

bool mayRegister(const RAWMOUSE& raw) {
    return raw.lLastX != 0 || raw.lLastY != 0 || raw.usButtonFlags == RI_MOUSE_LEFT_BUTTON_DOWN;
}

int32_t mouseNamed(const std::string& name) {
    std::lock_guard lock(persistedTablesMutex);
    const int32_t count = registeredMice();
    for (int32_t i = 0; i < count; ++i) {
        if (mouseNames[i] == name) {
            return i;
        }
    }
    return -1;
}

void captureCursor(int32_t n) {
    CURSORINFO cursor{};
    cursor.cbSize = sizeof(cursor);
    GetCursorInfo(&cursor);
    {
        std::lock_guard lock(ghostCursorsMutex);
        ghostCursors[n] = cursor;
    }
    isGhostCursorVisible[n] = true;
    const POINT hotspot = cursorHotspot(cursor.hCursor);
    hotspotX[n] = hotspot.x;
    hotspotY[n] = hotspot.y;
    iconWidth[n] = GHOST_ICON_SIZE;
    iconHeight[n] = GHOST_ICON_SIZE;
}

// The screen of the monitor the mouse was last saved on, else the default one.
int32_t homeScreenOf(const std::string& name) {
    std::optional<std::string> monitorId;
    {
        std::lock_guard lock(persistedTablesMutex);
        const auto found = mouseResidesOnMonitor.find(name);
        if (found != mouseResidesOnMonitor.end()) {
            monitorId = found->second;
        }
    }
    if (monitorId) {
        std::lock_guard lock(screenTableMutex);
        const auto& monitors = monitorRects.monitors;
        for (size_t i = 0; i < monitors.size() && i < static_cast<size_t>(MAX_SCREENS); ++i) {
            if (monitors[i].monitorId == *monitorId) {
                return static_cast<int32_t>(i);
            }
        }
    }
    return defaultMonitor;
}

float savedBenchmarkOf(const std::string& name) {
    std::lock_guard lock(persistedTablesMutex);
    const auto found = lastSavedMouseBenchmarks.find(name);
    return found == lastSavedMouseBenchmarks.end() ? 1.0f : found->second;
}

void fillSlot(int32_t n, HANDLE device, const std::string& name, int64_t now) {
    mice[n] = device;
    {
        std::lock_guard lock(persistedTablesMutex);
        mouseNames[n] = name;
    }
    captureCursor(n);
    foregroundWindows[n] = nullptr;
    PostMessageA(rawInputMouseWnd, WM_APP_CREATE_GHOSTS, static_cast<WPARAM>(n), 0);
    const int32_t screens = std::clamp<int32_t>(screenCount, 0, MAX_SCREENS);
    for (int32_t s = 0; s < screens; ++s) {
        setDefaultMousePosition(n, s);
    }
    onScreen[n] = homeScreenOf(name);
    mouseSpeedBenchmarks[n] = std::max(savedBenchmarkOf(name), 0.1f);
    mouseButtonDownBits[n] = 0;
    mouseLastMoved[n] = now;
    mouseHasSomeKeyboard[n] = false;
}

// Pairings and the assignment viewer learn of the new mouse once the tables
// are let go: the viewer's refresh waits for the settings-window thread.
void announceNewMouse(int32_t n) {
    assignPendingKeyboards();
    pairNewMouse(n);
    if (const HWND viewer = viewKeyboardAssignmentsWindow) {
        setKeyboardAssignmentInformation(viewer);
    }
    checkIfMiceHaveKeyboard();
}

bool refusedForNow(int64_t now) {
    return now - lastPenEventOccurred <= AFTER_PEN_REFUSAL_MS || otherMouseHoldsAButton(-1) || mixedMouseMovement;
}

struct Attribution {
    int32_t mouse = -1;
    bool registered = false;
};

// A device the tables did not know a moment ago: a mouse back under a new
// handle, a new mouse, or no mouse at all. One step for Restore Defaults and
// removals, so that the slot it takes is the one the count then covers.
Attribution attributeNewDevice(const RAWMOUSE& raw, HANDLE device, int64_t now) {
    std::lock_guard lock(deviceTablesMutex);
    if (const int32_t known = knownMouse(device); known >= 0) {
        return {known, false};
    }
    if (isNotMouse(device) || refusedForNow(now)) {
        return {};
    }
    if (isSynthesisedFromPen(device)) {
        rememberNotMouse(device);
        resetMouseBitFlags();
        return {};
    }
    const std::optional<std::string> name = mayRegister(raw) ? rawInputDeviceName(device) : std::nullopt;
    const int32_t returning = name ? mouseNamed(*name) : -1;
    if (returning >= 0) {
        mice[returning] = device;
    }
    resetMouseBitFlags();
    if (!name || returning >= 0 || registeredMice() >= MAX_MICE || !multiMouseEnabled) {
        return {returning, false};
    }
    const int32_t n = registeredMice();
    fillSlot(n, device, *name, now);
    mouseCount = n + 1;
    return {n, true};
}

}  // namespace

int32_t getCurrentRawMouse(const RAWMOUSE& raw, HANDLE device) {
    const int64_t now = getTimeMillis();
    const int32_t known = knownMouse(device);
    if (known >= 0) {
        return known;
    }
    const Attribution found = attributeNewDevice(raw, device, now);
    if (found.registered) {
        announceNewMouse(found.mouse);
    }
    return found.mouse;
}
