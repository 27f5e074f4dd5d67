// Shared by the mouse tests: the receivers and the mouse hook running on two
// monitors with two registered mice (A current), a touch screen, and ways to
// find what became of each low-level event.
#pragma once

#include "monitors_test_support.h"  // POINT comparison and printing
#include "rawinput_test_support.h"

#include "core/utils.h"
#include "input/mouseHook.h"
#include "input/rawMouse.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <optional>
#include <vector>

namespace mousetest {

using rawinputtest::waitUntil;

constexpr char MOUSE_A_NAME[] = "\\\\?\\HID#VID_046D&PID_C077#mouse-a";
constexpr char MOUSE_B_NAME[] = "\\\\?\\HID#VID_1532&PID_0043#mouse-b";
constexpr char TOUCH_NAME[] = "\\\\?\\HID#VID_1B2C&PID_0D04#touch-panel";
// Further apart than the longest gap that still counts as mixed movement.
constexpr int64_t APART_MS = 200;

struct Desktop {
    HANDLE a;
    HANDLE b;
    HANDLE touch;
};

inline void useRawTiming(winsim::RawTiming timing) {
    winsim::InputSettings settings = winsim::inputSettings();
    settings.mouseRawTiming = timing;
    winsim::setInputSettings(settings);
}

// The low-level events with this message, oldest first.
inline std::vector<winsim::InputEvent> eventsOf(UINT message) {
    std::vector<winsim::InputEvent> found;
    for (const auto& event : winsim::inputEvents()) {
        if (event.message == message) {
            found.push_back(event);
        }
    }
    return found;
}

inline std::optional<winsim::InputEvent> lastEventOf(UINT message) {
    const auto found = eventsOf(message);
    return found.empty() ? std::nullopt : std::optional(found.back());
}

inline bool ghostShown(int32_t mouse) {
    return winsim::windowInfo(ghostCursorWnds[mouse]).visible || winsim::windowInfo(ghostCursorWndsInv[mouse]).visible;
}

// Background jobs (pointer moves, the cursor-shape capture) sleep, and every
// sleep moves the desktop's clock: waits in real time until the clock has
// stood still for a while, so that a test can set up a gap exactly.
inline void waitForQuietClock() {
    int64_t before = winsim::now();
    int stillFor = 0;
    while (stillFor < 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int64_t after = winsim::now();
        stillFor = after == before ? stillFor + 1 : 0;
        before = after;
    }
}

// As if `mouse` had sent the latest raw event `msAgo` milliseconds ago.
inline void lastRawEventWas(int32_t mouse, int64_t msAgo) {
    waitForQuietClock();
    lastMouseMoveRawInput = mouse;
    lastMouseMoveRawInputOccurred = getTimeMillis() - msAgo;
}

// Mouse A registers first (index 0), then mouse B (index 1), then A moves
// again and owns the pointer. Raw input reaches the receiver before the hook
// is called, unless a test says otherwise.
inline Desktop twoMiceOnTwoMonitors() {
    rawinputtest::startReceivers();
    useRawTiming(winsim::RawTiming::HandledFirst);
    Desktop desktop{winsim::addMouse(MOUSE_A_NAME), winsim::addMouse(MOUSE_B_NAME),
                    winsim::addDigitizer(TOUCH_NAME)};
    winsim::mouseMove(desktop.a, 5, 0);
    winsim::advance(APART_MS);
    winsim::mouseMove(desktop.b, 5, 0);
    winsim::advance(APART_MS);
    winsim::mouseMove(desktop.a, 5, 0);
    rawinputtest::settleMouseReceiver();
    EXPECT_TRUE(waitUntil([] { return rawinputtest::ghostPairExists(1); }));
    rawinputtest::settleMouseReceiver();
    winsim::advance(APART_MS);
    waitForQuietClock();
    winsim::clearInputEvents();
    return desktop;
}

}  // namespace mousetest
