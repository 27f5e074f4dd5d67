#pragma once

#include <windows.h>
#include <shellapi.h>

#include <atomic>

#include "ui/notification.h"

// The tray icon is added when this timer of the tray window first fires.
constexpr UINT_PTR TRAY_ICON_TIMER_ID = 99;
// The tray icon's callback message; lParam carries the mouse message.
constexpr UINT WM_TRAY_CALLBACK = WM_USER + 1;
// Posted to the tray window by a pause on another thread: WinEvent hooks can
// only be removed by the thread that installed them.
constexpr UINT WM_TRAY_REMOVE_WIN_EVENT_HOOKS = WM_APP + 5;

// The tray menu's commands.
enum TrayCommand : UINT {
    TRAY_CONFIGURE = 2,
    TRAY_QUIT = 3,
    TRAY_ENABLE = 4,
    TRAY_DISABLE = 5,
};

// The program's on/off state: true while it is disabled.
extern std::atomic<bool> programPaused;
// The tray icon's record, kept for its removal at shutdown.
extern NOTIFYICONDATAA nid;
// The message number of "TaskbarCreated"; 0 until the tray window exists.
extern std::atomic<UINT> s_uTaskbarRestart;

// Adds the tray icon and stops the start-up timer; true when the shell took
// the icon.
bool showTrayIcon();
// The same as the start-up timer's procedure.
void CALLBACK showTrayIcon(HWND hwnd, UINT message, UINT_PTR id, DWORD time);

// The on/off switch: removes or re-installs the hooks and raw input, hides or
// shows the ghost pointers, tells the settings window and shows the
// notification. Runs on the caller's thread.
void setProgramPaused(bool paused);

LRESULT CALLBACK TrayIconWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
