// qvfocus: activation and keyboard focus on the Wine desktop, for the smoke
// tests.
//   qvfocus foreign TITLE MS [topmost]
//                                a window of another program, titled TITLE,
//                                in front for MS (in the topmost band when
//                                asked); prints "front" once it is
//                                the foreground window with the focus, then
//                                "foreground CLASS" whenever another window
//                                takes the foreground, "focus lost" when
//                                its own window loses the keyboard focus and
//                                "key XX" for each key pressed on it (the
//                                virtual key in hex)
//   qvfocus activation TITLE     with the window titled TITLE (another
//                                program's) in front, shows windows of this
//                                process in the ways the simulated desktop's
//                                activation tests do; prints "NAME activates"
//                                or "NAME stays" for each
//   qvfocus click-declined MS    shows a window at 600,600 (200 x 100) that
//                                answers WM_MOUSEACTIVATE with MA_NOACTIVATE;
//                                prints "ready", then, on the first click on
//                                it within MS, "clicked: activates" or
//                                "clicked: stays"
// Exit code 0 when the probe ran, 1 when its condition failed (no front
// window, no click), 2 wrong usage.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

namespace {

constexpr DWORD POLL_MS = 10;
constexpr DWORD SETTLE_MS = 300;
constexpr DWORD FRONT_TIMEOUT_MS = 5000;

// The raw-input receivers' and ghost pointers' extended style.
constexpr DWORD HIDDEN_EX_STYLE =
    WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST;
constexpr UINT IN_PLACE = SWP_NOMOVE | SWP_NOSIZE;

void say(const char* format, const std::string& text = "") {
    std::printf(format, text.c_str());
    std::printf("\n");
    std::fflush(stdout);
}

void pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Pumps for `ms`, or until `done` holds; returns done().
bool pumpFor(DWORD ms, const std::function<bool()>& done = [] { return false; }) {
    const DWORD start = GetTickCount();
    for (;;) {
        pump();
        if (done()) return true;
        if (GetTickCount() - start >= ms) return false;
        Sleep(POLL_MS);
    }
}

std::string classOf(HWND window) {
    char name[256] = "";
    if (window == nullptr || GetClassNameA(window, name, sizeof name) == 0) return "(none)";
    return name;
}

HWND makeWindow(const char* className, WNDPROC procedure, DWORD exStyle, DWORD style, RECT rect,
                const char* title = "") {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = className;
    RegisterClassA(&windowClass);  // a second window of the class finds it registered
    return CreateWindowExA(exStyle, className, title, style, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, nullptr, nullptr, windowClass.hInstance, nullptr);
}

// ---- foreign ----

LRESULT CALLBACK ForeignProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KILLFOCUS) say("focus lost");
    if (message == WM_KEYDOWN) {
        char key[8];
        std::snprintf(key, sizeof key, "%02X", static_cast<unsigned>(wParam));
        say("key %s", key);
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

int runForeign(const char* title, DWORD ms, bool topmost) {
    const HWND window = makeWindow("QuorvaneProbeForeign", ForeignProc, topmost ? WS_EX_TOPMOST : 0,
                                   WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 500, 400}, title);
    if (window == nullptr) return 1;
    SetForegroundWindow(window);
    if (!pumpFor(FRONT_TIMEOUT_MS, [window] { return GetForegroundWindow() == window && GetFocus() == window; })) {
        return 1;
    }
    say("front");
    HWND seen = window;
    pumpFor(ms, [&seen] {
        const HWND now = GetForegroundWindow();
        if (now != seen) {
            seen = now;
            say("foreground %s", classOf(now));
        }
        return false;
    });
    return 0;
}

// ---- activation ----

HWND hiddenThen(const std::function<void(HWND)>& show) {
    const HWND window = makeWindow("QuorvaneProbeShown", DefWindowProcA, HIDDEN_EX_STYLE, WS_POPUP,
                                   {-100, -100, -68, -68});
    show(window);
    return window;
}

HWND shownThen(const std::function<void(HWND)>& again) {
    return hiddenThen([&again](HWND window) {
        ShowWindow(window, SW_SHOWNOACTIVATE);
        again(window);
    });
}

struct ShowCase {
    const char* name;
    std::function<HWND()> show;
};

// The same cases, in the same order, as the simulated desktop's tests.
const ShowCase SHOW_CASES[] = {
    {"CreatedVisible",
     [] {
         return makeWindow("QuorvaneProbeShown", DefWindowProcA, HIDDEN_EX_STYLE, WS_POPUP | WS_VISIBLE,
                           {-100, -100, -68, -68});
     }},
    {"CreatedVisibleActivatable",
     [] {
         return makeWindow("QuorvaneProbeShown", DefWindowProcA, WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                           WS_POPUP | WS_VISIBLE, {-100, -100, -68, -68});
     }},
    {"ShowNoActivate", [] { return hiddenThen([](HWND w) { ShowWindow(w, SW_SHOWNOACTIVATE); }); }},
    {"ShowNa", [] { return hiddenThen([](HWND w) { ShowWindow(w, SW_SHOWNA); }); }},
    {"Show", [] { return hiddenThen([](HWND w) { ShowWindow(w, SW_SHOW); }); }},
    {"ShowNormal", [] { return hiddenThen([](HWND w) { ShowWindow(w, SW_SHOWNORMAL); }); }},
    {"PositionShownWithoutActivation",
     [] {
         return hiddenThen(
             [](HWND w) { SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, IN_PLACE | SWP_SHOWWINDOW | SWP_NOACTIVATE); });
     }},
    {"PositionShown",
     [] { return hiddenThen([](HWND w) { SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, IN_PLACE | SWP_SHOWWINDOW); }); }},
    {"ShowWhenVisible", [] { return shownThen([](HWND w) { ShowWindow(w, SW_SHOW); }); }},
    {"ShowNormalWhenVisible", [] { return shownThen([](HWND w) { ShowWindow(w, SW_SHOWNORMAL); }); }},
    {"TopmostWithoutActivation",
     [] { return shownThen([](HWND w) { SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, IN_PLACE | SWP_NOACTIVATE); }); }},
};

bool foreignInFront(HWND foreign) {
    SetForegroundWindow(foreign);
    return pumpFor(FRONT_TIMEOUT_MS, [foreign] { return GetForegroundWindow() == foreign; });
}

int runActivation(const char* title) {
    const HWND foreign = FindWindowA(nullptr, title);
    if (foreign == nullptr) return 1;
    for (const ShowCase& c : SHOW_CASES) {
        if (!foreignInFront(foreign)) return 1;
        const HWND mine = c.show();
        pumpFor(SETTLE_MS);
        std::printf("%s %s\n", c.name, GetForegroundWindow() == mine ? "activates" : "stays");
        std::fflush(stdout);
        DestroyWindow(mine);
    }
    return 0;
}

// ---- click-declined ----

bool clicked = false;

LRESULT CALLBACK DecliningProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    if (message == WM_LBUTTONDOWN) clicked = true;
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

int runClickDeclined(DWORD ms) {
    const HWND window = makeWindow("QuorvaneProbeDeclining", DecliningProc, WS_EX_TOOLWINDOW | WS_EX_TOPMOST,
                                   WS_POPUP, {600, 600, 800, 700});
    if (window == nullptr) return 1;
    ShowWindow(window, SW_SHOWNOACTIVATE);
    pumpFor(SETTLE_MS);
    say("ready");
    if (!pumpFor(ms, [] { return clicked; })) return 1;
    pumpFor(SETTLE_MS);
    say("clicked: %s", GetForegroundWindow() == window ? "activates" : "stays");
    return 0;
}

DWORD msArg(int argc, char** argv, int index) {
    return index < argc ? static_cast<DWORD>(std::strtoul(argv[index], nullptr, 10)) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "foreign" && argc >= 3) {
        return runForeign(argv[2], msArg(argc, argv, 3), argc > 4 && std::strcmp(argv[4], "topmost") == 0);
    }
    if (command == "activation" && argc == 3) return runActivation(argv[2]);
    if (command == "click-declined") return runClickDeclined(msArg(argc, argv, 2));
    std::fprintf(stderr, "usage: qvfocus foreign TITLE MS [topmost] | activation TITLE | click-declined MS\n");
    return 2;
}
