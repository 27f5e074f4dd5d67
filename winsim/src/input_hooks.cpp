// Low-level mouse and keyboard hooks: bound to the installing thread, called
// there as sent items (so only while it retrieves messages), chained newest
// first through CallNextHookEx, and given up on after the system's time-out.
#include <algorithm>
#include <chrono>
#include <set>

#include "input_internal.h"

namespace winsim::detail {

namespace {

constexpr DWORD kErrorInvalidHookHandle = 1404;
constexpr uintptr_t kFirstHookHandle = 0x5A000;

struct Hook {
    HHOOK handle;
    int type;
    HOOKPROC proc;
    DWORD tid;
};

struct HookTable {
    std::vector<Hook> hooks;  // oldest first
    uintptr_t nextHandle = kFirstHookHandle;
    std::set<DWORD> watchedThreads;  // threads whose end removes their hooks
};

HookTable& table() {
    static auto* made = new HookTable;
    return *made;
}

using Chain = std::vector<Hook>;

// The chain call a hook callback is running in, for CallNextHookEx.
struct ChainCall {
    std::shared_ptr<const Chain> chain;
    size_t index;
    std::shared_ptr<void> payload;
    uint64_t eventId;
};
thread_local const ChainCall* currentCall = nullptr;
thread_local int procedureDepth = 0;
// Time the running procedure has spent in CallNextHookEx: the system's work
// and the later hooks', the same for any hook, not the procedure's own.
thread_local std::chrono::steady_clock::duration handedOn{};

struct CallTimes {
    std::mutex mutex;
    bool on = false;
    std::vector<winsim::HookCallTime> times;
};
CallTimes& callTimes() {
    static auto* made = new CallTimes;
    return *made;
}

void noteCallTime(const Hook& hook, WPARAM wParam, std::chrono::steady_clock::duration took) {
    DesktopCode desktop;
    CallTimes& t = callTimes();
    std::lock_guard lock(t.mutex);
    if (t.on)
        t.times.push_back({hook.handle, hook.type, wParam,
                           std::chrono::duration_cast<std::chrono::nanoseconds>(took).count()});
}

bool installed(HHOOK handle) {
    auto& hooks = table().hooks;
    return std::any_of(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.handle == handle; });
}

void remove(HHOOK handle) {
    auto& hooks = table().hooks;
    hooks.erase(std::remove_if(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.handle == handle; }),
                hooks.end());
}

void removeHooksOf(DWORD tid) {
    Lock lock(deskLock());
    auto& hooks = table().hooks;
    hooks.erase(std::remove_if(hooks.begin(), hooks.end(), [&](const Hook& h) { return h.tid == tid; }), hooks.end());
    table().watchedThreads.erase(tid);
}

// Returns the index of the verdict this call fills in.
size_t recordCallStart(uint64_t eventId, const Hook& hook) {
    Lock lock(deskLock());
    InputEvent* e = eventById(eventId);
    if (!e) return SIZE_MAX;
    e->hooks.push_back({hook.handle, hook.tid, 0, false});
    return e->hooks.size() - 1;
}

void recordVerdict(uint64_t eventId, size_t slot, LRESULT result, bool timedOut) {
    Lock lock(deskLock());
    InputEvent* e = eventById(eventId);
    if (!e || slot >= e->hooks.size()) return;
    e->hooks[slot].result = result;
    e->hooks[slot].timedOut = timedOut;
}

LRESULT runCallback(const ChainCall& call, int code, WPARAM wParam) {
    const Hook& hook = (*call.chain)[call.index];
    const ChainCall* outer = currentCall;
    currentCall = &call;
    const auto outerHandedOn = handedOn;
    handedOn = {};
    const auto start = std::chrono::steady_clock::now();
    ++procedureDepth;
    acquireEdge(worldInput());
    ProductCall product;
    LRESULT result = hook.proc(code, wParam, reinterpret_cast<LPARAM>(call.payload.get()));
    --procedureDepth;
    const auto took = std::chrono::steady_clock::now() - start;
    currentCall = outer;
    noteCallTime(hook, wParam, took - handedOn);
    handedOn = outerHandedOn;
    return result;
}

// Calls hooks from `index` on; a hook whose thread has gone is skipped.
LRESULT callFrom(const ChainCall& from, int code, WPARAM wParam) {
    for (size_t i = from.index; i < from.chain->size(); ++i) {
        const Hook& hook = (*from.chain)[i];
        int timeoutMs;
        {
            Lock lock(deskLock());
            if (!installed(hook.handle)) continue;
            ThreadState* thread = findThread(hook.tid);
            timeoutMs = thread && thread->stalled ? 0 : settings().hookTimeoutMs;
        }
        ChainCall call{from.chain, i, from.payload, from.eventId};
        size_t slot = recordCallStart(call.eventId, hook);
        LRESULT result = 0;
        bool answered = callOnThread(
            hook.tid, [call, code, wParam] { return runCallback(call, code, wParam); }, &result, timeoutMs);
        if (answered) {
            recordVerdict(call.eventId, slot, result, false);
            return result;
        }
        Lock lock(deskLock());
        if (!findThread(hook.tid)) continue;
        // Too slow: the event goes on as if the hook had passed it.
        recordVerdict(call.eventId, slot, 0, true);
        if (settings().removeHookOnTimeout) remove(hook.handle);
        return 0;
    }
    return 0;
}

}  // namespace

LRESULT callHookChain(int type, WPARAM wParam, std::shared_ptr<void> payload, uint64_t eventId) {
    auto chain = std::make_shared<Chain>();
    {
        Lock lock(deskLock());
        for (auto it = table().hooks.rbegin(); it != table().hooks.rend(); ++it)
            if (it->type == type) chain->push_back(*it);
    }
    return callFrom(ChainCall{chain, 0, std::move(payload), eventId}, HC_ACTION, wParam);
}

bool insideHookCallback() { return currentCall != nullptr; }

}  // namespace winsim::detail

using namespace winsim::detail;

HHOOK WINAPI SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE, DWORD threadId) {
    // Only the low-level hooks exist here; they are global by nature.
    if ((idHook != WH_MOUSE_LL && idHook != WH_KEYBOARD_LL) || !proc || threadId != 0) {
        setLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    ThreadState& me = self();
    Lock lock(deskLock());
    HookTable& t = table();
    HHOOK handle = reinterpret_cast<HHOOK>(t.nextHandle);
    t.nextHandle += 4;
    t.hooks.push_back({handle, idHook, proc, me.tid});
    if (t.watchedThreads.insert(me.tid).second) {
        DWORD tid = me.tid;
        me.onExit.push_back([tid] { removeHooksOf(tid); });
    }
    return handle;
}

// Any thread of the process may remove a hook.
BOOL WINAPI UnhookWindowsHookEx(HHOOK hook) {
    Lock lock(deskLock());
    if (!hook || !installed(hook)) {
        setLastError(kErrorInvalidHookHandle);
        return FALSE;
    }
    remove(hook);
    return TRUE;
}

// The handle is not needed: the chain being called is known to the thread.
LRESULT WINAPI CallNextHookEx(HHOOK, int code, WPARAM wParam, LPARAM) {
    if (!currentCall) return 0;
    DesktopCode desktop;
    const auto start = std::chrono::steady_clock::now();
    ChainCall next = *currentCall;
    next.index++;
    const LRESULT result = callFrom(next, code, wParam);
    handedOn += std::chrono::steady_clock::now() - start;
    return result;
}

namespace winsim {

std::vector<HookInfo> lowLevelHooks() {
    Lock lock(deskLock());
    std::vector<HookInfo> list;
    for (auto it = table().hooks.rbegin(); it != table().hooks.rend(); ++it)
        list.push_back({it->handle, it->type, it->tid});
    return list;
}

bool inHookProcedureCode() { return procedureDepth > 0 && !inDesktopCode(); }

void timeHookCalls(bool on) {
    DesktopCode desktop;
    CallTimes& t = callTimes();
    std::lock_guard lock(t.mutex);
    t.on = on;
    if (on) t.times.reserve(1 << 16);
}

std::vector<HookCallTime> takeHookCallTimes() {
    DesktopCode desktop;
    CallTimes& t = callTimes();
    std::lock_guard lock(t.mutex);
    std::vector<HookCallTime> taken;
    taken.swap(t.times);
    if (t.on) t.times.reserve(1 << 16);
    return taken;
}

size_t hookCount(DWORD threadId, int type) {
    Lock lock(deskLock());
    auto& hooks = table().hooks;
    return std::count_if(hooks.begin(), hooks.end(),
                         [&](const Hook& h) { return h.tid == threadId && h.type == type; });
}

}  // namespace winsim
