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

#include <algorithm>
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
        RUNTIME_VALUE(noBlockMouseHookUntil, now + 60000, 0),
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

HWND settingsControl(int id) {
    return GetDlgItem(guiWnd, id);
}


void restoreDefaults() {
    winsim::queueMessageBoxAnswer(IDYES);
    ASSERT_TRUE(winsim::click(settingsControl(IDC_RESTORE_DEFAULTS)));
    scenario::settle();
}

void saveAndClose() {
    ASSERT_TRUE(winsim::click(settingsControl(IDC_SAVE_AND_CLOSE)));
    ASSERT_TRUE(waitUntil([] { return guiWnd.load() == nullptr; }));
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
        scenario::openSettingsWindow();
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

// ---- After the reset, input is handled as after a fresh start ----

// The user's desk: an editor under each mouse on the left monitor, a viewer
// on the right one under the touch screen, the devices of the installation.
struct Desk {
    winsim::Program programs;
    HWND editorA = programs.createWindow("Editor", "A", RECT{100, 100, 900, 700});
    HWND editorB = programs.createWindow("Editor", "B", RECT{1000, 100, 1800, 700});
    HWND viewer = programs.createWindow("Viewer", "touched", RECT{2020, 100, 2820, 700});
    std::vector<HANDLE> mice;
    std::vector<HANDLE> keyboards;
    HANDLE touch = winsim::addDigitizer("\\\\?\\HID#ELAN2514&Col01#touch");

    explicit Desk(bool multi) {
        for (int i = 0; i < (multi ? 2 : 1); ++i) {
            mice.push_back(winsim::addMouse("\\\\?\\HID#VID_046D&PID_C07" + std::to_string(i) + "#mouse"));
            keyboards.push_back(winsim::addKeyboard("\\\\?\\HID#VID_04F2&PID_011" + std::to_string(i) + "#kbd"));
        }
    }
};

constexpr POINT IN_EDITOR_A{500, 400};
constexpr POINT IN_EDITOR_B{1400, 400};
constexpr POINT ON_VIEWER{2400, 400};

std::string logText() {
    return coretest::readBytes(std::string(std::getenv("APPDATA")) + "/Quorvane/logfile.txt");
}

// A stretch of use that leaves the engine's runtime state far from its start.
void useTheDesk(Desk& desk) {
    scenario::moveEachMouse(desk.mice);
    ASSERT_TRUE(scenario::moveTo(desk.mice[0], IN_EDITOR_A));
    winsim::mouseClick(desk.mice[0]);
    winsim::touchDown(desk.touch, ON_VIEWER);
    winsim::touchUp(desk.touch);
    for (const HANDLE keyboard : desk.keyboards) {
        winsim::keyPress(keyboard, VK_MENU);
    }
    scenario::settle();
}

// What the user does after the reset, and what must come of it on a fresh
// start: each mouse keeps its own pointer, a touch on the other monitor gives
// the focus back on the next key, and no watchdog sounds.
void workAsOnAFreshStart(Desk& desk) {
    scenario::moveEachMouse(desk.mice);
    ASSERT_TRUE(scenario::moveTo(desk.mice[0], IN_EDITOR_A));
    const size_t clicksBefore = scenario::clicksOn(desk.editorA);
    winsim::mouseClick(desk.mice[0]);
    scenario::settle();
    EXPECT_EQ(scenario::clicksOn(desk.editorA), clicksBefore + 1);
    if (desk.mice.size() > 1) {
        ASSERT_TRUE(scenario::moveTo(desk.mice[1], IN_EDITOR_B));
        winsim::mouseClick(desk.mice[1]);
        scenario::pause(200);
        for (int step = 0; step < 3; ++step) {
            winsim::mouseMove(desk.mice[0], 2, 0);
            scenario::pause(8);
        }
        EXPECT_EQ(scenario::clicksOn(desk.editorB), 1u);
        EXPECT_LT(winsim::cursorPos().x, 900) << "mouse A's pointer is back: " << winsim::cursorPos();
    }
    winsim::touchDown(desk.touch, ON_VIEWER);
    winsim::touchUp(desk.touch);
    scenario::settle();
    winsim::keyPress(desk.keyboards[0], 'K');
    scenario::settle();
    const auto typedK = [](HWND window) {
        const std::vector<WPARAM> keys = scenario::keysOn(window);
        return std::count(keys.begin(), keys.end(), WPARAM{'K'});
    };
    EXPECT_EQ(typedK(desk.editorA), 1) << "the focus went back to mouse A's window";
    EXPECT_EQ(typedK(desk.viewer), 0) << "the touch kept the focus";
    for (const HANDLE keyboard : desk.keyboards) {
        winsim::keyPress(keyboard, 'L');
    }
    scenario::settle();
    EXPECT_EQ(coretest::countOf(logText(), "[warning]"), 0u) << logText();
}

struct AfterResetCase : scenario::NamedCase {
    scenario::Installation installation;
    bool restoreDefaults;  // false: the settings window is only opened and closed
};

class AfterRestoreDefaults : public testing::TestWithParam<AfterResetCase> {};

TEST_P(AfterRestoreDefaults, InputIsHandledAsAfterAFreshStart) {
    const AfterResetCase& c = GetParam();
    scenario::Setup setup;
    setup.installation = c.installation;
    setup.options = "enable_logging=ON\n";
    scenario::run(setup, [&c] {
        Desk desk(c.installation == scenario::Installation::Multi);
        if (c.restoreDefaults) {
            useTheDesk(desk);
            for (const RuntimeValue& value : runtimeValues(getTimeMillis(), 0)) {
                value.spoil();
            }
        }
        scenario::openSettingsWindow();
        if (c.restoreDefaults) {
            restoreDefaults();
        }
        saveAndClose();
        // Past the watchdogs' ten-second gate, so that any alarm is heard.
        scenario::pause(10001);
        workAsOnAFreshStart(desk);
    });
}

INSTANTIATE_TEST_SUITE_P(
    Installations, AfterRestoreDefaults,
    testing::Values(AfterResetCase{{"ClassicFresh"}, scenario::Installation::Classic, false},
                    AfterResetCase{{"ClassicRestored"}, scenario::Installation::Classic, true},
                    AfterResetCase{{"MultiFresh"}, scenario::Installation::Multi, false},
                    AfterResetCase{{"MultiRestored"}, scenario::Installation::Multi, true}),
    scenario::CaseName());

}  // namespace
