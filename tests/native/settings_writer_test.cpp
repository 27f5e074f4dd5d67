// The CONFIG.ini writer: exact bytes on disk, round trips through the reader,
// and a replace that never loses the previous file.
#include "settings_test_support.h"

#include "core/utils.h"

#include <gtest/gtest.h>
#include <winsim/desktop.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Every section filled: the three kinds of keyboard entry, a mouse whose
// benchmark is the default 1.0 but which has a home monitor, a monitor kept
// out of the cycle, and a present monitor the user has not ordered yet.
const std::string FULL_LAYOUT =
    "default_installation_type=MULTI\n"
    "separate_mouse_and_touch=ON\n"
    "return_keyboard_focus_with_mouse=ON\n"
    "dont_return_keyboard_focus_touch_same_window=OFF\n"
    "instant_keyboard_return_focus=ON\n"
    "confine_mouse_to_current_screen=ON\n"
    "open_on_current_work_screen=OFF\n"
    "enabled_at_startup=ON\n"
    "check_for_updates=OFF\n"
    "multi_mouse_enabled=ON\n"
    "return_focus_on_mouse_change=ON\n"
    "dont_return_keyboard_focus_mouse_same_window=ON\n"
    "hide_inactive_cursors=OFF\n"
    "multi_keyboard_enabled=ON\n"
    "enable_logging=OFF\n"
    "installed_version=210\n"
    "screen_switch_macro_is_alt_plus=87\n"
    "toggle_quorvane_macro_is_alt_plus=OFF\n"
    "delay_touchscreen_input_milliseconds=120\n"
    "\n"
    "*** Keyboard Assignments ***\n"
    "\n"
    "Keyboard: kbd-A\n"
    "assigned to mouse: mouse-A\n"
    "\n"
    "Keyboard: kbd-B\n"
    "is window-assigned\n"
    "\n"
    "Keyboard: kbd-C\n"
    "is non-assigned\n"
    "\n"
    "*** End Keyboard Assignments ***\n"
    "\n"
    "*** Mouse Settings ***\n"
    "\n"
    "Mouse: mouse-A\n"
    "speed benchmark: 2.500000\n"
    "monitor: MONITOR-ONE\n"
    "\n"
    "Mouse: mouse-B\n"
    "monitor: MONITOR-TWO\n"
    "\n"
    "Mouse: mouse-C\n"
    "speed benchmark: 0.123457\n"
    "\n"
    "*** End Mouse Settings ***\n"
    "\n"
    "*** HID Touch Device to Monitor Associations ***\n"
    "\n"
    "HID Device: touch-A\n"
    "monitor: MONITOR-TWO\n"
    "\n"
    "*** End HID Touch Device to Monitor Associations ***\n"
    "\n"
    "*** Monitor Info ***\n"
    "\n"
    "monitor: MONITOR-ZERO #X\n"
    "monitor: MONITOR-ONE #1\n"
    "monitor: MONITOR-TWO #2\n"
    "monitor: MONITOR-NEW\n"
    "\n"
    "*** End Monitor Info ***\n";

// Defaults, no device known, no monitor present.
const std::string EMPTY_LAYOUT =
    "default_installation_type=CLASSIC\n"
    "separate_mouse_and_touch=ON\n"
    "return_keyboard_focus_with_mouse=ON\n"
    "dont_return_keyboard_focus_touch_same_window=ON\n"
    "instant_keyboard_return_focus=OFF\n"
    "confine_mouse_to_current_screen=OFF\n"
    "open_on_current_work_screen=OFF\n"
    "enabled_at_startup=ON\n"
    "check_for_updates=ON\n"
    "multi_mouse_enabled=ON\n"
    "return_focus_on_mouse_change=ON\n"
    "dont_return_keyboard_focus_mouse_same_window=OFF\n"
    "hide_inactive_cursors=ON\n"
    "multi_keyboard_enabled=ON\n"
    "enable_logging=OFF\n"
    "installed_version=210\n"
    "screen_switch_macro_is_alt_plus=81\n"
    "toggle_quorvane_macro_is_alt_plus=84\n"
    "\n"
    "*** Keyboard Assignments ***\n"
    "\n"
    "*** End Keyboard Assignments ***\n"
    "\n"
    "*** Mouse Settings ***\n"
    "\n"
    "*** End Mouse Settings ***\n"
    "\n"
    "*** HID Touch Device to Monitor Associations ***\n"
    "\n"
    "*** End HID Touch Device to Monitor Associations ***\n"
    "\n"
    "*** Monitor Info ***\n"
    "\n"
    "\n"
    "*** End Monitor Info ***\n";

// A 1920 by 1080 monitor at the origin with the given id. Only its id matters to the writer, which
// uses presence to decide which monitors are listed.
MonitorRects::MonitorInfo presentMonitor(const std::string& id) {
    return {RECT{0, 0, 1920, 1080}, "\\\\.\\DISPLAY", id, 1.0f};
}

// Each test starts from default settings, no mice and no present monitors. monitorRects is
// process-wide, so the real list is saved here and restored in TearDown.
class SettingsWriter : public testing::Test {
protected:
    void SetUp() override {
        winsim::resetKernel();
        SettingsSnapshot::loadDefaults().apply();
        foundDefaultInstallationType = true;
        mouseCount = 0;
        savedMonitors = monitorRects.monitors;
        monitorRects.monitors.clear();
    }
    void TearDown() override { monitorRects.monitors = savedMonitors; }

    fs::path configPath() const { return fs::path(appData.path()) / "Quorvane" / "CONFIG.ini"; }
    fs::path temporaryPath() const { return fs::path(appData.path()) / "Quorvane" / "CONFIG.ini.tmp"; }

    std::string configBytes() const { return fileBytes(configPath()); }

    // Binary mode keeps the CRLF bytes exactly as given, so reads and comparisons see the same
    // bytes.
    void writeConfig(const std::string& bytes) const {
        fs::create_directories(configPath().parent_path());
        std::ofstream(configPath(), std::ios::binary) << bytes;
    }

    // The state FULL_LAYOUT describes, as the running program holds it: the
    // present mouse's live benchmark replaces its stale saved one.
    void holdFullState() {
        SettingsSnapshot s = SettingsSnapshot::loadDefaults();
        // Both flags are set, so the file records MULTI as the chosen installation type.
        s.foundInstallationType = s.installationMulti = true;
        s.options["dont_return_keyboard_focus_touch_same_window"] = false;
        s.options["instant_keyboard_return_focus"] = true;
        s.options["confine_mouse_to_current_screen"] = true;
        s.options["check_for_updates"] = false;
        s.options["dont_return_keyboard_focus_mouse_same_window"] = true;
        s.options["hide_inactive_cursors"] = false;
        s.screenSwitchKey = 87;
        // With the pause macro off, its key 70 is not written: the line reads
        // "toggle_quorvane_macro_is_alt_plus=OFF".
        s.pauseMacro = false;
        s.pauseKey = 70;
        // The delay line appears only in FULL_LAYOUT, where delayed clicks are on with 120 ms.
        s.delayedClicks = true;
        s.delayMs = 120;
        // Listed C, A, B, yet written as kbd-A, kbd-B, kbd-C, so the written order does not follow
        // this listing.
        s.keyboards = {{"kbd-C", "none"}, {"kbd-A", "mouse-A"}, {"kbd-B", "window"}};
        // mouse-B's 1.0 produces no benchmark line, though its home monitor is still written.
        // mouse-C's 0.1234567 is written with six decimals as 0.123457.
        s.benchmarks = {{"mouse-A", 9.0f}, {"mouse-B", 1.0f}, {"mouse-C", 0.1234567f}};
        s.homeMonitors = {{"mouse-A", "MONITOR-ONE"}, {"mouse-B", "MONITOR-TWO"}};
        s.touchMonitors = {{"touch-A", "MONITOR-TWO"}};
        // Order 0 is written as "#X", and 1 and 2 as "#1" and "#2". MONITOR-NEW is present but
        // unordered, so it is written with no number. MONITOR-ZERO is absent yet still listed.
        s.monitorOrder = {{"MONITOR-ZERO", 0}, {"MONITOR-ONE", 1}, {"MONITOR-TWO", 2}};
        s.apply();
        mouseCount = 1;
        mouseNames[0] = "mouse-A";
        // The one present mouse's live benchmark of 2.5 replaces its stored 9.0, giving "speed
        // benchmark: 2.500000".
        mouseSpeedBenchmarks[0] = 2.5f;
        monitorRects.monitors = {presentMonitor("MONITOR-ONE"), presentMonitor("MONITOR-NEW")};
    }

    winsim::ScopedAppData appData;
    std::vector<MonitorRects::MonitorInfo> savedMonitors;
};

TEST_F(SettingsWriter, WritesTheLayoutWithCrLfLineEnds) {
    holdFullState();
    saveSettingsToINI();
    EXPECT_EQ(configBytes(), withCrLf(FULL_LAYOUT));
    // Saving also records the live benchmark as the last saved one.
    EXPECT_EQ(lastSavedMouseBenchmarks.at("mouse-A"), 2.5f);
    // The file is first written to CONFIG.ini.tmp, which must be gone after a successful replace.
    EXPECT_FALSE(fs::exists(temporaryPath()));
}

TEST_F(SettingsWriter, EmptySectionsAndDefaults) {
    // Defaults give CLASSIC, keys 81 and 84, no delay line, and every section empty. The monitor
    // section keeps both of its blank lines.
    saveSettingsToINI();
    EXPECT_EQ(configBytes(), withCrLf(EMPTY_LAYOUT));
}

TEST_F(SettingsWriter, WritesNothingBeforeTheFirstRunChoice) {
    holdFullState();
    foundDefaultInstallationType = false;
    saveSettingsToINI();
    // Not even the program folder is created before the first-run choice.
    EXPECT_FALSE(fs::exists(configPath().parent_path()));
}

// Start-up reads the file, shutdown writes it back: the bytes survive,
// including the home monitor of a mouse whose benchmark is the default, and
// a second write changes nothing.
TEST_F(SettingsWriter, ReadThenWriteKeepsTheExactBytes) {
    monitorRects.monitors = {presentMonitor("MONITOR-ONE"), presentMonitor("MONITOR-NEW")};
    writeConfig(withCrLf(FULL_LAYOUT));
    parseSettings(ReadFile(settingsFilePath()));
    saveSettingsToINI();
    EXPECT_EQ(configBytes(), withCrLf(FULL_LAYOUT));
    // mouse-B's benchmark is the default, yet its home monitor survives the read.
    EXPECT_EQ(mouseResidesOnMonitor.at("mouse-B"), "MONITOR-TWO");

    // A second save of the same state must produce the same bytes.
    saveSettingsToINI();
    EXPECT_EQ(configBytes(), withCrLf(FULL_LAYOUT));
}

TEST_F(SettingsWriter, CommentsAndUnknownLinesAreGoneAfterTheNextWrite) {
    writeConfig(withCrLf("# mine\ndefault_installation_type=classic\nfavourite_colour=blue\n"));
    parseSettings(ReadFile(settingsFilePath()));
    saveSettingsToINI();
    // Comment and unknown lines are not kept, so the rewrite matches a plain default file.
    EXPECT_EQ(configBytes(), withCrLf(EMPTY_LAYOUT));
}

// A failure anywhere between creating the temporary file and replacing
// CONFIG.ini leaves the previous file as it was, and no temporary file.
TEST_F(SettingsWriter, AFailedWriteKeepsThePreviousFile) {
    const std::string previous = withCrLf(EMPTY_LAYOUT);
    holdFullState();
    // One fault per step: opening the temporary file, writing it, closing it, and moving it over
    // CONFIG.ini.
    const winsim::FileFault faults[] = {
        {winsim::FileOp::Open, "CONFIG.ini", ERROR_ACCESS_DENIED},
        {winsim::FileOp::Write, "CONFIG.ini", ERROR_DISK_FULL, 100},
        {winsim::FileOp::Close, "CONFIG.ini", ERROR_DISK_FULL},
        {winsim::FileOp::Move, "CONFIG.ini", ERROR_ACCESS_DENIED},
    };
    for (const winsim::FileFault& fault : faults) {
        SCOPED_TRACE(static_cast<int>(fault.op));
        // The previous file is rewritten before each fault, so every step starts from the same
        // bytes.
        writeConfig(previous);
        winsim::injectFileFault(fault);
        saveSettingsToINI();
        EXPECT_EQ(configBytes(), previous);
        EXPECT_FALSE(fs::exists(temporaryPath()));
    }
    // With no fault injected, the same state is saved in full, so no fault was still pending from
    // the loop.
    saveSettingsToINI();
    EXPECT_EQ(configBytes(), withCrLf(FULL_LAYOUT));
}

TEST_F(SettingsWriter, AFailedFirstWriteLeavesNoFile) {
    // With no previous file, a failed write must leave neither CONFIG.ini nor the temporary file.
    winsim::injectFileFault({winsim::FileOp::Write, "CONFIG.ini", ERROR_DISK_FULL, 100});
    saveSettingsToINI();
    EXPECT_FALSE(fs::exists(configPath()));
    EXPECT_FALSE(fs::exists(temporaryPath()));
}

// The raw-input threads change the persisted tables while another thread
// saves; every table is guarded, so each save writes a whole, readable file.
TEST_F(SettingsWriter, SavesWhileDevicesChangeTheTables) {
    std::atomic<bool> done{false};
    std::thread devices([&] {
        // The loop cycles through 50 names and flips between adding and erasing every 50
        // iterations, so the tables keep growing and shrinking. Each change holds
        // persistedTablesMutex, the same lock the writer takes.
        for (int i = 0; !done; ++i) {
            std::lock_guard tables(persistedTablesMutex);
            const std::string name = "device-" + std::to_string(i % 50);
            if ((i / 50) % 2) {
                savedKeyboardAssignments[name] = "window";
                lastSavedMouseBenchmarks[name] = 2.0f;
                mouseResidesOnMonitor[name] = "MONITOR-ONE";
                hidDeviceDescriptionToMonitorDescriptionMap[name] = "MONITOR-ONE";
            } else {
                savedKeyboardAssignments.erase(name);
                lastSavedMouseBenchmarks.erase(name);
                mouseResidesOnMonitor.erase(name);
                hidDeviceDescriptionToMonitorDescriptionMap.erase(name);
            }
        }
    });
    for (int save = 0; save < 2000; ++save) {
        // settingsFileText builds the text in memory with LF line ends. Ending on the monitor
        // section's closing line shows each build ran to completion.
        ASSERT_TRUE(settingsFileText().ends_with("\n*** End Monitor Info ***\n"));
    }
    saveSettingsToINI();
    // The file on disk has CRLF line ends, so the conversion happens when the file is written.
    EXPECT_TRUE(configBytes().ends_with("\r\n*** End Monitor Info ***\r\n"));
    done = true;
    devices.join();
}

}  // namespace
