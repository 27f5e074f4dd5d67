// GDI drawing objects and device contexts: stock objects, creation,
// selection and deletion, DC state, bitmaps, and the count of live objects.
#include "gdi_internal.h"

#include <cstring>

namespace winsim::detail::graphics {

namespace {

// Every GDI object in this file starts here: only its kind is set, so the other fields keep the
// defaults of GdiObject.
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

LOGFONTA logFont(const char* face, LONG height, LONG weight) {
    LOGFONTA f{};
    f.lfHeight = height;
    f.lfWeight = weight;
    copyText(f.lfFaceName, LF_FACESIZE, face);
    return f;
}

// Marks the object as stock so DeleteObject and gdiCounts pass over it; a second object added
// under the same handle replaces the first.
void addStock(Gdi& g, uintptr_t handle, GdiObject object) {
    object.stock = true;
    g.objects[handle] = std::make_unique<GdiObject>(std::move(object));
}

// A stock handle is kStockBase plus the stock index times 4, so index 3 lands at kStockBase + 12,
// and GetStockObject gets back to it by the same sum; indices with nothing added here stay empty.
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
    // These three pens keep the default color of a freshly made object.
    for (int pen : {BLACK_PEN, NULL_PEN, DC_PEN}) addStock(g, kStockBase + pen * 4, made(Kind::Pen));
    const std::pair<int, LOGFONTA> fonts[] = {
        {OEM_FIXED_FONT, logFont("Terminal", 12, FW_NORMAL)},    {ANSI_FIXED_FONT, logFont("Courier", 13, FW_NORMAL)},
        {ANSI_VAR_FONT, logFont("MS Sans Serif", 13, FW_NORMAL)}, {SYSTEM_FONT, logFont("System", 16, FW_BOLD)},
        {DEVICE_DEFAULT_FONT, logFont("System", 16, FW_BOLD)},    {SYSTEM_FIXED_FONT, logFont("Fixedsys", 15, FW_NORMAL)},
        {DEFAULT_GUI_FONT, logFont("MS Shell Dlg", -11, FW_NORMAL)}};
    for (const auto& [index, font] : fonts) addStock(g, kStockBase + index * 4, fontObject(font));
    // A 1x1 monochrome bitmap that newDc selects into each new memory DC, so a memory DC's bitmap
    // slot is never empty and CreateCompatibleBitmap on a fresh one yields monochrome bitmaps.
    GdiObject one = made(Kind::Bitmap);
    one.bitmap = Bitmap{1, 1, true, false, false, {0}};
    addStock(g, kStockBase + kDefaultBitmap * 4, std::move(one));
    // System color brushes sit under their own base at index times 4 and remember their index next
    // to the color they were made with.
    for (int i = 0; i < kSysColors; ++i) {
        GdiObject brush = colored(Kind::Brush, sysColor(i));
        brush.sysColor = i;
        addStock(g, kSysBrushBase + i * 4, std::move(brush));
    }
}

}  // namespace

// Built on first use and never destroyed; the stock objects exist from then on, which
// GetSysColorBrush relies on by calling state() before handing out a handle.
Gdi& state() {
    static Gdi* g = [] {
        auto* created = new Gdi;
        addStockObjects(*created);
        return created;
    }();
    return *g;
}

COLORREF sysColor(int index) {
    static const COLORREF colors[kSysColors] = {
        0xC8C8C8, 0x000000, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000, 0x000000, 0x000000, 0xB4B4B4,
        0xFCF7F4, 0xABABAB, 0xD77800, 0xFFFFFF, 0xF0F0F0, 0xA0A0A0, 0x6D6D6D, 0x000000, 0x000000, 0xFFFFFF, 0x696969,
        0xE3E3E3, 0x000000, 0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0};
    // Indices outside the table give 0 rather than failing.
    return index >= 0 && index < kSysColors ? colors[index] : 0;
}

winsim::FontInfo describe(const LOGFONTA& f) {
    return winsim::FontInfo{true, f.lfFaceName, static_cast<int>(f.lfHeight), static_cast<int>(f.lfWeight),
                            f.lfItalic != 0, f.lfUnderline != 0};
}

namespace {

// Keeps each object's selection count equal to the number of DC slots holding it: the old occupant
// loses one and the new one gains one. Handle 0 just empties the slot, and reselecting the same
// handle leaves the count unchanged.
void select(uintptr_t& slot, uintptr_t handle) {
    if (GdiObject* old = find(slot)) --old->selections;
    slot = handle;
    if (GdiObject* now = find(slot)) ++now->selections;
}

// Each new DC starts with the stock system font, white brush and black pen; only memory DCs also
// get the default bitmap.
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

// Deselecting every slot before the DC is erased drops the selection counts, so objects that were
// selected into it can be deleted afterwards.
void freeDc(HDC hdc) {
    DcState& dc = *dcOf(hdc);
    for (uintptr_t* slot : {&dc.bitmap, &dc.font, &dc.brush, &dc.pen}) select(*slot, 0);
    state().objects.erase(key(hdc));
}

}  // namespace

}  // namespace winsim::detail::graphics

namespace winsim::detail {

// The pixel vector is cut or zero-padded to exactly width*height entries; the size_t cast keeps
// that product from overflowing int.
HBITMAP newBitmap(int width, int height, bool monochrome, std::vector<uint32_t> pixels) {
    Lock lock(deskLock());
    pixels.resize(static_cast<size_t>(width) * height, 0);
    graphics::GdiObject object;
    object.kind = graphics::Kind::Bitmap;
    object.bitmap = graphics::Bitmap{width, height, monochrome, false, false, std::move(pixels)};
    return graphics::add<HBITMAP>(std::move(object));
}

// Clears only the recorded screen, areas, text and fills; created objects, stock objects and live
// DCs survive.
void resetGdi() {
    Lock lock(deskLock());
    graphics::Gdi& g = graphics::state();
    g.screen = 0xFFFFFF;
    g.areas.clear();
    g.includeLayered = true;
    g.text.clear();
    g.fills.clear();
}

}  // namespace winsim::detail

using namespace winsim::detail;
using namespace winsim::detail::graphics;

// ---- Device contexts ------------------------------------------------------------

HDC WINAPI GetDC(HWND hwnd) {
    Lock lock(deskLock());
    // A null window gives a screen DC; a handle that names no window gives null.
    if (hwnd && !findWindow(hwnd)) return nullptr;
    return newDc(hwnd ? DcState::Window : DcState::Screen, hwnd);
}

int WINAPI ReleaseDC(HWND, HDC hdc) {
    Lock lock(deskLock());
    DcState* dc = dcOf(hdc);
    // Memory DCs are freed only by DeleteDC, so here they return 0 and stay alive.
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
        // Reading and clearing the flag together means a second BeginPaint before the window is
        // invalidated again sends no erase.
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
    // A null PAINTSTRUCT, or a DC that ReleaseDC rejects, gives FALSE.
    return paint && ReleaseDC(hwnd, paint->hdc) ? TRUE : FALSE;
}

HDC WINAPI CreateCompatibleDC(HDC hdc) {
    Lock lock(deskLock());
    // A null source is accepted; only a non-null handle that is not a live DC fails.
    if (hdc && !dcOf(hdc)) return nullptr;
    return newDc(DcState::Memory, nullptr);
}

BOOL WINAPI DeleteDC(HDC hdc) {
    Lock lock(deskLock());
    DcState* dc = dcOf(hdc);
    if (!dc) return FALSE;
    // Window and screen DCs stay alive until ReleaseDC or EndPaint frees them.
    if (dc->type != DcState::Memory) {
        misuse("DeleteDC on a DC from GetDC or BeginPaint (ReleaseDC/EndPaint frees it)");
        return FALSE;
    }
    freeDc(hdc);
    return TRUE;
}

// ---- Drawing objects ------------------------------------------------------------

HGDIOBJ WINAPI GetStockObject(int index) {
    // The default bitmap's slot is refused so that it can only reach a memory DC through newDc.
    if (index < 0 || index == kDefaultBitmap) return nullptr;
    Lock lock(deskLock());
    // Example: index 5 maps to kStockBase + 20; a slot that addStockObjects never filled returns
    // null.
    uintptr_t handle = kStockBase + static_cast<uintptr_t>(index) * 4;
    return find(handle) ? reinterpret_cast<HGDIOBJ>(handle) : nullptr;
}

HBRUSH WINAPI GetSysColorBrush(int index) {
    if (index < 0 || index >= kSysColors) return nullptr;
    Lock lock(deskLock());
    // The stock objects are built here if needed, since the handle is returned without looking it
    // up.
    state();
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
    // Forcing the last face byte to zero keeps a caller's unterminated face name inside the array.
    object.font.lfFaceName[LF_FACESIZE - 1] = '\0';
    return add<HFONT>(std::move(object));
}

HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                         DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                         DWORD quality, DWORD pitchAndFamily, LPCSTR face) {
    // Each flag and enum argument is cut to a BYTE, as the LOGFONTA fields are bytes.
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
    // A null face gives an empty face name.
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
    // A bitmap goes only into a memory DC, and it is refused when it is already selected anywhere
    // other than this DC's bitmap slot; reselecting a DC's own bitmap is allowed.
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
    // The previous handle is taken before select changes the slot; an empty slot yields null.
    auto previous = reinterpret_cast<HGDIOBJ>(*slot);
    select(*slot, key(object));
    return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ object) {
    // A null handle fails quietly, without reporting misuse.
    if (!object) return FALSE;
    Lock lock(deskLock());
    GdiObject* o = find(key(object));
    if (!o) {
        misuse("DeleteObject on a handle that is no live GDI object");
        return FALSE;
    }
    // Deleting a stock object reports success but leaves it in place, so the handle stays usable.
    if (o->stock) return TRUE;
    if (o->kind == Kind::Dc) {
        misuse("DeleteObject on a device context");
        return FALSE;
    }
    // The selection count comes from select; the object must first be replaced in, or freed with,
    // every DC holding it.
    if (o->selections > 0) {
        misuse("DeleteObject on an object still selected into a DC");
        return FALSE;
    }
    state().objects.erase(key(object));
    return TRUE;
}

DWORD WINAPI GetObjectType(HGDIOBJ object) {
    Lock lock(deskLock());
    GdiObject* o = find(key(object));
    if (!o) return 0;
    switch (o->kind) {
    // The DC's own type picks between the memory DC and ordinary DC answers.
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
    // With no buffer the call returns the size the caller needs; a buffer that is too small gets
    // nothing and 0.
    if (!out) return sizeof(T);
    if (size < static_cast<int>(sizeof(T))) return 0;
    std::memcpy(out, &value, sizeof(T));
    return sizeof(T);
}

BITMAP describeBitmap(Bitmap& b) {
    // Monochrome rows are padded to 16 bits, so width 17 gives (17+15)/16*2 = 4 bytes; 32-bit rows
    // take width*4. Only DIB sections expose their pixel pointer.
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
    // The brush style is 1 for the hollow brush and 0 for any other; pens and DCs fall to the
    // default and return 0.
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
    // Any mode other than the two accepted ones returns 0 and leaves the DC unchanged.
    return mode == TRANSPARENT || mode == OPAQUE ? exchange(hdc, &DcState::bkMode, mode, 0) : 0;
}
int WINAPI GetBkMode(HDC hdc) { return read(hdc, &DcState::bkMode, 0); }
COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF c) {
    return exchange(hdc, &DcState::dcBrush, c, COLORREF(CLR_INVALID));
}

// ---- Bitmaps --------------------------------------------------------------------

HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int width, int height) {
    // Negative sizes fail, while a zero width or height is turned into a 1x1 monochrome bitmap
    // further down.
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
    // Only 32-bit uncompressed DIBs with RGB colors and no file mapping are accepted; bits is
    // cleared first so each failure leaves it null.
    if (!info || usage != DIB_RGB_COLORS || section) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biPlanes != 1 ||
        h.biBitCount != 32 || h.biCompression != BI_RGB)
        return nullptr;
    Lock lock(deskLock());
    if (hdc && !dcOf(hdc)) return nullptr;
    // A negative height marks a top-down DIB: -100 gives 100 rows with the bottom-up flag false,
    // while +100 gives 100 rows with it true.
    int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    GdiObject object = made(Kind::Bitmap);
    object.bitmap = Bitmap{h.biWidth, height, false, true, h.biHeight > 0,
                           std::vector<uint32_t>(static_cast<size_t>(h.biWidth) * height, 0)};
    HBITMAP handle = add<HBITMAP>(std::move(object));
    // The pointer is taken from the stored object after add, so it refers to the pixels the bitmap
    // keeps for as long as it lives.
    if (bits) *bits = find(handle, Kind::Bitmap)->bitmap.pixels.data();
    return handle;
}

// ---- Drive API ------------------------------------------------------------------------

namespace winsim {

GdiCounts gdiCounts() {
    Lock lock(deskLock());
    GdiCounts counts;
    // Stock objects are skipped, so the counts hold only what callers created and have not yet
    // freed.
    for (const auto& [handle, o] : state().objects) {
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
    // An unknown window, or a font handle that names no font, gives an empty FontInfo.
    return w ? fontInfo(w->font) : FontInfo{};
}

}  // namespace winsim
