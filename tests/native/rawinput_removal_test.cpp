// A device unplugged while the receivers run: a removed mouse leaves its
// slot, the mice above it move down one in every table, pairings follow them,
// and the pointer's owner stays a valid mouse.
#include "rawinput_test_support.h"

#include "input/rawMouse.h"

#include <array>
#include <optional>

namespace {

using rawinputtest::settleMouseReceiver;

constexpr int32_t MICE = 3;

bool operator==(const POINT& a, const POINT& b) {
    return a.x == b.x && a.y == b.y;
}

// What each of the three mice held before the removal, to find it again.
struct MouseSlot {
    HANDLE handle;
    std::string name;
    HWND ghost;
    HWND invertedGhost;
    int32_t screen;
    POINT leftPoint;
    POINT rightPoint;
    float benchmark;
};

// Distinct points per mouse, for example mouse 2 has left point {120, 100} and right point {2020,
// 100}, so a shifted slot is recognised by its points.
POINT leftPointOf(int32_t m) {
    return {100 + 10 * m, 100};
}
POINT rightPointOf(int32_t m) {
    return {2000 + 10 * m, 100};
}

// Three registered mice with their ghost pairs; keyboard 0 provisionally
// paired with mouse 2, keyboard 1 with mouse 1 (confirmed), keyboard 2
// window-assigned.
std::array<MouseSlot, MICE> threeMice() {
    rawinputtest::startReceivers();
    // Counting all three first lets the ghost requests below refer to slots 1 and 2.
    mouseCount = MICE;  // as registration does, the slot is counted before its pair is asked for
    for (int32_t m = 1; m < MICE; ++m) {
        // Only mice 1 and 2 get a pair requested here, yet all three are waited for, so mouse 0's
        // pair comes from startReceivers.
        PostMessageA(rawInputMouseWnd, WM_APP_CREATE_GHOSTS, static_cast<WPARAM>(m), 0);
    }
    for (int32_t m = 0; m < MICE; ++m) {
        rawinputtest::waitForGhostShown(m);
    }
    std::array<MouseSlot, MICE> slots{};
    for (int32_t m = 0; m < MICE; ++m) {
        // Mouse 1 alone is on screen 1 and benchmarks run 1, 2, 3, so each table shows which mouse
        // moved into which slot.
        slots[m] = {winsim::addMouse("mouse-" + std::to_string(m)), "mouse-" + std::to_string(m),
                    ghostCursorWnds[m], ghostCursorWndsInv[m], m == 1 ? 1 : 0, leftPointOf(m), rightPointOf(m),
                    1.0f + static_cast<float>(m)};
        mice[m] = slots[m].handle;
        mouseNames[m] = slots[m].name;
        onScreen[m] = slots[m].screen;
        screenLastMouse[m][0] = slots[m].leftPoint;
        screenLastMouse[m][1] = slots[m].rightPoint;
        mouseSpeedBenchmarks[m] = slots[m].benchmark;
        // Every mouse has a button held; expectSlotHolds requires all of them to be cleared after
        // the removal.
        mouseButtonDownBits[m] = 0x001;
    }
    keyboardCount = 3;
    keyboardAssignedToMouse[0] = 2;
    keyboardAssignedToMouse[1] = 1;
    keyboardAssignedToMouseSolid[1] = true;
    keyboardAssignedToMouse[2] = KEYBOARD_WINDOW_ASSIGNED;
    settleMouseReceiver();
    return slots;
}

// Ghost windows are renumbered along with the tables: the plain ghost's user data is the slot, the
// inverted one's is -100 minus the slot, so slot 1 expects -101.
void expectSlotHolds(int32_t slot, const MouseSlot& mouse) {
    SCOPED_TRACE("slot " + std::to_string(slot) + " holds " + mouse.name);
    EXPECT_EQ(mice[slot].load(), mouse.handle);
    EXPECT_EQ(mouseNames[slot], mouse.name);
    EXPECT_EQ(onScreen[slot].load(), mouse.screen);
    EXPECT_TRUE(screenLastMouse[slot][0].load() == mouse.leftPoint);
    EXPECT_TRUE(screenLastMouse[slot][1].load() == mouse.rightPoint);
    EXPECT_EQ(mouseSpeedBenchmarks[slot].load(), mouse.benchmark);
    EXPECT_EQ(mouseButtonDownBits[slot].load(), 0) << "every button forgotten";
    EXPECT_EQ(ghostCursorWnds[slot].load(), mouse.ghost);
    EXPECT_EQ(ghostCursorWndsInv[slot].load(), mouse.invertedGhost);
    EXPECT_EQ(winsim::windowInfo(mouse.ghost).userData, slot);
    EXPECT_EQ(winsim::windowInfo(mouse.invertedGhost).userData, -100 - slot);
}

// Indices before the removal, then those expected after it; pairings gives each keyboard's
// expected mouse, with -1 for a keyboard whose mouse went.
struct RemovalCase : rawinputtest::NamedCase {
    int32_t removed;
    int32_t current;
    int32_t previous;
    int32_t focused;
    int32_t mouseZeroScreen;
    // Expected afterwards.
    std::vector<int32_t> remaining;  // original mice, slot by slot
    int32_t currentAfter;
    int32_t previousAfter;
    int32_t focusedAfter;
    std::array<int32_t, 3> pairings;
    bool keyboard1Confirmed;
    std::optional<POINT> pointer;  // where mouse 0 takes the pointer, if it does
    std::optional<int32_t> mouseZeroScreenAfter = std::nullopt;  // nullopt: the one it had
};

class RawInputMouseRemoval : public testing::TestWithParam<RemovalCase> {};

TEST_P(RawInputMouseRemoval, ShiftsTheTablesAndKeepsEveryIndexValid) {
    const RemovalCase& c = GetParam();
    const auto result = winsim::runInChild([&c] {
        const auto slots = threeMice();
        currentMouse = c.current;
        previousMouse = c.previous;
        currentFocusedMouse = c.focused;
        // Set before every removal; it is expected to stay set only when the removed mouse was not
        // the owner.
        currentMouseChanged = true;
        onScreen[0] = c.mouseZeroScreen;
        // The pointer starts at a point no mouse remembers, so any move to a mouse's point shows.
        SetCursorPos(1500, 500);

        winsim::removeDevice(slots[c.removed].handle);
        settleMouseReceiver();

        EXPECT_EQ(mouseCount.load(), static_cast<int32_t>(c.remaining.size()));
        for (size_t slot = 0; slot < c.remaining.size(); ++slot) {
            MouseSlot expected = slots[c.remaining[slot]];
            // Mouse 0's screen may be replaced during the removal, so its expectation is adjusted
            // to the case.
            if (c.remaining[slot] == 0) {
                expected.screen = c.mouseZeroScreenAfter.value_or(c.mouseZeroScreen);
            }
            expectSlotHolds(static_cast<int32_t>(slot), expected);
        }
        const MouseSlot& gone = slots[c.removed];
        EXPECT_FALSE(IsWindow(gone.ghost)) << "a pair goes with its mouse, mouse 0's too";
        EXPECT_FALSE(IsWindow(gone.invertedGhost));
        // Two windows per remaining mouse: removing one of three leaves 4.
        EXPECT_EQ(winsim::windowsOfClass("QuorvaneGhostPointer").size(), 2 * c.remaining.size());
        // Slot 2, the top one, is vacated by the shift down.
        EXPECT_EQ(ghostCursorWnds[MICE - 1].load(), nullptr) << "the slot moved out of names no window";
        EXPECT_EQ(ghostCursorWndsInv[MICE - 1].load(), nullptr);

        EXPECT_EQ(currentMouse.load(), c.currentAfter);
        EXPECT_EQ(previousMouse.load(), c.previousAfter);
        EXPECT_EQ(currentFocusedMouse.load(), c.focusedAfter);
        EXPECT_EQ(lastMouseMoved.load(), c.currentAfter);
        EXPECT_EQ(currentMouseChanged.load(), c.current != c.removed) << "cleared when the owner went";
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(keyboardAssignedToMouse[k].load(), c.pairings[k]) << "keyboard " << k;
        }
        EXPECT_EQ(keyboardAssignedToMouseSolid[1].load(), c.keyboard1Confirmed);
        const POINT pointer = winsim::cursorPos();
        EXPECT_TRUE(pointer == c.pointer.value_or(POINT{1500, 500})) << pointer.x << ", " << pointer.y;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// MiddleMouse traced: mouse 1 goes, mouse 2 moves to slot 1, so current 2 becomes 1 and previous
// and focused 1 fall back to 0. Keyboard 0 follows mouse 2 to 1, keyboard 1 loses its mouse and
// its confirmation, and keyboard 2 is expected at -2. In TheOwner the removed mouse held the
// pointer, so mouse 0 takes it to its left point, {100, 100}.
INSTANTIATE_TEST_SUITE_P(
    Cases, RawInputMouseRemoval,
    testing::Values(
        RemovalCase{{"MiddleMouse"}, 1, 2, 1, 1, 0, {0, 2}, 1, 0, 0, {1, -1, -2}, false, std::nullopt},
        RemovalCase{{"MouseAboveTheOwner"}, 2, 1, 0, 1, 0, {0, 1}, 1, 0, 1, {-1, 1, -2}, true, std::nullopt},
        RemovalCase{{"TheOwner"}, 1, 1, 2, 1, 0, {0, 2}, 0, 1, 0, {1, -1, -2}, false, leftPointOf(0)},
        // Mouse 0 has no screen after a monitor change: it gets the pointer
        // where it stands, and the screen under it.
        RemovalCase{{"TheOwnerWhileMouseZeroHasNoScreen"}, 2, 2, 1, 2, -1, {0, 1}, 0, 1, 0, {-1, 1, -2}, true,
                    std::nullopt, 0},
        RemovalCase{{"MouseZero"}, 0, 2, 1, 0, 0, {1, 2}, 1, 0, 0, {1, 0, -2}, true, std::nullopt}),
    rawinputtest::CaseName());

// While multi-mouse is off, removing a mouse or a non-mouse changes no count. Once it is on,
// removing the pen takes it out of notMice only, and touch moves up into its entry.
TEST(RawInputDeviceRemoval, WithMultiMouseOffOrForANonMouseOnlyNotMiceChange) {
    const auto result = winsim::runInChild([] {
        const auto slots = threeMice();
        const HANDLE pen = winsim::addMouse("pen-as-mouse");
        const HANDLE touch = winsim::addMouse("touch-as-mouse");
        notMice[0] = pen;
        notMice[1] = touch;
        notMouseCount = 2;

        multiMouseEnabled = false;
        winsim::removeDevice(slots[1].handle);
        winsim::removeDevice(touch);
        settleMouseReceiver();
        EXPECT_EQ(mouseCount.load(), MICE);
        EXPECT_EQ(notMouseCount.load(), 2);

        multiMouseEnabled = true;
        winsim::removeDevice(pen);
        settleMouseReceiver();
        EXPECT_EQ(mouseCount.load(), MICE);
        for (int32_t m = 0; m < MICE; ++m) {
            EXPECT_EQ(mice[m].load(), slots[m].handle);
        }
        EXPECT_EQ(keyboardAssignedToMouse[0].load(), 2);
        ASSERT_EQ(notMouseCount.load(), 1);
        EXPECT_EQ(notMice[0], touch) << "the entries behind it move up";
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace
