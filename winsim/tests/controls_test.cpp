// Pins the standard controls: check boxes toggle and notify on a click but
// not on BM_SETCHECK, combo box notifications and selection, static
// notifications and click-through, edit text, and the tooltip class that
// exists only after InitCommonControlsEx.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <winsim/desktop.h>

namespace {

// One WM_COMMAND as the parent received it: the control id from LOWORD(wParam), the notification
// code from HIWORD(wParam) and the sending control's handle from lParam.
struct Command {
    int id;
    int code;
    HWND control;
};
// These records are globals because parentProc is a plain window procedure with nowhere else to
// put them. SetUp clears both, so each test starts with none.
std::vector<Command> commands;
// Holds only the WM_LBUTTONDOWN messages that reach the parent. The static test uses it to show
// that a click on a static without SS_NOTIFY passes through to the parent.
std::vector<UINT> parentMouse;

LRESULT CALLBACK parentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_COMMAND:
        commands.push_back({LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)});
        return 0;
    case WM_LBUTTONDOWN: parentMouse.push_back(msg); return 0;
    // Sets blue text and a transparent background on the DC the static passes in, then returns the
    // stock null brush. The static test reads these settings back from what the link draws.
    case WM_CTLCOLORSTATIC:
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 255));
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
}

class Controls : public ::testing::Test {
protected:
    HWND parent = nullptr;
    void SetUp() override {
        // The records are cleared and the display reset before the parent exists, so nothing from
        // an earlier test is left in them.
        commands.clear();
        parentMouse.clear();
        winsim::resetDisplay();
        WNDCLASSA wc{};
        wc.lpfnWndProc = parentProc;
        wc.lpszClassName = "ControlsParent";
        RegisterClassA(&wc);
        parent = CreateWindowExA(0, "ControlsParent", "parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 300,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(parent);
    }
    // The tooltip test destroys the parent itself and sets it to nullptr, so in that test TearDown
    // is handed a null handle.
    void TearDown() override { DestroyWindow(parent); }
    // Every control is created at 10,10 with size 100x20, so the controls of one test overlap;
    // clicks target them by handle. The id travels in the HMENU argument, as child windows
    // require.
    HWND child(const char* cls, const char* text, DWORD style, int id) {
        return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, 10, 10, 100, 20, parent,
                               reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), nullptr, nullptr);
    }
};

TEST_F(Controls, ACheckBoxTogglesThenNotifiesOnAClickButNotOnSetCheck) {
    HWND box = child("BUTTON", "Enable", BS_AUTOCHECKBOX, 8);
    ASSERT_TRUE(box);
    // BM_SETCHECK changes the state, and the empty record below shows it sends no notification.
    SendMessageA(box, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(commands.empty());

    // A click on an auto check box toggles it from checked to unchecked and sends exactly one
    // BN_CLICKED, carrying id 8 and the box's own handle.
    ASSERT_TRUE(winsim::click(box));
    EXPECT_EQ(SendMessageA(box, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].id, 8);
    EXPECT_EQ(commands[0].code, BN_CLICKED);
    EXPECT_EQ(commands[0].control, box);

    // Once the box is disabled, click reports failure and no further notification is added.
    EnableWindow(box, FALSE);
    EXPECT_FALSE(winsim::click(box));
    EXPECT_EQ(commands.size(), 1u);

    // The class name is given in lower case, so it is matched regardless of case. A push button
    // answers 0 to BM_GETCHECK.
    HWND push = child("button", "Save and Close", BS_PUSHBUTTON, 5);
    ASSERT_TRUE(winsim::click(push));
    EXPECT_EQ(commands.back().id, 5);
    EXPECT_EQ(SendMessageA(push, BM_GETCHECK, 0, 0), 0);
}

TEST_F(Controls, ComboSelectionIsSilentByMessageAndNotifiesWhenTheUserPicks) {
    HWND combo = child("combobox", "", CBS_DROPDOWNLIST, 6);
    for (const char* item : {"None.", "Alt + A", "Alt + B"})
        EXPECT_GE(SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item)), 0);
    // Nothing is selected until a selection is set, so CB_GETCURSEL gives CB_ERR.
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 2, 0), 2);
    // With three items the valid indexes are 0 to 2. Index 7 fails with CB_ERR and also clears the
    // earlier selection of 2, as the next check shows.
    EXPECT_EQ(SendMessageA(combo, CB_SETCURSEL, 7, 0), CB_ERR);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), CB_ERR);
    EXPECT_TRUE(commands.empty());

    // A user pick sends six notifications in this exact order, selects item 1 and sets the combo's
    // text to that item. None of the earlier messages sent any.
    ASSERT_TRUE(winsim::selectComboItem(combo, 1));
    std::vector<int> codes;
    for (const auto& c : commands) codes.push_back(c.code);
    EXPECT_EQ(codes, (std::vector<int>{CBN_SETFOCUS, CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK, CBN_CLOSEUP,
                                       CBN_KILLFOCUS}));
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
    char text[32];
    GetWindowTextA(combo, text, sizeof text);
    EXPECT_STREQ(text, "Alt + A");
    // Index 3 is one past the last item, so the simulated pick fails.
    EXPECT_FALSE(winsim::selectComboItem(combo, 3));
}

TEST_F(Controls, StaticsNotifyOnlyWithSsNotifyAndOtherwiseLetTheClickThrough) {
    // With SS_NOTIFY, a double click sends two notifications: STN_CLICKED first, then STN_DBLCLK.
    HWND link = child("static", "example.org", SS_RIGHT | SS_NOTIFY, 21);
    HWND label = child("STATIC", "Active Status:", SS_LEFT, 102);
    ASSERT_TRUE(winsim::doubleClick(link));
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].code, STN_CLICKED);
    EXPECT_EQ(commands[1].code, STN_DBLCLK);

    // Without SS_NOTIFY the label sends no command. The parent gets the button-down message
    // instead.
    ASSERT_TRUE(winsim::click(label));
    EXPECT_EQ(commands.size(), 2u);
    EXPECT_EQ(parentMouse, (std::vector<UINT>{WM_LBUTTONDOWN}));

    // The control paints with the colours its parent chose.
    InvalidateRect(link, nullptr, TRUE);
    // Painting happens inside UpdateWindow. textDrawn then gives the text drawn into the link,
    // with the colour and background mode in force for each piece; the last piece is checked.
    UpdateWindow(link);
    auto drawn = winsim::textDrawn(link);
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.back().text, "example.org");
    EXPECT_EQ(drawn.back().textColor, RGB(0, 0, 255));
    EXPECT_EQ(drawn.back().bkMode, TRANSPARENT);
}

TEST_F(Controls, EditKeepsTheWholeTextWithItsLineEnds) {
    HWND edit = child("EDIT", "", ES_MULTILINE | ES_READONLY | WS_VSCROLL, 0);
    std::string report;
    // Each line is 23 to 26 characters (for example "keyboard 0 -> mouse 0\r\n" is 23), so 2000 of
    // them come to well over the 40000 the next line asserts.
    for (int i = 0; i < 2000; ++i) report += "keyboard " + std::to_string(i) + " -> mouse 0\r\n";
    ASSERT_GT(report.size(), 40000u);
    ASSERT_TRUE(SetWindowTextA(edit, report.c_str()));
    // The buffer has one byte more than the text for the terminator. GetWindowTextA's result
    // counts the characters without it.
    std::vector<char> back(report.size() + 1);
    EXPECT_EQ(GetWindowTextA(edit, back.data(), static_cast<int>(back.size())), static_cast<int>(report.size()));
    EXPECT_EQ(std::string(back.data()), report);
    EXPECT_TRUE(commands.empty());  // a multi-line edit does not report its program's text

    winsim::typeText(edit, "x");  // read-only: typing changes nothing
    EXPECT_EQ(GetWindowTextLengthA(edit), static_cast<int>(report.size()));
}

TEST_F(Controls, TooltipsExistOnlyAfterInitCommonControlsAndCheckTheToolSize) {
    // After this call the class does not exist, so the creation below returns null.
    UnregisterClassA("tooltips_class32", nullptr);  // as in a process that never asked for it
    EXPECT_EQ(CreateWindowExA(WS_EX_TOPMOST, "tooltips_class32", nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, nullptr, nullptr),
              nullptr);
    // A dwSize one byte short is rejected. Only the exact structure size registers the class.
    INITCOMMONCONTROLSEX icc{sizeof icc - 1, ICC_WIN95_CLASSES};
    EXPECT_FALSE(InitCommonControlsEx(&icc));
    icc.dwSize = sizeof icc;
    ASSERT_TRUE(InitCommonControlsEx(&icc));
    HWND tip = CreateWindowExA(WS_EX_TOPMOST, "tooltips_class32", nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent, nullptr, nullptr,
                               nullptr);
    ASSERT_TRUE(tip);
    HWND icon = child("STATIC", "", SS_ICON | SS_NOTIFY, 11);

    // The text is a writable array because lpszText is a non-const LPSTR.
    char help[] = "Help text\nsecond line";
    TTTOOLINFOA ti{};
    ti.uFlags = TTF_SUBCLASS;
    ti.hwnd = icon;
    ti.lpszText = help;
    // A cbSize four bytes too large is rejected. The exact size is also rejected while
    // setCommonControlsV5 is on, and is accepted only once it is switched off.
    ti.cbSize = sizeof ti + 4;
    EXPECT_FALSE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
    winsim::setCommonControlsV5(true);
    ti.cbSize = sizeof ti;
    EXPECT_FALSE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
    winsim::setCommonControlsV5(false);
    EXPECT_TRUE(SendMessageA(tip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti)));
    // The maximum width of 300 and the two delays set here are read back through tooltipInfo
    // below.
    SendMessageA(tip, TTM_SETMAXTIPWIDTH, 0, 300);
    SendMessageA(tip, TTM_SETDELAYTIME, TTDT_AUTOPOP, 32000);
    SendMessageA(tip, TTM_SETDELAYTIME, TTDT_INITIAL, 100);

    // hoverTip gives the tool's whole text, with the embedded newline kept.
    EXPECT_EQ(winsim::hoverTip(icon), "Help text\nsecond line");
    auto info = winsim::tooltipInfo(tip);
    EXPECT_EQ(info.maxTipWidth, 300);
    EXPECT_EQ(info.delays[TTDT_AUTOPOP], 32000);
    EXPECT_EQ(info.delays[TTDT_INITIAL], 100);

    DestroyWindow(parent);  // the tooltip goes with its owner
    // Clearing the handle turns TearDown's DestroyWindow into a call on null.
    parent = nullptr;
    EXPECT_FALSE(IsWindow(tip));
    // With the tooltip gone, hovering the icon gives an empty string.
    EXPECT_EQ(winsim::hoverTip(icon), "");
}

TEST_F(Controls, ClicksRunOnTheControlsOwnThread) {
    // These are atomics because the owner thread writes them and the test thread reads them.
    std::atomic<HWND> box{nullptr};
    std::atomic<DWORD> clickedOn{0};
    std::atomic<DWORD> tid{0};
    std::thread owner([&] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            // The notification posts a quit whose exit code is the thread that handled it. That
            // ends the owner's loop, and msg.wParam then carries the id compared below.
            if (m == WM_COMMAND) PostQuitMessage(static_cast<int>(GetCurrentThreadId()));
            return DefWindowProcA(h, m, w, l);
        };
        wc.lpszClassName = "ControlsOtherThread";
        RegisterClassA(&wc);
        HWND p = CreateWindowExA(0, "ControlsOtherThread", "", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr, nullptr,
                                 nullptr, nullptr);
        box = CreateWindowExA(0, "BUTTON", "x", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 0, 0, 20, 20, p,
                              reinterpret_cast<HMENU>(3), nullptr, nullptr);
        tid = GetCurrentThreadId();
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
        clickedOn = static_cast<DWORD>(msg.wParam);
    });
    while (!tid) std::this_thread::yield();
    // The click is issued from the test thread, but its WM_COMMAND is handled on the owner's
    // thread.
    EXPECT_TRUE(winsim::click(box));
    owner.join();
    EXPECT_EQ(clickedOn.load(), tid.load());
    // The owner thread has exited, and its windows went with it.
    EXPECT_FALSE(IsWindow(box));  // gone with its thread
}

}  // namespace
