// The log: one CR LF line per event while logging is on, appended to a file
// whose folder the log never creates.
#include "core/logfile.h"

#include "settings_test_support.h"

#include <gtest/gtest.h>
#include <winsim/desktop.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// The fixture's appData member supplies the application-data folder; the tests expect the log at
// Quorvane\logfile.txt under it, and folder() is never created by the fixture itself.
class Logfile : public testing::Test {
protected:
    fs::path folder() const { return fs::path(appData.path()) / "Quorvane"; }
    fs::path logPath() const { return folder() / "logfile.txt"; }


    winsim::ScopedAppData appData;
};

TEST_F(Logfile, AppendsOneLinePerEventWithLocalTimeAndLevel) {
    fs::create_directories(folder());
    // Seeds a line from an earlier run so the result shows the log appends rather than truncates;
    // binary mode keeps the CR LF bytes exactly as written.
    std::ofstream(logPath(), std::ios::binary) << "earlier run\r\n";
    const winsim::ScenarioResult result = winsim::runInChild(
        [] {
            enableLogging = true;
            // The simulated clock starts at 2026-03-02 00:00:00 UTC.
            winsim::advance((1 * 3600 + 2 * 60 + 3) * 1000);
            // After 1 h 2 min 3 s (3,723,000 ms) from midnight UTC the line is stamped 01:02:03,
            // with the level in brackets before the message.
            writeToLogfile("info", "Initialisation complete.");
            // Fourteen more hours moves the stamp to 15:02:03 on the same day.
            winsim::advance(14 * 3600 * 1000);
            writeToLogfile("warning", "Caught signal: 2. Cleaning up...");
        },
        {.env = {{"TZ", "UTC"}}});
    ASSERT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(fileBytes(logPath()),
              "earlier run\r\n"
              "2026-03-02 01:02:03 [info] Initialisation complete.\r\n"
              "2026-03-02 15:02:03 [warning] Caught signal: 2. Cleaning up...\r\n");
}

TEST_F(Logfile, WritesNothingWhileLoggingIsOff) {
    fs::create_directories(folder());
    // Runs in the test process itself, with no child: the folder exists, so only the switch keeps
    // the file from appearing.
    enableLogging = false;
    writeToLogfile("info", "Initialisation complete.");
    EXPECT_FALSE(fs::exists(logPath()));
}

// The folder is left uncreated here, so even with logging on the line has nowhere to go and no
// folder appears.
TEST_F(Logfile, NeverCreatesItsFolder) {
    enableLogging = true;
    writeToLogfile("info", "Initialisation complete.");
    EXPECT_FALSE(fs::exists(folder()));
}

}  // namespace
