// Driving and observing input: devices, physical events, touch, the pointer,
// and what became of every event.
//
// Physical events run through the system's input thread one at a time, in the
// system's order: raw input is queued to the registered targets, the
// low-level hooks are called on their installing threads (only while those
// threads retrieve messages), and the effects of an event that no hook blocked
// are applied. Every call below returns once its event is complete (its
// message queued to the target window, whose own thread dispatches it later),
// so a test can look at the outcome at once. A hook installed by the test's
// own thread is never served while that thread waits here: it times out.
#pragma once
#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace winsim {

// ---- Devices ----
// Each connection gets a new handle; names are free (duplicates allowed).
// Registered raw-input targets with RIDEV_DEVNOTIFY hear of arrivals and
// removals through WM_INPUT_DEVICE_CHANGE.
HANDLE addMouse(const std::string& name, double countsPerPixel = 1.0);
HANDLE addKeyboard(const std::string& name);
struct TouchOptions {
    BYTE reportId = 1;
    DWORD reportSize = 8;  // bytes per report, at least 6
    bool pen = false;      // pen signature instead of touch
};
// A HID touch screen: usage page 0x0D, usage 0x04.
HANDLE addDigitizer(const std::string& name, const TouchOptions& options = {});
// The digitizer's own mouse collection (see TouchRawMouse), or nullptr.
HANDLE mouseCollectionOf(HANDLE digitizer);
void removeDevice(HANDLE device);
HANDLE reconnectDevice(HANDLE device);  // removes it, then adds it again with a new handle
void renameDevice(HANDLE device, const std::string& name);

// ---- Mouse ----
struct MouseReport {
    LONG dx = 0;               // counts, or 0..65535 when absolute
    LONG dy = 0;
    bool absolute = false;     // MOUSE_MOVE_ABSOLUTE
    bool virtualDesk = false;  // MOUSE_VIRTUAL_DESKTOP (absolute over the whole desktop)
    USHORT buttons = 0;        // RI_MOUSE_* transitions, several at once allowed
    SHORT wheel = 0;           // signed delta; non-zero sets RI_MOUSE_WHEEL
    SHORT hwheel = 0;          // signed delta; non-zero sets RI_MOUSE_HWHEEL
    ULONG extraInfo = 0;       // ulExtraInformation and the hooks' dwExtraInfo
};
void mouseInput(HANDLE mouse, const MouseReport& report);
void mouseMove(HANDLE mouse, LONG dx, LONG dy);
// A press and a release of one button: pass its RI_MOUSE_*_DOWN flag.
void mouseClick(HANDLE mouse, USHORT downFlag = RI_MOUSE_LEFT_BUTTON_DOWN);

// ---- Keyboard ----
// vk may be generic (VK_SHIFT) or sided (VK_RSHIFT). The scan code defaults
// to the US layout's; arrows, navigation keys, the right Ctrl and Alt and the
// Windows keys are extended by themselves.
void keyDown(HANDLE keyboard, WORD vk, bool extended = false, WORD scan = 0);
void keyUp(HANDLE keyboard, WORD vk, bool extended = false, WORD scan = 0);
void keyPress(HANDLE keyboard, WORD vk, bool extended = false);

// ---- Touch ----
// A contact sends a HID report (byte 0 report id, bit 0 of byte 1 the tip
// switch, then x and y as 16-bit values) and is promoted to low-level mouse
// events carrying the touch signature: move and left-down at contact, moves,
// left-up at the lift. The promoted events come with raw mouse input as the
// switch touchRawMouse says (absolute over the whole desktop, the touch
// signature as extra information, and so in GetMessageExtraInfo while the
// WM_INPUT is handled), timed against the hooks like a mouse's raw input.
void touchDown(HANDLE digitizer, POINT pt, BYTE contactId = 0);
void touchMove(HANDLE digitizer, POINT pt, BYTE contactId = 0);
void touchUp(HANDLE digitizer, BYTE contactId = 0);
// HID input exactly as given, malformed shapes included (dwSizeHid 0 or 1, a
// count that overruns the payload): the payload is copied as is.
void hidInput(HANDLE digitizer, DWORD sizeHid, DWORD count, const std::vector<BYTE>& payload);

// ---- Behaviour switches ----
// What raw mouse input comes with the mouse events promoted from a touch.
enum class TouchRawMouse {
    DeviceLess,       // raw mouse input without a device handle (Windows)
    MouseCollection,  // raw mouse input from the digitizer's own mouse collection: a mouse device
                      // (usage 1, 2) of its own, named after the digitizer with "&Col02" added, that
                      // comes and goes with it; only digitizers connected in this mode have one
    None,             // none at all (Wine)
};
// When the raw input of an event reaches its target, against the hook calls.
enum class RawTiming {
    HandledFirst,  // queued and retrieved by the target before the hook call is made (a target that
                   // is itself calling SendInput gets it still queued)
    StillQueued,   // queued just before the hook call (sent items go first, so the hook runs first)
    Delayed,       // queued once simulated time is rawDelayMs past the hook call's start
    Absent,        // never produced (a dead listener)
    AfterHooks,    // queued once the hooks have answered
};
struct InputSettings {
    int hookTimeoutMs = 2000;            // real time a low-level hook may take
    bool removeHookOnTimeout = false;    // as newer systems do
    RawTiming mouseRawTiming = RawTiming::StillQueued;
    RawTiming keyboardRawTiming = RawTiming::StillQueued;
    int rawDelayMs = 20;
    bool setCursorPosCallsHook = false;  // SetCursorPos reports an injected move to the hooks
    // Windows sets LLKHF_ALTDOWN in a keyboard hook's flags while Alt is
    // held; Wine 8 never does (Alt still shows in GetAsyncKeyState).
    bool altDownInKeyHookFlags = true;
    bool announcePresentDevices = true;  // DEVNOTIFY registration hears of present devices
    int companionTimeoutMs = 250;        // real time the companion library waits for a reply
    TouchRawMouse touchRawMouse = TouchRawMouse::DeviceLess;
};
InputSettings inputSettings();
void setInputSettings(const InputSettings& settings);
// Forgets devices, registrations, pointer, keys, logs and switches; installed
// hooks stay (they belong to their threads).
void resetInput();

// ---- Other programs ----
void clipCursorByOtherProgram(const RECT* rect);  // nullptr releases the pointer
// The next n raw-input queries fail: GetRawInputData's, a size query or a
// read alike, and GetRawInputDeviceInfoA's size queries.
void failRawInputQueries(int n);
void setCursorShape(HCURSOR cursor);  // nullptr: the arrow
// SetCursorPos calls of one thread wait, before they move the pointer, until
// released: the thread was preempted inside the call, or (under Wine, where
// the call runs the hooks) waits for them. One thread at a time.
void holdCursorPlacements(DWORD threadId);
void releaseCursorPlacements();
size_t heldCursorPlacements();  // calls waiting right now

// ---- Observation ----
struct HookVerdict {
    HHOOK hook;
    DWORD threadId;
    LRESULT result;
    bool timedOut;
};
// One low-level event: a mouse transition or a keystroke.
struct InputEvent {
    uint64_t id = 0;
    UINT message = 0;         // what the hooks saw: WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_SYSKEYDOWN...
    HANDLE device = nullptr;  // nullptr for injected input
    bool injected = false;
    bool touch = false;       // promoted from a touch contact
    POINT pt{};               // mouse: the hook's point
    DWORD vk = 0;             // keyboard: the hook's vkCode
    DWORD mouseData = 0;
    DWORD flags = 0;          // the hook's flags
    ULONG_PTR extraInfo = 0;
    std::vector<HookVerdict> hooks;  // in call order
    bool blocked = false;
    bool suppressedByCompanion = false;
    UINT delivered = 0;       // the message queued to the target (0: none)
    HWND target = nullptr;    // the window it was queued to
    HWND activated = nullptr; // the window this event brought to the front
    bool complete = false;
};
std::vector<InputEvent> inputEvents();
void clearInputEvents();
// Events still on their way: in the hooks, or waiting for the companion
// library's query before delivery.
size_t inputEventsInFlight();

POINT cursorPos();
RECT clipRect();  // the clip in force: another program's or the virtual screen
struct CursorPlacement {
    DWORD threadId;
    POINT requested;
    POINT result;
};
std::vector<CursorPlacement> setCursorPosCalls();
struct SendInputCall {
    DWORD threadId;
    int cbSize;
    UINT result;
    std::vector<INPUT> inputs;
};
std::vector<SendInputCall> sendInputLog();

struct HookInfo {
    HHOOK hook;
    int type;  // WH_MOUSE_LL or WH_KEYBOARD_LL
    DWORD threadId;
};
std::vector<HookInfo> lowLevelHooks();  // newest first
size_t hookCount(DWORD threadId, int type);

// ---- What the hooks cost ----
// True while the calling thread runs a low-level hook procedure and is not
// inside the desktop's own code (a call the procedure made into it): what a
// test counts as the procedure's own work, allocations for instance.
bool inHookProcedureCode();
// Times every low-level hook procedure call from now on (or no longer): how
// long the procedure's own code took, from its entry to its return less the
// time inside CallNextHookEx (the system's work and the later hooks', the
// same for any hook).
struct HookCallTime {
    HHOOK hook;
    int type;
    WPARAM message;
    int64_t nanoseconds;
};
void timeHookCalls(bool on);
std::vector<HookCallTime> takeHookCallTimes();  // the times so far, oldest first; forgotten here

struct RawRegistration {
    DWORD processId;
    USHORT usagePage;
    USHORT usage;
    DWORD flags;
    HWND target;
};
std::vector<RawRegistration> rawRegistrations();

bool physicalKeyDown(WORD vk);  // as GetAsyncKeyState sees it
bool keyToggled(WORD vk);       // the toggle bit of GetKeyState
HWND companionTarget();         // the window the companion library queries, or nullptr

}  // namespace winsim
