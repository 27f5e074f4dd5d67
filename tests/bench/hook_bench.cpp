// What one low-level hook call costs the program, side by side with a hook
// that only forwards the event, on the same simulated desktop, for the same
// events, in one run. Each scenario runs in a process of its own (the program
// starts once per process). A minimal program's forward-only hooks are
// installed before the program starts, so that each event reaches the
// program's hook first and then theirs; a second forward-only hook behind
// the first makes both forward to a further hook, as the program's does.
// Each procedure is timed on its own: its CallNextHookEx included, the hooks
// after it not. Printed per scenario: p50, p99 and max per call for the
// program and the forward-only hook, the ratios, and the threads started and
// the allocations the program's hook procedures made per 1,000 calls.
//
// Not a test: build it without sanitizers (the README's bench command) and
// read the figures.
#include "cost_counters.h"

#include "core/Quorvane.h"
#include "core/workers.h"

#include <direct.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <winsim/desktop.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow);

extern char** environ;

namespace {

constexpr int WARM_UP = 200;

struct Devices {
    std::vector<HANDLE> mice;
    HANDLE keyboard = nullptr;
};

struct Scenario {
    const char* name;
    const char* title;
    const char* config;
    int mice;
    int hookType;
    int events;  // hook calls measured
    // Sends `count` events of the scenario.
    void (*drive)(const Devices& devices, int count);
};

void moveAbout(const Devices& d, int count) {
    for (int i = 0; i < count; ++i) {
        winsim::advance(1);
        winsim::mouseMove(d.mice.front(), i % 2 == 0 ? 7 : -7, i % 4 < 2 ? 3 : -3);
    }
}

// To and fro across the right edge of the first monitor: every other move
// leaves the confinement screen and is clamped.
void moveAcrossTheEdge(const Devices& d, int count) {
    for (int i = 0; i < count; ++i) {
        winsim::advance(1);
        winsim::mouseMove(d.mice.front(), i % 2 == 0 ? 12 : -12, 0);
    }
}

void click(const Devices& d, int count) {
    for (int i = 0; i < count / 2; ++i) {
        winsim::advance(20);
        winsim::mouseClick(d.mice.front());
    }
}

void type(const Devices& d, int count) {
    for (int i = 0; i < count / 2; ++i) {
        winsim::advance(20);
        winsim::keyPress(d.keyboard, static_cast<WORD>('A' + i % 26));
    }
}

const Scenario SCENARIOS[] = {
    {"move", "mouse move, one mouse, defaults", "default_installation_type=CLASSIC\nmulti_mouse_enabled=OFF\n", 1,
     WH_MOUSE_LL, 20000, moveAbout},
    {"confined", "mouse move with confinement on",
     "default_installation_type=CLASSIC\nmulti_mouse_enabled=OFF\nconfine_mouse_to_current_screen=ON\n", 1,
     WH_MOUSE_LL, 20000, moveAcrossTheEdge},
    {"press", "left press and release, two mice", "default_installation_type=MULTI\n", 2, WH_MOUSE_LL, 4000, click},
    {"keys", "key down and up", "default_installation_type=CLASSIC\nmulti_mouse_enabled=OFF\n", 1, WH_KEYBOARD_LL,
     4000, type},
};

// ---- Figures ----

struct Figures {
    double p50 = 0;
    double p99 = 0;
    double max = 0;
};

template <typename Chosen>
Figures figuresOf(const std::vector<winsim::HookCallTime>& calls, int hookType, Chosen chosen) {
    std::vector<int64_t> ns;
    for (const auto& call : calls) {
        if (call.type == hookType && chosen(call.hook)) {
            ns.push_back(call.nanoseconds);
        }
    }
    if (ns.empty()) {
        return {};
    }
    std::sort(ns.begin(), ns.end());
    return Figures{ns[ns.size() / 2] / 1000.0, ns[ns.size() * 99 / 100] / 1000.0, ns.back() / 1000.0};
}

// ---- The forward-only hooks ----

LRESULT CALLBACK forwardOnly(int code, WPARAM wParam, LPARAM lParam) {
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// A minimal program's thread that retrieves messages, with two forward-only
// hooks of each kind; the one installed second is called first and is the
// one measured.
class ForwardOnlyHooks {
public:
    ForwardOnlyHooks() {
        std::atomic<bool> ready{false};
        std::thread([this, &ready] {
            for (const int type : {WH_MOUSE_LL, WH_KEYBOARD_LL}) {
                own_.push_back(SetWindowsHookExA(type, forwardOnly, nullptr, 0));
            }
            for (const int type : {WH_MOUSE_LL, WH_KEYBOARD_LL}) {
                measured_.push_back(SetWindowsHookExA(type, forwardOnly, nullptr, 0));
                own_.push_back(measured_.back());
            }
            MSG msg{};
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
            ready = true;
            while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            }
        }).detach();
        while (!ready) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    bool measured(HHOOK hook) const { return std::find(measured_.begin(), measured_.end(), hook) != measured_.end(); }
    bool own(HHOOK hook) const { return std::find(own_.begin(), own_.end(), hook) != own_.end(); }

private:
    std::vector<HHOOK> own_;
    std::vector<HHOOK> measured_;
};

// ---- One scenario, in its own process ----

bool waitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 20000 && !done(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// The program's hooks come first in the chain, before the two of each kind
// the forward-only program holds.
bool programHooksInstalled() {
    const auto hooks = winsim::lowLevelHooks();
    const auto count = [&hooks](int type) {
        return std::count_if(hooks.begin(), hooks.end(), [type](const auto& h) { return h.type == type; });
    };
    return count(WH_MOUSE_LL) == 3 && count(WH_KEYBOARD_LL) == 3 &&
           winsim::windowsOfClass("QuorvaneGhostPointer").size() >= 2;
}

bool workersIdle() {
    return inputWorker().idle() && backgroundWorker().idle();
}

Devices connectDevices(const Scenario& s) {
    winsim::InputSettings settings = winsim::inputSettings();
    settings.mouseRawTiming = winsim::RawTiming::HandledFirst;
    settings.keyboardRawTiming = winsim::RawTiming::HandledFirst;
    winsim::setInputSettings(settings);
    Devices d;
    d.keyboard = winsim::addKeyboard("\\\\?\\HID#VID_046D&PID_C31C#keyboard");
    for (int m = 0; m < s.mice; ++m) {
        d.mice.push_back(winsim::addMouse("\\\\?\\HID#VID_046D&PID_C077#mouse-" + std::to_string(m)));
    }
    return d;
}

// Each mouse moves once, the first last: it owns the pointer. At the right
// edge of the first monitor for the confinement scenario.
void bringMiceIn(const Devices& d) {
    for (size_t m = d.mice.size(); m-- > 0;) {
        winsim::advance(200);
        const POINT at = winsim::cursorPos();
        winsim::mouseMove(d.mice[m], 1910 - at.x, 500 - at.y);
    }
    winsim::advance(200);
}

void print(const Scenario& s, const Figures& product, const Figures& baseline, const cost::Counts& counts,
           int calls) {
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    std::printf("%-36s product  p50 %8.2f us  p99 %8.2f us  max %9.2f us\n", s.title, product.p50, product.p99,
                product.max);
    std::printf("%-36s forward  p50 %8.2f us  p99 %8.2f us  max %9.2f us\n", "", baseline.p50, baseline.p99,
                baseline.max);
    std::printf("%-36s ratio    p50 %7.1fx     p99 %7.1fx     max %8.1fx\n", "", ratio(product.p50, baseline.p50),
                ratio(product.p99, baseline.p99), ratio(product.max, baseline.max));
    std::printf("%-36s per 1000 calls: %.1f threads started, %.1f hook allocations\n\n", "",
                1000.0 * counts.threadsStarted / calls, 1000.0 * counts.hookAllocations / calls);
    std::fflush(stdout);
}

[[noreturn]] void runScenario(const Scenario& s) {
    winsim::ScopedAppData appData;
    const std::string folder = appData.path() + "/Quorvane";
    _mkdir(folder.c_str());
    std::ofstream(folder + "/CONFIG.ini") << s.config;
    winsim::MonitorSpec left;
    left.rect = RECT{0, 0, 1920, 1080};
    left.primary = true;
    winsim::MonitorSpec right;
    right.rect = RECT{1920, 0, 3840, 1080};
    winsim::setMonitors({left, right});
    const Devices devices = connectDevices(s);
    static const ForwardOnlyHooks forwardOnlyHooks;

    std::thread([&s, &devices] {
        Quorvane* app = Quorvane::Instance();
        if (!waitFor([app] { return app->mainThreadId != 0; }) || !waitFor(programHooksInstalled)) {
            std::fprintf(stderr, "%s: the program did not start\n", s.name);
            std::_Exit(1);
        }
        bringMiceIn(devices);
        s.drive(devices, WARM_UP);
        waitFor(workersIdle);
        winsim::timeHookCalls(true);
        cost::start();
        s.drive(devices, s.events);
        waitFor(workersIdle);
        const cost::Counts counts = cost::take();
        const auto times = winsim::takeHookCallTimes();
        const Figures product = figuresOf(times, s.hookType, [](HHOOK hook) { return !forwardOnlyHooks.own(hook); });
        const Figures baseline = figuresOf(times, s.hookType, [](HHOOK hook) { return forwardOnlyHooks.measured(hook); });
        print(s, product, baseline, counts, s.events);
        PostThreadMessageA(app->mainThreadId, WM_QUIT, 0, 0);
    }).detach();
    WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
    std::_Exit(1);
}

int runInOwnProcess(const Scenario& s) {
    std::string self = "/proc/self/exe";
    std::string flag = "--scenario";
    std::string name = s.name;
    char* args[] = {self.data(), flag.data(), name.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, args, environ) != 0) {
        return 1;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--scenario") == 0) {
        for (const Scenario& s : SCENARIOS) {
            if (s.name == std::string(argv[2])) {
                runScenario(s);
            }
        }
        return 2;
    }
    std::printf("Hook procedure time per call: the program against a forward-only hook, same desktop, same events\n\n");
    std::fflush(stdout);
    int failed = 0;
    for (const Scenario& s : SCENARIOS) {
        failed += runInOwnProcess(s) != 0 ? 1 : 0;
    }
    return failed;
}
