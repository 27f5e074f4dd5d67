// Pairing through the overlay: the overlay window and its texts, the phases
// that SPACE, ESC, W, N and a mouse click move through, and the blinking
// confirmation countdown.
#include <mutex>
#include <string>

#include "core/Quorvane.h"
#include "core/statics.h"
#include "input/deviceTables.h"
#include "input/pairing.h"
#include "input/pointerMoves.h"
#include "input/rawMouse.h"
#include "input/screens.h"
#include "ui/fonts.h"
#include "ui/settingsCommands.h"
#include "ui/settingsWindow.h"

std::atomic<PairingPhase> assignKeyboardPhase{PairingPhase::none};
std::atomic<int32_t> assignKeyboardSelected{-1};
std::atomic<HWND> assignKeyboardOverlayWindow{nullptr};
std::atomic<int32_t> keyboardAssignedMessageTimer{0};

namespace {

constexpr int OVERLAY_WIDTH = 920;
constexpr int OVERLAY_HEIGHT = 320;
constexpr int TEXT_HEIGHT = 24;
constexpr RECT TEXT_AREA{60, 160, 860, 260};  // the top rises by half a line per line of text
constexpr int HALF_LINE = 12;
constexpr UINT CENTRED = DT_WORDBREAK | DT_CENTER;
constexpr int PROMPT_LINES = 4;
constexpr int CHOICE_LINES = 9;

constexpr USHORT KEY_W = 0x57;
constexpr USHORT KEY_N = 0x4E;

constexpr int32_t COUNTDOWN_MS = 3000;
constexpr int32_t COUNTDOWN_STEP_MS = 100;
// The confirmation blinks off for one step in every four.
constexpr int32_t BLINK_PERIOD_MS = 400;
constexpr int32_t BLINK_OFF_ABOVE_MS = 200;

constexpr char NEXT_KEYBOARD_PROMPT[] =
    "Please press SPACE bar on the next keyboard which you would like to assign\n\nor press ESC on any keyboard to "
    "quit assigning keyboards.";

// Each choice starts a countdown of its own; an older one stops when it sees
// that a newer choice was made.
std::atomic<uint32_t> countdownGeneration{0};

std::string choiceText(int32_t k) {
    const std::string keyboard = std::to_string(k);
    return "Assigning Keyboard No. " + keyboard + "\n\n" + "Please choose ONE of the following actions:\n\n" +
           "1) CLICK the LEFT button of the mouse you would like to assign to this keyboard.\n" +
           "2) Press W on any keyboard to make keyboard " + keyboard + " a window-assigned keyboard.\n" +
           "3) Press N on any keyboard to make keyboard " + keyboard + " a non-assigned keyboard.\n" +
           "4) Press ESC on any keyboard to go back.";
}

std::string confirmationText(int32_t k, int32_t pairing) {
    const std::string keyboard = "Keyboard " + std::to_string(k);
    if (pairing == KEYBOARD_WINDOW_ASSIGNED) {
        return keyboard + " has been window-assigned.";
    }
    if (pairing == KEYBOARD_NON_ASSIGNED) {
        return keyboard + " has been non-assigned.";
    }
    return keyboard + " has been assigned to mouse " + std::to_string(pairing) + ".";
}

ScreenRect overlayScreen() {
    const int32_t screen = screenOfMouseOrDefault(currentMouse);
    std::lock_guard lock(screenTableMutex);
    return screens[screen];
}

// Made invisible, to be shown without activation: created visible it would
// be activated and take the keyboard focus from the user's window.
HWND createOverlay() {
    const ScreenRect screen = overlayScreen();
    const HWND overlay = CreateWindowExA(
        WS_EX_TOOLWINDOW | WS_EX_TOPMOST, ASSIGNMENT_OVERLAY_CLASS, ASSIGNMENT_OVERLAY_TITLE, WS_POPUP,
        screen.left + (screen.width - OVERLAY_WIDTH) / 2, screen.top + (screen.height - OVERLAY_HEIGHT) / 2,
        OVERLAY_WIDTH, OVERLAY_HEIGHT, nullptr, nullptr, Quorvane::Instance()->hInstance, nullptr);
    if (overlay) {
        SetWindowPos(overlay, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    return overlay;
}

// Stores a new overlay of this thread in place of `seen` (none, or one whose
// thread has ended). When another thread stored one meanwhile, that one stays.
HWND storeNewOverlay(HWND seen) {
    const HWND made = createOverlay();
    if (made && !assignKeyboardOverlayWindow.compare_exchange_strong(seen, made)) {
        DestroyWindow(made);
        return seen;
    }
    return made;
}

void clearOverlay(HWND overlay) {
    HDC dc = GetDC(overlay);
    RECT client{};
    GetClientRect(overlay, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(overlay, dc);
}

// Drawn once: a repaint by the system shows only the background.
void drawOverlayText(HWND overlay, const std::string& text, UINT drawTextFormat, int lineCount) {
    HDC dc = GetDC(overlay);
    SetTextColor(dc, RGB(0, 0, 0));
    HFONT font = createTextFont("Arial", TEXT_HEIGHT, FW_NORMAL);
    HGDIOBJ previousFont = SelectObject(dc, font);
    RECT area = TEXT_AREA;
    area.top -= HALF_LINE * lineCount;
    DrawTextA(dc, text.c_str(), -1, &area, drawTextFormat);
    SelectObject(dc, previousFont);
    DeleteObject(font);
    ReleaseDC(overlay, dc);
}

// The countdown only redraws an overlay that is there: a window it made
// would die with the job's thread.
void redrawOverlay(const std::string& text, UINT drawTextFormat, int lineCount) {
    const HWND overlay = assignKeyboardOverlayWindow;
    if (overlay && IsWindow(overlay)) {
        clearOverlay(overlay);
        drawOverlayText(overlay, text, drawTextFormat, lineCount);
    }
}

void restoreSettingsWindow() {
    if (const HWND settings = guiWnd; settings && IsWindow(settings)) {
        ShowWindow(settings, SW_RESTORE);
    }
}

// ESC before a keyboard is chosen: the overlay goes (it may belong to
// another thread, so it is asked to) and the settings window comes back.
void quitPairing() {
    const HWND overlay = assignKeyboardOverlayWindow.exchange(nullptr);
    if (overlay && IsWindow(overlay)) {
        PostMessageA(overlay, WM_APP_DESTROY_SELF, 0, 0);
    }
    const HWND settings = guiWnd;
    if (settings && IsWindow(settings)) {
        ShowWindow(settings, SW_RESTORE);
        SetForegroundWindow(settings);
        SetFocus(settings);
        SetActiveWindow(settings);
    }
}

// The pairing the user chose for the selected keyboard is set, confirmed and
// saved; the overlay then blinks the confirmation. Only the caller that moved
// the phase on from "choose" gets here, so one choice is made once.
void completeChoice(int32_t keyboard, int32_t pairing) {
    keyboardAssignedToMouse[keyboard] = pairing;
    keyboardAssignedToMouseSolid[keyboard] = true;
    savePairingOf(keyboard);
    showAssignKeyboardOverlayMessage("", CENTRED, 1);
    keyboardAssignedMessageTimer = COUNTDOWN_MS;
    const uint32_t generation = ++countdownGeneration;
    startJobAfterPrevious(futKeyboardAssignedMessageTimer, [keyboard, pairing, generation] {
        keyboardAssignedMessageRemover(keyboard, pairing, generation);
    });
    removeSameMouseProvisionalAssignments();
    checkIfMiceHaveKeyboard();
}

// Moves from "choose" to "confirming" for a selected keyboard that is still
// there; -1 when this caller does not get to make the choice.
int32_t claimChoice() {
    const int32_t keyboard = assignKeyboardSelected;
    if (keyboard < 0 || keyboard >= keyboardCount) {
        return -1;
    }
    PairingPhase choosing = PairingPhase::assignKeyboard;
    return assignKeyboardPhase.compare_exchange_strong(choosing, PairingPhase::keyboardAssigned) ? keyboard : -1;
}

bool movePhase(PairingPhase from, PairingPhase to) {
    return assignKeyboardPhase.compare_exchange_strong(from, to);
}

void onSpace(int32_t keyboard) {
    if (movePhase(PairingPhase::selectKeyboard, PairingPhase::assignKeyboard)) {
        assignKeyboardSelected = keyboard;
        showAssignKeyboardOverlayMessage(choiceText(keyboard), DT_WORDBREAK, CHOICE_LINES);
    }
}

void onEscape() {
    if (movePhase(PairingPhase::selectKeyboard, PairingPhase::none)) {
        quitPairing();
    } else if (movePhase(PairingPhase::assignKeyboard, PairingPhase::selectKeyboard)) {
        assignKeyboardSelected = -1;
        showPairingStartPrompt();
    }
}

void onPairingLetter(int32_t pairing) {
    if (const int32_t keyboard = claimChoice(); keyboard >= 0) {
        completeChoice(keyboard, pairing);
    }
}

// The end of the countdown waits for the next keyboard, or ends the pairing
// when the overlay has gone meanwhile.
void finishCountdown() {
    const HWND overlay = assignKeyboardOverlayWindow;
    if (overlay && IsWindow(overlay)) {
        if (movePhase(PairingPhase::keyboardAssigned, PairingPhase::selectKeyboard)) {
            assignKeyboardSelected = -1;
            redrawOverlay(NEXT_KEYBOARD_PROMPT, CENTRED, PROMPT_LINES);
        }
    } else if (movePhase(PairingPhase::keyboardAssigned, PairingPhase::none)) {
        assignKeyboardSelected = -1;
        restoreSettingsWindow();
    }
}

}  // namespace

bool claimPairingStart() {
    if (movePhase(PairingPhase::none, PairingPhase::selectKeyboard)) {
        assignKeyboardSelected = -1;
        return true;
    }
    // A pairing whose overlay went with the thread that owned it could never
    // be finished or left.
    HWND overlay = assignKeyboardOverlayWindow;
    if (overlay == nullptr || IsWindow(overlay) ||
        !assignKeyboardOverlayWindow.compare_exchange_strong(overlay, nullptr)) {
        return false;
    }
    assignKeyboardSelected = -1;
    assignKeyboardPhase = PairingPhase::selectKeyboard;
    return true;
}

void showPairingStartPrompt() {
    showAssignKeyboardOverlayMessage(ASSIGN_KEYBOARD_PROMPT, CENTRED, PROMPT_LINES);
}

void showAssignKeyboardOverlayMessage(const std::string& text, UINT drawTextFormat, int lineCount) {
    HWND overlay = assignKeyboardOverlayWindow;
    if (overlay && IsWindow(overlay)) {
        clearOverlay(overlay);
    } else if (overlay = storeNewOverlay(overlay); overlay == nullptr) {
        return;
    }
    ShowWindow(overlay, SW_SHOWNOACTIVATE);  // first: a hidden window keeps nothing drawn into it
    drawOverlayText(overlay, text, drawTextFormat, lineCount);
}

LRESULT CALLBACK AssignmentOverlayWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP_DESTROY_SELF) {
        DestroyWindow(hwnd);
        return 0;  // the window is gone: nothing left for the default handling
    }
    if (message == WM_MOUSEACTIVATE) {
        // The pairing click often lands here: the user's window keeps the
        // activation and the keyboard focus.
        return MA_NOACTIVATE;
    }
    if (message == WM_NCDESTROY) {
        // Still the current overlay: it went without the pairing ending (its
        // thread ended), so the pairing is over too.
        HWND self = hwnd;
        if (assignKeyboardOverlayWindow.compare_exchange_strong(self, nullptr)) {
            assignKeyboardSelected = -1;
            assignKeyboardPhase = PairingPhase::none;
        }
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void processPairingKey(int32_t keyboard, USHORT virtualKey, bool keyUp) {
    if (keyUp || keyboard < 0 || keyboard >= keyboardCount) {
        return;
    }
    switch (virtualKey) {
    case VK_SPACE: onSpace(keyboard); break;
    case VK_ESCAPE: onEscape(); break;
    case KEY_W: onPairingLetter(KEYBOARD_WINDOW_ASSIGNED); break;
    case KEY_N: onPairingLetter(KEYBOARD_NON_ASSIGNED); break;
    default: break;
    }
}

void processPairingClick(int32_t mouse, USHORT buttonFlags) {
    if (buttonFlags != RI_MOUSE_LEFT_BUTTON_DOWN || mouse < 0 || mouse >= mouseCount) {
        return;
    }
    if (const int32_t keyboard = claimChoice(); keyboard >= 0) {
        completeChoice(keyboard, mouse);
    }
}

void keyboardAssignedMessageRemover(int32_t keyboard, int32_t pairing, uint32_t generation) {
    const std::string confirmation = confirmationText(keyboard, pairing);
    int32_t left = keyboardAssignedMessageTimer;
    while (left > 0) {
        Sleep(COUNTDOWN_STEP_MS);
        if (countdownGeneration != generation || exitOnNextEvent) {
            return;
        }
        left = keyboardAssignedMessageTimer -= COUNTDOWN_STEP_MS;
        const bool blinkOff = left % BLINK_PERIOD_MS > BLINK_OFF_ABOVE_MS;
        redrawOverlay(blinkOff ? std::string() : confirmation, CENTRED, 1);
    }
    if (keyboardAssignedMessageTimer < 0) {
        keyboardAssignedMessageTimer = 0;
    }
    finishCountdown();
}
