// The reports of HID touch screens: which contact is held, which lifted, and
// what a touch means for the mouse that owns the pointer.
#include "input/rawInput.h"

#include "core/settings.h"
#include "core/statics.h"
#include "core/utils.h"
#include "input/deviceTables.h"
#include "input/focusReturn.h"
#include "input/ghostPointers.h"
#include "input/hooks.h"
#include "input/mouseHook.h"
#include "input/pointerMoves.h"
#include "input/rawMouse.h"
#include "input/screens.h"
#include "input/touchAssociation.h"
#include "input/windowPlacement.h"

#include <cstddef>
#include <mutex>

namespace {

// Byte 0 of a report is its id, bit 0 of byte 1 the tip switch.
constexpr DWORD TOUCH_REPORT_MIN_SIZE = 2;
constexpr BYTE TIP_SWITCH = 0x01;

bool isMouseIndex(int32_t mouse) {
    return mouse >= 0 && mouse < MAX_MICE;
}

std::string touchStateKey(HANDLE device, BYTE reportId) {
    const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(device));
    return std::to_string(handle) + "_" + std::to_string(reportId);
}

// The digitizer's name is learnt at its first contact, once per handle.
void learnDigitizerName(HANDLE device) {
    {
        std::lock_guard lock(screenTableMutex);
        if (mapHidDeviceHandlesToDescriptions.count(device) != 0) {
            return;
        }
    }
    const std::optional<std::string> name = rawInputDeviceName(device);
    if (!name) {
        return;  // tried again at the next contact
    }
    {
        std::lock_guard lock(screenTableMutex);
        mapHidDeviceHandlesToDescriptions[device] = *name;
    }
    searchForHidToMonitorAssociations();
}

int32_t digitizerScreen(HANDLE device) {
    std::lock_guard lock(screenTableMutex);
    const auto found = mapHidDeviceHandlesToScreens.find(device);
    if (found == mapHidDeviceHandlesToScreens.end() || found->second < 0 || found->second >= MAX_SCREENS) {
        return NO_SCREEN;
    }
    return found->second;
}

void retargetMinimisedWindows() {
    if (openOnCurrentWorkScreen) {
        setWindowPlacements(lastPenScreen);
    }
}

void firstWorkOfContact(HANDLE device, int32_t mouse) {
    learnDigitizerName(device);
    const int32_t screen = digitizerScreen(device);
    if (screen != NO_SCREEN) {
        lastPenScreen = screen;
        if (!separateMouseAndTouch) {
            onScreen[mouse] = screen;
        }
    }
    retargetMinimisedWindows();
}

void contactHeld(HANDLE device) {
    lastPenEventOccurred = getTimeMillis();
    const int32_t mouse = currentMouse;
    if (!isMouseIndex(mouse)) {
        return;
    }
    if (!lastMoveWasPen && isGhostCursorVisible[mouse] && onScreen[mouse] >= 0) {
        showGhostCursor(mouse);  // where the mouse left the pointer
    }
    lastMoveWasPen = true;
    keysUpSinceLastPen = 0;
    if (!hidTrackPenDown.exchange(true)) {
        firstWorkOfContact(device, mouse);
    }
}

void focusWorkAfterLift() {
    const int32_t mouse = currentMouse;
    if (separateMouseAndTouch && isMouseIndex(mouse)) {
        if (keyFocusOnPenUp) {
            returnFocusAfterLift();
        }
    } else if (returnKeyboardFocus || returnFocusOnMouseChange) {
        checkForegroundWindowAsync(false);
    }
}

void contactLifted(HANDLE device) {
    lastPenEventOccurred = getTimeMillis();
    checkAssignHidToMonitorAfterLift(device);
    if (!isMouseBounded()) {
        focusWorkAfterLift();
    }
    hidTrackPenDown = false;
}

// A contact's first report is only recorded; later ones with the tip down
// are the held contact; the one with the tip up is the lift.
void handleTouchReport(HANDLE device, const BYTE* report) {
    const bool tip = (report[1] & TIP_SWITCH) != 0;
    bool& wasDown = hidTouchStates[touchStateKey(device, report[0])];
    if (wasDown) {
        if (tip) {
            contactHeld(device);
        } else {
            contactLifted(device);
        }
    }
    wasDown = tip;
}

}  // namespace

void handleTouchReports(const RAWINPUT& input) {
    const RAWHID& hid = input.data.hid;
    if (hid.dwSizeHid < TOUCH_REPORT_MIN_SIZE) {
        return;
    }
    const BYTE* report = reinterpret_cast<const BYTE*>(&input) + offsetof(RAWINPUT, data) + offsetof(RAWHID, bRawData);
    for (DWORD i = 0; i < hid.dwCount; ++i, report += hid.dwSizeHid) {
        handleTouchReport(input.header.hDevice, report);
    }
}
