// The parts of keyboard pairing that the assignment viewer needs: the device
// text of its report and erasing every pairing. The pairing procedure itself
// (overlay, keys, clicks, automatic pairing) lives elsewhere.
#include "input/pairing.h"

#include <algorithm>
#include <regex>

#include "core/settings.h"
#include "core/statics.h"
#include "input/deviceTables.h"
#include "ui/keyboardAssignments.h"

namespace {

struct DevicePart {
    std::regex pattern;
    const char* before;
    const char* after;
};

const DevicePart DEVICE_PARTS[] = {
    {std::regex("VID_([0-9A-Fa-f]+)"), "Vendor ID: 0x", ""},
    {std::regex("PID_([0-9A-Fa-f]+)"), "Prod. ID: 0x", ""},
    {std::regex("MI_([0-9A-Fa-f]+)"), "Interface: ", ""},
    {std::regex("\\{([0-9A-Fa-f-]+)\\}"), "Dev. GUID: {", "}"},
};

void recountMiceWithKeyboards() {
    const int32_t keyboardsKnown = std::clamp<int32_t>(keyboardCount, 0, MAX_KEYBOARDS);
    for (int32_t m = 0; m < MAX_MICE; ++m) {
        bool paired = false;
        for (int32_t k = 0; k < keyboardsKnown && !paired; ++k) {
            paired = keyboardAssignedToMouse[k] == m;
        }
        mouseHasSomeKeyboard[m] = paired;
    }
}

}  // namespace

std::string parseDeviceString(const std::string& devicePath) {
    std::string text;
    for (const DevicePart& part : DEVICE_PARTS) {
        std::smatch match;
        if (std::regex_search(devicePath, match, part.pattern)) {
            text += part.before + match[1].str() + part.after + "  ";
        }
    }
    return text.empty() ? "No valid device info found" : text;
}

void deleteAllKeyboardAssignments(bool save) {
    const int32_t keyboardsKnown = std::clamp<int32_t>(keyboardCount, 0, MAX_KEYBOARDS);
    for (int32_t k = 0; k < keyboardsKnown; ++k) {
        keyboardAssignedToMouse[k] = KEYBOARD_NON_ASSIGNED;
        keyboardAssignedToMouseSolid[k] = false;
        kbKeystrokeCount[k] = 0;
    }
    {
        std::lock_guard lock(persistedTablesMutex);
        savedKeyboardAssignments.clear();
    }
    recountMiceWithKeyboards();
    if (const HWND viewer = viewKeyboardAssignmentsWindow) {
        setKeyboardAssignmentInformation(viewer);
    }
    if (save) {
        saveSettingsToINI();
    }
}
