/*
 * Hosts the one application object: Init runs the start-up steps in a fixed order, and Messages
 * then runs the main thread's message loop until WM_QUIT or exitOnNextEvent and ends the program.
 * Other threads hand work to the main thread through postRequest. It stores each heap-allocated
 * pair in liveRequests, keyed by the pair's address, and posts that address as a WM_APP_REQUEST.
 * The loop claims the pair back, so each pair is freed once, whether it is handled, rejected or
 * never delivered. The window classes are registered from one table, with the tray window's class
 * first.
 */
#include "core/Quorvane.h"

#include "core/logfile.h"
#include "core/settings.h"
#include "core/shutdown.h"
#include "core/statics.h"
#include "core/threadStack.h"
#include "core/utils.h"
#include "core/workers.h"
#include "input/deviceTables.h"
#include "input/focusReturn.h"
#include "input/ghostPointers.h"
#include "input/hooks.h"
#include "input/pairing.h"
#include "input/pointerMoves.h"
#include "input/rawInput.h"
#include "input/rawKeyboard.h"
#include "input/rawMouse.h"
#include "input/screens.h"
#include "input/windowPlacement.h"
#include "ui/about.h"
#include "ui/firstRun.h"
#include "ui/keyboardAssignments.h"
#include "ui/settingsWindow.h"
#include "ui/tray.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_map>

HANDLE instanceMutex = nullptr;
std::atomic<HWND> trayWnd{nullptr};
std::atomic<bool> exitOnNextEvent{false};
std::atomic<int64_t> lastAttemptedHookAndRawInputInstall{0};

namespace {

constexpr int64_t RESET_REQUEST_GATE_MS = 10000;
// The tray icon is shown by the showTrayIcon timer callback this long after start-up, not during
// Init.
constexpr UINT TRAY_ICON_DELAY_MS = 8000;
// The same value as IDI_QUORVANE in resources/resource.h.
constexpr WORD PROGRAM_ICON = 101;
// A class brush may be given as a system colour index plus one, so this paints the window colour.
constexpr int BRUSH_WINDOW = COLOR_WINDOW + 1;
constexpr int BRUSH_MENU = COLOR_WINDOW;  // taken by the system as COLOR_MENU's brush

// ---- Request pairs ----
// Every pair posted and not yet claimed, keyed by the wParam that carries it.
std::mutex requestsMutex;
// Each key is the address of the pair it owns, so it stays unique while the pair is alive; the map
// owns every pair from the moment it is posted until claimRequest removes it.
std::unordered_map<WPARAM, std::unique_ptr<RequestPair>> liveRequests;

// ---- Window classes ----
struct WindowClassRow {
    const char* name;
    WNDPROC procedure;
    bool icon;
    bool arrowCursor;
    int background;  // a system colour brush value, 0 for none
};

// The tray window's class comes first: its window is created before the
// other classes are registered.
const WindowClassRow WINDOW_CLASSES[] = {
    {"QVNTrayWindowClass", TrayIconWndProc, false, false, 0},
    {"QuorvaneGhostPointer", GhostPointerWindowProc, false, true, BRUSH_WINDOW},
    {"QuorvaneNotification", NotificationWindowProc, false, true, BRUSH_WINDOW},
    {"QuorvaneAssignmentOverlay", AssignmentOverlayWindowProc, false, true, BRUSH_WINDOW},
    {"QuorvaneViewKeyboardAssignments", ViewKeyboardAssignmentsWndProc, true, true, BRUSH_MENU},
    {"QuorvaneRawInput_mouse", RawInputMouseWindowProc, false, true, BRUSH_WINDOW},
    {"QuorvaneRawInput_keyboard", RawInputKeyboardWindowProc, false, true, BRUSH_WINDOW},
    {"QuorvaneConfig", GUIWndProc, true, true, BRUSH_MENU},
    {"QuorvaneAbout", AboutWndProc, true, true, BRUSH_MENU},
};

// WNDCLASSA starts zeroed, so the style and extra bytes are 0. A background of 0 leaves the class
// without a brush. The result of RegisterClassA is not checked.
void registerWindowClass(const WindowClassRow& row, HINSTANCE instance) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = row.procedure;
    windowClass.hInstance = instance;
    windowClass.hIcon = row.icon ? LoadIconA(instance, MAKEINTRESOURCEA(PROGRAM_ICON)) : nullptr;
    windowClass.hCursor = row.arrowCursor ? LoadCursorA(nullptr, IDC_ARROW) : nullptr;
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(row.background));
    windowClass.lpszClassName = row.name;
    RegisterClassA(&windowClass);
}

void createTrayWindow(HINSTANCE instance) {
    registerWindowClass(WINDOW_CLASSES[0], instance);
    // Only the tray class is registered at this point; the remaining classes are registered after
    // the window exists.
    trayWnd = CreateWindowExA(0, WINDOW_CLASSES[0].name, "Quorvane", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                              CW_USEDEFAULT, 640, 480, nullptr, nullptr, instance, nullptr);
    for (size_t i = 1; i < std::size(WINDOW_CLASSES); ++i) {
        registerWindowClass(WINDOW_CLASSES[i], instance);
    }
}

// ---- Start-up steps ----
void readSettings() {
    parseSettings(ReadFile(settingsFilePath()));
    // Sorts ascending by order number. Monitors written as "#X" carry 0 and so come first; for
    // example orders {3, 0, 1} become {0, 1, 3}. std::sort is not stable, so ties may end up in
    // any order.
    std::sort(monitorOrdering.begin(), monitorOrdering.end(),
              [](const auto& a, const auto& b) { return a.second < b.second; });
}

void startPipeListener() {
    // Detached: the handle is never joined, and the thread runs until the process ends.
    pipeListenerThread = startLongLivedThread(PipeListener);
    pipeListenerThread.detach();
}

void pickDefaultScreen() {
    setDefaultMonitor();
    onScreen[0] = defaultMonitor.load();
}

// With the first-run choice made, raw input and hooks are installed at once; otherwise the program
// stays paused with no hooks installed here, and the first-run dialog takes over.
void startHooksOrFirstRun(Quorvane& app) {
    if (foundDefaultInstallationType) {
        rawInputListenerSetup();
        app.InstallHooks();
        return;
    }
    programPaused = true;
    showDefaultInstallationTypeDialog(app.hInstance, app.nCmdShow);
}

// ---- Main loop ----
void handleRequest(WPARAM wParam) {
    // Claiming removes the pair from liveRequests. Null for a wParam this process does not hold,
    // such as another sender's 0x8000 or a pair already claimed, so such a message is ignored. The
    // pair is freed when this function returns.
    const std::unique_ptr<RequestPair> pair = claimRequest(wParam);
    if (!pair) {
        return;
    }
    if (pair->first == REQUEST_MARKER) {
        processSpecialMessage(pair->second);
    } else {
        // Any pair without the marker is taken as the target coordinates of a pointer move.
        startMoveMouseJob(pair->first, pair->second, false);  // never waits for an earlier move
    }
}

// Handles one retrieved message; true when it was WM_QUIT.
bool handleMessage(const MSG& message) {
    // WM_APP_REQUEST is a thread message with no window, so it is handled here and never
    // dispatched.
    if (message.message == WM_APP_REQUEST) {
        handleRequest(message.wParam);
        return false;
    }
    if (message.message == WM_QUIT) {
        return true;
    }
    TranslateMessage(&message);
    DispatchMessageA(&message);
    return false;
}

}  // namespace

// A function-local static: built on the first call, with thread-safe initialisation, and the same
// object for every caller.
Quorvane* Quorvane::Instance() {
    static Quorvane myHook;
    return &myHook;
}

// Settings are read before every step that consults an option. The install time is stamped before
// the hooks start, so reset requests in the first 10000 ms are ignored. mainThreadId is still 0
// throughout, so postRequest fails until WinMain sets it.
void Quorvane::Init() {
    startWorkers();
    initialiseArrays();
    readSettings();
    checkMonitors();
    if (returnKeyboardFocus || returnFocusOnMouseChange) {
        checkForegroundWindowAsync(false);
    }
    programPaused = !enabledAtStartup;
    startPipeListener();
    createTrayWindow(hInstance);
    SetTimer(trayWnd, TRAY_ICON_TIMER_ID, TRAY_ICON_DELAY_MS, showTrayIcon);
    pickDefaultScreen();
    resetMouseSpeedBenchmarking();
    scaleMouseCursor = getAccessibilityCursorScale();
    rawKeyInputListenerTempDisabled = true;
    installShutdownHandlers();
    lastAttemptedHookAndRawInputInstall = getTimeMillis();
    if (foundDefaultInstallationType && commandLineHas("showconfig")) {
        openOrShowGUI();
    }
    lastCheckedForBenchmarkSaveNeeded = getTimeMillis();
    startHooksOrFirstRun(*this);
    if (openOnCurrentWorkScreen) {
        // Calls checkThenRecordPlacement for every top-level window, with lParam 0.
        EnumWindows(checkThenRecordPlacement, 0);
    }
    writeToLogfile("info", "Initialisation complete.");
}

// Blocks for one message, then drains the rest of the queue, so exitOnNextEvent is checked after
// each batch. A flag set while the loop is waiting takes effect only once another message arrives.
void Quorvane::Messages() {
    bool quitSeen = false;
    while (!exitOnNextEvent && !quitSeen) {
        if (GetMessageA(&msg, nullptr, 0, 0) == -1) {
            break;  // the queue cannot be read: nothing would ever arrive
        }
        quitSeen = handleMessage(msg);
        MSG drained{};
        while (PeekMessageA(&drained, nullptr, 0, 0, PM_REMOVE)) {
            // handleMessage runs first, so every drained message is handled; the "|| quitSeen"
            // keeps a WM_QUIT seen earlier in the batch from being forgotten.
            quitSeen = handleMessage(drained) || quitSeen;
        }
    }
    endProgram(0);
}

void processSpecialMessage(long code) {
    if (code != REQUEST_RESET_HOOKS) {
        return;
    }
    // Strictly later than the gate: after an install at 5000 ms, a reset at 15000 is ignored and
    // one at 15001 is honoured.
    if (getTimeMillis() > lastAttemptedHookAndRawInputInstall + RESET_REQUEST_GATE_MS) {
        resetHooksAndListeners();
    }
}

bool commandLineHas(const char* word) {
    return std::string(GetCommandLineA()).find(word) != std::string::npos;
}

bool postRequest(int32_t first, int32_t second) {
    auto pair = std::make_unique<RequestPair>(RequestPair{first, second});
    // The pair's own address travels as wParam and becomes its key.
    const WPARAM wParam = reinterpret_cast<WPARAM>(pair.get());
    {
        std::lock_guard lock(requestsMutex);
        // Stored before posting, so the main thread finds the pair even if it handles the message
        // before this function returns.
        liveRequests.emplace(wParam, std::move(pair));
    }
    if (PostThreadMessageA(Quorvane::Instance()->mainThreadId, WM_APP_REQUEST, wParam, 0)) {
        return true;
    }
    // The returned pointer is dropped at once, which frees the pair.
    claimRequest(wParam);  // no one will ever retrieve it
    return false;
}

std::unique_ptr<RequestPair> claimRequest(WPARAM wParam) {
    std::lock_guard lock(requestsMutex);
    // extract hands over the node together with its ownership; the node is empty when the key is
    // absent.
    auto node = liveRequests.extract(wParam);
    return node.empty() ? nullptr : std::move(node.mapped());
}

size_t pendingRequestCount() {
    std::lock_guard lock(requestsMutex);
    return liveRequests.size();
}
