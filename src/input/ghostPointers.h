#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

// The user's accessibility pointer scale, applied to every ghost pointer.
extern std::atomic<float> scaleMouseCursor;
// Restore Defaults: unscaled until the settings window closes and reads the
// user's scale again.
void resetGhostPointerScale();

// A ghost window's GWL_USERDATA: the mouse index for the normal window,
// INVERTED_GHOST_BASE - mouse for the inverted one.
constexpr LONG INVERTED_GHOST_BASE = -100;

// Held by whoever reads or writes an entry of ghostCursors: the capture
// thread writes them while the receiver thread paints from them.
extern std::mutex ghostCursorsMutex;

// Where a ghost window stands and how big it is: the captured shape at the
// pointer scale, its hot spot on the remembered point.
struct GhostPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};
GhostPlacement ghostPlacementAt(int32_t mouse, POINT rememberedPoint);
// At the mouse's remembered point on its screen; nothing for a mouse without one.
std::optional<GhostPlacement> ghostPlacement(int32_t mouse);
// Puts both ghost windows of a mouse that is not current at its placement,
// without showing or hiding them.
void moveGhostCursor(int32_t mouse);

// The hot spot of a pointer shape; (0, 0) when the shape cannot be read.
POINT cursorHotspot(HCURSOR cursor);

// Takes the system pointer's current shape as mouse's ghost shape. The
// caller waits first for the event that asked to reach its window.
void checkAndUpdateMouseCursor(int32_t mouse);
// Shows mouse's ghost pointer at its remembered point, inverted for a
// monochrome shape over a light background, and hides its other window;
// nothing for a mouse without a screen.
void showGhostCursor(int32_t mouse);
// Makes both windows of mouse's ghost visible where they stand.
void revealGhostWindows(int32_t mouse);
// Parks both ghost windows of mouse at (-100, -100) and hides them. A ghost
// already parked so, and neither shown nor moved since, gets no window call.
void hideGhostCursor(int32_t mouse);

// Whether the mean R + G + B of the screen area is above 384.
bool isMostlyWhite(int x, int y, int width, int height);

LRESULT CALLBACK GhostPointerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
