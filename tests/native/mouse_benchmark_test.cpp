// Each mouse's speed (raw counts per pointer pixel) is learnt from 50 ms
// slots of plain movement and saved when it has drifted.
#include "mouse_test_support.h"

#include "core/settings.h"
#include "core/statics.h"

namespace {

// One thing the speed benchmark hears: a movement seen by raw input or by the
// hook (of `mouse`, at input time `time`), or a reset.
struct Step {
    enum Kind { Raw, Hook, Reset } kind;
    DWORD time = 0;
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t mouse = 0;
};

Step raw(DWORD time, int32_t dx, int32_t dy, int32_t mouse = 0) {
    return Step{Step::Raw, time, dx, dy, mouse};
}

Step hook(DWORD time, int32_t dx, int32_t dy, int32_t mouse = 0) {
    return Step{Step::Hook, time, dx, dy, mouse};
}

const Step RESET{Step::Reset};

// Two movements in the slot of 1000 to 1049 ms (100, 80 pixels; 200, 160
// counts), then one in the next slot, seen by both sides in the given order.
std::vector<Step> twoMovesThenNextSlot(bool hookFirst) {
    std::vector<Step> steps;
    for (const DWORD time : {1000u, 1020u, 1050u}) {
        const int32_t pixels = time == 1050 ? 1 : 50;
        const Step h = hook(time, pixels, pixels * 4 / 5);
        const Step r = raw(time, 2 * pixels, 2 * pixels * 4 / 5);
        steps.push_back(hookFirst ? h : r);
        steps.push_back(hookFirst ? r : h);
    }
    return steps;
}

struct LearnCase : rawinputtest::NamedCase {
    std::vector<Step> steps;
    float expected;
};

class MouseBenchmarkLearning : public testing::TestWithParam<LearnCase> {};

// Mouse 0 starts at 1.0. A slot is weighed once both sides have moved past
// it: ratios (raw counts per pixel) of 2.0 on both axes move the value a
// fortieth of the way each.
TEST_P(MouseBenchmarkLearning, ASlotIsWeighedWhenBothSidesCountedTheSameEvents) {
    const LearnCase& c = GetParam();
    mouseSpeedBenchmarks[0] = 1.0f;
    mouseSpeedBenchmarks[1] = 1.0f;
    resetMouseSpeedBenchmarking();
    for (const Step& step : c.steps) {
        if (step.kind == Step::Reset) {
            resetMouseSpeedBenchmarking();
        } else {
            addToMouseSpeedBenchmark(step.kind == Step::Raw ? BenchmarkSide::Raw : BenchmarkSide::Hook, step.mouse,
                                     step.time, step.dx, step.dy);
        }
    }
    EXPECT_FLOAT_EQ(mouseSpeedBenchmarks[0].load(), c.expected);
    EXPECT_FLOAT_EQ(mouseSpeedBenchmarks[1].load(), 1.0f);
}

std::vector<Step> withStepAt(std::vector<Step> steps, size_t at, Step step) {
    steps.insert(steps.begin() + static_cast<std::ptrdiff_t>(at), step);
    return steps;
}

INSTANTIATE_TEST_SUITE_P(
    Slots, MouseBenchmarkLearning,
    testing::Values(
        LearnCase{{"HookFirst"}, twoMovesThenNextSlot(true), 1.05f},
        LearnCase{{"RawFirst"}, twoMovesThenNextSlot(false), 1.05f},
        LearnCase{{"TheHookRunsAheadIntoTheNextSlot"},
                  {hook(1000, 50, 40), hook(1020, 50, 40), hook(1050, 1, 1), raw(1000, 100, 80), raw(1020, 100, 80),
                   raw(1050, 2, 2)},
                  1.05f},
        LearnCase{{"NotBeforeBothSidesPassedIt"},
                  {hook(1000, 50, 40), raw(1000, 100, 80), hook(1020, 50, 40), raw(1020, 100, 80), hook(1050, 1, 1)},
                  1.0f},
        LearnCase{{"AResetWithinTheSlotDropsIt"}, withStepAt(twoMovesThenNextSlot(true), 2, RESET), 1.0f},
        LearnCase{{"AResetBeforeTheSlotIsPassedDropsIt"}, withStepAt(twoMovesThenNextSlot(true), 4, RESET), 1.0f},
        LearnCase{{"AnotherMousesMovementDropsIt"},
                  {hook(1000, 50, 40), raw(1000, 100, 80), hook(1020, 50, 40, 1), raw(1020, 100, 80),
                   hook(1050, 1, 1), raw(1050, 2, 2)},
                  1.0f},
        LearnCase{{"AHookSumOfExactly10IsTooSmall"},
                  {hook(1000, 5, 40), raw(1000, 100, 80), hook(1020, 5, 40), raw(1020, 100, 80), hook(1050, 1, 1),
                   raw(1050, 2, 2)},
                  1.0f},
        LearnCase{{"ARatioOfExactly10IsOutOfRange"},
                  {hook(1000, 50, 40), raw(1000, 500, 80), hook(1020, 50, 40), raw(1020, 500, 80), hook(1050, 1, 1),
                   raw(1050, 2, 2)},
                  1.0f}),
    rawinputtest::CaseName());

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
