// Other programs on the simulated desktop: threads of their own processes
// that pump messages, with windows that record what they receive.
#include <thread>

#include "internal.h"
#include <winsim/drive_core.h>

namespace winsim {

namespace {

// Per-window log of the messages programWindowProc records, read through received(). Allocated
// once and never freed.
std::map<HWND, std::vector<Received>>& receivedLog() {
    static auto* made = new std::map<HWND, std::vector<Received>>;
    return *made;
}

// Records key and mouse ranges, activation, focus, WM_COMMAND, WM_DISPLAYCHANGE, and every id from
// WM_USER up, which includes registered messages from 0xC000.
bool worthRecording(UINT msg) {
    return (msg >= WM_KEYFIRST && msg <= WM_KEYLAST) || (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ||
           msg == WM_ACTIVATE || msg == WM_SETFOCUS || msg == WM_KILLFOCUS || msg == WM_COMMAND ||
           msg == WM_DISPLAYCHANGE || msg >= WM_USER;
}

LRESULT CALLBACK programWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (worthRecording(msg)) {
        detail::Lock lock(detail::deskLock());
        receivedLog()[hwnd].push_back({msg, wParam, lParam});
    }
    // Every message, recorded or not, still gets default handling.
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

DWORD nextProcessId() {
    // The increment returns the new value, so the first program gets 0x2F04 and each later one 4
    // more.
    static std::atomic<DWORD> next{0x2F00};
    return next += 4;
}

}  // namespace

struct Program::Impl {
    std::thread thread;
};

Program::Program() : impl_(new Impl) {
    pid_ = nextProcessId();
    // The new thread publishes its thread id here. The constructor spins until it is nonzero,
    // which keeps this local alive for as long as the thread writes to it.
    std::atomic<DWORD> started{0};
    impl_->thread = std::thread([this, &started] {
        detail::ThreadState& me = detail::self();
        me.pid = pid_;
        started = me.tid;
        MSG msg;
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) DispatchMessageA(&msg);
    });
    while (!started) std::this_thread::yield();
    tid_ = started;
}

Program::~Program() {
    // PostQuitMessage marks the calling thread, so it is run on the program's own thread. That
    // thread's GetMessageA then returns 0 and its loop ends, so the join can finish.
    run([] {
        PostQuitMessage(0);
        return LRESULT{0};
    });
    impl_->thread.join();
    delete impl_;
}

LRESULT Program::run(const std::function<LRESULT()>& fn) {
    LRESULT result = 0;
    // fn runs on the program thread, and its return value comes back through result.
    detail::callOnThread(tid_, fn, &result);
    return result;
}

void Program::startedByUser() {
    detail::Lock lock(detail::deskLock());
    detail::userInputTo(nullptr);
    detail::shellAllowsForeground(pid_);
}

HWND Program::createWindow(const std::string& className, const std::string& title, RECT rect, DWORD style,
                           DWORD exStyle) {
    // Runs on the program thread, so the window belongs to that thread and its messages arrive in
    // that thread's loop.
    return reinterpret_cast<HWND>(run([&] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = programWindowProc;
        wc.lpszClassName = className.c_str();
        RegisterClassA(&wc);  // a second window of the class finds it registered
        HWND hwnd = CreateWindowExA(exStyle, className.c_str(), title.c_str(), style, rect.left, rect.top,
                                    rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, nullptr, nullptr);
        // The user started the program: its window comes to the front as a
        // launch from the shell brings it, whoever holds the foreground.
        if (hwnd && (style & WS_VISIBLE)) {
            {
                detail::Lock lock(detail::deskLock());
                detail::userInputTo(nullptr);
            }
            detail::activateByInput(hwnd);
        }
        return reinterpret_cast<LRESULT>(hwnd);
    }));
}

WindowInfo windowInfo(HWND hwnd) {
    detail::Lock lock(detail::deskLock());
    WindowInfo info;
    detail::Window* w = detail::findWindow(hwnd);
    // An unknown handle gives a default WindowInfo with exists false.
    if (!w) return info;
    info.exists = true;
    info.className = w->cls->name;
    info.title = w->title;
    info.style = w->style;
    info.exStyle = w->exStyle;
    info.rect = w->rect;
    info.visible = (w->style & WS_VISIBLE) != 0;
    info.minimized = w->minimized;
    info.threadId = w->tid;
    info.processId = w->pid;
    info.userData = w->userData;
    info.check = w->control.check;
    info.items = w->control.items;
    info.curSel = w->control.curSel;
    info.changeCalls = w->changeCalls;
    return info;
}

std::vector<HWND> windowsOfClass(const std::string& className) {
    detail::Lock lock(detail::deskLock());
    std::vector<HWND> found;
    for (detail::ThreadState* t : detail::allThreads())
        for (HWND hwnd : detail::windowsOfThread(t->tid))
            if (detail::equalsNoCase(detail::findWindow(hwnd)->cls->name, className)) found.push_back(hwnd);
    return found;
}

std::vector<Received> received(HWND hwnd) {
    detail::Lock lock(detail::deskLock());
    return receivedLog()[hwnd];
}

void stallThread(DWORD threadId) {
    detail::Lock lock(detail::deskLock());
    if (detail::ThreadState* t = detail::findThread(threadId)) t->stalled = true;
}

void resumeThread(DWORD threadId) {
    detail::Lock lock(detail::deskLock());
    if (detail::ThreadState* t = detail::findThread(threadId)) t->stalled = false;
    // Resuming lets a thread waiting out its stall in retrieveOnce continue.
    detail::notifyAll();
}

size_t pendingThreadMessages(DWORD threadId, UINT message) {
    detail::Lock lock(detail::deskLock());
    detail::ThreadState* t = detail::findThread(threadId);
    if (!t) return 0;
    size_t n = 0;
    for (const detail::PostedMessage& m : t->posted)
        if (!m.msg.hwnd && m.msg.message == message) ++n;
    return n;
}

std::vector<DWORD> busyMessageLoops() {
    detail::Lock lock(detail::deskLock());
    const int64_t now = detail::nowMs();
    std::vector<DWORD> busy;
    for (detail::ThreadState* t : detail::allThreads()) {
        // Threads that never pumped, and stalled ones, are never reported busy.
        if (!t->pumps || t->stalled) continue;
        bool timerDue = false;
        for (const detail::Timer& timer : t->timers) timerDue = timerDue || timer.due <= now;
        // Idle means blocked in GetMessageA or WaitMessage with nothing it could retrieve: no
        // sent, posted or input message, no quit and no due timer.
        const bool idle = t->waitingForMessages && t->sent.empty() && t->posted.empty() && t->input.empty() &&
                          !t->quitPending && !timerDue;
        if (!idle) busy.push_back(t->tid);
    }
    return busy;
}

void observeQuietThreads() { detail::acquireEdge(detail::quietThreads()); }

}  // namespace winsim
