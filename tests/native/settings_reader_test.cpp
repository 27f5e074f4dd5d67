// The CONFIG.ini reader: each case is a small file and the options and tables
// it must leave behind, read once with LF and once with CR LF line ends.
#include "settings_test_support.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One reader case: `name` labels it in test output and names its instantiation, `text` is the file
// with LF line ends, and `expect` turns a snapshot of the defaults into the state the reader must
// leave. An `expect` that changes nothing means the file must leave every default as it was.
struct ReaderCase {
    const char* name;
    std::string text;
    std::function<void(SettingsSnapshot&)> expect;
};

// GoogleTest finds this overload by argument lookup, so a failing case prints only its name
// instead of the raw bytes of the struct.
void PrintTo(const ReaderCase& c, std::ostream* out) {
    *out << c.name;
}

const ReaderCase READER_CASES[] = {
    {"EmptyFileKeepsDefaults", "", [](SettingsSnapshot&) {}},
    {"EveryOptionAwayFromItsDefault",
     "default_installation_type=MULTI\n"
     "dont_return_keyboard_focus_touch_same_window=OFF\n"
     "instant_keyboard_return_focus=ON\n"
     "confine_mouse_to_current_screen=ON\n"
     "open_on_current_work_screen=ON\n"
     "enabled_at_startup=OFF\n"
     "check_for_updates=OFF\n"
     "dont_return_keyboard_focus_mouse_same_window=ON\n"
     "return_focus_on_mouse_change=OFF\n"
     "hide_inactive_cursors=OFF\n"
     "multi_mouse_enabled=OFF\n"
     "multi_keyboard_enabled=OFF\n"
     "enable_logging=ON\n"
     "return_keyboard_focus_with_mouse=OFF\n"
     "separate_mouse_and_touch=OFF\n"
     "installed_version=210\n"
     "screen_switch_macro_is_alt_plus=87\n"
     "toggle_quorvane_macro_is_alt_plus=OFF\n"
     "delay_touchscreen_input_milliseconds=120\n",
     [](SettingsSnapshot& s) {
         // The MULTI line does two things: it marks an installation type as found and makes it
         // multi.
         s.foundInstallationType = s.installationMulti = true;
         // The file sets each on/off option to the value opposite its default, so flipping every
         // entry of the defaults' map gives the expected map without listing the keys again.
         for (auto& [key, on] : s.options) {
             on = !on;
         }
         // The screen switch macro takes the key code 87. The toggle macro's OFF turns that macro
         // off.
         s.screenSwitchKey = 87;
         s.pauseMacro = false;
         // A numeric delay line does two things: it switches delayed clicks on and sets the delay,
         // here to 120 ms.
         s.delayedClicks = true;
         s.delayMs = 120;
     }},
    {"KeysAndValuesIgnoreCaseAndOuterBlanks",
     "  ENABLE_LOGGING = On  \n  Confine_Mouse_To_Current_Screen=oN\nDefault_Installation_Type =  Multi\n",
     [](SettingsSnapshot& s) {
         // Keys match whatever their case, values are read whatever their case, and the blanks
         // around both are trimmed, so "  ENABLE_LOGGING = On  " sets enable_logging.
         s.options["enable_logging"] = true;
         s.options["confine_mouse_to_current_screen"] = true;
         s.foundInstallationType = s.installationMulti = true;
     }},
    {"OnlyBlanksAreTrimmedAroundKeysAndValues", "enable_logging\t=on\nconfine_mouse_to_current_screen=o n\n",
     [](SettingsSnapshot&) {}},
    {"CommentsAndUnknownLinesChangeNothing",
     "# enable_logging=on\n   # confine_mouse_to_current_screen=on\nopen_on_current_work_screen=on # really\n"
     "unknown_key=on\nwords without equals\n=on\nenable_logging\nenabled_at_startup=yes\n"
     "*** Keyboard Assignments ***\n# Keyboard: commented\n*** End Keyboard Assignments ***\n",
     [](SettingsSnapshot&) {}},
    {"DependantBeforeItsParentIsHonoured", "instant_keyboard_return_focus=ON\nseparate_mouse_and_touch=OFF\n",
     [](SettingsSnapshot& s) {
         // The dependant is read while its parent is still at its default, which is on. It stays
         // ON even though the parent goes OFF on the next line.
         s.options["instant_keyboard_return_focus"] = true;
         s.options["separate_mouse_and_touch"] = false;
     }},
    {"DependantAfterItsParentWentOffCanOnlyGoOff",
     "separate_mouse_and_touch=OFF\ninstant_keyboard_return_focus=ON\ndont_return_keyboard_focus_touch_same_window=OFF\n"
     "multi_mouse_enabled=OFF\ndont_return_keyboard_focus_mouse_same_window=ON\nhide_inactive_cursors=OFF\n",
     [](SettingsSnapshot& s) {
         // Once separate_mouse_and_touch is OFF, its dependants' ON lines are dropped and their
         // OFF lines still hold. So instant_keyboard_return_focus stays at its default, while the
         // touch same-window option goes off. The same holds after multi_mouse_enabled=OFF for the
         // mouse same-window option and hide_inactive_cursors.
         s.options["separate_mouse_and_touch"] = false;
         s.options["dont_return_keyboard_focus_touch_same_window"] = false;
         s.options["multi_mouse_enabled"] = false;
         s.options["hide_inactive_cursors"] = false;
     }},
    {"EveryParentOfADependantMustBeOn",
     "return_focus_on_mouse_change=OFF\ndont_return_keyboard_focus_mouse_same_window=ON\n"
     "hide_inactive_cursors=OFF\nhide_inactive_cursors=ON\n",
     [](SettingsSnapshot& s) { s.options["return_focus_on_mouse_change"] = false; }},
    {"MacroKeyAbove255FallsBackToItsDefault",
     "screen_switch_macro_is_alt_plus=300\ntoggle_quorvane_macro_is_alt_plus=2147483647\n", [](SettingsSnapshot&) {}},
    {"MacroOffKeepsALaterKeyCode", "screen_switch_macro_is_alt_plus=OFF\nscreen_switch_macro_is_alt_plus=87\n",
     [](SettingsSnapshot& s) {
         // OFF switches the macro off. The later 87 only sets the key code and leaves the macro
         // off.
         s.screenSwitchMacro = false;
         s.screenSwitchKey = 87;
     }},
    {"MacroValuesThatAreNotAKeyCodeChangeNothing",
     "screen_switch_macro_is_alt_plus=\nscreen_switch_macro_is_alt_plus=Q\nscreen_switch_macro_is_alt_plus=-5\n"
     "screen_switch_macro_is_alt_plus=+5\ntoggle_quorvane_macro_is_alt_plus=2147483648\n"
     "toggle_quorvane_macro_is_alt_plus=99999999999999999999\ntoggle_quorvane_macro_is_alt_plus=8 4\n",
     [](SettingsSnapshot&) {}},
    {"MacroKeyCodeWithLeadingZeros", "toggle_quorvane_macro_is_alt_plus=0000000000000000000087\n",
     [](SettingsSnapshot& s) { s.pauseKey = 87; }},
    {"DelayOnTakesTheDefaultDelay", "delay_touchscreen_input_milliseconds=400\ndelay_touchscreen_input_milliseconds=On\n",
     [](SettingsSnapshot& s) { s.delayedClicks = true; }},
    {"DelayOfZeroSwitchesDelayedClicksOn", "delay_touchscreen_input_milliseconds=0\n",
     [](SettingsSnapshot& s) {
         // Zero counts as a number, so delayed clicks go on with no delay at all.
         s.delayedClicks = true;
         s.delayMs = 0;
     }},
    {"DelayOffKeepsTheDelay", "delay_touchscreen_input_milliseconds=200\ndelay_touchscreen_input_milliseconds=off\n",
     [](SettingsSnapshot& s) { s.delayMs = 200; }},
    {"DelayThatIsNotANumberChangesNothing",
     "delay_touchscreen_input_milliseconds=\ndelay_touchscreen_input_milliseconds=fast\n"
     "delay_touchscreen_input_milliseconds=2147483648\ndelay_touchscreen_input_milliseconds=-1\n",
     [](SettingsSnapshot&) {}},
    {"AnyInstallationTypeCountsAsChosen", "default_installation_type=\n",
     [](SettingsSnapshot& s) { s.foundInstallationType = true; }},
    {"InstallationTypeOtherThanMultiIsClassic", "default_installation_type=MULTI\ndefault_installation_type=tablet\n",
     [](SettingsSnapshot& s) { s.foundInstallationType = true; }},
    {"KeyboardSection",
     "installed_version=210\n*** Keyboard Assignments ***\n"
     "is window-assigned\nassigned to mouse: orphan\n"
     "Keyboard: kb-mouse\nassigned to mouse:   \\\\?\\HID#mouse1  \nis window-assigned\n"
     "Keyboard: kb-window\nis non-assigned\nis window-assigned\n"
     "Keyboard: kb-none\nis non-assigned\n"
     "Keyboard:\nis window-assigned\n"
     "enable_logging=ON\n"
     "*** End Keyboard Assignments ***\n",
     [](SettingsSnapshot& s) {
         // Lines only attach to the keyboard named above them. The orphan lines before any name
         // and the nameless "Keyboard:" entry are dropped, and the mouse name is trimmed. For
         // kb-window, the later "is window-assigned" replaces "is non-assigned". The
         // enable_logging line inside this section is not read as an option.
         s.keyboards = {{"kb-mouse", "\\\\?\\HID#mouse1"}, {"kb-window", "window"}, {"kb-none", "none"}};
     }},
    {"UnterminatedKeyboardSectionSwallowsTheRest",
     "*** Keyboard Assignments ***\nKeyboard: k\nis non-assigned\nenable_logging=on\n*** Mouse Settings ***\n"
     "Mouse: m\nspeed benchmark: 2.0\n",
     [](SettingsSnapshot& s) { s.keyboards = {{"k", "none"}}; }},
    {"MouseSection",
     "installed_version=210\n*** Mouse Settings ***\n"
     "speed benchmark: 2.0\nmonitor: MONITOR-ORPHAN\n"
     "Mouse: low\nspeed benchmark: 0.05\n"
     "Mouse: lowest-taken\nspeed benchmark: 0.051\n"
     "Mouse: highest-taken\nspeed benchmark: 29.9\nmonitor:  MONITOR-1 \n"
     "Mouse: high\nspeed benchmark: 30\n"
     "Mouse: words\nspeed benchmark: fast\nspeed benchmark: 1e999\nspeed benchmark: nan\n"
     "Mouse: home-only\nmonitor: MONITOR-2\nenable_logging=ON\n"
     "*** End Mouse Settings ***\n",
     [](SettingsSnapshot& s) {
         // Only benchmarks strictly between the two bounds are kept: 0.05 and 30 are dropped,
         // while 0.051 and 29.9 are kept. "fast", 1e999, nan and the orphan before any mouse are
         // dropped too.
         s.benchmarks = {{"lowest-taken", 0.051f}, {"highest-taken", 29.9f}};
         // A monitor line gives a home monitor, trimmed, to the mouse above it, even one with no
         // benchmark. enable_logging inside this section stays at its default.
         s.homeMonitors = {{"highest-taken", "MONITOR-1"}, {"home-only", "MONITOR-2"}};
     }},
    {"HidSectionLinesAreAlsoKeys",
     "installed_version=210\n*** HID Touch Device to Monitor Associations ***\n"
     "monitor: MONITOR-ORPHAN\n"
     "HID Device: \\\\?\\HID#touch1\nmonitor: MONITOR-1\n"
     "HID Device: touch2\nmonitor: MONITOR-2\nmonitor: MONITOR-3\n"
     "enable_logging=ON\n"
     "*** End HID Touch Device to Monitor Associations ***\n"
     "monitor: MONITOR-4\n",
     [](SettingsSnapshot& s) {
         // A later monitor line for the same device replaces the earlier one, so touch2 ends on
         // MONITOR-3. The orphan line and the line after the end marker are dropped. Unlike the
         // keyboard and mouse sections, enable_logging inside is read as an option.
         s.touchMonitors = {{"\\\\?\\HID#touch1", "MONITOR-1"}, {"touch2", "MONITOR-3"}};
         s.options["enable_logging"] = true;
     }},
    {"MonitorInfoSection",
     "installed_version=210\n*** Monitor Info ***\n"
     "monitor: ABCDE #1\nmonitor: ABCDEF #65\nmonitor: ABCDEF #0\nmonitor: ABCDEF #-1\n"
     "monitor: ABCDEF #99999999999\nmonitor: ABCDEF #\nmonitor: ABCDEF\nmonitor: ABCDEF 3\n"
     "monitor: ABCDEF  #3\nmonitor: MONITOR-Y # 64\nmonitor: MONITOR-Z #1\nmonitor:MONITOR-Z #x\n"
     "monitor: MONITOR-X #X\nmonitor: MONITOR-Z #1\n"
     "enable_logging=ON\n"
     "*** End Monitor Info ***\n"
     "monitor: MONITOR-W #2\n",
     [](SettingsSnapshot& s) {
         // Five entries are kept, in file order and with duplicates. A value after '#' that is not
         // a number ("x", "X") is kept as 0, and "# 64" is read as 64. None of the ABCDE or ABCDEF
         // lines is kept, whatever follows the name.
         s.monitorOrder = {{"MONITOR-Y", 64}, {"MONITOR-Z", 1}, {"MONITOR-Z", 0}, {"MONITOR-X", 0}, {"MONITOR-Z", 1}};
         s.options["enable_logging"] = true;
     }},
    {"UnterminatedMonitorInfoSectionStillTakesKeys",
     "installed_version=210\n*** Monitor Info ***\nmonitor: MONITOR-1 #2\nenable_logging=ON\n",
     [](SettingsSnapshot& s) {
         // With no end marker the section runs to the end of the file, yet the key line inside is
         // still read as an option.
         s.monitorOrder = {{"MONITOR-1", 2}};
         s.options["enable_logging"] = true;
     }},
    {"WithoutInstalledVersionMonitorIdsAreDropped",
     "default_installation_type=CLASSIC\n"
     "*** Keyboard Assignments ***\nKeyboard: k\nassigned to mouse: m\n*** End Keyboard Assignments ***\n"
     "*** Mouse Settings ***\nMouse: m\nspeed benchmark: 2.5\nmonitor: MONITOR-1\n*** End Mouse Settings ***\n"
     "*** HID Touch Device to Monitor Associations ***\nHID Device: touch\nmonitor: MONITOR-1\n"
     "*** End HID Touch Device to Monitor Associations ***\n"
     "*** Monitor Info ***\nmonitor: MONITOR-1 #1\n*** End Monitor Info ***\n",
     [](SettingsSnapshot& s) {
         // With no installed_version line, every monitor entry is dropped: the mouse's home
         // monitor, the touch device's monitor and the monitor order. The keyboard assignment and
         // the benchmark are kept.
         s.foundInstallationType = true;
         s.keyboards = {{"k", "m"}};
         s.benchmarks = {{"m", 2.5f}};
     }},
    {"InstalledVersionCountsOnlyFromItsLineOn",
     "*** Monitor Info ***\nmonitor: MONITOR-1 #1\ninstalled_version=210\nmonitor: MONITOR-2 #2\n",
     [](SettingsSnapshot& s) { s.monitorOrder = {{"MONITOR-2", 2}}; }},
};

// The reader writes program-wide settings, so each case starts from the defaults, whatever an
// earlier test left behind.
class SettingsReader : public testing::TestWithParam<ReaderCase> {
protected:
    void SetUp() override { SettingsSnapshot::loadDefaults().apply(); }
};

// The expected snapshot is built once. The file is then read twice, as written and with CR LF, and
// the defaults are reset before each read so the second read never starts from the first one's
// result. The streamed label names the line ending that failed.
TEST_P(SettingsReader, ProducesTheExpectedSettingsAndTables) {
    SettingsSnapshot expected = SettingsSnapshot::loadDefaults();
    GetParam().expect(expected);
    for (const std::string& text : {GetParam().text, withCrLf(GetParam().text)}) {
        SettingsSnapshot::loadDefaults().apply();
        parseSettings(text);
        EXPECT_EQ(SettingsSnapshot::current(), expected) << (text.find('\r') != std::string::npos ? "CR LF" : "LF");
    }
}

// Each instantiation is named after its case, so every name must be unique and use only characters
// GoogleTest accepts in test names.
INSTANTIATE_TEST_SUITE_P(Cases, SettingsReader, testing::ValuesIn(READER_CASES),
                         [](const testing::TestParamInfo<ReaderCase>& info) { return std::string(info.param.name); });

// The reader starts every run from "no choice made", whatever the program
// held before; everything else it only changes where the file says so.
TEST(SettingsReaderStart, ForgetsAnEarlierInstallationChoiceButKeepsTheRest) {
    // These values are written straight into the settings before the read. The installation choice
    // must come back unmade, while enable_logging and the keyboard assignment, which the file
    // never mentions, must survive.
    SettingsSnapshot::loadDefaults().apply();
    foundDefaultInstallationType = true;
    defaultInstallationMulti = true;
    enableLogging = true;
    savedKeyboardAssignments["k"] = "window";
    parseSettings("confine_mouse_to_current_screen=on\n");
    SettingsSnapshot expected = SettingsSnapshot::loadDefaults();
    expected.options["enable_logging"] = true;
    expected.options["confine_mouse_to_current_screen"] = true;
    expected.keyboards = {{"k", "window"}};
    EXPECT_EQ(SettingsSnapshot::current(), expected);
}

}  // namespace
