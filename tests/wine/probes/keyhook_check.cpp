// keyhook_check: drives QuorvaneHelper.dll across two processes.
//
// This process owns the receiver window, which suppresses 'B' and passes
// every other key, and installs and removes the hook. A second process
// (started as `keyhook_check target`) owns the foreground window and types,
// one round per state of the hook:
//   1. installed (after a removal without an install, and twice): A, B, Z;
//   2. removed (twice): C;
//   3. installed again: D.
// Exit code 0 when the receiver was asked exactly about A, B, Z and D (down,
// then up with bit 31 set) and the target saw every key but B. Keystrokes
// arrive in order, so once a round's last release is in, the round is over.
#include <windows.h>

#include <cstdio>
#include <mutex>
#include <string>

#include "helper/QuorvaneHelper.h"

namespace {

constexpr WPARAM SUPPRESSED_KEY = 'B';
constexpr DWORD STEP_TIMEOUT_MS = 10000;
constexpr DWORD SETTLE_MS = 300;
// The two processes take turns: each sets its own event and waits for the
// other's (both auto-reset).
const char TARGET_DONE[] = "QuorvaneKeyhookCheckTargetDone";
const char RECEIVER_DONE[] = "QuorvaneKeyhookCheckReceiverDone";

std::mutex logLock;
std::string seen;  // "A+" for a key-down of A, "A-" for its release

void note(WPARAM vk, bool up) {
    std::lock_guard<std::mutex> guard(logLock);
    seen += static_cast<char>(vk);
    seen += up ? "- " : "+ ";
}

std::string takeLog() {
    std::lock_guard<std::mutex> guard(logLock);
    return seen;
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Serves this thread's windows until the log ends with `tail` (never, for an
// empty one) or `ms` pass.
void pumpUntil(const std::string& tail, DWORD ms) {
    const DWORD start = GetTickCount();
    MSG msg;
    while (GetTickCount() - start < ms) {
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        if (!tail.empty() && endsWith(takeLog(), tail)) return;
        Sleep(10);
    }
}

bool waitEvent(HANDLE event, const char* what) {
    if (WaitForSingleObject(event, STEP_TIMEOUT_MS) == WAIT_OBJECT_0) return true;
    std::printf("keyhook_check: timed out waiting for %s\n", what);
    return false;
}

HWND createWindow(const char* className, WNDPROC proc, DWORD style) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = className;
    RegisterClassA(&wc);
    return CreateWindowExA(0, className, className, style, 0, 0, 200, 100, nullptr, nullptr, wc.hInstance,
                           nullptr);
}

// ---- The receiver's side ---------------------------------------------------

LRESULT CALLBACK ReceiverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_APP_KEY_QUERY) return DefWindowProcA(hwnd, message, wParam, lParam);
    const WPARAM vk = wParam & 0xFFFF;
    note(vk, (static_cast<DWORD>(lParam) & 0x80000000u) != 0);
    return vk == SUPPRESSED_KEY ? 1 : 0;
}

HWND receiverWnd = nullptr;
HANDLE receiverReady = nullptr;

DWORD WINAPI ReceiverThread(LPVOID) {
    receiverWnd = createWindow("QvCheckReceiver", ReceiverProc, 0);
    SetEvent(receiverReady);
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    return 0;
}

bool startTarget(PROCESS_INFORMATION& target) {
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, sizeof path);
    std::string commandLine = std::string("\"") + path + "\" target";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    return CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                          &target) != FALSE;
}

bool install() {
    if (InstallKeyHookDLL(receiverWnd)) return true;
    std::printf("keyhook_check: install failed\n");
    return false;
}

bool targetSucceeded(const PROCESS_INFORMATION& target) {
    DWORD code = 1;
    return WaitForSingleObject(target.hProcess, STEP_TIMEOUT_MS) == WAIT_OBJECT_0 &&
           GetExitCodeProcess(target.hProcess, &code) && code == 0;
}

int runReceiver() {
    HANDLE targetDone = CreateEventA(nullptr, FALSE, FALSE, TARGET_DONE);
    HANDLE receiverDone = CreateEventA(nullptr, FALSE, FALSE, RECEIVER_DONE);
    receiverReady = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    CreateThread(nullptr, 0, ReceiverThread, nullptr, 0, nullptr);
    if (!waitEvent(receiverReady, "the receiver window")) return 1;
    UninstallKeyHookDLL();  // without an install: must do nothing
    PROCESS_INFORMATION target{};
    if (!install() || !install() || !startTarget(target)) return 1;
    bool ok = waitEvent(targetDone, "round 1");
    UninstallKeyHookDLL();
    UninstallKeyHookDLL();
    SetEvent(receiverDone);
    ok = ok && waitEvent(targetDone, "round 2") && install();
    SetEvent(receiverDone);
    ok = targetSucceeded(target) && ok;
    UninstallKeyHookDLL();
    const std::string queries = takeLog();
    std::printf("receiver was asked about: %s\n", queries.c_str());
    return ok && queries == "A+ A- B+ B- Z+ Z- D+ D- " ? 0 : 1;
}

// ---- The target's side -----------------------------------------------------

LRESULT CALLBACK TargetProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_KEYDOWN || message == WM_KEYUP) note(wParam, message == WM_KEYUP);
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void type(WORD vk) {
    INPUT inputs[2]{};
    for (INPUT& input : inputs) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = vk;
    }
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof(INPUT));
}

// Types `keys` and serves the window until the last one's release arrives.
void typeRound(const std::string& keys) {
    for (char key : keys) type(static_cast<WORD>(key));
    pumpUntil(std::string(1, keys.back()) + "- ", STEP_TIMEOUT_MS);
}

int runTarget() {
    HANDLE targetDone = OpenEventA(EVENT_ALL_ACCESS, FALSE, TARGET_DONE);
    HANDLE receiverDone = OpenEventA(EVENT_ALL_ACCESS, FALSE, RECEIVER_DONE);
    if (targetDone == nullptr || receiverDone == nullptr) return 1;
    HWND target = createWindow("QvCheckTarget", TargetProc, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    SetForegroundWindow(target);
    SetFocus(target);
    pumpUntil("", SETTLE_MS);
    typeRound("ABZ");
    SetEvent(targetDone);
    if (!waitEvent(receiverDone, "the removal")) return 1;
    typeRound("C");
    SetEvent(targetDone);
    if (!waitEvent(receiverDone, "the re-install")) return 1;
    typeRound("D");
    const std::string keys = takeLog();
    std::printf("target saw: %s\n", keys.c_str());
    return keys == "A+ A- Z+ Z- C+ C- D+ D- " ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    return argc > 1 && std::string(argv[1]) == "target" ? runTarget() : runReceiver();
}
