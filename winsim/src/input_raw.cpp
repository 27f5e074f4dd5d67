// Raw input: registrations per process and usage, WM_INPUT with a handle
// that stays readable until its thread retrieves its next input message, and
// device notices.
#include <algorithm>
#include <cstring>

#include "input_internal.h"

namespace winsim::detail {

namespace {

constexpr uintptr_t kFirstRawHandle = 0x3A0000;

struct RawRecord {
    std::vector<BYTE> image;
    LPARAM extraInfo;
    DWORD thread = 0;  // the target window's
    bool retrieved = false;
};

struct ExtraInfoNote {
    MSG msg;
    LPARAM extraInfo;
};

struct RawState {
    std::vector<RawRegistration> registrations;
    std::map<uintptr_t, RawRecord> records;  // handles not yet stale
    uintptr_t nextHandle = kFirstRawHandle;
    int failingQueries = 0;
    // Extra information of queued mouse and key messages, per thread.
    std::map<DWORD, std::deque<ExtraInfoNote>> notes;
};

RawState& raw() {
    static auto* made = new RawState;
    return *made;
}

DWORD threadOf(HWND hwnd) {
    Window* w = findWindow(hwnd);
    return w ? w->tid : 0;
}

bool wasIssued(uintptr_t value) {
    return value >= kFirstRawHandle && value < raw().nextHandle && (value - kFirstRawHandle) % 4 == 0;
}

bool sameMessage(const MSG& a, const MSG& b) {
    return a.hwnd == b.hwnd && a.message == b.message && a.wParam == b.wParam && a.lParam == b.lParam &&
           a.time == b.time;
}

LPARAM takeNote(DWORD tid, const MSG& msg) {
    auto it = raw().notes.find(tid);
    if (it == raw().notes.end()) return 0;
    auto& notes = it->second;
    auto note = std::find_if(notes.begin(), notes.end(), [&](const ExtraInfoNote& n) { return sameMessage(n.msg, msg); });
    if (note == notes.end()) return 0;
    LPARAM extra = note->extraInfo;
    notes.erase(note);
    return extra;
}

// The window and wParam a registration's input goes to now, if any.
bool targetFor(const RawRegistration& reg, HWND* target, WPARAM* wParam) {
    Window* fg = findWindow(GetForegroundWindow());
    bool foreground = fg && fg->pid == reg.processId;
    HWND hwnd = reg.target;
    if (!hwnd) {
        if (!foreground) return false;
        HWND focus = focusOf(fg->tid);
        hwnd = focus ? focus : fg->hwnd;
    }
    // Input for a destroyed target is dropped.
    if (!findWindow(hwnd)) return false;
    if (!foreground && !(reg.flags & RIDEV_INPUTSINK)) return false;
    *target = hwnd;
    *wParam = foreground ? RIM_INPUT : RIM_INPUTSINK;
    return true;
}

std::vector<HRAWINPUT> queueRawInput(USHORT usagePage, USHORT usage, const std::vector<BYTE>& image, LPARAM extraInfo,
                                     DWORD time) {
    Lock lock(deskLock());
    std::vector<HRAWINPUT> handles;
    for (const RawRegistration& reg : raw().registrations) {
        HWND target;
        WPARAM wParam;
        if (reg.usagePage != usagePage || reg.usage != usage || !targetFor(reg, &target, &wParam)) continue;
        RawRecord record{image, extraInfo, threadOf(target)};
        reinterpret_cast<RAWINPUTHEADER*>(record.image.data())->wParam = wParam;
        uintptr_t handle = raw().nextHandle;
        raw().nextHandle += 4;
        const DWORD thread = record.thread;
        raw().records[handle] = std::move(record);
        handles.push_back(reinterpret_cast<HRAWINPUT>(handle));
        MSG msg{target, WM_INPUT, wParam, static_cast<LPARAM>(handle), time ? time : static_cast<DWORD>(nowMs()),
                cursorNow()};
        queueInput(thread, msg);
    }
    return handles;
}

// A thread inside SendInput retrieves nothing until it returns: input queued
// to it is not waited for.
bool allRetrieved(const std::vector<HRAWINPUT>& handles) {
    for (HRAWINPUT h : handles) {
        auto it = raw().records.find(reinterpret_cast<uintptr_t>(h));
        if (it != raw().records.end() && !it->second.retrieved && !insideSendInput(it->second.thread)) return false;
    }
    return true;
}

bool validRegistration(const RAWINPUTDEVICE& d) {
    if ((d.dwFlags & RIDEV_REMOVE) && d.hwndTarget) return false;
    if ((d.dwFlags & RIDEV_INPUTSINK) && !d.hwndTarget) return false;
    return true;
}

// Whether `reg` hears of arrivals and removals of `device`.
bool notifies(const RawRegistration& reg, const Device& device) {
    return reg.usagePage == device.usagePage && reg.usage == device.usage && (reg.flags & RIDEV_DEVNOTIFY) &&
           findWindow(reg.target);
}

void postNotice(const RawRegistration& reg, const Device& device, WPARAM change) {
    postToThread(threadOf(reg.target), MSG{reg.target, WM_INPUT_DEVICE_CHANGE, change,
                                           reinterpret_cast<LPARAM>(device.handle), static_cast<DWORD>(nowMs()), {}});
}

void announcePresentDevices(const RawRegistration& reg) {
    if (!settings().announcePresentDevices) return;
    for (const Device* d : connectedDevices())
        if (notifies(reg, *d)) postNotice(reg, *d, GIDC_ARRIVAL);
}

void registerOne(const RAWINPUTDEVICE& d, DWORD pid) {
    auto& regs = raw().registrations;
    regs.erase(std::remove_if(regs.begin(), regs.end(),
                              [&](const RawRegistration& r) {
                                  return r.processId == pid && r.usagePage == d.usUsagePage && r.usage == d.usUsage;
                              }),
               regs.end());
    if (d.dwFlags & RIDEV_REMOVE) return;
    regs.push_back({pid, d.usUsagePage, d.usUsage, d.dwFlags, d.hwndTarget});
    announcePresentDevices(regs.back());
}

}  // namespace

void announceDevice(const Device& device, WPARAM change) {
    for (const RawRegistration& reg : raw().registrations)
        if (notifies(reg, device)) postNotice(reg, device, change);
}

struct RawDelivery::Pending {
    USHORT usagePage;
    USHORT usage;
    std::vector<BYTE> image;
    LPARAM extraInfo;
    DWORD time;
    int64_t due = 0;  // simulated time a held-back delivery waits for
    bool delivered = false;
    std::vector<HRAWINPUT> handles;
    std::vector<std::pair<DWORD, HRAWINPUT>> held;  // receivers' input held while the hooks run
};

namespace {

void deliverOnce(RawDelivery::Pending& p) {
    Lock lock(deskLock());
    if (p.delivered) return;
    p.delivered = true;
    p.handles = queueRawInput(p.usagePage, p.usage, p.image, p.extraInfo, p.time);
}

// Input still queued while the hooks run: its receivers' own loops do not
// take it (nor the input after it) until the hooks have run, however soon
// they look; a hook running on a receiver's thread, called in the middle of
// its retrieval, finds it queued.
void holdReceivers(RawDelivery::Pending& p) {
    Lock lock(deskLock());
    for (HRAWINPUT h : p.handles) {
        auto it = raw().records.find(reinterpret_cast<uintptr_t>(h));
        if (it == raw().records.end()) continue;
        if (ThreadState* receiver = findThread(it->second.thread)) {
            receiver->heldInput.push_back(reinterpret_cast<LPARAM>(h));
            p.held.push_back({receiver->tid, h});
        }
    }
}

void releaseReceivers(RawDelivery::Pending& p) {
    Lock lock(deskLock());
    for (const auto& [tid, handle] : p.held) {
        if (ThreadState* receiver = findThread(tid)) {
            std::erase(receiver->heldInput, reinterpret_cast<LPARAM>(handle));
            wakeForInput(tid);
        }
    }
    p.held.clear();
}

// Held-back input shows up as soon as simulated time reaches its due time,
// on the very thread that moved the clock: a pump polling for it finds it on
// its next look.
std::vector<std::shared_ptr<RawDelivery::Pending>>& heldBack() {
    static auto* made = [] {
        auto* list = new std::vector<std::shared_ptr<RawDelivery::Pending>>;
        onClockMoved([list] {
            Lock lock(deskLock());
            auto due = [](const auto& p) { return p->delivered || nowMs() >= p->due; };
            for (auto& p : *list)
                if (due(p)) deliverOnce(*p);
            list->erase(std::remove_if(list->begin(), list->end(), due), list->end());
        });
        return list;
    }();
    return *made;
}

}  // namespace

RawDelivery::RawDelivery(RawTiming timing, USHORT usagePage, USHORT usage, std::vector<BYTE> image, LPARAM extraInfo,
                         DWORD time)
    : timing_(timing), pending_(std::make_shared<Pending>()) {
    pending_->time = time;
    pending_->usagePage = usagePage;
    pending_->usage = usage;
    pending_->image = std::move(image);
    pending_->extraInfo = extraInfo;
}

RawDelivery::~RawDelivery() { releaseReceivers(*pending_); }

void RawDelivery::beforeHooks() {
    switch (timing_) {
    case RawTiming::HandledFirst: {
        // A receiver busy injecting input of its own (its re-sent key, say)
        // gets this still queued: neither Windows nor Wine waits for it.
        deliverOnce(*pending_);
        Lock lock(deskLock());
        waitUntil(lock, [&] { return allRetrieved(pending_->handles); }, settings().hookTimeoutMs);
        break;
    }
    case RawTiming::StillQueued: {
        Lock lock(deskLock());  // no receiver looks in between
        deliverOnce(*pending_);
        holdReceivers(*pending_);
        break;
    }
    case RawTiming::Delayed: {
        Lock lock(deskLock());
        pending_->due = nowMs() + settings().rawDelayMs;
        heldBack().push_back(pending_);
        break;
    }
    case RawTiming::Absent:
    case RawTiming::AfterHooks:
        break;
    }
}

void RawDelivery::afterHooks() {
    if (timing_ == RawTiming::StillQueued) releaseReceivers(*pending_);
    if (timing_ != RawTiming::Absent) deliverOnce(*pending_);
}

void queueInputMessage(DWORD tid, const MSG& msg, LPARAM extraInfo) {
    Lock lock(deskLock());
    if (extraInfo) raw().notes[tid].push_back({msg, extraInfo});
    queueInput(tid, msg);
}

bool rawQueryFails() {
    if (raw().failingQueries <= 0) return false;
    raw().failingQueries--;
    return true;
}

void forgetRawInput() {
    RawState& r = raw();
    r.registrations.clear();
    r.failingQueries = 0;
}

// The raw-input handle of the previous input message goes stale here, and
// the extra information of the new one becomes the thread's.
void onInputMessageRetrieved(ThreadState& thread, const MSG& msg) {
    Lock lock(deskLock());
    RawState& r = raw();
    if (thread.currentRawInput) r.records.erase(reinterpret_cast<uintptr_t>(thread.currentRawInput));
    thread.currentRawInput = nullptr;
    if (msg.message != WM_INPUT) {
        thread.extraInfo = takeNote(thread.tid, msg);
        return;
    }
    auto it = r.records.find(static_cast<uintptr_t>(msg.lParam));
    if (it == r.records.end()) {
        thread.extraInfo = 0;
        return;
    }
    it->second.retrieved = true;
    thread.currentRawInput = reinterpret_cast<HRAWINPUT>(msg.lParam);
    thread.extraInfo = it->second.extraInfo;
    notifyAll();
}

}  // namespace winsim::detail

using namespace winsim::detail;

BOOL WINAPI RegisterRawInputDevices(PCRAWINPUTDEVICE list, UINT count, UINT cbSize) {
    if (!list || count == 0 || cbSize != sizeof(RAWINPUTDEVICE)) {
        setLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD pid = self().pid;
    Lock lock(deskLock());
    // Nothing is registered unless every entry is sound.
    for (UINT i = 0; i < count; ++i) {
        if (!validRegistration(list[i])) {
            setLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        if (list[i].hwndTarget && !findWindow(list[i].hwndTarget)) {
            setLastError(ERROR_INVALID_WINDOW_HANDLE);
            return FALSE;
        }
    }
    for (UINT i = 0; i < count; ++i) registerOne(list[i], pid);
    return TRUE;
}

UINT WINAPI GetRawInputData(HRAWINPUT input, UINT command, LPVOID data, PUINT size, UINT cbSizeHeader) {
    auto fail = [](DWORD error) {
        setLastError(error);
        return static_cast<UINT>(-1);
    };
    if (!size || cbSizeHeader != sizeof(RAWINPUTHEADER) || (command != RID_INPUT && command != RID_HEADER))
        return fail(ERROR_INVALID_PARAMETER);
    Lock lock(deskLock());
    uintptr_t value = reinterpret_cast<uintptr_t>(input);
    auto it = raw().records.find(value);
    if (it == raw().records.end()) {
        if (wasIssued(value)) misuse("raw-input handle used after its thread retrieved its next input message");
        return fail(ERROR_INVALID_HANDLE);
    }
    const std::vector<BYTE>& image = it->second.image;
    UINT needed = command == RID_HEADER ? static_cast<UINT>(sizeof(RAWINPUTHEADER)) : static_cast<UINT>(image.size());
    // An injected failure hits whichever call comes first, the size query or
    // a read straight into a buffer.
    if (rawQueryFails()) return fail(ERROR_INVALID_PARAMETER);
    if (!data) {
        *size = needed;
        return 0;
    }
    if (*size < needed) return fail(ERROR_INSUFFICIENT_BUFFER);
    std::memcpy(data, image.data(), needed);
    return needed;
}

LPARAM WINAPI GetMessageExtraInfo() { return self().extraInfo; }

namespace winsim {

std::vector<RawRegistration> rawRegistrations() {
    Lock lock(deskLock());
    return raw().registrations;
}

void failRawInputQueries(int n) {
    Lock lock(deskLock());
    raw().failingQueries = n;
}

}  // namespace winsim
