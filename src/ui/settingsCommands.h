#pragma once

#include <windows.h>

// What the settings window does when it is used: its commands, the toggle
// refresh, Restore Defaults, and its close and destroy steps. Runs on the
// settings-window thread.

// The messages the commands half of GUIWndProc handles; the caller passes
// every message on to DefWindowProcA afterwards.
void handleSettingsMessage(HWND settingsWindow, UINT message, WPARAM wParam, LPARAM lParam);

// Asks the user, then puts every setting and the learnt device state back to
// the defaults and saves them. False when the user said no.
bool restoreDefaults(HWND settingsWindow);

constexpr char RESTORE_DEFAULTS_QUESTION[] =
    "Are you sure you want to set all settings to their defaults? This will also reset all keyboard and mouse "
    "assignments / pairings.";
constexpr char RESTORE_DEFAULTS_CAPTION[] = "Confirm Reset All Settings to Defaults";
constexpr char PRIMING_NOTICE[] =
    "Please note - for this feature to work, you may need to prime your touchscreen(s) by tapping once in the "
    "touchscreen's desktop area (not the taskbar). This only needs to be done once. You will not need to do this "
    "again when you restart your computer or Quorvane unless you change your monitor setup.";
constexpr char PRIMING_NOTICE_CAPTION[] = "Feature Information";
constexpr char ASSIGN_KEYBOARD_PROMPT[] =
    "Please press SPACE bar on the keyboard which you would like to assign\n\nor press ESC on any keyboard to quit "
    "assigning keyboards.";
