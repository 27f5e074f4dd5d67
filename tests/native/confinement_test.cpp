// Pointer confinement and the remembered points, run through a low-level
// mouse hook on the simulated desktop: each case sets up a monitor layout, the
// current mouse's screen and remembered point, the time since the last touch
// and a foreign clip, sends one mouse event, and looks at what became of it.
#include "core_test_support.h"
#include "monitors_test_support.h"

#include "core/settings.h"
#include "core/utils.h"
#include "core/workers.h"
#include "input/confinement.h"
#include "input/hooks.h"
#include "input/pointerMoves.h"
#include "input/rawMouse.h"

#include <future>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The mouse hook's step under test, on a thread of its own that pumps messages.
class ConfinementHook {
public:
    ConfinementHook() {
        std::promise<DWORD> started;
        auto threadId = started.get_future();
        thread_ = std::thread([&started] {
            HHOOK hook = SetWindowsHookExA(WH_MOUSE_LL, HookProc, nullptr, 0);
            MSG msg{};
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
            started.set_value(GetCurrentThreadId());
            while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            }
            UnhookWindowsHookEx(hook);
        });
        threadId_ = threadId.get();
    }
    ~ConfinementHook() {
        PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }

private:
    static LRESULT CALLBACK HookProc(int code, WPARAM wParam, LPARAM lParam) {
        if (code == HC_ACTION) {
            const auto* event = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
            if (placeAndConfinePointer(event->pt.x, event->pt.y, wParam, getTimeMillis())) {
                return 1;
            }
        }
        return CallNextHookEx(nullptr, code, wParam, lParam);
    }

    std::thread thread_;
    DWORD threadId_ = 0;
};

using Layout = std::vector<winsim::MonitorSpec>;

// Screen indices follow the order given here. Every screen is 1920 x 1080, so
// the default spot is (left + 981, top + 545).
const Layout ONE_SCREEN{monitorAt(0, 0, 1920, 1080)};
const Layout TWO_SIDE_BY_SIDE{monitorAt(0, 0, 1920, 1080), monitorAt(1920, 0, 1920, 1080)};
const Layout THREE_SIDE_BY_SIDE{monitorAt(0, 0, 1920, 1080), monitorAt(1920, 0, 1920, 1080),
                                monitorAt(3840, 0, 1920, 1080)};
const Layout TWO_STACKED{monitorAt(0, 0, 1920, 1080), monitorAt(0, 1080, 1920, 1080)};
// The middle screen first, then the one above it, then the one below.
const Layout THREE_STACKED{monitorAt(0, 0, 1920, 1080), monitorAt(0, -1080, 1920, 1080),
                           monitorAt(0, 1080, 1920, 1080)};

constexpr int64_t NO_TOUCH = -1;
constexpr USHORT MOVE = 0;  // otherwise the RI_MOUSE_* button transition sent, without movement

struct Case {
    const char* name;
    const Layout* layout;
    bool confine;
    int32_t screen;      // the mouse's screen before the event
    POINT remembered;    // its remembered point there
    int64_t sinceTouch;  // ms since the latest touch event, or NO_TOUCH
    std::optional<RECT> clip;
    USHORT event;
    POINT from;  // where the pointer stands before the event
    POINT at;    // the event's point (a button event happens at `from`)
    // What became of it.
    bool blocked;
    POINT pointerAfter;
    int32_t screenAfter;
    std::vector<std::pair<int32_t, POINT>> rememberedChanges;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

const Case CASES[] = {
    // Echoes of a touch and the restore jump that follows one.
    {"Touch50MsAgoIsNeitherClampedNorStored", &TWO_SIDE_BY_SIDE, true, 0, {1900, 500}, 50, {}, MOVE,
     {1900, 500}, {1925, 500}, false, {1925, 500}, 0, {}},
    {"Touch50MsAgoUnconfinedFollowsWithoutStoring", &TWO_SIDE_BY_SIDE, false, 0, {1900, 500}, 50, {}, MOVE,
     {1900, 500}, {1925, 500}, false, {1925, 500}, 1, {}},
    {"Touch99MsAgoShortMoveIsNotStored", &TWO_SIDE_BY_SIDE, false, 0, {500, 500}, 99, {}, MOVE, {500, 500},
     {600, 500}, false, {600, 500}, 0, {}},
    {"Touch100MsAgoShortMoveIsStored", &TWO_SIDE_BY_SIDE, false, 0, {500, 500}, 100, {}, MOVE, {500, 500},
     {600, 500}, false, {600, 500}, 0, {{0, {600, 500}}}},
    {"Touch1000MsAgoJumpOf1000IsNotStored", &THREE_SIDE_BY_SIDE, false, 1, {2000, 500}, 1000, {}, MOVE,
     {2000, 500}, {3000, 500}, false, {3000, 500}, 1, {}},
    {"Touch1999MsAgoJumpOf1000IsNotStored", &THREE_SIDE_BY_SIDE, false, 1, {2000, 500}, 1999, {}, MOVE,
     {2000, 500}, {3000, 500}, false, {3000, 500}, 1, {}},
    {"Touch2000MsAgoJumpOf1000IsStored", &THREE_SIDE_BY_SIDE, false, 1, {2000, 500}, 2000, {}, MOVE,
     {2000, 500}, {3000, 500}, false, {3000, 500}, 1, {{1, {3000, 500}}}},
    {"Touch1000MsAgoJumpOfExactly900IsStored", &THREE_SIDE_BY_SIDE, false, 1, {2000, 500}, 1000, {}, MOVE,
     {2000, 500}, {2900, 500}, false, {2900, 500}, 1, {{1, {2900, 500}}}},

    // Confinement on: the pointer stays on its screen.
    {"ConfinedPushed30PastRightEdge", &TWO_SIDE_BY_SIDE, true, 0, {1900, 500}, NO_TOUCH, {}, MOVE, {1900, 500},
     {1949, 500}, true, {1918, 500}, 0, {{0, {1918, 500}}}},
    {"ConfinedPushed30PastLeftEdgeOfMiddleScreen", &THREE_SIDE_BY_SIDE, true, 1, {1930, 500}, NO_TOUCH, {}, MOVE,
     {1930, 500}, {1890, 500}, true, {1921, 500}, 1, {{1, {1921, 500}}}},
    {"ConfinedDeepIntoScreenAbove", &THREE_STACKED, true, 0, {500, 20}, NO_TOUCH, {}, MOVE, {500, 20},
     {500, -300}, true, {500, 1}, 0, {{0, {500, 1}}}},

    // Confinement off: crossing needs the point inside the neighbour's margins.
    {"UnconfinedNeighbourLeftPlus1IsClampedBack", &TWO_SIDE_BY_SIDE, false, 0, {1900, 500}, NO_TOUCH, {}, MOVE,
     {1900, 500}, {1921, 500}, true, {1918, 500}, 0, {{0, {1918, 500}}}},
    {"UnconfinedNeighbourLeftPlus2Crosses", &TWO_SIDE_BY_SIDE, false, 0, {1900, 500}, NO_TOUCH, {}, MOVE,
     {1900, 500}, {1922, 500}, true, {1922, 500}, 1, {{0, {981, 545}}, {1, {1922, 500}}}},
    {"UnconfinedMiddleToRightScreenCrosses", &THREE_SIDE_BY_SIDE, false, 1, {3830, 500}, NO_TOUCH, {}, MOVE,
     {3830, 500}, {3842, 500}, true, {3842, 500}, 2, {{1, {2901, 545}}, {2, {3842, 500}}}},
    {"UpIntoScreenAbove3PixelsInsideCrosses", &TWO_STACKED, false, 1, {500, 1100}, NO_TOUCH, {}, MOVE,
     {500, 1100}, {500, 1077}, true, {500, 1077}, 0, {{1, {981, 1625}}, {0, {500, 1077}}}},
    {"UpIntoScreenAbove2PixelsInsideIsClampedBack", &TWO_STACKED, false, 1, {500, 1100}, NO_TOUCH, {}, MOVE,
     {500, 1100}, {500, 1078}, true, {500, 1081}, 1, {{1, {500, 1081}}}},
    {"DownIntoScreenBelowAtTopPlus1IsClampedBack", &TWO_STACKED, false, 0, {500, 1060}, NO_TOUCH, {}, MOVE,
     {500, 1060}, {500, 1081}, true, {500, 1078}, 0, {{0, {500, 1078}}}},
    {"DownIntoScreenBelowAtTopPlus2Crosses", &TWO_STACKED, false, 0, {500, 1060}, NO_TOUCH, {}, MOVE,
     {500, 1060}, {500, 1082}, true, {500, 1082}, 1, {{0, {981, 545}}, {1, {500, 1082}}}},
    {"UpFromMiddleOfThreeStackedCrosses", &THREE_STACKED, false, 0, {500, 20}, NO_TOUCH, {}, MOVE, {500, 20},
     {500, -3}, true, {500, -3}, 1, {{0, {981, 545}}, {1, {500, -3}}}},
    {"UpFromMiddleOfThreeStackedOnTheMarginIsClampedBack", &THREE_STACKED, false, 0, {500, 20}, NO_TOUCH, {},
     MOVE, {500, 20}, {500, -2}, true, {500, 1}, 0, {{0, {500, 1}}}},

    // Within its own screen nothing is clamped; the last column and row are not remembered.
    {"OwnScreenLastColumnPassesUnremembered", &TWO_SIDE_BY_SIDE, true, 0, {1900, 500}, NO_TOUCH, {}, MOVE,
     {1900, 500}, {1919, 500}, false, {1919, 500}, 0, {}},
    {"OwnScreenLastRowPassesUnremembered", &TWO_STACKED, false, 0, {1900, 1000}, NO_TOUCH, {}, MOVE,
     {1900, 1000}, {1918, 1079}, false, {1918, 1079}, 0, {}},
    {"OwnScreenInnermostCornerOfStoreRangeIsRemembered", &TWO_SIDE_BY_SIDE, true, 0, {1900, 1000}, NO_TOUCH, {},
     MOVE, {1900, 1000}, {1918, 1078}, false, {1918, 1078}, 0, {{0, {1918, 1078}}}},
    {"OwnScreenTopLeftPixelIsRemembered", &TWO_SIDE_BY_SIDE, true, 1, {2000, 100}, NO_TOUCH, {}, MOVE,
     {2000, 100}, {1920, 0}, false, {1920, 0}, 1, {{1, {1920, 0}}}},

    // Button events: a clamped button-up passes but the pointer is still re-placed.
    {"ClampedButtonUpPasses", &TWO_SIDE_BY_SIDE, true, 0, {1900, 500}, NO_TOUCH, {}, RI_MOUSE_LEFT_BUTTON_UP,
     {1925, 500}, {1925, 500}, false, {1918, 500}, 0, {{0, {1918, 500}}}},
    {"ClampedRightButtonUpPasses", &TWO_SIDE_BY_SIDE, false, 0, {1900, 500}, NO_TOUCH, {},
     RI_MOUSE_RIGHT_BUTTON_UP, {1921, 500}, {1921, 500}, false, {1918, 500}, 0, {{0, {1918, 500}}}},
    {"ClampedButtonDownIsBlocked", &TWO_SIDE_BY_SIDE, true, 0, {1900, 500}, NO_TOUCH, {},
     RI_MOUSE_LEFT_BUTTON_DOWN, {1925, 500}, {1925, 500}, true, {1918, 500}, 0, {{0, {1918, 500}}}},

    // A mouse without a screen takes the first one it is seen on, and nothing else happens.
    {"MouseWithoutScreenTakesTheScreenOfItsEvent", &TWO_SIDE_BY_SIDE, true, NO_SCREEN, {}, NO_TOUCH, {}, MOVE,
     {1900, 500}, {2500, 500}, false, {2500, 500}, 1, {}},
    {"ScreenIndexBeyondTheTableCountsAsNone", &TWO_SIDE_BY_SIDE, false, 5, {}, NO_TOUCH, {}, MOVE, {1900, 500},
     {1925, 500}, false, {1925, 500}, 1, {}},

    // One screen: nothing is clamped or blocked, even on its margins.
    {"OneScreenMarginIsNeitherClampedNorBlocked", &ONE_SCREEN, true, 0, {1900, 500}, NO_TOUCH, {}, MOVE,
     {1900, 500}, {1919, 1079}, false, {1919, 1079}, 0, {}},

    // Another program clips the pointer to the right-hand screen: the mouse follows.
    {"ForeignClipIsFollowed", &TWO_SIDE_BY_SIDE, false, 0, {1900, 500}, NO_TOUCH, RECT{1920, 0, 3840, 1080},
     MOVE, {2400, 500}, {2500, 500}, false, {2500, 500}, 1, {{1, {2500, 500}}}},
    {"ForeignClipOverridesConfinement", &TWO_SIDE_BY_SIDE, true, 0, {1900, 500}, NO_TOUCH,
     RECT{1920, 0, 3840, 1080}, MOVE, {2400, 500}, {2500, 500}, false, {2500, 500}, 1, {{1, {2500, 500}}}},
};

struct CaseName {
    std::string operator()(const testing::TestParamInfo<Case>& info) const { return info.param.name; }
};

class PointerConfinement : public MonitorsTest, public testing::WithParamInterface<Case> {
protected:
    void SetUp() override {
        MonitorsTest::SetUp();
        MSG unused{};
        PeekMessageA(&unused, nullptr, 0, 0, PM_NOREMOVE);
        // This thread stands in for the main thread that carries out move requests.
        Quorvane::Instance()->mainThreadId = GetCurrentThreadId();
        currentMouse = 0;
        lastPenEventOccurred = 0;
    }
    void TearDown() override {
        Quorvane::Instance()->mainThreadId = 0;
        confineMouseToCurrentScreen = false;
        lastPenEventOccurred = 0;
    }

    std::vector<POINT> rememberedPoints(int32_t count) {
        std::vector<POINT> points;
        for (int32_t s = 0; s < count; ++s) {
            points.push_back(screenLastMouse[0][s]);
        }
        return points;
    }

    // The move the hook asked for since `callsBefore` placements, if any,
    // once the pointer-move worker has carried it out.
    static std::optional<POINT> carriedOutMove(size_t callsBefore) {
        EXPECT_TRUE(coretest::waitUntil([] { return inputWorker().idle(); }));
        const auto calls = winsim::setCursorPosCalls();
        if (calls.size() <= callsBefore) {
            return std::nullopt;
        }
        return calls.back().requested;
    }
};

TEST_P(PointerConfinement, DecidesPlacesAndRemembers) {
    const Case& c = GetParam();
    const int32_t count = static_cast<int32_t>(c.layout->size());
    startOn(*c.layout, 1);
    ASSERT_EQ(screenCount, count);
    confineMouseToCurrentScreen = c.confine;
    onScreen[0] = c.screen;
    if (c.screen >= 0 && c.screen < count) {
        screenLastMouse[0][c.screen] = c.remembered;
    }
    if (c.sinceTouch != NO_TOUCH) {
        lastPenEventOccurred = getTimeMillis();
        winsim::advance(c.sinceTouch);
    }
    if (c.clip) {
        winsim::clipCursorByOtherProgram(&*c.clip);
    }
    std::vector<POINT> expectedRemembered = rememberedPoints(count);
    for (const auto& [screen, point] : c.rememberedChanges) {
        expectedRemembered[screen] = point;
    }
    const HANDLE mouse = winsim::addMouse("mouse", 1.0);
    SetCursorPos(c.from.x, c.from.y);
    ASSERT_EQ(winsim::cursorPos(), c.from);
    ConfinementHook hook;
    winsim::clearInputEvents();
    const size_t placementsBefore = winsim::setCursorPosCalls().size();

    if (c.event == MOVE) {
        winsim::mouseMove(mouse, c.at.x - c.from.x, c.at.y - c.from.y);
    } else {
        winsim::MouseReport report;
        report.buttons = c.event;
        winsim::mouseInput(mouse, report);
    }

    const auto events = winsim::inputEvents();
    ASSERT_EQ(events.size(), 1u);
    ASSERT_EQ(events[0].pt, c.at);
    EXPECT_EQ(events[0].blocked, c.blocked);
    const std::optional<POINT> replaced = carriedOutMove(placementsBefore);
    // The hook steps in (and so asks for a move) exactly when it blocks or
    // when the pointer does not end where the event put it.
    EXPECT_EQ(replaced.has_value(), c.blocked || !(c.pointerAfter == c.at));
    EXPECT_EQ(winsim::cursorPos(), c.pointerAfter);
    EXPECT_EQ(onScreen[0], c.screenAfter);
    EXPECT_EQ(rememberedPoints(count), expectedRemembered);
}

INSTANTIATE_TEST_SUITE_P(Cases, PointerConfinement, testing::ValuesIn(CASES), CaseName());

}  // namespace
