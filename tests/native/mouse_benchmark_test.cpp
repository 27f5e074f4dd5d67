// Each mouse's speed (raw counts per pointer pixel) is learnt from intervals
// of plain movement and saved when it has drifted.
#include "mouse_test_support.h"

#include "core/settings.h"
#include "core/statics.h"

namespace {

struct LearnCase : rawinputtest::NamedCase {
    int64_t elapsedMs;
    int32_t hookX, hookY, rawX, rawY;
    float expected;
};

class MouseBenchmarkLearning : public testing::TestWithParam<LearnCase> {};

// Mouse 0 starts at 1.0; the interval is evaluated by a pure move that comes
// `elapsedMs` after it opened.
TEST_P(MouseBenchmarkLearning, AnIntervalIsEvaluatedBetween50And75Ms) {
    const LearnCase& c = GetParam();
    mouseSpeedBenchmarks[0] = 1.0f;
    const int64_t now = getTimeMillis();
    mouseBenchingSince = now - c.elapsedMs;
    mouseHookInputBenchDeltaX = c.hookX;
    mouseHookInputBenchDeltaY = c.hookY;
    rawInputBenchDeltaX = c.rawX;
    rawInputBenchDeltaY = c.rawY;

    benchmarkRawMove(0, 7, 7, now);

    EXPECT_FLOAT_EQ(mouseSpeedBenchmarks[0].load(), c.expected);
    EXPECT_EQ(rawInputBenchDeltaX.load(), 0);  // a new interval opens either way
    EXPECT_EQ(mouseHookInputBenchDeltaX.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Intervals, MouseBenchmarkLearning,
    testing::Values(LearnCase{{"RatiosOfTwoMoveTheValueAFortiethTowardsThem"}, 60, 100, 80, 200, 160, 1.05f},
                    LearnCase{{"AHookSumOfExactly10IsTooSmall"}, 60, 10, 80, 200, 160, 1.0f},
                    LearnCase{{"ARatioOfExactly10IsOutOfRange"}, 60, 100, 80, 1000, 160, 1.0f},
                    LearnCase{{"AnIntervalOlderThan75MsIsDropped"}, 76, 100, 80, 200, 160, 1.0f}),
    rawinputtest::CaseName());

TEST(MouseBenchmarkLearning, WithinTheFirst50MsRawCountsAreGathered) {
    const int64_t now = getTimeMillis();
    mouseBenchingSince = now - 50;
    rawInputBenchDeltaX = 5;

    benchmarkRawMove(0, 7, -3, now);

    EXPECT_EQ(rawInputBenchDeltaX.load(), 12);
    EXPECT_EQ(rawInputBenchDeltaY.load(), -3);
}

struct SaveCase : rawinputtest::NamedCase {
    float current;
    bool saves;
};

class MouseBenchmarkSave : public testing::TestWithParam<SaveCase> {};

TEST_P(MouseBenchmarkSave, ABenchmarkIsSavedWhenItDriftedByMoreThanAFifth) {
    const SaveCase& c = GetParam();
    winsim::ScopedAppData appData;
    const auto result = winsim::runInChild([&c, &appData] {
        foundDefaultInstallationType = true;
        mouseCount = 1;
        mouseNames[0] = mousetest::MOUSE_A_NAME;
        lastSavedMouseBenchmarks[mousetest::MOUSE_A_NAME] = 1.0f;
        mouseSpeedBenchmarks[0] = c.current;

        checkForBenchmarkSaveNeeded();

        EXPECT_EQ(coretest::fileExists(coretest::programFolder(appData) + "/CONFIG.ini"), c.saves);
        EXPECT_FLOAT_EQ(lastSavedMouseBenchmarks[mousetest::MOUSE_A_NAME], c.saves ? c.current : 1.0f);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Drifts, MouseBenchmarkSave,
                         testing::Values(SaveCase{{"AFifthIsNotEnough"}, 1.25f, false},
                                         SaveCase{{"MoreThanAFifthSaves"}, 1.3f, true}),
                         rawinputtest::CaseName());

}  // namespace
