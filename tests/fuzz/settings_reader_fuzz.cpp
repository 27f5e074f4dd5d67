// Any text at all must be read without a crash, a hang or undefined
// behaviour, and what the writer then makes of the result must read back to
// the same state (after the losses the file format accepts).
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

// What a write does not keep: a benchmark of exactly 1.0, the key code of a
// disabled macro and the delay while delayed clicks are off.
SettingsSnapshot withoutUnwrittenValues(SettingsSnapshot s) {
    std::erase_if(s.benchmarks, [](const auto& entry) { return entry.second == 1.0f; });
    const SettingsSnapshot defaults = SettingsSnapshot::loadDefaults();
    if (!s.screenSwitchMacro) {
        s.screenSwitchKey = defaults.screenSwitchKey;
    }
    if (!s.pauseMacro) {
        s.pauseKey = defaults.pauseKey;
    }
    if (!s.delayedClicks) {
        s.delayMs = defaults.delayMs;
    }
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readFresh(std::string(reinterpret_cast<const char*>(data), size));
    // One write and read settles what the format rounds (benchmarks printed
    // with six decimals); from there a round trip must change nothing.
    const SettingsSnapshot settled = readFresh(settingsFileText());
    const SettingsSnapshot roundTrip = readFresh(settingsFileText());
    if (!(roundTrip == withoutUnwrittenValues(settled))) {
        std::cerr << "Round trip changed the settings.\nBefore:" << settled << "\nAfter:" << roundTrip << "\n";
        std::abort();
    }
    return 0;
}
