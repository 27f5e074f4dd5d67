#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

constexpr char NOTIFICATION_CLASS[] = "QuorvaneNotification";
constexpr char NOTIFICATION_TITLE[] = "Quorvane Notification";
// How long a notification stays, in milliseconds.
constexpr int32_t NOTIFICATION_DURATION_MS = 1000;

// The newest notification window; null before the first and once it is gone.
extern std::atomic<HWND> notificationWindow;
// Milliseconds left until the newest notification closes; 0 while no
// countdown runs.
extern std::atomic<int32_t> notificationTimer;

// Replaces the current notification with a new one on the calling thread,
// saying whether the program is now enabled or disabled, and (re)starts the
// countdown that closes it.
void showPauseNotification();

// Body of the countdown job.
void notificationRemover();

LRESULT CALLBACK NotificationWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
