// Any text at all must be read without a crash, a hang or undefined
// behaviour, and what the writer then makes of the result must read back to
// the same state, but for what the file format does not keep.
#include "../native/settings_test_support.h"

#include <cstdint>
#include <cstdlib>
#include <iostream>

namespace {

SettingsSnapshot readFresh(const std::string& text) {
    SettingsSnapshot::loadDefaults().apply();
    parseSettings(text);
    return SettingsSnapshot::current();
}

// What the file keeps of a state: the installation choice made; no benchmark
// of exactly 1.0 and the others as printed with six decimals; no key code of
// a disabled macro; no delay while delayed clicks are off; and no option that
// is on while a parent is off (the reader refuses it and keeps the default).
SettingsSnapshot asWritten(SettingsSnapshot s) {
    const SettingsSnapshot defaults = SettingsSnapshot::loadDefaults();
    s.foundInstallationType = true;
    std::erase_if(s.benchmarks, [](const auto& entry) { return entry.second == 1.0f; });
    for (auto& [name, benchmark] : s.benchmarks) {
        benchmark = std::strtof(std::to_string(static_cast<double>(benchmark)).c_str(), nullptr);
    }
    std::erase_if(s.benchmarks, [](const auto& entry) { return !(entry.second > 0.05f && entry.second < 30.0f); });
    if (!s.screenSwitchMacro) {
        s.screenSwitchKey = defaults.screenSwitchKey;
    }
    if (!s.pauseMacro) {
        s.pauseKey = defaults.pauseKey;
    }
    if (!s.delayedClicks) {
        s.delayMs = defaults.delayMs;
    }
    for (const BooleanSettingKey& setting : BOOLEAN_SETTING_KEYS) {
        const auto isOff = [&](const std::atomic<bool>* parent) {
            for (const BooleanSettingKey& other : BOOLEAN_SETTING_KEYS) {
                if (other.global == parent) {
                    return !s.options[other.key];
                }
            }
            return false;
        };
        if (s.options[setting.key] && (isOff(setting.parent) || isOff(setting.grandparent))) {
            s.options[setting.key] = defaults.options.at(setting.key);
        }
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const SettingsSnapshot read = readFresh(std::string(reinterpret_cast<const char*>(data), size));
    const SettingsSnapshot readBack = readFresh(settingsFileText());
    if (!(readBack == asWritten(read))) {
        std::cerr << "The written file reads back differently.\nRead:" << read << "\nRead back:" << readBack << "\n";
        std::abort();
    }
    return 0;
}
