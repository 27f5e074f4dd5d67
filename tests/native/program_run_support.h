// The whole program started through WinMain on a desktop of two monitors, in
// a scenario process of its own, and driven from a second thread as the world
// would drive it.
#pragma once

#include "core_test_support.h"

#include <direct.h>
#include <gtest/gtest.h>
#include <winsim/desktop.h>

#include <functional>
#include <string>
#include <thread>

namespace runtest {

using coretest::waitUntil;

inline bool hookInstalled(int type) {
    for (const auto& hook : winsim::lowLevelHooks()) {
        if (hook.type == type) {
            return true;
        }
    }
    return false;
}

// The receivers' first ghost pair exists, shown once and hidden again.
inline bool ghostPairMade() {
    return winsim::windowsOfClass("QuorvaneGhostPointer").size() >= 2;
}

// Writes CONFIG.ini, starts the program and runs `drive` once both hooks and
// the first ghost pair are there; the program quits when `drive` returns.
// `monitors` is WINSIM_MONITORS' form: "left,top,width,height#id;...".
inline void runProgram(const std::string& config, const std::function<void()>& drive,
                       const std::string& monitors = "0,0,1920,1080#MONITOR1;1920,0,1920,1080#MONITOR2") {
    winsim::ScopedAppData appData;
    const std::string folder = coretest::programFolder(appData);
    _mkdir(folder.c_str());
    coretest::writeBytes(folder + "/CONFIG.ini", config);
    winsim::ChildOptions options;
    options.env["WINSIM_MONITORS"] = monitors;
    options.timeoutMs = 60000;
    const auto result = winsim::runInChild(
        [&drive] {
            std::thread([&drive] {
                Quorvane* app = Quorvane::Instance();
                ASSERT_TRUE(waitUntil([app] { return app->mainThreadId != 0; }));
                ASSERT_TRUE(waitUntil(
                    [] { return hookInstalled(WH_MOUSE_LL) && hookInstalled(WH_KEYBOARD_LL) && ghostPairMade(); }));
                drive();
                PostThreadMessageA(app->mainThreadId, WM_QUIT, 0, 0);
            }).detach();
            WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
        },
        options);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace runtest
