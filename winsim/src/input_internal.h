// What the input modules share: devices, raw-input delivery, the hook chain,
// the pipeline that takes one event at a time, the pointer and the keys.
// Functions marked "lock held" expect the desk lock; the others take it.
#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

#include "internal.h"
#include <winsim/drive_core.h>
#include <winsim/drive_input.h>

namespace winsim::detail {

// ---- Switches, logs, the pipeline (input_pipeline.cpp) ---------------------------
InputSettings& settings();  // lock held

// A thread of the system's own that runs jobs one after the other.
class Worker {
public:
    void post(std::function<void()> job);
    // The test's own input (drive API): posts and waits for the job to end.
    void run(std::function<void()> job);

private:
    void loop();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool started_ = false;
};
Worker& inputThread();    // physical events
Worker& libraryThread();  // the companion library's queries and key delivery

// Held while one event goes through the pipeline, so events never overlap.
// Input injected from inside a hook callback goes through at once, nested in
// the event that called the hook, as the system does.
class PipelineTurn {
public:
    PipelineTurn();
    ~PipelineTurn();
    PipelineTurn(const PipelineTurn&) = delete;
    PipelineTurn& operator=(const PipelineTurn&) = delete;

private:
    bool held_ = false;
};

uint64_t logEvent(const InputEvent& event);  // lock held; returns its id
InputEvent* eventById(uint64_t id);          // lock held; nullptr once dropped from the log
void completeEvent(uint64_t id);
void waitForEvent(uint64_t id);  // until complete

// ---- Devices (input_devices.cpp) -------------------------------------------------
struct Device {
    HANDLE handle = nullptr;
    DWORD type = RIM_TYPEMOUSE;
    USHORT usagePage = 1;
    USHORT usage = 2;
    std::string name;
    double countsPerPixel = 1.0;
    double carryX = 0;  // counts not yet worth a pixel
    double carryY = 0;
    TouchOptions touch;
    POINT contact{};
    HANDLE mouseCollection = nullptr;  // a digitizer's own mouse device, if it has one
};
Device* findDevice(HANDLE handle);  // lock held; connected devices only
std::vector<const Device*> connectedDevices();  // lock held; in connection order
void forgetDevices();               // lock held

// ---- Raw input (input_raw.cpp) ---------------------------------------------------
// Posts WM_INPUT_DEVICE_CHANGE to the targets that asked for notices.
void announceDevice(const Device& device, WPARAM change);  // lock held
// The raw input of one event, delivered against the hook calls as the timing
// switch says.
class RawDelivery {
public:
    // `image` is a whole RAWINPUT; the header's wParam is set per target. The
    // WM_INPUT carries the input's own time, the one its hook calls see; 0
    // stands for the time it is queued.
    RawDelivery(RawTiming timing, USHORT usagePage, USHORT usage, std::vector<BYTE> image, LPARAM extraInfo,
                DWORD time = 0);
    // Input held for the hooks is let go at the latest here, whether or not
    // hooks ran (a HID report has none).
    ~RawDelivery();
    RawDelivery(const RawDelivery&) = delete;
    RawDelivery& operator=(const RawDelivery&) = delete;
    void beforeHooks();
    void afterHooks();

    struct Pending;

private:
    RawTiming timing_;
    std::shared_ptr<Pending> pending_;
};
// Queues an input message that carries extra information for
// GetMessageExtraInfo.
void queueInputMessage(DWORD tid, const MSG& msg, LPARAM extraInfo);
bool rawQueryFails();  // lock held; consumes one injected failure
bool insideSendInput(DWORD tid);  // lock held
void forgetSendInput();  // lock held
void forgetRawInput();  // lock held

// ---- Hooks (input_hooks.cpp) -----------------------------------------------------
// Calls the low-level hooks of `type`, newest first, each on its installing
// thread; CallNextHookEx inside a callback runs the rest of the chain. Returns
// the first hook's answer: 0 when there is no hook or it timed out. `payload`
// is the hook structure lParam points at; it lives as long as any call.
LRESULT callHookChain(int type, WPARAM wParam, std::shared_ptr<void> payload, uint64_t eventId);
bool insideHookCallback();  // the calling thread is running a hook callback

// ---- Pointer (input_cursor.cpp) --------------------------------------------------
POINT cursorNow();                        // lock held
POINT placePointer(POINT wanted);         // lock held: onto the monitors and into the clip
void moveCursor(POINT pt, bool byTouch);  // lock held
void pointerTouched();                    // lock held: touch hides the pointer
POINT absoluteToScreen(LONG x, LONG y, bool virtualDesk);  // lock held; 0..65535 coordinates
POINT screenToAbsolute(POINT pt, bool virtualDesk);        // lock held; its inverse
// Queues a mouse message to the window under `pt`; returns that window.
HWND deliverMouseMessage(UINT msg, WORD data, POINT pt, LPARAM extraInfo);  // lock held
void forgetPointer();                     // lock held

// ---- Mouse (input_mouse.cpp) -----------------------------------------------------
struct MouseSpec {
    HANDLE device = nullptr;
    HANDLE rawDevice = nullptr;  // the raw input's device: the mouse; none for injected input
    bool injected = false;
    bool touch = false;
    bool raw = true;  // produces raw mouse input
    enum class Move { None, Relative, Absolute } move = Move::None;
    POINT moveBy{};   // pixels, Relative
    POINT moveTo{};   // screen point, Absolute
    USHORT buttons = 0;  // RI_MOUSE_* transitions
    SHORT wheel = 0;
    SHORT hwheel = 0;
    ULONG_PTR extraInfo = 0;
    DWORD time = 0;      // 0: now
    RAWMOUSE rawMouse{};  // what raw input reports
};
void processMouse(const MouseSpec& spec);  // inside a PipelineTurn, lock not held

// ---- Keyboard (input_keyboard.cpp) -----------------------------------------------
struct KeySpec {
    HANDLE device = nullptr;
    bool injected = false;
    WORD vk = 0;
    WORD scan = 0;
    bool extended = false;
    bool up = false;
    ULONG_PTR extraInfo = 0;
    DWORD time = 0;  // 0: now
};
// Runs the key through raw input and the hooks and hands it to the companion
// library for delivery; returns its event id.
uint64_t processKey(const KeySpec& spec);  // inside a PipelineTurn, lock not held
BYTE* keyStates();                         // lock held; 0x80 down, 0x01 toggled
WORD modifierFlags();                      // lock held; MK_* of the buttons and modifiers
WORD scanCodeOf(WORD vk);
bool extendedByItself(WORD vk);

// ---- Companion library (companion.cpp) ---------------------------------------------
// Delivers a keystroke that passed the hooks: the library's query first, then
// the message to `msg.hwnd`'s thread. Completes the event.
void deliverKey(uint64_t eventId, const MSG& msg, LPARAM extraInfo);
void forgetCompanion();  // lock held

}  // namespace winsim::detail
