// forward_tray: the least a tray program with low-level hooks can be, the
// yardstick for what Quorvane.exe costs under Wine: a hidden window with a
// tray icon, a low-level mouse hook and a keyboard hook that pass every event
// on, and a message loop.
//   forward_tray MS [rawinput]
//       runs for MS, then prints how many mouse and keyboard events its hooks
//       saw and ends 0; with rawinput its window also takes the raw mouse
//       input of the whole desktop and reads each event, the least a program
//       that tells mice apart does besides its hooks
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr UINT_PTR END_TIMER = 1;
LONG mouseEvents = 0;
LONG keyEvents = 0;
LONG rawEvents = 0;

LRESULT CALLBACK mouseHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) ++mouseEvents;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK keyHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) ++keyEvents;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INPUT) {
        RAWINPUT input;
        UINT size = sizeof(input);
        if (GetRawInputData(reinterpret_cast<HRAWINPUT>(lParam), RID_INPUT, &input, &size,
                            sizeof(RAWINPUTHEADER)) != static_cast<UINT>(-1)) {
            ++rawEvents;
        }
    }
    if (message == WM_TIMER && wParam == END_TIMER) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
    const UINT runMs = argc > 1 ? static_cast<UINT>(std::strtoul(argv[1], nullptr, 10)) : 0;
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "ForwardOnlyTray";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, windowClass.lpszClassName, "Forward-only tray", 0, 0, 0, 0, 0, nullptr, nullptr,
                                  windowClass.hInstance, nullptr);
    if (window == nullptr) return 1;
    NOTIFYICONDATAA icon{};
    icon.cbSize = sizeof(icon);
    icon.hWnd = window;
    icon.uID = 1;
    icon.uFlags = NIF_ICON | NIF_TIP;
    icon.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    lstrcpynA(icon.szTip, "Forward-only tray", sizeof(icon.szTip));
    Shell_NotifyIconA(NIM_ADD, &icon);
    HHOOK mouse = SetWindowsHookExA(WH_MOUSE_LL, mouseHook, nullptr, 0);
    HHOOK keys = SetWindowsHookExA(WH_KEYBOARD_LL, keyHook, nullptr, 0);
    if (argc > 2 && std::strcmp(argv[2], "rawinput") == 0) {
        RAWINPUTDEVICE mice{0x01, 0x02, RIDEV_INPUTSINK, window};
        if (!RegisterRawInputDevices(&mice, 1, sizeof(mice))) return 1;
    }
    if (runMs > 0) SetTimer(window, END_TIMER, runMs, nullptr);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    UnhookWindowsHookEx(mouse);
    UnhookWindowsHookEx(keys);
    Shell_NotifyIconA(NIM_DELETE, &icon);
    std::printf("mouse events %ld, key events %ld, raw mouse events %ld\n", mouseEvents, keyEvents, rawEvents);
    return 0;
}
