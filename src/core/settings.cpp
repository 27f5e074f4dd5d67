/*
 * Defines every option with its default, the table that ties each on/off option's CONFIG.ini key
 * to its global and to up to two parents, the lock over the persisted tables, and the settings
 * path. The reader and writer both walk BOOLEAN_SETTING_KEYS, and the writer emits it in order, so
 * each parent's line precedes its dependants' lines in a written file.
 */
#include "core/settings.h"

#include "core/utils.h"

// Stays false until the reader meets default_installation_type; while it is false,
// saveSettingsToINI writes nothing.
std::atomic<bool> foundDefaultInstallationType{false};
std::atomic<bool> defaultInstallationMulti{false};
std::atomic<bool> separateMouseAndTouch{true};
std::atomic<bool> returnKeyboardFocus{true};
std::atomic<bool> dontReturnKeyboardFocusOnPenUpSameScreen{true};
std::atomic<bool> keyFocusOnPenUp{false};
std::atomic<bool> confineMouseToCurrentScreen{false};
std::atomic<bool> openOnCurrentWorkScreen{false};
std::atomic<bool> enabledAtStartup{true};
std::atomic<bool> checkForUpdates{true};
std::atomic<bool> multiMouseEnabled{true};
std::atomic<bool> returnFocusOnMouseChange{true};
std::atomic<bool> dontReturnKeyboardFocusOnMouseMoveSameScreen{false};
std::atomic<bool> hideInactiveCursors{true};
std::atomic<bool> multiKeyboardEnabled{true};
std::atomic<bool> enableLogging{false};
std::atomic<bool> enableScreenSwitchMacro{true};
// Screen-switch, pause and delay settings are read and written by their own rules, outside the
// table.
std::atomic<int32_t> screenSwitchMacroIsAltPlus{DEFAULT_SCREEN_SWITCH_KEY};
std::atomic<bool> enablePauseMacro{true};
std::atomic<int32_t> pauseMacroIsAltShiftPlus{DEFAULT_PAUSE_KEY};
std::atomic<bool> delayedClickMode{false};
std::atomic<int32_t> delayedClickDelayMs{DEFAULT_DELAYED_CLICK_MS};

// Fourteen entries. For example, dont_return_keyboard_focus_touch_same_window can be switched on
// only while both separateMouseAndTouch and returnKeyboardFocus are on.
const BooleanSettingKey BOOLEAN_SETTING_KEYS[14] = {
    {"separate_mouse_and_touch", &separateMouseAndTouch},
    {"return_keyboard_focus_with_mouse", &returnKeyboardFocus, &separateMouseAndTouch},
    {"dont_return_keyboard_focus_touch_same_window", &dontReturnKeyboardFocusOnPenUpSameScreen,
     &separateMouseAndTouch, &returnKeyboardFocus},
    {"instant_keyboard_return_focus", &keyFocusOnPenUp, &separateMouseAndTouch, &returnKeyboardFocus},
    {"confine_mouse_to_current_screen", &confineMouseToCurrentScreen},
    {"open_on_current_work_screen", &openOnCurrentWorkScreen},
    {"enabled_at_startup", &enabledAtStartup},
    {"check_for_updates", &checkForUpdates},
    {"multi_mouse_enabled", &multiMouseEnabled},
    {"return_focus_on_mouse_change", &returnFocusOnMouseChange, &multiMouseEnabled},
    {"dont_return_keyboard_focus_mouse_same_window", &dontReturnKeyboardFocusOnMouseMoveSameScreen,
     &multiMouseEnabled, &returnFocusOnMouseChange},
    {"hide_inactive_cursors", &hideInactiveCursors, &multiMouseEnabled},
    {"multi_keyboard_enabled", &multiKeyboardEnabled},
    {"enable_logging", &enableLogging},
};

std::mutex persistedTablesMutex;

// The log file sits in the same APPDATA\Quorvane folder; the writer creates the folder before
// saving.
std::string settingsFilePath() {
    return getEnv("APPDATA") + "\\Quorvane\\CONFIG.ini";
}
