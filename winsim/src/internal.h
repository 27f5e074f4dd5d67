// State and primitives shared by winsim's modules. Nothing here is visible to
// product code; tests reach the desktop through winsim/desktop.h.
#pragma once
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace winsim::detail {

// ---- The desktop lock ----------------------------------------------------
// One recursive lock guards every piece of desktop state. It is never held
// while product code (window procedures, hooks, callbacks) runs: take what
// you need, release, then call out. It knows how often the calling thread
// holds it, so that work done under it is known to be the desktop's own.
class DeskMutex {
public:
    void lock();
    void unlock();
    bool try_lock();

private:
    std::recursive_mutex mutex_;
};
DeskMutex& deskLock();
using Lock = std::unique_lock<DeskMutex>;
bool deskLockHeld();  // by the calling thread (or about to be: it waits for it)

// Desktop code the calling thread runs without the lock (a call being handed
// to another thread, say): what it allocates is the desktop's. A callback
// into product code made from inside it is the product's again (ProductCall
// around the call).
class DesktopCode {
public:
    DesktopCode();
    ~DesktopCode();
    DesktopCode(const DesktopCode&) = delete;
    DesktopCode& operator=(const DesktopCode&) = delete;
};
class ProductCall {
public:
    ProductCall();
    ~ProductCall();
    ProductCall(const ProductCall&) = delete;
    ProductCall& operator=(const ProductCall&) = delete;

private:
    int saved_;
    int savedSystemWork_;
};
bool inDesktopCode();  // the lock held, or inside DesktopCode and no ProductCall since
// Notified (notify_all) after any change a waiting thread may care about:
// a queued message, a finished send, a clock move.
std::condition_variable_any& deskChanged();
void notifyAll();

// ---- What the race detector sees (core.cpp) ------------------------------------
// Under ThreadSanitizer the desktop is invisible to the detector: desktop code
// (the lock held, inside DesktopCode, or on a thread of the system's own) is
// run with its memory accesses and its synchronisation ignored, so neither
// winsim's lock, its waits and its clock order the program's threads, nor
// does its own state raise reports. Product code (ProductCall) is seen in
// full. The orderings Windows does give are put back one object at a time:
// what a thread did before releaseEdge(object) happens before what a thread
// does after a later acquireEdge(object). A posted message, a sent call and
// its reply, a kernel object's release and the wait that sees it, a pipe's
// bytes and the harness's settle each have their object. Both do nothing on
// the system's own threads: the input the system hands out orders nothing in
// the program. Outside ThreadSanitizer builds all of this does nothing.
void releaseEdge(const void* object);
void acquireEdge(const void* object);
// The object of the harness's settle: a thread that begins to wait for
// messages releases it, and the settled desktop's observer acquires it.
const void* quietThreads();
// The object of the harness's own input: the test releases it as it moves a
// mouse or presses a key, and a thread acquires it as it gets input (an
// input message, a hook call), so that what the test did before it acts
// happens before the program's answer. The program's own SendInput gives no
// such edge.
const void* worldInput();
// The calling thread is one of the system's own (the input thread, say), for
// the rest of its life, which must never end.
void markSystemThread();
// The system's work done on a program's thread, as the input SendInput
// injects goes through the hooks from its caller: the caller acts as the
// system's input thread meanwhile, whose sends order nothing. A callback into
// product code (ProductCall) is the program's again.
class SystemWork {
public:
    SystemWork();
    ~SystemWork();
    SystemWork(const SystemWork&) = delete;
    SystemWork& operator=(const SystemWork&) = delete;
};
// A fresh object for an edge that has no lasting object of its own.
class EdgeObject {
public:
    EdgeObject();
    const void* address() const;

private:
#if defined(__SANITIZE_THREAD__)
    std::unique_ptr<char> address_;
#endif
};

// ---- Clock (clock.cpp) -----------------------------------------------------
int64_t nowMs();           // milliseconds since the simulated boot
int64_t wallEpochMs();     // wall clock: epoch milliseconds
bool virtualClock();       // virtual (tests move it) or real time
void advanceClock(int64_t ms);
// Called on the thread that moved the clock, after each move, lock not held
// (input held back until a given time is released from here).
void onClockMoved(std::function<void()> observer);
void sleepFor(int64_t ms);  // Sleep(): advances the virtual clock, or sleeps
// Waits on deskChanged() until pred() holds or `realTimeoutMs` of real time
// passed (-1: forever). lock must be held. Returns pred().
bool waitUntil(Lock& lock, const std::function<bool()>& pred, int realTimeoutMs = -1,
               std::condition_variable_any& changed = deskChanged());

// ---- Processes and threads (thread.cpp) -------------------------------------
constexpr DWORD kProductProcessId = 0x1F00;

struct PostedMessage {
    MSG msg;
    EdgeObject edge;  // from the post to the retrieval
};

struct SentItem {
    std::function<LRESULT()> fn;
    LRESULT result = 0;
    bool done = false;
    bool abandoned = false;  // the sender gave up (time-out); the result is dropped
    bool waited = true;      // false for fire-and-forget calls (WinEvents)
};

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT interval;
    TIMERPROC proc;
    int64_t due;  // WM_TIMER is generated once this is reached
};

struct ThreadState {
    DWORD tid = 0;
    DWORD pid = kProductProcessId;
    bool alive = true;
    std::deque<std::shared_ptr<SentItem>> sent;  // incoming sends, hook calls, WinEvents
    std::deque<PostedMessage> posted;            // posted and thread messages
    std::deque<MSG> input;                       // input-class messages (WM_INPUT, keys, mouse)
    std::vector<Timer> timers;
    bool quitPending = false;
    // Counts what was queued to the thread (a post, input, a send), and wakes
    // it: a thread waiting in GetMessage waits on `queued`, not on
    // deskChanged(), so that each change of the desk does not wake every
    // message loop, and wakes at once for what it is sent or posted.
    uint64_t arrivals = 0;
    std::condition_variable_any queued;
    // Raw input (WM_INPUT handles) still queued while low-level hooks run:
    // the thread's own retrieval takes neither it nor the input after it
    // meanwhile; a call sent to it (the hook itself) does.
    std::vector<LPARAM> heldInput;
    int quitCode = 0;
    LPARAM extraInfo = 0;   // GetMessageExtraInfo
    DWORD messageTime = 0;  // GetMessageTime: the time of the last message retrieved
    DWORD lastError = 0;
    int retrievalDepth = 0; // inside GetMessage/PeekMessage/waiting SendMessage
    int sendDepth = 0;      // handling an incoming send (InSendMessage)
    bool pumps = false;     // has called GetMessage or WaitMessage: a message loop
    bool waitingForMessages = false;  // blocked in GetMessage or WaitMessage right now
    bool stalled = false;   // hung, as a test decided: retrieves and serves nothing
    // Input state: threads attached to each other share one input queue,
    // named by its leader thread id.
    DWORD inputQueue = 0;
    HWND activeWindow = nullptr;
    HWND focusWindow = nullptr;
    // Raw-input handle handed out with the last retrieved WM_INPUT (input.cpp).
    HRAWINPUT currentRawInput = nullptr;
    // Called when a message is removed from the input queue (input.cpp hooks
    // this to expire raw-input handles and set the extra information).
    std::vector<std::function<void()>> onExit;  // run when the thread ends
    // The thread's own stack, from its lowest address to its top, and the
    // ranges given back with MEM_RESET (kernel_memory.cpp).
    uintptr_t stackBottom = 0;
    uintptr_t stackTop = 0;
    std::vector<std::pair<uintptr_t, uintptr_t>> stackGivenBack;
};

ThreadState& self();             // the calling thread, registered on first use
void recordOwnStack(ThreadState& state);  // the calling thread's stack bounds (kernel_memory.cpp)
ThreadState* findThread(DWORD);  // lock held; nullptr when unknown or ended
std::vector<ThreadState*> allThreads();  // lock held; live threads
void setLastError(DWORD error);

// Runs fn on thread `tid` as a sent item, served inside that thread's message
// retrieval. The caller waits, serving its own incoming sends meanwhile.
// Runs fn directly when tid is the caller. Returns false when the thread is
// gone or `realTimeoutMs` passed first (then fn may still run later; its
// result is dropped).
bool callOnThread(DWORD tid, std::function<LRESULT()> fn, LRESULT* result = nullptr, int realTimeoutMs = -1);
// Waits (lock held) until `finished` holds or `realTimeoutMs` passed, serving
// the calling thread's incoming sends meanwhile, as a thread blocked in
// SendMessage does. Returns finished().
bool waitServingSends(Lock& lock, const std::function<bool()>& finished, int realTimeoutMs = -1);
// Queues fn to run on `tid` inside its message retrieval; nobody waits.
bool queueCallToThread(DWORD tid, std::function<void()> fn);
// Serves the calling thread's pending sent items (lock not held by caller).
void serveSent();
bool postToThread(DWORD tid, const MSG& msg);    // lock not required
void queueInput(DWORD tid, const MSG& msg);  // input-class message
// Wakes the thread, if it waits for messages, to look at its input again.
void wakeForInput(DWORD tid);
// Called by the core right after a thread removed a message from its input
// queue (lock not held). The input module sets the extra information and
// expires the thread's previous raw-input handle; the core's default is weak.
void onInputMessageRetrieved(ThreadState& thread, const MSG& msg);

// ---- Windows (window.cpp) ---------------------------------------------------
struct WindowClass {
    std::string name;  // as registered
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HICON iconSmall = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
    UINT style = 0;
    bool system = false;  // BUTTON, STATIC, EDIT, combobox, tooltips_class32
};

// State of the standard controls (controls.cpp).
struct ControlState {
    int check = 0;                       // BM_GETCHECK
    std::vector<std::string> items;      // combobox
    int curSel = -1;                     // combobox
    HANDLE image = nullptr;              // BM_SETIMAGE / STM_SETIMAGE
    int maxTipWidth = -1;                // tooltips
    std::map<int, int> delays;           // tooltips: TTDT_* -> ms
    struct Tool {
        HWND hwnd;
        UINT_PTR id;
        UINT flags;
        RECT rect;
        std::string text;
    };
    std::vector<Tool> tools;             // tooltips
};

struct Window {
    HWND hwnd = nullptr;
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    std::string title;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};        // screen coordinates
    RECT normalRect{};  // restore rectangle (placement)
    POINT minPos{-1, -1};
    POINT maxPos{-1, -1};
    UINT placementFlags = 0;
    bool minimized = false;
    bool maximized = false;
    HWND parent = nullptr;
    HWND owner = nullptr;
    DWORD tid = 0;
    DWORD pid = kProductProcessId;
    int id = 0;  // control id (hMenu of a child)
    LONG_PTR userData = 0;
    bool alive = true;
    bool destroying = false;
    bool enabled = true;
    bool needsPaint = false;
    int64_t shownAt = -1;      // nowMs() when it first became visible
    int64_t destroyedAt = -1;  // nowMs() when it was destroyed
    HFONT font = nullptr;
    bool layeredContent = false;  // UpdateLayeredWindow gave it a picture
    size_t changeCalls = 0;       // calls that change it (WindowInfo::changeCalls)
    ControlState control;
    std::vector<std::pair<UINT, DWORD>> messageFilter;  // ChangeWindowMessageFilterEx
};

Window* findWindow(HWND);           // lock held; live windows only
Window* findAnyWindow(HWND);        // lock held; destroyed ones too
std::vector<HWND> zOrder();         // lock held; top-level windows, topmost first
void raiseInZOrder(Window& w);      // lock held; a top-level window to the top of its band
std::vector<HWND> windowsOfThread(DWORD tid);  // lock held; live windows of a thread
// Sends a message to a window: directly on its own thread, as a cross-thread
// send otherwise. Returns 0 for a dead window.
LRESULT sendToWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// True once for the next creation of a class a test made fail (drive API).
bool creationShouldFail(const std::string& className);
// Registers a class supplied by the system (controls.cpp registers its own).
void registerSystemClass(const std::string& name, WNDPROC proc);
void registerSystemClassesOnce();   // controls.cpp
// Called for each window whose screen rectangle the display layer changed.
void broadcastTopLevel(UINT msg, WPARAM wParam, LPARAM lParam);  // posts

// ---- Foreground and WinEvents (focus.cpp) -----------------------------------
// Raises a WinEvent; hooks get it queued to their installing threads.
void raiseWinEvent(DWORD event, HWND hwnd, LONG idObject, DWORD sourceTid);
// Activation as a click or touch does it; ignores WS_EX_NOACTIVATE windows.
void activateByInput(HWND topLevel);
// The user's input went to a window (null: to the system's own, the shell's):
// its process may take the foreground until the next input goes elsewhere.
void userInputTo(HWND window);        // lock held
// The shell lets a process take the foreground: one it starts for the user,
// or the owner of the notification icon the user clicked.
void shellAllowsForeground(DWORD processId);  // lock held
HWND topLevelOf(HWND hwnd);       // lock held
// Foreground and focus move on when a window goes away, or is hidden.
void windowDestroyed(HWND hwnd);
void windowHidden(HWND hwnd);
// Activation as showing a window asks for it (created visible, SW_SHOW,
// SetWindowPos without SWP_NOACTIVATE), whatever its WS_EX_NOACTIVATE: the
// window takes the foreground when its thread may, else it becomes the active
// window of its own queue.
void activateShown(HWND hwnd);
HWND windowFromPoint(POINT pt);   // lock held; hit-testable top-level window
bool strictForeground();          // foreground-lock rules enforced (default)

// ---- Misuse log (misuse.cpp) --------------------------------------------------
void misuse(const std::string& what);

// ---- Helpers ------------------------------------------------------------------
inline HWND toHwnd(uintptr_t v) { return reinterpret_cast<HWND>(v); }
bool equalsNoCase(const std::string& a, const std::string& b);

}  // namespace winsim::detail
