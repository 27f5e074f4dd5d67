// With windows opening on the monitor in use, a press on the taskbar button
// of a minimised window on the other monitor both retargets the window and
// makes the shell restore it: the window must come back on the monitor of
// the press, every time.
#include "scenario_support.h"

#include <atomic>

namespace {

using scenario::Installation;

constexpr int ROUNDS = 200;
constexpr RECT ON_THE_LEFT{200, 200, 1000, 800};
constexpr POINT TASKBAR_BUTTON{2100, 1060};

// The shell's taskbar, on the right-hand monitor only: a press on it restores
// the minimised window it stands for, from the shell's own thread.
std::atomic<HWND> windowOfTheButton{nullptr};

LRESULT CALLBACK taskbarProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN) {
        ShowWindow(windowOfTheButton, SW_RESTORE);
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND createTaskbar(winsim::Program& shell) {
    return reinterpret_cast<HWND>(shell.run([] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = taskbarProc;
        windowClass.lpszClassName = "Shell_TrayWnd";
        RegisterClassA(&windowClass);
        return reinterpret_cast<LRESULT>(CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TOPMOST,
                                                         "Shell_TrayWnd", "", WS_POPUP | WS_VISIBLE, 1920, 1040, 1920,
                                                         40, nullptr, nullptr, nullptr, nullptr));
    }));
}

struct RestoreCase : scenario::NamedCase {
    Installation installation;
    int mice;
    bool byTouch;
};

class RestoreOrder : public testing::TestWithParam<RestoreCase> {};

TEST_P(RestoreOrder, ThePressRetargetsTheWindowBeforeTheShellRestoresIt) {
    const RestoreCase& c = GetParam();
    scenario::Setup setup;
    setup.installation = c.installation;
    setup.options = "open_on_current_work_screen=ON\n";
    setup.timeoutMs = 120000;
    scenario::run(setup, [&c] {
        winsim::Program apps;
        winsim::Program shell;
        const HWND report = apps.createWindow("Report", "quarterly report", ON_THE_LEFT);
        windowOfTheButton = report;
        createTaskbar(shell);
        const HANDLE screen = winsim::addDigitizer("\\\\?\\HID#VID_0EEF&PID_C000#touch");
        const std::vector<HANDLE> mice = scenario::plugInMice(c.mice);
        scenario::moveEachMouse(mice);
        ASSERT_TRUE(scenario::moveTo(mice.back(), TASKBAR_BUTTON)) << winsim::cursorPos();

        int lost = 0;
        for (int round = 0; round < ROUNDS; ++round) {
            apps.run([report] { return LRESULT{ShowWindow(report, SW_MINIMIZE)}; });
            winsim::advance(60);  // retargets are at least 50 ms apart
            if (c.byTouch) {
                scenario::tap(screen, TASKBAR_BUTTON);
            } else {
                winsim::mouseClick(mice.back());
            }
            scenario::settle();
            const winsim::WindowInfo restored = winsim::windowInfo(report);
            ASSERT_FALSE(restored.minimized) << "round " << round;
            lost += restored.rect.left < 1920 ? 1 : 0;
            apps.run([report] {
                const RECT& r = ON_THE_LEFT;
                return LRESULT{SetWindowPos(report, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                                            SWP_NOZORDER | SWP_NOACTIVATE)};
            });
        }
        EXPECT_EQ(lost, 0) << "of " << ROUNDS << " rounds";
    });
}

INSTANTIATE_TEST_SUITE_P(Presses, RestoreOrder,
                         testing::Values(RestoreCase{{"MouseClickClassic"}, Installation::Classic, 1, false},
                                         RestoreCase{{"MouseClickMultiTwoMice"}, Installation::Multi, 2, false},
                                         RestoreCase{{"TouchTapMultiOneMouse"}, Installation::Multi, 1, true}),
                         scenario::CaseName());

// The retarget runs inside the mouse hook: a window of the program's own
// whose thread hangs (the settings window, minimised) must not hold up the
// press, which the system would otherwise pass on only after its time-out.
TEST(RestoreOrderWithAHungWindow, ThePressIsNotHeldUpByTheProgramsOwnMinimisedWindow) {
    scenario::Setup setup;
    setup.options = "open_on_current_work_screen=ON\n";
    scenario::run(setup, [] {
        winsim::Program apps;
        const HWND report = apps.createWindow("Report", "quarterly report", ON_THE_LEFT);
        const HWND settings = scenario::openSettingsWindow();
        ASSERT_TRUE(settings);
        ShowWindow(settings, SW_MINIMIZE);
        scenario::settle();
        const std::vector<HANDLE> mice = scenario::plugInMice(1);
        scenario::moveEachMouse(mice);
        ASSERT_TRUE(scenario::moveTo(mice.back(), POINT{600, 500})) << winsim::cursorPos();
        winsim::advance(60);

        const DWORD settingsThread = winsim::windowInfo(settings).threadId;
        winsim::stallThread(settingsThread);
        winsim::clearInputEvents();
        winsim::mouseClick(mice.back());
        const auto events = winsim::inputEvents();
        winsim::resumeThread(settingsThread);
        scenario::settle();
        ASSERT_FALSE(events.empty());
        for (const auto& event : events) {
            for (const auto& hook : event.hooks) {
                EXPECT_FALSE(hook.timedOut) << "message " << event.message;
            }
        }
        EXPECT_EQ(scenario::clicksOn(report), 1u);
    });
}

}  // namespace
