// Pins the shell: tray icon add/modify/delete semantics, clicks on the icon
// and the shell's restart, popup menus that post their choice after they
// return (and keep their thread pumping while open), message boxes and
// ShellExecute.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <winsim/desktop.h>

#include "../src/display_internal.h"

namespace {

// WM_USER + 1 keeps the tray callback clear of the system's message numbers.
constexpr UINT kTrayCallback = WM_USER + 1;

class Shell : public ::testing::Test {
protected:
    HWND tray = nullptr;
    void SetUp() override {
        // The tests expect counts of their own only, such as three menu calls and one ShellExecute
        // entry, so display state left by earlier tests is reset first.
        winsim::resetDisplay();
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "ShellTestTray";
        RegisterClassA(&wc);
        // A hidden popup that receives the tray callbacks and the posted WM_COMMANDs; nextMessage
        // reads only this window's queue.
        tray = CreateWindowExA(0, "ShellTestTray", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(tray);
    }
    void TearDown() override { DestroyWindow(tray); }
    // The window and uID together identify the icon; uFlags says which of the other fields the
    // shell reads.
    NOTIFYICONDATAA iconData(const char* tip) const {
        NOTIFYICONDATAA nid{};
        nid.cbSize = sizeof nid;
        nid.hWnd = tray;
        nid.uID = 1;
        nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        nid.uCallbackMessage = kTrayCallback;
        // Resource id 101 is what imageInfo later reports for the added icon.
        nid.hIcon = LoadIconA(reinterpret_cast<HINSTANCE>(1), MAKEINTRESOURCEA(101));
        // The tip must fit in szTip including its terminator; the callers pass short literals.
        std::strcpy(nid.szTip, tip);
        return nid;
    }
    // Does not block: false means nothing is queued for the tray, which is how the tests prove
    // that nothing was posted.
    bool nextMessage(MSG* msg) const { return PeekMessageA(msg, tray, 0, 0, PM_REMOVE); }
};

TEST_F(Shell, AnIconIsAddedOncePerWindowAndIdAndDeletedOnlyWhenPresent) {
    NOTIFYICONDATAA nid = iconData("Quorvane");
    // Delete and modify fail while the icon is absent, and a second add with the same window and
    // id fails.
    EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &nid));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &nid));
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &nid));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &nid));

    auto icons = winsim::trayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].tip, "Quorvane");
    EXPECT_EQ(icons[0].callbackMessage, kTrayCallback);
    EXPECT_EQ(winsim::imageInfo(icons[0].icon).id, 101);

    NOTIFYICONDATAA paused = iconData("Quorvane (paused)");
    // With NIF_TIP alone, modify changes only the tip.
    paused.uFlags = NIF_TIP;
    ASSERT_TRUE(Shell_NotifyIconA(NIM_MODIFY, &paused));
    EXPECT_EQ(winsim::trayIcons()[0].tip, "Quorvane (paused)");
    // A cbSize that does not match the structure makes the call fail.
    paused.cbSize = 100;
    EXPECT_FALSE(Shell_NotifyIconA(NIM_MODIFY, &paused));

    EXPECT_TRUE(Shell_NotifyIconA(NIM_DELETE, &nid));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_DELETE, &nid));
    EXPECT_TRUE(winsim::trayIcons().empty());
}

TEST_F(Shell, ClicksPostTheCallbackAndARestartEmptiesTheTrayAndAnnouncesIt) {
    NOTIFYICONDATAA nid = iconData("Quorvane");
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &nid));
    // A right click posts the button-down and then the button-up message: wParam carries the
    // icon's uID, lParam the mouse message. Id 2 was never added, so clicking it fails.
    ASSERT_TRUE(winsim::clickTrayIcon(tray, 1, WM_RBUTTONDOWN));
    MSG msg;
    ASSERT_TRUE(nextMessage(&msg));
    EXPECT_EQ(msg.message, kTrayCallback);
    EXPECT_EQ(msg.wParam, 1u);
    EXPECT_EQ(msg.lParam, WM_RBUTTONDOWN);
    ASSERT_TRUE(nextMessage(&msg));
    EXPECT_EQ(msg.lParam, WM_RBUTTONUP);
    EXPECT_FALSE(winsim::clickTrayIcon(tray, 2));

    // A restart drops every icon and sends the registered TaskbarCreated message even to hidden
    // windows, after which the icon can be added again.
    winsim::restartShell();
    EXPECT_TRUE(winsim::trayIcons().empty());
    ASSERT_TRUE(nextMessage(&msg));  // hidden windows hear it too
    EXPECT_EQ(msg.message, RegisterWindowMessageA("TaskbarCreated"));
    EXPECT_TRUE(Shell_NotifyIconA(NIM_ADD, &nid));
}

// Four items including the separator; 4 is grayed and cannot be chosen.
HMENU trayMenu() {
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 2, "Settings");
    AppendMenuA(menu, MF_STRING | MF_GRAYED, 4, "About");
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, 3, "Exit");
    return menu;
}

TEST_F(Shell, TrackPopupMenuPostsTheChosenCommandAfterItReturns) {
    HMENU menu = trayMenu();
    // One queued choice is used per call, in order. Choice 3 is posted as WM_COMMAND after the
    // call returns. The grayed 4 dismisses the menu with nothing posted, though the call still
    // returns true. With TPM_RETURNCMD, 2 is returned and not posted.
    winsim::queueMenuChoice(3);
    winsim::queueMenuChoice(4);  // grayed: the menu is dismissed
    winsim::queueMenuChoice(2);
    ASSERT_TRUE(TrackPopupMenu(menu, TPM_BOTTOMALIGN, 100, 200, 0, tray, nullptr));
    MSG msg;
    ASSERT_TRUE(nextMessage(&msg));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_COMMAND));
    EXPECT_EQ(LOWORD(msg.wParam), 3);
    EXPECT_EQ(msg.lParam, 0);

    EXPECT_TRUE(TrackPopupMenu(menu, TPM_BOTTOMALIGN, 100, 200, 0, tray, nullptr));
    EXPECT_FALSE(nextMessage(&msg));
    EXPECT_EQ(TrackPopupMenu(menu, TPM_RETURNCMD, 0, 0, 0, tray, nullptr), 2);
    EXPECT_FALSE(nextMessage(&msg));

    // Each call is recorded with its items, point, whether the owner was in the foreground, and
    // the choice, which is 0 when the menu was dismissed.
    auto calls = winsim::menuCalls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].items.size(), 4u);
    EXPECT_EQ(calls[0].items[3].text, "Exit");
    EXPECT_EQ(calls[0].pt.y, 200);
    EXPECT_FALSE(calls[0].ownerWasForeground);
    EXPECT_EQ(calls[1].chosen, 0u);
    EXPECT_TRUE(DestroyMenu(menu));
    // The handle is gone after the first destroy, so the second fails.
    EXPECT_FALSE(DestroyMenu(menu));
}

TEST_F(Shell, AnOpenMenuKeepsItsThreadServingMessagesUntilAnswered) {
    std::atomic<int> served{0};
    std::atomic<HWND> owner{nullptr};
    std::atomic<BOOL> tracked{FALSE};
    std::thread menuThread([&] {
        WNDCLASSA wc{};
        // A lambda without captures converts to a window procedure. Its reply of 42 tells the main
        // thread that this thread served the send.
        wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_APP) return 42;
            return DefWindowProcA(h, m, w, l);
        };
        wc.lpszClassName = "ShellMenuOwner";
        RegisterClassA(&wc);
        owner = CreateWindowExA(0, "ShellMenuOwner", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        // kStayOpen keeps the menu open until answerMenu is called, instead of taking a queued
        // choice.
        winsim::queueMenuChoice(winsim::kStayOpen);
        HMENU menu = trayMenu();
        tracked = TrackPopupMenu(menu, 0, 0, 0, 0, owner, nullptr);
        DestroyMenu(menu);
        MSG msg;
        // Drains the WM_COMMAND that the menu posted after TrackPopupMenu returned.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            if (msg.message == WM_COMMAND) served = LOWORD(msg.wParam);
    });
    while (!winsim::detail::menuActive()) std::this_thread::yield();
    // SendMessage waits for the owning thread, which is inside TrackPopupMenu, so the reply of 42
    // shows that the menu loop serves sent messages.
    EXPECT_EQ(SendMessageA(owner, WM_APP, 0, 0), 42);  // served inside the menu's loop
    // The answer succeeds only while a menu is open; once the menu thread has finished, the second
    // answer fails.
    EXPECT_TRUE(winsim::answerMenu(2));
    menuThread.join();
    EXPECT_TRUE(tracked);
    EXPECT_EQ(served.load(), 2);
    EXPECT_FALSE(winsim::answerMenu(2));
}

TEST_F(Shell, MessageBoxesAnswerAsPresetAndAreLogged) {
    // With no answer queued, MB_OK answers IDOK and MB_YESNO answers IDNO; the queued IDYES
    // answers the box that follows.
    EXPECT_EQ(MessageBoxA(nullptr, "Done.", "Quorvane", MB_OK | MB_ICONINFORMATION | MB_TOPMOST), IDOK);
    EXPECT_EQ(MessageBoxA(nullptr, "Erase all?", "Quorvane", MB_YESNO | MB_TOPMOST), IDNO);
    winsim::queueMessageBoxAnswer(IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "Erase all?", "Quorvane", MB_YESNO | MB_TOPMOST), IDYES);
    // Each box is logged with its text, type flags, answer and calling thread.
    auto boxes = winsim::messageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].text, "Erase all?");
    EXPECT_EQ(boxes[1].type, static_cast<UINT>(MB_YESNO | MB_TOPMOST));
    EXPECT_EQ(boxes[2].answer, IDYES);
    EXPECT_EQ(boxes[2].threadId, GetCurrentThreadId());

    auto started = reinterpret_cast<uintptr_t>(ShellExecuteA(nullptr, nullptr, "https://example.org", nullptr,
                                                             nullptr, SW_SHOW));
    // ShellExecute reports success with a value greater than 32, and the call is recorded in
    // shellExecuteLog.
    EXPECT_GT(started, 32u);
    ASSERT_EQ(winsim::shellExecuteLog().size(), 1u);
    EXPECT_EQ(winsim::shellExecuteLog()[0].file, "https://example.org");
}

}  // namespace
