// What the display, GDI, resource and shell modules offer the rest of winsim.
// Every function here takes the desktop lock itself.
#pragma once
#include "internal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace winsim::detail {

// ---- Monitors (display.cpp) ---------------------------------------------------
// Runs after every change of the monitor layout, before WM_DISPLAYCHANGE is
// posted (the input module puts the cursor back on a monitor and resets the clip).
void onDisplayChanged(std::function<void()> hook);
bool pointOnAnyMonitor(POINT pt);
POINT nearestPointOnMonitors(POINT pt);  // pt itself when there is no monitor
RECT virtualScreen();                    // bounding box; (0,0,0,0) with no monitor
RECT primaryMonitorRect();               // (0,0,0,0) with no monitor
// Monitor and work area of the monitor nearest to `rect` (window placement).
bool monitorAreasNearest(const RECT& rect, RECT* monitor, RECT* work);

// ---- Shell (shell.cpp) --------------------------------------------------------
bool menuActive();  // a popup menu is open (foreground rules)

// ---- Icons and cursors (resources.cpp) ------------------------------------------
struct IconImage {
    int kind = 0;  // IMAGE_ICON or IMAGE_CURSOR
    int id = 0;    // resource id; 0 for named or made shapes
    std::string name;
    int width = 0;
    int height = 0;
    POINT hotspot{};
    bool monochrome = false;
    bool hasAlpha = false;
    bool shared = false;             // LoadIcon/LoadCursor/LR_SHARED: never destroyed
    std::vector<uint32_t> colour;    // BGRA, premultiplied; empty when monochrome
    std::vector<uint8_t> andMask;    // 1 = transparent
    std::vector<uint8_t> xorMask;    // monochrome only
};
std::shared_ptr<const IconImage> findIcon(HICON icon);

// ---- Bitmaps (gdi.cpp) ----------------------------------------------------------
// A new device bitmap (counted GDI object). Pixels are BGRA values, row-major,
// top row first; a monochrome bitmap holds 0 (black) or 0xFFFFFF (white).
HBITMAP newBitmap(int width, int height, bool monochrome, std::vector<uint32_t> pixels);

// ---- Test resets (drive API) ----------------------------------------------------
void resetGdi();    // gdi.cpp: screen pixels, journals
void resetShell();  // shell.cpp: tray, logs, preset answers

// ---- Helpers ------------------------------------------------------------------
inline void copyText(char* dst, size_t capacity, const std::string& src) {
    if (!dst || capacity == 0) return;
    size_t n = std::min(src.size(), capacity - 1);
    std::memcpy(dst, src.data(), n);
    dst[n] = '\0';
}
inline bool inside(const RECT& r, POINT pt) {
    return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
}

}  // namespace winsim::detail
