// Restore Defaults on the program as started: every runtime value it names
// goes back to its reset value, on both installation types, and the input
// that follows is handled as after a fresh start.
#include "scenario_support.h"

#include "core/settings.h"
#include "core/statics.h"
#include "core/utils.h"
#include "input/deviceTables.h"
#include "input/focusReturn.h"
#include "input/ghostPointers.h"
#include "input/hooks.h"
#include "input/keyHook.h"
#include "input/mouseHook.h"
#include "input/rawInput.h"
#include "input/rawKeyboard.h"
#include "input/rawKeyboardDecisions.h"
#include "input/rawMouse.h"
#include "input/screens.h"
#include "input/touchAssociation.h"
#include "ui/settingsWindow.h"

#include <functional>
#include <mutex>
#include <sstream>

namespace {

using scenario::waitUntil;

template <typename T>
std::string text(T value) {
    std::ostringstream out;
    out << +value;
    return out.str();
}

// One runtime value: spoiled as a day of use might leave it, then compared
// with what it holds after Restore Defaults.
struct RuntimeValue {
    std::string name;
    std::function<void()> spoil;
    std::function<std::string()> current;
    std::string expected;
};

template <typename T, typename Stale, typename Expected>
RuntimeValue runtimeValue(const char* name, std::atomic<T>& global, Stale stale, Expected expected) {
    return {name, [&global, stale] { global = static_cast<T>(stale); }, [&global] { return text(global.load()); },
            text(static_cast<T>(expected))};
}
#define RUNTIME_VALUE(global, stale, expected) runtimeValue(#global, global, stale, expected)

// The desktop of these scenarios: two 1920 x 1080 monitors side by side.
constexpr int32_t DESKTOP_RIGHT = 3840;
constexpr int32_t DESKTOP_BOTTOM = 1080;

// The values after the whole command. The screen table, its bounds and the
// default monitor are rebuilt from the monitors at once (steps 8 and 9).
std::vector<RuntimeValue> runtimeValues(int64_t now, int32_t cursorScreen) {
    return {
        RUNTIME_VALUE(mouseCount, 3, 0),
        RUNTIME_VALUE(keyboardCount, 2, 0),
        RUNTIME_VALUE(notMouseCount, 1, 0),
        RUNTIME_VALUE(currentMouse, 2, 0),
        RUNTIME_VALUE(currentFocusedMouse, 2, 0),
        RUNTIME_VALUE(lastMouseMoved, 2, 0),
        RUNTIME_VALUE(defaultMonitor, 1 - cursorScreen, cursorScreen),
        RUNTIME_VALUE(keysUpSinceLastPen, 7, 0),
        RUNTIME_VALUE(mouseHookEventsWithoutRawInput, 400, 0),
        RUNTIME_VALUE(mouseRawInputEventsWithoutHook, 40, 0),
        RUNTIME_VALUE(keyHookEventsWithoutRawInput, 20, 0),
        RUNTIME_VALUE(keyRawInputEventsWithoutHook, 10, 0),
        RUNTIME_VALUE(lastKeyboardRawInput, 1, 0),
        RUNTIME_VALUE(lastMouseMoveRawInput, 2, 0),
        RUNTIME_VALUE(lastVirtualKeyCode, 'Q', 0),
        RUNTIME_VALUE(fullBoundsLeft, -500, 0),
        RUNTIME_VALUE(fullBoundsTop, -300, 0),
        RUNTIME_VALUE(lastKeyboardRawInputOccurred, now, 0),
        RUNTIME_VALUE(lastKeyboardSwitchOccurred, now, 0),
        RUNTIME_VALUE(noBlockMouseHookUntil, now + 10000, 0),
        RUNTIME_VALUE(lastMouseMoveRawInputOccurred, now, 0),
        RUNTIME_VALUE(lastMouseSwitchOccurred, now, 0),
        RUNTIME_VALUE(lastPenEventOccurred, now, 0),
        RUNTIME_VALUE(previousMouse, 1, -1),
        RUNTIME_VALUE(currentKeyboard, 1, -1),
        RUNTIME_VALUE(lastTouchScreen, 1, -1),
        RUNTIME_VALUE(lastPenScreen, 1, -1),
        RUNTIME_VALUE(lastWindowPlacementScreen, 1, -1),
        RUNTIME_VALUE(lastTouchDownEventTime, now, -1),
        RUNTIME_VALUE(lastMouseWheelEvent, now, -1),
        RUNTIME_VALUE(lastKeyPressedTime, now, -1),
        RUNTIME_VALUE(currentMouseIsAmbiguous, true, false),
        RUNTIME_VALUE(currentMouseChanged, true, false),
        RUNTIME_VALUE(lastKeyWasScreenSwitch, true, false),
        RUNTIME_VALUE(mixedKeyboardActions, true, false),
        RUNTIME_VALUE(switchWindowAssignedKeyboard, true, false),
        RUNTIME_VALUE(lastKeyPressedState, true, false),
        RUNTIME_VALUE(onlyZeroOrOneScreen, true, false),
        RUNTIME_VALUE(mixedMouseMovement, true, false),
        RUNTIME_VALUE(lastMoveWasPen, true, false),
        RUNTIME_VALUE(foregroundChangeEventOccurred, true, false),
        RUNTIME_VALUE(lastKeyWasSysKey, true, false),
        RUNTIME_VALUE(screenCount, 5, 2),
        RUNTIME_VALUE(fullBoundsRight, 9999, DESKTOP_RIGHT),
        RUNTIME_VALUE(fullBoundsBottom, 9999, DESKTOP_BOTTOM),
        RUNTIME_VALUE(scaleMouseCursor, 2.5f, 1.0f),
    };
}

// Learnt tables that Restore Defaults empties.
void fillLearntTables(int64_t now) {
    recordKeyDecision('A', true, now);
    {
        std::lock_guard lock(persistedTablesMutex);
        savedKeyboardAssignments["\\\\?\\HID#keyboard"] = "\\\\?\\HID#mouse";
        lastSavedMouseBenchmarks["\\\\?\\HID#mouse"] = 1.5f;
        mouseResidesOnMonitor["\\\\?\\HID#mouse"] = "MONITOR\\RIGHT002";
        hidDeviceDescriptionToMonitorDescriptionMap["\\\\?\\HID#touch"] = "MONITOR\\RIGHT002";
    }
    std::lock_guard lock(screenTableMutex);
    mapHidDeviceHandlesToScreens[reinterpret_cast<HANDLE>(0x5150)] = 1;
}

void expectLearntTablesEmpty() {
    // Nothing decides a key meanwhile: the buffer's only record was the one
    // filled in, so a query on it finds none.
    EXPECT_TRUE(keyDecisionBuffer.empty());
    {
        std::lock_guard lock(persistedTablesMutex);
        EXPECT_TRUE(savedKeyboardAssignments.empty());
        EXPECT_TRUE(lastSavedMouseBenchmarks.empty());
        EXPECT_TRUE(mouseResidesOnMonitor.empty());
        EXPECT_TRUE(hidDeviceDescriptionToMonitorDescriptionMap.empty());
    }
    std::lock_guard lock(screenTableMutex);
    EXPECT_TRUE(mapHidDeviceHandlesToScreens.empty());
}

HWND settingsWindow() {
    return FindWindowA(SETTINGS_WINDOW_CLASS, nullptr);
}

HWND settingsControl(int id) {
    return GetDlgItem(settingsWindow(), id);
}

// Opened as a second start opens it: through the program's pipe.
void openSettings() {
    coretest::sendAndClose(coretest::SHOW_CONFIG_BYTES);
    ASSERT_TRUE(waitUntil([] { return IsWindowVisible(settingsWindow()); }));
    scenario::settle();
}

void restoreDefaults() {
    winsim::queueMessageBoxAnswer(IDYES);
    ASSERT_TRUE(winsim::click(settingsControl(IDC_RESTORE_DEFAULTS)));
    scenario::settle();
}

void saveAndClose() {
    ASSERT_TRUE(winsim::click(settingsControl(IDC_SAVE_AND_CLOSE)));
    ASSERT_TRUE(waitUntil([] { return settingsWindow() == nullptr; }));
    scenario::settle();
}

struct InstallationCase : scenario::NamedCase {
    scenario::Installation installation;
};

class RestoreDefaultsRuntime : public testing::TestWithParam<InstallationCase> {};

TEST_P(RestoreDefaultsRuntime, PutsEveryRuntimeValueItNamesBack) {
    scenario::Setup setup;
    setup.installation = GetParam().installation;
    scenario::run(setup, [] {
        openSettings();
        const int64_t now = getTimeMillis();
        const int32_t cursorScreen = winsim::cursorPos().x >= 1920 ? 1 : 0;
        const std::vector<RuntimeValue> values = runtimeValues(now, cursorScreen);
        for (const RuntimeValue& value : values) {
            value.spoil();
        }
        fillLearntTables(now);

        restoreDefaults();
        for (const RuntimeValue& value : values) {
            EXPECT_EQ(value.current(), value.expected) << value.name;
        }
        expectLearntTablesEmpty();
        saveAndClose();
    });
}

INSTANTIATE_TEST_SUITE_P(Installations, RestoreDefaultsRuntime,
                         testing::Values(InstallationCase{{"Classic"}, scenario::Installation::Classic},
                                         InstallationCase{{"Multi"}, scenario::Installation::Multi}),
                         scenario::CaseName());

}  // namespace
