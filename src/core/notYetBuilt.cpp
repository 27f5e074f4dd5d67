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
#include "ui/keyboardAssignments.h"
#include "ui/settingsWindow.h"
#include "ui/tray.h"

std::atomic<bool> lastMoveWasPen{false};
std::atomic<bool> dllKeyHookInstalled{false};
std::atomic<HWND> assignKeyboardOverlayWindow{nullptr};

// Placeholder for the re-install itself; the pause rule and the stamp that
// the main loop's 10000 ms gate relies on are already real.
void resetHooksAndListeners() {
    if (programPaused) {
        return;
    }
    lastAttemptedHookAndRawInputInstall = getTimeMillis();
}

void Quorvane::InstallHooks() {}  // placeholder: installs nothing yet

void showAssignKeyboardOverlayMessage(const std::string&, UINT, int) {}  // placeholder: no pairing overlay yet

// Placeholder window procedures.
LRESULT CALLBACK AssignmentOverlayWindowProc(HWND w, UINT m, WPARAM p, LPARAM q) { return DefWindowProcA(w, m, p, q); }
