// Shared by the tray tests: the test's thread plays the main thread, with
// the hidden tray window, and dispatches its messages itself.
#pragma once

#include "core_test_support.h"

#include "core/Quorvane.h"
#include "core/settings.h"
#include "core/statics.h"
#include "input/deviceTables.h"
#include "input/ghostPointers.h"
#include "input/rawMouse.h"
#include "input/screens.h"
#include "ui/notification.h"
#include "ui/settingsWindow.h"
#include "ui/tray.h"

#include <gtest/gtest.h>
#include <winsim/desktop.h>

#include <vector>

namespace traytest {

inline void registerClass(const char* name, WNDPROC procedure) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    windowClass.lpszClassName = name;
    RegisterClassA(&windowClass);  // a later test's registration fails: the class is there
}

using coretest::waitUntil;

inline bool isResetRequest(const RequestPair& pair) {
    return pair.first == REQUEST_MARKER && pair.second == REQUEST_RESET_HOOKS;
}

class TrayFixture : public testing::Test {
protected:
    void SetUp() override {
        winsim::resetDisplay();
        winsim::resetInput();
        winsim::clearMisuseLog();
        Quorvane* app = Quorvane::Instance();
        app->hInstance = GetModuleHandleA(nullptr);
        MSG unused{};
        PeekMessageA(&unused, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists from here
        app->mainThreadId = GetCurrentThreadId();
        registerClass("QVNTrayWindowClass", TrayIconWndProc);
        registerClass(NOTIFICATION_CLASS, NotificationWindowProc);
        registerClass("QuorvaneGhostPointer", GhostPointerWindowProc);
        initialiseArrays();
        checkMonitors();
        setDefaultMonitor();
        programPaused = false;
        foundDefaultInstallationType = true;
        guiWnd = nullptr;
        trayWnd = CreateWindowExA(0, "QVNTrayWindowClass", "Quorvane", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 640, 480, nullptr, nullptr, app->hInstance, nullptr);
        ASSERT_NE(trayWnd.load(), nullptr);
    }

    void TearDown() override {
        finishCountdown();
        for (HWND window : winsim::windowsOfClass(NOTIFICATION_CLASS)) {
            DestroyWindow(window);
        }
        DestroyWindow(trayWnd);
        trayWnd = nullptr;
        pump();
        Quorvane::Instance()->mainThreadId = 0;
    }

    // Dispatches what waits in this thread's queue; requests to the main
    // thread are collected in `requests`.
    void pump() {
        MSG message{};
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_APP_REQUEST) {
                if (auto pair = claimRequest(message.wParam)) {
                    requests.push_back(*pair);
                }
                continue;
            }
            DispatchMessageA(&message);
        }
    }

    // The running countdown ends and the window it closes goes.
    void finishCountdown() {
        ASSERT_TRUE(waitUntil([] { return notificationTimer == 0; }));
        if (futNotificationRemover.valid()) {
            futNotificationRemover.wait();
        }
        pump();
    }

    // The tray window's thread answers a message as it does in the main loop.
    LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
        const LRESULT result = SendMessageA(trayWnd, message, wParam, lParam);
        pump();
        return result;
    }

    std::vector<RequestPair> requests;
};

}  // namespace traytest
