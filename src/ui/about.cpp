#include "ui/about.h"

#include "core/Quorvane.h"
#include "core/statics.h"
#include "resource.h"
#include "ui/fonts.h"
#include "ui/settingsWindow.h"

#include <cstring>
#include <string>

std::atomic<HWND> blurbText1{nullptr};
std::atomic<HWND> blurbText2{nullptr};
std::atomic<HWND> manualHyperLink{nullptr};
std::atomic<HWND> faqHyperLink{nullptr};
std::atomic<HWND> tocHyperLink{nullptr};

namespace {

constexpr DWORD CHILD = WS_CHILD | WS_VISIBLE;
constexpr char FACE[] = "Arial";
// Each line fits the 380 px text box on its own.
constexpr wchar_t SECOND_TEXT[] =
    L"Touch and mouse, each on its own.\nA pointer for every mouse,\na window for every keyboard.";

// "Quorvane 2." and the version after its first digit: "210" reads 2.10.
std::wstring titleText() {
    std::wstring text = L"Quorvane 2.";
    for (size_t i = 1; i < APP_VERSION.size(); ++i) {
        text += static_cast<wchar_t>(APP_VERSION[i]);
    }
    return text + L"\n\n";
}

std::string linkAddress(int link) {
    switch (link) {
    case ABOUT_MANUAL_LINK:
        return PRODUCT_WEB_ADDRESS + "/manual";
    case ABOUT_FAQ_LINK:
        return PRODUCT_WEB_ADDRESS + "/faq";
    default:
        return PRODUCT_WEB_ADDRESS + "/terms";
    }
}

HMENU idOf(int control) {
    return reinterpret_cast<HMENU>(static_cast<INT_PTR>(control));
}

HWND createChild(HWND window, const char* className, const char* text, DWORD style, RECT place, int id,
                 HINSTANCE instance = nullptr) {
    return CreateWindowExA(0, className, text, style, place.left, place.top, place.right, place.bottom, window,
                           idOf(id), instance, nullptr);
}

HWND createWideText(HWND window, const std::wstring& text, RECT place, int id) {
    return CreateWindowExW(0, L"STATIC", text.c_str(), CHILD, place.left, place.top, place.right, place.bottom,
                           window, idOf(id), nullptr, nullptr);
}


void setFont(HWND control, HFONT font) {
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

// Every control lies on the picture, which is larger than the client area.
void createControls(HWND window) {
    const HINSTANCE instance = Quorvane::Instance()->hInstance;
    const HWND picture = createChild(window, "STATIC", "Quorvane", CHILD | SS_BITMAP, {0, 0, 620, 415}, ABOUT_PICTURE);
    SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP,
                 reinterpret_cast<LPARAM>(LoadBitmapA(instance, MAKEINTRESOURCEA(IDB_ABOUT_BACKGROUND))));
    blurbText1 = createWideText(window, titleText(), {28, 20, 380, 150}, ABOUT_TITLE_TEXT);
    blurbText2 = createWideText(window, SECOND_TEXT, {32, 70, 380, 150}, ABOUT_SECOND_TEXT);
    createChild(window, "BUTTON", "Exit", CHILD, {468, 285, 100, 40}, ABOUT_EXIT);
    const DWORD link = CHILD | SS_NOTIFY;
    // Each label is a little wider than its text in the bold link font, so
    // that it stays on one line.
    manualHyperLink = createChild(window, "static", "User Manual", link, {32, 225, 112, 20}, ABOUT_MANUAL_LINK, instance);
    faqHyperLink = createChild(window, "static", "F.A.Q", link, {166, 225, 54, 20}, ABOUT_FAQ_LINK, instance);
    tocHyperLink = createChild(window, "static", "Terms and Conditions", link, {241, 225, 196, 20}, ABOUT_TERMS_LINK,
                               instance);
}

// Fonts stay with their controls for the window's life.
void giveFonts(HWND window) {
    setFont(GetDlgItem(window, ABOUT_SECOND_TEXT), createTextFont(FACE, 21, FW_NORMAL));
    setFont(GetDlgItem(window, ABOUT_EXIT), createTextFont(FACE, 20, FW_NORMAL));
    setFont(GetDlgItem(window, ABOUT_TITLE_TEXT), createTextFont(FACE, 32, FW_BOLD));
    const HFONT link = createLinkFont(20);
    for (HWND control : {manualHyperLink.load(), faqHyperLink.load(), tocHyperLink.load()}) {
        setFont(control, link);
    }
}

bool isLink(HWND control) {
    return control == manualHyperLink || control == faqHyperLink || control == tocHyperLink;
}

bool isBlurb(HWND control) {
    return control == blurbText1 || control == blurbText2;
}

// The texts and links paint transparently, so the picture shows behind them.
LRESULT transparentBrush(HDC dc) {
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

void closeAbout(HWND window) {
    const HWND settings = guiWnd;
    if (settings != nullptr) {
        ShowWindow(settings, SW_RESTORE);
    }
    DestroyWindow(window);
}

// A link opens its page once per click: its double-click notice is no second
// click. BN_CLICKED, the Exit button's click, has the same value.
bool isClick(WPARAM wParam) {
    return HIWORD(wParam) == STN_CLICKED;
}

// True when the command closed the window.
bool onCommand(HWND window, WPARAM wParam) {
    const int control = LOWORD(wParam);
    if (!isClick(wParam)) {
        return false;
    }
    if (control == ABOUT_MANUAL_LINK || control == ABOUT_FAQ_LINK || control == ABOUT_TERMS_LINK) {
        ShellExecuteA(nullptr, nullptr, linkAddress(control).c_str(), nullptr, nullptr, SW_SHOW);
    } else if (control == ABOUT_EXIT) {
        closeAbout(window);
        return true;
    }
    return false;
}

}  // namespace

LRESULT CALLBACK AboutWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        createControls(hwnd);
        giveFonts(hwnd);
        break;
    case WM_CTLCOLORSTATIC: {
        const HWND control = reinterpret_cast<HWND>(lParam);
        const HDC dc = reinterpret_cast<HDC>(wParam);
        if (isLink(control)) {
            SetTextColor(dc, RGB(0, 0, 255));
            return transparentBrush(dc);
        }
        if (isBlurb(control)) {
            return transparentBrush(dc);
        }
        break;
    }
    case WM_COMMAND:
        if (onCommand(hwnd, wParam)) {
            return 0;  // closed
        }
        break;
    case WM_CLOSE:
        closeAbout(hwnd);
        return 0;  // the window is gone: nothing left for the default handling
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
