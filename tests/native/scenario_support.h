// The program as a user has it: started through WinMain in a process of its
// own on a simulated desktop, then driven only as the world would drive it
// (physical mice, keyboards and touch screens, display changes, other
// programs' windows) and observed as a user would see it.
//
//   scenario::run(setup, [] {
//       const HANDLE mouse = winsim::addMouse("mouse A");
//       winsim::mouseMove(mouse, 10, 0);
//       scenario::settle();
//       EXPECT_EQ(winsim::cursorPos(), ...);
//   });
#pragma once

#include "core_test_support.h"
#include "monitors_test_support.h"  // POINT and RECT comparison and printing, monitorAt

#include "core/Quorvane.h"
#include "core/workers.h"
#include "input/rawInput.h"
#include "ui/settingsWindow.h"

#include <gtest/gtest.h>
#include <winsim/desktop.h>

#include <direct.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace scenario {

using coretest::CaseName;
using coretest::NamedCase;
using coretest::waitUntil;

// The two answers of the first-run question, as CONFIG.ini keeps them.
enum class Installation { Classic, Multi };

inline const char* installationName(Installation installation) {
    return installation == Installation::Classic ? "Classic" : "Multi";
}

// CONFIG.ini as the first-run choice leaves it: a one-mouse installation has
// the per-device features off.
inline std::string installationLines(Installation installation) {
    if (installation == Installation::Multi) {
        return "default_installation_type=MULTI\n";
    }
    return "default_installation_type=CLASSIC\n"
           "multi_mouse_enabled=OFF\n"
           "return_focus_on_mouse_change=OFF\n"
           "hide_inactive_cursors=OFF\n"
           "multi_keyboard_enabled=OFF\n";
}

inline winsim::MonitorSpec monitor(LONG left, LONG top, LONG width, LONG height, const std::string& id) {
    return monitorAt(left, top, width, height, std::vector<std::string>{id});
}

// Two 1920 x 1080 monitors side by side, the primary on the left.
inline std::vector<winsim::MonitorSpec> twoMonitors() {
    return {monitor(0, 0, 1920, 1080, "MONITOR\\LEFT0001"), monitor(1920, 0, 1920, 1080, "MONITOR\\RIGHT002")};
}

inline std::vector<winsim::MonitorSpec> threeMonitors() {
    return {monitor(0, 0, 1920, 1080, "MONITOR\\LEFT0001"), monitor(1920, 0, 1920, 1080, "MONITOR\\MIDDLE02"),
            monitor(3840, 0, 1920, 1080, "MONITOR\\RIGHT003")};
}

// How many times longer everything takes in the race detector's build.
#if defined(__SANITIZE_THREAD__)
constexpr int SLOWDOWN = 3;
#else
constexpr int SLOWDOWN = 1;
#endif

struct Setup {
    Installation installation = Installation::Multi;
    std::string options;  // further CONFIG.ini lines, e.g. "confine_mouse_to_current_screen=ON\n"
    std::vector<winsim::MonitorSpec> monitors = twoMonitors();
    winsim::RawTiming mouseRawTiming = winsim::RawTiming::StillQueued;
    winsim::RawTiming keyboardRawTiming = winsim::RawTiming::StillQueued;
    // What raw mouse input comes with touch; digitizers get a mouse collection
    // only when plugged in under TouchRawMouse::MouseCollection.
    winsim::TouchRawMouse touchRawMouse = winsim::TouchRawMouse::DeviceLess;
    bool strictForeground = true;
    // The desktop's clock runs in real time instead of standing still until
    // moved: for what happens while the program's work waits for its time.
    bool realClock = false;
    // Real time the whole scenario may take: a guard against a hang, with
    // room for a loaded machine, where scenarios take twice their usual time.
    int timeoutMs = 60000;
};

struct Outcome {
    int exitCode = -1;
    std::string output;  // the child's stdout and stderr
    std::string config;  // CONFIG.ini after the program ended
    std::string log;     // logfile.txt after the program ended (empty unless enable_logging=ON)
};

inline std::string configPath(const winsim::ScopedAppData& appData) {
    return coretest::programFolder(appData) + "/CONFIG.ini";
}

// Waits until the program has handled everything it was handed so far: no
// input event is on its way, every message loop of the desktop (the
// program's and the other programs') waits with nothing queued, and the
// program's workers have no job, all for a run of consecutive looks. On the
// virtual clock that includes the jobs due later, which the workers move the
// clock on to, and the clock must have stood still; on the real clock a job
// due later waits for its time while the user goes on.
inline void settle() {
    constexpr int QUIET_LOOKS = 15;
    const bool virtualClock = winsim::clockIsVirtual();
    int quiet = 0;
    int64_t clockSeen = winsim::now();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (quiet < QUIET_LOOKS) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int64_t clockNow = winsim::now();
        const bool workersDone = virtualClock ? inputWorker().idle() && backgroundWorker().idle()
                                              : inputWorker().nothingDueNow() && backgroundWorker().nothingDueNow();
        const bool idle = winsim::inputEventsInFlight() == 0 && winsim::busyMessageLoops().empty() && workersDone;
        quiet = idle && (!virtualClock || clockNow == clockSeen) ? quiet + 1 : 0;
        clockSeen = clockNow;
        if (std::chrono::steady_clock::now() > deadline) {
            std::ostringstream busy;
            for (const DWORD thread : winsim::busyMessageLoops()) busy << " 0x" << std::hex << thread;
            FAIL() << "the desktop never settled; busy loops:" << busy.str();
        }
    }
    // What the program did before it came to rest is what the test sees next.
    winsim::observeQuietThreads();
}

// Lets `ms` of the user's time go by: the virtual clock is moved on, the real
// one waited for.
inline void letTimePass(int64_t ms) {
    if (winsim::clockIsVirtual()) {
        winsim::advance(ms);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
}

// Lets `ms` of the user's time pass with nothing happening.
inline void pause(int64_t ms) {
    settle();
    letTimePass(ms);
    settle();
}

// The program has come up: receivers, hooks (unless it starts paused) and
// the main loop.
inline void waitUntilUp(bool paused) {
    Quorvane* app = Quorvane::Instance();
    ASSERT_TRUE(waitUntil([app] { return app->mainThreadId != 0; })) << "start-up never finished";
    ASSERT_TRUE(waitUntil([] { return IsWindow(rawInputMouseWnd) && IsWindow(rawInputKeyboardWnd); }));
    if (!paused) {
        ASSERT_TRUE(waitUntil([app] {
            return winsim::hookCount(app->mainThreadId, WH_KEYBOARD_LL) == 1 && app->mouseHook != nullptr;
        })) << "hooks never installed";
    }
    settle();
}

// Ends the program as an outside client does, through its pipe.
inline void quitProgram() {
    coretest::sendAndClose(coretest::EXIT_NOW_BYTES);
    // The listener sets the flag only after its read has let the client go,
    // and the loop looks at it only when its next message arrives.
    EXPECT_TRUE(waitUntil([] { return exitOnNextEvent.load(); }));
    PostThreadMessageA(Quorvane::Instance()->mainThreadId, WM_NULL, 0, 0);
}

// Runs the program with `setup` in a process of its own; `drive` runs on a
// thread of its own once the program is up, then the program is ended
// through its pipe. No misuse of the desktop is allowed. `prepare` runs in
// the child before start-up (devices that are plugged in from the start).
inline Outcome run(const Setup& setup, const std::function<void()>& drive,
                   const std::function<void()>& prepare = {}) {
    winsim::ScopedAppData appData;
    _mkdir(coretest::programFolder(appData).c_str());
    coretest::writeBytes(configPath(appData), installationLines(setup.installation) + setup.options);
    const bool paused = setup.options.find("enabled_at_startup=OFF") != std::string::npos;

    winsim::ChildOptions options;
    options.timeoutMs = setup.timeoutMs * SLOWDOWN;
    if (setup.realClock) {
        options.env["WINSIM_REAL_CLOCK"] = "1";
    }
    const winsim::ScenarioResult result = winsim::runInChild(
        [&] {
            atexit([] { EXPECT_EQ(winsim::misuseLog(), std::vector<std::string>{}); });
            winsim::setMonitors(setup.monitors);
            winsim::setStrictForeground(setup.strictForeground);
            winsim::InputSettings input = winsim::inputSettings();
            input.mouseRawTiming = setup.mouseRawTiming;
            input.keyboardRawTiming = setup.keyboardRawTiming;
            input.touchRawMouse = setup.touchRawMouse;
            winsim::setInputSettings(input);
            if (prepare) {
                prepare();
            }
            std::thread([&drive, paused] {
                waitUntilUp(paused);
                if (!testing::Test::HasFatalFailure()) {
                    drive();
                }
                quitProgram();
            }).detach();
            WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
            ADD_FAILURE() << "WinMain returned";
        },
        options);
    Outcome outcome{result.exitCode, result.output, coretest::readBytes(configPath(appData)),
                    coretest::readBytes(coretest::programFolder(appData) + "/logfile.txt")};
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return outcome;
}

// ---- What a user does ----

// Mice register with the program as they are first moved; each moves a
// little, well apart from the others, so that none is taken for mixed
// movement. The last one listed ends up owning the pointer.
inline void moveEachMouse(const std::vector<HANDLE>& mice) {
    for (const HANDLE mouse : mice) {
        winsim::mouseMove(mouse, 2, 0);
        pause(200);
    }
}

// Plugs in `count` mice, each with a name of its own.
inline std::vector<HANDLE> plugInMice(int count) {
    std::vector<HANDLE> mice;
    for (int i = 0; i < count; ++i) {
        mice.push_back(winsim::addMouse("\\\\?\\HID#VID_046D&PID_C0" + std::to_string(70 + i) + "#mouse"));
    }
    return mice;
}

// Moves `mouse` until the pointer stands at `target`, as a hand does: steps
// of at most 40 pixels, 8 ms apart (a 125 Hz mouse), each aimed from where
// the pointer stands now. False when the pointer never gets there.
inline bool moveTo(HANDLE mouse, POINT target, int maxSteps = 400) {
    for (int step = 0; step < maxSteps; ++step) {
        const POINT at = winsim::cursorPos();
        if (at.x == target.x && at.y == target.y) {
            return true;
        }
        const LONG dx = std::clamp<LONG>(target.x - at.x, -40, 40);
        const LONG dy = std::clamp<LONG>(target.y - at.y, -40, 40);
        winsim::mouseMove(mouse, dx, dy);
        settle();
        letTimePass(8);
    }
    return false;
}

// The program's tray icon, which comes 8 s after start-up.
inline winsim::TrayIcon trayIcon() {
    if (winsim::trayIcons().empty()) {
        pause(8000);
    }
    const auto icons = winsim::trayIcons();
    EXPECT_EQ(icons.size(), 1u) << "the program's tray icon";
    return icons.empty() ? winsim::TrayIcon{} : icons.front();
}

// The user right-clicks the tray icon and picks the menu item `id` (0: clicks
// elsewhere, which closes the menu).
inline void chooseFromTrayMenu(int id) {
    const winsim::TrayIcon icon = trayIcon();
    winsim::queueMenuChoice(id);
    winsim::clickTrayIcon(icon.hwnd, icon.id, WM_RBUTTONDOWN);
    settle();
}

// The user left-clicks the tray icon, which opens the settings window.
inline void clickTrayIcon() {
    const winsim::TrayIcon icon = trayIcon();
    winsim::clickTrayIcon(icon.hwnd, icon.id, WM_LBUTTONDOWN);
    settle();
}

// Alt (and Shift, when asked) held while `key` is pressed and released.
inline void altChord(HANDLE keyboard, WORD key, bool shift) {
    winsim::keyDown(keyboard, VK_MENU);
    if (shift) {
        winsim::keyDown(keyboard, VK_SHIFT);
    }
    winsim::keyPress(keyboard, key);
    if (shift) {
        winsim::keyUp(keyboard, VK_SHIFT);
    }
    winsim::keyUp(keyboard, VK_MENU);
    settle();
}

// Opens the settings window as a second start does, through the program's
// pipe; returns it once it has all its controls.
inline HWND openSettingsWindow() {
    coretest::sendAndClose(coretest::SHOW_CONFIG_BYTES);
    // Shown from its creation on, but complete only once its handle is kept.
    EXPECT_TRUE(waitUntil([] { return guiWnd.load() != nullptr; })) << "the settings window never opened";
    settle();
    return guiWnd;
}

// The user starts the program again while it runs (from the Start menu, say):
// a process of its own, which may bring a window to the front as every
// program the user starts may, runs with `commandLine`, hands off to the
// running one and ends. Its exit code.
inline int startAgain(const std::string& commandLine = "Quorvane.exe") {
    winsim::Program second;
    second.startedByUser();
    winsim::setCommandLine(commandLine);
    const LRESULT code = second.run([] {
        return LRESULT{WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT)};
    });
    winsim::setCommandLine("Quorvane.exe");
    settle();
    return static_cast<int>(code);
}

// The user minimises a window from outside its program (its taskbar button,
// or Windows+M), which the system carries out on the window's own thread.
inline void minimiseFromTaskbar(HWND window) {
    ShowWindow(window, SW_MINIMIZE);
    settle();
}

// A short tap: finger down and up again at once.
inline void tap(HANDLE digitizer, POINT point) {
    winsim::touchDown(digitizer, point);
    winsim::touchUp(digitizer);
}

// A left click as a hand makes it: the release 80 ms after the press.
inline void clickWith(HANDLE mouse) {
    winsim::MouseReport report;
    report.buttons = RI_MOUSE_LEFT_BUTTON_DOWN;
    winsim::mouseInput(mouse, report);
    pause(80);
    report.buttons = RI_MOUSE_LEFT_BUTTON_UP;
    winsim::mouseInput(mouse, report);
    settle();
}

// ---- What a user sees ----

// Messages of `kind` that another program's window received, oldest first.
inline std::vector<winsim::Received> receivedOf(HWND window, UINT kind) {
    std::vector<winsim::Received> found;
    for (const auto& message : winsim::received(window)) {
        if (message.message == kind) {
            found.push_back(message);
        }
    }
    return found;
}

inline size_t clicksOn(HWND window) {
    return receivedOf(window, WM_LBUTTONDOWN).size();
}

// The virtual keys of the key-downs a window received, in order.
inline std::vector<WPARAM> keysOn(HWND window) {
    std::vector<WPARAM> keys;
    for (const auto& message : winsim::received(window)) {
        if (message.message == WM_KEYDOWN || message.message == WM_SYSKEYDOWN) {
            keys.push_back(message.wParam);
        }
    }
    return keys;
}

}  // namespace scenario
