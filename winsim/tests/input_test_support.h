// Helpers for the input tests: hooks with per-thread bodies, a raw-input
// receiver window that records what it reads, and a fixture that starts
// every test from a clean input state.
#pragma once
#include <gtest/gtest.h>
#include <winsim/desktop.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace input_test {

using HookBody = std::function<LRESULT(int code, WPARAM wParam, LPARAM lParam)>;

// One hook per thread in these tests: the body lives with the thread.
inline thread_local HookBody hookBody;

// One function serves every hook. It calls the body of the thread it runs on, which for a
// low-level hook is the thread that installed it.
inline LRESULT CALLBACK hookProc(int code, WPARAM wParam, LPARAM lParam) {
    return hookBody(code, wParam, lParam);
}

// Sets the body and installs the hook on program's thread through run, with no module and thread
// 0. A second hook on the same thread replaces the body for both.
inline HHOOK installHook(winsim::Program& program, int type, HookBody body) {
    return reinterpret_cast<HHOOK>(program.run([&] {
        hookBody = body;
        return reinterpret_cast<LRESULT>(SetWindowsHookExA(type, hookProc, nullptr, 0));
    }));
}

// These casts are valid only during the hook call that received lParam.
inline const MSLLHOOKSTRUCT& mouseHook(LPARAM lParam) { return *reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam); }
inline const KBDLLHOOKSTRUCT& keyHook(LPARAM lParam) { return *reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam); }

// What the receiver window read from one WM_INPUT.
struct RawRead {
    // RIM_INPUT or RIM_INPUTSINK, as passed with the WM_INPUT.
    WPARAM wParam;
    // Left empty if the read fails, and input() must not be used then.
    std::vector<BYTE> data;  // the whole RAWINPUT
    LPARAM extraInfo;        // GetMessageExtraInfo while handling it
    HRAWINPUT handle;
    LONG time = 0;           // GetMessageTime while handling it
    const RAWINPUT& input() const { return *reinterpret_cast<const RAWINPUT*>(data.data()); }
};

// One log shared by every receiver. mutex guards the vectors; the two callbacks are replaced per
// test and reset in SetUp.
struct ReceiverLog {
    std::mutex mutex;
    std::vector<RawRead> raw;
    std::vector<std::pair<WPARAM, LPARAM>> deviceChanges;
    std::vector<std::pair<WPARAM, LPARAM>> keyQueries;
    // The default answer, 0, lets every key through.
    std::function<LRESULT(WPARAM, LPARAM)> answerKeyQuery = [](WPARAM, LPARAM) { return LRESULT{0}; };
    std::function<void(const RawRead&)> onRaw = [](const RawRead&) {};  // on the receiver's thread, after recording

    // Returns a copy taken under the lock, so callers can read it without racing the receiver
    // thread.
    std::vector<RawRead> rawCopy() {
        std::lock_guard<std::mutex> guard(mutex);
        return raw;
    }
};

inline ReceiverLog& receiverLog() {
    static ReceiverLog log;
    return log;
}

// Uses two calls: the first gets the size, the second fills the buffer. If the second copies a
// different amount, data is cleared.
inline RawRead readRaw(WPARAM wParam, LPARAM lParam) {
    RawRead read{wParam, {}, GetMessageExtraInfo(), reinterpret_cast<HRAWINPUT>(lParam), GetMessageTime()};
    UINT size = 0;
    GetRawInputData(read.handle, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER));
    read.data.resize(size);
    if (GetRawInputData(read.handle, RID_INPUT, read.data.data(), &size, sizeof(RAWINPUTHEADER)) != size)
        read.data.clear();
    return read;
}

inline LRESULT CALLBACK receiverProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    ReceiverLog& log = receiverLog();
    if (msg == WM_INPUT) {
        // The read is made before the lock is taken.
        RawRead read = readRaw(wParam, lParam);
        {
            std::lock_guard<std::mutex> guard(log.mutex);
            log.raw.push_back(read);
        }
        // Called after the lock is released, so onRaw may call rawCopy without deadlocking on the
        // non-recursive mutex.
        log.onRaw(read);
    } else if (msg == WM_INPUT_DEVICE_CHANGE) {
        std::lock_guard<std::mutex> guard(log.mutex);
        log.deviceChanges.push_back({wParam, lParam});
    } else if (msg == 0x8002) {
        {
            std::lock_guard<std::mutex> guard(log.mutex);
            log.keyQueries.push_back({wParam, lParam});
        }
        return log.answerKeyQuery(wParam, lParam);
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// A hidden receiver window of `program`, registered for one usage.
inline HWND makeReceiver(winsim::Program& program, USHORT usagePage, USHORT usage,
                         DWORD flags = RIDEV_INPUTSINK | RIDEV_DEVNOTIFY) {
    return reinterpret_cast<HWND>(program.run([&] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = receiverProc;
        wc.lpszClassName = "InputTestReceiver";
        // Later calls find the class already registered and go on with it; the result is not
        // checked.
        RegisterClassA(&wc);
        // A hidden, non-activating popup placed off screen.
        HWND hwnd = CreateWindowExA(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, "InputTestReceiver", "", WS_POPUP, -100, -100,
                                    32, 32, nullptr, nullptr, nullptr, nullptr);
        RAWINPUTDEVICE device{usagePage, usage, flags, hwnd};
        // The registration result is not checked.
        RegisterRawInputDevices(&device, 1, sizeof(device));
        return reinterpret_cast<LRESULT>(hwnd);
    }));
}

// Returns the newest event with this message, or nullopt if there is none.
inline std::optional<winsim::InputEvent> lastEvent(UINT message) {
    std::vector<winsim::InputEvent> events = winsim::inputEvents();
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (it->message == message) return *it;
    return std::nullopt;
}

// Waits (real time, bounded) for what another thread does in its own loop.
inline bool eventually(const std::function<bool()>& done) {
    // Up to 2000 polls about 1 ms apart. The final call decides the result.
    for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

inline bool receivedMessage(HWND hwnd, UINT message) {
    for (const winsim::Received& r : winsim::received(hwnd))
        if (r.message == message) return true;
    return false;
}

// Sets the hook time limit and whether a hook that exceeds it is removed.
inline void setHookTimeout(int ms, bool remove = false) {
    winsim::InputSettings s = winsim::inputSettings();
    s.hookTimeoutMs = ms;
    s.removeHookOnTimeout = remove;
    winsim::setInputSettings(s);
}

class InputTest : public ::testing::Test {
protected:
    // Restores default callbacks under the log's lock, so no closure from a finished test is left
    // behind.
    void SetUp() override {
        winsim::resetInput();
        winsim::clearMisuseLog();
        ReceiverLog& log = receiverLog();
        std::lock_guard<std::mutex> guard(log.mutex);
        log.raw.clear();
        log.deviceChanges.clear();
        log.keyQueries.clear();
        log.answerKeyQuery = [](WPARAM, LPARAM) { return LRESULT{0}; };
        log.onRaw = [](const RawRead&) {};
    }
    void TearDown() override {
        winsim::resetDisplay();
        winsim::resetInput();
    }
};

}  // namespace input_test
