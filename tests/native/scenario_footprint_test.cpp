// What the running program holds on to: each of its threads gives back the
// stack it has not used (under Wine a new thread's whole stack is written
// over, and so resident), and the common controls library comes in only with
// the settings window, whose help texts are its one use.
#include "scenario_support.h"

namespace {

using scenario::Installation;

// Far below a whole stack (megabytes), above what a thread's first frames use.
// The race detector's runtime keeps far more of each stack in use, so its
// build does not measure the program's own.
#if defined(__SANITIZE_THREAD__)
constexpr size_t MOST_RESIDENT_STACK = SIZE_MAX;
#else
constexpr size_t MOST_RESIDENT_STACK = 256 * 1024;
#endif
// Main loop, two raw-input receivers, pipe listener, two workers.
constexpr size_t PROGRAM_THREADS = 6;

struct FootprintCase : scenario::NamedCase {
    Installation installation;
};

class Footprint : public testing::TestWithParam<FootprintCase> {};

TEST_P(Footprint, ThreadsKeepLittleStackAndCommonControlsWaitForTheSettingsWindow) {
    scenario::Setup setup;
    setup.installation = GetParam().installation;
    scenario::run(setup, [] {
        const DWORD driver = GetCurrentThreadId();
        size_t threads = 0;
        for (const winsim::ThreadStack& stack : winsim::productThreadStacks()) {
            if (stack.thread == driver) {
                continue;  // this test's own
            }
            ++threads;
            EXPECT_LE(stack.residentBytes, MOST_RESIDENT_STACK) << "thread 0x" << std::hex << stack.thread;
        }
        EXPECT_EQ(threads, PROGRAM_THREADS);

        EXPECT_EQ(GetModuleHandleA("comctl32.dll"), nullptr) << "loaded before anything needed it";
        ASSERT_NE(scenario::openSettingsWindow(), nullptr);
        EXPECT_NE(GetModuleHandleA("comctl32.dll"), nullptr);
        EXPECT_FALSE(winsim::windowsOfClass("tooltips_class32").empty()) << "the help texts' tooltip";
    });
}

INSTANTIATE_TEST_SUITE_P(Installations, Footprint,
                         testing::Values(FootprintCase{{"Classic"}, Installation::Classic},
                                         FootprintCase{{"Multi"}, Installation::Multi}),
                         scenario::CaseName());

}  // namespace
