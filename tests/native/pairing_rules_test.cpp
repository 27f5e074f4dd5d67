// The automatic pairing rules: keyboards and mice arriving, saved pairings
// taking effect, a confirmed pairing displacing provisional ones, and
// confirmation by use.
#include "core_test_support.h"
#include "pairing_test_support.h"

#include <gtest/gtest.h>

using namespace kbtest;
using namespace pairingtest;
using coretest::CaseName;
using coretest::NamedCase;

namespace {

constexpr int32_t WINDOW = KEYBOARD_WINDOW_ASSIGNED;
constexpr int32_t NONE = KEYBOARD_NON_ASSIGNED;

class PairingRules : public testing::Test {
protected:
    // Each test starts with no keyboards and no mice; saved pairings, when needed, are set after
    // this.
    void SetUp() override { setDevices({}, {}); }
};

TEST_F(PairingRules, TwoKeyboardsAndOneMouseThenASecondMouse) {
    registerMouse(MOUSE_A);
    registerKeyboard(KEYBOARD_A);
    registerKeyboard(KEYBOARD_B);

    // Keyboard B finds no free mouse, because A already holds mouse 0, so B stays WINDOW. When
    // mouse B arrives, keyboard B takes it.
    EXPECT_EQ(pairings(), (std::vector<Pairing>{{0, false}, {WINDOW, false}}));
    EXPECT_EQ(miceWithKeyboards(), (std::vector<bool>{true}));

    registerMouse(MOUSE_B);

    EXPECT_EQ(pairings(), (std::vector<Pairing>{{0, false}, {1, false}}));
    EXPECT_EQ(miceWithKeyboards(), (std::vector<bool>{true, true}));
}

TEST_F(PairingRules, ASavedWindowAssignmentTurnsOtherProvisionalWindowKeyboardsNonAssigned) {
    savedKeyboardAssignments = {{KEYBOARD_A, "window"}};
    registerKeyboard(KEYBOARD_B);
    // B is paired while no saved entry is for it yet, so it gets WINDOW, only provisionally.
    ASSERT_EQ(pairings(), (std::vector<Pairing>{{WINDOW, false}}));

    registerKeyboard(KEYBOARD_A);

    // A's saved window assignment arrives confirmed, and B, which held WINDOW only provisionally,
    // becomes NONE.
    EXPECT_EQ(pairings(), (std::vector<Pairing>{{NONE, false}, {WINDOW, true}}));
}

TEST_F(PairingRules, ASavedMouseThatIsNotConnectedTakesEffectWhenItArrives) {
    savedKeyboardAssignments = {{KEYBOARD_A, MOUSE_B}};
    registerMouse(MOUSE_A);
    registerKeyboard(KEYBOARD_A);
    // MOUSE_B is not connected yet, so A pairs provisionally with mouse 0.
    ASSERT_EQ(pairings(), (std::vector<Pairing>{{0, false}}));

    registerMouse(MOUSE_B);

    // When MOUSE_B arrives, A's saved pairing takes effect confirmed on index 1, and mouse 0 is
    // left without a keyboard.
    EXPECT_EQ(pairings(), (std::vector<Pairing>{{1, true}}));
    EXPECT_EQ(miceWithKeyboards(), (std::vector<bool>{false, true}));
}

TEST_F(PairingRules, ASavedPairingPassesOverAConfirmedKeyboardOfTheSameName) {
    setDevices({{KEYBOARD_A, 0, true}, {KEYBOARD_A, WINDOW, false}}, {MOUSE_A, MOUSE_B},
               {{KEYBOARD_A, MOUSE_B}, {KEYBOARD_C, "none"}});

    // The confirmed first KEYBOARD_A is left as it is, and the saved entry goes to its unconfirmed
    // namesake. The "none" entry for KEYBOARD_C matches no keyboard and changes nothing.
    assignPendingKeyboards();

    EXPECT_EQ(pairings(), (std::vector<Pairing>{{0, true}, {1, true}}));
}

struct ArrivalCase : NamedCase {
    std::vector<Keyboard> keyboards;  // the new keyboard, if any, comes last
    int32_t mice;                     // the new mouse, if any, is the last one
    std::vector<Pairing> expected;
};

class NewKeyboardPairing : public PairingRules, public testing::WithParamInterface<ArrivalCase> {};

TEST_P(NewKeyboardPairing, TakesTheLowestFreeMouseWhileThereAreNoMoreKeyboardsThanMice) {
    const ArrivalCase& c = GetParam();
    // Every mouse gets the same name, so these cases depend on mouse indices only, not on names.
    setDevices(c.keyboards, std::vector<std::string>(c.mice, MOUSE_C));

    pairNewKeyboard(keyboardCount - 1);

    EXPECT_EQ(pairings(), c.expected);
}

// In SkipsTakenMice, mice 0 and 2 are taken, so C gets 1. In MoreKeyboardsThanMice, 3 keyboards
// against 2 mice leave C on WINDOW even though mouse 1 is free. In
// TwoKeyboardsSharingAMouseLeaveOneFree, 3 keyboards and 3 mice let C take mouse 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, NewKeyboardPairing,
    testing::Values(ArrivalCase{{"FirstKeyboard"}, {{KEYBOARD_A, WINDOW, false}}, 1, {{0, false}}},
                    ArrivalCase{{"NoMouse"}, {{KEYBOARD_A, WINDOW, false}}, 0, {{WINDOW, false}}},
                    ArrivalCase{{"SkipsTakenMice"},
                                {{KEYBOARD_A, 0, true}, {KEYBOARD_B, 2, false}, {KEYBOARD_C, WINDOW, false}},
                                3,
                                {{0, true}, {2, false}, {1, false}}},
                    ArrivalCase{{"MoreKeyboardsThanMice"},
                                {{KEYBOARD_A, 0, false}, {KEYBOARD_B, NONE, false}, {KEYBOARD_C, WINDOW, false}},
                                2,
                                {{0, false}, {NONE, false}, {WINDOW, false}}},
                    ArrivalCase{{"TwoKeyboardsSharingAMouseLeaveOneFree"},
                                {{KEYBOARD_A, 0, false}, {KEYBOARD_B, 0, false}, {KEYBOARD_C, WINDOW, false}},
                                3,
                                {{0, false}, {0, false}, {1, false}}},
                    ArrivalCase{{"ConfirmedBySavedPairing"}, {{KEYBOARD_A, NONE, true}}, 1, {{NONE, true}}}),
    CaseName());

class NewMousePairing : public PairingRules, public testing::WithParamInterface<ArrivalCase> {};

TEST_P(NewMousePairing, TakesAKeyboardWithoutMouseOrTheSecondKeyboardOfAMouse) {
    const ArrivalCase& c = GetParam();
    setDevices(c.keyboards, std::vector<std::string>(c.mice, MOUSE_C));

    pairNewMouse(mouseCount - 1);

    EXPECT_EQ(pairings(), c.expected);
    // A mouse is expected to have a keyboard exactly when some expected pairing holds its index.
    for (int32_t m = 0; m < mouseCount; ++m) {
        bool paired = false;
        for (const Pairing& p : c.expected) {
            paired = paired || p.value == m;
        }
        EXPECT_EQ(mouseHasSomeKeyboard[m], paired) << "mouse " << m;
    }
}

// In LowestKeyboardWithoutMouse, the confirmed NONE keyboard is skipped and C gets new mouse 1. In
// LaterOfTwoSharingAMouse, A and C share mouse 0, so C, the later one, gets mouse 3. In
// ConfirmedKeyboardsStay and EnoughKeyboardsPaired the new mouse is left without a keyboard.
INSTANTIATE_TEST_SUITE_P(
    Cases, NewMousePairing,
    testing::Values(ArrivalCase{{"LowestKeyboardWithoutMouse"},
                                {{KEYBOARD_A, 0, false}, {KEYBOARD_B, NONE, true}, {KEYBOARD_C, WINDOW, false}},
                                2,
                                {{0, false}, {NONE, true}, {1, false}}},
                    ArrivalCase{{"LaterOfTwoSharingAMouse"},
                                {{KEYBOARD_A, 0, false}, {KEYBOARD_B, 1, false}, {KEYBOARD_C, 0, false}},
                                4,
                                {{0, false}, {1, false}, {3, false}}},
                    ArrivalCase{{"ConfirmedKeyboardsStay"},
                                {{KEYBOARD_A, WINDOW, true}, {KEYBOARD_B, 0, true}, {KEYBOARD_C, 0, false}},
                                3,
                                {{WINDOW, true}, {0, true}, {0, false}}},
                    ArrivalCase{{"EnoughKeyboardsPaired"},
                                {{KEYBOARD_A, 0, false}, {KEYBOARD_B, 0, false}, {KEYBOARD_C, WINDOW, false}},
                                2,
                                {{0, false}, {0, false}, {WINDOW, false}}},
                    ArrivalCase{{"NoKeyboards"}, {}, 1, {}}),
    CaseName());

TEST_F(PairingRules, AConfirmedValueIsTakenFromEveryProvisionalKeyboardHoldingIt) {
    setDevices({{KEYBOARD_A, WINDOW, true},
                {KEYBOARD_B, WINDOW, false},
                {KEYBOARD_C, 1, true},
                {KEYBOARD_A, 1, false},
                {KEYBOARD_B, 0, false}},
               {MOUSE_A, MOUSE_B});

    removeSameMouseProvisionalAssignments();

    // Confirmed WINDOW on A turns B's provisional WINDOW into NONE, and confirmed 1 on C does the
    // same to the second KEYBOARD_A. The last keyboard keeps mouse 0 because no confirmed keyboard
    // holds it.
    EXPECT_EQ(pairings(),
              (std::vector<Pairing>{{WINDOW, true}, {NONE, false}, {1, true}, {NONE, false}, {0, false}}));
}

TEST_F(PairingRules, AProvisionalMousePairingIsConfirmedOnTheKeyboardsEvent1002) {
    setDevices({{KEYBOARD_A, 1, false}, {KEYBOARD_B, 1, false}, {KEYBOARD_C, WINDOW, false}}, {MOUSE_A, MOUSE_B});

    // After 1001 uses of keyboards 0 and 2, nothing is confirmed or saved yet.
    for (int event = 1; event <= 1001; ++event) {
        confirmPairingByUse(0);
        confirmPairingByUse(2);
    }
    EXPECT_FALSE(keyboardAssignedToMouseSolid[0]);
    EXPECT_TRUE(savedKeyboardAssignments.empty());

    // The 1002nd use confirms mouse 1 for A and saves it under MOUSE_B's name. B's provisional
    // claim on mouse 1 becomes NONE.
    confirmPairingByUse(0);

    EXPECT_EQ(pairings(), (std::vector<Pairing>{{1, true}, {NONE, false}, {WINDOW, false}}));
    EXPECT_EQ(savedKeyboardAssignments, (std::map<std::string, std::string>{{KEYBOARD_A, MOUSE_B}}));
    EXPECT_EQ(miceWithKeyboards(), (std::vector<bool>{false, true}));
    EXPECT_EQ(kbKeystrokeCount[2], 0) << "a window-assigned keyboard has nothing to confirm";
}

TEST_F(PairingRules, AKeyboardWithoutANameIsConfirmedButNotSaved) {
    setDevices({{"", 0, false}}, {MOUSE_A});
    // The count is preset so that this single call is the 1002nd use.
    kbKeystrokeCount[0] = 1001;

    confirmPairingByUse(0);

    EXPECT_TRUE(keyboardAssignedToMouseSolid[0]);
    EXPECT_TRUE(savedKeyboardAssignments.empty());
}

}  // namespace
