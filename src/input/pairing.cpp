// The automatic side of keyboard pairing: provisional pairings as devices
// arrive, saved pairings taking effect, confirmation by use, erasing all,
// and the device text of the assignment report.
#include "input/pairing.h"

#include <algorithm>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <vector>

#include "core/settings.h"
#include "core/statics.h"
#include "input/deviceTables.h"
#include "ui/keyboardAssignments.h"

namespace {

// Raw events of a provisionally paired keyboard after which its pairing is
// taken as meant (the event after the count passes this confirms it).
constexpr int32_t KEYSTROKES_BEFORE_CONFIRMATION = 1000;

// Keeps the per-keyboard pairing tables consistent as devices register and keys arrive. A pairing
// is provisional until it is marked solid. That happens when a saved assignment matches the
// keyboard's device name, or after enough of its raw events; savePairingOf then records solid
// pairings by name. After a pairing becomes solid, the same value is stripped from provisional
// keyboards and mouseHasSomeKeyboard is recomputed. Device names and saved assignments are read
// under persistedTablesMutex, while the pairing arrays themselves are used without it.
constexpr char SAVED_WINDOW[] = "window";
constexpr char SAVED_NONE[] = "none";

// The pattern's first capture group is shown between `before` and `after`.
struct DevicePart {
    std::regex pattern;
    const char* before;
    const char* after;
};

// Checked in this order; each part adds only its first match.
const DevicePart DEVICE_PARTS[] = {
    {std::regex("VID_([0-9A-Fa-f]+)"), "Vendor ID: 0x", ""},
    {std::regex("PID_([0-9A-Fa-f]+)"), "Prod. ID: 0x", ""},
    {std::regex("MI_([0-9A-Fa-f]+)"), "Interface: ", ""},
    {std::regex("\\{([0-9A-Fa-f-]+)\\}"), "Dev. GUID: {", "}"},
};

// Clamped so that a negative or oversized count never indexes past the tables.
int32_t keyboardsKnown() {
    return std::clamp<int32_t>(keyboardCount, 0, MAX_KEYBOARDS);
}

int32_t miceKnown() {
    return std::clamp<int32_t>(mouseCount, 0, MAX_MICE);
}

bool isProvisional(int32_t k) {
    return !keyboardAssignedToMouseSolid[k];
}

// Only non-negative values count, as those are mouse indices.
int32_t keyboardsPairedWithMice() {
    int32_t paired = 0;
    for (int32_t k = 0; k < keyboardsKnown(); ++k) {
        paired += keyboardAssignedToMouse[k] >= 0 ? 1 : 0;
    }
    return paired;
}

bool someKeyboardHas(int32_t value) {
    for (int32_t k = 0; k < keyboardsKnown(); ++k) {
        if (keyboardAssignedToMouse[k] == value) {
            return true;
        }
    }
    return false;
}

// The names are copied under the lock the raw-input threads write them under.
struct NamesNow {
    std::vector<std::string> keyboards;
    std::vector<std::string> mice;
    std::map<std::string, std::string> saved;
};

// A snapshot, so the matching in assignPendingKeyboards runs without holding the lock.
NamesNow namesNow() {
    NamesNow names;
    std::lock_guard lock(persistedTablesMutex);
    names.keyboards.assign(keyboardNames, keyboardNames + keyboardsKnown());
    names.mice.assign(mouseNames, mouseNames + miceKnown());
    names.saved = savedKeyboardAssignments;
    return names;
}

// The pairing value a saved target stands for; none when it names a mouse
// that is not connected.
std::optional<int32_t> savedTargetValue(const std::string& target, const std::vector<std::string>& mice) {
    if (target == SAVED_WINDOW) {
        return KEYBOARD_WINDOW_ASSIGNED;
    }
    if (target == SAVED_NONE) {
        return KEYBOARD_NON_ASSIGNED;
    }
    const auto mouse = std::find(mice.begin(), mice.end(), target);
    return mouse == mice.end() ? std::nullopt : std::optional<int32_t>(static_cast<int32_t>(mouse - mice.begin()));
}

// With two provisional keyboards of one name, the lower index gets the saved pairing and the other
// is left as it was; -1 when there is none.
int32_t firstProvisionalNamed(const std::string& name, const std::vector<std::string>& keyboards) {
    for (size_t k = 0; k < keyboards.size(); ++k) {
        if (keyboards[k] == name && isProvisional(static_cast<int32_t>(k))) {
            return static_cast<int32_t>(k);
        }
    }
    return -1;
}

// The provisional keyboard a new mouse takes: one without a mouse, else the
// later of two keyboards that share a mouse.
int32_t keyboardForNewMouse() {
    for (int32_t k = 0; k < keyboardsKnown(); ++k) {
        if (isProvisional(k) && keyboardAssignedToMouse[k] < 0) {
            return k;
        }
    }
    // Walks down from the highest index, so with keyboards 0 and 2 both provisional on mouse 1,
    // keyboard 2 is the one moved.
    for (int32_t k = keyboardsKnown() - 1; k > 0; --k) {
        const int32_t value = keyboardAssignedToMouse[k];
        if (!isProvisional(k) || value < 0) {
            continue;
        }
        for (int32_t earlier = 0; earlier < k; ++earlier) {
            if (isProvisional(earlier) && keyboardAssignedToMouse[earlier] == value) {
                return k;
            }
        }
    }
    return -1;
}

void refreshViewer() {
    if (const HWND viewer = viewKeyboardAssignmentsWindow) {
        setKeyboardAssignmentInformation(viewer);
    }
}

}  // namespace

void savePairingOf(int32_t keyboard) {
    if (keyboard < 0 || keyboard >= keyboardsKnown()) {
        return;
    }
    // A value at or above the mouse count has no mouse name to save under, so it is skipped.
    const int32_t value = keyboardAssignedToMouse[keyboard];
    std::lock_guard lock(persistedTablesMutex);
    const std::string& name = keyboardNames[keyboard];
    if (name.empty() || value >= miceKnown()) {
        return;
    }
    savedKeyboardAssignments[name] = value == KEYBOARD_WINDOW_ASSIGNED ? SAVED_WINDOW
                                     : value == KEYBOARD_NON_ASSIGNED  ? SAVED_NONE
                                                                       : mouseNames[value];
}

void checkIfMiceHaveKeyboard() {
    // Runs over every slot up to MAX_MICE, so slots beyond the connected mice end up false.
    for (int32_t m = 0; m < MAX_MICE; ++m) {
        mouseHasSomeKeyboard[m] = someKeyboardHas(m);
    }
}

void removeSameMouseProvisionalAssignments() {
    // Two passes: collect every solid value first, then clear the provisional keyboards that hold
    // one. For example, with keyboard 0 solid on mouse 1 and keyboard 3 provisional on mouse 1,
    // keyboard 3 becomes non-assigned.
    std::set<int32_t> confirmed;
    for (int32_t k = 0; k < keyboardsKnown(); ++k) {
        if (!isProvisional(k)) {
            confirmed.insert(keyboardAssignedToMouse[k]);
        }
    }
    for (int32_t k = 0; k < keyboardsKnown(); ++k) {
        if (isProvisional(k) && confirmed.contains(keyboardAssignedToMouse[k])) {
            keyboardAssignedToMouse[k] = KEYBOARD_NON_ASSIGNED;
        }
    }
}

void assignPendingKeyboards() {
    const NamesNow names = namesNow();
    for (const auto& [name, target] : names.saved) {
        const int32_t k = firstProvisionalNamed(name, names.keyboards);
        const std::optional<int32_t> value = savedTargetValue(target, names.mice);
        // A target naming a mouse that is not connected leaves the keyboard's provisional pairing
        // untouched.
        if (k >= 0 && value) {
            keyboardAssignedToMouse[k] = *value;
            keyboardAssignedToMouseSolid[k] = true;
        }
    }
    removeSameMouseProvisionalAssignments();
    checkIfMiceHaveKeyboard();
}

void pairNewKeyboard(int32_t keyboard) {
    if (keyboard < 0 || keyboard >= keyboardsKnown() || !isProvisional(keyboard)) {
        return;
    }
    const int32_t mice = miceKnown();
    // For example, with 2 mice and 2 keyboards, keyboard 0 on mouse 0 and keyboard 1 new, keyboard
    // 1 takes mouse 1, the lowest mouse no keyboard holds.
    if (keyboardsKnown() > mice || keyboardsPairedWithMice() >= mice) {
        return;
    }
    for (int32_t m = 0; m < mice; ++m) {
        if (!someKeyboardHas(m)) {
            keyboardAssignedToMouse[keyboard] = m;
            return;
        }
    }
}

void pairNewMouse(int32_t mouse) {
    if (mouse < 0 || mouse >= miceKnown()) {
        return;
    }
    // Nothing is reassigned once as many keyboards hold mice as there are mice.
    if (keyboardsKnown() > 0 && keyboardsPairedWithMice() < miceKnown()) {
        if (const int32_t k = keyboardForNewMouse(); k >= 0) {
            keyboardAssignedToMouse[k] = mouse;
        }
    }
    checkIfMiceHaveKeyboard();
}

void confirmPairingByUse(int32_t keyboard) {
    // A solid or mouseless pairing is not counted, so its count stops growing.
    if (keyboard < 0 || keyboard >= keyboardsKnown() || keyboardAssignedToMouse[keyboard] < 0 ||
        !isProvisional(keyboard)) {
        return;
    }
    // The count is compared before it is incremented: starting from 0, the first 1001 events only
    // count, and the 1002nd makes the pairing solid.
    if (kbKeystrokeCount[keyboard]++ <= KEYSTROKES_BEFORE_CONFIRMATION) {
        return;
    }
    keyboardAssignedToMouseSolid[keyboard] = true;
    savePairingOf(keyboard);
    refreshViewer();
    removeSameMouseProvisionalAssignments();
    checkIfMiceHaveKeyboard();
}

void deleteAllKeyboardAssignments(bool save) {
    for (int32_t k = 0; k < keyboardsKnown(); ++k) {
        keyboardAssignedToMouse[k] = KEYBOARD_NON_ASSIGNED;
        keyboardAssignedToMouseSolid[k] = false;
        // Zeroing the counts means any later provisional pairing must be confirmed by a full count
        // again.
        kbKeystrokeCount[k] = 0;
    }
    {
        std::lock_guard lock(persistedTablesMutex);
        savedKeyboardAssignments.clear();
    }
    checkIfMiceHaveKeyboard();
    refreshViewer();
    if (save) {
        saveSettingsToINI();
    }
}

std::string parseDeviceString(const std::string& devicePath) {
    std::string text;
    for (const DevicePart& part : DEVICE_PARTS) {
        std::smatch match;
        if (std::regex_search(devicePath, match, part.pattern)) {
            // For "…VID_1234&PID_ABCD…" this gives "Vendor ID: 0x1234  Prod. ID: 0xABCD  ", and
            // every part ends with two spaces.
            text += part.before + match[1].str() + part.after + "  ";
        }
    }
    return text.empty() ? "No valid device info found" : text;
}
