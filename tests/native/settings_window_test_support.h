// Shared by the settings-window tests: a desktop with the window's classes
// registered, the window opened the way the tray opens it, and a look at its
// controls.
#pragma once

#include "core/Quorvane.h"
#include "core/settings.h"
#include "core/statics.h"
#include "core/utils.h"
#include "ui/about.h"
#include "ui/keyboardAssignments.h"
#include "ui/settingsWindow.h"
#include "ui/tray.h"

#include <gtest/gtest.h>
#include <winsim/desktop.h>

#include "core_test_support.h"

#include <string>

namespace settingstest {

inline void registerClass(const char* name, WNDPROC procedure) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW));
    windowClass.lpszClassName = name;
    RegisterClassA(&windowClass);
}

// Options as a fresh MULTI installation has them.
inline void setMultiOptions() {
    for (auto* option : {&separateMouseAndTouch, &returnKeyboardFocus, &dontReturnKeyboardFocusOnPenUpSameScreen,
                         &multiMouseEnabled, &returnFocusOnMouseChange, &hideInactiveCursors, &multiKeyboardEnabled,
                         &enabledAtStartup, &checkForUpdates, &enableScreenSwitchMacro, &enablePauseMacro}) {
        *option = true;
    }
    for (auto* option : {&keyFocusOnPenUp, &confineMouseToCurrentScreen, &openOnCurrentWorkScreen,
                         &dontReturnKeyboardFocusOnMouseMoveSameScreen, &delayedClickMode}) {
        *option = false;
    }
    screenSwitchMacroIsAltPlus = DEFAULT_SCREEN_SWITCH_KEY;
    pauseMacroIsAltShiftPlus = DEFAULT_PAUSE_KEY;
    programPaused = false;
}

// The settings window open on its own thread, closed again at the end.
class SettingsWindowTest : public testing::Test {
protected:
    void SetUp() override {
        registerClass(SETTINGS_WINDOW_CLASS, GUIWndProc);
        registerClass(VIEWER_WINDOW_CLASS, ViewKeyboardAssignmentsWndProc);
        registerClass("QuorvaneAbout", AboutWndProc);
        foundDefaultInstallationType = true;
        defaultInstallationMulti = true;
        setMultiOptions();
        // The test thread stands in for the main thread, so that requests
        // posted to it can be seen.
        MSG unused{};
        PeekMessageA(&unused, nullptr, 0, 0, PM_NOREMOVE);
        Quorvane::Instance()->mainThreadId = GetCurrentThreadId();
        Quorvane::Instance()->hInstance = GetModuleHandleA(nullptr);  // where the pictures come from
        lastAttemptedHookAndRawInputInstall = getTimeMillis();
    }

    void TearDown() override {
        if (HWND window = guiWnd) {
            PostMessageA(window, WM_CLOSE, 0, 0);
        }
        waitForSettingsThreadEnd();
    }

    void open() {
        openOrShowGUI();
        ASSERT_TRUE(coretest::waitUntil([] { return guiWnd.load() != nullptr; }));
    }

    static void waitForSettingsThreadEnd() {
        if (futConfigurator.valid()) {
            futConfigurator.wait();
        }
    }

    static HWND control(int id) { return GetDlgItem(guiWnd, id); }
    static bool ticked(int id) { return winsim::windowInfo(control(id)).check == BST_CHECKED; }
    static bool enabled(int id) { return IsWindowEnabled(control(id)); }
    static bool click(int id) { return winsim::click(control(id)); }
    // A notification the user cannot cause on its own, sent as the control
    // would send it.
    static void notify(int id, WORD code) {
        SendMessageA(guiWnd, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(control(id)));
    }
    std::string configPath() const { return coretest::programFolder(appData_) + "/CONFIG.ini"; }

private:
    winsim::ScopedAppData appData_;
};

}  // namespace settingstest
