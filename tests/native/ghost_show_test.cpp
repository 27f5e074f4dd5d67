// Showing, placing, painting and hiding a mouse's ghost pointer on the mouse
// receiver: which of its two windows shows, where and how big, what picture
// each paints, and that every paint gives back its drawing objects.
#include "ghost_test_support.h"

namespace {

using ghosttest::BLACK;
using ghosttest::colourAt;
using ghosttest::REMEMBERED_POINT;
using ghosttest::Shape;
using ghosttest::WHITE;

// A shape, the screen colour behind it, and whether the inverted window of the pair is the one
// expected to show.
struct ChoiceCase : ghosttest::NamedCase {
    Shape shape;
    COLORREF background;
    bool inverted;
};

class GhostWindowChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(GhostWindowChoice, OneWindowShowsAtThePlacementAndPaintsInItsMode) {
    const ChoiceCase& c = GetParam();
    const auto result = winsim::runInChild([&c] {
        ghosttest::ghostPairOfMouseZero();
        ghosttest::captureShape(c.shape);
        winsim::setScreenColor(c.background);
        // The window expected to show; the other one is expected to stay hidden.
        const HWND chosen = c.inverted ? ghostCursorWndsInv[0] : ghostCursorWnds[0];
        const HWND other = c.inverted ? ghostCursorWnds[0] : ghostCursorWndsInv[0];

        const winsim::LayeredState picture = ghosttest::showAndPaint(chosen);

        EXPECT_TRUE(winsim::windowInfo(chosen).visible);
        EXPECT_FALSE(winsim::windowInfo(other).visible) << "at most one of the pair shows";
        // The window's top-left corner is the remembered point minus the hot spot, so that the hot
        // spot sits on the point.
        const POINT corner{REMEMBERED_POINT.x - hotspotX[0], REMEMBERED_POINT.y - hotspotY[0]};
        const RECT rect = winsim::windowInfo(chosen).rect;
        EXPECT_EQ(rect.left, corner.x);
        EXPECT_EQ(rect.top, corner.y);
        EXPECT_TRUE(picture.shown);
        EXPECT_EQ(picture.position.x, corner.x);
        EXPECT_EQ(picture.position.y, corner.y);
        EXPECT_EQ(picture.size.cx, iconWidth[0].load());
        EXPECT_EQ(picture.size.cy, iconHeight[0].load());
        // The inverted window uses the colour key and the normal one per-pixel alpha; both are
        // given the same key and blend values.
        EXPECT_EQ(picture.flags, static_cast<DWORD>(c.inverted ? ULW_COLORKEY : ULW_ALPHA));
        EXPECT_EQ(picture.colorKey, WHITE);
        EXPECT_EQ(picture.blend.AlphaFormat, AC_SRC_ALPHA);
        EXPECT_EQ(picture.blend.SourceConstantAlpha, 255);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    ShapesAndBackgrounds, GhostWindowChoice,
    testing::Values(ChoiceCase{{"ArrowOverWhite"}, Shape::Arrow, WHITE, false},
                    ChoiceCase{{"ArrowOverBlack"}, Shape::Arrow, BLACK, false},
                    ChoiceCase{{"ColourWithoutAlphaOverWhite"}, Shape::ColourWithoutAlpha, WHITE, false},
                    ChoiceCase{{"MonochromeOverWhite"}, Shape::IBeam, WHITE, true},
                    ChoiceCase{{"MonochromeOverBlack"}, Shape::IBeam, BLACK, false},
                    ChoiceCase{{"MonochromeOverMean384"}, Shape::IBeam, RGB(128, 128, 128), false},
                    ChoiceCase{{"MonochromeOverMean385"}, Shape::IBeam, RGB(128, 128, 129), true},
                    ChoiceCase{{"UnreadableShapeOverWhite"}, Shape::LostMonochrome, WHITE, false}),
    ghosttest::CaseName());

// Right and bottom of `expected` hold the width and height, not edges.
struct PlacementCase : ghosttest::NamedCase {
    float scale;
    POINT hotspot;
    RECT expected;  // left, top, width, height
};

class GhostPlacementOnScreen : public testing::TestWithParam<PlacementCase> {};

// The hot spot lands on the remembered point at every scale; hiding parks
// the window without resizing it.
TEST_P(GhostPlacementOnScreen, HotspotOnTheRememberedPointThenParkedAtTheSameSize) {
    const PlacementCase& c = GetParam();
    const auto result = winsim::runInChild([&c] {
        ghosttest::ghostPairOfMouseZero();
        winsim::setCursorShape(winsim::makeCursor({winsim::CursorShape::AlphaColour, 32, 32, c.hotspot}));
        checkAndUpdateMouseCursor(0);
        scaleMouseCursor = c.scale;
        // The remembered point the hot spot must land on.
        screenLastMouse[0][0] = POINT{500, 300};
        const HWND normal = ghostCursorWnds[0];

        const winsim::LayeredState picture = ghosttest::showAndPaint(normal);

        const RECT shown = winsim::windowInfo(normal).rect;
        EXPECT_EQ(shown.left, c.expected.left);
        EXPECT_EQ(shown.top, c.expected.top);
        EXPECT_EQ(shown.right - shown.left, c.expected.right);
        EXPECT_EQ(shown.bottom - shown.top, c.expected.bottom);
        EXPECT_EQ(picture.size.cx, c.expected.right);
        EXPECT_EQ(picture.size.cy, c.expected.bottom);

        // Hiding parks both windows at -100,-100 and makes them invisible.
        hideGhostCursor(0);
        for (const HWND window : {ghostCursorWnds[0].load(), ghostCursorWndsInv[0].load()}) {
            EXPECT_FALSE(winsim::windowInfo(window).visible);
            EXPECT_EQ(winsim::windowInfo(window).rect.left, -100);
            EXPECT_EQ(winsim::windowInfo(window).rect.top, -100);
        }
        const RECT parked = winsim::windowInfo(normal).rect;
        EXPECT_EQ(parked.right - parked.left, c.expected.right) << "parking keeps the size";
        EXPECT_EQ(parked.bottom - parked.top, c.expected.bottom);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Scales, GhostPlacementOnScreen,
    testing::Values(PlacementCase{{"Unscaled"}, 1.0f, {16, 16}, {484, 284, 32, 32}},
                    PlacementCase{{"OneAndAHalf"}, 1.5f, {0, 0}, {500, 300, 48, 48}},
                    PlacementCase{{"OneAndAHalfWithHotspot"}, 1.5f, {16, 16}, {476, 276, 48, 48}},
                    PlacementCase{{"JustBelowTwoNotNudged"}, 1.99f, {0, 0}, {500, 300, 63, 63}},
                    PlacementCase{{"TwoNudgedOnePixel"}, 2.0f, {0, 0}, {501, 301, 64, 64}}),
    ghosttest::CaseName());

// Over white the inverted window shows the shape's XOR mask in black and
// nothing else, stretched to the scaled size: no block around the shape.
TEST(GhostInvertedPicture, XorMaskInBlackOnTheColourKeyAtEveryScale) {
    const auto result = winsim::runInChild([] {
        ghosttest::ghostPairOfMouseZero();
        ghosttest::captureShape(Shape::IBeam);  // 32 x 32, beam down the middle column
        for (const float scale : {1.0f, 1.5f, 2.0f}) {
            SCOPED_TRACE(scale);
            scaleMouseCursor = scale;
            // Hidden first so that each scale starts from a fresh show.
            hideGhostCursor(0);
            const winsim::LayeredState picture = ghosttest::showAndPaint(ghostCursorWndsInv[0]);
            // 32 times each scale gives 32, 48 and 64.
            const int size = static_cast<int>(32 * scale);
            ASSERT_EQ(picture.size.cx, size);
            ASSERT_EQ(picture.size.cy, size);
            int black = 0;
            for (const uint32_t pixel : picture.pixels) {
                // The top byte is dropped so that only the colour is compared.
                const uint32_t colour = pixel & 0xFFFFFF;
                EXPECT_TRUE(colour == 0 || colour == 0xFFFFFF) << std::hex << colour;
                black += colour == 0 ? 1 : 0;
            }
            EXPECT_GT(black, 0);
            // Fewer than a quarter of the pixels are black, so no filled block surrounds the thin
            // beam.
            EXPECT_LT(black, size * size / 4);
            EXPECT_EQ(colourAt(picture, size / 2, size / 2), 0u) << "the beam";
            EXPECT_EQ(colourAt(picture, size - 1, size - 1), 0xFFFFFFu) << "beyond the unscaled shape";
            EXPECT_EQ(colourAt(picture, 0, 0), 0xFFFFFFu);
        }
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// A shape that can no longer be read leaves the inverted window see-through
// instead of an opaque square.
TEST(GhostInvertedPicture, UnreadableShapePaintsNothingVisible) {
    const auto result = winsim::runInChild([] {
        ghosttest::ghostPairOfMouseZero();
        const HCURSOR shape = ghosttest::cursorOf(Shape::LostMonochrome);
        winsim::setCursorShape(shape);
        checkAndUpdateMouseCursor(0);
        const HWND inverted = ghostCursorWndsInv[0];
        // The first paint happens while the shape can still be read.
        ghosttest::showAndPaint(inverted);

        DestroyCursor(shape);
        ghosttest::settlePainting(inverted);
        // Counts and updates are taken after painting has settled, so only the forced repaint
        // below is measured.
        const winsim::GdiCounts baseline = winsim::gdiCounts();
        const int updatesBefore = winsim::layeredState(inverted).updates;
        InvalidateRect(inverted, nullptr, TRUE);
        const winsim::LayeredState picture = ghosttest::repainted(inverted, updatesBefore, baseline);

        EXPECT_EQ(picture.flags, static_cast<DWORD>(ULW_COLORKEY));
        for (const uint32_t pixel : picture.pixels) {
            // Every pixel is the white colour key, so nothing of the window is seen.
            ASSERT_EQ(pixel & 0xFFFFFF, 0xFFFFFFu);
        }
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// A mouse that is not current follows its remembered point with both windows,
// whichever of them shows.
TEST(GhostMove, BothWindowsFollowTheRememberedPointAndKeepTheirVisibility) {
    const auto result = winsim::runInChild([] {
        ghosttest::ghostPairOfMouseZero();
        ghosttest::captureShape(Shape::IBeam);
        // A monochrome shape over black shows the normal window, as in the choice cases.
        winsim::setScreenColor(BLACK);
        scaleMouseCursor = 1.5f;
        ghosttest::showAndPaint(ghostCursorWnds[0]);

        screenLastMouse[0][0] = POINT{900, 600};
        moveGhostCursor(0);

        for (const HWND window : {ghostCursorWnds[0].load(), ghostCursorWndsInv[0].load()}) {
            const RECT rect = winsim::windowInfo(window).rect;
            // 24 is the shape's hot spot at scale 1.5, and 48 is its scaled size.
            EXPECT_EQ(rect.left, 900 - 24);
            EXPECT_EQ(rect.top, 600 - 24);
            EXPECT_EQ(rect.right - rect.left, 48);
            EXPECT_EQ(rect.bottom - rect.top, 48);
        }
        // The move keeps each window's visibility: the normal one stays shown and the inverted one
        // stays hidden.
        EXPECT_TRUE(winsim::windowInfo(ghostCursorWnds[0]).visible);
        EXPECT_FALSE(winsim::windowInfo(ghostCursorWndsInv[0]).visible);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// A mouse without a screen has no remembered point: its ghost is neither
// shown, moved nor repainted; indices outside the tables, and windows whose
// user data names no mouse, are ignored.
TEST(GhostWithoutPlace, NothingShownMovedOrRepainted) {
    const auto result = winsim::runInChild([] {
        ghosttest::ghostPairOfMouseZero();
        const HWND normal = ghostCursorWnds[0];
        ghosttest::showAndPaint(normal);
        const RECT before = winsim::windowInfo(normal).rect;
        const int updatesBefore = winsim::layeredState(normal).updates;

        // With no screen there is no remembered point, so the new point must not be used.
        onScreen[0] = NO_SCREEN;
        screenLastMouse[0][0] = POINT{900, 600};
        moveGhostCursor(0);
        InvalidateRect(normal, nullptr, TRUE);
        SendMessageA(normal, WM_PAINT, 0, 0);
        EXPECT_EQ(winsim::layeredState(normal).updates, updatesBefore) << "left as it was";
        EXPECT_EQ(winsim::windowInfo(normal).rect.left, before.left);
        hideGhostCursor(0);
        // Showing after hiding does nothing while the mouse has no screen.
        showGhostCursor(0);
        EXPECT_FALSE(winsim::windowInfo(normal).visible);
        EXPECT_FALSE(winsim::windowInfo(ghostCursorWndsInv[0]).visible);

        // None of these user data values names a mouse, so painting must not update the window.
        for (const LONG foreign : {LONG{-50}, LONG{MAX_MICE}, INVERTED_GHOST_BASE - MAX_MICE, LONG{INT32_MIN}}) {
            SetWindowLongA(normal, GWL_USERDATA, foreign);
            // The screen is given back so that only the user data can stop the paint.
            onScreen[0] = 0;
            ShowWindow(normal, SW_SHOWNOACTIVATE);
            SendMessageA(normal, WM_PAINT, 0, 0);
            EXPECT_EQ(winsim::layeredState(normal).updates, updatesBefore) << "names no mouse: " << foreign;
        }
        // Indices just outside the tables; each call must return and leave the child's exit code
        // at zero.
        for (const int32_t mouse : {-1, MAX_MICE}) {
            showGhostCursor(mouse);
            hideGhostCursor(mouse);
            moveGhostCursor(mouse);
            checkAndUpdateMouseCursor(mouse);
        }
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace
