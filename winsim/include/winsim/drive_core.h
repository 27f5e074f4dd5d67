// Driving and observing the core of the desktop: clock, other programs,
// windows, foreground and focus, and the misuse log.
#pragma once
#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace winsim {

// ---- Clock ----
// The clock is virtual by default: it stands still until a test moves it or
// a thread sleeps (Sleep advances it). WINSIM_REAL_CLOCK=1 selects real time.
void advance(int64_t ms);  // moves only the virtual clock
int64_t now();  // milliseconds since the simulated boot
// Sets the date and time (GetSystemTimeAsFileTime, _time64) forward by `ms`,
// or back when it is negative, as the user or a time synchronisation does.
// The tick counts, Sleep, timers and message times go on undisturbed.
void shiftWallClock(int64_t ms);
bool clockIsVirtual();

// ---- Other programs ----
// A thread of another (simulated) process that pumps its own message loop.
// Code handed to run() executes on that thread, so windows it creates belong
// to that program.
class Program {
public:
    Program();
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    DWORD processId() const { return pid_; }
    DWORD threadId() const { return tid_; }
    LRESULT run(const std::function<LRESULT()>& fn);
    // The user starts this program (from the shell, say): until the user's
    // next input goes elsewhere it may take the foreground and let another
    // process take it, as the shell lets every program it starts.
    void startedByUser();
    // A captioned, visible top-level window of this program, brought to the
    // front as the user's start of the program brings it.
    HWND createWindow(const std::string& className, const std::string& title, RECT rect,
                      DWORD style = WS_OVERLAPPEDWINDOW | WS_VISIBLE, DWORD exStyle = 0);

private:
    struct Impl;
    Impl* impl_;
    DWORD pid_ = 0;
    DWORD tid_ = 0;
};

// The next CreateWindowEx of this class fails, as it can on a loaded system.
void failNextWindowCreation(const std::string& className);

// Foreground-lock rules: strict (default) as on Windows, or permissive. Under
// the strict rules a process may take the foreground while nothing holds it,
// while it holds it, while the user's last key or button press went to it
// (the shell, for a click on a notification icon, lets the icon's program),
// after AllowSetForegroundWindow by a process that may, and through a
// thread attached to the foreground thread.
void setStrictForeground(bool strict);
bool mayTakeForeground(DWORD processId);

// A thread hangs (in a call to a hung window, say) from its next message
// retrieval until it is resumed: it retrieves and serves nothing and does not
// count as a busy message loop. Calls to the low-level hooks it installed
// time out at once (the time-out's wait is not spent) and run late once it
// is resumed; the system then drops such a hook when removeHookOnTimeout is on.
void stallThread(DWORD threadId);
void resumeThread(DWORD threadId);

// ---- Observation ----
struct WindowInfo {
    bool exists = false;
    std::string className;
    std::string title;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect{};
    bool visible = false;
    bool minimized = false;
    DWORD threadId = 0;
    DWORD processId = 0;
    LONG_PTR userData = 0;
    int check = 0;                    // BUTTON check state
    std::vector<std::string> items;   // combobox items
    int curSel = -1;
    // Calls that change the window made on it so far: ShowWindow,
    // SetWindowPos (MoveWindow), InvalidateRect, UpdateLayeredWindow.
    size_t changeCalls = 0;
};
WindowInfo windowInfo(HWND hwnd);
std::vector<HWND> windowsOfClass(const std::string& className);
// Every window of a class ever made, oldest first, with the clock's time
// (winsim::now()) when it first became visible and when it was destroyed
// (-1: not yet).
struct WindowLife {
    HWND hwnd;
    int64_t shownAt;
    int64_t destroyedAt;
};
std::vector<WindowLife> windowLives(const std::string& className);
HWND foregroundWindow();
// The top-level window the user sees at a point, the one a click there
// reaches; null over the bare desktop.
HWND windowAt(POINT point);
// The windows that became the foreground window, in order (nullptr when none
// took over), since the start or the last clear.
std::vector<HWND> foregroundChanges();
void clearForegroundChanges();
HWND focusOf(DWORD threadId);  // focus window of a thread's input queue
// Messages a window of another program received through its window procedure
// (keys, clicks, activation), oldest first.
struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
std::vector<Received> received(HWND hwnd);
// Threads attached to another thread's input, as (attached, to) pairs.
std::vector<std::pair<DWORD, DWORD>> attachedInputs();
// WinEvent hooks installed by a thread.
size_t winEventHookCount(DWORD threadId);
// Thread messages posted and never retrieved, per message id.
size_t pendingThreadMessages(DWORD threadId, UINT message);
// Message loops (threads that have called GetMessage or WaitMessage) that
// are not waiting right now with nothing to retrieve: busy handling something,
// or with a message, send or due timer still queued.
std::vector<DWORD> busyMessageLoops();
// For the race detector, the harness's settle: what every thread did before
// it last began to wait for messages happens before what the caller does
// next. The desktop orders nothing else for the detector.
void observeQuietThreads();

// ---- Misuse log ----
// Calls the product should never make (destroying another thread's window,
// posting to a dead window, releasing a mutex it does not own...).
std::vector<std::string> misuseLog();
void clearMisuseLog();

}  // namespace winsim
