#include "core/shutdown.h"

#include "core/Quorvane.h"
#include "core/logfile.h"
#include "core/settings.h"
#include "core/utils.h"
#include "core/workers.h"
#include "helper/QuorvaneHelper.h"
#include "input/hooks.h"
#include "input/keyHookLibrary.h"
#include "ui/settingsWindow.h"
#include "ui/tray.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <thread>

std::atomic<bool> tidyAndCloseDone{false};

namespace {

constexpr DWORD PIPE_READ_BUFFER = 256;

// The thread running the shutdown steps; no thread before the first call.
std::atomic<std::thread::id> tidyAndCloseRunner{};
// Raised once the steps are done, for the callers that came second.
Signal tidyAndCloseFinished;
// The thread that created instanceMutex and so owns it.
std::atomic<std::thread::id> instanceMutexOwner{};

template <size_t N>
bool isCommand(const char* bytes, DWORD count, const char (&command)[N]) {
    return count >= N && std::memcmp(bytes, command, N) == 0;
}

// Only what was read counts: a short read or a missing NUL is no command.
void actOnCommand(const char* bytes, DWORD count) {
    if (isCommand(bytes, count, SHOW_CONFIG_COMMAND)) {
        openOrShowGUI();
    } else if (isCommand(bytes, count, EXIT_NOW_COMMAND)) {
        exitOnNextEvent = true;
    }
}

// A client that came between the pipe's creation and this call counts too.
// A client that came before ConnectNamedPipe is a connection too, also one
// that already wrote its command and left (ERROR_NO_DATA): its bytes are
// still there to read.
bool awaitClient(HANDLE pipe) {
    if (ConnectNamedPipe(pipe, nullptr)) return true;
    DWORD error = GetLastError();
    return error == ERROR_PIPE_CONNECTED || error == ERROR_NO_DATA;
}

// One read per connection. A client that leaves without writing fails the
// read and is simply let go.
void serveClient(HANDLE pipe) {
    char bytes[PIPE_READ_BUFFER];
    DWORD count = 0;
    if (ReadFile(pipe, bytes, sizeof bytes, &count, nullptr)) {
        actOnCommand(bytes, count);
    }
}

template <typename Handle, typename Remove>
void removeHook(const std::atomic<Handle>& hook, Remove remove) {
    if (hook.load() != nullptr) {
        remove(hook.load());
    }
}

void removeHooks() {
    Quorvane* app = Quorvane::Instance();
    removeHook(app->mouseHook, UnhookWindowsHookEx);
    removeHook(app->keyHook, UnhookWindowsHookEx);
    unhookWinEventHooks();
}

// Only the owning thread can release the mutex; from any other thread the
// handle is just closed, and the mutex is released when the process ends.
void closeInstanceMutex() {
    if (instanceMutex == nullptr) {
        return;
    }
    if (instanceMutexOwner.load() == std::this_thread::get_id()) {
        ReleaseMutex(instanceMutex);
    }
    CloseHandle(instanceMutex);
}

void runShutdownSteps() {
    exitOnNextEvent = true;
    sendPipeCommand(EXIT_NOW_COMMAND);
    closeSettingsWindowForExit();  // exit waits for the settings window's task
    removeHooks();
    UninstallKeyHookDLL();
    dllKeyHookInstalled = false;
    closeInstanceMutex();
    Shell_NotifyIconA(NIM_DELETE, &nid);
    saveSettingsToINI();
    writeToLogfile("info", "Tidy complete. Ready to exit.");
}

HANDLE openCommandPipe() {
    return CreateFileA(PIPE_NAME, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
}

bool writeAndClose(HANDLE pipe, const char* command, size_t bytesWithNul) {
    DWORD written = 0;
    const BOOL wrote = WriteFile(pipe, command, static_cast<DWORD>(bytesWithNul), &written, nullptr);
    CloseHandle(pipe);
    return wrote;
}

[[noreturn]] void tidyAndCloseThenAbort() {
    tidyAndClose();
    std::abort();
}

}  // namespace

bool createInstanceMutex() {
    HANDLE mutex = CreateMutexA(nullptr, TRUE, "com_fenwold_quorvane");
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(mutex);
        return false;
    }
    instanceMutex = mutex;
    instanceMutexOwner = std::this_thread::get_id();
    return true;
}

bool sendPipeCommand(const char* command, size_t bytesWithNul) {
    const HANDLE pipe = openCommandPipe();
    return pipe != INVALID_HANDLE_VALUE && writeAndClose(pipe, command, bytesWithNul);
}

bool handOffToRunningInstance() {
    const HANDLE pipe = openCommandPipe();
    if (pipe == INVALID_HANDLE_VALUE) {
        return false;
    }
    // The user has just started this process, so it may bring a window to
    // the front. The instance serving the pipe shows its settings window in
    // this one's stead, and on Windows it may bring that window forward only
    // when allowed to.
    ULONG runningInstance = 0;
    if (GetNamedPipeServerProcessId(pipe, &runningInstance)) {
        AllowSetForegroundWindow(runningInstance);
    }
    return writeAndClose(pipe, SHOW_CONFIG_COMMAND, sizeof SHOW_CONFIG_COMMAND);
}

void PipeListener() {
    HANDLE pipe = CreateNamedPipeA(PIPE_NAME, PIPE_ACCESS_DUPLEX, 0, 1, 0, 0, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        return;
    }
    while (!exitOnNextEvent && awaitClient(pipe)) {
        serveClient(pipe);
        DisconnectNamedPipe(pipe);
    }
    CloseHandle(pipe);
}

void tidyAndClose() {
    std::thread::id nobody;
    const std::thread::id self = std::this_thread::get_id();
    if (!tidyAndCloseRunner.compare_exchange_strong(nobody, self)) {
        // Another thread runs the steps: wait for them. The same thread again
        // (a signal during shutdown) must not wait for itself.
        if (nobody != self) {
            tidyAndCloseFinished.wait();
        }
        return;
    }
    runShutdownSteps();
    tidyAndCloseDone = true;
    tidyAndCloseFinished.raise();
}

void endProgram(int code) {
    tidyAndClose();
    if (!stopWorkers()) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    exit(code);
}

void closeApplicationSignalHandler(int sig) {
    writeToLogfile("warning", "Caught signal: " + std::to_string(sig) + ". Cleaning up...");
    endProgram(sig);
}

void installShutdownHandlers() {
    atexit(tidyAndClose);
    signal(SIGINT, closeApplicationSignalHandler);
    signal(SIGTERM, closeApplicationSignalHandler);
    std::set_terminate(tidyAndCloseThenAbort);
}
