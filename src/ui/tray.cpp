#include "ui/tray.h"

#include "core/Quorvane.h"
#include "core/logfile.h"
#include "core/settings.h"
#include "core/shutdown.h"
#include "input/deviceTables.h"
#include "input/ghostPointers.h"
#include "input/hooks.h"
#include "input/rawInput.h"
#include "input/rawMouse.h"
#include "input/screens.h"
#include "resource.h"
#include "ui/settingsWindow.h"

#include <algorithm>
#include <cstring>

std::atomic<bool> programPaused{false};
NOTIFYICONDATAA nid{};
std::atomic<UINT> s_uTaskbarRestart{0};

namespace {

constexpr UINT TRAY_ICON_ID = 1;
constexpr char TRAY_TIP[] = "Quorvane";

// ---- Pause and resume ----

bool onTrayWindowThread() {
    const HWND tray = trayWnd;
    return tray == nullptr || GetWindowThreadProcessId(tray, nullptr) == GetCurrentThreadId();
}

// A removed hook's handle is cleared, so that nobody takes it for a live
// hook: the mouse receiver installs a new mouse hook only while there is none.
void removeMouseHook() {
    const HHOOK hook = Quorvane::Instance()->mouseHook.exchange(nullptr);
    if (hook != nullptr) {
        UnhookWindowsHookEx(hook);
    }
}

int32_t knownMice() {
    return std::clamp<int32_t>(mouseCount, 0, MAX_MICE);
}

// The visibility flags stay set, so that resuming knows which ghosts to show.
void hideVisibleGhosts() {
    for (int32_t mouse = 0; mouse < knownMice(); ++mouse) {
        if (isGhostCursorVisible[mouse]) {
            hideGhostCursor(mouse);
        }
    }
}

void showGhostsAgain() {
    const int32_t current = currentMouse;
    for (int32_t mouse = 0; mouse < knownMice(); ++mouse) {
        if (isGhostCursorVisible[mouse] && mouse != current) {
            showGhostCursor(mouse);
        }
    }
}

// The keyboard hook and the companion library's hook stay, so that the on/off
// macro still works while paused.
void pauseProgram() {
    removeMouseHook();
    if (onTrayWindowThread()) {
        unhookWinEventHooks();
    } else {
        PostMessageA(trayWnd, WM_TRAY_REMOVE_WIN_EVENT_HOOKS, 0, 0);
    }
    unregisterRawInput();
    lastAttemptedHookAndRawInputInstall = 0;  // the request at resume is then honoured at once
    hideVisibleGhosts();
}

void resumeProgram() {
    sendResetHooksAndListenersMsg();
    showGhostsAgain();
}

// ---- Tray menu and commands ----

void appendItem(HMENU menu, TrayCommand command, const char* text) {
    AppendMenuA(menu, MF_STRING, command, text);
}

// The hidden tray window took the foreground for its menu only: once the
// menu is gone, the window the user was working in gets it back, so that what
// the user types next reaches it (a command that opens a window of its own
// still brings that window forward).
void giveForegroundBack(HWND tray, HWND before) {
    if (before != nullptr && before != tray && IsWindow(before) && GetForegroundWindow() == tray) {
        SetForegroundWindow(before);
    }
}

void showTrayMenu(HWND tray) {
    POINT cursor{};
    GetCursorPos(&cursor);
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) {
        return;
    }
    if (foundDefaultInstallationType) {
        appendItem(menu, TRAY_CONFIGURE, "Configure");
        appendItem(menu, programPaused ? TRAY_ENABLE : TRAY_DISABLE, programPaused ? "Enable" : "Disable");
    }
    appendItem(menu, TRAY_QUIT, "Quit Quorvane");
    // Only a menu whose owner is in front closes when the user clicks elsewhere.
    const HWND before = GetForegroundWindow();
    SetForegroundWindow(tray);
    TrackPopupMenu(menu, TPM_BOTTOMALIGN, cursor.x, cursor.y, 0, tray, nullptr);
    PostMessageA(tray, WM_NULL, 0, 0);
    DestroyMenu(menu);
    giveForegroundBack(tray, before);
}

[[noreturn]] void quit(HWND tray) {
    PostMessageA(tray, WM_CLOSE, 0, 0);
    endProgram(0);
}

void runCommand(HWND tray, UINT command) {
    switch (command) {
    case TRAY_CONFIGURE:
        openOrShowGUI();
        break;
    case TRAY_QUIT:
        quit(tray);
    case TRAY_ENABLE:
        if (foundDefaultInstallationType) {
            setProgramPaused(false);
        }
        break;
    case TRAY_DISABLE:
        setProgramPaused(true);
        break;
    default:
        break;
    }
}

void onTrayIconNotice(HWND tray, UINT notice) {
    if (notice == WM_LBUTTONDOWN) {
        openOrShowGUI();
    } else if (notice == WM_RBUTTONDOWN) {
        showTrayMenu(tray);
    }
}

void onPowerBroadcast(WPARAM event) {
    if (event == PBT_APMRESUMEAUTOMATIC) {
        writeToLogfile("info", "System resumed. Reset hooks and listeners.");
        sendResetHooksAndListenersMsg();
    }
}

}  // namespace

bool showTrayIcon() {
    const HWND tray = trayWnd;
    KillTimer(tray, TRAY_ICON_TIMER_ID);
    nid = NOTIFYICONDATAA{};
    nid.cbSize = sizeof(NOTIFYICONDATAA);
    nid.hWnd = tray;
    nid.uID = TRAY_ICON_ID;
    nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    nid.uCallbackMessage = WM_TRAY_CALLBACK;
    nid.hIcon = LoadIconA(Quorvane::Instance()->hInstance, MAKEINTRESOURCEA(IDI_QUORVANE));
    static_assert(sizeof TRAY_TIP <= sizeof nid.szTip);
    std::memcpy(nid.szTip, TRAY_TIP, sizeof TRAY_TIP);
    return Shell_NotifyIconA(NIM_ADD, &nid);
}

void CALLBACK showTrayIcon(HWND, UINT, UINT_PTR, DWORD) {
    showTrayIcon();
}

void setProgramPaused(bool paused) {
    programPaused = paused;  // first: the hooks and receivers on other threads go by it
    if (paused) {
        pauseProgram();
    } else {
        resumeProgram();
    }
    const HWND settings = guiWnd;
    if (settings != nullptr) {
        PostMessageA(settings, WM_GUI_NOTIFY, GUI_NOTIFY_PAUSE_CHANGED, 0);
    }
    showPauseNotification();
}

LRESULT CALLBACK TrayIconWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        s_uTaskbarRestart = RegisterWindowMessageA("TaskbarCreated");
        break;
    case WM_DESTROY:
        PostQuitMessage(0);
        break;
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;  // the window is gone: nothing left for the default handling
    case WM_DISPLAYCHANGE:
        checkMonitors();
        break;
    case WM_POWERBROADCAST:
        onPowerBroadcast(wParam);
        break;
    case WM_TRAY_CALLBACK:
        onTrayIconNotice(hwnd, LOWORD(lParam));
        break;
    case WM_COMMAND:
        runCommand(hwnd, LOWORD(wParam));
        break;
    case WM_TRAY_REMOVE_WIN_EVENT_HOOKS:
        if (programPaused) {  // a resume since the request re-installs them anyway
            unhookWinEventHooks();
        }
        break;
    default:
        if (message != 0 && message == s_uTaskbarRestart) {
            showTrayIcon();
        }
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
