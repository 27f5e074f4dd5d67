// The About window, opened from the settings window on its thread.
#include "core/Quorvane.h"
#include "core/statics.h"
#include "ui/about.h"
#include "ui/settingsWindow.h"

#include <gtest/gtest.h>
#include <winsim/desktop.h>

#include <cctype>
#include <string>

namespace {

// As the settings window's "Info / About" command opens it.
HWND openAboutWindow() {
    // The same class, title, extended style, style and 600 by 400 size that the first test checks.
    return CreateWindowExA(WS_EX_TOPMOST, "QuorvaneAbout", "About Quorvane", WS_VISIBLE | WS_CAPTION | WS_SYSMENU,
                           CW_USEDEFAULT, CW_USEDEFAULT, 600, 400, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

// Compares the two texts with letter case ignored: both copies are upper-cased first, so "Static"
// and "STATIC" match.
bool sameText(std::string a, std::string b) {
    for (std::string* text : {&a, &b}) {
        for (char& c : *text) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    return a == b;
}

class About : public testing::Test {
protected:
    void SetUp() override {
        winsim::resetDisplay();
        winsim::clearMisuseLog();
        Quorvane::Instance()->hInstance = GetModuleHandleA(nullptr);
        using Row = std::pair<const char*, WNDPROC>;
        for (auto [name, procedure] : {Row{"QuorvaneAbout", AboutWndProc}, Row{"AboutTestSettings", DefWindowProcA}}) {
            WNDCLASSA windowClass{};
            windowClass.lpfnWndProc = procedure;
            windowClass.hInstance = GetModuleHandleA(nullptr);
            windowClass.lpszClassName = name;
            RegisterClassA(&windowClass);  // a later test's registration fails: the class is there
        }
        // The settings window hides itself while the About window is open.
        settings = CreateWindowExA(0, "AboutTestSettings", "Quorvane Configurator", WS_OVERLAPPEDWINDOW, 10, 10, 600,
                                   600, nullptr, nullptr, nullptr, nullptr);
        // guiWnd is the window the About code treats as the settings window: it is hidden while
        // About is open and shown again when About closes.
        guiWnd = settings;
        about = openAboutWindow();
        ASSERT_NE(about, nullptr);
    }

    void TearDown() override {
        if (IsWindow(about)) {
            DestroyWindow(about);
        }
        guiWnd = nullptr;
        DestroyWindow(settings);
    }

    // The About window's child with this control id; the tests use it both to inspect controls and
    // to click them.
    HWND control(int id) const { return GetDlgItem(about, id); }

    HWND settings = nullptr;
    HWND about = nullptr;
};

TEST_F(About, IsATopmostCaptionedWindowOfItsOwn) {
    const winsim::WindowInfo info = winsim::windowInfo(about);
    EXPECT_EQ(info.className, "QuorvaneAbout");
    EXPECT_EQ(info.title, "About Quorvane");
    EXPECT_EQ(info.exStyle, static_cast<DWORD>(WS_EX_TOPMOST));
    constexpr DWORD STYLE = WS_VISIBLE | WS_CAPTION | WS_SYSMENU;
    EXPECT_EQ(info.style & STYLE, STYLE);
    // A fixed-size window: no sizing border, no minimise or maximise box, and not a child.
    EXPECT_EQ(info.style & (WS_CHILD | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0u);
    EXPECT_EQ(info.rect.right - info.rect.left, 600);
    EXPECT_EQ(info.rect.bottom - info.rect.top, 400);
    // Opening the About window in SetUp has already hidden the settings window.
    EXPECT_FALSE(winsim::windowInfo(settings).visible);
}

struct ControlCase {
    int id;
    const char* className;
    const char* text;
    DWORD style;
    RECT place;  // left, top, width, height in the window
    const char* face;  // nullptr: no font
    int height;
    int weight;
    bool underline;
};

// Each row gives id, class, text, style, place, font face, height, weight and underline; row 9 has
// no fixed text, so only a non-empty title is required.
TEST_F(About, LaysItsTextsLinksAndButtonOverThePicture) {
    const ControlCase controls[] = {
        {101, "STATIC", "Quorvane", WS_CHILD | WS_VISIBLE | SS_BITMAP, {0, 0, 620, 415}, nullptr, 0, 0, false},
        {1, "STATIC", "Quorvane 2.10\n\n", WS_CHILD | WS_VISIBLE, {28, 20, 380, 150}, "Arial", 32, FW_BOLD, false},
        {9, "STATIC", nullptr, WS_CHILD | WS_VISIBLE, {32, 70, 380, 150}, "Arial", 21, FW_NORMAL, false},
        {8, "BUTTON", "Exit", WS_CHILD | WS_VISIBLE, {468, 285, 100, 40}, "Arial", 20, FW_NORMAL, false},
        {4, "STATIC", "User Manual", WS_CHILD | WS_VISIBLE | SS_NOTIFY, {32, 225, 112, 20}, "Arial", 20, FW_BOLD, true},
        {5, "STATIC", "F.A.Q", WS_CHILD | WS_VISIBLE | SS_NOTIFY, {166, 225, 54, 20}, "Arial", 20, FW_BOLD, true},
        {7, "STATIC", "Terms and Conditions", WS_CHILD | WS_VISIBLE | SS_NOTIFY, {241, 225, 196, 20}, "Arial", 20,
         FW_BOLD, true},
    };
    const RECT window = winsim::windowInfo(about).rect;
    for (const ControlCase& c : controls) {
        SCOPED_TRACE(c.id);
        const winsim::WindowInfo info = winsim::windowInfo(control(c.id));
        ASSERT_TRUE(info.exists);
        EXPECT_TRUE(sameText(info.className, c.className)) << info.className;
        if (c.text) {
            EXPECT_EQ(info.title, c.text);
        } else {
            EXPECT_FALSE(info.title.empty());
        }
        EXPECT_EQ(info.style, c.style);
        // Place is relative to the About window: for control 4 the left edge is 32 and the top is
        // 225 from the window's corner, and it is 112 wide and 20 high.
        EXPECT_EQ(info.rect.left - window.left, c.place.left);
        EXPECT_EQ(info.rect.top - window.top, c.place.top);
        EXPECT_EQ(info.rect.right - info.rect.left, c.place.right);
        EXPECT_EQ(info.rect.bottom - info.rect.top, c.place.bottom);
        const winsim::FontInfo font = winsim::windowFont(control(c.id));
        // Only the picture control (101) is expected to have no font set.
        EXPECT_EQ(font.valid, c.face != nullptr);
        if (c.face) {
            EXPECT_EQ(font.face, c.face);
            EXPECT_EQ(font.height, c.height);
            EXPECT_EQ(font.weight, c.weight);
            EXPECT_EQ(font.underline, c.underline);
        }
    }
    // The picture is bitmap resource 108 at 620 by 415, the same size as its control.
    const winsim::ImageInfo picture = winsim::imageInfo(winsim::controlImage(control(101)));
    EXPECT_EQ(picture.kind, IMAGE_BITMAP);
    EXPECT_EQ(picture.id, 108);
    EXPECT_EQ(picture.width, 620);
    EXPECT_EQ(picture.height, 415);
}

TEST_F(About, LinksAreBlueAndTextsLetThePictureShowThrough) {
    struct ColourCase {
        int id;
        bool hollow;
        COLORREF textColour;
    };
    // A text colour no control sets, written into the DC first, so a case expecting it shows that
    // the procedure left the colour alone.
    constexpr COLORREF UNTOUCHED = RGB(1, 2, 3);
    const ColourCase cases[] = {{4, true, RGB(0, 0, 255)}, {5, true, RGB(0, 0, 255)}, {7, true, RGB(0, 0, 255)},
                                {1, true, UNTOUCHED},      {9, true, UNTOUCHED},      {101, false, UNTOUCHED}};
    const HGDIOBJ hollow = GetStockObject(NULL_BRUSH);
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(c.id);
        HDC dc = CreateCompatibleDC(nullptr);
        SetTextColor(dc, UNTOUCHED);
        SetBkMode(dc, OPAQUE);
        const LRESULT brush =
            SendMessageA(about, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control(c.id)));
        // A hollow control is one for which the procedure returns the stock null brush and sets
        // TRANSPARENT; the picture (101) gets neither and keeps OPAQUE.
        EXPECT_EQ(brush == reinterpret_cast<LRESULT>(hollow), c.hollow);
        EXPECT_EQ(GetBkMode(dc), c.hollow ? TRANSPARENT : OPAQUE);
        EXPECT_EQ(GetTextColor(dc), c.textColour);
        DeleteDC(dc);
    }
}

TEST_F(About, EachLinkOpensItsOwnPageOncePerClick) {
    std::vector<std::string> pages;
    for (int id : {4, 5, 7}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(winsim::click(control(id)));
        auto log = winsim::shellExecuteLog();
        // The log grows by exactly one call per click, checked against the pages seen so far.
        ASSERT_EQ(log.size(), pages.size() + 1);
        const winsim::ShellExecuteCall call = log.back();
        EXPECT_EQ(call.hwnd, nullptr);
        EXPECT_EQ(call.verb, "");
        EXPECT_EQ(call.parameters, "");
        EXPECT_EQ(call.directory, "");
        EXPECT_EQ(call.show, SW_SHOW);
        // Every link's page starts with the product's web address and differs from each page
        // opened before.
        EXPECT_EQ(call.file.rfind(PRODUCT_WEB_ADDRESS, 0), 0u) << call.file;
        for (const std::string& page : pages) {
            EXPECT_NE(call.file, page);
        }
        pages.push_back(call.file);

        // A double click is one click more, not two.
        ASSERT_TRUE(winsim::doubleClick(control(id)));
        log = winsim::shellExecuteLog();
        // The earlier entry is already in pages, so this size check allows just one more call for
        // the double click.
        ASSERT_EQ(log.size(), pages.size() + 1);
        EXPECT_EQ(log.back().file, call.file);
        // Added again so that the count in pages keeps matching the log's length for the next
        // link's check.
        pages.push_back(call.file);
    }
}

struct CloseCase {
    const char* name;
    bool byExitButton;
    bool settingsOpen;
};

class AboutClose : public About, public testing::WithParamInterface<CloseCase> {};

TEST_P(AboutClose, BringsTheSettingsWindowBack) {
    const CloseCase& c = GetParam();
    if (!c.settingsOpen) {
        guiWnd = nullptr;
    }
    const HWND second = openAboutWindow();  // not tracked: another one can open
    if (c.byExitButton) {
        ASSERT_TRUE(winsim::click(control(8)));
    } else {
        SendMessageA(about, WM_CLOSE, 0, 0);  // what the close box sends
    }
    EXPECT_FALSE(IsWindow(about));
    EXPECT_TRUE(IsWindow(second));
    // Closing by either way shows the settings window again only when one is registered in guiWnd.
    EXPECT_EQ(winsim::windowInfo(settings).visible, c.settingsOpen);
    // No Windows call was misused while the About window was closed.
    EXPECT_EQ(winsim::misuseLog(), std::vector<std::string>{});
    DestroyWindow(second);
}

// Each case is named after its name field, so failures show ExitButton, CloseBox or
// WithoutSettingsWindow.
INSTANTIATE_TEST_SUITE_P(Ways, AboutClose,
                         testing::Values(CloseCase{"ExitButton", true, true}, CloseCase{"CloseBox", false, true},
                                         CloseCase{"WithoutSettingsWindow", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
