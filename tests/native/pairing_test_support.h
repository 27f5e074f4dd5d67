// Shared by the pairing tests: devices arriving the way the raw-input side
// registers them, and the pairing state read back in one piece.
#pragma once

#include "keyboard_assignments_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pairingtest {

using kbtest::Keyboard;

// A keyboard arrives: its slot is filled, saved pairings take effect, and
// the new-keyboard rule runs unless a saved pairing confirmed it.
inline int32_t registerKeyboard(const std::string& name) {
    const int32_t n = keyboardCount;
    keyboardNames[n] = name;
    keyboardAssignedToMouse[n] = KEYBOARD_WINDOW_ASSIGNED;
    keyboardAssignedToMouseSolid[n] = false;
    kbKeystrokeCount[n] = 0;
    keyboardCount = n + 1;
    assignPendingKeyboards();
    if (!keyboardAssignedToMouseSolid[n]) {
        pairNewKeyboard(n);
    }
    checkIfMiceHaveKeyboard();
    return n;
}

// A mouse arrives: saved pairings naming it take effect, then the new-mouse rule.
inline int32_t registerMouse(const std::string& name) {
    const int32_t n = mouseCount;
    mouseNames[n] = name;
    mouseCount = n + 1;
    assignPendingKeyboards();
    pairNewMouse(n);
    return n;
}

struct Pairing {
    int32_t value;
    bool solid;
    bool operator==(const Pairing&) const = default;
};

inline void PrintTo(const Pairing& p, std::ostream* out) {
    *out << p.value << (p.solid ? " confirmed" : " provisional");
}

inline std::vector<Pairing> pairings() {
    std::vector<Pairing> all;
    for (int32_t k = 0; k < keyboardCount; ++k) {
        all.push_back({keyboardAssignedToMouse[k], keyboardAssignedToMouseSolid[k]});
    }
    return all;
}

inline std::vector<bool> miceWithKeyboards() {
    std::vector<bool> all;
    for (int32_t m = 0; m < mouseCount; ++m) {
        all.push_back(mouseHasSomeKeyboard[m]);
    }
    return all;
}

}  // namespace pairingtest
