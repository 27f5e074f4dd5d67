// Pins when a window becomes the active (and foreground) window: when it is
// shown, when it is clicked, when the foreground window goes away, and which
// process may take the foreground under Windows' rules. Showing and clicking
// as Wine 8 does it (the smoke case wine.activation_as_winsim runs the same
// cases on Wine): a window shown with a command that activates is activated
// whatever its WS_EX_NOACTIVATE, and its thread takes the foreground when the
// foreground rules let it; SW_SHOWNOACTIVATE, SW_SHOWNA and SWP_NOACTIVATE
// leave the activation alone.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <winsim/desktop.h>

#include "input_test_support.h"

namespace {

// The raw-input receivers' and ghost pointers' extended style.
constexpr DWORD HIDDEN_EX_STYLE = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT |
                                  WS_EX_TOPMOST;
constexpr UINT IN_PLACE = SWP_NOMOVE | SWP_NOSIZE;

// What the windows of this process received, and how they answer a click.
std::mutex receivedMutex;
std::vector<std::pair<HWND, UINT>> ownReceived;

LRESULT CALLBACK ownWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MOUSEACTIVATE || message == WM_LBUTTONDOWN) {
        std::lock_guard<std::mutex> guard(receivedMutex);
        ownReceived.emplace_back(hwnd, message);
    }
    if (message == WM_MOUSEACTIVATE && GetWindowLongA(hwnd, GWL_USERDATA) != 0) {
        return GetWindowLongA(hwnd, GWL_USERDATA);
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND makeOwnWindow(DWORD style, DWORD exStyle, RECT rect = {-100, -100, -68, -68}) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = ownWindowProc;
    windowClass.lpszClassName = "ActivationTestWindow";
    RegisterClassA(&windowClass);  // later calls find it registered
    return CreateWindowExA(exStyle, "ActivationTestWindow", "own", style, rect.left, rect.top,
                           rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
}

HWND hiddenThen(const std::function<void(HWND)>& show) {
    const HWND window = makeOwnWindow(WS_POPUP, HIDDEN_EX_STYLE);
    show(window);
    return window;
}

HWND shownThen(const std::function<void(HWND)>& again) {
    const HWND window = makeOwnWindow(WS_POPUP, HIDDEN_EX_STYLE);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    again(window);
    return window;
}

struct ShowCase {
    std::string name;
    std::function<HWND()> show;  // on the calling thread; the window ends up visible
    bool activates;
};

const ShowCase SHOW_CASES[] = {
    {"CreatedVisible", [] { return makeOwnWindow(WS_POPUP | WS_VISIBLE, HIDDEN_EX_STYLE); }, true},
    {"CreatedVisibleActivatable",
     [] { return makeOwnWindow(WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW | WS_EX_TOPMOST); }, true},
    {"ShowNoActivate", [] { return hiddenThen([](HWND w) { ShowWindow(w, SW_SHOWNOACTIVATE); }); }, false},
    {"ShowNa", [] { return hiddenThen([](HWND w) { ShowWindow(w, SW_SHOWNA); }); }, false},
    {"Show", [] { return hiddenThen([](HWND w) { ShowWindow(w, SW_SHOW); }); }, true},
    {"ShowNormal", [] { return hiddenThen([](HWND w) { ShowWindow(w, SW_SHOWNORMAL); }); }, true},
    {"PositionShownWithoutActivation",
     [] {
         return hiddenThen(
             [](HWND w) { SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, IN_PLACE | SWP_SHOWWINDOW | SWP_NOACTIVATE); });
     },
     false},
    {"PositionShown",
     [] { return hiddenThen([](HWND w) { SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, IN_PLACE | SWP_SHOWWINDOW); }); },
     true},
    {"ShowWhenVisible", [] { return shownThen([](HWND w) { ShowWindow(w, SW_SHOW); }); }, false},
    {"ShowNormalWhenVisible", [] { return shownThen([](HWND w) { ShowWindow(w, SW_SHOWNORMAL); }); }, false},
    {"TopmostWithoutActivation",
     [] { return shownThen([](HWND w) { SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, IN_PLACE | SWP_NOACTIVATE); }); },
     false},
};

// A thread of this process with a window in front, as the settings window is.
struct OwnFront {
    std::thread thread;
    std::atomic<DWORD> threadId{0};
    std::atomic<HWND> window{nullptr};

    OwnFront() {
        thread = std::thread([this] {
            window = makeOwnWindow(WS_POPUP | WS_VISIBLE, 0, {200, 200, 600, 500});
            SetForegroundWindow(window);
            threadId = GetCurrentThreadId();
            MSG msg;
            while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
        });
        while (!threadId) std::this_thread::yield();
    }
    ~OwnFront() {
        PostThreadMessageA(threadId, WM_QUIT, 0, 0);
        thread.join();
    }
};

void PrintTo(const ShowCase& c, std::ostream* out) { *out << c.name; }

class ShownWindow : public testing::TestWithParam<ShowCase> {
protected:
    void TearDown() override { winsim::setStrictForeground(true); }
};

// Under Wine every program may take the foreground.
TEST_P(ShownWindow, TakesTheForegroundFromAnotherProgramOnlyWhenShowingActivates) {
    winsim::setStrictForeground(false);
    winsim::Program editor;
    const HWND front = editor.createWindow("Editor", "notes", {100, 100, 500, 400});
    ASSERT_EQ(winsim::foregroundWindow(), front);

    const HWND mine = GetParam().show();
    ASSERT_TRUE(winsim::windowInfo(mine).visible);
    EXPECT_EQ(winsim::foregroundWindow(), GetParam().activates ? mine : front);
    EXPECT_EQ(winsim::focusOf(editor.threadId()), GetParam().activates ? nullptr : front);
    DestroyWindow(mine);
    EXPECT_EQ(winsim::foregroundWindow(), front) << "the next window takes it back";
}

// Under the foreground rules another program's window keeps the foreground;
// showing still makes the window active in its own thread's queue.
TEST_P(ShownWindow, UnderTheForegroundRulesIsOnlyActiveInItsOwnQueue) {
    winsim::Program editor;
    const HWND front = editor.createWindow("Editor", "notes", {100, 100, 500, 400});
    const HWND mine = GetParam().show();
    EXPECT_EQ(winsim::foregroundWindow(), front);
    EXPECT_EQ(winsim::focusOf(editor.threadId()), front);
    EXPECT_EQ(GetActiveWindow(), GetParam().activates ? mine : nullptr);
    DestroyWindow(mine);
}

// The process that holds the foreground may move it between its windows.
TEST_P(ShownWindow, TakesTheForegroundFromAWindowOfItsOwnProcessWhenShowingActivates) {
    OwnFront settings;
    ASSERT_EQ(winsim::foregroundWindow(), settings.window.load());
    const HWND mine = GetParam().show();
    EXPECT_EQ(winsim::foregroundWindow(), GetParam().activates ? mine : settings.window.load());
    DestroyWindow(mine);
}

INSTANTIATE_TEST_SUITE_P(Ways, ShownWindow, testing::ValuesIn(SHOW_CASES),
                         [](const testing::TestParamInfo<ShowCase>& info) { return info.param.name; });

struct ClickCase {
    std::string name;
    LRESULT answer;  // to WM_MOUSEACTIVATE; 0: the default handling
    bool activated;
    bool clickArrives;
};

void PrintTo(const ClickCase& c, std::ostream* out) { *out << c.name; }

class ClickedWindow : public input_test::InputTest, public testing::WithParamInterface<ClickCase> {};

// A click asks the window first (WM_MOUSEACTIVATE, on its own thread).
TEST_P(ClickedWindow, IsActivatedUnlessItsAnswerDeclines) {
    const ClickCase& c = GetParam();
    winsim::Program editor;
    const HWND front = editor.createWindow("Editor", "notes", {0, 0, 300, 300});
    {
        std::lock_guard<std::mutex> guard(receivedMutex);
        ownReceived.clear();
    }
    const HWND mine = makeOwnWindow(WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, {400, 400, 800, 600});
    SetWindowLongA(mine, GWL_USERDATA, static_cast<LONG>(c.answer));
    ShowWindow(mine, SW_SHOWNOACTIVATE);
    const HANDLE mouse = winsim::addMouse("mouse");
    SetCursorPos(500, 500);
    winsim::mouseClick(mouse);  // this thread serves the question while the click goes through
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);

    EXPECT_EQ(winsim::foregroundWindow(), c.activated ? mine : front);
    std::vector<std::pair<HWND, UINT>> expected{{mine, WM_MOUSEACTIVATE}};
    if (c.clickArrives) expected.emplace_back(mine, WM_LBUTTONDOWN);
    std::lock_guard<std::mutex> guard(receivedMutex);
    EXPECT_EQ(ownReceived, expected);
    DestroyWindow(mine);
}

INSTANTIATE_TEST_SUITE_P(Answers, ClickedWindow,
                         testing::Values(ClickCase{"Default", 0, true, true},
                                         ClickCase{"ActivateAndEat", MA_ACTIVATEANDEAT, true, false},
                                         ClickCase{"NoActivate", MA_NOACTIVATE, false, true},
                                         ClickCase{"NoActivateAndEat", MA_NOACTIVATEANDEAT, false, false}),
                         [](const testing::TestParamInfo<ClickCase>& info) { return info.param.name; });

// ---- Which process may take the foreground ----

constexpr RECT MINE{300, 300, 700, 600};
constexpr POINT INSIDE_BOTH{400, 350};  // where the editor's window covers this process's

// With another program's topmost window in front, what lets this process
// bring its own (topmost) window to the front: Windows' foreground-lock rules.
struct RightCase {
    std::string name;
    std::function<void(winsim::Program& editor, winsim::Program& other, HWND mine)> before;
    bool mayTake;
};

void PrintTo(const RightCase& c, std::ostream* out) { *out << c.name; }

BOOL allowFrom(winsim::Program& program, DWORD processId) {
    return static_cast<BOOL>(program.run([processId] { return LRESULT{AllowSetForegroundWindow(processId)}; }));
}

const RightCase RIGHT_CASES[] = {
    {"NothingLetsIt", [](winsim::Program&, winsim::Program&, HWND) {}, false},
    {"TheForegroundProgramAllowsIt",
     [](winsim::Program& editor, winsim::Program&, HWND) { EXPECT_TRUE(allowFrom(editor, GetCurrentProcessId())); },
     true},
    {"TheForegroundProgramAllowsEveryProcess",
     [](winsim::Program& editor, winsim::Program&, HWND) { EXPECT_TRUE(allowFrom(editor, ASFW_ANY)); }, true},
    {"AProgramInTheBackCannotAllowIt",
     [](winsim::Program&, winsim::Program& other, HWND) {
         EXPECT_FALSE(allowFrom(other, GetCurrentProcessId()));
         EXPECT_EQ(other.run([] { return LRESULT{static_cast<LONG>(GetLastError())}; }), ERROR_ACCESS_DENIED);
     },
     false},
    {"AProgramTheUserJustStartedAllowsIt",
     [](winsim::Program&, winsim::Program& other, HWND) {
         other.startedByUser();
         EXPECT_TRUE(allowFrom(other, GetCurrentProcessId()));
     },
     true},
    {"ALaterAllowanceForAnotherEndsIt",
     [](winsim::Program& editor, winsim::Program& other, HWND) {
         allowFrom(editor, GetCurrentProcessId());
         allowFrom(editor, other.processId());
     },
     false},
    {"TheUsersNextKeyElsewhereEndsIt",
     [](winsim::Program& editor, winsim::Program&, HWND) {
         allowFrom(editor, GetCurrentProcessId());
         winsim::keyPress(winsim::addKeyboard("keyboard"), 'A');  // reaches the editor, in front
     },
     false},
    {"TheUsersPressOnItsWindow",
     [](winsim::Program&, winsim::Program&, HWND mine) {
         SetWindowLongA(mine, GWL_USERDATA, MA_NOACTIVATE);  // the press itself activates nothing
         SetCursorPos(MINE.right - 10, MINE.bottom - 10);
         winsim::mouseClick(winsim::addMouse("mouse"));
     },
     true},
    {"TheUsersClickOnItsNotificationIcon",
     [](winsim::Program&, winsim::Program&, HWND mine) {
         NOTIFYICONDATAA icon{};
         icon.cbSize = sizeof icon;
         icon.hWnd = mine;
         icon.uID = 1;
         icon.uFlags = NIF_MESSAGE;
         icon.uCallbackMessage = WM_APP;
         ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &icon));
         ASSERT_TRUE(winsim::clickTrayIcon(mine, 1, WM_LBUTTONDOWN));
         Shell_NotifyIconA(NIM_DELETE, &icon);
     },
     true},
};

class ForegroundRight : public input_test::InputTest, public testing::WithParamInterface<RightCase> {};

TEST_P(ForegroundRight, DecidesWhetherTheWindowComesToTheFrontAboveAnotherTopmostOne) {
    winsim::Program editor;
    winsim::Program other;
    const HWND front = editor.createWindow("Editor", "notes", {100, 100, 500, 400},
                                           WS_OVERLAPPEDWINDOW | WS_VISIBLE, WS_EX_TOPMOST);
    const HWND mine = makeOwnWindow(WS_POPUP, WS_EX_TOPMOST, MINE);
    ShowWindow(mine, SW_SHOWNOACTIVATE);
    editor.run([front] { return LRESULT{SetForegroundWindow(front)}; });  // above this process's window again
    ASSERT_EQ(winsim::windowAt(INSIDE_BOTH), front);

    GetParam().before(editor, other, mine);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    ASSERT_EQ(winsim::foregroundWindow(), front);
    EXPECT_EQ(winsim::mayTakeForeground(GetCurrentProcessId()), GetParam().mayTake);
    EXPECT_EQ(SetForegroundWindow(mine) != FALSE, GetParam().mayTake);
    EXPECT_EQ(winsim::foregroundWindow(), GetParam().mayTake ? mine : front);
    EXPECT_EQ(winsim::windowAt(INSIDE_BOTH), GetParam().mayTake ? mine : front);
    DestroyWindow(mine);
}

INSTANTIATE_TEST_SUITE_P(Rules, ForegroundRight, testing::ValuesIn(RIGHT_CASES),
                         [](const testing::TestParamInfo<RightCase>& info) { return info.param.name; });

// Under Wine every process may take the foreground and pass it on.
TEST(ForegroundRightUnderWine, AnyProgramMayAllowAnother) {
    winsim::setStrictForeground(false);
    winsim::Program editor;
    winsim::Program other;
    editor.createWindow("Editor", "notes", {100, 100, 500, 400});
    EXPECT_TRUE(allowFrom(other, GetCurrentProcessId()));
    EXPECT_TRUE(winsim::mayTakeForeground(other.processId()));
    winsim::setStrictForeground(true);
}

// A minimised window that its program restores comes back in its place, and
// to the front when its program may take the foreground.
TEST(MinimisedWindow, RestoredComesBackAndToTheFrontOnlyWhenAllowed) {
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "allowed" : "not allowed");
        winsim::Program editor;
        const HWND front = editor.createWindow("Editor", "notes", {100, 100, 500, 400});
        const HWND mine = makeOwnWindow(WS_OVERLAPPEDWINDOW, 0, MINE);
        ShowWindow(mine, SW_SHOWNOACTIVATE);
        ShowWindow(mine, SW_MINIMIZE);
        ASSERT_TRUE(IsIconic(mine));
        if (allowed) {
            allowFrom(editor, GetCurrentProcessId());
        }
        ShowWindow(mine, SW_RESTORE);
        const winsim::WindowInfo info = winsim::windowInfo(mine);
        EXPECT_FALSE(info.minimized);
        EXPECT_TRUE(info.visible);
        EXPECT_TRUE(info.rect.left == MINE.left && info.rect.top == MINE.top && info.rect.right == MINE.right &&
                    info.rect.bottom == MINE.bottom);
        EXPECT_EQ(winsim::foregroundWindow(), allowed ? mine : front);
        EXPECT_EQ(GetActiveWindow(), mine) << "active in its own queue either way";
        DestroyWindow(mine);
    }
}

// Hidden or destroyed, the foreground window hands the activation to the next
// window in the Z order that can take it; never to a WS_EX_NOACTIVATE one.
TEST(ForegroundWindowGoing, TheNextActivatableWindowTakesOver) {
    winsim::setStrictForeground(false);
    winsim::Program editor;
    const HWND back = editor.createWindow("Editor", "notes", {100, 100, 500, 400});
    const HWND receiver = makeOwnWindow(WS_POPUP, HIDDEN_EX_STYLE);
    ShowWindow(receiver, SW_SHOWNOACTIVATE);
    for (const bool destroy : {false, true}) {
        const HWND front = makeOwnWindow(WS_POPUP | WS_VISIBLE, 0, {200, 200, 600, 500});
        ASSERT_EQ(winsim::foregroundWindow(), front);
        if (destroy) {
            DestroyWindow(front);
        } else {
            ShowWindow(front, SW_HIDE);
        }
        EXPECT_EQ(winsim::foregroundWindow(), back) << (destroy ? "destroyed" : "hidden");
        EXPECT_EQ(GetActiveWindow(), nullptr);
        if (!destroy) {
            DestroyWindow(front);
        }
    }
    DestroyWindow(receiver);
    winsim::setStrictForeground(true);
}

}  // namespace
