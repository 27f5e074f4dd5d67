// Stand-ins for the modules that are not built yet. Each function is a
// placeholder that does nothing (window procedures only hand every message
// to DefWindowProcA); each state variable moves to its module with it.
#include "core/Quorvane.h"
#include "core/utils.h"
#include "input/ghostPointers.h"
#include "input/hooks.h"
#include "input/keyHookLibrary.h"
#include "input/pairing.h"
#include "input/rawInput.h"
#include "input/rawKeyboard.h"
#include "input/rawMouse.h"
#include "input/touchAssociation.h"
#include "input/windowPlacement.h"
#include "ui/about.h"
#include "ui/firstRun.h"
#include "ui/keyboardAssignments.h"
#include "ui/settingsWindow.h"
#include "ui/tray.h"

std::atomic<bool> lastMoveWasPen{false};
std::atomic<int32_t> rawInputBenchDeltaX{0};
std::atomic<int32_t> rawInputBenchDeltaY{0};
std::atomic<int32_t> mouseHookInputBenchDeltaX{0};
std::atomic<int32_t> mouseHookInputBenchDeltaY{0};
std::atomic<int64_t> mouseBenchingSince{0};
std::atomic<int64_t> lastCheckedForBenchmarkSaveNeeded{0};
std::atomic<bool> rawKeyInputListenerTempDisabled{false};
std::atomic<float> scaleMouseCursor{1.0f};
std::atomic<bool> dllKeyHookInstalled{false};
std::atomic<bool> programPaused{false};
NOTIFYICONDATAA nid{};
std::atomic<int32_t> currentMouse{0};
std::atomic<HWND> rawInputKeyboardWnd{nullptr};
std::atomic<HWND> guiWnd{nullptr};
std::atomic<HWND> viewKeyboardAssignmentsWindow{nullptr};

// Placeholder for the re-install itself; the pause rule and the stamp that
// the main loop's 10000 ms gate relies on are already real.
void resetHooksAndListeners() {
    if (programPaused) {
        return;
    }
    lastAttemptedHookAndRawInputInstall = getTimeMillis();
}

void Quorvane::InstallHooks() {}  // placeholder: installs nothing yet

void searchForHidToMonitorAssociations() {}                    // placeholder
void updateMouseMonitorAssignments() {}                        // placeholder
void populateHidDeviceDescriptionToMonitorDescriptionMap() {}  // placeholder
void rawInputListenerSetup() {}                                // placeholder: no receivers yet
void openOrShowGUI() {}                                        // placeholder: no settings window yet
void showDefaultInstallationTypeDialog(HINSTANCE, int) {}      // placeholder: no first-run window yet
void CALLBACK showTrayIcon(HWND, UINT, UINT_PTR, DWORD) {}     // placeholder: no tray icon yet

// Placeholder: FALSE ends the enumeration at once.
BOOL CALLBACK checkThenRecordPlacement(HWND, LPARAM) {
    return FALSE;
}

// Placeholder window procedures.
LRESULT CALLBACK TrayIconWndProc(HWND w, UINT m, WPARAM p, LPARAM q) { return DefWindowProcA(w, m, p, q); }
LRESULT CALLBACK GhostPointerWindowProc(HWND w, UINT m, WPARAM p, LPARAM q) { return DefWindowProcA(w, m, p, q); }
LRESULT CALLBACK NotificationWindowProc(HWND w, UINT m, WPARAM p, LPARAM q) { return DefWindowProcA(w, m, p, q); }
LRESULT CALLBACK AssignmentOverlayWindowProc(HWND w, UINT m, WPARAM p, LPARAM q) { return DefWindowProcA(w, m, p, q); }
LRESULT CALLBACK ViewKeyboardAssignmentsWndProc(HWND w, UINT m, WPARAM p, LPARAM q) {
    return DefWindowProcA(w, m, p, q);
}
LRESULT CALLBACK RawInputMouseWindowProc(HWND w, UINT m, WPARAM p, LPARAM q) { return DefWindowProcA(w, m, p, q); }
LRESULT CALLBACK RawInputKeyboardWindowProc(HWND w, UINT m, WPARAM p, LPARAM q) { return DefWindowProcA(w, m, p, q); }
LRESULT CALLBACK GUIWndProc(HWND w, UINT m, WPARAM p, LPARAM q) { return DefWindowProcA(w, m, p, q); }
LRESULT CALLBACK AboutWndProc(HWND w, UINT m, WPARAM p, LPARAM q) { return DefWindowProcA(w, m, p, q); }
