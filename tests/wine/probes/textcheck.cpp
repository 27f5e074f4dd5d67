// textcheck.dll: measures, inside a running program, whether every text of
// one of its windows can be read whole. qvprobe hooks it into the window's
// thread (WH_GETMESSAGE) and posts the registered message TEXT_CHECK_MESSAGE
// to the window, with qvprobe's reply window in wParam; the hook answers
// with WM_COPYDATA, one line per text:
//   <verdict> id=<id> <class> box=<w>x<h> need=<w>x<h> lines=<n>/<authored>
//   contrast=<ratio> "<text>"
// Each text is laid out with its control's own font in its control's box, as
// the control lays it out; the verdict is
//   whole    every line shows in full;
//   CLIPPED  a line or part of one falls outside the box;
//   BROKEN   a text written as several lines wraps further;
//   FAINT    the text colour stands out from its background (the brush the
//            window hands the control, or the picture beneath a transparent
//            control) by less than 4.5 : 1.
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const char TEXT_CHECK_MESSAGE[] = "QuorvaneProbeTextCheck";
constexpr double LEAST_CONTRAST = 4.5;
// A push button's face leaves its text this much room on each side.
constexpr int BUTTON_MARGIN = 4;
// A group box's caption starts this far in and ends as far from the right.
constexpr int GROUP_CAPTION_INSET = 8;

struct Layout {
    RECT box{};     // where the text may go, in the control's client area
    UINT format = 0;
};

struct Measure {
    SIZE need{};
    int lines = 0;
};

std::wstring windowText(HWND control) {
    std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    return text;
}

std::string className(HWND window) {
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

bool classIs(HWND window, const char* name) {
    return lstrcmpiA(className(window).c_str(), name) == 0;
}

int authoredLines(const std::wstring& text) {
    return 1 + static_cast<int>(std::count(text.begin(), text.end(), L'\n'));
}

// The text's extent laid out in `layout` with `font`, and its line count.
Measure measure(HDC dc, HFONT font, const std::wstring& text, const Layout& layout) {
    const HGDIOBJ previous = SelectObject(dc, font != nullptr ? font : GetStockObject(SYSTEM_FONT));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    RECT needed{0, 0, layout.box.right - layout.box.left, 0};
    DrawTextW(dc, text.c_str(), -1, &needed, layout.format | DT_CALCRECT);
    SelectObject(dc, previous);
    const int lineHeight = std::max(1L, metrics.tmHeight);
    return {{needed.right - needed.left, needed.bottom - needed.top}, (needed.bottom - needed.top) / lineHeight};
}

// The box and the DrawText format a control gives its text; false for a
// control that shows no text of its own (pictures, edits, image buttons).
bool layoutOf(HWND control, const RECT& client, Layout& layout) {
    const LONG style = GetWindowLongW(control, GWL_STYLE);
    layout.box = client;
    if (classIs(control, "Static")) {
        const LONG type = style & SS_TYPEMASK;
        if (type > SS_RIGHT && type != SS_SIMPLE && type != SS_LEFTNOWORDWRAP) return false;
        const bool wraps = type <= SS_RIGHT;
        layout.format = DT_EXPANDTABS | (wraps ? DT_WORDBREAK : DT_SINGLELINE) |
                        (type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT) |
                        ((style & SS_NOPREFIX) != 0 ? DT_NOPREFIX : 0);
        return true;
    }
    if (!classIs(control, "Button") || (style & (BS_BITMAP | BS_ICON)) != 0) return false;
    const LONG type = style & BS_TYPEMASK;
    const UINT lines = (style & BS_MULTILINE) != 0 ? DT_WORDBREAK : DT_SINGLELINE;
    if (type == BS_GROUPBOX) {
        InflateRect(&layout.box, -GROUP_CAPTION_INSET, 0);
        layout.format = DT_SINGLELINE;
    } else if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
        InflateRect(&layout.box, -BUTTON_MARGIN, -BUTTON_MARGIN);
        layout.format = DT_CENTER | lines;
    } else {
        layout.box.left += GetSystemMetrics(SM_CXMENUCHECK) + BUTTON_MARGIN;
        layout.format = lines;
    }
    return true;
}

double luminance(COLORREF colour) {
    const auto channel = [](BYTE value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(GetRValue(colour)) + 0.7152 * channel(GetGValue(colour)) +
           0.0722 * channel(GetBValue(colour));
}

double contrast(COLORREF a, COLORREF b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Picture {
    HWND control = nullptr;
    std::vector<COLORREF> pixels;
    int width = 0;
    int height = 0;
};

BOOL CALLBACK findPicture(HWND sibling, LPARAM found) {
    const LONG style = GetWindowLongW(sibling, GWL_STYLE);
    if (classIs(sibling, "Static") && (style & SS_TYPEMASK) == SS_BITMAP && IsWindowVisible(sibling)) {
        reinterpret_cast<Picture*>(found)->control = sibling;
        return FALSE;
    }
    return TRUE;
}

// The bitmap a picture control shows, read pixel by pixel.
Picture pictureOf(HWND window) {
    Picture picture;
    EnumChildWindows(window, findPicture, reinterpret_cast<LPARAM>(&picture));
    if (picture.control == nullptr) return picture;
    const auto bitmap = reinterpret_cast<HBITMAP>(SendMessageW(picture.control, STM_GETIMAGE, IMAGE_BITMAP, 0));
    BITMAP info{};
    if (bitmap == nullptr || GetObjectW(bitmap, sizeof info, &info) == 0) return Picture{};
    BITMAPINFO request{};
    request.bmiHeader = {sizeof(BITMAPINFOHEADER), info.bmWidth, -info.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<RGBQUAD> bits(static_cast<size_t>(info.bmWidth) * info.bmHeight);
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, bitmap, 0, info.bmHeight, bits.data(), &request, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != info.bmHeight) return Picture{};
    picture.width = info.bmWidth;
    picture.height = info.bmHeight;
    for (const RGBQUAD& bit : bits) picture.pixels.push_back(RGB(bit.rgbRed, bit.rgbGreen, bit.rgbBlue));
    return picture;
}

COLORREF brushColour(HBRUSH brush, bool& hollow) {
    LOGBRUSH description{};
    hollow = brush == nullptr || GetObjectW(brush, sizeof description, &description) == 0 ||
             description.lbStyle == BS_HOLLOW;
    return description.lbColor;
}

// What a window's class paints behind its children: a system colour (its
// index plus one) or a brush of its own.
COLORREF windowBackground(HWND window) {
    const auto background = static_cast<INT_PTR>(GetClassLongPtrW(window, GCLP_HBRBACKGROUND));
    if (background > 0 && background <= COLOR_MENUBAR + 1) return GetSysColor(static_cast<int>(background - 1));
    bool hollow = false;
    const COLORREF colour = brushColour(reinterpret_cast<HBRUSH>(background), hollow);
    return hollow ? GetSysColor(COLOR_WINDOW) : colour;
}

// The least contrast between the control's text colour and what lies behind
// `area` (the control's client coordinates).
double leastContrast(HWND window, HWND control, const RECT& area, const Picture& picture) {
    HDC dc = CreateCompatibleDC(nullptr);
    const auto brush = reinterpret_cast<HBRUSH>(
        SendMessageW(window, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
    const COLORREF text = GetTextColor(dc);
    DeleteDC(dc);
    bool hollow = false;
    const COLORREF behind = brushColour(brush, hollow);
    if (!hollow) return contrast(text, behind);
    if (picture.control == nullptr) return contrast(text, windowBackground(window));
    POINT origin{area.left, area.top};
    MapWindowPoints(control, picture.control, &origin, 1);
    double least = 21.0;
    for (int y = origin.y; y < origin.y + (area.bottom - area.top); ++y) {
        for (int x = origin.x; x < origin.x + (area.right - area.left); ++x) {
            if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) continue;
            least = std::min(least, contrast(text, picture.pixels[static_cast<size_t>(y) * picture.width + x]));
        }
    }
    return least;
}

// Where the measured text sits in the box.
RECT occupiedArea(const Layout& layout, SIZE need) {
    RECT area = layout.box;
    const LONG width = std::min<LONG>(need.cx, area.right - area.left);
    if ((layout.format & DT_CENTER) != 0) area.left += (area.right - area.left - width) / 2;
    else if ((layout.format & DT_RIGHT) != 0) area.left = area.right - width;
    area.right = area.left + width;
    area.bottom = std::min<LONG>(area.bottom, area.top + need.cy);
    return area;
}

std::string narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c == L'\n' ? std::string("\\n") : c < 128 ? std::string(1, static_cast<char>(c)) : "?";
    return out;
}

struct Report {
    HWND window;
    Picture picture;
    std::string lines;
};

void checkText(Report& report, HWND control, const std::wstring& text, const Layout& layout, bool colours) {
    HDC dc = GetDC(control);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0));
    const Measure m = measure(dc, font, text, layout);
    ReleaseDC(control, dc);
    const LONG boxWidth = layout.box.right - layout.box.left;
    const LONG boxHeight = layout.box.bottom - layout.box.top;
    const int authored = authoredLines(text);
    const double least =
        colours ? leastContrast(report.window, control, occupiedArea(layout, m.need), report.picture) : 21.0;
    const char* verdict = m.need.cx > boxWidth || m.need.cy > boxHeight ? "CLIPPED"
                          : authored > 1 && m.lines > authored   ? "BROKEN"
                          : least < LEAST_CONTRAST                ? "FAINT"
                                                                  : "whole";
    char line[1024];
    std::snprintf(line, sizeof line, "%s id=%d %s box=%ldx%ld need=%ldx%ld lines=%d/%d contrast=%.1f \"%s\"\n",
                  verdict, GetDlgCtrlID(control), className(control).c_str(), boxWidth, boxHeight, m.need.cx,
                  m.need.cy, m.lines, authored, least, narrow(text).c_str());
    report.lines += line;
}

// A drop-down list shows one item at a time beside its button: its widest
// item stands for all.
void checkComboItems(Report& report, HWND combo) {
    RECT client{};
    GetClientRect(combo, &client);
    Layout layout{client, DT_SINGLELINE};
    layout.box.right -= GetSystemMetrics(SM_CXVSCROLL) + BUTTON_MARGIN;
    HDC dc = GetDC(combo);
    const auto font = reinterpret_cast<HFONT>(SendMessageW(combo, WM_GETFONT, 0, 0));
    std::wstring widest;
    LONG widestExtent = -1;
    const auto count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        std::wstring item(static_cast<size_t>(SendMessageW(combo, CB_GETLBTEXTLEN, i, 0)) + 1, L'\0');
        item.resize(static_cast<size_t>(SendMessageW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()))));
        const LONG extent = measure(dc, font, item, layout).need.cx;
        if (extent > widestExtent) {
            widest = item;
            widestExtent = extent;
        }
    }
    ReleaseDC(combo, dc);
    if (!widest.empty()) checkText(report, combo, widest, layout, false);
}

BOOL CALLBACK checkControl(HWND control, LPARAM reportPointer) {
    Report& report = *reinterpret_cast<Report*>(reportPointer);
    if (!IsWindowVisible(control)) return TRUE;
    if (classIs(control, "ComboBox")) {
        checkComboItems(report, control);
        return TRUE;
    }
    const std::wstring text = windowText(control);
    RECT client{};
    GetClientRect(control, &client);
    Layout layout;
    if (text.empty() || !layoutOf(control, client, layout)) return TRUE;
    const LONG type = GetWindowLongW(control, GWL_STYLE) & BS_TYPEMASK;
    const bool pushButton = classIs(control, "Button") && (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON);
    checkText(report, control, text, layout, !pushButton);
    return TRUE;
}

void answer(HWND window, HWND replyTo) {
    Report report{window, pictureOf(window), ""};
    EnumChildWindows(window, checkControl, reinterpret_cast<LPARAM>(&report));
    COPYDATASTRUCT data{0, static_cast<DWORD>(report.lines.size() + 1), report.lines.data()};
    SendMessageW(replyTo, WM_COPYDATA, reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(&data));
}

}  // namespace

extern "C" __declspec(dllexport) LRESULT CALLBACK TextCheckHook(int code, WPARAM removal, LPARAM lParam) {
    static const UINT checkMessage = RegisterWindowMessageA(TEXT_CHECK_MESSAGE);
    auto* message = reinterpret_cast<MSG*>(lParam);
    if (code == HC_ACTION && removal == PM_REMOVE && message->message == checkMessage) {
        answer(message->hwnd, reinterpret_cast<HWND>(message->wParam));
        message->message = WM_NULL;
    }
    return CallNextHookEx(nullptr, code, removal, lParam);
}
