// Shared by the keyboard tests: a scenario process with both receivers
// running, the keyboard hook on the main thread inside the real main loop,
// two keyboards and two mice, and two windows of other programs, one per
// mouse: window A (mouse 0, left monitor, in front) and window B (mouse 1,
// right monitor), with the companion library asking about every key.
#pragma once

#include "core_test_support.h"
#include "rawinput_test_support.h"

#include "core/Quorvane.h"
#include "core/settings.h"
#include "core/statics.h"
#include "input/deviceTables.h"
#include "input/hooks.h"
#include "input/keyHookLibrary.h"
#include "input/pairing.h"
#include "input/rawInput.h"
#include "input/rawKeyboard.h"
#include "input/rawMouse.h"
#include "ui/tray.h"

#include <gtest/gtest.h>
#include <winsim/desktop.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace keyboardtest {

using coretest::waitUntil;

struct Scene {
    HANDLE keyboardA = nullptr;
    HANDLE keyboardB = nullptr;
    HWND windowA = nullptr;
    HWND windowB = nullptr;
};

// Keys are typed this far apart unless a test wants them close: further
// than mixed typing's 32 ms and its 100 ms calm-down.
constexpr int64_t APART_MS = 200;

inline void registerKeyboard(int32_t slot, HANDLE device, const std::string& name, int32_t mouse) {
    keyboards[slot] = device;
    keyboardNames[slot] = name;
    keyboardAssignedToMouse[slot] = mouse;
    keyboardAssignedToMouseSolid[slot] = true;
}

// Typed to mark a point in the key stream: keys reach a window in order.
constexpr WORD MARKER_KEY = VK_F24;

inline size_t messagesFor(HWND window, UINT message, WPARAM vk) {
    size_t count = 0;
    for (const winsim::Received& received : winsim::received(window)) {
        count += received.message == message && received.wParam == vk ? 1 : 0;
    }
    return count;
}

// Key-downs a window of another program received, as virtual keys, markers
// left out.
inline std::vector<WPARAM> keysReceived(HWND window) {
    std::vector<WPARAM> keys;
    for (const winsim::Received& message : winsim::received(window)) {
        const bool down = message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN;
        if (down && message.wParam != MARKER_KEY) {
            keys.push_back(message.wParam);
        }
    }
    return keys;
}

// A window's own thread handles its keys later: waits for them first.
inline void expectKeys(HWND window, const std::vector<WPARAM>& expected) {
    waitUntil([window, &expected] { return keysReceived(window) == expected; }, 2000);
    EXPECT_EQ(keysReceived(window), expected);
}

// Returns once `window` has handled every key typed before: it receives the
// marker typed now after them.
inline void flushKeys(HANDLE keyboard, HWND window) {
    const size_t before = messagesFor(window, WM_KEYDOWN, MARKER_KEY);
    winsim::keyPress(keyboard, MARKER_KEY);
    ASSERT_TRUE(waitUntil([window, before] { return messagesFor(window, WM_KEYDOWN, MARKER_KEY) > before; }));
}

// The key-down jobs of the last key-up have cleared every keyboard's mark.
inline void waitForKeysReleased() {
    ASSERT_TRUE(waitUntil([] {
        return std::none_of(kbIsAnyKeyDown, kbIsAnyKeyDown + MAX_KEYBOARDS, [](const auto& down) { return down.load(); });
    }));
}

// Returns once the keyboard receiver has handled everything queued to it so
// far: a release query posted behind it zeroes the library's liveness count.
inline void settleKeyboardReceiver() {
    lowLevelKeyHookEventsWithoutDllHookEvent = 1000;
    PostMessageA(rawInputKeyboardWnd, WM_APP_KEY_QUERY, 0, static_cast<LPARAM>(0xC0000000u));
    ASSERT_TRUE(waitUntil([] { return lowLevelKeyHookEventsWithoutDllHookEvent == 0; }));
}

// A press and a release, then time for the keyboards to calm down; the raw
// side has handled both events by then.
inline void type(HANDLE keyboard, WORD vk) {
    winsim::keyPress(keyboard, vk);
    settleKeyboardReceiver();
    waitForKeysReleased();
    winsim::advance(APART_MS);
}

inline void setRawTiming(winsim::RawTiming timing) {
    winsim::InputSettings settings = winsim::inputSettings();
    settings.keyboardRawTiming = timing;
    winsim::setInputSettings(settings);
}

// Runs `drive` beside the main loop of a scenario process set up as the
// scene above; `prepare` runs first on the main thread, before the hooks are
// installed. The loop ends the process when `drive` returns.
inline winsim::ScenarioResult runScene(const std::function<void(Scene&)>& drive,
                                       const std::function<void()>& prepare = [] {}) {
    return winsim::runInChild([&drive, &prepare] {
        multiKeyboardEnabled = true;
        multiMouseEnabled = true;
        rawinputtest::startReceivers();
        static winsim::Program programB;
        static winsim::Program programA;
        static Scene scene;
        scene.windowB = programB.createWindow("Viewer", "B", RECT{2100, 100, 2900, 700});
        scene.windowA = programA.createWindow("Editor", "A", RECT{100, 100, 900, 700});
        scene.keyboardA = winsim::addKeyboard("\\\\?\\HID#VID_1111&PID_0001#keyboard-a");
        scene.keyboardB = winsim::addKeyboard("\\\\?\\HID#VID_2222&PID_0002#keyboard-b");
        mouseCount = 2;
        foregroundWindows[0] = scene.windowA;
        foregroundWindows[1] = scene.windowB;
        registerKeyboard(0, scene.keyboardA, "keyboard-a", 0);
        registerKeyboard(1, scene.keyboardB, "keyboard-b", 1);
        keyboardCount = 2;
        currentKeyboard = 0;
        currentMouse = 0;
        currentFocusedMouse = 0;
        checkIfMiceHaveKeyboard();
        // As the first raw event of the two keyboards would: from here on
        // every key's raw event is handled before the key is delivered.
        installKeyHookLibrary();
        prepare();
        Quorvane::Instance()->InstallHooks();
        coretest::runMainLoopWith([&drive](DWORD) { drive(scene); });
    });
}

}  // namespace keyboardtest
