// GDI: device contexts, drawing objects, bitmaps with real pixels, blits,
// icons drawn into bitmaps, layered windows, and text with deterministic
// metrics. Drawing into a window or the screen leaves no pixels; what tests
// observe there is the journal of text and fills per window.
#include "display_internal.h"

#include <winsim/drive_display.h>

#include <cstring>
#include <optional>
#include <strings.h>

namespace winsim::detail {

namespace {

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

GdiObject made(Kind kind) {
    GdiObject o;
    o.kind = kind;
    return o;
}

GdiObject colored(Kind kind, COLORREF color) {
    GdiObject o = made(kind);
    o.color = color;
    return o;
}

GdiObject fontObject(const LOGFONTA& font) {
    GdiObject o = made(Kind::Font);
    o.font = font;
    return o;
}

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

COLORREF sysColor(int index) {
    static const COLORREF colors[kSysColors] = {
        0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000, 0xB4B4B4,
        0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969,
        0xE3E3E3, 0x000000, 0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0};
    return index >= 0 && index < kSysColors ? colors[index] : 0;
}

LOGFONTA logFont(const char* face, LONG height, LONG weight) {
    LOGFONTA f{};
    f.lfHeight = height;
    f.lfWeight = weight;
    copyText(f.lfFaceName, LF_FACESIZE, face);
    return f;
}

void addStock(Gdi& g, uintptr_t handle, GdiObject object) {
    object.stock = true;
    g.objects[handle] = std::make_unique<GdiObject>(std::move(object));
}

void addStockObjects(Gdi& g) {
    const COLORREF brushes[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0x000000};
    for (int i = 0; i < 5; ++i) addStock(g, kStockBase + i * 4, colored(Kind::Brush, brushes[i]));
    GdiObject hollow = made(Kind::Brush);
    hollow.nullBrush = true;
    addStock(g, kStockBase + NULL_BRUSH * 4, hollow);
    GdiObject dcBrush = made(Kind::Brush);
    dcBrush.dcBrush = true;
    addStock(g, kStockBase + DC_BRUSH * 4, dcBrush);
    addStock(g, kStockBase + WHITE_PEN * 4, colored(Kind::Pen, 0xFFFFFF));
    for (int pen : {BLACK_PEN, NULL_PEN, DC_PEN}) addStock(g, kStockBase + pen * 4, made(Kind::Pen));
    const std::pair<int, LOGFONTA> fonts[] = {
        {OEM_FIXED_FONT, logFont("Terminal", 12, FW_NORMAL)},    {ANSI_FIXED_FONT, logFont("Courier", 13, FW_NORMAL)},
        {ANSI_VAR_FONT, logFont("MS Sans Serif", 13, FW_NORMAL)}, {SYSTEM_FONT, logFont("System", 16, FW_BOLD)},
        {DEVICE_DEFAULT_FONT, logFont("System", 16, FW_BOLD)},    {SYSTEM_FIXED_FONT, logFont("Fixedsys", 15, FW_NORMAL)},
        {DEFAULT_GUI_FONT, logFont("MS Shell Dlg", -11, FW_NORMAL)}};
    for (const auto& [index, font] : fonts) addStock(g, kStockBase + index * 4, fontObject(font));
    GdiObject one = made(Kind::Bitmap);
    one.bitmap = Bitmap{1, 1, true, false, false, {0}};
    addStock(g, kStockBase + kDefaultBitmap * 4, std::move(one));
    for (int i = 0; i < kSysColors; ++i) {
        GdiObject brush = colored(Kind::Brush, sysColor(i));
        brush.sysColor = i;
        addStock(g, kSysBrushBase + i * 4, std::move(brush));
    }
}

Gdi& gdi() {
    static Gdi* g = [] {
        auto* made = new Gdi;
        addStockObjects(*made);
        return made;
    }();
    return *g;
}

uintptr_t key(const void* handle) { return reinterpret_cast<uintptr_t>(handle); }

GdiObject* find(uintptr_t handle) {
    auto it = gdi().objects.find(handle);
    return it == gdi().objects.end() ? nullptr : it->second.get();
}

GdiObject* find(const void* handle, Kind kind) {
    GdiObject* o = find(key(handle));
    return o && o->kind == kind ? o : nullptr;
}

DcState* dcOf(HDC hdc) {
    GdiObject* o = find(hdc, Kind::Dc);
    return o ? &o->dc : nullptr;
}

template <typename H>
H add(GdiObject object) {
    uintptr_t handle = gdi().next;
    gdi().next += 4;
    gdi().objects[handle] = std::make_unique<GdiObject>(std::move(object));
    return reinterpret_cast<H>(handle);
}

void select(uintptr_t& slot, uintptr_t handle) {
    if (GdiObject* old = find(slot)) --old->selections;
    slot = handle;
    if (GdiObject* now = find(slot)) ++now->selections;
}

HDC newDc(DcState::Type type, HWND hwnd) {
    GdiObject object = made(Kind::Dc);
    HDC hdc = add<HDC>(std::move(object));
    DcState& dc = *dcOf(hdc);
    dc.type = type;
    dc.hwnd = hwnd;
    select(dc.font, kStockBase + SYSTEM_FONT * 4);
    select(dc.brush, kStockBase + WHITE_BRUSH * 4);
    select(dc.pen, kStockBase + BLACK_PEN * 4);
    if (type == DcState::Memory) select(dc.bitmap, kStockBase + kDefaultBitmap * 4);
    return hdc;
}

void freeDc(HDC hdc) {
    DcState& dc = *dcOf(hdc);
    for (uintptr_t* slot : {&dc.bitmap, &dc.font, &dc.brush, &dc.pen}) select(*slot, 0);
    gdi().objects.erase(key(hdc));
}

Bitmap* bitmapOf(const DcState& dc) {
    GdiObject* o = find(dc.bitmap);
    return dc.type == DcState::Memory && o ? &o->bitmap : nullptr;
}

const LOGFONTA& fontOf(const DcState& dc) { return find(dc.font)->font; }

uint32_t toPixel(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }
uint32_t monoOf(uint32_t pixel) {
    uint32_t sum = (pixel & 0xFF) + ((pixel >> 8) & 0xFF) + ((pixel >> 16) & 0xFF);
    return sum >= 3 * 128 ? 0xFFFFFF : 0;
}

// ---- Reading the screen -------------------------------------------------------

struct Layer {
    RECT rect;
    const winsim::LayeredState* state;
};

uint32_t blendChannel(uint32_t s, uint32_t d, uint32_t srcAlpha, uint32_t constAlpha, bool premultiplied) {
    if (premultiplied) return std::min<uint32_t>(255, s * constAlpha / 255 + d * (255 - srcAlpha) / 255);
    return (s * constAlpha + d * (255 - constAlpha)) / 255;
}

uint32_t composeLayer(uint32_t below, uint32_t pixel, const winsim::LayeredState& st) {
    if ((st.flags & ULW_COLORKEY) && (pixel & 0xFFFFFF) == toPixel(st.colorKey)) return below;
    if (!(st.flags & ULW_ALPHA)) return pixel & 0xFFFFFF;
    bool premultiplied = st.blend.AlphaFormat & AC_SRC_ALPHA;
    uint32_t constAlpha = st.blend.SourceConstantAlpha;
    uint32_t srcAlpha = premultiplied ? (pixel >> 24) * constAlpha / 255 : constAlpha;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8)
        out |= blendChannel((pixel >> shift) & 0xFF, (below >> shift) & 0xFF, srcAlpha, constAlpha, premultiplied)
               << shift;
    return out;
}

struct ScreenReader {
    std::vector<std::pair<RECT, COLORREF>> areas;
    COLORREF base;
    std::vector<Layer> layers;  // bottom first

    uint32_t read(int x, int y) const {
        COLORREF c = base;
        for (const auto& [rect, color] : areas)
            if (inside(rect, POINT{x, y})) c = color;
        uint32_t pixel = toPixel(c);
        for (const Layer& layer : layers) {
            if (!inside(layer.rect, POINT{x, y})) continue;
            const auto& st = *layer.state;
            size_t index = static_cast<size_t>(y - layer.rect.top) * st.size.cx + (x - layer.rect.left);
            pixel = composeLayer(pixel, st.pixels[index], st);
        }
        return pixel;
    }
};

ScreenReader screenReader() {
    ScreenReader reader{gdi().areas, gdi().screen, {}};
    if (!gdi().includeLayered) return reader;
    std::vector<HWND> order = zOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        Window* w = findWindow(*it);
        auto st = gdi().layered.find(*it);
        if (!w || !(w->style & WS_VISIBLE) || !(w->exStyle & WS_EX_LAYERED) || st == gdi().layered.end()) continue;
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
    s.screen = screenReader();
    return s;
}

// ---- Blits --------------------------------------------------------------------

// Colour conversions between monochrome and colour bitmaps, as GDI does them.
uint32_t convert(uint32_t pixel, bool srcMono, bool dstMono, const DcState& src, const DcState& dst) {
    if (srcMono && !dstMono) return toPixel((pixel & 0xFFFFFF) ? dst.bk : dst.text);
    if (!srcMono && dstMono) return (pixel & 0xFFFFFF) == toPixel(src.bk) ? 0xFFFFFF : 0;
    return pixel;
}

bool usesSource(DWORD rop) { return rop != BLACKNESS && rop != WHITENESS && rop != DSTINVERT; }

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
    rop &= ~static_cast<DWORD>(CAPTUREBLT);
    Lock lock(deskLock());
    DcState* dst = dcOf(dstDc);
    DcState* src = usesSource(rop) ? dcOf(srcDc) : nullptr;
    uint32_t probe = 0;
    if (!dst || (usesSource(rop) && !src) || !applyRop(rop, 0, probe) || w < 0 || h < 0 || sw < 0 || sh < 0)
        return FALSE;
    Bitmap* target = bitmapOf(*dst);
    if (!target || w == 0 || h == 0) return TRUE;  // windows and the screen keep no pixels
    Source source = src ? sourceOf(*src) : Source{};
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            int tx = x + i, ty = y + j, fx = sx + i * sw / w, fy = sy + j * sh / h;
            if (!target->contains(tx, ty) || (src && !source.contains(fx, fy))) continue;
            uint32_t pixel = src ? convert(source.read(fx, fy), source.mono(), target->mono, *src, *dst) : 0;
            applyRop(rop, pixel, target->at(tx, ty));
            if (target->mono) target->at(tx, ty) = monoOf(target->at(tx, ty));
        }
    }
    return TRUE;
}

// ---- Text ---------------------------------------------------------------------

int cellHeight(const LOGFONTA& f) {
    if (f.lfHeight > 0) return f.lfHeight;
    if (f.lfHeight < 0) return (-f.lfHeight * 6 + 4) / 5;
    return 16;
}

bool faceIs(const LOGFONTA& f, const char* name) { return strcasecmp(f.lfFaceName, name) == 0; }

// Narrow and wide letters get half and one and a half of the face's base
// width; fixed-pitch faces give every character the base width.
int charWidth(const LOGFONTA& f, char c) {
    bool fixed = (f.lfPitchAndFamily & 3) == FIXED_PITCH || faceIs(f, "Courier") || faceIs(f, "Courier New") ||
                 faceIs(f, "Terminal") || faceIs(f, "Fixedsys") || faceIs(f, "Consolas");
    int percent = faceIs(f, "Verdana") ? 58 : faceIs(f, "Arial") ? 50 : fixed ? 60 : 52;
    if (f.lfWeight >= 600) percent += 5;
    int base = std::max(1, (cellHeight(f) * percent + 50) / 100);
    if (fixed) return base;
    if (std::strchr(" .,:;'!|iIjlft()[]", c)) return std::max(1, base / 2);
    if (std::strchr("mwMW@%", c)) return base * 3 / 2;
    return base;
}

int lineWidth(const LOGFONTA& f, const std::string& text) {
    int width = 0;
    for (char c : text) width += charWidth(f, c);
    return width;
}

std::vector<std::string> wrapParagraph(const LOGFONTA& f, const std::string& paragraph, int maxWidth) {
    std::vector<std::string> lines;
    std::string line;
    size_t start = 0;
    while (start <= paragraph.size()) {
        size_t end = std::min(paragraph.find(' ', start), paragraph.size());
        std::string word = paragraph.substr(start, end - start);
        std::string joined = line.empty() ? word : line + " " + word;
        if (!line.empty() && lineWidth(f, joined) > maxWidth) {
            lines.push_back(line);
            line = word;
        } else {
            line = joined;
        }
        start = end + 1;
    }
    lines.push_back(line);
    return lines;
}

std::vector<std::string> layoutText(const LOGFONTA& f, const std::string& text, UINT format, int maxWidth) {
    if (format & DT_SINGLELINE) return {text};
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = std::min(text.find('\n', start), text.size());
        std::string paragraph = text.substr(start, end - start);
        if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
        if (format & DT_WORDBREAK) {
            for (auto& line : wrapParagraph(f, paragraph, maxWidth)) lines.push_back(std::move(line));
        } else {
            lines.push_back(paragraph);
        }
        start = end + 1;
    }
    return lines;
}

winsim::FontInfo describe(const LOGFONTA& f) {
    return winsim::FontInfo{true, f.lfFaceName, static_cast<int>(f.lfHeight), static_cast<int>(f.lfWeight),
                            f.lfItalic != 0, f.lfUnderline != 0};
}

void journal(const DcState& dc, winsim::TextDrawn entry) {
    if (dc.type != DcState::Window) return;
    entry.font = describe(fontOf(dc));
    entry.textColor = dc.text;
    entry.bkColor = dc.bk;
    entry.bkMode = dc.bkMode;
    gdi().text[dc.hwnd].push_back(std::move(entry));
}

std::string textOf(LPCSTR text, int length) {
    return length < 0 ? std::string(text) : std::string(text, static_cast<size_t>(length));
}

// ---- Brushes and fills --------------------------------------------------------

// The colour a brush paints with in a DC; nullopt for the null brush.
std::optional<COLORREF> brushColor(const DcState& dc, HBRUSH brush) {
    uintptr_t value = key(brush);
    if (value >= 1 && value <= kSysColors) return sysColor(static_cast<int>(value) - 1);  // COLOR_x + 1
    GdiObject* o = find(brush, Kind::Brush);
    if (!o || o->nullBrush) return std::nullopt;
    return o->dcBrush ? dc.dcBrush : o->color;
}

void fillWindow(const DcState& dc, const RECT& r, COLORREF color) {
    RECT client;
    if (!GetClientRect(dc.hwnd, &client)) return;
    if (r.left > client.left || r.top > client.top || r.right < client.right || r.bottom < client.bottom) return;
    for (auto& entry : gdi().text[dc.hwnd]) entry.erased = true;
    gdi().fills[dc.hwnd] = color;
}

void fillBitmap(Bitmap& bmp, const RECT& r, COLORREF color) {
    uint32_t pixel = bmp.mono ? monoOf(toPixel(color)) : toPixel(color);
    for (int y = std::max(0, static_cast<int>(r.top)); y < std::min(bmp.height, static_cast<int>(r.bottom)); ++y)
        for (int x = std::max(0, static_cast<int>(r.left)); x < std::min(bmp.width, static_cast<int>(r.right)); ++x)
            bmp.at(x, y) = pixel;
}

// ---- Icons --------------------------------------------------------------------

uint32_t drawIconPixel(const IconImage& icon, size_t at, uint32_t dst, UINT flags) {
    bool mask = flags & DI_MASK, image = flags & DI_IMAGE;
    uint32_t andBits = icon.andMask[at] ? 0xFFFFFFFF : 0xFF000000;
    if (icon.monochrome) {
        uint32_t xorBits = icon.xorMask[at] ? 0xFFFFFF : 0;
        if (mask && image) return (dst & andBits) ^ xorBits;
        return mask ? dst & andBits : (dst & 0xFF000000) | xorBits;
    }
    uint32_t src = icon.colour[at];
    if (!mask) return src;
    if (!image) return dst & andBits;
    if (!icon.hasAlpha) return (dst & andBits) ^ src;
    uint32_t alpha = src >> 24, out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= std::min<uint32_t>(255, ((src >> shift) & 0xFF) + ((dst >> shift) & 0xFF) * (255 - alpha) / 255)
               << shift;
    return out;
}

std::vector<uint32_t> maskPixels(const std::vector<uint8_t>& bits) {
    std::vector<uint32_t> pixels(bits.size());
    for (size_t i = 0; i < bits.size(); ++i) pixels[i] = bits[i] ? 0xFFFFFF : 0;
    return pixels;
}

// ---- Layered windows ------------------------------------------------------------

std::vector<uint32_t> snapshot(const DcState& src, POINT from, SIZE size) {
    std::vector<uint32_t> pixels(static_cast<size_t>(size.cx) * size.cy, 0);
    Source source = sourceOf(src);
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x)
            if (source.contains(from.x + x, from.y + y))
                pixels[static_cast<size_t>(y) * size.cx + x] = source.read(from.x + x, from.y + y);
    return pixels;
}

}  // namespace

HBITMAP newBitmap(int width, int height, bool monochrome, std::vector<uint32_t> pixels) {
    Lock lock(deskLock());
    pixels.resize(static_cast<size_t>(width) * height, 0);
    GdiObject object = made(Kind::Bitmap);
    object.bitmap = Bitmap{width, height, monochrome, false, false, std::move(pixels)};
    return add<HBITMAP>(std::move(object));
}

void resetGdi() {
    Lock lock(deskLock());
    Gdi& g = gdi();
    g.screen = 0xFFFFFF;
    g.areas.clear();
    g.includeLayered = true;
    g.text.clear();
    g.fills.clear();
}

}  // namespace winsim::detail

using namespace winsim::detail;

// ---- Device contexts ------------------------------------------------------------

HDC WINAPI GetDC(HWND hwnd) {
    Lock lock(deskLock());
    if (hwnd && !findWindow(hwnd)) return nullptr;
    return newDc(hwnd ? DcState::Window : DcState::Screen, hwnd);
}

int WINAPI ReleaseDC(HWND, HDC hdc) {
    Lock lock(deskLock());
    DcState* dc = dcOf(hdc);
    if (!dc || dc->type == DcState::Memory) return 0;
    freeDc(hdc);
    return 1;
}

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
    if (!paint) return nullptr;
    bool erase;
    {
        Lock lock(deskLock());
        Window* w = findWindow(hwnd);
        if (!w) return nullptr;
        erase = w->needsPaint;
        w->needsPaint = false;
        *paint = PAINTSTRUCT{};
        paint->hdc = newDc(DcState::Window, hwnd);
    }
    GetClientRect(hwnd, &paint->rcPaint);
    // The window's own procedure erases; a procedure that does not (returns 0)
    // leaves the erase to the painting code.
    if (erase) paint->fErase = sendToWindow(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) ? FALSE : TRUE;
    return paint->hdc;
}

BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
    return paint && ReleaseDC(hwnd, paint->hdc) ? TRUE : FALSE;
}

HDC WINAPI CreateCompatibleDC(HDC hdc) {
    Lock lock(deskLock());
    if (hdc && !dcOf(hdc)) return nullptr;
    return newDc(DcState::Memory, nullptr);
}

BOOL WINAPI DeleteDC(HDC hdc) {
    Lock lock(deskLock());
    DcState* dc = dcOf(hdc);
    if (!dc) return FALSE;
    if (dc->type != DcState::Memory) {
        misuse("DeleteDC on a DC from GetDC or BeginPaint (ReleaseDC/EndPaint frees it)");
        return FALSE;
    }
    freeDc(hdc);
    return TRUE;
}

// ---- Drawing objects ------------------------------------------------------------

HGDIOBJ WINAPI GetStockObject(int index) {
    if (index < 0 || index == kDefaultBitmap) return nullptr;
    Lock lock(deskLock());
    uintptr_t handle = kStockBase + static_cast<uintptr_t>(index) * 4;
    return find(handle) ? reinterpret_cast<HGDIOBJ>(handle) : nullptr;
}

HBRUSH WINAPI GetSysColorBrush(int index) {
    if (index < 0 || index >= kSysColors) return nullptr;
    Lock lock(deskLock());
    gdi();
    return reinterpret_cast<HBRUSH>(kSysBrushBase + index * 4);
}

DWORD WINAPI GetSysColor(int index) { return sysColor(index); }

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
    Lock lock(deskLock());
    return add<HBRUSH>(colored(Kind::Brush, color));
}

HPEN WINAPI CreatePen(int, int, COLORREF color) {
    Lock lock(deskLock());
    return add<HPEN>(colored(Kind::Pen, color));
}

HFONT WINAPI CreateFontIndirectA(const LOGFONTA* font) {
    if (!font) return nullptr;
    Lock lock(deskLock());
    GdiObject object = fontObject(*font);
    object.font.lfFaceName[LF_FACESIZE - 1] = '\0';
    return add<HFONT>(std::move(object));
}

HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                         DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                         DWORD quality, DWORD pitchAndFamily, LPCSTR face) {
    LOGFONTA f{height,
               width,
               escapement,
               orientation,
               weight,
               static_cast<BYTE>(italic),
               static_cast<BYTE>(underline),
               static_cast<BYTE>(strikeOut),
               static_cast<BYTE>(charSet),
               static_cast<BYTE>(outPrecision),
               static_cast<BYTE>(clipPrecision),
               static_cast<BYTE>(quality),
               static_cast<BYTE>(pitchAndFamily),
               {}};
    copyText(f.lfFaceName, LF_FACESIZE, face ? face : "");
    return CreateFontIndirectA(&f);
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ object) {
    Lock lock(deskLock());
    DcState* dc = dcOf(hdc);
    GdiObject* o = find(key(object));
    if (!dc || !o) return nullptr;
    uintptr_t* slot = nullptr;
    switch (o->kind) {
    case Kind::Bitmap:
        // A bitmap lives in one memory DC at a time.
        if (dc->type != DcState::Memory || (o->selections > 0 && dc->bitmap != key(object))) return nullptr;
        slot = &dc->bitmap;
        break;
    case Kind::Font: slot = &dc->font; break;
    case Kind::Brush: slot = &dc->brush; break;
    case Kind::Pen: slot = &dc->pen; break;
    case Kind::Dc: return nullptr;
    }
    auto previous = reinterpret_cast<HGDIOBJ>(*slot);
    select(*slot, key(object));
    return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    if (!object) return FALSE;
    Lock lock(deskLock());
    GdiObject* o = find(key(object));
    if (!o) {
        misuse("DeleteObject on a handle that is no live GDI object");
        return FALSE;
    }
    if (o->stock) return TRUE;
    if (o->kind == Kind::Dc) {
        misuse("DeleteObject on a device context");
        return FALSE;
    }
    if (o->selections > 0) {
        misuse("DeleteObject on an object still selected into a DC");
        return FALSE;
    }
    gdi().objects.erase(key(object));
    return TRUE;
}

DWORD WINAPI GetObjectType(HGDIOBJ object) {
    Lock lock(deskLock());
    GdiObject* o = find(key(object));
    if (!o) return 0;
    switch (o->kind) {
    case Kind::Dc: return o->dc.type == DcState::Memory ? OBJ_MEMDC : OBJ_DC;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Font: return OBJ_FONT;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Pen: return OBJ_PEN;
    }
    return 0;
}

namespace {

template <typename T>
int copyOut(const T& value, int size, LPVOID out) {
    if (!out) return sizeof(T);
    if (size < static_cast<int>(sizeof(T))) return 0;
    std::memcpy(out, &value, sizeof(T));
    return sizeof(T);
}

BITMAP describeBitmap(Bitmap& b) {
    LONG widthBytes = b.mono ? (b.width + 15) / 16 * 2 : b.width * 4;
    return BITMAP{0, b.width, b.height, widthBytes, 1, static_cast<WORD>(b.mono ? 1 : 32),
                  b.dib ? b.pixels.data() : nullptr};
}

}  // namespace

int WINAPI GetObjectA(HANDLE object, int size, LPVOID out) {
    Lock lock(deskLock());
    GdiObject* o = find(key(object));
    if (!o) return 0;
    switch (o->kind) {
    case Kind::Bitmap: return copyOut(describeBitmap(o->bitmap), size, out);
    case Kind::Font: return copyOut(o->font, size, out);
    case Kind::Brush: return copyOut(LOGBRUSH{o->nullBrush ? 1u : 0u, o->color, 0}, size, out);
    default: return 0;
    }
}

// ---- DC state -------------------------------------------------------------------

namespace {

template <typename T>
T exchange(HDC hdc, T DcState::*field, T value, T failed) {
    Lock lock(deskLock());
    DcState* dc = dcOf(hdc);
    if (!dc) return failed;
    T previous = dc->*field;
    dc->*field = value;
    return previous;
}

template <typename T>
T read(HDC hdc, T DcState::*field, T failed) {
    Lock lock(deskLock());
    DcState* dc = dcOf(hdc);
    return dc ? dc->*field : failed;
}

}  // namespace

COLORREF WINAPI SetTextColor(HDC hdc, COLORREF c) { return exchange(hdc, &DcState::text, c, COLORREF(CLR_INVALID)); }
COLORREF WINAPI GetTextColor(HDC hdc) { return read(hdc, &DcState::text, COLORREF(CLR_INVALID)); }
COLORREF WINAPI SetBkColor(HDC hdc, COLORREF c) { return exchange(hdc, &DcState::bk, c, COLORREF(CLR_INVALID)); }
COLORREF WINAPI GetBkColor(HDC hdc) { return read(hdc, &DcState::bk, COLORREF(CLR_INVALID)); }
int WINAPI SetBkMode(HDC hdc, int mode) {
    return mode == TRANSPARENT || mode == OPAQUE ? exchange(hdc, &DcState::bkMode, mode, 0) : 0;
}
int WINAPI GetBkMode(HDC hdc) { return read(hdc, &DcState::bkMode, 0); }
COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF c) {
    return exchange(hdc, &DcState::dcBrush, c, COLORREF(CLR_INVALID));
}

// ---- Drawing --------------------------------------------------------------------

int WINAPI FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
    if (!rect) return 0;
    Lock lock(deskLock());
    DcState* dc = dcOf(hdc);
    if (!dc) return 0;
    std::optional<COLORREF> color = brushColor(*dc, brush);
    if (!color) return 1;
    if (Bitmap* bmp = bitmapOf(*dc)) fillBitmap(*bmp, *rect, *color);
    if (dc->type == DcState::Window) fillWindow(*dc, *rect, *color);
    return 1;
}

int WINAPI DrawTextA(HDC hdc, LPCSTR text, int length, LPRECT rect, UINT format) {
    if (!text || !rect) return 0;
    Lock lock(deskLock());
    DcState* dc = dcOf(hdc);
    if (!dc) return 0;
    const LOGFONTA& font = fontOf(*dc);
    std::string s = textOf(text, length);
    std::vector<std::string> lines = layoutText(font, s, format, rect->right - rect->left);
    int height = static_cast<int>(lines.size()) * cellHeight(font);
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const auto& line : lines) widest = std::max(widest, lineWidth(font, line));
        if (!(format & DT_WORDBREAK)) rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }
    journal(*dc, winsim::TextDrawn{.text = s, .rect = *rect, .format = format, .lines = std::move(lines)});
    return height;
}

BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR text, int length) {
    if (!text || length < 0) return FALSE;
    Lock lock(deskLock());
    DcState* dc = dcOf(hdc);
    if (!dc) return FALSE;
    std::string s = textOf(text, length);
    const LOGFONTA& font = fontOf(*dc);
    RECT extent{x, y, x + lineWidth(font, s), y + cellHeight(font)};
    journal(*dc, winsim::TextDrawn{.text = s, .rect = extent, .textOut = true, .lines = {s}});
    return TRUE;
}

BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR text, int length, LPSIZE size) {
    if (!text || !size || length < 0) return FALSE;
    Lock lock(deskLock());
    DcState* dc = dcOf(hdc);
    if (!dc) return FALSE;
    const LOGFONTA& font = fontOf(*dc);
    *size = SIZE{lineWidth(font, textOf(text, length)), cellHeight(font)};
    return TRUE;
}

BOOL WINAPI BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop) {
    return stretch(dst, x, y, width, height, src, srcX, srcY, width, height, rop);
}

BOOL WINAPI StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                       int srcHeight, DWORD rop) {
    return stretch(dst, x, y, width, height, src, srcX, srcY, srcWidth, srcHeight, rop);
}

BOOL WINAPI GdiFlush() { return TRUE; }

// ---- Bitmaps --------------------------------------------------------------------

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int width, int height) {
    if (width < 0 || height < 0) return nullptr;
    bool mono;
    {
        Lock lock(deskLock());
        DcState* dc = dcOf(hdc);
        if (!dc) return nullptr;
        // A memory DC still holding a monochrome bitmap makes monochrome ones.
        Bitmap* current = bitmapOf(*dc);
        mono = current && current->mono;
    }
    if (width == 0 || height == 0) return newBitmap(1, 1, true, {});
    return newBitmap(width, height, mono, {});
}

HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    if (bits) *bits = nullptr;
    if (!info || usage != DIB_RGB_COLORS || section) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1 ||
        h.biBitCount != 32 || h.biCompression != BI_RGB)
        return nullptr;
    Lock lock(deskLock());
    if (hdc && !dcOf(hdc)) return nullptr;
    int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    GdiObject object = made(Kind::Bitmap);
    object.bitmap = Bitmap{h.biWidth, height, false, true, h.biHeight > 0,
                           std::vector<uint32_t>(static_cast<size_t>(h.biWidth) * height, 0)};
    HBITMAP handle = add<HBITMAP>(std::move(object));
    if (bits) *bits = find(handle, Kind::Bitmap)->bitmap.pixels.data();
    return handle;
}

// ---- Icons and cursors --------------------------------------------------------------

BOOL WINAPI GetIconInfo(HICON icon, PICONINFO info) {
    auto image = findIcon(icon);
    if (!image || !info) return FALSE;
    info->fIcon = image->kind == IMAGE_ICON;
    info->xHotspot = static_cast<DWORD>(image->hotspot.x);
    info->yHotspot = static_cast<DWORD>(image->hotspot.y);
    if (image->monochrome) {
        // The AND mask above the XOR mask, in one bitmap twice as high.
        std::vector<uint8_t> both = image->andMask;
        both.insert(both.end(), image->xorMask.begin(), image->xorMask.end());
        info->hbmColor = nullptr;
        info->hbmMask = newBitmap(image->width, image->height * 2, true, maskPixels(both));
        return TRUE;
    }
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
    if (width == 0) width = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : image->width;
    if (height == 0) height = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : image->height;
    Bitmap* target = bitmapOf(*dc);
    if (!target || !(flags & DI_NORMAL)) return TRUE;
    for (int j = 0; j < height; ++j) {
        for (int i = 0; i < width; ++i) {
            if (!target->contains(x + i, y + j)) continue;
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
        if (!w || !(w->exStyle & WS_EX_LAYERED) || (size && (size->cx <= 0 || size->cy <= 0))) {
            setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        position = dstPoint ? *dstPoint : POINT{w->rect.left, w->rect.top};
        newSize = size ? *size : SIZE{w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
        winsim::LayeredState& st = gdi().layered[hwnd];
        if (DcState* src = dcOf(hdcSrc))
            st.pixels = snapshot(*src, srcPoint ? *srcPoint : POINT{0, 0}, newSize);
        else if (newSize.cx != st.size.cx || newSize.cy != st.size.cy)
            st.pixels.clear();  // the old picture no longer fits
        st.updated = true;
        st.position = position;
        st.size = newSize;
        st.flags = flags;
        st.colorKey = colorKey;
        if (blend) st.blend = *blend;
        ++st.updates;
        w->layeredContent = true;
    }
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
    winsim::LayeredState& st = gdi().layered[hwnd];
    st.updated = true;
    st.flags = flags;
    if (flags & LWA_COLORKEY) st.colorKey = colorKey;
    if (flags & LWA_ALPHA) st.blend.SourceConstantAlpha = alpha;
    ++st.updates;
    w->layeredContent = true;
    return TRUE;
}

// ---- Drive API ------------------------------------------------------------------------

namespace winsim {

void setScreenColor(COLORREF color) {
    Lock lock(deskLock());
    gdi().screen = color;
    gdi().areas.clear();
}

void paintScreen(const RECT& area, COLORREF color) {
    Lock lock(deskLock());
    gdi().areas.emplace_back(area, color);
}

void setScreenReadsIncludeLayered(bool include) {
    Lock lock(deskLock());
    gdi().includeLayered = include;
}

GdiCounts gdiCounts() {
    Lock lock(deskLock());
    GdiCounts counts;
    for (const auto& [handle, o] : gdi().objects) {
        if (o->stock) continue;
        switch (o->kind) {
        case Kind::Dc: ++counts.dcs; break;
        case Kind::Bitmap: ++counts.bitmaps; break;
        case Kind::Font: ++counts.fonts; break;
        case Kind::Brush: ++counts.brushes; break;
        case Kind::Pen: ++counts.pens; break;
        }
    }
    return counts;
}

FontInfo fontInfo(HFONT font) {
    Lock lock(deskLock());
    GdiObject* o = find(font, Kind::Font);
    return o ? describe(o->font) : FontInfo{};
}

FontInfo windowFont(HWND hwnd) {
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    return w ? fontInfo(w->font) : FontInfo{};
}

std::vector<TextDrawn> textDrawn(HWND hwnd) {
    Lock lock(deskLock());
    auto it = gdi().text.find(hwnd);
    return it == gdi().text.end() ? std::vector<TextDrawn>{} : it->second;
}

std::optional<COLORREF> lastBackgroundFill(HWND hwnd) {
    Lock lock(deskLock());
    auto it = gdi().fills.find(hwnd);
    if (it == gdi().fills.end()) return std::nullopt;
    return it->second;
}

SIZE textExtent(HFONT font, const std::string& text) {
    Lock lock(deskLock());
    GdiObject* o = find(font, Kind::Font);
    const LOGFONTA& f = o ? o->font : find(kStockBase + SYSTEM_FONT * 4)->font;
    return SIZE{lineWidth(f, text), cellHeight(f)};
}

LayeredState layeredState(HWND hwnd) {
    Lock lock(deskLock());
    auto it = gdi().layered.find(hwnd);
    return it == gdi().layered.end() ? LayeredState{} : it->second;
}

}  // namespace winsim
