// Pins GDI: object counts through a paint cycle, the bitmaps GetIconInfo
// hands out, misuse, monochrome conversions in BitBlt, screen reads with
// layered windows, and text metrics and the per-window text journal.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <winsim/desktop.h>

namespace {

class Gdi : public ::testing::Test {
protected:
    // Clearing the misuse log lets each test count misuse entries from zero.
    void SetUp() override {
        winsim::resetDisplay();
        winsim::clearMisuseLog();
    }
};

HWND makeWindow(WNDPROC proc, DWORD exStyle = 0, const char* cls = "GdiTestWindow") {
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.lpszClassName = cls;
    RegisterClassA(&wc);
    // A visible popup at (100,100), 200 wide and 100 tall, owned by the test thread.
    return CreateWindowExA(exStyle, cls, "", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, nullptr, nullptr, nullptr,
                           nullptr);
}

// A paint that makes and frees a canvas and a font, as the product's do.
LRESULT CALLBACK paintingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg != WM_PAINT) return DefWindowProcA(hwnd, msg, wParam, lParam);
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    HDC mem = CreateCompatibleDC(hdc);
    HBITMAP canvas = CreateCompatibleBitmap(hdc, 32, 32);
    // The previous bitmap is kept so the canvas can be deselected before it is deleted; deleting a
    // selected object is logged as misuse.
    HGDIOBJ oldBitmap = SelectObject(mem, canvas);
    HFONT font = CreateFontA(17, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, OUT_OUTLINE_PRECIS, CLIP_DEFAULT_PRECIS,
                             CLEARTYPE_QUALITY, VARIABLE_PITCH, "Arial");
    HGDIOBJ oldFont = SelectObject(hdc, font);
    SetTextColor(hdc, RGB(0, 0, 255));
    RECT r{10, 10, 190, 90};
    DrawTextA(hdc, "Hello there", -1, &r, DT_CENTER | DT_WORDBREAK);
    // Each object is restored before it is deleted, in reverse order of selection, so no delete
    // hits a selected object.
    SelectObject(hdc, oldFont);
    DeleteObject(font);
    SelectObject(mem, oldBitmap);
    DeleteObject(canvas);
    DeleteDC(mem);
    EndPaint(hwnd, &ps);
    return 0;
}

TEST_F(Gdi, APaintCycleReleasesEveryObjectAndJournalsItsText) {
    HWND hwnd = makeWindow(paintingProc);
    int before = winsim::gdiCounts().total();
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
    // The total count must match across a whole paint, so every DC, bitmap and font made during
    // the paint has been freed.
    EXPECT_EQ(winsim::gdiCounts().total(), before);

    auto drawn = winsim::textDrawn(hwnd);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, "Hello there");
    // The journal records the face, height and weight of the font selected at draw time, along
    // with the text colour.
    EXPECT_EQ(drawn[0].font.face, "Arial");
    EXPECT_EQ(drawn[0].font.height, 17);
    EXPECT_EQ(drawn[0].font.weight, FW_BOLD);
    EXPECT_EQ(drawn[0].textColor, RGB(0, 0, 255));
    EXPECT_TRUE(winsim::misuseLog().empty());
    DestroyWindow(hwnd);
}

TEST_F(Gdi, LeaksAndBadDeletesAreVisible) {
    int before = winsim::gdiCounts().dcs;
    HDC screen = GetDC(nullptr);
    // GetDC(nullptr) counts as one live DC until it is released.
    EXPECT_EQ(winsim::gdiCounts().dcs, before + 1);

    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 8, 8);
    HGDIOBJ old = SelectObject(mem, bitmap);
    // Deleting a bitmap that is still selected fails and adds one misuse entry. Deleting an
    // already freed bitmap adds a second.
    EXPECT_FALSE(DeleteObject(bitmap));  // still selected
    EXPECT_EQ(winsim::misuseLog().size(), 1u);
    SelectObject(mem, old);
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(bitmap));  // twice
    EXPECT_EQ(winsim::misuseLog().size(), 2u);
    // A null handle fails without a log entry. Deleting a stock object returns TRUE and is not
    // logged either, so the log stays at 2.
    EXPECT_FALSE(DeleteObject(nullptr));
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(winsim::misuseLog().size(), 2u);

    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(winsim::gdiCounts().dcs, before);
}

TEST_F(Gdi, GetIconInfoBitmapsCountUntilTheCallerDeletesThem) {
    int before = winsim::gdiCounts().bitmaps;
    ICONINFO colour{};
    // Each GetIconInfo call hands out new bitmaps that count until the caller deletes them. The
    // arrow gives a colour bitmap and a mask, and the I-beam gives only a mask: 3 in total.
    ASSERT_TRUE(GetIconInfo(LoadCursorA(nullptr, IDC_ARROW), &colour));
    ASSERT_TRUE(colour.hbmColor);
    BITMAP bm{};
    ASSERT_EQ(GetObjectA(colour.hbmColor, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 32);
    EXPECT_EQ(bm.bmHeight, 32);

    ICONINFO mono{};
    ASSERT_TRUE(GetIconInfo(LoadCursorA(nullptr, IDC_IBEAM), &mono));
    EXPECT_EQ(mono.hbmColor, nullptr);
    ASSERT_TRUE(GetObjectA(mono.hbmMask, sizeof bm, &bm));
    // A monochrome mask keeps both halves in one bitmap: 32 wide, and 64 tall for two 32-row
    // halves.
    EXPECT_EQ(bm.bmHeight, 64);  // AND mask above XOR mask
    EXPECT_EQ(bm.bmBitsPixel, 1);
    EXPECT_EQ(winsim::gdiCounts().bitmaps, before + 3);

    for (HBITMAP b : {colour.hbmColor, colour.hbmMask, mono.hbmMask}) DeleteObject(b);
    EXPECT_EQ(winsim::gdiCounts().bitmaps, before);
}

// A 32-bit top-down DIB section (negative height) selected into its own memory DC. Pixel (x, y) is
// bits[y * w + x].
struct Dib {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    uint32_t* bits;
    Dib(int w, int h) {
        BITMAPINFO bi{};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* p = nullptr;
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t*>(p);
        old = SelectObject(dc, bitmap);
    }
    // The bitmap is deselected before DeleteObject, keeping to the rule that a selected object
    // cannot be deleted.
    ~Dib() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
};

// The inverted ghost's recipe: the XOR half of a monochrome mask turned into
// black-on-white by the half DC's colours, then XORed onto a white canvas.
TEST_F(Gdi, MonochromeToColourUsesTheDestinationColours) {
    ICONINFO ii{};
    ASSERT_TRUE(GetIconInfo(LoadCursorA(nullptr, IDC_IBEAM), &ii));
    HDC maskDc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldMask = SelectObject(maskDc, ii.hbmMask);
    Dib half(32, 32);
    SetBkColor(half.dc, RGB(0, 0, 0));
    SetTextColor(half.dc, RGB(255, 255, 255));
    // A source y of 32 takes the lower 32 rows, the XOR half. A 1 bit becomes the destination's
    // background colour (black) and a 0 bit its text colour (white).
    ASSERT_TRUE(BitBlt(half.dc, 0, 0, 32, 32, maskDc, 0, 32, SRCCOPY));
    EXPECT_EQ(half.bits[16 * 32 + 16] & 0xFFFFFF, 0u);         // XOR bit 1: black
    EXPECT_EQ(half.bits[0] & 0xFFFFFF, 0xFFFFFFu);             // XOR bit 0: white

    Dib canvas(32, 32);
    RECT all{0, 0, 32, 32};
    FillRect(canvas.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // SRCINVERT onto white: black XOR white gives white at the centre, and white XOR white gives
    // black at the corner.
    BitBlt(canvas.dc, 0, 0, 32, 32, half.dc, 0, 0, SRCINVERT);
    EXPECT_EQ(canvas.bits[16 * 32 + 16] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(canvas.bits[0] & 0xFFFFFF, 0u);

    // A fresh memory DC still holds its 1x1 monochrome bitmap, so what it
    // makes is monochrome too; a window's DC makes colour bitmaps.
    HDC fresh = CreateCompatibleDC(nullptr);
    HBITMAP fromMemory = CreateCompatibleBitmap(fresh, 4, 4);
    HBITMAP fromCanvas = CreateCompatibleBitmap(canvas.dc, 4, 4);
    BITMAP bm{};
    GetObjectA(fromMemory, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    GetObjectA(fromCanvas, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    DeleteObject(fromMemory);
    DeleteObject(fromCanvas);
    DeleteDC(fresh);

    SelectObject(maskDc, oldMask);
    DeleteDC(maskDc);
    DeleteObject(ii.hbmMask);
}

TEST_F(Gdi, ScreenReadsShowTheSetColoursAndShownLayeredWindows) {
    winsim::setScreenColor(RGB(255, 255, 255));
    // The painted patch covers x 0 to 9. Sampling 4 pixels from x 8 gives two patch pixels (8, 9)
    // and two white ones (10, 11).
    winsim::paintScreen(RECT{0, 0, 10, 10}, RGB(10, 20, 30));
    HDC screen = GetDC(nullptr);
    Dib sample(4, 1);
    BitBlt(sample.dc, 0, 0, 4, 1, screen, 8, 0, SRCCOPY);
    EXPECT_EQ(sample.bits[0], 0x000A141Eu);  // B,G,R,X = 30,20,10
    EXPECT_EQ(sample.bits[3], 0x00FFFFFFu);

    HWND layered = makeWindow(DefWindowProcA, WS_EX_LAYERED, "GdiLayered");
    Dib picture(2, 1);
    picture.bits[0] = 0x00FFFFFF;  // the colour key: transparent
    picture.bits[1] = 0x00000000;
    POINT at{20, 20}, origin{0, 0};
    SIZE size{2, 1};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // With ULW_COLORKEY and a white key, the white pixel is transparent and the black one is
    // shown. The call also moves the window to (20,20) and sizes it to 2x1.
    ASSERT_TRUE(UpdateLayeredWindow(layered, screen, &at, &size, picture.dc, &origin, RGB(255, 255, 255), &blend,
                                    ULW_COLORKEY));
    RECT rect;
    GetWindowRect(layered, &rect);
    EXPECT_EQ(rect.left, 20);
    EXPECT_EQ(rect.right, 22);
    EXPECT_EQ(winsim::layeredState(layered).updates, 1);
    EXPECT_TRUE(winsim::layeredState(layered).shown);

    BitBlt(sample.dc, 0, 0, 2, 1, screen, 20, 20, SRCCOPY);
    // The first pixel shows the white screen beneath the transparent key; the second shows the
    // layered window's black.
    EXPECT_EQ(sample.bits[0], 0x00FFFFFFu);
    EXPECT_EQ(sample.bits[1], 0x00000000u);
    // Once layered windows are left out of screen reads, the same second pixel reads the white
    // screen.
    winsim::setScreenReadsIncludeLayered(false);
    BitBlt(sample.dc, 0, 0, 2, 1, screen, 20, 20, SRCCOPY);
    EXPECT_EQ(sample.bits[1], 0x00FFFFFFu);

    HWND plain = makeWindow(DefWindowProcA, 0, "GdiPlain");
    // UpdateLayeredWindow fails on a window created without WS_EX_LAYERED.
    EXPECT_FALSE(UpdateLayeredWindow(plain, screen, &at, &size, picture.dc, &origin, 0, &blend, ULW_ALPHA));
    ReleaseDC(nullptr, screen);
    DestroyWindow(layered);
    DestroyWindow(plain);
}

TEST_F(Gdi, TextMetricsDependOnFaceHeightAndWeightAndDrawTextWraps) {
    auto font = [](const char* face, int height, int weight) {
        return CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, VARIABLE_PITCH, face);
    };
    HFONT arial = font("Arial", 20, FW_NORMAL), bold = font("Arial", 20, FW_BOLD), verdana = font("Verdana", 20, 400);
    // The extent depends on face and weight, while its height equals the font height of 20.
    SIZE a = winsim::textExtent(arial, "Quorvane"), b = winsim::textExtent(bold, "Quorvane");
    EXPECT_EQ(a.cy, 20);
    EXPECT_LT(a.cx, b.cx);
    EXPECT_LT(a.cx, winsim::textExtent(verdana, "Quorvane").cx);

    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, arial);
    SIZE measured;
    ASSERT_TRUE(GetTextExtentPoint32A(mem, "Quorvane", 8, &measured));
    EXPECT_EQ(measured.cx, a.cx);
    // The width fits one "Quorvane" plus 2 pixels. "Quorvane Quorvane" therefore wraps onto two
    // lines, and the CRLF starts a third: 3 lines × 20 = 60. DT_CALCRECT returns 60 and sets the
    // bottom to it.
    RECT narrow{0, 0, a.cx + 2, 0};
    int height = DrawTextA(mem, "Quorvane Quorvane\r\nend", -1, &narrow, DT_WORDBREAK | DT_CALCRECT);
    EXPECT_EQ(height, 3 * 20);
    EXPECT_EQ(narrow.bottom, 60);
    SelectObject(mem, old);
    DeleteDC(mem);
    for (HFONT f : {arial, bold, verdana}) DeleteObject(f);
}

}  // namespace
