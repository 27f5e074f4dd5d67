// Shared by the keyboard-assignment tests: devices and pairings put straight
// into the tables, the way the raw-input side leaves them.
#pragma once

#include "core/settings.h"
#include "core/statics.h"
#include "input/deviceTables.h"
#include "input/pairing.h"

#include <map>
#include <string>
#include <vector>

namespace kbtest {

// Device names as the raw-input side reports them, and the text the report
// shows for them.
inline const std::string KEYBOARD_A = "\\\\?\\HID#VID_046D&PID_C31C&MI_00#7&1a2b3c4d&0&0000#{884b96c3-56ef-11d1-bc8c-00a0c91405dd}";
inline const std::string KEYBOARD_A_TEXT =
    "Vendor ID: 0x046D  Prod. ID: 0xC31C  Interface: 00  Dev. GUID: {884b96c3-56ef-11d1-bc8c-00a0c91405dd}  ";
inline const std::string KEYBOARD_B = "\\\\?\\HID#VID_04F2&PID_0112#6&2f0a&0&0000#{884b96c3-56ef-11d1-bc8c-00a0c91405dd}";
inline const std::string KEYBOARD_C = "\\\\?\\SWD#PNP0303#4&5a2e&0#{884b96c3-56ef-11d1-bc8c-00a0c91405dd}";
inline const std::string MOUSE_A = "\\\\?\\HID#VID_046D&PID_C077#7&3b&0&0000#{378de44c-56ef-11d1-bc8c-00a0c91405dd}";
inline const std::string MOUSE_A_TEXT =
    "Vendor ID: 0x046D  Prod. ID: 0xC077  Dev. GUID: {378de44c-56ef-11d1-bc8c-00a0c91405dd}  ";
inline const std::string MOUSE_B = "\\\\?\\HID#VID_1532&PID_0084&MI_00#8&9c&0&0000#{378de44c-56ef-11d1-bc8c-00a0c91405dd}";
inline const std::string MOUSE_B_TEXT =
    "Vendor ID: 0x1532  Prod. ID: 0x0084  Interface: 00  Dev. GUID: {378de44c-56ef-11d1-bc8c-00a0c91405dd}  ";
inline const std::string MOUSE_C = "\\\\?\\HID#VID_0000&PID_0003#1&0&0000#{378de44c-56ef-11d1-bc8c-00a0c91405dd}";

struct Keyboard {
    std::string name;
    int32_t pairing;
    bool solid;
};

// Registers exactly these keyboards and mice, and the saved pairings.
inline void setDevices(const std::vector<Keyboard>& keyboardsNow, const std::vector<std::string>& miceNow,
                       const std::map<std::string, std::string>& saved = {}) {
    keyboardCount = static_cast<int32_t>(keyboardsNow.size());
    for (size_t k = 0; k < keyboardsNow.size(); ++k) {
        keyboardNames[k] = keyboardsNow[k].name;
        keyboardAssignedToMouse[k] = keyboardsNow[k].pairing;
        keyboardAssignedToMouseSolid[k] = keyboardsNow[k].solid;
    }
    mouseCount = static_cast<int32_t>(miceNow.size());
    for (size_t m = 0; m < miceNow.size(); ++m) {
        mouseNames[m] = miceNow[m];
    }
    savedKeyboardAssignments = saved;
}

}  // namespace kbtest
