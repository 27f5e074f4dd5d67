// The tray window: its icon, its menu and commands, and the system notices
// it hears.
#include "tray_test_support.h"


#include <winsim/drive_display.h>
#include <winsim/drive_kernel.h>

#include <direct.h>


namespace {

using traytest::TrayFixture;

// Tests for the tray window that TrayFixture creates. A start-up timer or the shell's
// taskbar-created notice adds the icon once. A right-button notice opens a menu whose items depend
// on foundDefaultInstallationType and programPaused, and the choice comes back as WM_COMMAND,
// which switches the pause state. Power and display notices lead to a hook reset request and a
// rebuilt screen table, while closing or quitting ends the loop or the process. Each test drives
// the window by sending messages or by simulating shell actions, and pumps where needed so that
// the handlers run on the test thread before the checks.
class TrayIcon : public TrayFixture {};

TEST_F(TrayIcon, IsAddedOnceWhenTheStartUpTimerFires) {
    // The timer is set by hand with showTrayIcon as its callback; 7999 ms is one short of the 8000
    // ms interval, so no icon exists yet.
    SetTimer(trayWnd, TRAY_ICON_TIMER_ID, 8000, showTrayIcon);
    winsim::advance(7999);
    pump();
    EXPECT_TRUE(winsim::trayIcons().empty());

    winsim::advance(1);
    pump();
    const auto icons = winsim::trayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].hwnd, trayWnd.load());
    // The menu tests click the icon using this id 1 and its callback message WM_USER + 1.
    EXPECT_EQ(icons[0].id, 1u);
    EXPECT_EQ(icons[0].flags, static_cast<UINT>(NIF_MESSAGE | NIF_ICON | NIF_TIP));
    EXPECT_EQ(icons[0].callbackMessage, WM_USER + 1);
    EXPECT_EQ(icons[0].tip, "Quorvane");
    EXPECT_EQ(icons[0].version, 0u);
    const winsim::ImageInfo icon = winsim::imageInfo(icons[0].icon);
    EXPECT_EQ(icon.kind, IMAGE_ICON);
    EXPECT_EQ(icon.id, 101);
    EXPECT_EQ(nid.cbSize, sizeof(NOTIFYICONDATAA));

    // The timer is gone: an icon removed now stays away.
    Shell_NotifyIconA(NIM_DELETE, &nid);
    // Two more intervals pass with no icon added again, which shows that the first showTrayIcon
    // stopped the timer.
    winsim::advance(16000);
    pump();
    EXPECT_TRUE(winsim::trayIcons().empty());
}

TEST_F(TrayIcon, ComesEarlyWithTaskbarCreatedAndBackAfterEveryShellRestart) {
    SetTimer(trayWnd, TRAY_ICON_TIMER_ID, 8000, showTrayIcon);
    // restartShell delivers the taskbar-created notice, and that notice adds the icon before the
    // timer fires.
    winsim::restartShell();
    pump();
    EXPECT_EQ(winsim::trayIcons().size(), 1u);

    Shell_NotifyIconA(NIM_DELETE, &nid);
    winsim::advance(8000);
    pump();
    EXPECT_TRUE(winsim::trayIcons().empty()) << "the early add stopped the timer";

    winsim::restartShell();
    pump();
    EXPECT_EQ(winsim::trayIcons().size(), 1u);
}

// ---- Menu ----

struct MenuCase : coretest::NamedCase {
    bool installationChosen;
    bool paused;
    std::vector<std::pair<UINT_PTR, std::string>> items;
};

class TrayMenu : public TrayFixture, public testing::WithParamInterface<MenuCase> {};

TEST_P(TrayMenu, OpensOnTheRightButtonAtTheCursorWithTheItemsOfTheState) {
    const MenuCase& c = GetParam();
    foundDefaultInstallationType = c.installationChosen;
    programPaused = c.paused;
    showTrayIcon();
    SetCursorPos(300, 400);

    // The click delivers both the button-down and the button-up notice, and only the down opens
    // the menu.
    ASSERT_TRUE(winsim::clickTrayIcon(trayWnd, 1, WM_RBUTTONDOWN));
    pump();
    const auto calls = winsim::menuCalls();
    ASSERT_EQ(calls.size(), 1u) << "the button-up notice opens no second menu";
    EXPECT_EQ(calls[0].owner, trayWnd.load());
    EXPECT_EQ(calls[0].flags, static_cast<UINT>(TPM_BOTTOMALIGN));
    EXPECT_EQ(calls[0].pt.x, 300);
    EXPECT_EQ(calls[0].pt.y, 400);
    EXPECT_TRUE(calls[0].ownerWasForeground) << "else the menu stays open on a click elsewhere";
    std::vector<std::pair<UINT_PTR, std::string>> items;
    for (const winsim::MenuItem& item : calls[0].items) {
        EXPECT_EQ(item.flags, static_cast<UINT>(MF_STRING));
        items.emplace_back(item.id, item.text);
    }
    EXPECT_EQ(items, c.items);
    EXPECT_EQ(programPaused, c.paused) << "a dismissed menu changes nothing";
}

INSTANTIATE_TEST_SUITE_P(
    States, TrayMenu,
    testing::Values(MenuCase{{"BeforeTheFirstRunChoice"}, false, true, {{3, "Quit Quorvane"}}},
                    MenuCase{{"Running"}, true, false, {{2, "Configure"}, {5, "Disable"}, {3, "Quit Quorvane"}}},
                    MenuCase{{"Paused"}, true, true, {{2, "Configure"}, {4, "Enable"}, {3, "Quit Quorvane"}}}),
    coretest::CaseName());

TEST_F(TrayIcon, TheMenuChoiceArrivesAsACommand) {
    showTrayIcon();
    // Queues item 5, Disable, as the menu's answer; the pause that follows shows that the choice
    // arrived as a command.
    winsim::queueMenuChoice(5);
    ASSERT_TRUE(winsim::clickTrayIcon(trayWnd, 1, WM_RBUTTONDOWN));
    pump();
    EXPECT_TRUE(programPaused);
}

// The left button opens the settings window, which waits for the first-run
// choice.
TEST_F(TrayIcon, OtherNoticesOfTheIconOpenNoMenu) {
    foundDefaultInstallationType = false;
    showTrayIcon();
    for (UINT notice : {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONUP, WM_LBUTTONDBLCLK, WM_MOUSEMOVE}) {
        // Each notice is sent with icon id 1, and none of them is the right-button down that opens
        // the menu.
        send(WM_TRAY_CALLBACK, 1, notice);
    }
    EXPECT_TRUE(winsim::menuCalls().empty());
    EXPECT_FALSE(programPaused);
    EXPECT_EQ(guiWnd.load(), nullptr);
}

struct CommandCase : coretest::NamedCase {
    bool installationChosen;
    bool pausedBefore;
    UINT command;
    bool pausedAfter;
};

class TrayCommand : public TrayFixture, public testing::WithParamInterface<CommandCase> {};

TEST_P(TrayCommand, SwitchesOnlyAsTheMenuAllows) {
    const CommandCase& c = GetParam();
    foundDefaultInstallationType = c.installationChosen;
    programPaused = c.pausedBefore;
    // Not pumped: the countdown's end may already wait to close the notification.
    SendMessageA(trayWnd, WM_COMMAND, MAKEWPARAM(c.command, 0), 0);
    EXPECT_EQ(programPaused, c.pausedAfter);
    // Only Enable and Disable can show a notification, and only when the state actually changed;
    // an ignored Enable leaves pausedAfter equal to pausedBefore, so no window is shown.
    const bool switched = c.command == TRAY_ENABLE || c.command == TRAY_DISABLE;
    EXPECT_EQ(winsim::windowsOfClass(NOTIFICATION_CLASS).size(), switched && c.pausedAfter != c.pausedBefore ? 1u : 0u);
}

// Before the first-run choice Enable is ignored but Disable still pauses, and id 7 matches no menu
// item.
INSTANTIATE_TEST_SUITE_P(
    Commands, TrayCommand,
    testing::Values(CommandCase{{"DisablePauses"}, true, false, TRAY_DISABLE, true},
                    CommandCase{{"EnableResumes"}, true, true, TRAY_ENABLE, false},
                    CommandCase{{"EnableIsIgnoredBeforeTheFirstRunChoice"}, false, true, TRAY_ENABLE, true},
                    CommandCase{{"DisableStillPausesBeforeTheFirstRunChoice"}, false, false, TRAY_DISABLE, true},
                    CommandCase{{"UnknownIdDoesNothing"}, true, false, 7, false}),
    coretest::CaseName());

// ---- System notices ----

std::string readLog(const winsim::ScopedAppData& appData) {
    return coretest::readBytes(coretest::programFolder(appData) + "/logfile.txt");
}

TEST_F(TrayIcon, OnlyAResumeFromSleepAsksForNewHooksAndLogsIt) {
    winsim::ScopedAppData appData;
    // The program folder must exist before the handler can write the log file.
    ASSERT_EQ(_mkdir(coretest::programFolder(appData).c_str()), 0);
    enableLogging = true;
    constexpr WPARAM SUSPEND = 4;
    constexpr WPARAM POWER_STATUS_CHANGE = 10;
    constexpr WPARAM RESUME_SUSPEND = 7;
    // None of these three events requests a reset or writes to the log; only
    // PBT_APMRESUMEAUTOMATIC below does.
    for (WPARAM event : {SUSPEND, POWER_STATUS_CHANGE, RESUME_SUSPEND}) {
        send(WM_POWERBROADCAST, event);
    }
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(readLog(appData), "");

    send(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(traytest::isResetRequest(requests[0]));
    const std::string log = readLog(appData);
    EXPECT_NE(log.find(" [info] System resumed. Reset hooks and listeners.\r\n"), std::string::npos) << log;
    // enableLogging is process-wide and this test runs in the parent, so it is switched back off.
    enableLogging = false;
}

TEST_F(TrayIcon, ADisplayChangeRebuildsTheScreenTable) {
    // TrayFixture starts with one screen; after a monitor is added, the pump lets the display
    // change rebuild the table to two screens.
    ASSERT_EQ(screenCount, 1);
    winsim::MonitorSpec second;
    second.rect = {1920, 0, 3200, 1024};
    winsim::addMonitor(second);
    pump();
    EXPECT_EQ(screenCount, 2);
}

TEST_F(TrayIcon, ClosingTheTrayWindowEndsTheMainLoop) {
    SendMessageA(trayWnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(trayWnd));
    MSG quit{};
    // Closing leaves a WM_QUIT with exit code 0 in this thread's queue, and that message ends the
    // main loop.
    ASSERT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(quit.wParam, 0u);
    EXPECT_EQ(winsim::misuseLog(), std::vector<std::string>{});
    // trayWnd is cleared because the window no longer exists.
    trayWnd = nullptr;
}

TEST_F(TrayIcon, QuitTidiesUpAndEndsTheProcessWith0) {
    winsim::ScopedAppData appData;
    _mkdir(coretest::programFolder(appData).c_str());  // the child finds it made
    // Quit ends the process, so it runs in a child; reaching ADD_FAILURE would mean that the
    // command returned.
    const auto result = winsim::runInChild([this] {
        enableLogging = true;
        showTrayIcon();
        send(WM_COMMAND, MAKEWPARAM(TRAY_QUIT, 0));
        ADD_FAILURE() << "Quit returned";
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // The parent reads the log and settings file that the child left in the shared program folder.
    EXPECT_NE(readLog(appData).find("Tidy complete. Ready to exit."), std::string::npos);
    EXPECT_TRUE(coretest::fileExists(coretest::programFolder(appData) + "/CONFIG.ini"))
        << "the settings are saved on the way out";
}

}  // namespace
