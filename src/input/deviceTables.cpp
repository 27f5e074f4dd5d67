/*
 * Defines the per-device tables that the header declares and puts them back to their start values.
 * resetDevices does this as one step under deviceTablesMutex: it collects the ghost window handles
 * of mice 1 and up, zeroes the counts and the default screen, and runs initialiseArrays, which
 * resets the screen table, every mouse and keyboard slot and the persisted names. Mouse 0's ghost
 * handles are saved beforehand and written back afterwards.
 */
#include "input/deviceTables.h"

#include "core/settings.h"
#include "core/statics.h"
#include "input/screens.h"

#include <algorithm>

std::atomic<int32_t> mouseCount{0};
std::atomic<HANDLE> mice[MAX_MICE];
CURSORINFO ghostCursors[MAX_MICE];
std::atomic<bool> isGhostCursorVisible[MAX_MICE];
std::atomic<int32_t> hotspotX[MAX_MICE];
std::atomic<int32_t> hotspotY[MAX_MICE];
std::atomic<int32_t> iconWidth[MAX_MICE];
std::atomic<int32_t> iconHeight[MAX_MICE];
std::atomic<HWND> foregroundWindows[MAX_MICE];
std::atomic<HWND> ghostCursorWnds[MAX_MICE];
std::atomic<HWND> ghostCursorWndsInv[MAX_MICE];
std::atomic<int32_t> onScreen[MAX_MICE];
std::atomic<float> mouseSpeedBenchmarks[MAX_MICE];
std::atomic<uint16_t> mouseButtonDownBits[MAX_MICE];
std::atomic<int64_t> mouseLastMoved[MAX_MICE];
std::atomic<bool> mouseHasSomeKeyboard[MAX_MICE];
std::atomic<POINT> screenLastMouse[MAX_MICE][MAX_SCREENS];

std::atomic<int32_t> notMouseCount{0};
HANDLE notMice[MAX_MICE];

std::atomic<int32_t> keyboardCount{0};
std::atomic<HANDLE> keyboards[MAX_KEYBOARDS];
std::atomic<bool> keyboardAssignedToMouseSolid[MAX_KEYBOARDS];
std::atomic<int32_t> keyboardAssignedToMouse[MAX_KEYBOARDS];
std::atomic<HWND> keyboardAssignedToWindow[MAX_KEYBOARDS];
std::atomic<bool> kbCapsLockState[MAX_KEYBOARDS];
std::atomic<bool> kbNumLockState[MAX_KEYBOARDS];
std::atomic<bool> kbScrollLockState[MAX_KEYBOARDS];
std::atomic<bool> kbIsAnyKeyDown[MAX_KEYBOARDS];
std::atomic<int32_t> kbKeystrokeCount[MAX_KEYBOARDS];

std::atomic<int32_t> defaultMonitor{0};

std::mutex deviceTablesMutex;

namespace {

// Start values for one mouse slot: ghost shown, a 32 by 32 icon with its hot spot at 0,0, speed
// 1.0 and the point 400,400 remembered on every screen. ghostCursors[m] is left as it was.
void resetMouse(int m) {
    mice[m] = nullptr;
    isGhostCursorVisible[m] = true;
    hotspotX[m] = 0;
    hotspotY[m] = 0;
    iconWidth[m] = 32;
    iconHeight[m] = 32;
    foregroundWindows[m] = nullptr;
    ghostCursorWnds[m] = nullptr;
    ghostCursorWndsInv[m] = nullptr;
    onScreen[m] = 0;
    mouseSpeedBenchmarks[m] = 1.0f;
    mouseButtonDownBits[m] = 0;
    mouseLastMoved[m] = 0;
    mouseHasSomeKeyboard[m] = false;
    for (auto& point : screenLastMouse[m]) {
        point = POINT{400, 400};
    }
}

// keyboardAssignedToWindow[k] is left as it was; the keyboard goes back to assigned to no mouse.
void resetKeyboard(int k) {
    keyboards[k] = nullptr;
    keyboardAssignedToMouseSolid[k] = false;
    keyboardAssignedToMouse[k] = KEYBOARD_NON_ASSIGNED;
    kbCapsLockState[k] = false;
    kbNumLockState[k] = false;
    kbScrollLockState[k] = false;
    kbIsAnyKeyDown[k] = false;
    kbKeystrokeCount[k] = 0;
}

}  // namespace

// A count of 0 still gives 1, so slot 0 is kept; 70 gives 64.
int32_t miceWithState() {
    return std::clamp<int32_t>(mouseCount, 1, MAX_MICE);
}

std::vector<HWND> resetDevices() {
    std::lock_guard lock(deviceTablesMutex);
    std::vector<HWND> forgotten;
    // Starting at 1 leaves out mouse 0's windows. The clamp keeps the loop inside the table, and
    // with fewer than two mice nothing is returned.
    for (int32_t m = 1; m < std::clamp<int32_t>(mouseCount, 0, MAX_MICE); ++m) {
        forgotten.push_back(ghostCursorWnds[m]);
        forgotten.push_back(ghostCursorWndsInv[m]);
    }
    // Read before initialiseArrays sets them to null.
    const HWND ghost = ghostCursorWnds[0];
    const HWND inverted = ghostCursorWndsInv[0];
    mouseCount = 0;
    notMouseCount = 0;
    keyboardCount = 0;
    defaultMonitor = 0;
    // Runs with deviceTablesMutex held, so persistedTablesMutex is taken after it, in the order
    // the header requires.
    initialiseArrays();
    ghostCursorWnds[0] = ghost;
    ghostCursorWndsInv[0] = inverted;
    return forgotten;
}

void initialiseArrays() {
    resetScreenTable();
    for (int m = 0; m < MAX_MICE; ++m) {
        resetMouse(m);
    }
    for (int k = 0; k < MAX_KEYBOARDS; ++k) {
        resetKeyboard(k);
    }
    // The names are read under this lock on other threads (the report,
    // pairing, the settings file).
    std::lock_guard lock(persistedTablesMutex);
    for (std::string& name : mouseNames) {
        name.clear();
    }
    for (std::string& name : keyboardNames) {
        name.clear();
    }
}
