/*
 * Builds and runs the keyboard-assignment viewer. currentDeviceState takes one snapshot of devices
 * and pairings, and the report is assembled from it in four parts: active pairings, saved pairings
 * not in effect, then the keyboard list and the mouse list. The window procedure creates the
 * controls from CONTROLS on WM_CREATE, then sets the help icon and the fonts from FONTS, and fills
 * the read-only edit. WM_COMMAND handles the three buttons. WM_DESTROY may bring back the settings
 * window, retires any pairing overlay and clears viewKeyboardAssignmentsWindow if it still names
 * this viewer.
 */
#include "ui/keyboardAssignments.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "core/Quorvane.h"
#include "core/settings.h"
#include "core/statics.h"
#include "input/deviceTables.h"
#include "input/pairing.h"
#include "resource.h"
#include "ui/fonts.h"
#include "ui/settingsCommands.h"
#include "ui/settingsWindow.h"

// Exit clears it before the window goes; otherwise WM_DESTROY clears it, and only if it still
// names the closing viewer.
std::atomic<HWND> viewKeyboardAssignmentsWindow{nullptr};

namespace {

const char* const CRLF = "\r\n";

const char VIEWER_INTRODUCTION[] =
    "Here is a list of all active keyboard assignments. When a keyboard is assigned to a mouse, they will act as a "
    "pair. Typing on the keyboard will normally resume focus from the window with which the assigned mouse was last "
    "interacting. Note that these are saved when you exit the program (unless marked provisional). We recommend "
    "pairing keyboards and mice using the 'assign keyboards button'. Assignments made this way will be made "
    "persistent even when this program is restarted.";

// ---- The report ----

// The devices and pairings as one consistent copy, so that the text is built
// without holding the lock that the raw-input threads need.
struct DeviceState {
    // Index k of keyboards, pairing and solid describes the same keyboard. A pairing holds
    // KEYBOARD_WINDOW_ASSIGNED, KEYBOARD_NON_ASSIGNED or a mouse index into mice. saved maps a
    // keyboard name to "window", "none" or a mouse name.
    std::vector<std::string> keyboards;
    std::vector<int32_t> pairing;
    std::vector<bool> solid;
    std::vector<std::string> mice;
    std::map<std::string, std::string> saved;
    bool multiMouse = false;
};

DeviceState currentDeviceState() {
    DeviceState state;
    // The counts are clamped to the table sizes before indexing. A count of -1 gives no keyboards;
    // a count above MAX_KEYBOARDS stops at MAX_KEYBOARDS.
    const int32_t keyboardsKnown = std::clamp<int32_t>(keyboardCount, 0, MAX_KEYBOARDS);
    const int32_t miceKnown = std::clamp<int32_t>(mouseCount, 0, MAX_MICE);
    state.multiMouse = multiMouseEnabled;
    for (int32_t k = 0; k < keyboardsKnown; ++k) {
        state.pairing.push_back(keyboardAssignedToMouse[k]);
        state.solid.push_back(keyboardAssignedToMouseSolid[k]);
    }
    // Only the name tables and the saved assignments are read under persistedTablesMutex; the
    // pairing entries above are read before it is taken.
    std::lock_guard lock(persistedTablesMutex);
    state.keyboards.assign(keyboardNames, keyboardNames + keyboardsKnown);
    state.mice.assign(mouseNames, mouseNames + miceKnown);
    state.saved = savedKeyboardAssignments;
    return state;
}

// Gives the position of the first exact match, so with duplicate names the lower index wins.
std::optional<size_t> indexOf(const std::vector<std::string>& names, const std::string& name) {
    const auto found = std::find(names.begin(), names.end(), name);
    return found == names.end() ? std::nullopt : std::optional<size_t>(found - names.begin());
}

std::string mouseNameOf(const DeviceState& state, int32_t mouse) {
    // A negative or out-of-range mouse index yields an empty name instead of reading outside mice.
    return mouse >= 0 && static_cast<size_t>(mouse) < state.mice.size() ? state.mice[mouse] : std::string();
}

std::string heading(const char* title, size_t hyphens) {
    // For example, heading("Mouse Information", 3) gives "Mouse Information\r\n---\r\n".
    return title + std::string(CRLF) + std::string(hyphens, '-') + CRLF;
}

std::string deviceLine(const std::string& name) {
    return parseDeviceString(name) + CRLF;
}

std::string currentPairing(const DeviceState& state, size_t k) {
    // With Multi-Mouse off, every keyboard is reported as window-assigned, whatever its stored
    // pairing says.
    if (!state.multiMouse) {
        return "Is window-assigned (Multi-Mouse is not enabled).\r\n";
    }
    // A pairing whose solid flag is false is reported as provisional.
    const std::string is = state.solid[k] ? "Is " : "Is provisionally ";
    switch (const int32_t value = state.pairing[k]) {
    case KEYBOARD_WINDOW_ASSIGNED:
        return is + "window-assigned\r\n";
    case KEYBOARD_NON_ASSIGNED:
        return is + "non-assigned\r\n";
    default:
        // Any other value is taken as a mouse index. For pairing 2 the text is "Is assigned to
        // mouse (2):\r\n" followed by the parsed name of mice[2].
        return is + "assigned to mouse (" + std::to_string(value) + "):\r\n" + deviceLine(mouseNameOf(state, value));
    }
}

std::string activeAssignments(const DeviceState& state) {
    std::string text = heading("Active Keyboard Assignments", 36);
    // The empty message stands in for the blocks; the closing CRLF still ends the section.
    if (state.keyboards.empty()) {
        text += "Currently there are no keyboards registered.\r\n\r\n";
    }
    for (size_t k = 0; k < state.keyboards.size(); ++k) {
        // Each block ends with a blank line, so blocks and sections stay separated.
        text += "Keyboard (" + std::to_string(k) + "):\r\n" + deviceLine(state.keyboards[k]) + currentPairing(state, k) + CRLF;
    }
    return text + CRLF;
}

// A keyboard's pairing as the saved assignments write it.
std::string savedForm(const DeviceState& state, size_t k) {
    // The result must match the strings stored in savedKeyboardAssignments, because
    // pendingAssignments compares them with ==. This reads the stored pairing even when
    // Multi-Mouse is off.
    switch (const int32_t value = state.pairing[k]) {
    case KEYBOARD_WINDOW_ASSIGNED:
        return "window";
    case KEYBOARD_NON_ASSIGNED:
        return "none";
    default:
        return mouseNameOf(state, value);
    }
}

std::string savedPairing(const DeviceState& state, const std::string& target) {
    if (target == "window") {
        return "Is (pending) window-assigned\r\n";
    }
    if (target == "none") {
        return "Is (pending) non-assigned\r\n";
    }
    const std::optional<size_t> mouse = indexOf(state.mice, target);
    // The mouse number appears only when the saved mouse name is among the mice known now.
    const std::string number = mouse ? " (" + std::to_string(*mouse) + ")" : "";
    return "Is (pending) assigned to mouse" + number + ":\r\n" + deviceLine(target);
}

std::string pendingAssignments(const DeviceState& state) {
    std::string blocks;
    // std::map iterates in key order, so pending blocks appear sorted by keyboard name.
    for (const auto& [keyboardName, target] : state.saved) {
        const std::optional<size_t> k = indexOf(state.keyboards, keyboardName);
        // An entry is hidden only when its keyboard is present and already paired as saved. For
        // example, saved {"kb":"window"} with kb at index 0, window-assigned, is skipped.
        if (k && target == savedForm(state, *k)) {
            continue;  // in effect
        }
        // A saved keyboard that is not connected now has no number to show.
        blocks += k ? "Keyboard (" + std::to_string(*k) + "):\r\n" : std::string("Keyboard:\r\n");
        blocks += deviceLine(keyboardName) + savedPairing(state, target) + CRLF;
    }
    if (blocks.empty()) {
        blocks = "There are currently no inactive (pending) keyboard assignments.\r\n\r\n";
    }
    return heading("Inactive (pending) keyboard assignments", 48) + blocks + CRLF;
}

std::string deviceList(const char* title, const char* label, const std::vector<std::string>& names) {
    // An empty list gives no heading at all, so the report omits the section.
    if (names.empty()) {
        return {};
    }
    std::string text = heading(title, 48);
    for (size_t i = 0; i < names.size(); ++i) {
        // Lines read like "Mouse 0 --> " followed by the parsed device name.
        text += label + std::to_string(i) + " --> " + deviceLine(names[i]);
    }
    return text + "\r\n\r\n";
}

// ---- The window ----

struct ControlRow {
    // One row per child control, passed straight to CreateWindowExA. withInstance selects whether
    // the module instance or null is passed as the instance.
    const char* className;
    int id;
    const char* text;
    DWORD exStyle;
    DWORD style;
    int x;
    int y;
    int width;
    int height;
    bool withInstance;
};

// The style bits that every row in CONTROLS starts from.
constexpr DWORD CHILD = WS_CHILD | WS_VISIBLE;

// In the order they are created. The introduction wraps to five lines of
// Arial 20: its box reaches down to just above the report.
const ControlRow CONTROLS[] = {
    {"STATIC", IDC_VIEWER_INTRO, VIEWER_INTRODUCTION, 0, CHILD, 20, 20, 900, 104, false},
    {"EDIT", IDC_VIEWER_REPORT, "", WS_EX_CLIENTEDGE,
     CHILD | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY, 20, 125, 940, 400, true},
    {"BUTTON", IDC_VIEWER_ERASE, "Erase All Assignments", 0, CHILD, 20, 548, 270, 40, false},
    {"BUTTON", IDC_VIEWER_ASSIGN, "Assign Keyboards", 0, CHILD, 350, 548, 270, 40, false},
    {"BUTTON", IDC_VIEWER_EXIT, "Exit", 0, CHILD, 690, 548, 270, 40, false},
    {"STATIC", IDC_VIEWER_HELP, "", 0, CHILD | SS_ICON | SS_NOTIFY, 938, 97, 20, 19, false},
};

struct FontRow {
    // One font is created per row and shared by every control listed in it.
    int height;
    const char* face;
    std::vector<int> controls;
};

const FontRow FONTS[] = {
    {19, "Arial", {IDC_VIEWER_ERASE, IDC_VIEWER_EXIT, IDC_VIEWER_ASSIGN}},
    {20, "Arial", {IDC_VIEWER_INTRO}},
    {17, "Verdana", {IDC_VIEWER_REPORT}},
};

HINSTANCE moduleInstance() {
    // Reads the module instance held by the Quorvane singleton.
    return Quorvane::Instance()->hInstance;
}

void createControls(HWND viewer) {
    for (const ControlRow& row : CONTROLS) {
        // The control id travels in the HMENU parameter, as CreateWindowExA expects for child
        // windows.
        const HMENU id = reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.id));
        CreateWindowExA(row.exStyle, row.className, row.text, row.style, row.x, row.y, row.width, row.height, viewer,
                        id, row.withInstance ? moduleInstance() : nullptr, nullptr);
        // The Assign row comes before the Exit row in CONTROLS, so Assign already exists when it
        // is enabled or disabled here. Reordering the rows must keep this.
        if (row.id == IDC_VIEWER_EXIT) {
            EnableWindow(GetDlgItem(viewer, IDC_VIEWER_ASSIGN), multiMouseEnabled ? TRUE : FALSE);
        }
    }
}

void setUpHelpIcon(HWND viewer) {
    const HWND icon = GetDlgItem(viewer, IDC_VIEWER_HELP);
    // The icon is loaded at 20x19, the size of the help control. STM_SETIMAGE relies on the
    // SS_ICON style given in CONTROLS.
    const HANDLE image =
        LoadImageA(moduleInstance(), MAKEINTRESOURCEA(IDI_HELP_MARK), IMAGE_ICON, 20, 19, LR_DEFAULTCOLOR);
    SendMessageA(icon, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(image));
    initTooltip(viewer, icon, ASSIGN_KEYBOARDS_WINDOW_HELP_TEXT);
}

// The fonts stay alive as long as the controls that use them; they are not
// deleted.
void setFonts(HWND viewer) {
    // Fonts are created with FW_NORMAL weight; only face and height come from the row.
    for (const FontRow& row : FONTS) {
        const HFONT font = createTextFont(row.face, row.height, FW_NORMAL);
        for (int id : row.controls) {
            SendMessageA(GetDlgItem(viewer, id), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        }
    }
}

void eraseAllAfterAsking() {
    // Nothing is erased unless the user answers Yes.
    if (MessageBoxA(nullptr, ERASE_ASSIGNMENTS_QUESTION, ERASE_ASSIGNMENTS_CAPTION, MB_YESNO | MB_TOPMOST) == IDYES) {
        deleteAllKeyboardAssignments(true);
    }
}

// The pairing overlay takes over from the viewer; the settings window stays
// hidden until the pairing ends.
void startPairing(HWND viewer) {
    // The phase is set before DestroyWindow because handleDestroy, which runs inside that call,
    // reads it and then leaves the settings window hidden. The destruction also retires any
    // overlay still recorded before the new prompt is shown.
    assignKeyboardPhase = PairingPhase::selectKeyboard;
    DestroyWindow(viewer);
    showAssignKeyboardOverlayMessage(ASSIGN_KEYBOARD_PROMPT, DT_CENTER | DT_WORDBREAK, 4);
}

void handleCommand(HWND viewer, int id) {
    switch (id) {
    case IDC_VIEWER_ERASE:
        eraseAllAfterAsking();
        break;
    case IDC_VIEWER_ASSIGN:
        startPairing(viewer);
        break;
    case IDC_VIEWER_EXIT:
        // Clearing the handle first means the compare-exchange in handleDestroy finds nothing to
        // clear.
        viewKeyboardAssignmentsWindow = nullptr;
        DestroyWindow(viewer);
        break;
    default:
        break;
    }
}

// An overlay left from an earlier pairing would otherwise stay on top with
// nobody able to close it once its handle is forgotten. It may belong to
// another thread, so it is asked to go rather than destroyed here.
void retireOverlay() {
    // exchange takes the handle and clears it in one step, so only one caller can post the
    // request.
    const HWND overlay = assignKeyboardOverlayWindow.exchange(nullptr);
    if (overlay && IsWindow(overlay)) {
        PostMessageA(overlay, WM_APP_DESTROY_SELF, 0, 0);
    }
}

void handleDestroy(HWND viewer) {
    // The settings window comes back after Exit or the close box, but not when the viewer closes
    // to start a pairing.
    if (assignKeyboardPhase != PairingPhase::selectKeyboard) {
        if (const HWND settings = guiWnd; settings && IsWindow(settings)) {
            ShowWindow(settings, SW_RESTORE);
        }
    }
    retireOverlay();
    HWND self = viewer;
    // The handle is cleared only if it still names this viewer, so a newer viewer stays recorded.
    viewKeyboardAssignmentsWindow.compare_exchange_strong(self, nullptr);
}

}  // namespace

std::string keyboardAssignmentReport() {
    // A single snapshot feeds all four sections, so they describe the same moment.
    const DeviceState state = currentDeviceState();
    return activeAssignments(state) + pendingAssignments(state) +
           deviceList("Keyboard Information", "Keyboard ", state.keyboards) +
           deviceList("Mouse Information", "Mouse ", state.mice);
}

void setKeyboardAssignmentInformation(HWND viewer) {
    SetWindowTextA(GetDlgItem(viewer, IDC_VIEWER_REPORT), keyboardAssignmentReport().c_str());
}

LRESULT CALLBACK ViewKeyboardAssignmentsWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        // The controls are created first, because the later steps find them through GetDlgItem.
        createControls(hwnd);
        setUpHelpIcon(hwnd);
        setFonts(hwnd);
        setKeyboardAssignmentInformation(hwnd);
        break;
    case WM_COMMAND:
        handleCommand(hwnd, LOWORD(wParam));
        break;
    case WM_DESTROY:
        handleDestroy(hwnd);
        break;
    default:
        break;
    }
    // Every message, handled or not, is also passed to DefWindowProcA, and its result is returned.
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
