// Each mouse's speed (raw counts per pointer pixel) is learnt while it moves
// alone, and is what moves its pointer when two mice move at once: the
// learnt value must be the mouse's true speed, whatever its report rate and
// whichever side, raw input or hook, sees each movement first.
#include "scenario_support.h"

#include <cmath>
#include <cstdlib>

namespace {

const std::string FAST_MOUSE = "\\\\?\\HID#VID_1532&PID_0084#gaming";
constexpr double TRUE_COUNTS_PER_PIXEL = 2.0;
constexpr int64_t MOVING_MS = 5000;

struct SpeedCase : scenario::NamedCase {
    int reportsPerSecond;
    LONG countsPerReport;
    winsim::RawTiming rawTiming;
};

// The benchmark CONFIG.ini keeps for `mouse`; 1.0 when it has none.
double savedBenchmark(const std::string& config, const std::string& mouse) {
    const std::string block = "Mouse: " + mouse + "\r\n";
    const size_t at = config.find(block);
    if (at == std::string::npos) {
        return 1.0;
    }
    const std::string key = "speed benchmark: ";
    const size_t value = config.find(key, at + block.size());
    const size_t nextBlock = config.find("\r\n\r\n", at);
    if (value == std::string::npos || value > nextBlock) {
        return 1.0;
    }
    return std::strtod(config.c_str() + value + key.size(), nullptr);
}

class MouseSpeed : public testing::TestWithParam<SpeedCase> {};

// The fast mouse moves on its own for five seconds, to and fro across the
// middle of the left monitor, at its report rate.
TEST_P(MouseSpeed, TheLearntSpeedIsWithinThreePercentOfTheTruth) {
    const SpeedCase& c = GetParam();
    scenario::Setup setup;
    setup.mouseRawTiming = c.rawTiming;
    const scenario::Outcome outcome = scenario::run(setup, [&c] {
        const HANDLE office = winsim::addMouse("\\\\?\\HID#VID_046D&PID_C077#office");
        const HANDLE fast = winsim::addMouse(FAST_MOUSE, TRUE_COUNTS_PER_PIXEL);
        scenario::moveEachMouse({office, fast});
        ASSERT_TRUE(scenario::moveTo(fast, POINT{760, 340})) << winsim::cursorPos();

        const int64_t periodMs = 1000 / c.reportsPerSecond;
        const int64_t reports = MOVING_MS / periodMs;
        // About 400 pixels each way, then back.
        const int64_t leg = 800 / c.countsPerReport;
        for (int64_t i = 0; i < reports; ++i) {
            const LONG step = (i / leg) % 2 == 0 ? c.countsPerReport : -c.countsPerReport;
            winsim::mouseMove(fast, step, step);
            winsim::advance(periodMs);
            if ((i + 1) % (50 / periodMs) == 0) {
                scenario::settle();
            }
        }
        scenario::settle();
    });
    const double learnt = savedBenchmark(outcome.config, FAST_MOUSE);
    EXPECT_NEAR(learnt, TRUE_COUNTS_PER_PIXEL, 0.03 * TRUE_COUNTS_PER_PIXEL) << outcome.config;
}

INSTANTIATE_TEST_SUITE_P(
    Rates, MouseSpeed,
    testing::Values(SpeedCase{{"At125HzRawFirst"}, 125, 12, winsim::RawTiming::HandledFirst},
                    SpeedCase{{"At125HzHookFirst"}, 125, 12, winsim::RawTiming::StillQueued},
                    SpeedCase{{"At500HzRawFirst"}, 500, 4, winsim::RawTiming::HandledFirst},
                    SpeedCase{{"At500HzHookFirst"}, 500, 4, winsim::RawTiming::StillQueued},
                    SpeedCase{{"At1000HzRawFirst"}, 1000, 4, winsim::RawTiming::HandledFirst},
                    SpeedCase{{"At1000HzHookFirst"}, 1000, 4, winsim::RawTiming::StillQueued}),
    scenario::CaseName());

}  // namespace
