// The keyboard-assignment viewer on the simulated desktop: what it shows,
// its three buttons and the ways it closes. The test thread plays the
// settings-window thread that owns the viewer.
#include "core/Quorvane.h"
#include "core/utils.h"
#include "keyboard_assignments_test_support.h"
#include "ui/keyboardAssignments.h"
#include "ui/settingsWindow.h"

#include <gtest/gtest.h>
#include <winsim/desktop.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

using namespace kbtest;

namespace {

// This stands in for the pairing overlay. It destroys itself when it receives WM_APP_DESTROY_SELF,
// so a test can tell whether the viewer asked an earlier overlay to go. Every message, including
// that one, still reaches DefWindowProcA.
LRESULT CALLBACK OverlayStandInProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP_DESTROY_SELF) {
        DestroyWindow(hwnd);
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

// Registration uses the app's instance handle, so SetUp sets that handle first. The result is
// ignored, so registering a class that already exists in the process fails quietly.
void registerClass(const char* name, WNDPROC procedure) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = Quorvane::Instance()->hInstance;
    windowClass.lpszClassName = name;
    RegisterClassA(&windowClass);
}

// The file is read in binary mode so that the CRLF sequences checked by the erase test stay
// intact. A missing file gives an empty string.
std::string fileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// This drains the test thread's queue without blocking, so messages posted to the viewer or the
// overlay, both created on this thread, are handled before the test checks their outcome.
void pumpMessages() {
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

class KeyboardAssignmentViewer : public testing::Test {
protected:
    winsim::ScopedAppData appData;
    HWND settings = nullptr;  // hidden while the viewer is open, as the settings window hides itself
    HWND viewer = nullptr;

    void SetUp() override {
        Quorvane::Instance()->hInstance = GetModuleHandleA(nullptr);
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
        InitCommonControlsEx(&controls);
        registerClass(VIEWER_WINDOW_CLASS, ViewKeyboardAssignmentsWndProc);
        registerClass("KbTestSettings", DefWindowProcA);
        registerClass("KbTestOverlay", OverlayStandInProc);
        settings = CreateWindowExA(0, "KbTestSettings", "settings", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                                   nullptr, nullptr, nullptr);
        guiWnd = settings;
        assignKeyboardPhase = PairingPhase::none;
        assignKeyboardOverlayWindow = nullptr;
        multiMouseEnabled = true;
        foundDefaultInstallationType = true;
        // Keyboard A is solidly paired to mouse 1, as saved. Keyboard B is provisionally paired to
        // mouse 0. C is absent and saved as "window", so only C is pending. The keystroke count
        // and mouse flags set below give the erase test values it can watch being reset.
        setDevices({{KEYBOARD_A, 1, true}, {KEYBOARD_B, 0, false}}, {MOUSE_A, MOUSE_B},
                   {{KEYBOARD_A, MOUSE_B}, {KEYBOARD_C, "window"}});
        mouseHasSomeKeyboard[0] = true;
        mouseHasSomeKeyboard[1] = true;
        kbKeystrokeCount[1] = 40;
    }

    // Opens the viewer as the settings window's "View Keyboard Assignments" does.
    void openViewer() {
        // The viewer is created the way the settings window creates it, and the global is set only
        // after creation, so the report shown at open comes from the current tables.
        viewer = CreateWindowExA(WS_EX_TOPMOST, VIEWER_WINDOW_CLASS, VIEWER_WINDOW_TITLE,
                                 WS_VISIBLE | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT, 990, 645, nullptr,
                                 nullptr, Quorvane::Instance()->hInstance, nullptr);
        ASSERT_TRUE(viewer);
        viewKeyboardAssignmentsWindow = viewer;
    }

    HWND control(int id) const { return GetDlgItem(viewer, id); }
    std::string shownReport() const { return winsim::windowInfo(control(IDC_VIEWER_REPORT)).title; }
    bool settingsShown() const { return winsim::windowInfo(settings).visible; }
};

// place holds x and y relative to the viewer's window rectangle, not its client area, with width
// and height in right and bottom. A null face means the control should have no font set.
struct ControlExpectation {
    int id;
    const char* className;
    std::string text;
    DWORD style;
    DWORD exStyle;
    RECT place;  // x, y, width, height
    const char* face;
    int fontHeight;
};

TEST_F(KeyboardAssignmentViewer, OpensWithItsControlsFontsHelpAndTheReportVerbatim) {
    openViewer();
    const DWORD child = WS_CHILD | WS_VISIBLE;
    const ControlExpectation expected[] = {
        {IDC_VIEWER_INTRO, "STATIC", "", child, 0, {20, 20, 900, 104}, "Arial", 20},
        {IDC_VIEWER_REPORT, "EDIT", "", child | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY,
         WS_EX_CLIENTEDGE, {20, 125, 940, 400}, "Verdana", 17},
        {IDC_VIEWER_ERASE, "BUTTON", "Erase All Assignments", child, 0, {20, 548, 270, 40}, "Arial", 19},
        {IDC_VIEWER_ASSIGN, "BUTTON", "Assign Keyboards", child, 0, {350, 548, 270, 40}, "Arial", 19},
        {IDC_VIEWER_EXIT, "BUTTON", "Exit", child, 0, {690, 548, 270, 40}, "Arial", 19},
        {IDC_VIEWER_HELP, "STATIC", "", child | SS_ICON | SS_NOTIFY, 0, {938, 97, 20, 19}, nullptr, 0},
    };
    const winsim::WindowInfo window = winsim::windowInfo(viewer);
    // Styles are compared through a mask, so extra styles pass. Only WS_EX_CLIENTEDGE is checked
    // among the extended styles. An empty expected text means the title is not compared.
    for (const ControlExpectation& e : expected) {
        SCOPED_TRACE(e.id);
        const winsim::WindowInfo info = winsim::windowInfo(control(e.id));
        ASSERT_TRUE(info.exists);
        EXPECT_STRCASEEQ(info.className.c_str(), e.className);
        if (!e.text.empty()) {
            EXPECT_EQ(info.title, e.text);
        }
        EXPECT_EQ(info.style & e.style, e.style);
        EXPECT_EQ(info.exStyle & WS_EX_CLIENTEDGE, e.exStyle);
        EXPECT_EQ(info.rect.left - window.rect.left, e.place.left);
        EXPECT_EQ(info.rect.top - window.rect.top, e.place.top);
        EXPECT_EQ(info.rect.right - info.rect.left, e.place.right);
        EXPECT_EQ(info.rect.bottom - info.rect.top, e.place.bottom);
        const winsim::FontInfo font = winsim::windowFont(control(e.id));
        EXPECT_EQ(font.valid, e.face != nullptr);
        if (e.face) {
            EXPECT_EQ(font.face, e.face);
            EXPECT_EQ(font.height, e.fontHeight);
            EXPECT_EQ(font.weight, FW_NORMAL);
        }
    }
    // Only the length of the intro text is pinned, not its wording.
    EXPECT_EQ(winsim::windowInfo(control(IDC_VIEWER_INTRO)).title.size(), 478u);

    // The help control shows image resource 104 at 20 by 19 pixels, and hovering over it shows the
    // help text.
    const winsim::ImageInfo icon = winsim::imageInfo(winsim::controlImage(control(IDC_VIEWER_HELP)));
    EXPECT_EQ(icon.id, 104);
    EXPECT_EQ(icon.width, 20);
    EXPECT_EQ(icon.height, 19);
    EXPECT_EQ(winsim::hoverTip(control(IDC_VIEWER_HELP)), ASSIGN_KEYBOARDS_WINDOW_HELP_TEXT);

    EXPECT_EQ(shownReport(), keyboardAssignmentReport());
    EXPECT_NE(shownReport().find("Keyboard (1):\r\n" + parseDeviceString(KEYBOARD_B) +
                                 "\r\nIs provisionally assigned to mouse (0):\r\n"),
              std::string::npos);
}

// SS_NOTIFY makes the icon clickable, yet the click leaves the viewer open, shows no box, starts
// no pairing and keeps both saved entries.
TEST_F(KeyboardAssignmentViewer, ClickingTheHelpIconStartsNothing) {
    openViewer();
    EXPECT_TRUE(winsim::click(control(IDC_VIEWER_HELP)));
    pumpMessages();

    EXPECT_TRUE(IsWindow(viewer));
    EXPECT_TRUE(winsim::messageBoxes().empty());
    EXPECT_EQ(assignKeyboardPhase.load(), PairingPhase::none);
    EXPECT_EQ(savedKeyboardAssignments.size(), 2u);
}

TEST_F(KeyboardAssignmentViewer, AssignKeyboardsIsUsableOnlyWithMultiMouse) {
    // Each pass opens a fresh viewer. With multi-mouse off, the button is disabled, the click
    // fails and the viewer stays open. With it on, the click closes the viewer and starts pairing,
    // so the phase is reset before the next pass.
    for (const bool multiMouse : {true, false}) {
        SCOPED_TRACE(multiMouse);
        multiMouseEnabled = multiMouse;
        openViewer();
        EXPECT_EQ(IsWindowEnabled(control(IDC_VIEWER_ASSIGN)) != FALSE, multiMouse);
        EXPECT_EQ(winsim::click(control(IDC_VIEWER_ASSIGN)), multiMouse);
        EXPECT_EQ(IsWindow(viewer) == FALSE, multiMouse);
        DestroyWindow(viewer);
        assignKeyboardPhase = PairingPhase::none;
    }
}

TEST_F(KeyboardAssignmentViewer, DecliningTheEraseChangesNothing) {
    openViewer();
    const std::string before = shownReport();
    winsim::queueMessageBoxAnswer(IDNO);

    ASSERT_TRUE(winsim::click(control(IDC_VIEWER_ERASE)));

    // Answering no leaves the pairing tables, the saved map and the shown text unchanged, and no
    // settings file is written.
    ASSERT_EQ(winsim::messageBoxes().size(), 1u);
    const winsim::MessageBoxCall box = winsim::messageBoxes()[0];
    EXPECT_TRUE(box.owner == nullptr);
    EXPECT_EQ(box.text, "Are you sure you want to delete all keyboard assignments / mouse pairings?");
    EXPECT_EQ(box.caption, "Confirm Delete All Keyboard Assignments");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_YESNO | MB_TOPMOST));
    EXPECT_EQ(keyboardAssignedToMouse[0], 1);
    EXPECT_TRUE(keyboardAssignedToMouseSolid[0]);
    EXPECT_EQ(savedKeyboardAssignments.size(), 2u);
    EXPECT_EQ(shownReport(), before);
    EXPECT_FALSE(std::ifstream(nativePath(settingsFilePath())).good());
}

TEST_F(KeyboardAssignmentViewer, ConfirmedEraseUnpairsEveryKeyboardSavesAndRefreshes) {
    openViewer();
    winsim::queueMessageBoxAnswer(IDYES);

    ASSERT_TRUE(winsim::click(control(IDC_VIEWER_ERASE)));

    // Slots 0 and 1 cover both keyboards and both mice. Each keyboard becomes provisionally
    // non-assigned with its keystroke count at zero, and neither mouse keeps a keyboard.
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(keyboardAssignedToMouse[k], KEYBOARD_NON_ASSIGNED);
        EXPECT_FALSE(keyboardAssignedToMouseSolid[k]);
        EXPECT_EQ(kbKeystrokeCount[k], 0);
        EXPECT_FALSE(mouseHasSomeKeyboard[k]);
    }
    EXPECT_TRUE(savedKeyboardAssignments.empty());
    const std::string saved = fileBytes(nativePath(settingsFilePath()));
    // The saved file keeps its assignment block, but the block is empty, and keyboard A's name no
    // longer appears.
    EXPECT_NE(saved.find("*** Keyboard Assignments ***\r\n\r\n*** End Keyboard Assignments ***"), std::string::npos);
    EXPECT_EQ(saved.find(KEYBOARD_A), std::string::npos);
    EXPECT_EQ(shownReport(), keyboardAssignmentReport());
    EXPECT_NE(shownReport().find("Keyboard (0):\r\n" + KEYBOARD_A_TEXT + "\r\nIs provisionally non-assigned\r\n"),
              std::string::npos);
    EXPECT_NE(shownReport().find("There are currently no inactive (pending) keyboard assignments."),
              std::string::npos);
}

enum class CloseBy { Exit, CloseBox };

class KeyboardAssignmentViewerClose : public KeyboardAssignmentViewer,
                                      public testing::WithParamInterface<CloseBy> {};

// Both ways of closing destroy the viewer, clear its global, show the settings window again and
// start no pairing.
TEST_P(KeyboardAssignmentViewerClose, BringsBackTheSettingsWindowAndForgetsTheViewer) {
    openViewer();
    ASSERT_FALSE(settingsShown());

    if (GetParam() == CloseBy::Exit) {
        ASSERT_TRUE(winsim::click(control(IDC_VIEWER_EXIT)));
    } else {
        SendMessageA(viewer, WM_CLOSE, 0, 0);
    }

    EXPECT_FALSE(IsWindow(viewer));
    EXPECT_EQ(viewKeyboardAssignmentsWindow.load(), nullptr);
    EXPECT_TRUE(settingsShown());
    EXPECT_EQ(assignKeyboardPhase.load(), PairingPhase::none);
}

INSTANTIATE_TEST_SUITE_P(Ways, KeyboardAssignmentViewerClose, testing::Values(CloseBy::Exit, CloseBy::CloseBox),
                         [](const testing::TestParamInfo<CloseBy>& info) {
                             return info.param == CloseBy::Exit ? std::string("Exit") : std::string("CloseBox");
                         });

TEST_F(KeyboardAssignmentViewer, TheEndOfItsThreadForgetsTheViewer) {
    // With no settings window left to show, only the viewer's own clean-up runs.
    guiWnd = nullptr;  // the settings window goes first when its thread ends
    // The viewer is created on a thread that then ends. Windows destroys a thread's windows when
    // the thread exits, and that destruction must clear the global.
    std::thread settingsThread([this] { openViewer(); });
    settingsThread.join();

    EXPECT_FALSE(IsWindow(viewer));
    EXPECT_EQ(viewKeyboardAssignmentsWindow.load(), nullptr);
}

// Pairing takes over from the viewer, so the settings window stays hidden, unlike when the viewer
// is closed.
TEST_F(KeyboardAssignmentViewer, AssignKeyboardsHandsOverToPairingWithTheSettingsWindowStillHidden) {
    openViewer();

    ASSERT_TRUE(winsim::click(control(IDC_VIEWER_ASSIGN)));

    EXPECT_EQ(assignKeyboardPhase.load(), PairingPhase::selectKeyboard);
    EXPECT_FALSE(IsWindow(viewer));
    EXPECT_EQ(viewKeyboardAssignmentsWindow.load(), nullptr);
    EXPECT_FALSE(settingsShown());
}

TEST_F(KeyboardAssignmentViewer, ClosingRetiresAnOverlayLeftFromAnEarlierPairing) {
    // The overlay of a pairing that is still on screen would otherwise be
    // forgotten while it stays topmost.
    const HWND overlay = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "KbTestOverlay", "overlay",
                                         WS_POPUP | WS_VISIBLE, 0, 0, 920, 320, nullptr, nullptr, nullptr, nullptr);
    assignKeyboardOverlayWindow = overlay;
    openViewer();

    // Pumping lets the request to destroy the overlay reach it, since the overlay lives on this
    // thread. It is then gone and forgotten while the new pairing starts.
    ASSERT_TRUE(winsim::click(control(IDC_VIEWER_ASSIGN)));
    pumpMessages();

    EXPECT_FALSE(IsWindow(overlay));
    EXPECT_EQ(assignKeyboardOverlayWindow.load(), nullptr);
    EXPECT_EQ(assignKeyboardPhase.load(), PairingPhase::selectKeyboard);
}

TEST_F(KeyboardAssignmentViewer, AnOverlayThatIsAlreadyGoneIsOnlyForgotten) {
    const HWND overlay = CreateWindowExA(0, "KbTestOverlay", "overlay", WS_POPUP, 0, 0, 920, 320, nullptr, nullptr,
                                         nullptr, nullptr);
    // The global still holds the handle of a window that no longer exists.
    DestroyWindow(overlay);  // its thread ended mid-pairing
    assignKeyboardOverlayWindow = overlay;
    openViewer();
    // The log is cleared after opening, so only calls made while closing are checked. The stale
    // handle must be cleared without anything being logged.
    winsim::clearMisuseLog();

    ASSERT_TRUE(winsim::click(control(IDC_VIEWER_EXIT)));

    EXPECT_EQ(assignKeyboardOverlayWindow.load(), nullptr);
    EXPECT_TRUE(winsim::misuseLog().empty());
}

TEST_F(KeyboardAssignmentViewer, ADeviceChangeOnAnotherThreadRebuildsTheReport) {
    openViewer();
    // Keyboard C is now connected and window-assigned, as saved. The rebuilt report must show a
    // third slot and nothing pending.
    setDevices({{KEYBOARD_A, 1, true}, {KEYBOARD_B, 0, false}, {KEYBOARD_C, KEYBOARD_WINDOW_ASSIGNED, true}},
               {MOUSE_A, MOUSE_B}, {{KEYBOARD_A, MOUSE_B}, {KEYBOARD_C, "window"}});

    std::atomic<bool> done{false};
    std::thread rawInputThread([&done] {
        setKeyboardAssignmentInformation(viewKeyboardAssignmentsWindow);
        done = true;
    });
    // The call on the other thread returns only once this thread has handled the viewer's message.
    // Waiting in join without pumping would never finish.
    while (!done) {
        pumpMessages();  // the viewer's thread takes the text while the caller waits
        std::this_thread::yield();
    }
    rawInputThread.join();

    EXPECT_EQ(shownReport(), keyboardAssignmentReport());
    EXPECT_NE(shownReport().find("Keyboard (2):\r\n"), std::string::npos);
    EXPECT_NE(shownReport().find("There are currently no inactive (pending) keyboard assignments."),
              std::string::npos);
}

}  // namespace
