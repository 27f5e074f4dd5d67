// Shared by the raw-input receiver tests: the receivers running on a desktop
// of two monitors, and a way to wait until the mouse receiver has handled
// everything queued to it.
#pragma once

#include "core_test_support.h"

#include "core/Quorvane.h"
#include "core/settings.h"
#include "core/statics.h"
#include "input/deviceTables.h"
#include "input/ghostPointers.h"
#include "input/rawInput.h"
#include "input/screens.h"

#include <gtest/gtest.h>
#include <winsim/desktop.h>

#include <mutex>
#include <string>
#include <vector>

namespace rawinputtest {

constexpr char LEFT_MONITOR_ID[] = "MONITOR\\LEFT0001";
constexpr char RIGHT_MONITOR_ID[] = "MONITOR\\RIGHT002";
constexpr RECT LEFT_MONITOR{0, 0, 1920, 1080};
constexpr RECT RIGHT_MONITOR{1920, 0, 3200, 1024};

using coretest::CaseName;
using coretest::NamedCase;
using coretest::waitUntil;

inline void registerClass(const char* name, WNDPROC procedure) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = Quorvane::Instance()->hInstance;
    windowClass.lpszClassName = name;
    RegisterClassA(&windowClass);
}

inline void useTwoMonitors() {
    winsim::MonitorSpec left;
    left.rect = LEFT_MONITOR;
    left.primary = true;
    left.deviceIds = std::vector<std::string>{LEFT_MONITOR_ID};
    winsim::MonitorSpec right;
    right.rect = RIGHT_MONITOR;
    right.deviceIds = std::vector<std::string>{RIGHT_MONITOR_ID};
    winsim::setMonitors({left, right});
}

inline bool ghostPairExists(int32_t mouse) {
    return IsWindow(ghostCursorWnds[mouse]) && IsWindow(ghostCursorWndsInv[mouse]);
}

// A ghost pair is created visible; the job that shows it once made leaves
// just one of its two windows visible.
inline void waitForGhostShown(int32_t mouse) {
    ASSERT_TRUE(waitUntil([mouse] {
        return winsim::windowInfo(ghostCursorWnds[mouse]).visible !=
               winsim::windowInfo(ghostCursorWndsInv[mouse]).visible;
    }));
}

// A sent message is served once the receiver's thread waits for messages
// again, so its set-up is complete.
inline void settleKeyboardReceiver() {
    SendMessageA(rawInputKeyboardWnd, WM_NULL, 0, 0);
}

// What the mouse receiver (its hook included) did so far is seen by the
// test: the reply to a sent message comes after it.
inline void seeMouseReceiver() {
    SendMessageA(rawInputMouseWnd, WM_NULL, 0, 0);
}

// What start-up leaves behind for the receivers, then the receivers
// themselves, running with mouse 0's ghost pair and the mouse hook.
inline void startReceivers() {
    Quorvane::Instance()->hInstance = GetModuleHandleA(nullptr);
    registerClass(MOUSE_RECEIVER_CLASS, RawInputMouseWindowProc);
    registerClass(KEYBOARD_RECEIVER_CLASS, RawInputKeyboardWindowProc);
    registerClass(GHOST_POINTER_CLASS, GhostPointerWindowProc);
    useTwoMonitors();
    initialiseArrays();
    checkMonitors();
    rawInputListenerSetup();
    ASSERT_TRUE(waitUntil([] {
        return ghostPairExists(0) && IsWindow(rawInputKeyboardWnd) && Quorvane::Instance()->mouseHook != nullptr;
    }));
    settleKeyboardReceiver();
}

// Returns once the mouse receiver has handled every message queued to it so
// far: an injected raw event with no device, which every handler ignores, is
// retrieved only after everything ahead of it was handled, and a sent message
// is served only once that event was handled too.
inline void settleMouseReceiver() {
    winsim::InputSettings settings = winsim::inputSettings();
    settings.mouseRawTiming = winsim::RawTiming::HandledFirst;
    winsim::setInputSettings(settings);
    INPUT nothing{};
    nothing.type = INPUT_MOUSE;
    ASSERT_EQ(SendInput(1, &nothing, sizeof(INPUT)), 1u);
    SendMessageA(rawInputMouseWnd, WM_NULL, 0, 0);
}

inline std::vector<winsim::RawRegistration> ownRegistrations() {
    std::vector<winsim::RawRegistration> own;
    for (const auto& registration : winsim::rawRegistrations()) {
        if (registration.processId == GetCurrentProcessId()) {
            own.push_back(registration);
        }
    }
    return own;
}

inline void saveTouchScreenMonitor(const std::string& deviceName, const std::string& monitorId) {
    std::lock_guard lock(persistedTablesMutex);
    hidDeviceDescriptionToMonitorDescriptionMap[deviceName] = monitorId;
}

}  // namespace rawinputtest
