// qvprobe: looks at the Wine desktop from inside, for the smoke tests.
//   qvprobe window CLASS MS      0 once a window of CLASS exists (within MS)
//   qvprobe visible CLASS MS     0 once a window of CLASS is shown
//   qvprobe pipe MS              0 once the program's pipe awaits a client
//   qvprobe touch-pipe           connects to the pipe and leaves, writing
//                                nothing
//   qvprobe post CLASS           posts WM_NULL to the window of CLASS
//   qvprobe mutex NAME MS        0 once a mutex called NAME exists
//   qvprobe hold-mutex NAME MS   owns a mutex called NAME for MS
//   qvprobe serve-pipe           serves the pipe for one client; prints what
//                                it read, a NUL shown as \0
//   qvprobe appdata              prints APPDATA as the program sees it
//   qvprobe resources EXE        0 when EXE holds every image at its size
//   qvprobe target TITLE MS [X Y]
//                                shows a 400 x 300 window titled TITLE in
//                                front, at X, Y (default 100, 100); 0 once it
//                                has had a left click and a key release
//                                (within MS); prints what reached it
//   qvprobe shown-for CLASS LIMIT WAIT
//                                waits up to WAIT ms for a window of CLASS to
//                                be shown, then prints how long until no
//                                window of CLASS is left, shown or not; 0
//                                when that is at most LIMIT ms
//   qvprobe rect CLASS [ID]      prints the screen rectangle (left top right
//                                bottom) of the shown window of CLASS, or of
//                                its control ID
//   qvprobe command CLASS ID     posts the click notice (WM_COMMAND,
//                                BN_CLICKED) of control ID to the shown
//                                window of CLASS, as a click on it would,
//                                while another window stays in front
//   qvprobe texts CLASS          measures every text of the shown window of
//                                CLASS inside its program (textcheck.dll);
//                                prints one line per text, 0 when all are
//                                whole
//   qvprobe screenshot CLASS PNG [MS]
//                                writes what the screen shows of the window
//                                of CLASS to the image file PNG, once one is
//                                shown (within MS; prints "waiting" first,
//                                and "shown" as soon as it is)
//   qvprobe checked CLASS ID 0|1 MS
//                                0 once control ID's check state is 0 or 1
//   qvprobe resend-from-receiver MS
//                                a window of this thread receives keyboard
//                                raw input, a low-level keyboard hook runs on
//                                another thread; 0 when SendInput of a key on
//                                this thread returns within MS with the key's
//                                raw input still queued, and the hook sees it
// Exit code 1 means the condition was not met, 2 wrong usage.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "resource.h"

namespace {

const char PIPE_NAME[] = "\\\\.\\pipe\\QuorvanePipe";
constexpr DWORD POLL_MS = 50;
// How long a shown window may take to be painted: the on/off notice lives 1 s.
constexpr DWORD PAINT_WAIT_MS = 900;

template <typename Condition>
int waitFor(DWORD timeoutMs, Condition condition) {
    const DWORD start = GetTickCount();
    while (!condition()) {
        if (GetTickCount() - start >= timeoutMs) return 1;
        Sleep(POLL_MS);
    }
    return 0;
}

bool windowExists(const char* className) { return FindWindowA(className, nullptr) != nullptr; }

struct ShownSearch {
    const char* className;
    HWND found;
};

// Any of them: a class may have hidden windows besides the shown one.
BOOL CALLBACK findShown(HWND window, LPARAM search) {
    auto* wanted = reinterpret_cast<ShownSearch*>(search);
    char name[256] = "";
    GetClassNameA(window, name, sizeof name);
    if (std::strcmp(name, wanted->className) != 0 || !IsWindowVisible(window)) return TRUE;
    wanted->found = window;
    return FALSE;  // stops the enumeration
}

HWND shownWindow(const char* className) {
    ShownSearch search{className, nullptr};
    EnumWindows(findShown, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool windowShown(const char* className) { return shownWindow(className) != nullptr; }

// The time from when a window of the class is first seen shown until none
// is left: a window being destroyed is hidden first, and may stay a while.
int shownFor(const char* className, DWORD limitMs, DWORD waitMs) {
    if (waitFor(waitMs, [&] { return windowShown(className); }) != 0) {
        std::printf("never shown\n");
        return 1;
    }
    const DWORD shown = GetTickCount();
    waitFor(waitMs, [&] { return !windowExists(className); });  // a window that never goes fails below
    const DWORD stayed = GetTickCount() - shown;
    std::printf("shown %lu ms\n", static_cast<unsigned long>(stayed));
    return stayed <= limitMs ? 0 : 1;
}

int postCommand(const char* className, int id) {
    const HWND window = shownWindow(className);
    const HWND control = window != nullptr ? GetDlgItem(window, id) : nullptr;
    if (control == nullptr) return 1;
    return PostMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control)) ? 0 : 1;
}

int printRect(const char* className, const char* id) {
    HWND window = shownWindow(className);
    if (window != nullptr && id != nullptr) window = GetDlgItem(window, std::atoi(id));
    RECT rect{};
    if (window == nullptr || !GetWindowRect(window, &rect)) return 1;
    std::printf("%ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
    return 0;
}

bool pipeAwaitsClient() { return WaitNamedPipeA(PIPE_NAME, 1) != FALSE; }

bool mutexExists(const char* name) {
    HANDLE mutex = OpenMutexA(SYNCHRONIZE, FALSE, name);
    if (mutex == nullptr) return false;
    CloseHandle(mutex);
    return true;
}

int holdMutex(const char* name, DWORD ms) {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, name);
    if (mutex == nullptr) return 1;
    Sleep(ms);
    CloseHandle(mutex);
    return 0;
}

int touchPipe() {
    HANDLE pipe = CreateFileA(PIPE_NAME, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return 1;
    CloseHandle(pipe);
    return 0;
}

int postTo(const char* className) {
    HWND window = FindWindowA(className, nullptr);
    return window != nullptr && PostMessageA(window, WM_NULL, 0, 0) ? 0 : 1;
}

int servePipe() {
    HANDLE pipe = CreateNamedPipeA(PIPE_NAME, PIPE_ACCESS_DUPLEX, 0, 1, 0, 0, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) return 1;
    const bool connected = ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED;
    char buffer[256];
    DWORD read = 0;
    const bool ok = connected && ReadFile(pipe, buffer, sizeof buffer, &read, nullptr);
    std::string shown;
    for (DWORD i = 0; i < read; ++i) shown += buffer[i] == '\0' ? std::string("\\0") : std::string(1, buffer[i]);
    std::printf("%s\n", shown.c_str());
    CloseHandle(pipe);
    return ok ? 0 : 1;
}

int printAppData() {
    const char* appData = std::getenv("APPDATA");
    if (appData == nullptr) return 1;
    std::printf("%s\n", appData);
    return 0;
}

struct ImageCheck {
    int id;
    UINT type;
    int width;
    int height;
};

// The icons are loaded at the sizes the windows show them at; the bitmaps
// must have their own size and 8 bits per pixel.
constexpr ImageCheck IMAGES[] = {
    {IDI_ICON1, IMAGE_ICON, 32, 32},        {IDI_QUORVANE, IMAGE_ICON, 16, 16},
    {IDI_QUORVANE, IMAGE_ICON, 64, 64},     {IDI_HELP_MARK, IMAGE_ICON, 20, 19},
    {IDI_TITLE, IMAGE_ICON, 97, 58},        {IDI_SMALL_MARK, IMAGE_ICON, 32, 32},
    {IDI_LOGO, IMAGE_ICON, 61, 61},         {IDB_TOGGLE_PAUSED, IMAGE_BITMAP, 48, 24},
    {IDB_TOGGLE_RUNNING, IMAGE_BITMAP, 48, 24}, {IDB_ABOUT_BACKGROUND, IMAGE_BITMAP, 620, 415},
};

bool bitmapHasSize(HBITMAP bitmap, const ImageCheck& check) {
    BITMAP info{};
    return GetObjectA(bitmap, sizeof info, &info) != 0 && info.bmWidth == check.width &&
           info.bmHeight == check.height;
}

bool bitmapResourceIs8Bit(HMODULE module, int id) {
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2));  // RT_BITMAP
    if (found == nullptr) return false;
    const auto* header = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(module, found)));
    return header != nullptr && header->biBitCount == 8;
}

bool imageLoads(HMODULE module, const ImageCheck& check) {
    HANDLE image = LoadImageA(module, MAKEINTRESOURCEA(check.id), check.type, check.width, check.height,
                              LR_DEFAULTCOLOR);
    if (image == nullptr) return false;
    bool ok = true;
    if (check.type == IMAGE_BITMAP) {
        ok = bitmapHasSize(static_cast<HBITMAP>(image), check) && bitmapResourceIs8Bit(module, check.id);
        DeleteObject(image);
    } else {
        DestroyIcon(static_cast<HICON>(image));
    }
    return ok;
}

int checkResources(const char* exe) {
    HMODULE module = LoadLibraryExA(exe, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) return 1;
    int failures = 0;
    for (const ImageCheck& check : IMAGES) {
        if (imageLoads(module, check)) continue;
        std::printf("image %d at %dx%d: missing or wrong\n", check.id, check.width, check.height);
        ++failures;
    }
    if (FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24)) == nullptr) {  // RT_MANIFEST
        std::printf("no manifest\n");
        ++failures;
    }
    FreeLibrary(module);
    return failures == 0 ? 0 : 1;
}

// ---- target: a window of another program, for input to land on ----
bool targetClicked = false;
bool targetKeyed = false;

LRESULT CALLBACK TargetProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONUP) {
        std::printf("click at %d,%d\n", static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        targetClicked = true;
    } else if (message == WM_KEYUP) {
        std::printf("key 0x%02x\n", static_cast<unsigned>(wParam));
        targetKeyed = true;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

int showTarget(const char* title, DWORD timeoutMs, POINT at) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = TargetProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = "QuorvaneProbeTarget";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowExA(0, windowClass.lpszClassName, title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, at.x, at.y,
                                  400, 300, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr) return 1;
    SetForegroundWindow(window);
    std::fflush(stdout);
    // Woken by every input, so that each pointer move reaches the desktop's
    // hooks on its own rather than merged with the next ones.
    const DWORD start = GetTickCount();
    while (!(targetClicked && targetKeyed)) {
        if (GetTickCount() - start >= timeoutMs) return 1;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, POLL_MS, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        std::fflush(stdout);
    }
    return 0;  // the window goes with the process
}

// ---- texts: textcheck.dll, hooked into the window's thread ----
constexpr DWORD TEXT_CHECK_TIMEOUT_MS = 10000;
std::string textReport;
bool textReportIn = false;

LRESULT CALLBACK ReplyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        textReport.assign(static_cast<const char*>(data->lpData), data->cbData > 0 ? data->cbData - 1 : 0);
        textReportIn = true;
        return TRUE;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

std::string besideThisProgram(const char* file) {
    char path[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path);
    return folder.substr(0, folder.find_last_of("\\/") + 1) + file;
}

int checkTexts(const char* className) {
    const HWND window = shownWindow(className);
    const HMODULE library = LoadLibraryA(besideThisProgram("textcheck.dll").c_str());
    const auto hook = reinterpret_cast<HOOKPROC>(
        reinterpret_cast<void*>(library ? GetProcAddress(library, "TextCheckHook") : nullptr));
    if (window == nullptr || hook == nullptr) return 1;
    WNDCLASSA replyClass{};
    replyClass.lpfnWndProc = ReplyProc;
    replyClass.hInstance = GetModuleHandleA(nullptr);
    replyClass.lpszClassName = "QuorvaneProbeTextReply";
    RegisterClassA(&replyClass);
    const HWND reply = CreateWindowExA(0, replyClass.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                       replyClass.hInstance, nullptr);
    const HHOOK installed = SetWindowsHookExA(WH_GETMESSAGE, hook, library, GetWindowThreadProcessId(window, nullptr));
    PostMessageA(window, RegisterWindowMessageA("QuorvaneProbeTextCheck"), reinterpret_cast<WPARAM>(reply), 0);
    waitFor(TEXT_CHECK_TIMEOUT_MS, [] {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        return textReportIn;
    });
    UnhookWindowsHookEx(installed);
    std::printf("%s", textReport.c_str());
    bool faulty = !textReportIn;
    for (size_t line = 0; line < textReport.size(); line = textReport.find('\n', line) + 1) {
        faulty = faulty || textReport.compare(line, 6, "whole ") != 0;
        if (textReport.find('\n', line) == std::string::npos) break;
    }
    return faulty ? 1 : 0;
}

// ---- screenshot, checked ----

// A PNG of 8-bit RGB rows, top row first, kept uncompressed (stored
// deflate blocks): the screenshots are for looking at, not for keeping.
void putBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

uint32_t crc32Of(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putChunk(std::string& png, const char* type, const std::string& data) {
    putBigEndian(png, static_cast<uint32_t>(data.size()));
    const std::string typed = std::string(type) + data;
    png += typed;
    putBigEndian(png, crc32Of(typed));
}

std::string storedZlib(const std::string& raw) {
    constexpr size_t BLOCK = 65535;
    std::string out("\x78\x01", 2);
    uint32_t a = 1, b = 0;
    for (unsigned char byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    for (size_t at = 0; at == 0 || at < raw.size(); at += BLOCK) {
        const size_t length = std::min(BLOCK, raw.size() - at);
        out += static_cast<char>(at + length >= raw.size() ? 1 : 0);
        out += static_cast<char>(length & 0xFF);
        out += static_cast<char>(length >> 8);
        out += static_cast<char>(~length & 0xFF);
        out += static_cast<char>((~length >> 8) & 0xFF);
        out += raw.substr(at, length);
    }
    putBigEndian(out, (b << 16) | a);
    return out;
}

std::string pngOf(int width, int height, const std::string& rgbRows) {
    std::string header;
    putBigEndian(header, static_cast<uint32_t>(width));
    putBigEndian(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB, no interlace
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // no filter
        raw += rgbRows.substr(static_cast<size_t>(y) * width * 3, static_cast<size_t>(width) * 3);
    }
    std::string png("\x89PNG\r\n\x1a\n", 8);
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", storedZlib(raw));
    putChunk(png, "IEND", "");
    return png;
}

// What the screen shows of the window, top row first, as RGB.
bool capture(HWND window, int& width, int& height, std::string& rgb) {
    RECT rect{};
    if (window == nullptr || !GetWindowRect(window, &rect)) return false;
    width = rect.right - rect.left;
    height = rect.bottom - rect.top;
    BITMAPINFOHEADER header{sizeof header, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::string bgrx(static_cast<size_t>(width) * height * 4, '\0');
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    SelectObject(memory, previous);
    const int rows =
        GetDIBits(memory, bitmap, 0, height, bgrx.data(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    for (size_t i = 0; i < bgrx.size(); i += 4) {
        rgb += bgrx[i + 2];
        rgb += bgrx[i + 1];
        rgb += bgrx[i];
    }
    return rows == height;
}

// Every pixel the same: the pixels equal themselves shifted by one.
bool allOneColour(const std::string& rgb) {
    return rgb.size() < 3 || rgb.compare(0, rgb.size() - 3, rgb, 3) == 0;
}

int screenshot(const char* className, const char* file, DWORD timeoutMs) {
    if (timeoutMs > 0) {
        std::printf("waiting\n");
        std::fflush(stdout);
    }
    if (waitFor(timeoutMs, [&] { return windowShown(className); }) != 0) return 1;
    std::printf("shown\n");
    std::fflush(stdout);
    int width = 0;
    int height = 0;
    std::string rgb;
    // A window is shown before it is painted; under load the first captures
    // find it all one colour. The last capture is kept if it never changes.
    const auto painted = [&] {
        rgb.clear();
        return capture(shownWindow(className), width, height, rgb) && !allOneColour(rgb);
    };
    if (waitFor(PAINT_WAIT_MS, painted) != 0 && rgb.empty()) return 1;
    const std::string png = pngOf(width, height, rgb);
    FILE* out = std::fopen(file, "wb");
    if (out == nullptr) return 1;
    std::fwrite(png.data(), 1, png.size(), out);
    return std::fclose(out) == 0 ? 0 : 1;
}

HWND controlOf(const char* className, const char* id) {
    const HWND window = shownWindow(className);
    return window != nullptr ? GetDlgItem(window, std::atoi(id)) : nullptr;
}

int waitChecked(const char* className, const char* id, const char* state, DWORD timeoutMs) {
    const LRESULT wanted = std::atoi(state);
    return waitFor(timeoutMs, [&] {
        const HWND control = controlOf(className, id);
        return control != nullptr && SendMessageA(control, BM_GETCHECK, 0, 0) == wanted;
    });
}

// ---- resend-from-receiver: SendInput on the keyboard raw-input receiver's thread ----
std::atomic<int> keyHookCalls{0};

LRESULT CALLBACK countingKeyHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) ++keyHookCalls;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Wine calls a low-level hook only once its thread retrieves messages: the
// hook counts as installed when the loop has taken a first message.
DWORD WINAPI keyHookThread(LPVOID installed) {
    SetWindowsHookExA(WH_KEYBOARD_LL, countingKeyHook, GetModuleHandleA(nullptr), 0);
    PostThreadMessageA(GetCurrentThreadId(), WM_APP, 0, 0);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_APP) SetEvent(installed);
        DispatchMessageA(&msg);
    }
    return 0;
}

// The raw input the key queues to this very thread cannot be taken while
// SendInput runs: SendInput must not wait for it.
int resendFromReceiver(DWORD limitMs) {
    HWND receiver = CreateWindowExA(0, "STATIC", "receiver", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                    GetModuleHandleA(nullptr), nullptr);
    const RAWINPUTDEVICE keyboards{1, 6, RIDEV_INPUTSINK, receiver};
    HANDLE installed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (receiver == nullptr || !RegisterRawInputDevices(&keyboards, 1, sizeof keyboards) ||
        CreateThread(nullptr, 0, keyHookThread, installed, 0, nullptr) == nullptr ||
        WaitForSingleObject(installed, 5000) != WAIT_OBJECT_0) {
        std::printf("set-up failed\n");
        return 1;
    }
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = VK_SHIFT;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    const DWORD start = GetTickCount();
    SendInput(2, keys, sizeof(INPUT));
    const DWORD took = GetTickCount() - start;
    MSG msg;
    const bool queued = PeekMessageA(&msg, receiver, WM_INPUT, WM_INPUT, PM_NOREMOVE) != FALSE;
    const int hooked = waitFor(5000, [] { return keyHookCalls >= 2; });
    std::printf("SendInput took %lu ms; hook calls %d; own raw input %s\n", took, keyHookCalls.load(),
                queued ? "still queued" : "not queued");
    return took <= limitMs && queued && hooked == 0 ? 0 : 1;
}

DWORD timeoutArg(int argc, char** argv, int index) {
    return index < argc ? static_cast<DWORD>(std::strtoul(argv[index], nullptr, 10)) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "window" && argc >= 3)
        return waitFor(timeoutArg(argc, argv, 3), [&] { return windowExists(argv[2]); });
    if (command == "visible" && argc >= 3)
        return waitFor(timeoutArg(argc, argv, 3), [&] { return windowShown(argv[2]); });
    if (command == "pipe") return waitFor(timeoutArg(argc, argv, 2), pipeAwaitsClient);
    if (command == "mutex" && argc >= 3)
        return waitFor(timeoutArg(argc, argv, 3), [&] { return mutexExists(argv[2]); });
    if (command == "hold-mutex" && argc >= 3) return holdMutex(argv[2], timeoutArg(argc, argv, 3));
    if (command == "touch-pipe") return touchPipe();
    if (command == "post" && argc == 3) return postTo(argv[2]);
    if (command == "serve-pipe") return servePipe();
    if (command == "appdata") return printAppData();
    if (command == "resources" && argc == 3) return checkResources(argv[2]);
    if (command == "target" && argc >= 3) {
        const POINT at = argc >= 6 ? POINT{std::atol(argv[4]), std::atol(argv[5])} : POINT{100, 100};
        return showTarget(argv[2], timeoutArg(argc, argv, 3), at);
    }
    if (command == "shown-for" && argc == 5)
        return shownFor(argv[2], timeoutArg(argc, argv, 3), timeoutArg(argc, argv, 4));
    if (command == "rect" && (argc == 3 || argc == 4)) return printRect(argv[2], argc == 4 ? argv[3] : nullptr);
    if (command == "command" && argc == 4) return postCommand(argv[2], std::atoi(argv[3]));
    if (command == "texts" && argc == 3) return checkTexts(argv[2]);
    if (command == "screenshot" && argc >= 4) return screenshot(argv[2], argv[3], timeoutArg(argc, argv, 4));
    if (command == "checked" && argc >= 5) return waitChecked(argv[2], argv[3], argv[4], timeoutArg(argc, argv, 5));
    if (command == "resend-from-receiver") return resendFromReceiver(timeoutArg(argc, argv, 2));
    std::fprintf(stderr, "usage: qvprobe window CLASS MS | visible CLASS MS | pipe MS | touch-pipe | post CLASS | "
                 "mutex NAME MS | hold-mutex NAME MS | serve-pipe | appdata | resources EXE | target TITLE MS [X Y] | "
                 "shown-for CLASS LIMIT WAIT | rect CLASS [ID] | command CLASS ID | texts CLASS | "
                 "screenshot CLASS PNG [MS] | checked CLASS ID 0|1 MS | resend-from-receiver MS\n");
    return 2;
}
