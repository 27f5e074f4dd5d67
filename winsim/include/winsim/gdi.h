// Device contexts, drawing objects, text, bitmaps, layered windows, icons,
// cursors and the program's resources.
#pragma once
#include <winsim/wintypes.h>

// BeginPaint fills this struct and EndPaint takes the same one back, so it has to stay alive and
// unchanged between the two calls of one paint; hdc is the context to draw into and rcPaint the
// area to repaint.
typedef struct tagPAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
} PAINTSTRUCT, *LPPAINTSTRUCT;

// GetObjectA fills this for a bitmap handle; bmWidthBytes is the length of one row, which can be
// more than bmWidth times the bytes per pixel when rows are padded, so step from row to row by
// bmWidthBytes.
typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP, *LPBITMAP;

// biSize holds sizeof(BITMAPINFOHEADER), so a reader knows where the header ends and the colour
// table starts.
typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER;

// Channels lie in memory as blue, green, red and then the spare byte, the same order a 32-bit DIB
// pixel has.
typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD;

// Only one colour entry is declared, so a table of N colours needs a block of
// sizeof(BITMAPINFOHEADER) + N * sizeof(RGBQUAD), with bmiColors indexed past its declared bound;
// 256 colours add 256 * sizeof(RGBQUAD) bytes.
typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO;

#define LF_FACESIZE 32
// The fields follow the order of CreateFontA's parameters; lfFaceName holds LF_FACESIZE CHARs, so
// a null-terminated face name fits at most 31 characters.
typedef struct tagLOGFONTA {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
} LOGFONTA, *LPLOGFONTA;
typedef LOGFONTA LOGFONT;

typedef struct tagLOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
} LOGBRUSH, *LPLOGBRUSH;

typedef struct _ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
} ICONINFO, *PICONINFO;

// BlendOp takes AC_SRC_OVER, AlphaFormat takes AC_SRC_ALPHA when the source pixels carry their own
// alpha, and SourceConstantAlpha scales the whole source, 255 leaving it as it is and 128 about
// halving it.
typedef struct _BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
} BLENDFUNCTION, *PBLENDFUNCTION;

// Stock objects
#define WHITE_BRUSH 0
// Indices for GetStockObject; 9 and 15 have no macro here, and HOLLOW_BRUSH is the same index as
// NULL_BRUSH, so both ask for the same stock object.
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
// DC_BRUSH paints in a colour held by the device context, the one SetDCBrushColor sets.
#define DC_BRUSH 18
#define DC_PEN 19

// System colours (GetSysColor / GetSysColorBrush)
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
// COLOR_3DFACE expands to COLOR_BTNFACE, which user.h defines as 15, so code that uses it also
// needs that header included.
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_HOTLIGHT 26

// Raster operations
#define SRCCOPY 0x00CC0020
// Codes for the rop argument of BitBlt and StretchBlt. CAPTUREBLT sits above the 24 bits these
// codes use and is OR-ed onto one of them, so SRCCOPY | CAPTUREBLT is 0x40CC0020.
#define SRCPAINT 0x00EE0086
#define SRCAND 0x008800C6
#define SRCINVERT 0x00660046
#define NOTSRCCOPY 0x00330008
#define DSTINVERT 0x00550009
#define BLACKNESS 0x00000042
#define WHITENESS 0x00FF0062
#define CAPTUREBLT 0x40000000

// Background modes
#define TRANSPARENT 1
// Modes for SetBkMode: TRANSPARENT leaves the background behind text as it is, and OPAQUE fills it
// with the background colour.
#define OPAQUE 2

// The all-ones COLORREF that colour calls return when they fail.
#define CLR_INVALID 0xFFFFFFFF
// Same bit pattern as INVALID_HANDLE_VALUE in kernel.h: both are (HANDLE)-1.
#define HGDI_ERROR ((HANDLE)-1)

// Object types (GetObjectType)
#define OBJ_PEN 1
// Results of GetObjectType. A memory DC is OBJ_MEMDC rather than OBJ_DC, so a test for any device
// context has to accept both values.
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_MEMDC 10

// DrawText
#define DT_TOP 0x00000000
// DT_TOP and DT_LEFT are zero, so they can't be tested with &; they are what DrawTextA gets when
// no vertical or horizontal flag is given.
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_NOCLIP 0x00000100
// With DT_CALCRECT, DrawTextA measures the text and adjusts rect to the size it needs instead of
// drawing.
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_END_ELLIPSIS 0x00008000

// Fonts
#define FW_DONTCARE 0
// lfPitchAndFamily ORs one pitch with one family: VARIABLE_PITCH | FF_SWISS is 0x22.
#define FW_NORMAL 400
#define FW_BOLD 700
#define ANSI_CHARSET 0
#define DEFAULT_CHARSET 1
#define OUT_DEFAULT_PRECIS 0
#define OUT_TT_PRECIS 4
#define OUT_OUTLINE_PRECIS 8
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_SWISS 0x20

// Bitmaps
#define BI_RGB 0
// BI_RGB in biCompression means uncompressed pixels; DIB_RGB_COLORS tells CreateDIBSection that
// the colour table holds RGBQUAD values.
#define DIB_RGB_COLORS 0

// Icons, cursors and images
#define DI_MASK 0x0001
#define DI_IMAGE 0x0002
// DI_NORMAL is DI_MASK | DI_IMAGE, 1 | 2.
#define DI_NORMAL 0x0003
#define DI_DEFAULTSIZE 0x0008
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2
#define LR_DEFAULTCOLOR 0x00000000
#define LR_LOADFROMFILE 0x00000010
#define LR_DEFAULTSIZE 0x00000040
#define LR_SHARED 0x00008000
// MAKEINTRESOURCEA turns a number into an LPCSTR for the loaders. IDC_CROSS and IDI_WARNING share
// 32515 and are told apart only by whether they go to LoadCursorA or to LoadIconA.
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
#define IDC_SIZEALL MAKEINTRESOURCEA(32646)
#define IDC_NO MAKEINTRESOURCEA(32648)
#define IDC_HAND MAKEINTRESOURCEA(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEA(32650)
#define IDI_INFORMATION MAKEINTRESOURCEA(32516)
#define IDI_WARNING MAKEINTRESOURCEA(32515)

// Layered windows
#define ULW_COLORKEY 0x00000001
// UpdateLayeredWindow takes the ULW_ flags and SetLayeredWindowAttributes takes the LWA_ flags;
// the colour-key and alpha bits have the same values, 1 and 2, in both sets.
#define ULW_ALPHA 0x00000002
#define ULW_OPAQUE 0x00000004
#define AC_SRC_OVER 0x00
#define AC_SRC_ALPHA 0x01
#define LWA_COLORKEY 0x00000001
#define LWA_ALPHA 0x00000002

// Device contexts
HDC WINAPI GetDC(HWND hwnd);
// GetDC pairs with ReleaseDC, BeginPaint with EndPaint, and CreateCompatibleDC with DeleteDC.
int WINAPI ReleaseDC(HWND hwnd, HDC hdc);
HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
HDC WINAPI CreateCompatibleDC(HDC hdc);
BOOL WINAPI DeleteDC(HDC hdc);

// Drawing objects
HGDIOBJ WINAPI GetStockObject(int index);
// SelectObject returns the object it replaces; putting that one back before the DC goes away
// leaves the object the caller selected free to be passed to DeleteObject.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ object);
BOOL WINAPI DeleteObject(HGDIOBJ object);
DWORD WINAPI GetObjectType(HGDIOBJ object);
// Copies at most size bytes describing the object into out, such as a BITMAP for a bitmap or a
// LOGFONTA for a font.
int WINAPI GetObjectA(HANDLE object, int size, LPVOID out);
#define GetObject GetObjectA
HBRUSH WINAPI CreateSolidBrush(COLORREF color);
HBRUSH WINAPI GetSysColorBrush(int index);
DWORD WINAPI GetSysColor(int index);
HPEN WINAPI CreatePen(int style, int width, COLORREF color);
#define PS_SOLID 0
// Each argument takes the place of the LOGFONTA field in the same position, so this call carries
// the same data as CreateFontIndirectA with a filled struct.
HFONT WINAPI CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                         DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                         DWORD quality, DWORD pitchAndFamily, LPCSTR face);
HFONT WINAPI CreateFontIndirectA(const LOGFONTA* font);
#define CreateFont CreateFontA
#define CreateFontIndirect CreateFontIndirectA

// DC state
COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
COLORREF WINAPI GetTextColor(HDC hdc);
COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
COLORREF WINAPI GetBkColor(HDC hdc);
int WINAPI SetBkMode(HDC hdc, int mode);
int WINAPI GetBkMode(HDC hdc);
COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF color);

// Drawing
int WINAPI FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
int WINAPI DrawTextA(HDC hdc, LPCSTR text, int length, LPRECT rect, UINT format);
#define DrawText DrawTextA
BOOL WINAPI TextOutA(HDC hdc, int x, int y, LPCSTR text, int length);
#define TextOut TextOutA
BOOL WINAPI GetTextExtentPoint32A(HDC hdc, LPCSTR text, int length, LPSIZE size);
#define GetTextExtentPoint32 GetTextExtentPoint32A
BOOL WINAPI BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, DWORD rop);
// The srcWidth x srcHeight source area is scaled to width x height, so 100 x 50 drawn into 200 x
// 100 doubles both axes.
BOOL WINAPI StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int srcX, int srcY, int srcWidth,
                       int srcHeight, DWORD rop);
BOOL WINAPI GdiFlush();

// Bitmaps
HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int width, int height);
// On success *bits receives the address of the pixel memory, which the caller can write directly.
HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                                DWORD offset);

// Icons and cursors
BOOL WINAPI GetIconInfo(HICON icon, PICONINFO info);
// flags takes the DI_ values; DI_NORMAL draws both the mask and the image.
BOOL WINAPI DrawIconEx(HDC hdc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flickerFree,
                       UINT flags);
BOOL WINAPI DestroyIcon(HICON icon);
BOOL WINAPI DestroyCursor(HCURSOR cursor);

// Resources
HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name);
HBITMAP WINAPI LoadBitmapA(HINSTANCE instance, LPCSTR name);
// type takes IMAGE_BITMAP, IMAGE_ICON or IMAGE_CURSOR, and flags takes the LR_ values; with
// LR_LOADFROMFILE, name is a file path rather than a resource name.
HANDLE WINAPI LoadImageA(HINSTANCE instance, LPCSTR name, UINT type, int width, int height, UINT flags);
#define LoadIcon LoadIconA
#define LoadCursor LoadCursorA
#define LoadBitmap LoadBitmapA
#define LoadImage LoadImageA

// Layered windows
BOOL WINAPI UpdateLayeredWindow(HWND hwnd, HDC hdcDst, POINT* dstPoint, SIZE* size, HDC hdcSrc, POINT* srcPoint,
                                COLORREF colorKey, BLENDFUNCTION* blend, DWORD flags);
// alpha, from 0 to 255, applies only with LWA_ALPHA in flags, and colorKey only with LWA_COLORKEY.
BOOL WINAPI SetLayeredWindowAttributes(HWND hwnd, COLORREF colorKey, BYTE alpha, DWORD flags);
