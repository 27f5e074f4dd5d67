// Shared by the application-core tests: waiting on other threads, the
// program's files, and the main thread's loop run under a driver thread.
#pragma once

#include "core/Quorvane.h"

#include <gtest/gtest.h>
#include <winsim/desktop.h>

#include <chrono>
#include <concepts>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);

namespace coretest {

// A case of a parameterised test, printed and named by its `name`.
struct NamedCase {
    const char* name;
};
template <std::derived_from<NamedCase> Case>
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}
struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

// Waits in real time (the desktop's clock stays put) until `done` holds.
inline bool waitUntil(const std::function<bool()>& done, int realTimeoutMs = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realTimeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline std::string readBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

inline size_t countOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

inline bool fileExists(const std::string& path) {
    return std::ifstream(path).good();
}

// The program's folder below a test's APPDATA, as the native file system names it.
inline std::string programFolder(const winsim::ScopedAppData& appData) {
    return appData.path() + "/Quorvane";
}

inline const std::string EXIT_NOW_BYTES{"ExitNow", 8};
inline const std::string SHOW_CONFIG_BYTES{"ShowConfig", 11};

// A client of the product's pipe. Retried: the listener may not have made
// its pipe yet, or may still be letting the previous client go.
inline std::unique_ptr<winsim::PipeClient> connectToListener() {
    std::unique_ptr<winsim::PipeClient> client;
    const bool connected = waitUntil([&client] {
        client = std::make_unique<winsim::PipeClient>();
        return client->connected();
    });
    return connected ? std::move(client) : nullptr;
}

inline void sendAndClose(const std::string& bytes) {
    auto client = connectToListener();
    ASSERT_TRUE(client);
    if (!bytes.empty()) {
        ASSERT_TRUE(client->write(bytes));
        ASSERT_TRUE(client->waitUntilRead());
    }
    client->close();
}


// Everything this process posted to the main loop and the loop has not
// claimed yet has been handled once a later request is gone too: the loop
// handles its messages one after the other.
inline void waitUntilLoopIsIdle() {
    ASSERT_TRUE(postRequest(1, 1));
    ASSERT_TRUE(waitUntil([] { return pendingRequestCount() == 0; }));
}

// The calling thread becomes the main thread and runs the main loop; `drive`
// runs on a second thread meanwhile and ends the loop with WM_QUIT. Never
// returns: the loop ends the process.
[[noreturn]] inline void runMainLoopWith(const std::function<void(DWORD mainThread)>& drive) {
    Quorvane* app = Quorvane::Instance();
    const DWORD mainThread = GetCurrentThreadId();
    MSG unused{};
    PeekMessageA(&unused, nullptr, 0, 0, PM_NOREMOVE);  // the main thread's queue exists from here
    app->mainThreadId = mainThread;
    std::thread([drive, mainThread] {
        drive(mainThread);
        PostThreadMessageA(mainThread, WM_QUIT, 0, 0);
    }).detach();
    app->Messages();
}

}  // namespace coretest
