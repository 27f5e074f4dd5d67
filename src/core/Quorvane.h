#pragma once

#include <windows.h>
#include <shellscalingapi.h>

#include <atomic>
#include <cstdint>
#include <memory>

#include "helper/QuorvaneHelper.h"  // WM_APP_KEY_QUERY

// The program's private messages. WM_APP_REQUEST is the one thread message
// through which other threads ask the main thread for work.
constexpr UINT WM_APP_REQUEST = 0x8000;
constexpr UINT WM_APP_DESTROY_SELF = 0x8001;
constexpr UINT WM_APP_CREATE_GHOSTS = 0x8003;
constexpr UINT WM_APP_INSTALL_MOUSE_HOOK = 0x8004;

// A request pair whose first value is REQUEST_MARKER is a special request
// named by its second value; any other pair asks for a pointer move to
// (first, second).
constexpr int32_t REQUEST_MARKER = -999999;
constexpr int32_t REQUEST_RESET_HOOKS = -999998;

struct RequestPair {
    int32_t first;
    int32_t second;
};

typedef HRESULT(WINAPI* GetDpiForMonitorFunction)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*);

// The one process-wide application object, reached through Instance().
class Quorvane {
public:
    std::atomic<HHOOK> mouseHook{nullptr};
    std::atomic<HHOOK> keyHook{nullptr};
    std::atomic<HWINEVENTHOOK> foregroundHook{nullptr};
    std::atomic<HWINEVENTHOOK> createDestroyHook{nullptr};
    std::atomic<HWINEVENTHOOK> minimiseEndHook{nullptr};
    std::atomic<HWINEVENTHOOK> moveSizeEndHook{nullptr};
    MSG msg{};
    HINSTANCE hInstance = nullptr;
    int32_t nCmdShow = 0;
    // 0 until WinMain has run Init: posts to the main thread fail until then.
    std::atomic<DWORD> mainThreadId{0};
    GetDpiForMonitorFunction getDpiForMonitor = nullptr;

    static Quorvane* Instance();
    void Init();
    [[noreturn]] void Messages();
    void InstallHooks();
    void UninstallHooks();
    void InstallWindowRepositioningHooks();
    void UninstallWindowRepositioningHooks();
};

// Single-instance mutex, owned by the main thread; closed at shutdown.
extern HANDLE instanceMutex;
// The hidden window behind the tray icon; never shown.
extern std::atomic<HWND> trayWnd;
// Set by "ExitNow", the first-run window's close and shutdown; the main loop,
// the pipe listener and the settings window's loop end when they see it.
extern std::atomic<bool> exitOnNextEvent;
// The getTimeMillis time of the last start of a hook and listener
// install; reset requests are honoured only more than 10000 ms after it.
extern std::atomic<int64_t> lastAttemptedHookAndRawInputInstall;

// Case-sensitive search of the whole command line, program path included.
bool commandLineHas(const char* word);

// Posts the pair {first, second} to the main thread as WM_APP_REQUEST. When
// the post fails (before start-up has finished, or the queue is full) the
// request is dropped here and false returned.
bool postRequest(int32_t first, int32_t second);
// The pair behind a WM_APP_REQUEST wParam, now owned by the caller; null for a
// value that is not a pair this process posted and still holds (another
// process can post 0x8000 too).
std::unique_ptr<RequestPair> claimRequest(WPARAM wParam);
// Pairs posted and not yet claimed.
size_t pendingRequestCount();

// The second value of a special request; only REQUEST_RESET_HOOKS does
// anything.
void processSpecialMessage(long code);
