// The race detector sees the program's threads only as Windows orders them.
// One thread writes a plain int, hands over to a second thread by some Win32
// means, and the second writes the int again. Where Windows gives no ordering
// (calls that only share desktop state, the clock), the detector must report
// the race, however many simulated calls (and so winsim's own lock) lie
// between; where it does (a post, a send and its reply, a mutex, an event, a
// pipe), it must stay silent. The test's own input comes after what the test
// did, as the harness has it. Each case runs in a process of its own, whose
// output and exit code (66 after a report) say what the detector saw. Only
// the ThreadSanitizer build has these tests.
#if defined(__SANITIZE_THREAD__)
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include <winsim/desktop.h>

namespace {

constexpr int DETECTOR_EXIT_CODE = 66;  // ThreadSanitizer's exit code after a report
constexpr char PIPE_NAME[] = "\\\\.\\pipe\\RaceDetectorTest";

// Written by both threads; the reports name it.
int raceTarget = 0;

// What the first thread (the test's own) does after its write, and what the
// second does before its write. `take` returns only once the hand-over came.
struct Handover {
    std::function<void()> prepare;  // before the second thread starts
    std::function<void()> give;
    std::function<void()> take;
};

HWND markWindow() {
    static HWND window = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "RaceDetectorMark";
        RegisterClassA(&wc);
        return CreateWindowExA(0, "RaceDetectorMark", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }();
    return window;
}

// Desktop state that both threads reach through the API, under winsim's lock:
// no ordering on Windows.
Handover windowData() {
    return {[] { markWindow(); },
            [] { SetWindowLongA(markWindow(), GWL_USERDATA, 1); },
            [] {
                while (GetWindowLongA(markWindow(), GWL_USERDATA) != 1) std::this_thread::yield();
            }};
}

// The time one thread lets pass is seen by the other: no ordering either.
Handover clockPassing() {
    static DWORD due = 0;
    return {[] { due = GetTickCount() + 50; },
            [] { Sleep(50); },
            [] {
                while (GetTickCount() < due) std::this_thread::yield();
            }};
}

// Published by the second thread as it starts; that ordering runs the
// other way and so hides nothing.
std::atomic<DWORD> secondThread{0};

Handover threadMessage() {
    return {{},
            [] {
                while (!PostThreadMessageA(secondThread, WM_APP, 0, 0)) std::this_thread::yield();
            },
            [] {
                MSG msg;
                while (GetMessageA(&msg, nullptr, 0, 0) > 0 && msg.message != WM_APP) {
                }
            }};
}

// The second thread's window procedure writes; the first reads the reply.
HWND sendTarget = nullptr;

LRESULT CALLBACK writeOnSend(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_APP) {
        raceTarget = 2;
        PostQuitMessage(0);
        return raceTarget;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HANDLE mutex = nullptr;

Handover mutexRelease() {
    return {[] { mutex = CreateMutexA(nullptr, TRUE, nullptr); },
            [] { ReleaseMutex(mutex); },
            [] { WaitForSingleObject(mutex, INFINITE); }};
}

HANDLE event = nullptr;

Handover eventSet() {
    return {[] { event = CreateEventA(nullptr, FALSE, FALSE, nullptr); },
            [] { SetEvent(event); },
            [] { WaitForSingleObject(event, INFINITE); }};
}

HANDLE pipeServer = nullptr;

Handover pipeBytes() {
    return {[] {
                pipeServer = CreateNamedPipeA(PIPE_NAME, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
            },
            [] {
                HANDLE client = CreateFileA(PIPE_NAME, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                            nullptr);
                DWORD written = 0;
                WriteFile(client, "x", 1, &written, nullptr);
                CloseHandle(client);
            },
            [] {
                ConnectNamedPipe(pipeServer, nullptr);
                char byte = 0;
                DWORD read = 0;
                ReadFile(pipeServer, &byte, 1, &read, nullptr);
            }};
}

// The second thread's low-level keyboard hook, called while it polls.
std::atomic<bool> hookInstalled{false};
thread_local bool hookCalled = false;

LRESULT CALLBACK noteKey(int code, WPARAM wParam, LPARAM lParam) {
    hookCalled = true;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

HANDLE keyboard = nullptr;

Handover keyThroughTheHook(std::function<void()> press) {
    return {[] { keyboard = winsim::addKeyboard("keyboard"); },
            [press] {
                while (!hookInstalled) std::this_thread::yield();
                press();
            },
            [] {
                SetWindowsHookExA(WH_KEYBOARD_LL, noteKey, nullptr, 0);
                hookInstalled = true;
                MSG msg;
                while (!hookCalled) PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
            }};
}

// Input the program injects reaches the hooks through the system, which
// orders nothing; the test's own keystroke comes after what the test did.
Handover programsOwnInput() {
    return keyThroughTheHook([] {
        INPUT key{};
        key.type = INPUT_KEYBOARD;
        key.ki.wVk = 'A';
        SendInput(1, &key, sizeof(INPUT));
    });
}

Handover testsOwnInput() {
    return keyThroughTheHook([] { winsim::keyPress(keyboard, 'A'); });
}

struct DetectorCase {
    const char* name;
    std::function<Handover()> handover;
    bool reported;

    friend void PrintTo(const DetectorCase& c, std::ostream* os) { *os << c.name; }
};

class RaceDetector : public testing::TestWithParam<DetectorCase> {};

TEST_P(RaceDetector, ReportsTheRaceExactlyWhereWindowsGivesNoOrder) {
    const DetectorCase& c = GetParam();
    const winsim::ScenarioResult result = winsim::runInChild([&c] {
        const Handover handover = c.handover();
        if (handover.prepare) handover.prepare();
        std::thread second([&handover] {
            secondThread = GetCurrentThreadId();
            handover.take();
            raceTarget = 2;
        });
        while (!secondThread) std::this_thread::yield();  // its queue exists before the post
        raceTarget = 1;
        handover.give();
        second.join();
    });
    const bool reported = result.output.find("WARNING: ThreadSanitizer: data race") != std::string::npos &&
                          result.output.find("raceTarget") != std::string::npos;
    EXPECT_EQ(reported, c.reported) << result.output;
    EXPECT_EQ(result.exitCode, c.reported ? DETECTOR_EXIT_CODE : 0) << result.output;
}

// A send: the window procedure runs after what the sender did before sending,
// and the sender goes on after what the procedure did.
TEST(RaceDetectorSend, OrdersTheCallAfterTheSenderAndTheSenderAfterTheReply) {
    const winsim::ScenarioResult result = winsim::runInChild([] {
        std::thread owner([] {
            WNDCLASSA wc{};
            wc.lpfnWndProc = writeOnSend;
            wc.lpszClassName = "RaceDetectorSend";
            RegisterClassA(&wc);
            HWND window = CreateWindowExA(0, "RaceDetectorSend", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                          nullptr, nullptr);
            SetWindowLongA(markWindow(), GWL_USERDATA, static_cast<LONG>(reinterpret_cast<intptr_t>(window)));
            MSG msg;
            while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
        });
        while (!sendTarget) {
            sendTarget = reinterpret_cast<HWND>(static_cast<intptr_t>(GetWindowLongA(markWindow(), GWL_USERDATA)));
            std::this_thread::yield();
        }
        raceTarget = 1;
        EXPECT_EQ(SendMessageA(sendTarget, WM_APP, 0, 0), 2);
        raceTarget = 3;
        owner.join();
    });
    EXPECT_EQ(result.output.find("ThreadSanitizer"), std::string::npos) << result.output;
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Handovers, RaceDetector,
                         testing::Values(DetectorCase{"WindowData", windowData, true},
                                         DetectorCase{"ClockPassing", clockPassing, true},
                                         DetectorCase{"ThreadMessage", threadMessage, false},
                                         DetectorCase{"MutexRelease", mutexRelease, false},
                                         DetectorCase{"EventSet", eventSet, false},
                                         DetectorCase{"PipeBytes", pipeBytes, false},
                                         DetectorCase{"ProgramsOwnInput", programsOwnInput, true},
                                         DetectorCase{"TestsOwnInput", testsOwnInput, false}),
                         [](const testing::TestParamInfo<DetectorCase>& info) { return info.param.name; });

}  // namespace
#endif
