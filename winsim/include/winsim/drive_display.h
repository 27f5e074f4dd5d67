// Driving and observing the display side of the desktop from tests: monitors
// and DPI, screen pixels, GDI objects and drawn text, layered windows,
// resources and cursor shapes, the standard controls, the tray, menus,
// message boxes and the shell.
#pragma once
#include <windows.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace winsim {

// Restores the display side to its start: the monitor layout read from
// WINSIM_MONITORS (or the default), no DPI awareness, a white screen, no tray
// icons, empty logs and no preset answers.
void resetDisplay();

// ---- Monitors ----
// The initial layout comes from WINSIM_MONITORS, read at first use (static
// initialisation included):
//   "none" | monitor { ";" monitor }        monitors in enumeration order
//   monitor = x "," y "," width "," height { option }
//   option  = "@" dpi                       effective DPI (default 96)
//           | "^" l "," t "," r "," b       work area (default: the whole monitor)
//           | "*"                           primary (default: the monitor at (0,0), else the first)
//           | "!"                           no monitor device at all
//           | "#" deviceId                  a monitor device with this DeviceID (repeatable,
//                                           may be empty); it runs up to the next option sign
// A monitor without "#" or "!" gets one device with a generated DeviceID.
// Example: "0,0,1920,1080;1920,0,1920,1080@120#ID2". Unset: one 1920x1080
// primary monitor at (0,0).
struct MonitorSpec {
    RECT rect{0, 0, 1920, 1080};
    RECT work{};  // empty: the whole monitor
    UINT dpi = 96;
    bool primary = false;
    std::string device;  // szDevice; empty: the next free "\\.\DISPLAYn"
    // DeviceIDs of the display's monitor devices; nullopt: one generated ID.
    std::optional<std::vector<std::string>> deviceIds;
};
// Every change below is a display change: the input module puts the cursor
// back on a monitor, then WM_DISPLAYCHANGE is posted to every top-level window.
// Handles of monitors that stay remain valid.
void setMonitors(const std::vector<MonitorSpec>& layout);  // replaces the layout
HMONITOR addMonitor(const MonitorSpec& spec, int position = -1);  // -1: last in order
bool removeMonitor(HMONITOR monitor);
bool moveMonitor(HMONITOR monitor, const RECT& rect, const RECT& work = {});
bool setMonitorDpi(HMONITOR monitor, UINT dpi);
bool setPrimaryMonitor(HMONITOR monitor);
bool setMonitorOrder(const std::vector<HMONITOR>& order);  // a permutation of monitors()
std::vector<HMONITOR> monitors();                          // enumeration order
std::optional<MonitorSpec> monitorSpec(HMONITOR monitor);  // device and IDs resolved
// GetMonitorInfoA fails for this monitor (nullptr: for every monitor).
void failMonitorInfo(HMONITOR monitor, bool fail = true);
int processDpiAwareness();  // PROCESS_DPI_AWARENESS value; 0 until set

// ---- Screen pixels (what BitBlt from a screen or window DC reads) ----
void setScreenColor(COLORREF color);                 // the whole desktop
void paintScreen(const RECT& area, COLORREF color);  // on top of earlier areas
// Whether screen reads include shown layered windows (default: they do).
void setScreenReadsIncludeLayered(bool include);

// ---- GDI ----
struct GdiCounts {
    int dcs = 0;  // memory DCs and DCs from GetDC/BeginPaint not yet released
    int bitmaps = 0;
    int fonts = 0;
    int brushes = 0;
    int pens = 0;
    int total() const { return dcs + bitmaps + fonts + brushes + pens; }
};
GdiCounts gdiCounts();  // live objects of the process; stock objects excluded

struct FontInfo {
    bool valid = false;
    std::string face;
    int height = 0;
    int weight = 0;
    bool italic = false;
    bool underline = false;
};
FontInfo fontInfo(HFONT font);
FontInfo windowFont(HWND hwnd);  // the font a control was given with WM_SETFONT

// Text drawn into a window's DCs (GetDC, BeginPaint), oldest first.
struct TextDrawn {
    std::string text;
    RECT rect{};                     // DrawTextA's rectangle, or TextOutA's extent
    UINT format = 0;                 // DrawTextA format (0 for TextOutA)
    bool textOut = false;
    std::vector<std::string> lines;  // as wrapped
    FontInfo font{};
    COLORREF textColor = 0;
    COLORREF bkColor = 0;
    int bkMode = 0;
    bool erased = false;  // a later fill of the whole client area wiped it
};
std::vector<TextDrawn> textDrawn(HWND hwnd);
// Colour of the last fill that covered the whole client area (nullopt: none).
std::optional<COLORREF> lastBackgroundFill(HWND hwnd);
// Deterministic text metrics used by GetTextExtentPoint32A and DrawTextA.
SIZE textExtent(HFONT font, const std::string& text);

struct LayeredState {
    bool updated = false;  // UpdateLayeredWindow or SetLayeredWindowAttributes was called
    bool shown = false;    // updated, and the window is alive and visible
    POINT position{};
    SIZE size{};
    DWORD flags = 0;       // ULW_* of the last UpdateLayeredWindow
    COLORREF colorKey = 0;
    BLENDFUNCTION blend{};
    std::vector<uint32_t> pixels;  // BGRA picture, row-major, top row first
    int updates = 0;
};
LayeredState layeredState(HWND hwnd);

// ---- Resources and cursor shapes ----
struct ImageInfo {
    bool valid = false;
    int kind = 0;  // IMAGE_BITMAP, IMAGE_ICON or IMAGE_CURSOR
    int id = 0;    // resource id (0: named or made)
    std::string name;
    int width = 0;
    int height = 0;
    bool monochrome = false;
    POINT hotspot{};
};
ImageInfo imageInfo(HANDLE image);  // icons, cursors and loaded bitmaps
struct CursorShape {
    enum Kind { AlphaColour, Colour, Monochrome };
    Kind kind = AlphaColour;
    int width = 32;
    int height = 32;
    POINT hotspot{};
};
HCURSOR makeCursor(const CursorShape& shape);  // a shape for GetCursorInfo to report

// ---- Standard controls ----
// A user's click on a control, run on the control's own thread: the mouse
// press and release reach the control's window procedure, which notifies its
// parent. False when the control is missing, disabled or hidden. A static
// control without SS_NOTIFY and a group box let the click through to the parent.
bool click(HWND control);
bool doubleClick(HWND control);
// The user drops the combo box down and picks an item: CBN_SETFOCUS,
// CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP, CBN_KILLFOCUS.
bool selectComboItem(HWND combo, int index);
// Typed characters reaching an edit control (WM_CHAR each).
bool typeText(HWND edit, const std::string& text);
HANDLE controlImage(HWND control);  // BM_SETIMAGE / STM_SETIMAGE
struct TooltipInfo {
    bool valid = false;
    int maxTipWidth = -1;
    std::map<int, int> delays;  // TTDT_* -> ms
    struct Tool {
        HWND hwnd;
        UINT_PTR id;
        UINT flags;
        RECT rect;
        std::string text;
    };
    std::vector<Tool> tools;
};
TooltipInfo tooltipInfo(HWND tooltip);
// The tip a user sees when the mouse rests on `tool` (empty when none).
std::string hoverTip(HWND tool);
// Mirrors common controls 5 (no v6 manifest): TTM_ADDTOOLA refuses the V3 size.
void setCommonControlsV5(bool v5);

// ---- Tray and shell ----
struct TrayIcon {
    HWND hwnd;
    UINT id;
    UINT flags;
    UINT callbackMessage;
    HICON icon;
    std::string tip;
    std::string info;
    std::string infoTitle;
    UINT version;
};
std::vector<TrayIcon> trayIcons();
// The user clicks the icon: posts the callback message for the press and the
// release of `button` (WM_LBUTTONDOWN or WM_RBUTTONDOWN). False without such
// an icon or callback.
bool clickTrayIcon(HWND hwnd, UINT id, UINT button = WM_LBUTTONDOWN);
// The shell restarts: every icon is gone, then "TaskbarCreated" is posted to
// every top-level window.
void restartShell();

struct ShellExecuteCall {
    HWND hwnd;
    std::string verb;
    std::string file;
    std::string parameters;
    std::string directory;
    int show;
};
std::vector<ShellExecuteCall> shellExecuteLog();

// ---- Modal UI: popup menus and message boxes ----
// An answer that keeps the next menu or box open (its thread keeps pumping)
// until answerMenu/answerMessageBox.
inline constexpr int kStayOpen = -1;

struct MenuItem {
    UINT flags;
    UINT_PTR id;
    std::string text;
};
struct MenuCall {
    HWND owner;
    UINT flags;
    POINT pt;
    std::vector<MenuItem> items;
    bool ownerWasForeground;
    UINT_PTR chosen;  // 0: dismissed
};
// The item the next TrackPopupMenu picks (0: dismissed, the default), in order.
void queueMenuChoice(int id);
bool answerMenu(int id);  // the open menu; false when none is open
std::vector<MenuCall> menuCalls();

struct MessageBoxCall {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
    DWORD threadId;
    int answer;  // 0 while open
};
// The answers of the next message boxes, in order. Without one a box answers
// IDOK for MB_OK, IDCANCEL for MB_OKCANCEL and IDNO for MB_YESNO.
void queueMessageBoxAnswer(int answer);
bool answerMessageBox(int answer);  // the oldest open box; false when none
std::vector<MessageBoxCall> messageBoxes();

}  // namespace winsim
