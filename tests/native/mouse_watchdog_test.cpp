// The watchdogs between the mouse hook and raw mouse input: hook events with
// no raw input behind them put the hook in pass-through for 10 s at a time,
// and raw events with no hook events ask for a re-install; each warns once
// per 10 s.
#include "mouse_test_support.h"

#include "core/logfile.h"
#include "core/settings.h"

#include <filesystem>

namespace {

constexpr char RAW_INPUT_WARNING[] = "Mouse raw input failure? Reset hooks / listeners.";
constexpr char HOOK_WARNING[] = "LL mouse hook failure? Reset hooks and listeners.";

std::string logText(const winsim::ScopedAppData& appData) {
    return coretest::readBytes(coretest::programFolder(appData) + "/logfile.txt");
}

void logToFolderOf(const winsim::ScopedAppData& appData) {
    std::filesystem::create_directories(coretest::programFolder(appData));
    enableLogging = true;
}

TEST(MouseWatchdog, HookEventsWithoutRawInputPassThroughForTenSeconds) {
    winsim::ScopedAppData appData;
    const auto result = winsim::runInChild([&appData] {
        const mousetest::Desktop desktop = mousetest::twoMiceOnTwoMonitors();
        logToFolderOf(appData);
        mousetest::useRawTiming(winsim::RawTiming::Absent);
        for (int i = 0; i < 400; ++i) {
            winsim::mouseMove(desktop.a, 1, 0);
        }
        EXPECT_EQ(coretest::countOf(logText(appData), RAW_INPUT_WARNING), 0u);
        mousetest::waitForQuietClock();
        mixedMouseMovement = true;  // would hold every move back
        lastMouseSwitchOccurred = getTimeMillis();

        winsim::mouseMove(desktop.a, 1, 0);  // the 401st
        winsim::mouseMove(desktop.a, 1, 0);

        EXPECT_FALSE(mousetest::lastEventOf(WM_MOUSEMOVE)->blocked);
        EXPECT_EQ(coretest::countOf(logText(appData), RAW_INPUT_WARNING), 1u);

        // Raw input comes back; the pass-through still runs its 10 s.
        mousetest::useRawTiming(winsim::RawTiming::HandledFirst);
        winsim::mouseMove(desktop.a, 1, 0);
        EXPECT_EQ(mouseHookEventsWithoutRawInput.load(), 1);  // zeroed by the raw event, then this hook event
        EXPECT_FALSE(mousetest::lastEventOf(WM_MOUSEMOVE)->blocked);

        winsim::advance(10001);
        mousetest::useRawTiming(winsim::RawTiming::Absent);
        winsim::mouseMove(desktop.a, 1, 0);  // a move no raw event backs
        EXPECT_TRUE(mousetest::lastEventOf(WM_MOUSEMOVE)->blocked);
        EXPECT_EQ(noBlockMouseHookUntil.load(), 0);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

TEST(MouseWatchdog, RawEventsWithoutHookEventsAskForAReinstallOnce) {
    winsim::ScopedAppData appData;
    const auto result = winsim::runInChild([&appData] {
        const mousetest::Desktop desktop = mousetest::twoMiceOnTwoMonitors();
        logToFolderOf(appData);
        mousetest::waitForQuietClock();
        RAWINPUT input{};
        input.header.dwType = RIM_TYPEMOUSE;
        input.header.hDevice = desktop.a;
        input.data.mouse.usButtonFlags = RI_MOUSE_LEFT_BUTTON_DOWN;
        processRawMouseInput(input, 0);  // weighs 10
        input.data.mouse.usButtonFlags = RI_MOUSE_LEFT_BUTTON_UP;
        for (int i = 0; i < 30; ++i) {
            processRawMouseInput(input, 0);
        }
        EXPECT_EQ(mouseRawInputEventsWithoutHook.load(), 40);
        EXPECT_EQ(coretest::countOf(logText(appData), HOOK_WARNING), 0u);

        processRawMouseInput(input, 0);
        processRawMouseInput(input, 0);

        EXPECT_EQ(coretest::countOf(logText(appData), HOOK_WARNING), 1u);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace
