// Shared by the settings tests and the reader's fuzz target: the options and
// persisted tables as one comparable value, and a way back to the state of a
// freshly loaded program.
#pragma once

#include "core/settings.h"
#include "core/statics.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Text with every "\n" stored as CR LF, as the files are on disk.
inline std::string withCrLf(const std::string& text) {
    // Each character is copied unchanged except '\n', which becomes the two bytes CR LF, so
    // "a=ON\nb=OFF\n" yields "a=ON\r\nb=OFF\r\n"; a CR that already stands before a newline is
    // kept, giving CR CR LF.
    std::string out;
    for (char c : text) {
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return out;
}

inline std::string fileBytes(const std::filesystem::path& path) {
    // Binary mode stops the library from translating CR LF, so tests compare the exact bytes on
    // disk; a file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The member initialisers are the values a snapshot starts from, and the defaulted == compares
// every member, so one EXPECT_EQ checks the whole settings state; the ordered maps make that
// comparison independent of the order in which entries were added.
struct SettingsSnapshot {
    bool foundInstallationType = false;
    bool installationMulti = false;
    std::map<std::string, bool> options;  // by CONFIG.ini key
    bool screenSwitchMacro = true;
    int32_t screenSwitchKey = DEFAULT_SCREEN_SWITCH_KEY;
    bool pauseMacro = true;
    int32_t pauseKey = DEFAULT_PAUSE_KEY;
    bool delayedClicks = false;
    int32_t delayMs = DEFAULT_DELAYED_CLICK_MS;
    std::map<std::string, std::string> keyboards;
    std::map<std::string, float> benchmarks;
    std::map<std::string, std::string> homeMonitors;
    std::map<std::string, std::string> touchMonitors;
    std::vector<std::pair<std::string, int>> monitorOrder;

    bool operator==(const SettingsSnapshot&) const = default;

    // Copies each setting global into a fresh snapshot; the touch-monitor table and the monitor
    // ordering are copied through iterator ranges into the snapshot's own container types, so
    // comparison and printing do not depend on the globals' container types.
    static SettingsSnapshot current() {
        SettingsSnapshot s;
        s.foundInstallationType = foundDefaultInstallationType;
        s.installationMulti = defaultInstallationMulti;
        // Only keys listed in BOOLEAN_SETTING_KEYS are read, so the options map of a current
        // snapshot holds exactly those keys.
        for (const BooleanSettingKey& setting : BOOLEAN_SETTING_KEYS) {
            s.options[setting.key] = *setting.global;
        }
        s.screenSwitchMacro = enableScreenSwitchMacro;
        s.screenSwitchKey = screenSwitchMacroIsAltPlus;
        s.pauseMacro = enablePauseMacro;
        s.pauseKey = pauseMacroIsAltShiftPlus;
        s.delayedClicks = delayedClickMode;
        s.delayMs = delayedClickDelayMs;
        s.keyboards = savedKeyboardAssignments;
        s.benchmarks = lastSavedMouseBenchmarks;
        s.homeMonitors = mouseResidesOnMonitor;
        s.touchMonitors = {hidDeviceDescriptionToMonitorDescriptionMap.begin(),
                           hidDeviceDescriptionToMonitorDescriptionMap.end()};
        s.monitorOrder = {monitorOrdering.begin(), monitorOrdering.end()};
        return s;
    }

    // The values every option has when the program is loaded.
    static SettingsSnapshot loadDefaults() {
        // Only the options are set; the macros, delay, installation flags and tables keep the
        // member initialisers, so every table is empty and no installation type is found.
        SettingsSnapshot s;
        // apply() reads each option with at(), which throws std::out_of_range for a key missing
        // here, so this list has to name every key in BOOLEAN_SETTING_KEYS.
        s.options = {
            {"separate_mouse_and_touch", true},
            {"return_keyboard_focus_with_mouse", true},
            {"dont_return_keyboard_focus_touch_same_window", true},
            {"instant_keyboard_return_focus", false},
            {"confine_mouse_to_current_screen", false},
            {"open_on_current_work_screen", false},
            {"enabled_at_startup", true},
            {"check_for_updates", true},
            {"multi_mouse_enabled", true},
            {"return_focus_on_mouse_change", true},
            {"dont_return_keyboard_focus_mouse_same_window", false},
            {"hide_inactive_cursors", true},
            {"multi_keyboard_enabled", true},
            {"enable_logging", false},
        };
        return s;
    }

    // Writes every field back into the globals, the reverse of current(); an option key that is
    // not in BOOLEAN_SETTING_KEYS is ignored, and a missing one throws.
    void apply() const {
        foundDefaultInstallationType = foundInstallationType;
        defaultInstallationMulti = installationMulti;
        for (const BooleanSettingKey& setting : BOOLEAN_SETTING_KEYS) {
            *setting.global = options.at(setting.key);
        }
        enableScreenSwitchMacro = screenSwitchMacro;
        screenSwitchMacroIsAltPlus = screenSwitchKey;
        enablePauseMacro = pauseMacro;
        pauseMacroIsAltShiftPlus = pauseKey;
        delayedClickMode = delayedClicks;
        delayedClickDelayMs = delayMs;
        savedKeyboardAssignments = keyboards;
        lastSavedMouseBenchmarks = benchmarks;
        mouseResidesOnMonitor = homeMonitors;
        hidDeviceDescriptionToMonitorDescriptionMap = {touchMonitors.begin(), touchMonitors.end()};
        monitorOrdering = {monitorOrder.begin(), monitorOrder.end()};
    }
};

// GoogleTest uses this to print both sides of a failed snapshot comparison: one indented line per
// field or table entry, with bools shown as 1 or 0.
inline std::ostream& operator<<(std::ostream& out, const SettingsSnapshot& s) {
    out << "\n  installation type found " << s.foundInstallationType << ", multi " << s.installationMulti;
    for (const auto& [key, on] : s.options) {
        out << "\n  " << key << " " << on;
    }
    out << "\n  screen switch macro " << s.screenSwitchMacro << " key " << s.screenSwitchKey << "\n  pause macro "
        << s.pauseMacro << " key " << s.pauseKey << "\n  delayed clicks " << s.delayedClicks << " " << s.delayMs
        << " ms";
    for (const auto& [name, value] : s.keyboards) {
        out << "\n  keyboard [" << name << "] -> [" << value << "]";
    }
    for (const auto& [name, value] : s.benchmarks) {
        out << "\n  benchmark [" << name << "] " << value;
    }
    for (const auto& [name, value] : s.homeMonitors) {
        out << "\n  home monitor [" << name << "] -> [" << value << "]";
    }
    for (const auto& [name, value] : s.touchMonitors) {
        out << "\n  touch device [" << name << "] -> [" << value << "]";
    }
    for (const auto& [id, order] : s.monitorOrder) {
        out << "\n  monitor [" << id << "] #" << order;
    }
    return out;
}
