// QuorvaneHelper.dll: a system-wide keyboard hook that asks one window about
// every keystroke.
//
// The hook is a global WH_KEYBOARD hook. The system runs it in the thread that
// is about to retrieve a keystroke: after the keystroke has been reported as
// raw input, and before any window procedure sees it. Every process the
// library is loaded into finds the receiver in a data section that all of them
// share.
//
// A thread of the library's own owns the hook. Callers install from threads
// that may end (the settings window's), and a hook dies with the thread that
// set it. That thread also pumps messages, which the system needs when it runs
// the hook on the owner's behalf for processes of the other bitness.
#include "QuorvaneHelper.h"

#include "core/threadStack.h"

#include <atomic>

namespace {

constexpr LRESULT SUPPRESS_REPLY = 1;
// A receiver slower than this lets the keystroke through: typing never waits
// on a stuck program.
constexpr UINT REPLY_TIMEOUT_MS = 500;
constexpr DWORD HOOK_THREAD_STOP_TIMEOUT_MS = 2000;

// One receiver for every process that has the library loaded.
std::atomic<HWND> receiver __attribute__((section(".qvshare"), shared)){nullptr};

// The rest lives only in the process that installed the hook.
SRWLOCK ownerLock = SRWLOCK_INIT;
HANDLE hookThread = nullptr;
DWORD hookThreadId = 0;

struct HookThreadStart {
    HANDLE ready;
    bool hooked;
};

bool receiverSuppresses(WPARAM vk, LPARAM flags) {
    HWND target = receiver.load();
    if (target == nullptr) return false;
    DWORD_PTR reply = 0;
    // SMTO_NORMAL: while waiting, this thread still serves messages sent to
    // it, so a receiver that activates this thread's window cannot deadlock.
    LRESULT sent = SendMessageTimeoutA(target, WM_APP_KEY_QUERY, vk & 0xFFFF, flags,
                                       SMTO_NORMAL | SMTO_ABORTIFHUNG, REPLY_TIMEOUT_MS, &reply);
    return sent != 0 && reply == SUPPRESS_REPLY;
}

LRESULT CALLBACK KeyboardProc(int code, WPARAM wParam, LPARAM lParam) {
    // HC_NOREMOVE is a peek that leaves the keystroke queued; it is asked
    // about once, when it is finally taken (HC_ACTION).
    if (code == HC_ACTION && receiverSuppresses(wParam, lParam)) return 1;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

HMODULE thisModule() {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCSTR>(&KeyboardProc), &module);
    return module;
}

DWORD WINAPI HookThreadMain(LPVOID param) {
    releaseUnusedStack();  // the thread lives as long as the hook
    auto* start = static_cast<HookThreadStart*>(param);
    MSG msg;
    // The queue must exist before the owner can post WM_QUIT to it.
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    HHOOK hook = SetWindowsHookExA(WH_KEYBOARD, KeyboardProc, thisModule(), 0);
    start->hooked = hook != nullptr;
    SetEvent(start->ready);  // `start` belongs to the installer from here on
    if (hook == nullptr) return 1;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    UnhookWindowsHookEx(hook);
    return 0;
}

// Called with ownerLock held and no hook thread running.
bool startHookThread() {
    HookThreadStart start{CreateEventA(nullptr, TRUE, FALSE, nullptr), false};
    if (start.ready == nullptr) return false;
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, HookThreadMain, &start, 0, &id);
    if (thread != nullptr) WaitForSingleObject(start.ready, INFINITE);
    CloseHandle(start.ready);
    if (thread == nullptr) return false;
    if (!start.hooked) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
        return false;
    }
    hookThread = thread;
    hookThreadId = id;
    return true;
}

// Called with ownerLock held.
void stopHookThread() {
    if (hookThread == nullptr) return;
    PostThreadMessageA(hookThreadId, WM_QUIT, 0, 0);
    WaitForSingleObject(hookThread, HOOK_THREAD_STOP_TIMEOUT_MS);
    CloseHandle(hookThread);
    hookThread = nullptr;
    hookThreadId = 0;
}

}  // namespace

extern "C" BOOL InstallKeyHookDLL(HWND newReceiver) {
    AcquireSRWLockExclusive(&ownerLock);
    receiver.store(newReceiver);
    bool hooked = hookThread != nullptr || startHookThread();
    ReleaseSRWLockExclusive(&ownerLock);
    return hooked ? TRUE : FALSE;
}

extern "C" BOOL UninstallKeyHookDLL() {
    AcquireSRWLockExclusive(&ownerLock);
    receiver.store(nullptr);
    stopHookThread();
    ReleaseSRWLockExclusive(&ownerLock);
    return TRUE;
}
