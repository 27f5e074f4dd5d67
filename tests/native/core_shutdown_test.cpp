// The command pipe and the one orderly way out.
#include "core_test_support.h"

#include "core/settings.h"
#include "core/shutdown.h"

#include <csignal>
#include <cstdlib>
#include <memory>

namespace {

using coretest::connectToListener;
using coretest::countOf;
using coretest::programFolder;
using coretest::readBytes;
using coretest::sendAndClose;
using coretest::waitUntil;

// The listener must act on nothing of these, read nothing beyond what came,
// and stay for the next client.
struct BadClient : coretest::NamedCase {
    std::vector<std::string> writes;
};

class CorePipeListener : public testing::TestWithParam<BadClient> {};

TEST_P(CorePipeListener, IgnoresTheClientAndServesTheNextOne) {
    exitOnNextEvent = false;
    std::thread listener(PipeListener);

    auto client = connectToListener();
    ASSERT_TRUE(client);
    for (const std::string& bytes : GetParam().writes) {
        if (!client->write(bytes)) {
            break;  // the listener has let this client go
        }
        client->waitUntilRead();
    }
    client->close();
    client.reset();
    EXPECT_FALSE(exitOnNextEvent);

    sendAndClose(coretest::EXIT_NOW_BYTES);
    listener.join();
    EXPECT_TRUE(exitOnNextEvent);
    EXPECT_EQ(winsim::PipeClient().openError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << "the pipe is gone";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CorePipeListener,
    testing::Values(BadClient{{"ClosesWithoutWriting"}, {}},
                    BadClient{{"CommandWithoutItsNul"}, {"ExitNow"}},
                    BadClient{{"CommandInTwoWrites"}, {"Exit", std::string("Now", 4)}},
                    BadClient{{"FullBufferWithoutNul"}, {std::string(256, 'E')}},
                    BadClient{{"SecondCommandOfAConnection"}, {coretest::SHOW_CONFIG_BYTES + coretest::EXIT_NOW_BYTES}},
                    BadClient{{"UnknownCommand"}, {std::string("exitnow", 8)}}),
    coretest::CaseName());

// ---- Shutdown roads, each through the real start-up ----

const std::string TIDY_LINE = "[info] Tidy complete. Ready to exit.";

struct Road : coretest::NamedCase {
    std::function<void(DWORD mainThread)> leave;  // runs on a thread of its own
    int exitCode;
    const char* warning;  // the road's own log line, if any
};

class CoreShutdownRoad : public testing::TestWithParam<Road> {};

TEST_P(CoreShutdownRoad, TidiesOnceAndEndsWithItsExitCode) {
    const Road& road = GetParam();
    winsim::ScopedAppData appData;
    const std::string folder = programFolder(appData);
    _mkdir(folder.c_str());  // also run by the scenario's child, which finds it made
    coretest::writeBytes(folder + "/CONFIG.ini", "default_installation_type=CLASSIC\nenable_logging=ON\n");

    const auto result = winsim::runInChild([&road] {
        // Registered before start-up's own handler, so it runs after the
        // shutdown steps, whichever thread ran them.
        atexit([] { EXPECT_EQ(winsim::misuseLog(), std::vector<std::string>{}); });
        std::thread([&road] {
            Quorvane* app = Quorvane::Instance();
            ASSERT_TRUE(waitUntil([app] { return app->mainThreadId != 0; }));
            road.leave(app->mainThreadId);
        }).detach();
        WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
    });

    EXPECT_EQ(result.exitCode, road.exitCode) << result.output;
    const std::string log = readBytes(folder + "/logfile.txt");
    EXPECT_EQ(countOf(log, "[info] Initialisation complete."), 1u) << log;
    EXPECT_EQ(countOf(log, TIDY_LINE), 1u) << log;
    if (road.warning) {
        EXPECT_EQ(countOf(log, road.warning), 1u) << log;
        EXPECT_LT(log.find(road.warning), log.find(TIDY_LINE)) << log;
    }
    EXPECT_NE(readBytes(folder + "/CONFIG.ini").find("enable_logging=ON\r\n"), std::string::npos)
        << "the settings were written back at shutdown";
}

INSTANTIATE_TEST_SUITE_P(
    Roads, CoreShutdownRoad,
    testing::Values(
        Road{{"ExitNowThenAMessage"},
             [](DWORD mainThread) {
                 sendAndClose(coretest::EXIT_NOW_BYTES);
                 ASSERT_TRUE(waitUntil([] { return exitOnNextEvent.load(); }));
                 PostThreadMessageA(mainThread, WM_NULL, 0, 0);
             },
             0, nullptr},
        Road{{"ExitNowThenTheTrayTimer"},
             [](DWORD) {
                 sendAndClose(coretest::EXIT_NOW_BYTES);
                 ASSERT_TRUE(waitUntil([] { return exitOnNextEvent.load(); }));
                 winsim::advance(8000);  // the tray window's timer fires 8 s after start
             },
             0, nullptr},
        Road{{"QuitMessage"}, [](DWORD mainThread) { PostThreadMessageA(mainThread, WM_QUIT, 0, 0); }, 0, nullptr},
        Road{{"Sigterm"}, [](DWORD) { raise(SIGTERM); }, 15, "[warning] Caught signal: 15. Cleaning up..."},
        Road{{"Sigint"}, [](DWORD) { raise(SIGINT); }, 2, "[warning] Caught signal: 2. Cleaning up..."},
        Road{{"ExitOnAnotherThread"}, [](DWORD) { exit(0); }, 0, nullptr}),
    coretest::CaseName());

// Two threads reaching shutdown together: the steps run once, and neither
// returns before they are done.
TEST(CoreTidyAndClose, TwoThreadsAtOnceRunTheStepsOnce) {
    winsim::ScopedAppData appData;
    const std::string folder = programFolder(appData);
    _mkdir(folder.c_str());  // also run by the scenario's child, which finds it made

    const auto result = winsim::runInChild([] {
        enableLogging = true;
        foundDefaultInstallationType = true;
        ASSERT_TRUE(createInstanceMutex());

        std::atomic<int> ready{0};
        auto shutDown = [&ready] {
            ++ready;
            while (ready < 2) {
            }
            tidyAndClose();
            EXPECT_TRUE(tidyAndCloseDone) << "returned before the steps were done";
        };
        std::thread first(shutDown);
        std::thread second(shutDown);
        first.join();
        second.join();
        tidyAndClose();  // a later call: nothing more
        EXPECT_TRUE(exitOnNextEvent);
        EXPECT_TRUE(winsim::misuseLog().empty()) << winsim::misuseLog().front();
    });

    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(countOf(readBytes(folder + "/logfile.txt"), TIDY_LINE), 1u);
    EXPECT_TRUE(coretest::fileExists(folder + "/CONFIG.ini"));
}

}  // namespace
