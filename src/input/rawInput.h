#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The two hidden raw-input receivers. The mouse receiver's thread also owns
// the low-level mouse hook and the ghost-pointer windows; the keyboard
// receiver answers the companion library's key queries.
constexpr char MOUSE_RECEIVER_CLASS[] = "QuorvaneRawInput_mouse";
constexpr char MOUSE_RECEIVER_TITLE[] = "QVN Raw Input Mouse Receiver";
constexpr char KEYBOARD_RECEIVER_CLASS[] = "QuorvaneRawInput_keyboard";
constexpr char KEYBOARD_RECEIVER_TITLE[] = "QVN Raw Input Keyboard Receiver";
constexpr char GHOST_POINTER_CLASS[] = "QuorvaneGhostPointer";
constexpr char GHOST_POINTER_TITLE[] = "Quorvane Pointer";

// Raw-input usages.
constexpr USHORT RAW_PAGE_GENERIC_DESKTOP = 0x01;
constexpr USHORT RAW_USAGE_MOUSE = 0x02;
constexpr USHORT RAW_USAGE_KEYBOARD = 0x06;
constexpr USHORT RAW_PAGE_DIGITIZER = 0x0D;
constexpr USHORT RAW_USAGE_TOUCH_SCREEN = 0x04;
constexpr DWORD RECEIVER_REGISTRATION_FLAGS = RIDEV_INPUTSINK | RIDEV_DEVNOTIFY;

// The receiver windows; null until created.
extern std::atomic<HWND> rawInputMouseWnd;
extern std::atomic<HWND> rawInputKeyboardWnd;

// The once-per-contact work of the current touch has run; cleared at every
// lift. One flag for all touch screens.
extern std::atomic<bool> hidTrackPenDown;
// Throttle of the minimised-window retargeting, shared with the mouse hook.
extern std::atomic<int64_t> lastSetWindowPlacementTime;
extern std::atomic<int32_t> lastWindowPlacementScreen;
// Restore Defaults: no screen retargeted to yet; any thread.
void resetWindowPlacementScreen();

// Starts both receiver threads once; later calls do nothing. The threads run
// until stopRawInputReceivers, which also runs at process exit.
void rawInputListenerSetup();
// Starts another mouse receiver thread, for when the mouse window has gone.
void startMouseReceiverThread();
// Thread body of a receiver of `type` ("mouse" or "keyboard"); returns 0 when
// its message loop ends. The window procedure comes with the class.
DWORD createInputWindowThread(const std::string& className, const std::string& title, WNDPROC procedure,
                              const std::string& type);
// Creates or re-registers the mouse receiver; asks its thread for the mouse
// hook when there is none. Runs on the receiver thread or the main thread.
void setupMouseInputWindow(const std::string& className, const std::string& title);
// The receiver window of `type`, created when it is not a window; null for an
// unknown type.
HWND getInputWindow(const std::string& className, const std::string& title, const std::string& type);
// Registers mouse raw input to the mouse receiver again.
BOOL registerMouseRawInputListener();

// Removes every raw-input registration, ends the workers and both receiver
// threads and waits a bounded time for them; any WM_INPUT still
// queued is ignored. Safe to call more than once.
void stopRawInputReceivers();
// Set from the start of stopRawInputReceivers.
extern std::atomic<bool> rawInputReceiversStopping;

// WM_INPUT of either receiver: hands the event to its handler, then returns
// DefWindowProcA's result.
LRESULT processRawInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Room for one raw event: inside the object for every mouse and keyboard
// event and the usual HID reports, on the heap only for a larger report, so
// that reading input on a hook's path allocates nothing.
class RawInputBuffer {
public:
    static constexpr UINT INLINE_SIZE = 512;

    BYTE* reserve(UINT size);

private:
    alignas(8) BYTE inline_[INLINE_SIZE];
    std::vector<BYTE> large_;
};
// Reads the raw input behind `handle` into `buffer`: in one call when it
// fits the buffer's own room, through a size query first when it does not.
// Null when it cannot be read in full, or when it is too short for the data
// its type announces (HID reports included); otherwise the event, inside
// `buffer`.
const RAWINPUT* readRawInput(HRAWINPUT handle, RawInputBuffer& buffer);
// The device's raw-input name; nothing when either query fails or the name
// is empty.
std::optional<std::string> rawInputDeviceName(HANDLE device);

// The touch-screen reports of one HID raw input, already checked to fit.
void handleTouchReports(const RAWINPUT& input);

// Mouse receiver work on WM_APP_CREATE_GHOSTS and WM_INPUT_DEVICE_CHANGE.
void createGhostPair(int32_t mouse);
void handleDeviceArrival(HANDLE device);
void handleMouseRemoval(HANDLE device);

LRESULT CALLBACK RawInputMouseWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK RawInputKeyboardWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
