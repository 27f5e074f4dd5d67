// Installing the hooks, the gated reset that re-installs hooks and raw-input
// listeners, and the watchdogs that ask for it.
#include "keyboard_test_support.h"

#include "core/logfile.h"
#include "core/utils.h"

#include <direct.h>

namespace {

using coretest::countOf;
using coretest::readBytes;
using coretest::waitUntilLoopIsIdle;
using keyboardtest::keysReceived;
using keyboardtest::runScene;
using keyboardtest::Scene;
using keyboardtest::waitUntil;

// Each test reaches the program's single instance through this helper, so the instance must
// already exist when it is called.
Quorvane& app() {
    return *Quorvane::Instance();
}

// Counts only this process's registrations for the generic-desktop keyboard usage and skips all
// others. While counting, it checks that each such registration carries the flag value 0x2100 and
// targets the current keyboard receiver window.
size_t keyboardRegistrations() {
    size_t count = 0;
    for (const auto& registration : rawinputtest::ownRegistrations()) {
        if (registration.usagePage == RAW_PAGE_GENERIC_DESKTOP && registration.usage == RAW_USAGE_KEYBOARD) {
            EXPECT_EQ(registration.flags, 0x2100u);
            EXPECT_EQ(registration.target, rawInputKeyboardWnd.load());
            ++count;
        }
    }
    return count;
}

// Counts low-level mouse hooks on every thread rather than on one thread, because the reset test
// needs exactly one mouse hook in total, whichever thread installed it.
size_t allMouseHooks() {
    size_t count = 0;
    for (const winsim::HookInfo& hook : winsim::lowLevelHooks()) {
        count += hook.type == WH_MOUSE_LL ? 1 : 0;
    }
    return count;
}

// One case per value of openOnCurrentWorkScreen, paired with the number of WinEvent hooks expected
// on the calling thread: 1 without the option and 4 with it.
struct InstallCase : coretest::NamedCase {
    bool openOnCurrentScreen;
    size_t winEventHooks;
};

class KeyboardHookInstall : public testing::TestWithParam<InstallCase> {};

// The calling thread gets the keyboard hook and the WinEvent hooks, however
// often it installs them; the mouse hook belongs to the mouse receiver.
TEST_P(KeyboardHookInstall, InstallsExactlyItsHooksOnTheCallingThreadOnce) {
    const InstallCase c = GetParam();
    const DWORD thread = GetCurrentThreadId();
    openOnCurrentWorkScreen = c.openOnCurrentScreen;
    // Installing twice must still leave one keyboard hook, so a repeated install does not add a
    // second hook.
    app().InstallHooks();
    app().InstallHooks();
    EXPECT_EQ(winsim::hookCount(thread, WH_KEYBOARD_LL), 1u);
    EXPECT_EQ(winsim::hookCount(thread, WH_MOUSE_LL), 0u);
    EXPECT_EQ(winsim::winEventHookCount(thread), c.winEventHooks);
    EXPECT_NE(app().keyHook, nullptr);
    EXPECT_NE(app().foregroundHook, nullptr);
    EXPECT_EQ(app().minimiseEndHook != nullptr, c.openOnCurrentScreen);

    // Flipping the option and installing again moves the WinEvent hook count to the other case's
    // number: ForegroundOnly goes from 1 to 4, and WithWindowPlacement goes from 4 to 1.
    openOnCurrentWorkScreen = !c.openOnCurrentScreen;
    app().InstallHooks();
    EXPECT_EQ(winsim::winEventHookCount(thread), c.openOnCurrentScreen ? 1u : 4u) << "the option switched";

    // The companion library's hook is put in place first, so that the checks below show
    // uninstalling also clears the companion target and dllKeyHookInstalled.
    installKeyHookLibrary();
    app().UninstallHooks();
    EXPECT_EQ(winsim::hookCount(thread, WH_KEYBOARD_LL), 0u);
    EXPECT_EQ(winsim::winEventHookCount(thread), 0u);
    EXPECT_EQ(winsim::companionTarget(), nullptr);
    EXPECT_FALSE(dllKeyHookInstalled);
    EXPECT_EQ(app().keyHook, nullptr) << "a removed hook is not taken for a live one";
}

INSTANTIATE_TEST_SUITE_P(Options, KeyboardHookInstall,
                         testing::Values(InstallCase{{"ForegroundOnly"}, false, 1},
                                         InstallCase{{"WithWindowPlacement"}, true, 4}),
                         coretest::CaseName());

// A reset honoured after the gate removes and installs everything once: one
// keyboard hook and WinEvent hook on the main thread, one mouse hook, the
// keyboard registration; the companion's hook goes when it stopped asking.
TEST(KeyboardHookReset, ReinstallsOnceAfterTheGate) {
    const auto result = runScene([](Scene&) {
        const DWORD main = app().mainThreadId;
        const HHOOK keyHookBefore = app().keyHook;
        // start is the install time that the setup lambda stamped with the current time, so the
        // first reset below falls inside the gate.
        const int64_t start = lastAttemptedHookAndRawInputInstall;
        // After 10000 ms the reset is still dropped. One more millisecond, making 10001, is enough
        // to pass the gate, and that is why the expected stamp below is start + 10001.
        winsim::advance(10000);
        sendResetHooksAndListenersMsg();
        waitUntilLoopIsIdle();
        EXPECT_EQ(lastAttemptedHookAndRawInputInstall, start) << "inside the gate: dropped";
        EXPECT_EQ(app().keyHook, keyHookBefore);

        winsim::advance(1);
        installKeyHookLibrary();
        // Seeds state that an honoured reset is expected to clear: the lock and the mouse-button
        // bit are checked as cleared afterwards.
        lowLevelKeyHookEventsWithoutDllHookEvent = 6;
        hookCallbackLock = true;
        mouseButtonDownBits[1] = 0x001;
        // Two resets are sent back to back, yet every count below is one. The second reset falls
        // inside the gate that the first one just opened.
        sendResetHooksAndListenersMsg();
        sendResetHooksAndListenersMsg();
        waitUntilLoopIsIdle();
        EXPECT_EQ(lastAttemptedHookAndRawInputInstall, start + 10001);
        EXPECT_NE(app().keyHook, keyHookBefore);
        EXPECT_EQ(winsim::hookCount(main, WH_KEYBOARD_LL), 1u);
        EXPECT_EQ(winsim::winEventHookCount(main), openOnCurrentWorkScreen ? 4u : 1u);
        // The mouse hook shows up later than the other hooks, so the test polls for it instead of
        // checking it at once.
        EXPECT_TRUE(waitUntil([] { return app().mouseHook != nullptr; }));
        EXPECT_EQ(allMouseHooks(), 1u);
        EXPECT_EQ(keyboardRegistrations(), 1u);
        EXPECT_EQ(winsim::companionTarget(), nullptr);
        EXPECT_FALSE(dllKeyHookInstalled);
        EXPECT_FALSE(hookCallbackLock);
        EXPECT_EQ(mouseButtonDownBits[1], 0);
    }, [] { lastAttemptedHookAndRawInputInstall = getTimeMillis(); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(KeyboardHookReset, WhilePausedDoesNothing) {
    const auto result = runScene([](Scene&) {
        const HHOOK keyHookBefore = app().keyHook;
        programPaused = true;
        sendResetHooksAndListenersMsg();
        waitUntilLoopIsIdle();
        // With no setup stamp the timestamp starts at 0, and it staying 0 shows that no install
        // was even attempted while paused.
        EXPECT_EQ(lastAttemptedHookAndRawInputInstall, 0);
        EXPECT_EQ(app().keyHook, keyHookBefore);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(KeyboardHookReset, StartsANewMouseReceiverWhenItsWindowHasGone) {
    const auto result = runScene([](Scene&) {
        const HWND gone = rawInputMouseWnd;
        // Closes the mouse receiver's window and waits until the handle is invalid. The reset must
        // then bring up a different, live window and a mouse hook.
        SendMessageA(gone, WM_CLOSE, 0, 0);
        ASSERT_TRUE(waitUntil([gone] { return !IsWindow(gone); }));
        sendResetHooksAndListenersMsg();
        waitUntilLoopIsIdle();
        EXPECT_TRUE(waitUntil([gone] {
            const HWND now = rawInputMouseWnd;
            return now != gone && IsWindow(now) && app().mouseHook != nullptr;
        }));
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// A dead raw-keyboard listener: after more than 20 key events without raw
// input every key passes unprocessed (the macros too), one warning is logged
// and one reset asked for; raw input coming back ends it.
TEST(KeyboardHookWatchdog, KeysPassUnprocessedWhileRawInputIsSilent) {
    winsim::ScopedAppData appData;
    // The log file is written under the scoped app-data folder, so its Quorvane subfolder must
    // exist before the scene runs. The log is read after the scene returns.
    _mkdir((appData.path() + "/Quorvane").c_str());
    const auto result = runScene([](Scene& scene) {
        keyboardtest::setRawTiming(winsim::RawTiming::Absent);
        // Ten presses give 20 hook events with no raw input, and the key-down below makes 21. That
        // is more than 20, which is the point where the watchdog fires.
        for (int i = 0; i < 10; ++i) {
            winsim::keyPress(scene.keyboardA, 'A');
        }
        winsim::keyDown(scene.keyboardA, 'A');
        EXPECT_EQ(keyHookEventsWithoutRawInput, 21);
        waitUntilLoopIsIdle();
        const int64_t resetAt = lastAttemptedHookAndRawInputInstall;
        EXPECT_NE(resetAt, 0) << "the reset ran";
        winsim::keyUp(scene.keyboardA, 'A');
        winsim::keyDown(scene.keyboardA, VK_MENU);
        winsim::keyPress(scene.keyboardA, 'Q');
        winsim::keyUp(scene.keyboardA, VK_MENU);
        // Alt+Q would have moved mouse 0 to screen 1. It stays on screen 0 because every key now
        // passes unprocessed.
        EXPECT_EQ(onScreen[0], 0) << "the macro is off with the rest";
        waitUntilLoopIsIdle();
        EXPECT_EQ(lastAttemptedHookAndRawInputInstall, resetAt) << "once per gate";

        // With raw input handled ahead of the hook again, one typed key is enough to end the
        // pass-through, and the same Alt+Q then switches the screen.
        keyboardtest::setRawTiming(winsim::RawTiming::HandledFirst);
        keyboardtest::type(scene.keyboardA, 'B');
        winsim::keyDown(scene.keyboardA, VK_MENU);
        winsim::keyPress(scene.keyboardA, 'Q');
        winsim::keyUp(scene.keyboardA, VK_MENU);
        EXPECT_EQ(onScreen[0], 1) << "raw input is back, and so is the macro";
    }, [] { enableLogging = true; });
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string log = readBytes(appData.path() + "/Quorvane/logfile.txt");
    EXPECT_EQ(countOf(log, "[warning] LL key raw input failure? Reset hooks and listeners."), 1u) << log;
}

}  // namespace
