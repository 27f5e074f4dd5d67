#pragma once

#include <windows.h>
#include <shellapi.h>

#include <atomic>

// The tray icon is added when this timer of the tray window first fires.
constexpr UINT_PTR TRAY_ICON_TIMER_ID = 99;

// The program's on/off state.
extern std::atomic<bool> programPaused;
// The tray icon's record.
extern NOTIFYICONDATAA nid;

// Timer procedure of TRAY_ICON_TIMER_ID.
void CALLBACK showTrayIcon(HWND hwnd, UINT message, UINT_PTR id, DWORD time);

LRESULT CALLBACK TrayIconWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK NotificationWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
