#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// The user's options. Written by the settings reader, the first-run window and
// the settings window, read by the hooks and the raw-input threads, hence
// atomic.
extern std::atomic<bool> foundDefaultInstallationType;  // the first-run choice has been made
extern std::atomic<bool> defaultInstallationMulti;
extern std::atomic<bool> separateMouseAndTouch;
extern std::atomic<bool> returnKeyboardFocus;
extern std::atomic<bool> dontReturnKeyboardFocusOnPenUpSameScreen;
extern std::atomic<bool> keyFocusOnPenUp;
extern std::atomic<bool> confineMouseToCurrentScreen;
extern std::atomic<bool> openOnCurrentWorkScreen;
extern std::atomic<bool> enabledAtStartup;
extern std::atomic<bool> checkForUpdates;
extern std::atomic<bool> multiMouseEnabled;
extern std::atomic<bool> returnFocusOnMouseChange;
extern std::atomic<bool> dontReturnKeyboardFocusOnMouseMoveSameScreen;
extern std::atomic<bool> hideInactiveCursors;
extern std::atomic<bool> multiKeyboardEnabled;
extern std::atomic<bool> enableLogging;
extern std::atomic<bool> enableScreenSwitchMacro;
extern std::atomic<int32_t> screenSwitchMacroIsAltPlus;  // virtual-key code, Alt + key
extern std::atomic<bool> enablePauseMacro;
extern std::atomic<int32_t> pauseMacroIsAltShiftPlus;    // virtual-key code, Alt + Shift + key
extern std::atomic<bool> delayedClickMode;
extern std::atomic<int32_t> delayedClickDelayMs;

constexpr int32_t DEFAULT_SCREEN_SWITCH_KEY = 81;  // Q
constexpr int32_t DEFAULT_PAUSE_KEY = 84;          // T
constexpr int32_t DEFAULT_DELAYED_CLICK_MS = 50;

// An on/off option as it appears in CONFIG.ini. An option with parents is
// switched on by the file only while all its parents are already on.
struct BooleanSettingKey {
    const char* key;
    std::atomic<bool>* global;
    std::atomic<bool>* parent = nullptr;
    std::atomic<bool>* grandparent = nullptr;
};
// In the order of the file, every parent before its dependants.
extern const BooleanSettingKey BOOLEAN_SETTING_KEYS[14];

// The marker lines that open and close the four sections of CONFIG.ini.
constexpr const char* KEYBOARD_SECTION_START = "*** Keyboard Assignments ***";
constexpr const char* KEYBOARD_SECTION_END = "*** End Keyboard Assignments ***";
constexpr const char* MOUSE_SECTION_START = "*** Mouse Settings ***";
constexpr const char* MOUSE_SECTION_END = "*** End Mouse Settings ***";
constexpr const char* HID_SECTION_START = "*** HID Touch Device to Monitor Associations ***";
constexpr const char* HID_SECTION_END = "*** End HID Touch Device to Monitor Associations ***";
constexpr const char* MONITOR_SECTION_START = "*** Monitor Info ***";
constexpr const char* MONITOR_SECTION_END = "*** End Monitor Info ***";

// Guards the persisted tables of core/statics.h that change at run time:
// savedKeyboardAssignments, lastSavedMouseBenchmarks, mouseResidesOnMonitor
// and hidDeviceDescriptionToMonitorDescriptionMap, and the writes of
// mouseNames entries, which the writer reads. Every thread that reads or
// changes one of them holds it; never hold it while calling a function that
// takes it, nor together with screenTableMutex. monitorOrdering is filled and sorted before any other thread
// exists and only read afterwards.
extern std::mutex persistedTablesMutex;

// APPDATA\Quorvane\CONFIG.ini
std::string settingsFilePath();

// Applies the text of CONFIG.ini (as ReadFile returns it) to the options and
// the persisted tables. Runs once, at start-up.
void parseSettings(const std::string& text);

// The whole content of CONFIG.ini for the current state, with "\n" line ends.
std::string settingsFileText();

// Writes CONFIG.ini whole, replacing the old file only once the new content
// is safely on disk. Does nothing before the first-run choice.
void saveSettingsToINI();
