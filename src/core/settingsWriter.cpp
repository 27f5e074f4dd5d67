// The CONFIG.ini writer: the whole file from the options and the persisted
// tables, written so that a failure never costs the previous file.
#include "core/settings.h"

#include "core/statics.h"
#include "core/utils.h"
#include "input/deviceTables.h"
#include "input/rawMouse.h"
#include "input/screens.h"
#include "input/touchAssociation.h"

#include <windows.h>
#include <direct.h>

#include <algorithm>
#include <set>

namespace {

void appendKeyLine(std::string& text, const std::string& key, const std::string& value) {
    text += key + "=" + value + "\n";
}

std::string macroValue(bool enabled, int32_t key) {
    return enabled ? std::to_string(key) : "OFF";
}

void appendKeyLines(std::string& text) {
    appendKeyLine(text, "default_installation_type", defaultInstallationMulti ? "MULTI" : "CLASSIC");
    for (const BooleanSettingKey& setting : BOOLEAN_SETTING_KEYS) {
        appendKeyLine(text, setting.key, *setting.global ? "ON" : "OFF");
    }
    appendKeyLine(text, "installed_version", APP_VERSION);
    appendKeyLine(text, "screen_switch_macro_is_alt_plus",
                  macroValue(enableScreenSwitchMacro, screenSwitchMacroIsAltPlus));
    appendKeyLine(text, "toggle_quorvane_macro_is_alt_plus", macroValue(enablePauseMacro, pauseMacroIsAltShiftPlus));
    if (delayedClickMode) {
        appendKeyLine(text, "delay_touchscreen_input_milliseconds", std::to_string(delayedClickDelayMs));
    }
}

void appendKeyboardEntries(std::string& text) {
    for (const auto& [keyboard, assignment] : savedKeyboardAssignments) {
        text += "\nKeyboard: " + keyboard + "\n";
        if (assignment == "window") {
            text += "is window-assigned\n";
        } else if (assignment == "none") {
            text += "is non-assigned\n";
        } else {
            text += "assigned to mouse: " + assignment + "\n";
        }
    }
}

// One block per mouse that has a benchmark or a home monitor: a mouse with the
// default benchmark of exactly 1.0 has no benchmark line, and must still keep
// its home monitor.
void appendMouseEntries(std::string& text) {
    std::set<std::string> names;
    for (const auto& entry : lastSavedMouseBenchmarks) {
        names.insert(entry.first);
    }
    for (const auto& entry : mouseResidesOnMonitor) {
        names.insert(entry.first);
    }
    for (const std::string& name : names) {
        text += "\nMouse: " + name + "\n";
        auto benchmark = lastSavedMouseBenchmarks.find(name);
        if (benchmark != lastSavedMouseBenchmarks.end() && benchmark->second != 1.0f) {
            text += "speed benchmark: " + std::to_string(static_cast<double>(benchmark->second)) + "\n";
        }
        auto home = mouseResidesOnMonitor.find(name);
        if (home != mouseResidesOnMonitor.end()) {
            text += "monitor: " + home->second + "\n";
        }
    }
}

void appendHidEntries(std::string& text) {
    for (const auto& [device, monitorId] : hidDeviceDescriptionToMonitorDescriptionMap) {
        text += "\nHID Device: " + device + "\nmonitor: " + monitorId + "\n";
    }
}

// Taken on its own, so that the screen table's lock is never held together
// with the persisted tables' lock.
std::vector<std::string> presentMonitorIds() {
    std::lock_guard screenTable(screenTableMutex);
    std::vector<std::string> ids;
    for (const MonitorRects::MonitorInfo& monitor : monitorRects.monitors) {
        ids.push_back(monitor.monitorId);
    }
    return ids;
}

// The saved order first, then the present monitors that have no place in it,
// without a number, for the user to fill in.
void appendMonitorLines(std::string& text, const std::vector<std::string>& presentIds) {
    for (const auto& [monitorId, order] : monitorOrdering) {
        text += "\nmonitor: " + monitorId + (order > 0 ? " #" + std::to_string(order) : " #X");
    }
    for (const std::string& id : presentIds) {
        const bool ordered = std::any_of(monitorOrdering.begin(), monitorOrdering.end(),
                                         [&](const auto& pair) { return pair.first == id; });
        if (!ordered) {
            text += "\nmonitor: " + id;
        }
    }
}

// The saved benchmarks always hold the live benchmark of every present mouse,
// beside those of absent mice.
void mergeLiveBenchmarks() {
    const int count = std::clamp(static_cast<int>(mouseCount), 0, MAX_MICE);
    for (int mouse = 0; mouse < count; ++mouse) {
        lastSavedMouseBenchmarks[mouseNames[mouse]] = mouseSpeedBenchmarks[mouse];
    }
}

std::string withCrLf(const std::string& text) {
    std::string bytes;
    bytes.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') {
            bytes += '\r';
        }
        bytes += c;
    }
    return bytes;
}

bool writeAll(HANDLE file, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        done += written;
    }
    return true;
}

// The new content goes to a temporary file beside the target, which replaces
// the target only once it is complete and closed: a crash, a kill or a full
// disk at any point leaves the previous file intact.
void replaceFile(const std::string& path, const std::string& bytes) {
    const std::string temporary = path + ".tmp";
    HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    const bool written = writeAll(file, bytes) && FlushFileBuffers(file);
    const bool closed = CloseHandle(file);
    if (!written || !closed ||
        !MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileA(temporary.c_str());
    }
}

}  // namespace

std::string settingsFileText() {
    const std::vector<std::string> presentIds = presentMonitorIds();
    std::string text;
    appendKeyLines(text);
    text += "\n";
    std::lock_guard tables(persistedTablesMutex);
    text += std::string(KEYBOARD_SECTION_START) + "\n";
    appendKeyboardEntries(text);
    text += "\n" + std::string(KEYBOARD_SECTION_END) + "\n\n" + MOUSE_SECTION_START + "\n";
    appendMouseEntries(text);
    text += "\n" + std::string(MOUSE_SECTION_END) + "\n\n" + HID_SECTION_START + "\n";
    appendHidEntries(text);
    text += "\n" + std::string(HID_SECTION_END) + "\n\n" + MONITOR_SECTION_START + "\n";
    appendMonitorLines(text, presentIds);
    text += "\n\n" + std::string(MONITOR_SECTION_END) + "\n";
    return text;
}

void saveSettingsToINI() {
    if (!foundDefaultInstallationType) {
        return;
    }
    std::lock_guard file(fileMutex);
    lastCheckedForBenchmarkSaveNeeded = getTimeMillis();
    // Both refreshes take persistedTablesMutex themselves.
    updateMouseMonitorAssignments();
    populateHidDeviceDescriptionToMonitorDescriptionMap();
    {
        std::lock_guard tables(persistedTablesMutex);
        mergeLiveBenchmarks();
    }
    const std::string bytes = withCrLf(settingsFileText());
    const std::string folder = getEnv("APPDATA") + "\\Quorvane";
    _mkdir(folder.c_str());
    replaceFile(folder + "\\CONFIG.ini", bytes);
}
