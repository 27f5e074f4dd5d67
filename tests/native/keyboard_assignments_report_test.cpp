// The assignment report's text, byte for byte, for the device and pairing
// states the user can be in.
#include "keyboard_assignments_test_support.h"
#include "ui/keyboardAssignments.h"

#include <gtest/gtest.h>

using namespace kbtest;

namespace {

// The expected reports are assembled from these pieces so that every byte is compared, CRLF line
// ends included; the active heading is ruled with 36 dashes, while the pending and information
// headings use 48.
const std::string ACTIVE_HEADING = "Active Keyboard Assignments\r\n" + std::string(36, '-') + "\r\n";
const std::string PENDING_HEADING = "Inactive (pending) keyboard assignments\r\n" + std::string(48, '-') + "\r\n";
// This is the body of the pending section when no saved pairing waits. Its own blank line, plus
// the CRLF that pending() appends, ends the section.
const std::string NOTHING_PENDING = "There are currently no inactive (pending) keyboard assignments.\r\n\r\n";

// This wraps one section's blocks between its heading and a closing CRLF. For example,
// active("X\r\n") gives the heading, "X\r\n" and then "\r\n", so each block's own trailing blank
// line is followed by one more line end.
std::string active(const std::string& blocks) {
    return ACTIVE_HEADING + blocks + "\r\n";
}
std::string pending(const std::string& blocks) {
    return PENDING_HEADING + blocks + "\r\n";
}
// The information sections end with two CRLFs after their lines. With no devices of a kind, the
// report leaves the whole section out, not just its lines.
std::string keyboardInformation(const std::string& lines) {
    return "Keyboard Information\r\n" + std::string(48, '-') + "\r\n" + lines + "\r\n\r\n";
}
std::string mouseInformation(const std::string& lines) {
    return "Mouse Information\r\n" + std::string(48, '-') + "\r\n" + lines + "\r\n\r\n";
}

// The section of the report that lists the active pairings.
std::string activeSection(const std::string& report) {
    // This keeps everything before the pending heading. If the heading were absent, find would
    // return npos and substr would keep the whole report.
    return report.substr(0, report.find("Inactive (pending)"));
}
// This runs from the pending heading up to the keyboard information heading. When that heading is
// absent, npos minus from wraps to a huge count, and substr stops at the end of the report.
std::string pendingSection(const std::string& report) {
    const size_t from = report.find("Inactive (pending)");
    return report.substr(from, report.find("Keyboard Information") - from);
}

TEST(KeyboardAssignmentReport, OneKeyboardPairedWithTheSecondOfTwoMice) {
    multiMouseEnabled = true;
    // The saved pairing of keyboard A to MOUSE_B matches its current pairing to mouse 1. The
    // pending section therefore stays empty, and only the active block names the mouse by index
    // and text.
    setDevices({{KEYBOARD_A, 1, true}}, {MOUSE_A, MOUSE_B}, {{KEYBOARD_A, MOUSE_B}});

    EXPECT_EQ(keyboardAssignmentReport(),
              active("Keyboard (0):\r\n" + KEYBOARD_A_TEXT + "\r\nIs assigned to mouse (1):\r\n" + MOUSE_B_TEXT +
                     "\r\n\r\n") +
                  pending(NOTHING_PENDING) + keyboardInformation("Keyboard 0 --> " + KEYBOARD_A_TEXT + "\r\n") +
                  mouseInformation("Mouse 0 --> " + MOUSE_A_TEXT + "\r\nMouse 1 --> " + MOUSE_B_TEXT + "\r\n"));
}

TEST(KeyboardAssignmentReport, NoDevicesLeavesOutBothInformationSections) {
    multiMouseEnabled = true;
    setDevices({}, {});

    EXPECT_EQ(keyboardAssignmentReport(),
              active("Currently there are no keyboards registered.\r\n\r\n") + pending(NOTHING_PENDING));
}

TEST(KeyboardAssignmentReport, MiceWithoutKeyboardsStillListTheMice) {
    multiMouseEnabled = true;
    setDevices({}, {MOUSE_A});

    EXPECT_EQ(keyboardAssignmentReport(), active("Currently there are no keyboards registered.\r\n\r\n") +
                                              pending(NOTHING_PENDING) +
                                              mouseInformation("Mouse 0 --> " + MOUSE_A_TEXT + "\r\n"));
}

// A pairing is either a mouse index or one of the window-assigned or non-assigned values. A solid
// value of false makes the line read "provisionally".
struct PairingCase {
    const char* name;
    bool multiMouse;
    int32_t pairing;
    bool solid;
    std::string lines;  // what follows the keyboard's device line
};

class KeyboardAssignmentReportPairing : public testing::TestWithParam<PairingCase> {};

TEST_P(KeyboardAssignmentReportPairing, ShowsThePairingOfEachKeyboard) {
    const PairingCase& c = GetParam();
    multiMouseEnabled = c.multiMouse;
    setDevices({{KEYBOARD_A, c.pairing, c.solid}}, {MOUSE_A, MOUSE_B});

    EXPECT_EQ(activeSection(keyboardAssignmentReport()),
              active("Keyboard (0):\r\n" + KEYBOARD_A_TEXT + "\r\n" + c.lines + "\r\n"));
}

// With multi-mouse off, every pairing reads as window-assigned with the note. That covers a solid
// pairing to mouse 1 and a provisional non-assignment, so the report never shows a mouse pairing
// the user cannot use.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyboardAssignmentReportPairing,
    testing::Values(
        PairingCase{"SolidWindow", true, KEYBOARD_WINDOW_ASSIGNED, true, "Is window-assigned\r\n"},
        PairingCase{"SolidNone", true, KEYBOARD_NON_ASSIGNED, true, "Is non-assigned\r\n"},
        PairingCase{"ProvisionalWindow", true, KEYBOARD_WINDOW_ASSIGNED, false, "Is provisionally window-assigned\r\n"},
        PairingCase{"ProvisionalNone", true, KEYBOARD_NON_ASSIGNED, false, "Is provisionally non-assigned\r\n"},
        PairingCase{"ProvisionalMouse", true, 0, false,
                    "Is provisionally assigned to mouse (0):\r\n" + MOUSE_A_TEXT + "\r\n"},
        PairingCase{"MultiMouseOffHidesAMousePairing", false, 1, true,
                    "Is window-assigned (Multi-Mouse is not enabled).\r\n"},
        PairingCase{"MultiMouseOffHidesAProvisionalNone", false, KEYBOARD_NON_ASSIGNED, false,
                    "Is window-assigned (Multi-Mouse is not enabled).\r\n"}),
    [](const testing::TestParamInfo<PairingCase>& info) { return std::string(info.param.name); });

// Keyboard B, slot 0, is paired to mouse 0 (MOUSE_A) as saved, so it is not listed. Keyboard A,
// slot 1, is provisionally window-assigned, though saved to MOUSE_B, so it is listed with both
// indices. C is not connected, so its entry shows no keyboard index; its mouse is not connected
// either, so it shows no mouse index.
TEST(KeyboardAssignmentReport, PendingListsOnlySavedPairingsNotInEffectInNameOrder) {
    multiMouseEnabled = true;
    // Keyboard 0 (B) is paired as saved; keyboard 1 (A) is paired otherwise
    // than saved; C is not connected and names a mouse that is not connected.
    setDevices({{KEYBOARD_B, 0, true}, {KEYBOARD_A, KEYBOARD_WINDOW_ASSIGNED, false}}, {MOUSE_A, MOUSE_B},
               {{KEYBOARD_B, MOUSE_A}, {KEYBOARD_A, MOUSE_B}, {KEYBOARD_C, MOUSE_C}});
    // The expected order relies on A's name sorting before C's. This guards that premise, since
    // the entries come out in name order.
    ASSERT_LT(KEYBOARD_A, KEYBOARD_C);

    EXPECT_EQ(pendingSection(keyboardAssignmentReport()),
              pending("Keyboard (1):\r\n" + KEYBOARD_A_TEXT + "\r\nIs (pending) assigned to mouse (1):\r\n" +
                      MOUSE_B_TEXT + "\r\n\r\n" + "Keyboard:\r\n" + parseDeviceString(KEYBOARD_C) +
                      "\r\nIs (pending) assigned to mouse:\r\n" + parseDeviceString(MOUSE_C) + "\r\n\r\n"));
}

TEST(KeyboardAssignmentReport, PendingWindowAndNoneEntriesCompareWithTheCurrentPairing) {
    multiMouseEnabled = true;
    // A is saved as "none" and is non-assigned now, so it is left out. B is saved as "window" but
    // is non-assigned now, so it is listed with its slot. C is absent and is listed without one.
    setDevices({{KEYBOARD_A, KEYBOARD_NON_ASSIGNED, true}, {KEYBOARD_B, KEYBOARD_NON_ASSIGNED, false}}, {MOUSE_A},
               {{KEYBOARD_A, "none"}, {KEYBOARD_B, "window"}, {KEYBOARD_C, "none"}});

    EXPECT_EQ(pendingSection(keyboardAssignmentReport()),
              pending("Keyboard (1):\r\n" + parseDeviceString(KEYBOARD_B) + "\r\nIs (pending) window-assigned\r\n\r\n" +
                      "Keyboard:\r\n" + parseDeviceString(KEYBOARD_C) + "\r\nIs (pending) non-assigned\r\n\r\n"));
}

TEST(KeyboardAssignmentReport, AKeyboardConnectedTwiceIsMatchedByItsFirstIndex) {
    multiMouseEnabled = true;
    // Both slots hold keyboard A. Slot 1 already has the saved pairing to mouse 0, but the saved
    // entry is compared with slot 0, which is window-assigned. So the entry is pending and is
    // shown as Keyboard (0).
    setDevices({{KEYBOARD_A, KEYBOARD_WINDOW_ASSIGNED, false}, {KEYBOARD_A, 0, true}}, {MOUSE_A},
               {{KEYBOARD_A, MOUSE_A}});

    EXPECT_EQ(pendingSection(keyboardAssignmentReport()),
              pending("Keyboard (0):\r\n" + KEYBOARD_A_TEXT + "\r\nIs (pending) assigned to mouse (0):\r\n" +
                      MOUSE_A_TEXT + "\r\n\r\n"));
}

struct DeviceTextCase {
    const char* name;
    std::string path;
    std::string text;
};

class DeviceText : public testing::TestWithParam<DeviceTextCase> {};

TEST_P(DeviceText, ShowsTheIdentityPartsFoundInTheName) {
    EXPECT_EQ(parseDeviceString(GetParam().path), GetParam().text);
}

// Recognised parts are the upper-case VID_, PID_ and MI_ keys and the braced GUID. Each part is
// written with two trailing spaces, and vendor and product IDs get a 0x prefix. When a key
// repeats, its first value is used. When no part is found, the result is the fixed fallback text.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceText,
    testing::Values(DeviceTextCase{"AllFourParts", KEYBOARD_A, KEYBOARD_A_TEXT},
                    DeviceTextCase{"GuidOnly", KEYBOARD_C, "Dev. GUID: {884b96c3-56ef-11d1-bc8c-00a0c91405dd}  "},
                    DeviceTextCase{"NothingKnown", "\\\\?\\Root#RDP_KBD#0000", "No valid device info found"},
                    DeviceTextCase{"Empty", "", "No valid device info found"},
                    DeviceTextCase{"LowerCaseKeysAreNotParts", "vid_046d&pid_c31c", "No valid device info found"},
                    DeviceTextCase{"FirstMatchWins", "VID_0001&VID_0002&MI_0A", "Vendor ID: 0x0001  Interface: 0A  "}),
    [](const testing::TestParamInfo<DeviceTextCase>& info) { return std::string(info.param.name); });

}  // namespace
