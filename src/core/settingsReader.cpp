// The CONFIG.ini reader. The file may be edited by hand, so the reader is
// tolerant: it trims, ignores case in keys and values, skips comments and
// ignores whatever it does not know, line by line.
#include "core/settings.h"

#include "core/statics.h"
#include "core/utils.h"

#include <cctype>
#include <charconv>
#include <optional>

namespace {

// Includes '\r', so CR LF line ends, as the writer produces, are stripped along with blanks.
const std::string LINE_BLANKS = " \r\n";

// The open block and section of the line-by-line walk. Each name field holds the device whose
// block is open, and each flag marks the section the walk is inside.
struct ReaderState {
    std::string keyboardName;
    std::string mouseName;
    std::string hidDeviceName;
    // Only whether it is empty matters: monitor ids are trusted only from a
    // file that records the version that wrote it.
    std::string installedVersion;
    bool inKeyboard = false;
    bool inMouse = false;
    bool inHid = false;
    bool inMonitor = false;
};

// The prefix lengths passed in are those of the matched prefixes, such as 9 for "Keyboard:" and 18
// for "assigned to mouse:".
std::string restAfter(const std::string& line, size_t prefixLength) {
    std::string rest = line.substr(prefixLength);
    return trimString(rest, LINE_BLANKS);
}

// One or more decimal digits whose value fits a signed 32-bit integer.
std::optional<int32_t> parseDecimal(const std::string& text) {
    if (text.empty() || !isNumeric(text)) {
        return std::nullopt;
    }
    int32_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars rejects a value beyond int32_t, so "4294967296" gives nullopt instead of a
    // wrapped number.
    auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

// Keys and values are compared in lower case: the writer's "ON", "OFF" and "MULTI" match "on",
// "off" and "multi".
std::string lowerCaseTrimmed(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return trimString(text, " ");
}

void readKeyboardLine(const std::string& line, ReaderState& state) {
    if (line.starts_with("Keyboard:")) {
        state.keyboardName = restAfter(line, 9);
        return;
    }
    if (state.keyboardName.empty()) {
        return;
    }
    // Ends the block: any further lines are ignored until the next "Keyboard:". The window and
    // non-assigned lines leave the block open.
    if (line.starts_with("assigned to mouse:")) {
        savedKeyboardAssignments[state.keyboardName] = restAfter(line, 18);
        state.keyboardName.clear();
    } else if (line == "is window-assigned") {
        savedKeyboardAssignments[state.keyboardName] = "window";
    } else if (line == "is non-assigned") {
        savedKeyboardAssignments[state.keyboardName] = "none";
    }
}

void readMouseLine(const std::string& line, ReaderState& state) {
    if (line.starts_with("Mouse:")) {
        state.mouseName = restAfter(line, 6);
        return;
    }
    if (state.mouseName.empty()) {
        return;
    }
    if (line.starts_with("speed benchmark:")) {
        const float benchmark = safeStringToFloat(restAfter(line, 16));
        // Benchmarks outside the open range 0.05 to 30 are dropped, and the mouse keeps whatever
        // entry it already had.
        if (benchmark > 0.05f && benchmark < 30.0f) {
            lastSavedMouseBenchmarks[state.mouseName] = benchmark;
        }
    } else if (line.starts_with("monitor:") && !state.installedVersion.empty()) {
        mouseResidesOnMonitor[state.mouseName] = restAfter(line, 8);
    }
}

void readHidLine(const std::string& line, ReaderState& state) {
    if (line.starts_with("HID Device:")) {
        state.hidDeviceName = restAfter(line, 11);
    } else if (!state.hidDeviceName.empty() && line.starts_with("monitor:")) {
        hidDeviceDescriptionToMonitorDescriptionMap[state.hidDeviceName] = restAfter(line, 8);
    }
}

// "monitor: <id> #<1..64 or X>"; a present monitor written without a number
// stays out of the order until the user gives it one.
void readMonitorLine(const std::string& line) {
    // The caller has matched "monitor:", whose 8 characters are skipped here.
    std::string spec = line.substr(8);
    trimString(spec, " ");
    const size_t blank = spec.find(' ');
    // Ids of five characters or fewer are rejected. "ABCDEF #2" splits at 6 into id "ABCDEF" and
    // tail "#2", giving order 2.
    if (blank == std::string::npos || blank <= 5) {
        return;
    }
    const std::string tail = spec.substr(blank + 1);
    if (tail.empty() || tail[0] != '#') {
        return;
    }
    std::string number = tail.substr(1);
    trimString(number, " ");
    const std::string id = spec.substr(0, blank);
    if (number == "X" || number == "x") {
        monitorOrdering.emplace_back(id, 0);
    } else if (auto order = parseDecimal(number); order && *order >= 1 && *order <= 64) {
        monitorOrdering.emplace_back(id, *order);
    }
}

// A missing parent or grandparent counts as on.
bool parentsOn(const BooleanSettingKey& setting) {
    return (!setting.parent || *setting.parent) && (!setting.grandparent || *setting.grandparent);
}

// "off" applies regardless of the parents. "on" with a parent off leaves the option at its current
// value, and so does any other value.
void applyBoolean(const BooleanSettingKey& setting, const std::string& value) {
    if (value == "off") {
        *setting.global = false;
    } else if (value == "on" && parentsOn(setting)) {
        *setting.global = true;
    }
}

// "off" clears only the enable flag, and a number changes only the key. A key above 255, whether
// read now or already held, falls back to the default: "300" gives 81 for the screen switch.
void applyMacro(const std::string& value, std::atomic<bool>& enabled, std::atomic<int32_t>& key,
                int32_t defaultKey) {
    if (value == "off") {
        enabled = false;
    } else if (auto code = parseDecimal(value)) {
        key = *code;
    }
    if (key > 255) {
        key = defaultKey;
    }
}

void applyDelay(const std::string& value) {
    if (value == "on") {
        delayedClickMode = true;
        delayedClickDelayMs = DEFAULT_DELAYED_CLICK_MS;
    } else if (value == "off") {
        delayedClickMode = false;
    } else if (auto delay = parseDecimal(value)) {
        delayedClickMode = true;
        delayedClickDelayMs = *delay;
    }
}

void readKeyLine(const std::string& line, ReaderState& state) {
    const size_t equals = line.find('=');
    const std::string key = lowerCaseTrimmed(line.substr(0, equals));
    // Without '=' the key and the value are both the whole line, so such a line matches no table
    // value and changes nothing.
    const std::string value = lowerCaseTrimmed(equals == std::string::npos ? line : line.substr(equals + 1));
    for (const BooleanSettingKey& setting : BOOLEAN_SETTING_KEYS) {
        if (key == setting.key) {
            applyBoolean(setting, value);
            return;
        }
    }
    if (key == "screen_switch_macro_is_alt_plus") {
        applyMacro(value, enableScreenSwitchMacro, screenSwitchMacroIsAltPlus, DEFAULT_SCREEN_SWITCH_KEY);
    } else if (key == "toggle_quorvane_macro_is_alt_plus") {
        applyMacro(value, enablePauseMacro, pauseMacroIsAltShiftPlus, DEFAULT_PAUSE_KEY);
    } else if (key == "default_installation_type") {
        // Any value records the first-run choice; only "multi" picks the multi type, and any other
        // value picks classic.
        foundDefaultInstallationType = true;
        defaultInstallationMulti = value == "multi";
    } else if (key == "delay_touchscreen_input_milliseconds") {
        applyDelay(value);
    } else if (key == "installed_version") {
        state.installedVersion = value;
    }
}

// Returns true when the line belongs to the keyboard or mouse section (or
// opens or closes it), so that it is never taken for a key.
bool readDeviceSectionLine(const std::string& line, ReaderState& state) {
    // The keyboard section is checked first. Inside it, every line goes to the keyboard reader, a
    // mouse marker included, until the keyboard end marker.
    if (line == KEYBOARD_SECTION_START || line == KEYBOARD_SECTION_END) {
        state.inKeyboard = line == KEYBOARD_SECTION_START;
    } else if (state.inKeyboard) {
        readKeyboardLine(line, state);
    } else if (line == MOUSE_SECTION_START || line == MOUSE_SECTION_END) {
        state.inMouse = line == MOUSE_SECTION_START;
    } else if (state.inMouse) {
        readMouseLine(line, state);
    } else {
        return false;
    }
    return true;
}

// Lines of the HID and Monitor Info sections, and lines outside every section,
// are offered to the key rule as well.
void readLine(std::string line, ReaderState& state) {
    trimString(line, LINE_BLANKS);
    // Lines starting with '#' are comments, after trimming.
    if (line.empty() || line[0] == '#' || readDeviceSectionLine(line, state)) {
        return;
    }
    if (line == HID_SECTION_START || line == HID_SECTION_END) {
        state.inHid = line == HID_SECTION_START;
        return;
    }
    // HID associations, like monitor ids, are kept only from a file that recorded
    // installed_version earlier.
    if (state.inHid && !state.installedVersion.empty()) {
        readHidLine(line, state);
    }
    if (line == MONITOR_SECTION_START || line == MONITOR_SECTION_END) {
        state.inMonitor = line == MONITOR_SECTION_START;
        return;
    }
    if (state.inMonitor && line.starts_with("monitor:") && !state.installedVersion.empty()) {
        readMonitorLine(line);
    }
    readKeyLine(line, state);
}

}  // namespace

// An empty text reads no lines. A trailing "\n" moves start to the size and ends the loop, so no
// extra empty line is read.
void parseSettings(const std::string& text) {
    // Reset first, so a file without default_installation_type leaves the first-run choice
    // pending.
    foundDefaultInstallationType = false;
    defaultInstallationMulti = false;
    ReaderState state;
    // Held for the whole parse, because the line readers fill the persisted tables as they go.
    std::lock_guard tables(persistedTablesMutex);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        // Each piece excludes its '\n'; any '\r' left at its end is trimmed by readLine.
        readLine(text.substr(start, end - start), state);
        start = end + 1;
    }
}
