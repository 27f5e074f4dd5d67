// Shared by the ghost-pointer tests: mouse 0's ghost pair on the running
// mouse receiver, pointer shapes, and the picture of a finished repaint.
#pragma once

#include "rawinput_test_support.h"

#include "input/ghostPointers.h"

#include <gtest/gtest.h>
#include <winsim/desktop.h>

namespace ghosttest {

using coretest::CaseName;
using coretest::NamedCase;
using rawinputtest::waitUntil;

constexpr POINT REMEMBERED_POINT{700, 500};
constexpr COLORREF WHITE = RGB(255, 255, 255);
constexpr COLORREF BLACK = RGB(0, 0, 0);

enum class Shape { Arrow, ColourWithoutAlpha, IBeam, LostMonochrome };

inline HCURSOR cursorOf(Shape shape) {
    switch (shape) {
    case Shape::Arrow:
        return LoadCursorA(nullptr, IDC_ARROW);
    case Shape::ColourWithoutAlpha:
        return winsim::makeCursor({winsim::CursorShape::Colour, 32, 32, {4, 2}});
    case Shape::IBeam:
        return LoadCursorA(nullptr, IDC_IBEAM);
    case Shape::LostMonochrome:
        return winsim::makeCursor({winsim::CursorShape::Monochrome, 32, 32, {16, 16}});
    }
    return nullptr;
}

// Mouse 0 takes the pointer's current shape as its ghost shape; a lost shape
// is destroyed once taken.
inline void captureShape(Shape shape) {
    const HCURSOR cursor = cursorOf(shape);
    winsim::setCursorShape(cursor);
    checkAndUpdateMouseCursor(0);
    if (shape == Shape::LostMonochrome) {
        DestroyCursor(cursor);
    }
}

// Mouse 0's ghost pair on the mouse receiver, past its first show and
// parked; the mouse remembers REMEMBERED_POINT on the left screen.
inline void ghostPairOfMouseZero() {
    rawinputtest::startReceivers();
    rawinputtest::waitForGhostShown(0);
    ASSERT_TRUE(waitUntil([] { return winsim::layeredState(ghostCursorWnds[0]).updates > 0; }));
    hideGhostCursor(0);
    onScreen[0] = 0;
    screenLastMouse[0][0] = REMEMBERED_POINT;
}

// Returns once `window` has no paint pending or running: a pending one is
// run now, on the window's own thread, and a running one has finished.
inline void settlePainting(HWND window) {
    UpdateWindow(window);
    SendMessageA(window, WM_NULL, 0, 0);
}

// The picture of `window` once a repaint after `updatesBefore` has run and
// released every drawing object it made (the GDI count is back at `baseline`).
inline winsim::LayeredState repainted(HWND window, int updatesBefore, const winsim::GdiCounts& baseline) {
    settlePainting(window);
    EXPECT_GT(winsim::layeredState(window).updates, updatesBefore);
    EXPECT_EQ(winsim::gdiCounts().total(), baseline.total()) << "every drawing object of the paint released";
    EXPECT_TRUE(winsim::misuseLog().empty()) << winsim::misuseLog().front();
    return winsim::layeredState(window);
}

// Shows mouse 0's ghost and returns the picture of the window that shows it.
inline winsim::LayeredState showAndPaint(HWND expectedWindow) {
    settlePainting(ghostCursorWnds[0]);
    settlePainting(ghostCursorWndsInv[0]);
    const winsim::GdiCounts baseline = winsim::gdiCounts();
    const int updatesBefore = winsim::layeredState(expectedWindow).updates;
    showGhostCursor(0);
    return repainted(expectedWindow, updatesBefore, baseline);
}

inline uint32_t colourAt(const winsim::LayeredState& picture, int x, int y) {
    return picture.pixels.at(static_cast<size_t>(y) * picture.size.cx + x) & 0xFFFFFF;
}

}  // namespace ghosttest
