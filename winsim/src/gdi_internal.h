// The GDI module's shared state: drawing objects, device contexts and the
// per-window records, split over gdi.cpp (objects and DCs), gdi_pixels.cpp
// (pixels, icons, layered windows) and gdi_text.cpp (text). Callers hold the
// desktop lock.
#pragma once
#include "display_internal.h"

#include <winsim/drive_display.h>

namespace winsim::detail::graphics {

enum class Kind { Dc, Bitmap, Font, Brush, Pen };

struct Bitmap {
    int width = 0;
    int height = 0;
    bool mono = false;
    bool dib = false;
    bool bottomUp = false;
    std::vector<uint32_t> pixels;  // memory order (a DIB's bits)
    uint32_t& at(int x, int y) { return pixels[static_cast<size_t>(bottomUp ? height - 1 - y : y) * width + x]; }
    bool contains(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

struct DcState {
    enum Type { Memory, Window, Screen } type = Memory;
    HWND hwnd = nullptr;
    uintptr_t bitmap = 0, font = 0, brush = 0, pen = 0;
    COLORREF text = 0;
    COLORREF bk = 0xFFFFFF;
    COLORREF dcBrush = 0xFFFFFF;
    int bkMode = OPAQUE;
};

struct GdiObject {
    Kind kind = Kind::Dc;
    bool stock = false;
    Bitmap bitmap;
    LOGFONTA font{};
    COLORREF color = 0;
    bool nullBrush = false;
    bool dcBrush = false;
    int sysColor = -1;
    DcState dc;
    int selections = 0;  // DCs it is selected into
};

constexpr uintptr_t kStockBase = 0x00F00000;
constexpr uintptr_t kSysBrushBase = 0x00F10000;
constexpr uintptr_t kFirstHandle = 0x01000000;
constexpr int kDefaultBitmap = 21;  // the 1x1 monochrome bitmap of a new memory DC
constexpr int kSysColors = 31;

struct Gdi {
    std::map<uintptr_t, std::unique_ptr<GdiObject>> objects;
    uintptr_t next = kFirstHandle;
    COLORREF screen = 0xFFFFFF;
    std::vector<std::pair<RECT, COLORREF>> areas;
    bool includeLayered = true;
    std::map<HWND, std::vector<winsim::TextDrawn>> text;
    std::map<HWND, COLORREF> fills;
    std::map<HWND, winsim::LayeredState> layered;
};

Gdi& state();
COLORREF sysColor(int index);
winsim::FontInfo describe(const LOGFONTA& f);

inline uintptr_t key(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }

inline GdiObject* find(uintptr_t handle) {
    auto it = state().objects.find(handle);
    return it == state().objects.end() ? nullptr : it->second.get();
}

inline GdiObject* find(const void* handle, Kind kind) {
    GdiObject* o = find(key(handle));
    return o && o->kind == kind ? o : nullptr;
}

inline DcState* dcOf(HDC hdc) {
    GdiObject* o = find(hdc, Kind::Dc);
    return o ? &o->dc : nullptr;
}

template <typename H>
H add(GdiObject object) {
    uintptr_t handle = state().next;
    state().next += 4;
    state().objects[handle] = std::make_unique<GdiObject>(std::move(object));
    return reinterpret_cast<H>(handle);
}

// The bitmap a memory DC draws into; nullptr for window and screen DCs.
inline Bitmap* bitmapOf(const DcState& dc) {
    GdiObject* o = find(dc.bitmap);
    return dc.type == DcState::Memory && o ? &o->bitmap : nullptr;
}

inline const LOGFONTA& fontOf(const DcState& dc) { return find(dc.font)->font; }

// COLORREF (0x00BBGGRR) to a BGRA pixel value (0x00RRGGBB).
inline uint32_t toPixel(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

inline uint32_t monoOf(uint32_t pixel) {
    uint32_t sum = (pixel & 0xFF) + ((pixel >> 8) & 0xFF) + ((pixel >> 16) & 0xFF);
    return sum >= 3 * 128 ? 0xFFFFFF : 0;
}

}  // namespace winsim::detail::graphics
