#pragma once

#include <windows.h>

#include <atomic>
#include <string>

// The settings window ("Quorvane Configurator"). It lives on a thread of its
// own, started when the window opens and ended when it closes; that thread
// also serves the viewer and About windows it opens.

// The settings window; null while it is closed.
extern std::atomic<HWND> guiWnd;
// The link label, recognised when it asks for its colours.
extern std::atomic<HWND> hyperLink;
// Set when an update is known to exist; shown in the version label when the
// user also asked to hear of updates.
extern std::atomic<bool> updateFound;

// Posted to guiWnd by whoever pauses or resumes the program, so that the
// ON/OFF toggle follows.
constexpr UINT WM_GUI_NOTIFY = WM_USER;
constexpr WPARAM GUI_NOTIFY_PAUSE_CHANGED = 11;
// Sent to guiWnd when the user asks for the open settings window again: it
// comes back if hidden or minimised, and to the front with the keyboard.
constexpr WPARAM GUI_NOTIFY_SHOW_IN_FRONT = 12;

constexpr char SETTINGS_WINDOW_CLASS[] = "QuorvaneConfig";
constexpr char SETTINGS_WINDOW_TITLE[] = "Quorvane Configurator";

// Control ids of the settings window.
enum SettingsControl : int {
    IDC_SEPARATE_MOUSE_AND_TOUCH = 1,
    IDC_RETURN_FOCUS_ON_TOUCH = 2,
    IDC_CONFINE_MOUSE = 3,
    IDC_RESTORE_DEFAULTS = 4,
    IDC_SAVE_AND_CLOSE = 5,
    IDC_SCREEN_SWITCH_MACRO = 6,
    IDC_PAUSE_MACRO = 7,
    IDC_ENABLE_AT_STARTUP = 8,
    IDC_ON_OFF_TOGGLE = 9,
    IDC_INSTANT_FOCUS_ON_TOUCH = 17,
    IDC_CHECK_FOR_UPDATES = 20,
    IDC_WEB_LINK = 21,
    IDC_VERSION_LABEL = 22,
    IDC_TITLE_PICTURE = 101,
    IDC_STATUS_LABEL = 102,
    IDC_HINT = 103,
    IDC_LOGO = 201,
    IDC_TOUCH_UNLESS_SAME_MONITOR = 205,
    IDC_MULTI_MOUSE = 206,
    IDC_FOCUS_ON_MOUSE_MOVE = 207,
    IDC_MOUSE_UNLESS_SAME_MONITOR = 208,
    IDC_HIDE_INACTIVE_POINTERS = 209,
    IDC_MULTI_KEYBOARD = 210,
    IDC_VIEW_ASSIGNMENTS = 211,
    IDC_ASSIGN_KEYBOARDS = 212,
    IDC_ABOUT = 223,
    IDC_OPEN_ON_CURRENT_SCREEN = 227,
};

// A help icon and the text its tooltip shows.
struct HelpIcon {
    int id;
    int x;
    int y;
    const std::string* text;
};
// In the order the window creates them.
extern const HelpIcon HELP_ICONS[17];

// Opens the settings window on its own thread, or brings it back when it is
// open or hidden. Does nothing before the first-run choice.
void openOrShowGUI();
// Body of the settings-window thread: the window and its message loop.
void showGUI();
// At shutdown: ends the settings-window thread's loop, so that nothing waits
// for it to receive a message of its own.
void closeSettingsWindowForExit();

LRESULT CALLBACK GUIWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// Copies the settings into the controls and enables each control exactly
// when the options it depends on are on.
void setGUIControls(HWND settingsWindow);
// Sets the ON/OFF toggle's tick and picture from programPaused.
void showPauseState(HWND settingsWindow);
// On the settings window's thread: GUI_NOTIFY_SHOW_IN_FRONT.
void showInFront(HWND settingsWindow);
// One tooltip window giving `tool` the text.
HWND initTooltip(HWND owner, HWND tool, std::string text);

// Macro key codes and the items of the two macro combo boxes: item 0 is
// "None.", items 1 to 47 the keys. Anything else maps to 0.
int getComboOptionFromKeycode(int keyCode);
int getKeycodeFromComboOption(int option);
