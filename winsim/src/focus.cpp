#include <algorithm>
#include <set>

#include "internal.h"

namespace winsim::detail {

namespace {

// Focus and the active window belong to an input queue; threads attached to
// each other share one, named by its lowest thread id.
struct QueueState {
    HWND active = nullptr;
    HWND focus = nullptr;
};

struct FocusState {
    HWND foreground = nullptr;
    std::vector<HWND> changes;  // every new foreground window, in order (null: none)
    std::set<std::pair<DWORD, DWORD>> attachments;  // (attached, to)
    std::map<DWORD, QueueState> queues;
    // Who else may take the foreground: the process the user's last input
    // went to (0: the system's own), and the process that one allowed to
    // (AllowSetForegroundWindow; ASFW_ANY: every process; 0: none).
    DWORD inputProcess = 0;
    DWORD allowedProcess = 0;
};

FocusState& focus() {
    static auto* made = new FocusState;
    return *made;
}

struct WinEventHook {
    HWINEVENTHOOK handle;
    DWORD eventMin;
    DWORD eventMax;
    WINEVENTPROC proc;
    DWORD processFilter;
    DWORD threadFilter;
    DWORD flags;
    DWORD ownerTid;
    DWORD ownerPid;
};

std::vector<WinEventHook>& winEventHooks() {
    static auto* made = new std::vector<WinEventHook>;
    return *made;
}

std::set<DWORD> componentOf(DWORD tid) {
    std::set<DWORD> seen{tid};
    std::vector<DWORD> todo{tid};
    while (!todo.empty()) {
        DWORD t = todo.back();
        todo.pop_back();
        for (auto [a, b] : focus().attachments) {
            DWORD other = a == t ? b : b == t ? a : 0;
            if (other && seen.insert(other).second) todo.push_back(other);
        }
    }
    return seen;
}

DWORD queueOf(DWORD tid) { return *componentOf(tid).begin(); }

QueueState& queueStateOf(DWORD tid) { return focus().queues[queueOf(tid)]; }

DWORD windowThread(HWND hwnd) {
    Window* w = findWindow(hwnd);
    return w ? w->tid : 0;
}

// Makes `hwnd` (a live top-level window) the foreground window without any
// of the foreground rules: the system itself does this for user input.
void setForegroundNow(HWND hwnd) {
    Window* w = findWindow(hwnd);
    if (!w) return;
    FocusState& f = focus();
    HWND previous = f.foreground;
    if (previous && previous != hwnd) {
        QueueState& old = queueStateOf(windowThread(previous));
        if (queueOf(windowThread(previous)) != queueOf(w->tid)) old = QueueState{};
    }
    f.foreground = hwnd;
    if (previous != hwnd) f.changes.push_back(hwnd);
    QueueState& q = queueStateOf(w->tid);
    q.active = hwnd;
    if (!q.focus || topLevelOf(q.focus) != hwnd) q.focus = hwnd;
    if (previous != hwnd) raiseWinEvent(EVENT_SYSTEM_FOREGROUND, hwnd, OBJID_WINDOW, w->tid);
    notifyAll();
}

// Whether a process (and a thread of it, 0: none in particular) may take the
// foreground: always in permissive mode (as under Wine); under the lock rules
// only while nothing holds it, its own process holds it, the user's last
// input went to it, it was allowed to, or the thread's input is attached to
// the foreground thread.
bool foregroundAllowedFor(DWORD pid, DWORD tid) {
    if (!strictForeground()) return true;
    FocusState& f = focus();
    if (!f.foreground) return true;
    Window* fg = findWindow(f.foreground);
    if (!fg) return true;
    return fg->pid == pid || f.inputProcess == pid || f.allowedProcess == pid || f.allowedProcess == ASFW_ANY ||
           (tid && queueOf(fg->tid) == queueOf(tid));
}

bool foregroundAllowed(DWORD tid) {
    ThreadState* thread = findThread(tid);
    return foregroundAllowedFor(thread ? thread->pid : self().pid, tid);
}

}  // namespace

bool& strictForegroundFlag() {
    static bool strict = true;
    return strict;
}

bool strictForeground() { return strictForegroundFlag(); }

// An allowance lasts until the user's next input goes to another process.
void userInputTo(HWND window) {
    FocusState& f = focus();
    Window* w = findWindow(window);
    f.inputProcess = w ? w->pid : 0;
    if (f.allowedProcess != f.inputProcess) f.allowedProcess = 0;
}

void shellAllowsForeground(DWORD processId) { focus().allowedProcess = processId; }

void activateByInput(HWND hwnd) {
    Lock lock(deskLock());
    HWND top = topLevelOf(hwnd);
    Window* w = findWindow(top);
    if (!w || (w->exStyle & WS_EX_NOACTIVATE)) return;
    setForegroundNow(top);
}

HWND windowFromPoint(POINT pt) {
    for (HWND hwnd : zOrder()) {
        Window* w = findWindow(hwnd);
        if (!w || !(w->style & WS_VISIBLE) || w->minimized) continue;
        if ((w->exStyle & WS_EX_LAYERED) && ((w->exStyle & WS_EX_TRANSPARENT) || !w->layeredContent)) continue;
        const RECT& r = w->rect;
        if (pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom) return hwnd;
    }
    return nullptr;
}

namespace {

// The window no longer holds the focus or the activation of any queue; when
// it was the foreground window, the system activates the next window in the
// Z order that may be activated.
void windowLeaves(HWND hwnd) {
    FocusState& f = focus();
    for (auto& [queue, state] : f.queues) {
        if (state.focus == hwnd || (state.focus && !findWindow(state.focus))) state.focus = nullptr;
        if (state.focus && topLevelOf(state.focus) == hwnd) state.focus = nullptr;
        if (state.active == hwnd) state.active = nullptr;
    }
    if (f.foreground != hwnd) return;
    f.foreground = nullptr;
    for (HWND next : zOrder()) {
        Window* w = findWindow(next);
        if (w && next != hwnd && (w->style & WS_VISIBLE) && !w->minimized &&
            !(w->exStyle & (WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW))) {
            setForegroundNow(next);
            return;
        }
    }
    f.changes.push_back(nullptr);
}

}  // namespace

void windowDestroyed(HWND hwnd) {
    Lock lock(deskLock());
    windowLeaves(hwnd);
}

void windowHidden(HWND hwnd) {
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    if (w && !(w->style & WS_CHILD)) windowLeaves(hwnd);
}

void activateShown(HWND hwnd) {
    Lock lock(deskLock());
    HWND top = topLevelOf(hwnd);
    Window* w = findWindow(top);
    if (!w || !(w->style & WS_VISIBLE)) return;
    if (foregroundAllowed(w->tid)) {
        setForegroundNow(top);
        return;
    }
    // Active in its own queue; the foreground stays where it is.
    QueueState& q = queueStateOf(w->tid);
    q.active = top;
    if (!q.focus || topLevelOf(q.focus) != top) q.focus = top;
}

void raiseWinEvent(DWORD event, HWND hwnd, LONG idObject, DWORD sourceTid) {
    Lock lock(deskLock());
    Window* w = findAnyWindow(hwnd);
    DWORD sourcePid = w ? w->pid : kProductProcessId;
    DWORD time = static_cast<DWORD>(nowMs());
    for (const WinEventHook& hook : winEventHooks()) {
        if (event < hook.eventMin || event > hook.eventMax) continue;
        if ((hook.flags & WINEVENT_SKIPOWNPROCESS) && sourcePid == hook.ownerPid) continue;
        if ((hook.flags & WINEVENT_SKIPOWNTHREAD) && sourceTid == hook.ownerTid) continue;
        if (hook.processFilter && hook.processFilter != sourcePid) continue;
        if (hook.threadFilter && hook.threadFilter != sourceTid) continue;
        HWINEVENTHOOK handle = hook.handle;
        WINEVENTPROC proc = hook.proc;
        queueCallToThread(hook.ownerTid, [=] {
            {
                // A hook removed after the event was raised no longer hears it.
                Lock inner(deskLock());
                auto& hooks = winEventHooks();
                if (std::none_of(hooks.begin(), hooks.end(), [&](auto& h) { return h.handle == handle; })) return;
            }
            ProductCall product;
            proc(handle, event, hwnd, idObject, CHILDID_SELF, sourceTid, time);
        });
    }
}

}  // namespace winsim::detail

using namespace winsim::detail;

HWND WINAPI GetForegroundWindow() {
    Lock lock(deskLock());
    return findWindow(focus().foreground) ? focus().foreground : nullptr;
}

BOOL WINAPI SetForegroundWindow(HWND hwnd) {
    Lock lock(deskLock());
    HWND top = topLevelOf(hwnd);
    if (!top) {
        setLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!foregroundAllowed(self().tid)) return FALSE;
    setForegroundNow(top);
    // Brought to the top of its band, the topmost band too.
    if (Window* w = findWindow(top)) raiseInZOrder(*w);
    return TRUE;
}

BOOL WINAPI AllowSetForegroundWindow(DWORD processId) {
    Lock lock(deskLock());
    // Only a process that may take the foreground itself can pass that on.
    if (!foregroundAllowed(self().tid)) {
        setLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    focus().allowedProcess = processId;
    return TRUE;
}

HWND WINAPI GetActiveWindow() {
    Lock lock(deskLock());
    return queueStateOf(self().tid).active;
}

HWND WINAPI SetActiveWindow(HWND hwnd) {
    Lock lock(deskLock());
    Window* w = findWindow(hwnd);
    DWORD me = self().tid;
    QueueState& q = queueStateOf(me);
    HWND previous = q.active;
    if (!w || queueOf(w->tid) != queueOf(me)) return nullptr;
    HWND top = topLevelOf(hwnd);
    FocusState& f = focus();
    bool queueIsForeground = !f.foreground || queueOf(windowThread(f.foreground)) == queueOf(me);
    // A window of this process may take the foreground when nothing holds it,
    // or when its own queue holds it.
    if (queueIsForeground || !strictForeground()) setForegroundNow(top);
    else {
        q.active = top;
        q.focus = top;
    }
    return previous;
}

HWND WINAPI GetFocus() {
    Lock lock(deskLock());
    return queueStateOf(self().tid).focus;
}

HWND WINAPI SetFocus(HWND hwnd) {
    Lock lock(deskLock());
    DWORD me = self().tid;
    QueueState& q = queueStateOf(me);
    HWND previous = q.focus;
    if (!hwnd) {
        q.focus = nullptr;
        return previous;
    }
    Window* w = findWindow(hwnd);
    // Only windows of the caller's input queue can take the focus.
    if (!w || queueOf(w->tid) != queueOf(me)) {
        setLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    q.focus = hwnd;
    if (q.active != topLevelOf(hwnd)) q.active = topLevelOf(hwnd);
    notifyAll();
    return previous;
}

BOOL WINAPI BringWindowToTop(HWND hwnd) {
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

BOOL WINAPI AttachThreadInput(DWORD attach, DWORD attachTo, BOOL doAttach) {
    Lock lock(deskLock());
    if (attach == attachTo || !findThread(attach) || !findThread(attachTo)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FocusState& f = focus();
    auto pair = std::make_pair(attach, attachTo);
    if (doAttach) {
        QueueState joined = queueStateOf(attachTo);
        if (!joined.active && !joined.focus) joined = queueStateOf(attach);
        f.attachments.insert(pair);
        f.queues[queueOf(attach)] = joined;
        return TRUE;
    }
    QueueState shared = f.queues[queueOf(attach)];
    if (!f.attachments.erase(pair)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Each side keeps what belongs to its own threads.
    for (DWORD side : {attach, attachTo}) {
        std::set<DWORD> members = componentOf(side);
        QueueState mine;
        if (shared.active && members.count(windowThread(shared.active))) mine.active = shared.active;
        if (shared.focus && members.count(windowThread(shared.focus))) mine.focus = shared.focus;
        f.queues[*members.begin()] = mine;
    }
    return TRUE;
}

HWINEVENTHOOK WINAPI SetWinEventHook(DWORD eventMin, DWORD eventMax, HMODULE, WINEVENTPROC proc, DWORD processId,
                                     DWORD threadId, DWORD flags) {
    if (!proc || eventMin > eventMax || (flags & WINEVENT_INCONTEXT)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    static uintptr_t nextHandle = 0x50000;
    ThreadState& me = self();
    Lock lock(deskLock());
    HWINEVENTHOOK handle = reinterpret_cast<HWINEVENTHOOK>(nextHandle += 4);
    winEventHooks().push_back({handle, eventMin, eventMax, proc, processId, threadId, flags, me.tid, me.pid});
    // The system removes a thread's hooks when the thread ends.
    me.onExit.push_back([handle] {
        Lock inner(deskLock());
        auto& hooks = winEventHooks();
        hooks.erase(std::remove_if(hooks.begin(), hooks.end(), [&](auto& h) { return h.handle == handle; }),
                    hooks.end());
    });
    return handle;
}

BOOL WINAPI UnhookWinEvent(HWINEVENTHOOK hook) {
    Lock lock(deskLock());
    auto& hooks = winEventHooks();
    auto it = std::find_if(hooks.begin(), hooks.end(), [&](auto& h) { return h.handle == hook; });
    if (it == hooks.end()) return FALSE;
    if (it->ownerTid != self().tid) {
        misuse("UnhookWinEvent from a thread that did not install the hook");
        return FALSE;
    }
    hooks.erase(it);
    return TRUE;
}

namespace winsim {

void setStrictForeground(bool strict) {
    Lock lock(deskLock());
    strictForegroundFlag() = strict;
}

HWND foregroundWindow() { return GetForegroundWindow(); }

HWND windowAt(POINT point) {
    Lock lock(deskLock());
    return windowFromPoint(point);
}

bool mayTakeForeground(DWORD processId) {
    Lock lock(deskLock());
    return foregroundAllowedFor(processId, 0);
}

std::vector<HWND> foregroundChanges() {
    Lock lock(deskLock());
    return focus().changes;
}

void clearForegroundChanges() {
    Lock lock(deskLock());
    focus().changes.clear();
}

HWND focusOf(DWORD threadId) {
    Lock lock(deskLock());
    return queueStateOf(threadId).focus;
}

std::vector<std::pair<DWORD, DWORD>> attachedInputs() {
    Lock lock(deskLock());
    return {focus().attachments.begin(), focus().attachments.end()};
}

size_t winEventHookCount(DWORD threadId) {
    Lock lock(deskLock());
    return std::count_if(winEventHooks().begin(), winEventHooks().end(),
                         [&](auto& h) { return h.ownerTid == threadId; });
}

}  // namespace winsim
