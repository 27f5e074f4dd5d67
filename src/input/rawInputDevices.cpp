// Devices coming and going, as the mouse receiver hears of them.
#include "input/rawInput.h"

#include "core/Quorvane.h"
#include "core/settings.h"
#include "core/statics.h"
#include "input/deviceTables.h"
#include "input/ghostPointers.h"
#include "input/pointerMoves.h"
#include "input/rawMouse.h"
#include "input/screens.h"
#include "input/touchAssociation.h"
#include "ui/keyboardAssignments.h"

#include <algorithm>
#include <mutex>

namespace {


// Slot `from + 1` and every slot above it move down one; the last used slot
// keeps its old contents.
template <typename Entry>
void shiftDown(Entry (&table)[MAX_MICE], int32_t from, int32_t count) {
    for (int32_t j = from; j + 1 < count; ++j) {
        if constexpr (requires { table[j].load(); }) {
            table[j] = table[j + 1].load();
        } else {
            table[j] = table[j + 1];
        }
    }
}

void shiftMouseTables(int32_t removed, int32_t count) {
    shiftDown(mice, removed, count);
    {
        std::lock_guard lock(persistedTablesMutex);
        shiftDown(mouseNames, removed, count);
    }
    shiftDown(ghostCursorWnds, removed, count);
    shiftDown(mouseSpeedBenchmarks, removed, count);
    shiftDown(ghostCursorWndsInv, removed, count);
    {
        // The capture thread writes these entries while the receiver paints from them.
        std::lock_guard lock(ghostCursorsMutex);
        shiftDown(ghostCursors, removed, count);
    }
    shiftDown(isGhostCursorVisible, removed, count);
    shiftDown(foregroundWindows, removed, count);
    shiftDown(onScreen, removed, count);
    shiftDown(hotspotX, removed, count);
    shiftDown(hotspotY, removed, count);
    shiftDown(iconWidth, removed, count);
    shiftDown(iconHeight, removed, count);
    shiftDown(mouseButtonDownBits, removed, count);
    shiftDown(mouseLastMoved, removed, count);
    shiftDown(mouseHasSomeKeyboard, removed, count);
    const int32_t screensInUse = std::clamp<int32_t>(screenCount, 0, MAX_SCREENS);
    for (int32_t j = removed; j + 1 < count; ++j) {
        for (int32_t s = 0; s < screensInUse; ++s) {
            screenLastMouse[j][s] = screenLastMouse[j + 1][s].load();
        }
    }
}

// Keyboards paired with a mouse above the removed one follow it down; those
// paired with the removed mouse lose their pairing.
void shiftKeyboardPairings(int32_t removed) {
    const int32_t count = std::clamp<int32_t>(keyboardCount, 0, MAX_KEYBOARDS);
    for (int32_t k = 0; k < count; ++k) {
        const int32_t pairedWith = keyboardAssignedToMouse[k];
        if (pairedWith > removed) {
            keyboardAssignedToMouse[k] = pairedWith - 1;
        } else if (pairedWith == removed) {
            keyboardAssignedToMouse[k] = KEYBOARD_NON_ASSIGNED;
            keyboardAssignedToMouseSolid[k] = false;
        }
    }
}

// A pair goes with its mouse, so that no window is left behind; only the
// last mouse's pair stays, hidden, as slot 0's pair that is there even before
// any mouse has registered.
void retireGhosts(int32_t removed, int32_t count) {
    for (const HWND window : {ghostCursorWnds[removed].load(), ghostCursorWndsInv[removed].load()}) {
        if (IsWindow(window)) {
            ShowWindow(window, SW_HIDE);
        }
    }
    if (count == 1) {
        return;
    }
    for (const HWND window : {ghostCursorWndsInv[removed].load(), ghostCursorWnds[removed].load()}) {
        if (IsWindow(window)) {
            PostMessageA(window, WM_APP_DESTROY_SELF, 0, 0);
        }
    }
}

// The slot the tables moved out of keeps no handles: they name windows of
// the slot below, or windows that are going.
void forgetVacatedGhosts(int32_t count) {
    if (count > 1) {
        ghostCursorWnds[count - 1] = nullptr;
        ghostCursorWndsInv[count - 1] = nullptr;
    }
}

void renumberGhosts(int32_t count) {
    for (int32_t m = 0; m < count; ++m) {
        if (IsWindow(ghostCursorWnds[m])) {
            SetWindowLongA(ghostCursorWnds[m], GWL_USERDATA, m);
        }
        if (IsWindow(ghostCursorWndsInv[m])) {
            SetWindowLongA(ghostCursorWndsInv[m], GWL_USERDATA, INVERTED_GHOST_BASE - m);
        }
    }
}

void followDown(std::atomic<int32_t>& mouse, int32_t removed) {
    const int32_t value = mouse;
    if (value == removed) {
        mouse = 0;
    } else if (value > removed) {
        mouse = value - 1;
    }
}

// Mouse 0 takes the pointer, at its remembered point when it has a screen;
// one that a display change left without a screen takes the pointer where it
// stands, and the screen under it. Placing the pointer may run the hooks, so
// the tables are let go by then.
void placePointerForMouseZero() {
    const int32_t screen = onScreen[0];
    if (screen >= 0 && screen < std::clamp<int32_t>(screenCount, 0, MAX_SCREENS)) {
        const POINT point = screenLastMouse[0][screen];
        placePointerNow(point.x, point.y);
        startMoveMouseJob(point.x, point.y, false);
    } else {
        rememberedScreenOf(0);
    }
    hideGhostCursor(0);
}

// The tables' part of a removal. True when the removed mouse owned the
// pointer, which mouse 0 now takes.
bool forgetMouse(int32_t removed, int32_t count) {
    resetMouseSpeedBenchmarking();
    retireGhosts(removed, count);
    shiftMouseTables(removed, count);
    forgetVacatedGhosts(count);
    shiftKeyboardPairings(removed);
    mouseCount = count - 1;
    renumberGhosts(count - 1);
    const bool tookPointer = currentMouse == removed;
    if (tookPointer) {
        currentMouseChanged = false;
        currentMouse = 0;
    } else if (currentMouse > removed) {
        --currentMouse;
    }
    followDown(currentFocusedMouse, removed);
    lastMouseMoved = currentMouse.load();
    followDown(previousMouse, removed);
    for (int32_t m = 0; m < count - 1; ++m) {
        mouseButtonDownBits[m] = 0;
    }
    return tookPointer;
}

void forgetNotMouse(HANDLE device) {
    const int32_t count = std::clamp<int32_t>(notMouseCount, 0, MAX_MICE);
    HANDLE* end = notMice + count;
    HANDLE* found = std::find(notMice, end, device);
    if (found == end) {
        return;
    }
    std::copy(found + 1, end, found);
    notMouseCount = count - 1;
}

void refreshKeyboardAssignmentViewer() {
    if (const HWND viewer = viewKeyboardAssignmentsWindow) {
        setKeyboardAssignmentInformation(viewer);
    }
}

}  // namespace

void handleDeviceArrival(HANDLE device) {
    const std::optional<std::string> name = rawInputDeviceName(device);
    if (!name) {
        return;
    }
    {
        std::lock_guard lock(persistedTablesMutex);
        if (hidDeviceDescriptionToMonitorDescriptionMap.count(*name) == 0) {
            return;  // only a touch screen whose monitor is known
        }
    }
    {
        std::lock_guard lock(screenTableMutex);
        mapHidDeviceHandlesToDescriptions[device] = *name;
    }
    searchForHidToMonitorAssociations();
}

void handleMouseRemoval(HANDLE device) {
    updateMouseMonitorAssignments();  // while every mouse is still in its slot
    bool pointerToMouseZero = false;
    {
        // One step for registrations and Restore Defaults.
        std::lock_guard lock(deviceTablesMutex);
        const int32_t count = std::clamp<int32_t>(mouseCount, 0, MAX_MICE);
        for (int32_t i = 0; i < count; ++i) {
            if (mice[i] == device) {
                pointerToMouseZero = forgetMouse(i, count);
                break;
            }
        }
        forgetNotMouse(device);
    }
    if (pointerToMouseZero) {
        placePointerForMouseZero();
    }
    refreshKeyboardAssignmentViewer();
}
