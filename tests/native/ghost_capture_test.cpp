// Taking the system pointer's shape as a mouse's ghost shape: hot spot and
// size per kind of shape, the unchanged-shape shortcut, unreadable shapes,
// and no drawing object left behind.
#include "ghost_test_support.h"

namespace {

// A shape to build a pointer from, and the width and height expected to be recorded for it.
struct CaptureCase : ghosttest::NamedCase {
    winsim::CursorShape shape;
    SIZE expectedSize;
};

class GhostCapture : public testing::TestWithParam<CaptureCase> {};

TEST_P(GhostCapture, HotspotAndUnscaledSizeOfTheShape) {
    const CaptureCase& c = GetParam();
    // The expectations run in a child process; the parent checks only its exit code and prints its
    // output on failure.
    const auto result = winsim::runInChild([&c] {
        initialiseArrays();
        const HCURSOR cursor = winsim::makeCursor(c.shape);
        winsim::setCursorShape(cursor);
        // Taken after the pointer exists, so that only objects made during the capture show up in
        // the total.
        const winsim::GdiCounts baseline = winsim::gdiCounts();

        // Mouse 3 is used so that another mouse's defaults can be seen to stay unchanged.
        checkAndUpdateMouseCursor(3);

        EXPECT_EQ(ghostCursors[3].hCursor, cursor);
        EXPECT_EQ(hotspotX[3].load(), c.shape.hotspot.x);
        EXPECT_EQ(hotspotY[3].load(), c.shape.hotspot.y);
        EXPECT_EQ(iconWidth[3].load(), c.expectedSize.cx);
        EXPECT_EQ(iconHeight[3].load(), c.expectedSize.cy);
        EXPECT_EQ(cursorHotspot(cursor).x, c.shape.hotspot.x);
        EXPECT_EQ(cursorHotspot(cursor).y, c.shape.hotspot.y);
        EXPECT_EQ(winsim::gdiCounts().total(), baseline.total()) << "the shape's bitmaps are given back";
        // 32 is the width initialiseArrays leaves for a mouse that has captured nothing.
        EXPECT_EQ(iconWidth[2].load(), 32) << "other mice keep theirs";
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, GhostCapture,
    testing::Values(
        CaptureCase{{"MonochromeMaskTwiceAsHigh"}, {winsim::CursorShape::Monochrome, 32, 32, {16, 16}}, {32, 32}},
        CaptureCase{{"MonochromeOddSize"}, {winsim::CursorShape::Monochrome, 24, 40, {3, 5}}, {24, 40}},
        CaptureCase{{"AlphaColour"}, {winsim::CursorShape::AlphaColour, 48, 48, {7, 9}}, {48, 48}},
        CaptureCase{{"ColourWithoutAlpha"}, {winsim::CursorShape::Colour, 64, 32, {1, 2}}, {64, 32}}),
    ghosttest::CaseName());

// The same pointer handle again refreshes only whether the pointer shows.
TEST(GhostCaptureAgain, SameShapeOnlyRefreshesVisibility) {
    const auto result = winsim::runInChild([] {
        initialiseArrays();
        // The system I-beam gives a handle that stays the same on the next capture.
        winsim::setCursorShape(LoadCursorA(nullptr, IDC_IBEAM));
        checkAndUpdateMouseCursor(0);
        // Overwritten so that the second capture can be seen to leave size and hot spot alone.
        isGhostCursorVisible[0] = false;
        iconWidth[0] = 7;
        hotspotX[0] = 1;

        checkAndUpdateMouseCursor(0);

        EXPECT_TRUE(isGhostCursorVisible[0]);
        EXPECT_EQ(iconWidth[0].load(), 7);
        EXPECT_EQ(hotspotX[0].load(), 1);

        // Hiding the system pointer lowers its display count, and the next capture reads that the
        // pointer is hidden.
        ShowCursor(FALSE);
        checkAndUpdateMouseCursor(0);
        EXPECT_FALSE(isGhostCursorVisible[0]) << "a hidden pointer leaves the ghost out of later shows";
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// A shape whose icon information cannot be read is still taken as the
// mouse's shape, but hot spot and size stay as they were.
TEST(GhostCaptureAgain, UnreadableShapeKeepsHotspotAndSize) {
    const auto result = winsim::runInChild([] {
        initialiseArrays();
        winsim::setCursorShape(winsim::makeCursor({winsim::CursorShape::AlphaColour, 48, 48, {7, 9}}));
        checkAndUpdateMouseCursor(0);
        const HCURSOR lost = winsim::makeCursor({winsim::CursorShape::Monochrome, 32, 32, {16, 16}});
        // The handle is destroyed before it is set, so its icon information cannot be read.
        DestroyCursor(lost);
        winsim::setCursorShape(lost);

        checkAndUpdateMouseCursor(0);

        EXPECT_EQ(ghostCursors[0].hCursor, lost);
        EXPECT_EQ(hotspotX[0].load(), 7);
        EXPECT_EQ(hotspotY[0].load(), 9);
        EXPECT_EQ(iconWidth[0].load(), 48);
        EXPECT_EQ(iconHeight[0].load(), 48);
        // An unreadable handle gives a hot spot of 0,0, while the capture keeps 7,9 from the
        // earlier shape.
        EXPECT_EQ(cursorHotspot(lost).x, 0);
        EXPECT_EQ(cursorHotspot(lost).y, 0);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace
