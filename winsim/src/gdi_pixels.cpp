// GDI pixels: what DCs show (bitmaps, or the screen with its layered
// windows), blits with GDI's monochrome conversions, fills, icons drawn into
// bitmaps, and layered windows' pictures.
#include "gdi_internal.h"

#include <optional>

namespace winsim::detail::graphics {

namespace {

// ---- Reading the screen -------------------------------------------------------

struct Layer {
    // Screen area the layer covers: the window's top-left corner extended by the picture's own
    // size rather than the window's, so every point inside it indexes within the picture.
    RECT rect;
    // Points into the entry in state().layered; it stays valid while that map entry exists.
    const winsim::LayeredState* state;
};

// Premultiplied sources already carry their alpha, so s is scaled only by the constant alpha, d is
// weighted by 255 - srcAlpha, and the sum is clamped to 255. For example, s=200, d=100,
// constAlpha=255, srcAlpha=128 gives 200 + 100*127/255 = 249. Otherwise this is a plain mix by the
// constant alpha: s=200, d=100, constAlpha=128 gives (25600 + 12700)/255 = 150.
uint32_t blendChannel(uint32_t s, uint32_t d, uint32_t srcAlpha, uint32_t constAlpha, bool premultiplied) {
    if (premultiplied) return std::min<uint32_t>(255, s * constAlpha / 255 + d * (255 - srcAlpha) / 255);
    return (s * constAlpha + d * (255 - constAlpha)) / 255;
}

uint32_t composeLayer(uint32_t below, uint32_t pixel, const winsim::LayeredState& st) {
    // The colour key is tested first and ignores the top byte, so a keyed pixel shows what lies
    // below even when alpha blending is also requested.
    if ((st.flags & ULW_COLORKEY) && (pixel & 0xFFFFFF) == toPixel(st.colorKey)) return below;
    if (!(st.flags & ULW_ALPHA)) return pixel & 0xFFFFFF;
    bool premultiplied = st.blend.AlphaFormat & AC_SRC_ALPHA;
    uint32_t constAlpha = st.blend.SourceConstantAlpha;
    // With AC_SRC_ALPHA the pixel's own alpha is scaled by the constant alpha: an alpha of 128
    // with a constant of 255 gives 128. Without it, the constant alpha alone is used.
    uint32_t srcAlpha = premultiplied ? (pixel >> 24) * constAlpha / 255 : constAlpha;
    uint32_t out = 0;
    // Only the three colour bytes are blended, so the result's top byte is always zero.
    for (int shift = 0; shift < 24; shift += 8)
        out |= blendChannel((pixel >> shift) & 0xFF, (below >> shift) & 0xFF, srcAlpha, constAlpha, premultiplied)
               << shift;
    return out;
}

// Captures the painted areas, base colour and layers when it is built; read composes them for one
// screen point.
struct ScreenReader {
    std::vector<std::pair<RECT, COLORREF>> areas;
    COLORREF base;
    std::vector<Layer> layers;  // bottom first

    uint32_t read(int x, int y) const {
        COLORREF c = base;
        // Areas are checked in the order they were painted, and the last one containing the point
        // wins.
        for (const auto& [rect, color] : areas)
            if (inside(rect, POINT{x, y})) c = color;
        uint32_t pixel = toPixel(c);
        // Layers are ordered bottom first, so each one composes over everything beneath it and the
        // topmost is applied last.
        for (const Layer& layer : layers) {
            if (!inside(layer.rect, POINT{x, y})) continue;
            const auto& st = *layer.state;
            // Row-major index into the picture, whose row length is size.cx.
            size_t index = static_cast<size_t>(y - layer.rect.top) * st.size.cx + (x - layer.rect.left);
            pixel = composeLayer(pixel, st.pixels[index], st);
        }
        return pixel;
    }
};

ScreenReader screenReader() {
    ScreenReader reader{state().areas, state().screen, {}};
    // With layered reads turned off, the reader sees only the base colour and the painted areas.
    if (!state().includeLayered) return reader;
    std::vector<HWND> order = zOrder();
    // Walks zOrder() backwards so that the layers end up bottom first, as read expects.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        Window* w = findWindow(*it);
        auto st = state().layered.find(*it);
        if (!w || !(w->style & WS_VISIBLE) || !(w->exStyle & WS_EX_LAYERED) || st == state().layered.end()) continue;
        // A record without a picture is skipped. This covers a picture that was never set and one
        // that UpdateLayeredWindow cleared on a size change.
        if (st->second.pixels.empty()) continue;
        const SIZE& size = st->second.size;
        reader.layers.push_back(
            Layer{RECT{w->rect.left, w->rect.top, w->rect.left + size.cx, w->rect.top + size.cy}, &st->second});
    }
    return reader;
}

// What a DC shows: a memory DC its bitmap, a window or screen DC the screen.
struct Source {
    Bitmap* bitmap = nullptr;
    POINT origin{};
    ScreenReader screen;
    bool mono() const { return bitmap && bitmap->mono; }
    // Screen sources have no edge here: contains is true for every coordinate, and read shifts by
    // the DC's origin.
    bool contains(int x, int y) const { return !bitmap || bitmap->contains(x, y); }
    uint32_t read(int x, int y) const { return bitmap ? bitmap->at(x, y) : screen.read(origin.x + x, origin.y + y); }
};

Source sourceOf(const DcState& dc) {
    Source s;
    if (dc.type == DcState::Memory) {
        s.bitmap = bitmapOf(dc);
        return s;
    }
    if (dc.type == DcState::Window)
        if (Window* w = findWindow(dc.hwnd)) s.origin = POINT{w->rect.left, w->rect.top};
    // The reader is built on each call, so it reflects the screen and layers as they are now.
    s.screen = screenReader();
    return s;
}

// ---- Blits --------------------------------------------------------------------

// Colour conversions between monochrome and colour bitmaps, as GDI does them.
uint32_t convert(uint32_t pixel, bool srcMono, bool dstMono, const DcState& src, const DcState& dst) {
    // Mono to colour: set pixels take the destination DC's background colour, and clear pixels
    // take its text colour. Colour to mono: a pixel equal to the source DC's background becomes
    // white and any other becomes black. For example, bk 0x00FF0000 maps to pixel 0x0000FF.
    if (srcMono && !dstMono) return toPixel((pixel & 0xFFFFFF) ? dst.bk : dst.text);
    if (!srcMono && dstMono) return (pixel & 0xFFFFFF) == toPixel(src.bk) ? 0xFFFFFF : 0;
    return pixel;
}

// These three operations ignore the source, so the source DC is not looked up for them and need
// not be valid.
bool usesSource(DWORD rop) { return rop != BLACKNESS && rop != WHITENESS && rop != DSTINVERT; }

// Returns false for any operation it does not implement; stretch runs it once on a scratch value
// to reject such operations before touching pixels.
bool applyRop(DWORD rop, uint32_t src, uint32_t& dst) {
    switch (rop) {
    case SRCCOPY: dst = src; return true;
    case SRCINVERT: dst ^= src; return true;
    case SRCAND: dst &= src; return true;
    case SRCPAINT: dst |= src; return true;
    case NOTSRCCOPY: dst = ~src & 0xFFFFFF; return true;
    case DSTINVERT: dst = ~dst & 0xFFFFFF; return true;
    case BLACKNESS: dst = 0; return true;
    case WHITENESS: dst = 0xFFFFFF; return true;
    default: return false;
    }
}

BOOL stretch(HDC dstDc, int x, int y, int w, int h, HDC srcDc, int sx, int sy, int sw, int sh, DWORD rop) {
    // CAPTUREBLT is stripped, so an operation combined with it behaves like the plain operation.
    rop &= ~static_cast<DWORD>(CAPTUREBLT);
    Lock lock(deskLock());
    DcState* dst = dcOf(dstDc);
    DcState* src = usesSource(rop) ? dcOf(srcDc) : nullptr;
    uint32_t probe = 0;
    // A negative size or an unsupported operation fails the call, while a null destination bitmap
    // or a zero size succeeds without drawing.
    if (!dst || (usesSource(rop) && !src) || !applyRop(rop, 0, probe) || w < 0 || h < 0 || sw < 0 || sh < 0)
        return FALSE;
    Bitmap* target = bitmapOf(*dst);
    if (!target || w == 0 || h == 0) return TRUE;  // windows and the screen keep no pixels
    Source source = src ? sourceOf(*src) : Source{};
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            // Nearest-neighbour sampling. With w=4 and sw=2, i=0..3 reads source columns 0,0,1,1;
            // with w=4 and sw=8 it reads 0,2,4,6.
            int tx = x + i, ty = y + j, fx = sx + i * sw / w, fy = sy + j * sh / h;
            // Target pixels whose target or source point lies outside its bitmap are left as they
            // were.
            if (!target->contains(tx, ty) || (src && !source.contains(fx, fy))) continue;
            // Operations that ignore the source receive 0 as their source value.
            uint32_t pixel = src ? convert(source.read(fx, fy), source.mono(), target->mono, *src, *dst) : 0;
            applyRop(rop, pixel, target->at(tx, ty));
            // The result is re-thresholded so that a monochrome target only ever holds 0 or
            // 0xFFFFFF.
            if (target->mono) target->at(tx, ty) = monoOf(target->at(tx, ty));
        }
    }
    return TRUE;
}

// ---- Brushes and fills --------------------------------------------------------

// The colour a brush paints with in a DC; nullopt for the null brush.
std::optional<COLORREF> brushColor(const DcState& dc, HBRUSH brush) {
    uintptr_t value = key(brush);
    // For example, handle value 6 reads sysColor(5).
    if (value >= 1 && value <= kSysColors) return sysColor(static_cast<int>(value) - 1);  // COLOR_x + 1
    GdiObject* o = find(brush, Kind::Brush);
    // An unknown handle also yields nullopt, which callers treat the same as the null brush.
    if (!o || o->nullBrush) return std::nullopt;
    // A DC brush paints with the DC's current dcBrush colour at the time of the call, not a colour
    // stored in the object.
    return o->dcBrush ? dc.dcBrush : o->color;
}

void fillWindow(const DcState& dc, const RECT& r, COLORREF color) {
    RECT client;
    if (!GetClientRect(dc.hwnd, &client)) return;
    // Only a fill that covers the whole client rectangle is recorded. With client {0,0,200,100}, a
    // fill of {0,0,200,100} or larger counts, while {0,0,199,100} does nothing.
    if (r.left > client.left || r.top > client.top || r.right < client.right || r.bottom < client.bottom) return;
    // A covering fill marks every text entry already journalled for the window as erased and
    // stores the colour that lastBackgroundFill reports.
    for (auto& entry : state().text[dc.hwnd]) entry.erased = true;
    state().fills[dc.hwnd] = color;
}

void fillBitmap(Bitmap& bmp, const RECT& r, COLORREF color) {
    // The rectangle is clipped to the bitmap, right and bottom are exclusive, and monochrome
    // bitmaps get the colour thresholded to black or white.
    uint32_t pixel = bmp.mono ? monoOf(toPixel(color)) : toPixel(color);
    for (int y = std::max(0, static_cast<int>(r.top)); y < std::min(bmp.height, static_cast<int>(r.bottom)); ++y)
        for (int x = std::max(0, static_cast<int>(r.left)); x < std::min(bmp.width, static_cast<int>(r.right)); ++x)
            bmp.at(x, y) = pixel;
}

// ---- Icons --------------------------------------------------------------------

uint32_t drawIconPixel(const IconImage& icon, size_t at, uint32_t dst, UINT flags) {
    bool mask = flags & DI_MASK, image = flags & DI_IMAGE;
    // A set AND bit keeps the whole destination pixel, while a clear bit keeps only its top byte.
    uint32_t andBits = icon.andMask[at] ? 0xFFFFFFFF : 0xFF000000;
    // Monochrome icons follow the classic AND-then-XOR rule. With only DI_IMAGE, the XOR colour is
    // written over black.
    if (icon.monochrome) {
        uint32_t xorBits = icon.xorMask[at] ? 0xFFFFFF : 0;
        if (mask && image) return (dst & andBits) ^ xorBits;
        return mask ? dst & andBits : (dst & 0xFF000000) | xorBits;
    }
    uint32_t src = icon.colour[at];
    // A colour image alone is copied as is, and a mask alone only applies the AND mask.
    if (!mask) return src;
    if (!image) return dst & andBits;
    if (!icon.hasAlpha) return (dst & andBits) ^ src;
    // With alpha, the source is composed over the destination in all four bytes and clamped. For
    // example, a source byte of 100 with alpha 128 over 200 gives 100 + 200*127/255 = 199.
    uint32_t alpha = src >> 24, out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= std::min<uint32_t>(255, ((src >> shift) & 0xFF) + ((dst >> shift) & 0xFF) * (255 - alpha) / 255)
               << shift;
    return out;
}

std::vector<uint32_t> maskPixels(const std::vector<uint8_t>& bits) {
    std::vector<uint32_t> pixels(bits.size());
    // One pixel per mask byte: any non-zero byte becomes white.
    for (size_t i = 0; i < bits.size(); ++i) pixels[i] = bits[i] ? 0xFFFFFF : 0;
    return pixels;
}

// ---- Layered windows ------------------------------------------------------------

std::vector<uint32_t> snapshot(const DcState& src, POINT from, SIZE size) {
    // Points outside the source stay 0, and the result is row-major with rows of size.cx pixels.
    std::vector<uint32_t> pixels(static_cast<size_t>(size.cx) * size.cy, 0);
    Source source = sourceOf(src);
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            if (source.contains(from.x + x, from.y + y))
                pixels[static_cast<size_t>(y) * size.cx + x] = source.read(from.x + x, from.y + y);
    return pixels;
}

}  // namespace

}  // namespace winsim::detail::graphics

using namespace winsim::detail;
using namespace winsim::detail::graphics;

// ---- Drawing --------------------------------------------------------------------

int WINAPI FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    if (!rect) return 0;
    Lock lock(deskLock());
    DcState* dc = dcOf(hdc);
    if (!dc) return 0;
    std::optional<COLORREF> color = brushColor(*dc, brush);
    // The null brush counts as success with nothing painted.
    if (!color) return 1;
    // A memory DC paints its bitmap and a window DC records the fill; a screen DC changes nothing.
    if (Bitmap* bmp = bitmapOf(*dc)) fillBitmap(*bmp, *rect, *color);
    if (dc->type == DcState::Window) fillWindow(*dc, *rect, *color);
    return 1;
}

BOOL WINAPI BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
    // Equal source and destination sizes make stretch map pixels one to one.
    return stretch(dst, x, y, width, height, src, srcX, srcY, width, height, rop);
}

BOOL WINAPI StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                       int srcHeight, DWORD rop) {
    return stretch(dst, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, rop);
}

// Nothing is buffered, so there is nothing to flush.
BOOL WINAPI GdiFlush() { return TRUE; }

// ---- Icons and cursors --------------------------------------------------------------

BOOL WINAPI GetIconInfo(HICON icon, PICONINFO info) {
    DesktopCode desktop;  // the bitmaps are made without the lock
    auto image = findIcon(icon);
    if (!image || !info) return FALSE;
    info->fIcon = image->kind == IMAGE_ICON;
    info->xHotspot = static_cast<DWORD>(image->hotspot.x);
    info->yHotspot = static_cast<DWORD>(image->hotspot.y);
    if (image->monochrome) {
        // The AND mask above the XOR mask, in one bitmap twice as high.
        std::vector<uint8_t> both = image->andMask;
        // The AND rows come first, followed by the XOR rows.
        both.insert(both.end(), image->xorMask.begin(), image->xorMask.end());
        info->hbmColor = nullptr;
        info->hbmMask = newBitmap(image->width, image->height * 2, true, maskPixels(both));
        return TRUE;
    }
    // Each call makes new bitmap objects for the caller.
    info->hbmColor = newBitmap(image->width, image->height, false, image->colour);
    info->hbmMask = newBitmap(image->width, image->height, true, maskPixels(image->andMask));
    return TRUE;
}

BOOL WINAPI DrawIconEx(HDC hdc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH, UINT flags) {
    auto image = findIcon(icon);
    if (!image) return FALSE;
    Lock lock(deskLock());
    DcState* dc = dcOf(hdc);
    if (!dc) return FALSE;
    // A zero width or height means the system icon metric under DI_DEFAULTSIZE, or the icon's own
    // size otherwise.
    if (width == 0) width = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : image->width;
    if (height == 0) height = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : image->height;
    Bitmap* target = bitmapOf(*dc);
    // Drawing happens only into a memory DC's bitmap and only when DI_MASK or DI_IMAGE is set; any
    // other case returns TRUE without drawing.
    if (!target || !(flags & DI_NORMAL)) return TRUE;
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            if (!target->contains(x + i, y + j)) continue;
            // Nearest-neighbour scaling: a 32-wide icon drawn 16 wide reads column i*32/16, so i=5
            // reads column 10.
            size_t at = static_cast<size_t>(j * image->height / height) * image->width + i * image->width / width;
            uint32_t& dst = target->at(x + i, y + j);
            dst = drawIconPixel(*image, at, dst, flags);
            if (target->mono) dst = monoOf(dst);
        }
    }
    return TRUE;
}

// ---- Layered windows ----------------------------------------------------------------

BOOL WINAPI UpdateLayeredWindow(HWND hwnd, HDC, POINT* dstPoint, SIZE* size, HDC hdcSrc, POINT* srcPoint,
                                COLORREF colorKey, BLENDFUNCTION* blend, DWORD flags) {
    POINT position;
    SIZE newSize;
    {
        Lock lock(deskLock());
        Window* w = findWindow(hwnd);
        // A missing size is allowed, but a size that is given must be positive in both directions.
        if (!w || !(w->exStyle & WS_EX_LAYERED) || (size && (size->cx <= 0 || size->cy <= 0))) {
            setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        // Only calls that pass validation are counted.
        ++w->changeCalls;
        // A null dstPoint keeps the window's position, and a null size keeps its current size.
        position = dstPoint ? *dstPoint : POINT{w->rect.left, w->rect.top};
        newSize = size ? *size : SIZE{w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
        winsim::LayeredState& st = state().layered[hwnd];
        // With a source DC, the picture is a snapshot of newSize taken from srcPoint, or from
        // (0,0) when srcPoint is null.
        if (DcState* src = dcOf(hdcSrc))
            st.pixels = snapshot(*src, srcPoint ? *srcPoint : POINT{0, 0}, newSize);
        else if (newSize.cx != st.size.cx || newSize.cy != st.size.cy)
            st.pixels.clear();  // the old picture no longer fits
        st.updated = true;
        st.position = position;
        st.size = newSize;
        st.flags = flags;
        st.colorKey = colorKey;
        // A null blend keeps the blend function from earlier calls.
        if (blend) st.blend = *blend;
        ++st.updates;
        w->layeredContent = true;
    }
    // The window is moved or resized after the lock's scope has closed, and only in the dimensions
    // the caller passed.
    if (dstPoint || size)
        SetWindowPos(hwnd, nullptr, position.x, position.y, newSize.cx, newSize.cy,
                     SWP_NOZORDER | SWP_NOACTIVATE | (dstPoint ? 0 : SWP_NOMOVE) | (size ? 0 : SWP_NOSIZE));
    return TRUE;
}

BOOL WINAPI SetLayeredWindowAttributes(HWND hwnd, COLORREF colorKey, BYTE alpha, DWORD flags) {
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    if (!w || !(w->exStyle & WS_EX_LAYERED)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Shares its record with UpdateLayeredWindow. The LWA_ bits share values with the ULW_COLORKEY
    // and ULW_ALPHA bits that composeLayer tests, and they replace any earlier flags.
    winsim::LayeredState& st = state().layered[hwnd];
    st.updated = true;
    st.flags = flags;
    if (flags & LWA_COLORKEY) st.colorKey = colorKey;
    // Only the constant alpha changes; AlphaFormat keeps its earlier value.
    if (flags & LWA_ALPHA) st.blend.SourceConstantAlpha = alpha;
    ++st.updates;
    w->layeredContent = true;
    return TRUE;
}

// ---- Drive API ------------------------------------------------------------------------

namespace winsim {

void setScreenColor(COLORREF color) {
    Lock lock(deskLock());
    state().screen = color;
    // Clearing the areas makes the whole screen show the new colour.
    state().areas.clear();
}

void paintScreen(const RECT& area, COLORREF color) {
    Lock lock(deskLock());
    // Areas are appended, so a later area covers earlier ones where they overlap.
    state().areas.emplace_back(area, color);
}

void setScreenReadsIncludeLayered(bool include) {
    Lock lock(deskLock());
    state().includeLayered = include;
}

std::optional<COLORREF> lastBackgroundFill(HWND hwnd) {
    Lock lock(deskLock());
    auto it = state().fills.find(hwnd);
    // Only covering fills into window DCs are recorded, so many windows have no entry.
    if (it == state().fills.end()) return std::nullopt;
    return it->second;
}

LayeredState layeredState(HWND hwnd) {
    Lock lock(deskLock());
    auto it = state().layered.find(hwnd);
    // An unknown window yields a default-constructed state.
    if (it == state().layered.end()) return LayeredState{};
    LayeredState state = it->second;
    Window* w = findWindow(hwnd);
    // shown is worked out at read time: the window must be visible and the record must have been
    // updated at least once.
    state.shown = w && (w->style & WS_VISIBLE) && state.updated;
    return state;
}

}  // namespace winsim
