// The settings window as it opens: the window, its controls, fonts, macro
// lists and help tooltips, and how it is opened and brought back.
#include "settings_window_test_support.h"

#include "resource.h"

#include <set>

using settingstest::SettingsWindowTest;

namespace {

// The window is created on a separate thread, so its thread id must differ from the test thread's.
// Of the five frame bits checked, only caption and system menu may be set: no resizing border and
// no minimize or maximize box. The outer size is fixed at 754 by 627 pixels, and the window must
// also take the foreground.
TEST_F(SettingsWindowTest, OpensAsATopmostCaptionedWindowOnItsOwnThread) {
    open();
    const winsim::WindowInfo info = winsim::windowInfo(guiWnd);
    EXPECT_EQ(info.className, SETTINGS_WINDOW_CLASS);
    EXPECT_EQ(info.title, "Quorvane Configurator");
    EXPECT_TRUE(info.visible);
    EXPECT_EQ(info.exStyle & WS_EX_TOPMOST, static_cast<DWORD>(WS_EX_TOPMOST));
    EXPECT_EQ(info.style & (WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
              static_cast<DWORD>(WS_CAPTION | WS_SYSMENU));
    EXPECT_EQ(info.rect.right - info.rect.left, 754);
    EXPECT_EQ(info.rect.bottom - info.rect.top, 627);
    EXPECT_NE(info.threadId, GetCurrentThreadId());
    EXPECT_EQ(winsim::foregroundWindow(), guiWnd.load());
}

TEST_F(SettingsWindowTest, ControlsCarryTheirTextsAndFonts) {
    // With the program paused before opening, the on/off toggle is expected to read "OFF".
    programPaused = true;
    open();
    struct Expected {
        int id;
        const char* text;
        // A height of 0 in the table means the control reports no valid font, as the toggle does.
        int fontHeight;  // 0: no font handed over
    };
    const Expected expected[] = {
        {IDC_STATUS_LABEL, "Active Status:", 19},
        {IDC_HINT, "Hover over the help icons for feature info.", 18},
        {IDC_SEPARATE_MOUSE_AND_TOUCH, "Separate Mouse and Touch", 17},
        {IDC_MULTI_KEYBOARD, "Multi Keyboard Enabled", 17},
        {IDC_ON_OFF_TOGGLE, "OFF", 0},
        {IDC_RESTORE_DEFAULTS, "Restore Defaults", 19},
        {IDC_SAVE_AND_CLOSE, "Save and Close", 19},
        {IDC_ABOUT, "Info / About", 17},
        {IDC_VERSION_LABEL, "V 2.10", 16},
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.id);
        EXPECT_EQ(winsim::windowInfo(control(e.id)).title, e.text);
        const winsim::FontInfo font = winsim::windowFont(control(e.id));
        // A control without a font counts as height 0, so the toggle's row passes without a font.
        // The face is checked only when a font exists, since a missing font has no face.
        EXPECT_EQ(font.valid ? font.height : 0, e.fontHeight);
        if (font.valid) {
            EXPECT_EQ(font.face, "Arial");
        }
    }
    // The web link is not in the table because its font differs: 15 high, bold and underlined. The
    // global hyperLink must hold this same control handle.
    const winsim::FontInfo link = winsim::windowFont(control(IDC_WEB_LINK));
    EXPECT_EQ(link.height, 15);
    EXPECT_EQ(link.weight, FW_BOLD);
    EXPECT_TRUE(link.underline);
    EXPECT_EQ(hyperLink.load(), control(IDC_WEB_LINK));
}

TEST_F(SettingsWindowTest, PicturesAndToggleShowTheirImages) {
    open();
    EXPECT_EQ(winsim::imageInfo(winsim::controlImage(control(IDC_TITLE_PICTURE))).id, IDI_TITLE);
    EXPECT_EQ(winsim::imageInfo(winsim::controlImage(control(IDC_LOGO))).id, IDI_LOGO);
    // Only the first help icon's picture is checked; every help icon's tooltip text is checked
    // further down.
    EXPECT_EQ(winsim::imageInfo(winsim::controlImage(control(HELP_ICONS[0].id))).id, IDI_HELP_MARK);
    EXPECT_EQ(winsim::imageInfo(winsim::controlImage(control(IDC_ON_OFF_TOGGLE))).id, IDB_TOGGLE_RUNNING);
    // Without a pause, the toggle shows the running picture and is ticked.
    EXPECT_TRUE(ticked(IDC_ON_OFF_TOGGLE));
}

TEST_F(SettingsWindowTest, MacroListsHoldNoneAndFortySevenKeys) {
    open();
    const auto monitorSwitch = winsim::windowInfo(control(IDC_SCREEN_SWITCH_MACRO)).items;
    const auto onOff = winsim::windowInfo(control(IDC_PAUSE_MACRO)).items;
    // 48 entries are the "None." entry at index 0 followed by 47 keys, matching options 1 to 47 in
    // the mapping table below.
    ASSERT_EQ(monitorSwitch.size(), 48u);
    ASSERT_EQ(onOff.size(), 48u);
    EXPECT_EQ(monitorSwitch[0], "None.");
    EXPECT_EQ(monitorSwitch[1], "Alt + A");
    // Index 36 reads "Alt + 0"; the mapping table turns option 36 into key code 48 and back.
    EXPECT_EQ(monitorSwitch[36], "Alt + 0");
    EXPECT_EQ(monitorSwitch[47], "Alt + /");
    EXPECT_EQ(onOff[1], "Alt + Shift + A");
    // The second list has the same keys with Shift added. Index 44 reads "Alt + Shift + #", which
    // is option 44, key code 35, in the table.
    EXPECT_EQ(onOff[44], "Alt + Shift + #");
    // Q and T, the defaults, are shown selected.
    EXPECT_EQ(winsim::windowInfo(control(IDC_SCREEN_SWITCH_MACRO)).curSel, 17);
    // Counting from "Alt + A" at index 1, Q sits at 17 and T at 20.
    EXPECT_EQ(winsim::windowInfo(control(IDC_PAUSE_MACRO)).curSel, 20);
}

TEST(SettingsMacroKeys, OptionsAndKeyCodesMapBothWays) {
    // Each pair is checked in both directions. Option 0 pairs with key code 0, so "None."
    // round-trips as well.
    const std::pair<int, int> table[] = {{0, 0},   {1, 65},  {26, 90}, {27, 49}, {35, 57}, {36, 48},
                                         {37, 96}, {38, 45}, {39, 61}, {40, 91}, {41, 93}, {42, 59},
                                         {43, 39}, {44, 35}, {45, 44}, {46, 46}, {47, 47}};
    for (const auto& [option, keyCode] : table) {
        EXPECT_EQ(getKeycodeFromComboOption(option), keyCode) << option;
        EXPECT_EQ(getComboOptionFromKeycode(keyCode), option) << keyCode;
    }
    // CB_ERR, which is what a combo box reports with no selection, and 48, one past the last
    // option, both give key code 0, as does any larger index.
    for (int outside : {CB_ERR, 48, 1000}) {
        EXPECT_EQ(getKeycodeFromComboOption(outside), 0) << outside;
    }
    // A key code with no option, including negatives and codes above the listed ones, falls back
    // to option 0, the "None." entry.
    for (int unlisted : {-1, 1, 97, 122, 200, 255}) {
        EXPECT_EQ(getComboOptionFromKeycode(unlisted), 0) << unlisted;
    }
}

TEST_F(SettingsWindowTest, EveryHelpIconShowsItsTextInATooltip) {
    open();
    for (const HelpIcon& help : HELP_ICONS) {
        EXPECT_EQ(winsim::hoverTip(control(help.id)), *help.text) << help.id;
    }
    // The title picture carries a tooltip of its own besides the help icons.
    EXPECT_EQ(winsim::hoverTip(control(IDC_TITLE_PICTURE)), "v2. 10");

    const std::vector<HWND> tooltips = winsim::windowsOfClass("tooltips_class32");
    // Each tooltip window holds exactly one tool, so 18 windows means 18 hover tips in all. A
    // second tooltip created for the same control would show up here as an extra window.
    ASSERT_EQ(tooltips.size(), 18u);
    for (HWND tooltip : tooltips) {
        const winsim::TooltipInfo info = winsim::tooltipInfo(tooltip);
        ASSERT_EQ(info.tools.size(), 1u);
        EXPECT_EQ(info.maxTipWidth, 300);
        // Tips stay up for 32 seconds and appear 100 ms after the pointer arrives.
        EXPECT_EQ(info.delays.at(TTDT_AUTOPOP), 32000);
        EXPECT_EQ(info.delays.at(TTDT_INITIAL), 100);
        // TTF_SUBCLASS lets each tooltip watch its tool's mouse messages itself, so the window
        // procedure does not need to relay them.
        EXPECT_EQ(info.tools[0].flags & TTF_SUBCLASS, static_cast<UINT>(TTF_SUBCLASS));
        // Parenting each tooltip to the settings window ties its lifetime to that window.
        EXPECT_EQ(GetParent(tooltip), guiWnd.load());
    }
}

// One case: the five stored options to set before opening, and the controls that must then be
// disabled. Every other control in the test's list must be enabled.
struct Enabling : coretest::NamedCase {
    bool separate, touchFocus, multiMouse, mouseFocus, multiKeyboard;
    std::set<int> disabled;
};

class SettingsWindowEnabling : public SettingsWindowTest, public testing::WithParamInterface<Enabling> {};

TEST_P(SettingsWindowEnabling, DependantsAreEnabledExactlyWithTheirParents) {
    const Enabling& c = GetParam();
    separateMouseAndTouch = c.separate;
    returnKeyboardFocus = c.touchFocus;
    multiMouseEnabled = c.multiMouse;
    returnFocusOnMouseChange = c.mouseFocus;
    multiKeyboardEnabled = c.multiKeyboard;
    open();
    const int dependants[] = {IDC_RETURN_FOCUS_ON_TOUCH, IDC_INSTANT_FOCUS_ON_TOUCH, IDC_TOUCH_UNLESS_SAME_MONITOR,
                              IDC_FOCUS_ON_MOUSE_MOVE, IDC_MOUSE_UNLESS_SAME_MONITOR, IDC_HIDE_INACTIVE_POINTERS,
                              IDC_VIEW_ASSIGNMENTS, IDC_ASSIGN_KEYBOARDS, IDC_SEPARATE_MOUSE_AND_TOUCH,
                              IDC_MULTI_MOUSE, IDC_MULTI_KEYBOARD};
    for (int id : dependants) {
        // Exactly: a control missing from the case's set must be enabled, so an extra disabled
        // control fails as surely as a missing one.
        EXPECT_EQ(enabled(id), !c.disabled.contains(id)) << id;
    }
    // A disabled box still shows its stored value. In SeparateOffFocusOn, the return-focus box is
    // disabled yet stays ticked.
    EXPECT_EQ(ticked(IDC_MULTI_MOUSE), c.multiMouse);
    EXPECT_EQ(ticked(IDC_RETURN_FOCUS_ON_TOUCH), c.touchFocus);
}

// Each case turns off one parent option and names the children that must follow it. The case's
// NamedCase string becomes the test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsWindowEnabling,
    testing::Values(Enabling{{"AllOn"}, true, true, true, true, true, {}},
                    // The touch focus boxes follow returnKeyboardFocus, not their grandparent.
                    Enabling{{"SeparateOffFocusOn"}, false, true, true, true, true, {IDC_RETURN_FOCUS_ON_TOUCH}},
                    Enabling{{"TouchFocusOff"},
                             true,
                             false,
                             true,
                             true,
                             true,
                             {IDC_INSTANT_FOCUS_ON_TOUCH, IDC_TOUCH_UNLESS_SAME_MONITOR}},
                    Enabling{{"MultiMouseOnKeyboardOff"},
                             true,
                             true,
                             true,
                             true,
                             false,
                             {IDC_VIEW_ASSIGNMENTS, IDC_ASSIGN_KEYBOARDS}},
                    Enabling{{"MultiKeyboardOnMouseOff"},
                             true,
                             true,
                             false,
                             false,
                             true,
                             {IDC_FOCUS_ON_MOUSE_MOVE, IDC_HIDE_INACTIVE_POINTERS, IDC_MOUSE_UNLESS_SAME_MONITOR,
                              IDC_ASSIGN_KEYBOARDS}}),
    coretest::CaseName());

TEST_F(SettingsWindowTest, StoredKeyOutsideTheListShowsNone) {
    // Key 200 has no option, so the screen-switch list falls back to "None.". The pause list shows
    // "None." because its macro is disabled, even though its key is still the default.
    screenSwitchMacroIsAltPlus = 200;
    enablePauseMacro = false;
    open();
    EXPECT_EQ(winsim::windowInfo(control(IDC_SCREEN_SWITCH_MACRO)).curSel, 0);
    EXPECT_EQ(winsim::windowInfo(control(IDC_PAUSE_MACRO)).curSel, 0);
}

TEST_F(SettingsWindowTest, UpdateNoticeOnlyWhenFoundAndWanted) {
    updateFound = true;
    checkForUpdates = false;
    open();
    // An update was found, but checking for updates is off, so the label carries no notice.
    EXPECT_EQ(winsim::windowInfo(control(IDC_VERSION_LABEL)).title, "V 2.10");
    ASSERT_TRUE(click(IDC_CHECK_FOR_UPDATES));
    EXPECT_TRUE(checkForUpdates);
    // Ticking the box at runtime leaves the label alone. Only reopening after Save and Close shows
    // the notice.
    EXPECT_EQ(winsim::windowInfo(control(IDC_VERSION_LABEL)).title, "V 2.10");  // built once, at opening

    ASSERT_TRUE(click(IDC_SAVE_AND_CLOSE));
    waitForSettingsThreadEnd();
    open();
    EXPECT_EQ(winsim::windowInfo(control(IDC_VERSION_LABEL)).title, "V 2.10 - an update is available");
    // updateFound is process-wide, so it is cleared here for the tests that follow.
    updateFound = false;
}

TEST_F(SettingsWindowTest, NothingOpensBeforeTheFirstRunChoice) {
    foundDefaultInstallationType = false;
    // Before the installation type is chosen, openOrShowGUI starts no thread (the future stays
    // invalid) and creates no window.
    openOrShowGUI();
    EXPECT_FALSE(futConfigurator.valid());
    EXPECT_TRUE(winsim::windowsOfClass(SETTINGS_WINDOW_CLASS).empty());
}

TEST_F(SettingsWindowTest, OpeningAgainOnlyBringsTheHiddenWindowBack) {
    open();
    const HWND first = guiWnd;
    ShowWindow(first, SW_HIDE);
    // With a window already present, a second call shows it again instead of creating another.
    openOrShowGUI();
    EXPECT_TRUE(winsim::windowInfo(first).visible);
    EXPECT_EQ(winsim::windowsOfClass(SETTINGS_WINDOW_CLASS), std::vector<HWND>{first});
}

TEST_F(SettingsWindowTest, OverlappingOpeningsMakeOneWindow) {
    // Two threads call openOrShowGUI at once, as a tray click and a pipe request could. Creation
    // is asynchronous, so the test waits for guiWnd, then calls a third time once the window
    // exists.
    std::thread pipe(openOrShowGUI);  // the pipe listener's "ShowConfig"
    openOrShowGUI();
    pipe.join();
    ASSERT_TRUE(coretest::waitUntil([] { return guiWnd.load() != nullptr; }));
    openOrShowGUI();
    EXPECT_EQ(winsim::windowsOfClass(SETTINGS_WINDOW_CLASS).size(), 1u);
}

TEST_F(SettingsWindowTest, FailedCreationEndsTheThreadAndAllowsAnotherTry) {
    // The next creation of the settings class fails, so the thread has to end by itself, leaving
    // guiWnd null.
    winsim::failNextWindowCreation(SETTINGS_WINDOW_CLASS);
    openOrShowGUI();
    waitForSettingsThreadEnd();
    EXPECT_EQ(guiWnd.load(), nullptr);
    // After the failure, a fresh open must still succeed.
    open();
    EXPECT_NE(guiWnd.load(), nullptr);
}

TEST_F(SettingsWindowTest, ShutdownEndsTheWindowThreadWithoutAnotherMessage) {
    open();
    const HWND window = guiWnd;
    exitOnNextEvent = true;
    // exitOnNextEvent is set first, so the window thread ends while closing without waiting for
    // another message.
    closeSettingsWindowForExit();
    ASSERT_TRUE(coretest::waitUntil([] {
        // wait_for with zero seconds polls the future without blocking, letting waitUntil retry
        // until the thread has returned.
        return futConfigurator.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
    EXPECT_EQ(guiWnd.load(), nullptr);
    EXPECT_FALSE(IsWindow(window));
    // exitOnNextEvent is process-wide, so it is reset for later tests.
    exitOnNextEvent = false;
}

TEST_F(SettingsWindowTest, ClosingReleasesTheWindowsDrawingObjects) {
    // The GDI object count taken before opening must be matched after the window thread ends.
    const int before = winsim::gdiCounts().total();
    open();
    // Pausing and resuming makes the window reload the toggle's picture twice, so a refresh that
    // leaked its old picture would raise the count.
    for (bool paused : {true, false}) {  // each refresh loads the toggle's picture
        programPaused = paused;
        SendMessageA(guiWnd, WM_GUI_NOTIFY, GUI_NOTIFY_PAUSE_CHANGED, 0);
    }
    ASSERT_TRUE(click(IDC_SAVE_AND_CLOSE));
    waitForSettingsThreadEnd();
    EXPECT_EQ(winsim::gdiCounts().total(), before);
}

}  // namespace

namespace {

TEST_F(SettingsWindowTest, TheLinkIsDrawnBlueOnTheWindowsBackground) {
    open();
    // Painting happens later on the window's thread, so the test waits until some text has been
    // drawn.
    ASSERT_TRUE(coretest::waitUntil([] { return !winsim::textDrawn(control(IDC_WEB_LINK)).empty(); }));
    const auto link = winsim::textDrawn(control(IDC_WEB_LINK));
    EXPECT_EQ(link.back().textColor, RGB(0, 0, 255));
    EXPECT_EQ(link.back().bkMode, TRANSPARENT);
    ASSERT_TRUE(coretest::waitUntil([] { return !winsim::textDrawn(control(IDC_VERSION_LABEL)).empty(); }));
    const auto label = winsim::textDrawn(control(IDC_VERSION_LABEL));
    // The version label, drawn by the same window, is not blue, which shows the blue is chosen for
    // the link alone.
    EXPECT_NE(label.back().textColor, RGB(0, 0, 255));
}

}  // namespace
