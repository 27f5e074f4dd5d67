#include "input/ghostPointers.h"

#include "core/Quorvane.h"
#include "input/deviceTables.h"

#include <memory>
#include <type_traits>

std::atomic<float> scaleMouseCursor{1.0f};
std::mutex ghostCursorsMutex;

void resetGhostPointerScale() {
    scaleMouseCursor = 1.0f;
}

namespace {

constexpr int PARKED_AT = -100;
constexpr int PARKED_SIZE = 32;
// From this scale on the system draws its enlarged pointer a pixel further in.
constexpr float NUDGED_FROM_SCALE = 2.0f;
// White is the colour key: the inverted ghost's white pixels are see-through.
constexpr COLORREF SEE_THROUGH = RGB(255, 255, 255);
constexpr COLORREF BLACK = RGB(0, 0, 0);
constexpr uint64_t MOSTLY_WHITE_MEAN = 384;  // of R + G + B per pixel

// Every drawing object below lives for one operation and is released by its
// owner, in the reverse order of making.
struct MemoryDcRelease {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
struct ScreenDcRelease {
    void operator()(HDC dc) const { ReleaseDC(nullptr, dc); }
};
struct BitmapRelease {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, MemoryDcRelease>;
using ScreenDc = std::unique_ptr<std::remove_pointer_t<HDC>, ScreenDcRelease>;
using OwnedBitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapRelease>;

MemoryDc memoryDcLike(HDC dc) {
    return MemoryDc(CreateCompatibleDC(dc));
}

class Selection {
public:
    Selection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~Selection() {
        if (previous_ != nullptr) {
            SelectObject(dc_, previous_);
        }
    }
    Selection(const Selection&) = delete;
    Selection& operator=(const Selection&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
};

// The bitmaps GetIconInfo hands out belong to the caller.
class IconBitmaps {
public:
    explicit IconBitmaps(HCURSOR cursor) : valid_(GetIconInfo(cursor, &info_) != FALSE) {}
    ~IconBitmaps() {
        if (valid_) {
            DeleteObject(info_.hbmMask);
            DeleteObject(info_.hbmColor);
        }
    }
    IconBitmaps(const IconBitmaps&) = delete;
    IconBitmaps& operator=(const IconBitmaps&) = delete;

    bool valid() const { return valid_; }
    bool monochrome() const { return valid_ && info_.hbmColor == nullptr; }
    HBITMAP mask() const { return info_.hbmMask; }
    POINT hotspot() const { return POINT{static_cast<LONG>(info_.xHotspot), static_cast<LONG>(info_.yHotspot)}; }
    // A monochrome shape's mask holds the AND mask above the XOR mask.
    std::optional<SIZE> shapeSize() const {
        BITMAP bitmap{};
        const HBITMAP measured = monochrome() ? info_.hbmMask : info_.hbmColor;
        if (!valid_ || GetObjectA(measured, sizeof(bitmap), &bitmap) == 0) {
            return std::nullopt;
        }
        return SIZE{bitmap.bmWidth, monochrome() ? bitmap.bmHeight / 2 : bitmap.bmHeight};
    }

private:
    ICONINFO info_{};
    bool valid_;
};

bool isMouseIndex(int32_t mouse) {
    return mouse >= 0 && mouse < MAX_MICE;
}

// ---- Parking state ----
// Per mouse: a count of the changes made to its ghost windows, times two,
// plus one while they are known to be parked and hidden. A show or move
// bumps it after its window calls; a hide marks it parked only when nothing
// bumped it during its own calls, so a ghost is never taken for parked
// while it is visible.
std::atomic<uint32_t> ghostParking[MAX_MICE];
// The normal window that was parked: a slot that got other windows since
// (a new pair, or mice renumbered) is not parked.
std::atomic<HWND> parkedWindow[MAX_MICE];

constexpr uint32_t PARKED = 1;

bool isParked(int32_t mouse, HWND normal) {
    return (ghostParking[mouse] & PARKED) != 0 && normal != nullptr && parkedWindow[mouse] == normal;
}

void markUnparked(int32_t mouse) {
    uint32_t state = ghostParking[mouse];
    while (!ghostParking[mouse].compare_exchange_weak(state, (state | PARKED) + 1)) {
    }
}

void markParked(int32_t mouse, uint32_t stateBefore, HWND normal) {
    if (ghostParking[mouse].compare_exchange_strong(stateBefore, (stateBefore + 2) | PARKED)) {
        parkedWindow[mouse] = normal;
    }
}

HCURSOR ghostShapeOf(int32_t mouse) {
    std::lock_guard lock(ghostCursorsMutex);
    return ghostCursors[mouse].hCursor;
}

void place(HWND window, const GhostPlacement& placement) {
    SetWindowPos(window, HWND_TOPMOST, placement.x, placement.y, placement.width, placement.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

void park(HWND window) {
    if (IsWindow(window)) {
        SetWindowPos(window, HWND_TOPMOST, PARKED_AT, PARKED_AT, PARKED_SIZE, PARKED_SIZE,
                     SWP_NOSIZE | SWP_NOACTIVATE);
        ShowWindow(window, SW_HIDE);
    }
}

void hideIfWindow(HWND window) {
    if (IsWindow(window)) {
        ShowWindow(window, SW_HIDE);
    }
}

// The light-background test is worth its screen read only for a monochrome
// shape; at the shape's unscaled size.
bool wantsInvertedWindow(int32_t mouse, const GhostPlacement& placement) {
    return IconBitmaps(ghostShapeOf(mouse)).monochrome() &&
           isMostlyWhite(placement.x, placement.y, iconWidth[mouse], iconHeight[mouse]);
}

uint64_t sumOfColourChannels(const void* bits, size_t pixels) {
    const auto* bytes = static_cast<const uint8_t*>(bits);
    uint64_t sum = 0;
    for (size_t pixel = 0; pixel < pixels; ++pixel) {
        const uint8_t* blueGreenRed = bytes + pixel * 4;
        sum += blueGreenRed[0] + blueGreenRed[1] + blueGreenRed[2];
    }
    return sum;
}

BITMAPINFO topDownColourBitmap(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// The XOR mask of a monochrome shape in black on white, stretched over the
// whole canvas: white is the colour key, so only the XOR mask's set bits show.
void drawInvertedShape(HDC paintDc, HDC canvasDc, HCURSOR cursor, SIZE canvas) {
    const RECT whole{0, 0, canvas.cx, canvas.cy};
    FillRect(canvasDc, &whole, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const IconBitmaps icon(cursor);
    const std::optional<SIZE> shape = icon.shapeSize();
    if (!icon.monochrome() || !shape) {
        return;  // nothing a colour key could show
    }
    const MemoryDc maskDc = memoryDcLike(paintDc);
    const MemoryDc halfDc = memoryDcLike(paintDc);
    const OwnedBitmap half(CreateCompatibleBitmap(paintDc, shape->cx, shape->cy));
    const Selection maskSelection(maskDc.get(), icon.mask());
    const Selection halfSelection(halfDc.get(), half.get());
    // From monochrome, set bits take the background colour and clear bits the text colour.
    SetBkColor(halfDc.get(), BLACK);
    SetTextColor(halfDc.get(), SEE_THROUGH);
    BitBlt(halfDc.get(), 0, 0, shape->cx, shape->cy, maskDc.get(), 0, shape->cy, SRCCOPY);
    StretchBlt(canvasDc, 0, 0, canvas.cx, canvas.cy, halfDc.get(), 0, 0, shape->cx, shape->cy, SRCCOPY);
}

void paintGhost(HWND window, HDC paintDc) {
    const LONG identity = GetWindowLongA(window, GWL_USERDATA);
    const bool inverted = identity <= INVERTED_GHOST_BASE;
    const int32_t mouse = inverted ? INVERTED_GHOST_BASE - identity : identity;  // checked by the placement
    const std::optional<GhostPlacement> placement = ghostPlacement(mouse);
    if (!placement || placement->width <= 0 || placement->height <= 0 || !IsWindowVisible(window)) {
        return;  // stays as it was
    }
    const SIZE size{placement->width, placement->height};
    const MemoryDc canvasDc = memoryDcLike(paintDc);
    const OwnedBitmap canvas(CreateCompatibleBitmap(paintDc, size.cx, size.cy));
    const Selection canvasSelection(canvasDc.get(), canvas.get());
    const HCURSOR cursor = ghostShapeOf(mouse);
    if (inverted) {
        drawInvertedShape(paintDc, canvasDc.get(), cursor, size);
    } else {
        DrawIconEx(canvasDc.get(), 0, 0, cursor, size.cx, size.cy, 0, nullptr, DI_NORMAL);
    }
    // The window stays where it was shown or moved to: a repaint that comes
    // after a hide or a change of screen must not carry it anywhere.
    POINT origin{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    SIZE layerSize = size;
    UpdateLayeredWindow(window, paintDc, nullptr, &layerSize, canvasDc.get(), &origin, SEE_THROUGH, &blend,
                        inverted ? ULW_COLORKEY : ULW_ALPHA);
}

}  // namespace

GhostPlacement ghostPlacementAt(int32_t mouse, POINT rememberedPoint) {
    if (!isMouseIndex(mouse)) {
        return GhostPlacement{rememberedPoint.x, rememberedPoint.y, 0, 0};
    }
    const float scale = scaleMouseCursor;
    const float nudge = scale >= NUDGED_FROM_SCALE ? 1.0f : 0.0f;
    return GhostPlacement{
        static_cast<int>(static_cast<float>(rememberedPoint.x) - static_cast<float>(hotspotX[mouse]) * scale + nudge),
        static_cast<int>(static_cast<float>(rememberedPoint.y) - static_cast<float>(hotspotY[mouse]) * scale + nudge),
        static_cast<int>(static_cast<float>(iconWidth[mouse]) * scale),
        static_cast<int>(static_cast<float>(iconHeight[mouse]) * scale)};
}

std::optional<GhostPlacement> ghostPlacement(int32_t mouse) {
    if (!isMouseIndex(mouse)) {
        return std::nullopt;
    }
    const int32_t screen = onScreen[mouse];
    if (screen < 0 || screen >= MAX_SCREENS) {
        return std::nullopt;
    }
    return ghostPlacementAt(mouse, screenLastMouse[mouse][screen]);
}

void moveGhostCursor(int32_t mouse) {
    const std::optional<GhostPlacement> placement = ghostPlacement(mouse);
    if (!placement) {
        return;
    }
    for (const HWND window : {ghostCursorWnds[mouse].load(), ghostCursorWndsInv[mouse].load()}) {
        if (IsWindow(window)) {
            place(window, *placement);
        }
    }
    markUnparked(mouse);
}

POINT cursorHotspot(HCURSOR cursor) {
    const IconBitmaps icon(cursor);
    return icon.valid() ? icon.hotspot() : POINT{0, 0};
}

void checkAndUpdateMouseCursor(int32_t mouse) {
    if (!isMouseIndex(mouse)) {
        return;
    }
    CURSORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetCursorInfo(&info)) {
        return;
    }
    isGhostCursorVisible[mouse] = (info.flags & CURSOR_SHOWING) != 0;
    {
        std::lock_guard lock(ghostCursorsMutex);
        if (info.hCursor == ghostCursors[mouse].hCursor) {
            return;  // same shape
        }
        ghostCursors[mouse] = info;
    }
    const IconBitmaps icon(info.hCursor);
    if (!icon.valid()) {
        return;  // the previous hot spot and size stay
    }
    hotspotX[mouse] = icon.hotspot().x;
    hotspotY[mouse] = icon.hotspot().y;
    if (const std::optional<SIZE> size = icon.shapeSize()) {
        iconWidth[mouse] = size->cx;
        iconHeight[mouse] = size->cy;
    }
}

void showGhostCursor(int32_t mouse) {
    const std::optional<GhostPlacement> placement = ghostPlacement(mouse);
    if (!placement) {
        return;
    }
    const HWND normal = ghostCursorWnds[mouse];
    const HWND inverted = ghostCursorWndsInv[mouse];
    const bool useInverted = IsWindow(inverted) && wantsInvertedWindow(mouse, *placement);
    const HWND chosen = useInverted ? inverted : normal;
    if (!IsWindow(chosen)) {
        return;
    }
    ShowWindow(chosen, SW_SHOWNOACTIVATE);
    place(chosen, *placement);
    InvalidateRect(chosen, nullptr, TRUE);
    hideIfWindow(useInverted ? normal : inverted);
    markUnparked(mouse);
}

void revealGhostWindows(int32_t mouse) {
    if (isMouseIndex(mouse)) {
        ShowWindow(ghostCursorWnds[mouse], SW_SHOWNOACTIVATE);
        ShowWindow(ghostCursorWndsInv[mouse], SW_SHOWNOACTIVATE);
        markUnparked(mouse);
    }
}

// Called on every mouse event: a parked ghost costs one look at its state.
void hideGhostCursor(int32_t mouse) {
    if (!isMouseIndex(mouse)) {
        return;
    }
    const uint32_t before = ghostParking[mouse];
    const HWND normal = ghostCursorWnds[mouse];
    if (isParked(mouse, normal)) {
        return;
    }
    park(normal);
    park(ghostCursorWndsInv[mouse]);
    markParked(mouse, before, normal);
}

bool isMostlyWhite(int x, int y, int width, int height) {
    if (width <= 0 || height <= 0) {
        return false;
    }
    const ScreenDc screen(GetDC(nullptr));
    const MemoryDc sampleDc = memoryDcLike(screen.get());
    const BITMAPINFO format = topDownColourBitmap(width, height);
    void* bits = nullptr;
    const OwnedBitmap sample(CreateDIBSection(screen.get(), &format, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!sample || bits == nullptr) {
        return false;
    }
    const Selection selection(sampleDc.get(), sample.get());
    if (!BitBlt(sampleDc.get(), 0, 0, width, height, screen.get(), x, y, SRCCOPY)) {
        return false;
    }
    GdiFlush();
    const uint64_t area = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
    return sumOfColourChannels(bits, area) > MOSTLY_WHITE_MEAN * area;
}

LRESULT CALLBACK GhostPointerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ERASEBKGND:
        return 0;  // the layered picture is the whole window
    case WM_APP_DESTROY_SELF:
        DestroyWindow(hwnd);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        const HDC paintDc = BeginPaint(hwnd, &paint);
        paintGhost(hwnd, paintDc);
        EndPaint(hwnd, &paint);
        return 0;
    }
    default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}
