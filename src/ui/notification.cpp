#include "ui/notification.h"

#include "core/Quorvane.h"
#include "core/statics.h"
#include "input/deviceTables.h"
#include "input/pointerMoves.h"
#include "input/rawMouse.h"
#include "input/screens.h"
#include "ui/fonts.h"
#include "ui/tray.h"

#include <cstring>
#include <mutex>

std::atomic<HWND> notificationWindow{nullptr};
std::atomic<int32_t> notificationTimer{0};

namespace {

constexpr int WINDOW_WIDTH = 240;
constexpr int WINDOW_HEIGHT = 40;
// The window's left edge lies this far left of the screen's right edge, its
// top this far below the screen's top.
constexpr int FROM_RIGHT_EDGE = 300;
constexpr int FROM_TOP_EDGE = 50;
constexpr int TEXT_TOP = 10;
constexpr int TEXT_HEIGHT = 18;
constexpr int32_t COUNTDOWN_STEP_MS = 100;

POINT notificationOrigin() {
    const int32_t screen = screenOfMouseOrDefault(currentMouse);
    std::lock_guard lock(screenTableMutex);
    const ScreenRect& rect = screens[screen];
    return {rect.left + rect.width - FROM_RIGHT_EDGE, rect.top + FROM_TOP_EDGE};
}

// Only a window's own thread can destroy it; a notification made by another
// thread is asked to go.
void dismiss(HWND window) {
    if (!IsWindow(window)) {
        return;
    }
    if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
        DestroyWindow(window);
    } else {
        PostMessageA(window, WM_APP_DESTROY_SELF, 0, 0);
    }
}

// Made invisible, to be shown without activation: created visible, it would
// be activated whatever its extended style says (Wine does so), take the
// focus from the user's window and, being active, take seconds to close.
HWND createNotificationWindow() {
    const POINT origin = notificationOrigin();
    return CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, NOTIFICATION_CLASS,
                           NOTIFICATION_TITLE, WS_POPUP, origin.x, origin.y, WINDOW_WIDTH, WINDOW_HEIGHT, nullptr,
                           nullptr, Quorvane::Instance()->hInstance, nullptr);
}

// Drawn once: the window paints nothing of its own afterwards.
void drawStateText(HWND window) {
    const char* text = programPaused ? "Quorvane Disabled" : "Quorvane Enabled";
    const int length = static_cast<int>(std::strlen(text));
    HDC dc = GetDC(window);
    SetTextColor(dc, RGB(0, 0, 0));
    HFONT font = createTextFont("Arial", TEXT_HEIGHT, FW_NORMAL);
    HGDIOBJ previousFont = SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentPoint32A(dc, text, length, &extent);
    TextOutA(dc, (WINDOW_WIDTH - extent.cx) / 2, TEXT_TOP, text, length);
    SelectObject(dc, previousFont);
    DeleteObject(font);
    ReleaseDC(window, dc);
}

// A change while a countdown runs only puts it back to the full duration.
void restartCountdown() {
    if (notificationTimer.exchange(NOTIFICATION_DURATION_MS) == 0) {
        startJobAfterPrevious(futNotificationRemover, notificationRemover);
    }
}

}  // namespace

void showPauseNotification() {
    dismiss(notificationWindow);
    const HWND window = createNotificationWindow();
    notificationWindow = window;
    if (window == nullptr) {
        return;
    }
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    drawStateText(window);  // once shown: a hidden window keeps nothing drawn into it
    restartCountdown();
}

// The count only ends when nobody restarted it meanwhile: a change that saw
// a count above 0 relies on this job to close its window.
void notificationRemover() {
    int32_t left = notificationTimer;
    do {
        while (left > 0) {
            Sleep(COUNTDOWN_STEP_MS);
            left = notificationTimer.fetch_sub(COUNTDOWN_STEP_MS) - COUNTDOWN_STEP_MS;
        }
    } while (!notificationTimer.compare_exchange_strong(left, 0));
    const HWND window = notificationWindow;
    if (IsWindow(window)) {
        PostMessageA(window, WM_APP_DESTROY_SELF, 0, 0);
    }
}

LRESULT CALLBACK NotificationWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP_DESTROY_SELF) {
        DestroyWindow(hwnd);
        return 0;  // the window is gone: nothing left for the default handling
    }
    if (message == WM_NCDESTROY) {
        HWND self = hwnd;
        notificationWindow.compare_exchange_strong(self, nullptr);  // a newer one stays current
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
