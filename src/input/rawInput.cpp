#include "input/rawInput.h"

#include "core/Quorvane.h"
#include "core/settings.h"
#include "core/threadStack.h"
#include "core/utils.h"
#include "core/workers.h"
#include "input/deviceTables.h"
#include "input/ghostPointers.h"
#include "input/mouseHook.h"
#include "input/rawKeyboard.h"
#include "input/rawMouse.h"
#include "input/screens.h"
#include "ui/tray.h"

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

std::atomic<HWND> rawInputMouseWnd{nullptr};
std::atomic<HWND> rawInputKeyboardWnd{nullptr};
std::atomic<bool> hidTrackPenDown{false};
std::atomic<int64_t> lastSetWindowPlacementTime{0};
std::atomic<int32_t> lastWindowPlacementScreen{NO_SCREEN};
std::atomic<bool> rawInputReceiversStopping{false};

void resetWindowPlacementScreen() {
    lastWindowPlacementScreen = NO_SCREEN;
}

namespace {

// Never seen: layered without content, parked off-screen, click-through.
constexpr DWORD HIDDEN_WINDOW_EX_STYLE =
    WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST;
constexpr int PARKED_AT = -100;
constexpr int HIDDEN_WINDOW_SIZE = 32;

// How long shutdown waits for a receiver thread.
constexpr DWORD STOP_TIMEOUT_MS = 1000;

constexpr UINT FAILED_READ = static_cast<UINT>(-1);
constexpr size_t PAYLOAD_OFFSET = offsetof(RAWINPUT, data);
constexpr size_t HID_REPORTS_OFFSET = offsetof(RAWINPUT, data) + offsetof(RAWHID, bRawData);

// ---- Receiver threads ----
struct Receiver {
    std::thread thread;
    // 0 until the thread's message queue exists; `started` is raised then.
    std::atomic<DWORD> threadId{0};
    Signal started;
    // A mutex the thread holds for as long as it runs: waiting on it is
    // waiting for the thread, with a time-out.
    HANDLE alive = nullptr;
};

std::mutex receiversMutex;
std::vector<std::unique_ptr<Receiver>> receivers;

// The mouse hook this thread installed; it goes with the thread.
thread_local HHOOK mouseHookOfThisThread = nullptr;

void receiverBody(Receiver* receiver, const char* className, const char* title, WNDPROC procedure,
                  const char* type) {
    WaitForSingleObject(receiver->alive, INFINITE);
    MSG unused{};
    PeekMessageA(&unused, nullptr, 0, 0, PM_NOREMOVE);  // the queue exists from here
    receiver->threadId = GetCurrentThreadId();
    receiver->started.raise();
    createInputWindowThread(className, title, procedure, type);
    ReleaseMutex(receiver->alive);
}

// Receivers stop before the process destroys the statics they use: the exit
// handler is registered after those statics were built, so it runs first.
void stopReceiversAtExit() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        Quorvane::Instance();  // built now, so it outlives the receivers too
        atexit(stopRawInputReceivers);
    });
}

void startReceiver(const char* className, const char* title, WNDPROC procedure, const char* type) {
    if (rawInputReceiversStopping) {
        return;
    }
    stopReceiversAtExit();
    auto receiver = std::make_unique<Receiver>();
    receiver->alive = CreateMutexA(nullptr, FALSE, nullptr);
    receiver->thread = startLongLivedThread([record = receiver.get(), className, title, procedure, type] {
        receiverBody(record, className, title, procedure, type);
    });
    receiver->started.wait();
    std::lock_guard lock(receiversMutex);
    receivers.push_back(std::move(receiver));
}

// A thread cannot wait for itself; one that does not end in time is left to
// the process's end, with the record it still uses.
void endReceiver(std::unique_ptr<Receiver> receiver) {
    if (receiver->threadId == GetCurrentThreadId()) {
        receiver->thread.detach();
        receiver.release();
        return;
    }
    PostThreadMessageA(receiver->threadId, WM_QUIT, 0, 0);
    const DWORD waited = WaitForSingleObject(receiver->alive, STOP_TIMEOUT_MS);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
        receiver->thread.detach();
        receiver.release();
        return;
    }
    ReleaseMutex(receiver->alive);
    CloseHandle(receiver->alive);
    receiver->thread.join();
}

void runReceiverLoop() {
    MSG msg{};
    BOOL got;
    while ((got = GetMessageA(&msg, nullptr, 0, 0)) != 0) {
        if (got == -1) {
            return;  // the queue cannot be read: nothing would ever arrive
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// ---- Registrations and windows ----
BOOL registerRawInput(USHORT page, USHORT usage, DWORD flags, HWND target) {
    if (rawInputReceiversStopping && !(flags & RIDEV_REMOVE)) {
        return FALSE;
    }
    RAWINPUTDEVICE device{page, usage, flags, target};
    return RegisterRawInputDevices(&device, 1, sizeof(device));
}

void removeRegistrations() {
    registerRawInput(RAW_PAGE_GENERIC_DESKTOP, RAW_USAGE_MOUSE, RIDEV_REMOVE, nullptr);
    registerRawInput(RAW_PAGE_GENERIC_DESKTOP, RAW_USAGE_KEYBOARD, RIDEV_REMOVE, nullptr);
    registerRawInput(RAW_PAGE_DIGITIZER, RAW_USAGE_TOUCH_SCREEN, RIDEV_REMOVE, nullptr);
}

// Made invisible and then shown without activation: a window created
// visible is activated whatever its extended style says (Wine does so), and
// would take the focus from the user's window.
HWND createHiddenWindow(const char* className, const char* title) {
    HWND window = CreateWindowExA(HIDDEN_WINDOW_EX_STYLE, className, title, WS_POPUP, PARKED_AT, PARKED_AT,
                                  HIDDEN_WINDOW_SIZE, HIDDEN_WINDOW_SIZE, nullptr, nullptr,
                                  Quorvane::Instance()->hInstance, nullptr);
    if (window == nullptr) {
        return nullptr;
    }
    SetWindowPos(window, HWND_TOPMOST, PARKED_AT, PARKED_AT, HIDDEN_WINDOW_SIZE, HIDDEN_WINDOW_SIZE,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    return window;
}

std::atomic<HWND>* receiverWindowOf(const std::string& type) {
    if (type == "mouse") {
        return &rawInputMouseWnd;
    }
    return type == "keyboard" ? &rawInputKeyboardWnd : nullptr;
}

// Only a window that still exists is asked to go.
void dismissWindow(HWND window) {
    if (IsWindow(window)) {
        PostMessageA(window, WM_APP_DESTROY_SELF, 0, 0);
    }
}

void setupKeyboardInputWindow(const std::string& className, const std::string& title) {
    rawInputKeyboardWnd = getInputWindow(className, title, "keyboard");
    if (multiKeyboardEnabled && !rawKeyInputListenerTempDisabled) {
        registerRawInput(RAW_PAGE_GENERIC_DESKTOP, RAW_USAGE_KEYBOARD, RECEIVER_REGISTRATION_FLAGS,
                         rawInputKeyboardWnd);
    }
    // The companion library runs at another integrity level.
    ChangeWindowMessageFilterEx(rawInputKeyboardWnd, WM_APP_KEY_QUERY, MSGFLT_ALLOW, nullptr);
}

// One hook at a time: a second request that raced the first installs nothing.
void installMouseHook() {
    Quorvane* app = Quorvane::Instance();
    if (app->mouseHook.load() != nullptr) {
        return;
    }
    const HHOOK hook = SetWindowsHookExA(WH_MOUSE_LL, MyMouseCallback, nullptr, 0);
    app->mouseHook = hook;
    mouseHookOfThisThread = hook;
}

void releaseMouseHookOfThisThread() {
    HHOOK mine = mouseHookOfThisThread;
    if (mine != nullptr && Quorvane::Instance()->mouseHook.compare_exchange_strong(mine, nullptr)) {
        UnhookWindowsHookEx(mine);
    }
    mouseHookOfThisThread = nullptr;
}

// ---- Reading raw input ----
bool holdsWholePayload(const RAWINPUT& input, size_t size) {
    switch (input.header.dwType) {
    case RIM_TYPEMOUSE:
        return size >= PAYLOAD_OFFSET + sizeof(RAWMOUSE);
    case RIM_TYPEKEYBOARD:
        return size >= PAYLOAD_OFFSET + sizeof(RAWKEYBOARD);
    case RIM_TYPEHID:
        // 64-bit product: two 32-bit factors cannot overflow it.
        return size >= HID_REPORTS_OFFSET &&
               uint64_t{input.data.hid.dwSizeHid} * input.data.hid.dwCount <= size - HID_REPORTS_OFFSET;
    default:
        return false;
    }
}

// Input larger than the buffer's own room, read after asking its size; null
// (with `read` failed) when either call fails or the size changed between.
BYTE* readLargeRawInput(HRAWINPUT handle, RawInputBuffer& buffer, UINT& read) {
    read = FAILED_READ;
    UINT size = 0;
    if (GetRawInputData(handle, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)) != 0 ||
        size <= RawInputBuffer::INLINE_SIZE) {
        return nullptr;
    }
    BYTE* bytes = buffer.reserve(size);
    UINT capacity = size;
    read = GetRawInputData(handle, RID_INPUT, bytes, &capacity, sizeof(RAWINPUTHEADER));
    return read == size ? bytes : nullptr;
}

void routeRawInput(const RAWINPUT& input, DWORD inputTime) {
    switch (input.header.dwType) {
    case RIM_TYPEMOUSE:
        processRawMouseInput(input, inputTime);
        break;
    case RIM_TYPEKEYBOARD:
        processRawKeyboardInput(input);
        break;
    case RIM_TYPEHID:
        if (!delayedClickMode) {
            handleTouchReports(input);
        }
        break;
    default:
        break;
    }
}

void handleDeviceChange(WPARAM change, HANDLE device) {
    if (change == GIDC_ARRIVAL) {
        handleDeviceArrival(device);
    } else if (change == GIDC_REMOVAL && multiMouseEnabled) {
        handleMouseRemoval(device);
    }
}

}  // namespace

void rawInputListenerSetup() {
    static std::atomic<bool> started{false};
    if (started.exchange(true)) {
        return;
    }
    startReceiver(MOUSE_RECEIVER_CLASS, MOUSE_RECEIVER_TITLE, RawInputMouseWindowProc, "mouse");
    startReceiver(KEYBOARD_RECEIVER_CLASS, KEYBOARD_RECEIVER_TITLE, RawInputKeyboardWindowProc, "keyboard");
}

void startMouseReceiverThread() {
    startReceiver(MOUSE_RECEIVER_CLASS, MOUSE_RECEIVER_TITLE, RawInputMouseWindowProc, "mouse");
}

DWORD createInputWindowThread(const std::string& className, const std::string& title, WNDPROC,
                              const std::string& type) {
    if (type == "mouse") {
        setupMouseInputWindow(className, title);
    } else if (type == "keyboard") {
        setupKeyboardInputWindow(className, title);
    }
    runReceiverLoop();
    releaseMouseHookOfThisThread();
    return 0;
}

void setupMouseInputWindow(const std::string& className, const std::string& title) {
    rawInputMouseWnd = getInputWindow(className, title, "mouse");
    registerRawInput(RAW_PAGE_GENERIC_DESKTOP, RAW_USAGE_MOUSE, RECEIVER_REGISTRATION_FLAGS, rawInputMouseWnd);
    registerRawInput(RAW_PAGE_DIGITIZER, RAW_USAGE_TOUCH_SCREEN, RECEIVER_REGISTRATION_FLAGS, rawInputMouseWnd);
    if (IsWindow(ghostCursorWnds[0]) && IsWindow(ghostCursorWndsInv[0])) {
        return;
    }
    // Mouse 0 has a pointer pair even before any mouse has registered.
    dismissWindow(ghostCursorWndsInv[0]);
    dismissWindow(ghostCursorWnds[0]);
    if (IsWindow(rawInputMouseWnd)) {
        PostMessageA(rawInputMouseWnd, WM_APP_CREATE_GHOSTS, 0, 0);
    }
}

HWND getInputWindow(const std::string& className, const std::string& title, const std::string& type) {
    std::atomic<HWND>* window = receiverWindowOf(type);
    if (window == nullptr) {
        return nullptr;
    }
    if (!IsWindow(*window)) {
        return createHiddenWindow(className.c_str(), title.c_str());
    }
    if (type == "mouse" && Quorvane::Instance()->mouseHook.load() == nullptr) {
        // The hook must belong to the receiver's thread.
        PostMessageA(*window, WM_APP_INSTALL_MOUSE_HOOK, static_cast<WPARAM>(mouseCount.load()), 0);
    }
    return *window;
}

BOOL registerMouseRawInputListener() {
    return registerRawInput(RAW_PAGE_GENERIC_DESKTOP, RAW_USAGE_MOUSE, RECEIVER_REGISTRATION_FLAGS,
                            rawInputMouseWnd);
}

void stopRawInputReceivers() {
    rawInputReceiversStopping = true;
    removeRegistrations();
    // The workers first: their jobs may still need the receivers' windows.
    stopWorkers();
    std::vector<std::unique_ptr<Receiver>> stopping;
    {
        std::lock_guard lock(receiversMutex);
        stopping.swap(receivers);
    }
    for (auto& receiver : stopping) {
        endReceiver(std::move(receiver));
    }
}

LRESULT processRawInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!rawInputReceiversStopping) {
        RawInputBuffer buffer;
        if (const RAWINPUT* input = readRawInput(reinterpret_cast<HRAWINPUT>(lParam), buffer)) {
            routeRawInput(*input, static_cast<DWORD>(GetMessageTime()));
        }
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

BYTE* RawInputBuffer::reserve(UINT size) {
    if (size <= sizeof(inline_)) {
        return inline_;
    }
    large_.assign(size, 0);
    return large_.data();
}

const RAWINPUT* readRawInput(HRAWINPUT handle, RawInputBuffer& buffer) {
    UINT capacity = RawInputBuffer::INLINE_SIZE;
    BYTE* bytes = buffer.reserve(capacity);
    UINT read = GetRawInputData(handle, RID_INPUT, bytes, &capacity, sizeof(RAWINPUTHEADER));
    if (read == FAILED_READ && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        bytes = readLargeRawInput(handle, buffer, read);
    }
    if (bytes == nullptr || read == FAILED_READ || read < sizeof(RAWINPUTHEADER)) {
        return nullptr;
    }
    const auto* input = reinterpret_cast<const RAWINPUT*>(bytes);
    return holdsWholePayload(*input, read) ? input : nullptr;
}

std::optional<std::string> rawInputDeviceName(HANDLE device) {
    UINT size = 0;
    if (GetRawInputDeviceInfoA(device, RIDI_DEVICENAME, nullptr, &size) != 0 || size == 0) {
        return std::nullopt;
    }
    std::vector<char> name(size + 1, '\0');  // the extra NUL ends even an unterminated name
    UINT capacity = size;
    const UINT copied = GetRawInputDeviceInfoA(device, RIDI_DEVICENAME, name.data(), &capacity);
    if (copied == static_cast<UINT>(-1) || copied > size || name[0] == '\0') {
        return std::nullopt;  // gone between the two calls, or renamed meanwhile
    }
    return std::string(name.data());
}

// Exactly one pair per slot: a whole pair the slot holds already (slot 0's,
// made before any mouse registered) serves the mouse; a half pair goes. The
// slot is read and filled in one step for Restore Defaults and removals, and a
// slot one of them has forgotten since the request gets no pair: no one would
// ever close it.
void createGhostPair(int32_t mouse) {
    std::lock_guard lock(deviceTablesMutex);
    if (mouse < 0 || mouse >= miceWithState()) {
        return;
    }
    HWND normal = ghostCursorWnds[mouse];
    HWND inverted = ghostCursorWndsInv[mouse];
    if (!IsWindow(normal) || !IsWindow(inverted)) {
        dismissWindow(inverted);
        dismissWindow(normal);
        normal = createHiddenWindow(GHOST_POINTER_CLASS, GHOST_POINTER_TITLE);
        inverted = createHiddenWindow(GHOST_POINTER_CLASS, GHOST_POINTER_TITLE);
    }
    SetWindowLongA(normal, GWL_USERDATA, mouse);
    ghostCursorWnds[mouse] = normal;
    SetWindowLongA(inverted, GWL_USERDATA, INVERTED_GHOST_BASE - mouse);
    ghostCursorWndsInv[mouse] = inverted;
    backgroundWorker().post([mouse] { showGhostCursor(mouse); });
}

LRESULT CALLBACK RawInputMouseWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (programPaused || rawInputReceiversStopping) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    switch (message) {
    case WM_CREATE:
    case WM_APP_INSTALL_MOUSE_HOOK:
        installMouseHook();
        break;
    case WM_INPUT:
        return processRawInput(hwnd, message, wParam, lParam);
    case WM_APP_CREATE_GHOSTS:
        createGhostPair(static_cast<int32_t>(wParam));
        break;
    case WM_INPUT_DEVICE_CHANGE:
        handleDeviceChange(wParam, reinterpret_cast<HANDLE>(lParam));
        break;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
