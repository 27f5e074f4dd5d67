// Shared by the window-placement tests: a desktop of two monitors, the screen
// table and mouse state built on it, other programs' windows, and the
// WinEvents that the placement hooks hear on the installing thread.
#pragma once

#include "core_test_support.h"
#include "monitors_test_support.h"

#include "core/Quorvane.h"
#include "core/settings.h"
#include "core/statics.h"
#include "input/deviceTables.h"
#include "input/focusReturn.h"
#include "input/hooks.h"
#include "input/rawMouse.h"
#include "input/screens.h"
#include "input/windowPlacement.h"

#include <gtest/gtest.h>
#include <winsim/desktop.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace placementtest {

using coretest::CaseName;
using coretest::NamedCase;
using coretest::waitUntil;

constexpr RECT LEFT_MONITOR{0, 0, 1920, 1080};
constexpr RECT RIGHT_MONITOR{1920, 0, 3200, 1024};
constexpr int32_t LEFT = 0;
constexpr int32_t RIGHT = 1;

// The effective DPI that the desktop gives each monitor, as Shcore reports it.
inline HRESULT WINAPI specDpi(HMONITOR monitor, MONITOR_DPI_TYPE, UINT* dpiX, UINT* dpiY) {
    const auto spec = winsim::monitorSpec(monitor);
    *dpiX = *dpiY = spec ? spec->dpi : 96;
    return S_OK;
}

inline winsim::MonitorSpec monitorSpec(const RECT& rect, UINT dpi = 96, RECT work = {}) {
    winsim::MonitorSpec spec;
    spec.rect = rect;
    spec.work = work;
    spec.dpi = dpi;
    spec.primary = rect.left == 0 && rect.top == 0;
    return spec;
}

// The screen table built on `layout`, one mouse on screen `mouseScreen`, and
// the option on.
inline void startOn(const std::vector<winsim::MonitorSpec>& layout, int32_t mouseScreen) {
    winsim::setStrictForeground(false);
    winsim::setMonitors(layout);
    Quorvane::Instance()->getDpiForMonitor = specDpi;
    initialiseArrays();
    checkMonitors();
    mouseCount = 1;
    currentMouse = 0;
    onScreen[0] = mouseScreen;
    lastMoveWasPen = false;
    openOnCurrentWorkScreen = true;
}

inline void startOnTwoMonitors(int32_t mouseScreen) {
    startOn({monitorSpec(LEFT_MONITOR), monitorSpec(RIGHT_MONITOR)}, mouseScreen);
}

// Runs the WinEvent callbacks queued to this thread.
inline void deliverWinEvents() {
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&message);
    }
}

// Returns once the program has handled everything queued to it so far, the
// moves handed to it without waiting included.
inline void settle(winsim::Program& program) {
    program.run([] { return LRESULT{0}; });
}

inline RECT windowRect(HWND window) {
    return winsim::windowInfo(window).rect;
}

inline WINDOWPLACEMENT placementOf(HWND window) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    EXPECT_TRUE(GetWindowPlacement(window, &placement));
    return placement;
}

inline void showOn(winsim::Program& program, HWND window, int command) {
    program.run([window, command] { return LRESULT{ShowWindow(window, command)}; });
}

inline std::optional<RECT> remembered(int32_t screen, HWND window) {
    std::lock_guard lock(screenTableMutex);
    const auto found = windowRestorePositions[screen].find(window);
    return found == windowRestorePositions[screen].end() ? std::nullopt : std::optional<RECT>(found->second);
}

inline void remember(int32_t screen, HWND window, const RECT& rect) {
    std::lock_guard lock(screenTableMutex);
    windowRestorePositions[screen][window] = rect;
}

inline LONG widthOf(const RECT& r) {
    return r.right - r.left;
}

inline LONG heightOf(const RECT& r) {
    return r.bottom - r.top;
}

// The corner lies in the first two thirds of the room the screen leaves free
// along each axis.
inline void expectSpreadOn(const RECT& r, const RECT& screen) {
    const LONG roomX = std::max<LONG>(widthOf(screen) - widthOf(r), 0);
    const LONG roomY = std::max<LONG>(heightOf(screen) - heightOf(r), 0);
    EXPECT_GE(r.left, screen.left);
    EXPECT_LE(r.left, screen.left + roomX * 2 / 3) << r;
    EXPECT_GE(r.top, screen.top);
    EXPECT_LE(r.top, screen.top + roomY * 2 / 3) << r;
}

}  // namespace placementtest
