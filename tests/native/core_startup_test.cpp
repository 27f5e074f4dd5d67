// The three roads a start can take: delete the settings, hand off to the
// running instance, or become the running instance.
#include "core_test_support.h"

#include "core/settings.h"
#include "core/shutdown.h"
#include "core/statics.h"
#include "input/ghostPointers.h"
#include "input/rawMouse.h"
#include "input/screens.h"
#include "ui/tray.h"

#include <winsim/drive_display.h>

#include <algorithm>
#include <future>

namespace {

using coretest::fileExists;
using coretest::programFolder;
using coretest::waitUntil;

// Held through winsim::ForeignMutex to pose as a running instance, and probed by mutexIsFree to
// see whether a start took it.
constexpr char MUTEX_NAME[] = "com_fenwold_quorvane";

// The lpCmdLine argument is always empty; cases that need a command line set it with
// winsim::setCommandLine instead.
int startProgram() {
    return WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
}

// Creating the mutex either opens an existing one, reported as ERROR_ALREADY_EXISTS, or makes a
// new one; the probe handle is closed at once so the check itself leaves no holder behind for a
// later start to find.
bool mutexIsFree() {
    HANDLE probe = CreateMutexA(nullptr, FALSE, MUTEX_NAME);
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    CloseHandle(probe);
    return !existed;
}

// One start with a delete switch, or something like it: the command line, whether another instance
// holds the mutex, whether the folder holds a file besides CONFIG.ini, and the expected exit code
// and what is left on disk.
struct DeleteCase : coretest::NamedCase {
    const char* commandLine;
    bool otherInstanceRuns;
    bool folderHoldsMore;
    int exitCode;
    bool configKept;
    bool folderKept;
};

class CoreDeleteRoad : public testing::TestWithParam<DeleteCase> {};

TEST_P(CoreDeleteRoad, DeletesConfigAndEmptyFolderAndTouchesNothingElse) {
    const DeleteCase& c = GetParam();
    winsim::ScopedAppData appData;
    const std::string folder = programFolder(appData);
    // The folder must be new (mkdir returns 0), so nothing from an earlier case can make a file
    // seem kept.
    ASSERT_EQ(_mkdir(folder.c_str()), 0);
    coretest::writeBytes(folder + "/CONFIG.ini", "default_installation_type=MULTI\n");
    if (c.folderHoldsMore) {
        coretest::writeBytes(folder + "/logfile.txt", "kept\n");
    }
    // Kept alive until the end of the test, so the start sees the mutex taken for its whole run.
    std::optional<winsim::ForeignMutex> otherInstance;
    if (c.otherInstanceRuns) {
        otherInstance.emplace(MUTEX_NAME);
    }
    winsim::setCommandLine(c.commandLine);

    EXPECT_EQ(startProgram(), c.exitCode);
    EXPECT_EQ(fileExists(folder + "/CONFIG.ini"), c.configKept);
    // logfile.txt must still exist exactly when the case wrote it: deleting removes CONFIG.ini
    // and, at most, an emptied folder.
    EXPECT_EQ(fileExists(folder + "/logfile.txt"), c.folderHoldsMore);
    EXPECT_EQ(fileExists(folder), c.folderKept);
    // Only checked without a foreign holder, since a held mutex would make the probe report it
    // taken whatever the start did.
    if (!c.otherInstanceRuns) {
        EXPECT_TRUE(mutexIsFree()) << "the delete road takes no mutex";
    }
    EXPECT_EQ(winsim::PipeClient().openError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "and starts no pipe";
}

// InsideTheProgramPath shows the switch is found anywhere in the command line, even inside the
// program's path; OtherCaseIsNoSwitch ends with 1 like any second start that finds no pipe.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoreDeleteRoad,
    testing::Values(
        DeleteCase{{"Switch"}, "C:\\Quorvane\\Quorvane.exe deleteconfigfile", false, false, 0, false, false},
        DeleteCase{{"WinsOverShowConfig"}, "Quorvane.exe showconfig deleteconfigfile", false, false, 0, false, false},
        DeleteCase{{"InsideTheProgramPath"}, "C:\\deleteconfigfile\\Quorvane.exe", false, false, 0, false, false},
        DeleteCase{{"FolderWithOtherFilesStays"}, "Quorvane.exe deleteconfigfile", false, true, 0, false, true},
        DeleteCase{{"WhileAnotherInstanceRuns"}, "Quorvane.exe deleteconfigfile", true, false, 0, false, false},
        // Case matters: this is a second start with nobody listening.
        DeleteCase{{"OtherCaseIsNoSwitch"}, "Quorvane.exe DeleteConfigFile", true, false, 1, true, true}),
    coretest::CaseName());

// The second start, which the user has just started while another program
// is in front, lets the running instance, and no one else, take the
// foreground for the settings window it shows.
TEST(CoreHandOff, SecondStartHandsShowConfigToTheRunningInstanceAndLetsItComeForward) {
    winsim::ForeignMutex runningInstance(MUTEX_NAME);
    winsim::PipeServer listener;
    ASSERT_TRUE(listener.created());
    winsim::Program editor;
    editor.createWindow("Editor", "notes", {0, 0, 400, 300});
    winsim::Program secondStart;
    secondStart.startedByUser();
    // The pipe server waits on another thread before the second start runs, so the start's connect
    // and write have someone to receive them.
    auto received = std::async(std::launch::async, [&] { return listener.receive(); });

    // Run as a separate program the user started, so the foreground permission it grants can be
    // checked against process ids.
    EXPECT_EQ(secondStart.run([] { return LRESULT{startProgram()}; }), 0);
    EXPECT_EQ(received.get(), coretest::SHOW_CONFIG_BYTES);
    // Handing off leaves the mutex with the running instance.
    EXPECT_TRUE(runningInstance.owns());
    EXPECT_TRUE(winsim::mayTakeForeground(listener.processId()));
    EXPECT_FALSE(winsim::mayTakeForeground(GetCurrentProcessId())) << "allowed for every process";
}

// Every road starts by asking Shcore for per-monitor DPI awareness, and goes
// on without it.
TEST(CoreHandOff, SecondStartWithoutListenerExitsWith1WithOrWithoutShcore) {
    // Three passes: with Shcore whole, with its SetProcessDpiAwareness export removed, and with
    // the module absent; each must still reach the hand-off and exit with 1, and only the first
    // changes the DPI awareness.
    winsim::ForeignMutex runningInstance(MUTEX_NAME);
    EXPECT_EQ(startProgram(), 1);
    EXPECT_EQ(winsim::processDpiAwareness(), PROCESS_PER_MONITOR_DPI_AWARE);

    winsim::resetDisplay();
    winsim::removeModuleExport("Shcore.dll", "SetProcessDpiAwareness");
    EXPECT_EQ(startProgram(), 1);
    EXPECT_EQ(winsim::processDpiAwareness(), PROCESS_DPI_UNAWARE);

    winsim::resetKernel();
    winsim::setModulePresent("Shcore.dll", false);
    EXPECT_EQ(startProgram(), 1);
    EXPECT_EQ(winsim::processDpiAwareness(), PROCESS_DPI_UNAWARE);
}

TEST(CoreHandOff, SecondStartToABusyListenerExitsWith1) {
    winsim::ForeignMutex runningInstance(MUTEX_NAME);
    winsim::PipeServer listener;
    // The listener offers one pipe instance and this client already holds it, so the start cannot
    // connect and must give up with 1.
    winsim::PipeClient otherClient;  // holds the one pipe instance
    ASSERT_TRUE(otherClient.connected());
    EXPECT_EQ(startProgram(), 1);
}

// The primary road: one instance with its tray window, its pipe and its
// window classes, ended from outside through the pipe.
TEST(CorePrimaryRoad, RunsAsTheOneInstanceUntilExitNowAndTheNextMessage) {
    winsim::ScopedAppData appData;
    _mkdir(programFolder(appData).c_str());  // an installation type: no first-run window
    coretest::writeBytes(programFolder(appData) + "/CONFIG.ini", "default_installation_type=CLASSIC\n");
    // Run in a child process because the primary instance ends the process from its shutdown steps
    // instead of returning.
    const auto result = winsim::runInChild([] {
        std::thread([] {
            Quorvane* app = Quorvane::Instance();
            ASSERT_TRUE(waitUntil([app] { return app->mainThreadId != 0; }));
            const DWORD mainThread = app->mainThreadId;

            // Exactly one hidden tray window, created on the thread that runs the main loop and
            // stored in trayWnd.
            const auto trays = winsim::windowsOfClass("QVNTrayWindowClass");
            ASSERT_EQ(trays.size(), 1u);
            const winsim::WindowInfo tray = winsim::windowInfo(trays[0]);
            EXPECT_EQ(tray.title, "Quorvane");
            EXPECT_FALSE(tray.visible);
            EXPECT_EQ(tray.threadId, mainThread);
            EXPECT_EQ(trays[0], trayWnd.load());
            // Registering each class again must fail with ERROR_CLASS_ALREADY_EXISTS, which shows
            // the start registered every one of them.
            for (const char* name : {"QVNTrayWindowClass", "QuorvaneGhostPointer", "QuorvaneNotification",
                                     "QuorvaneAssignmentOverlay", "QuorvaneViewKeyboardAssignments",
                                     "QuorvaneRawInput_mouse", "QuorvaneRawInput_keyboard", "QuorvaneConfig",
                                     "QuorvaneAbout"}) {
                WNDCLASSA again{};
                again.lpfnWndProc = DefWindowProcA;
                again.lpszClassName = name;
                EXPECT_EQ(RegisterClassA(&again), 0) << name;
                EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS)) << name;
            }
            EXPECT_FALSE(mutexIsFree());
            // A second start hands off and ends (retried: it gets 1 while the
            // listener has not made its pipe yet).
            EXPECT_TRUE(waitUntil([] { return startProgram() == 0; }));
            EXPECT_GT(lastAttemptedHookAndRawInputInstall.load(), 0);

            coretest::sendAndClose(coretest::EXIT_NOW_BYTES);
            ASSERT_TRUE(waitUntil([] { return exitOnNextEvent.load(); }));
            // Setting exitOnNextEvent does not shut down by itself; after 50 ms the steps must
            // still be undone until a message, here WM_NULL, wakes the loop.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            EXPECT_FALSE(tidyAndCloseDone) << "the loop waits for its next message";
            PostThreadMessageA(mainThread, WM_NULL, 0, 0);
        }).detach();
        startProgram();
        // Only reached if WinMain returns, which the primary road must never do.
        ADD_FAILURE() << "the primary instance never returns from WinMain";
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// What start-up leaves behind for the modules that come after it.
struct StartCase : coretest::NamedCase {
    // Also decides whether the first-run window appears and holds up start-up.
    const char* config;  // nullptr: no CONFIG.ini, the very first start
    bool paused;
    // Index after the saved monitor order is applied, not the system's enumeration order.
    int32_t cursorScreen;  // the screen under the cursor, in the user's order
};

class CoreStartUp : public testing::TestWithParam<StartCase> {};

// ABCDEF2 carries order number 1 and ABCDEF1 number 2, so sorting puts ABCDEF2 first.
const char ORDERED_MONITORS[] =
    "default_installation_type=CLASSIC\n"
    "installed_version=210\n"
    "*** Monitor Info ***\n"
    "monitor: ABCDEF1 #2\n"
    "monitor: ABCDEF2 #1\n"
    "*** End Monitor Info ***\n";

TEST_P(CoreStartUp, LeavesTheStateLaterModulesRelyOn) {
    const StartCase& c = GetParam();
    winsim::ScopedAppData appData;
    if (c.config) {
        _mkdir(programFolder(appData).c_str());
        coretest::writeBytes(programFolder(appData) + "/CONFIG.ini", c.config);
    }
    winsim::ChildOptions options;
    // Two monitors side by side: ABCDEF1 at the origin, 1920 x 1080, and ABCDEF2 to its right,
    // 1280 x 1024.
    options.env["WINSIM_MONITORS"] = "0,0,1920,1080#ABCDEF1;1920,0,1280,1024#ABCDEF2";

    const auto result = winsim::runInChild(
        [&c] {
            // The expected scaleMouseCursor of 1.5 matches 48 / 32.
            winsim::setRegistryDword(HKEY_CURRENT_USER, "Control Panel\\Cursors", "CursorBaseSize", 48);
            SetCursorPos(100, 100);  // on ABCDEF1
            std::thread([&c] {
                if (!c.config) {  // the first-run window holds start-up until its loop ends
                    ASSERT_TRUE(waitUntil([] { return !winsim::windowsOfClass("qvnDefaultInstWindowClass").empty(); }));
                    // The first-run window's loop runs on the tray window's thread, so a WM_QUIT
                    // posted there ends that loop and lets start-up go on.
                    PostThreadMessageA(winsim::windowInfo(trayWnd).threadId, WM_QUIT, 0, 0);
                }
                Quorvane* app = Quorvane::Instance();
                ASSERT_TRUE(waitUntil([app] { return app->mainThreadId != 0; }));
                // Checked only once mainThreadId is set, which marks start-up as done.
                EXPECT_EQ(programPaused, c.paused);
                EXPECT_EQ(defaultMonitor, c.cursorScreen);
                EXPECT_EQ(onScreen[0], c.cursorScreen);
                // Each entry's second value is its order number; they must come out ascending.
                EXPECT_TRUE(std::is_sorted(monitorOrdering.begin(), monitorOrdering.end(),
                                           [](const auto& a, const auto& b) { return a.second < b.second; }));
                EXPECT_EQ(scaleMouseCursor, 1.5f);
                EXPECT_GT(lastAttemptedHookAndRawInputInstall.load(), 0);
                EXPECT_GT(lastCheckedForBenchmarkSaveNeeded.load(), 0);
                EXPECT_NE(app->getDpiForMonitor, nullptr);
                EXPECT_EQ(winsim::processDpiAwareness(), PROCESS_PER_MONITOR_DPI_AWARE);
                // Ends the main loop so the child exits with 0.
                PostThreadMessageA(app->mainThreadId, WM_QUIT, 0, 0);
            }).detach();
            startProgram();
        },
        options);
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// A first start with no settings and a start configured as enabled_at_startup=OFF both begin
// paused; with the saved order, the cursor at (100, 100) on ABCDEF1 lands on screen 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoreStartUp,
    testing::Values(StartCase{{"FirstStart"}, nullptr, true, 0},
                    StartCase{{"Configured"}, "default_installation_type=MULTI\n", false, 0},
                    StartCase{{"ConfiguredToStartOff"},
                              "default_installation_type=CLASSIC\nenabled_at_startup=OFF\n", true, 0},
                    // Sorted by order number, ABCDEF2 is screen 0.
                    StartCase{{"SavedMonitorOrder"}, ORDERED_MONITORS, false, 1}),
    coretest::CaseName());

}  // namespace
