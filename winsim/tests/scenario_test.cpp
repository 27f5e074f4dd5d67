// The per-scenario process: how the child ends is what the parent sees.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <thread>

#include <unistd.h>

#include <winsim/desktop.h>

namespace {

// One way for the child to end and what the parent should then see. A signal death reports exit
// code -1 together with the signal number, and a normal end reports signal 0.
struct EndCase {
    const char* name;
    void (*body)();
    int exitCode;
    int signal;
};

// Prints a case by its name in gtest failure messages.
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class ScenarioEnd : public testing::TestWithParam<EndCase> {};

TEST_P(ScenarioEnd, ExitIsPassedThrough) {
    const EndCase& c = GetParam();
    // The variable is set only for the child. EnvironmentArrives exits 3 if it sees "42" and 4
    // otherwise, so its exit code shows whether the variable arrived.
    winsim::ScenarioResult result =
        winsim::runInChild(c.body, {.env = {{"WINSIM_SCENARIO_PROBE", "42"}}, .timeoutMs = 20000});
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, c.exitCode) << result.output;
    EXPECT_EQ(result.signal, c.signal);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScenarioEnd,
    testing::Values(EndCase{"BodyReturns", [] {}, 0, 0},
                    EndCase{"ExitFromAnotherThread", [] { std::thread([] { std::exit(7); }).join(); }, 7, 0},
                    EndCase{"EnvironmentArrives",
                            [] { std::exit(std::string(getenv("WINSIM_SCENARIO_PROBE")) == "42" ? 3 : 4); }, 3, 0},
                    EndCase{"Signal", [] { std::raise(SIGTERM); }, -1, SIGTERM}),
    [](const testing::TestParamInfo<EndCase>& info) { return info.param.name; });

TEST(Scenario, FailedAssertionInADriverThreadEndsTheChildWith97) {
    winsim::ScenarioResult result = winsim::runInChild([] {
        // A failed EXPECT on any child thread makes the child exit with kChildAssertionFailed,
        // even though the body then calls std::exit(0), and its message reaches the parent's
        // output.
        std::thread([] { EXPECT_EQ(1 + 1, 3) << "driver thread check"; }).join();
        std::exit(0);
    });
    EXPECT_EQ(result.exitCode, winsim::kChildAssertionFailed);
    EXPECT_NE(result.output.find("driver thread check"), std::string::npos) << result.output;
}

TEST(Scenario, AHangIsReportedAsTimedOut) {
    winsim::ScenarioResult result = winsim::runInChild(
        [] {
            // pause waits for a signal, so the child hangs until the timeout ends it; a timed-out
            // child reports exit code -1.
            for (;;) pause();
        },
        {.timeoutMs = 300});
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.exitCode, -1);
}

TEST(Scenario, ChildWorksInTheParentsAppData) {
    // The child's APPDATA must point at appData.path(), as reading the file back shows;
    // inScenarioChild() is true there and is written as 1.
    winsim::ScopedAppData appData;
    winsim::ScenarioResult result = winsim::runInChild(
        [] { std::ofstream(std::string(getenv("APPDATA")) + "/from-child") << winsim::inScenarioChild(); });
    EXPECT_EQ(result.exitCode, 0) << result.output;
    std::ifstream written(appData.path() + "/from-child");
    int flag = 0;
    EXPECT_TRUE(written >> flag);
    EXPECT_EQ(flag, 1);
}

}  // namespace
