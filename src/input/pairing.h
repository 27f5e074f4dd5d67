#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <string>

// Keyboard pairing: where each keyboard's keys belong (a mouse, a window of
// its own, or nowhere), made automatically as devices arrive (provisional)
// and confirmed by the user in the pairing overlay, by a saved assignment or
// by long use. The rules run on their callers' threads: the raw keyboard and
// raw mouse receivers, the settings-window thread and the countdown job.

// Where a pairing through the overlay stands. Read and changed from several
// threads; every step is one atomic exchange, so two threads never both take
// the same step.
enum class PairingPhase : int32_t {
    none,              // no pairing under way
    selectKeyboard,    // waiting for SPACE on the keyboard to pair
    assignKeyboard,    // waiting for a mouse click, W or N
    keyboardAssigned,  // the confirmation is blinking
};
extern std::atomic<PairingPhase> assignKeyboardPhase;
// The keyboard chosen with SPACE; -1 when none.
extern std::atomic<int32_t> assignKeyboardSelected;
// The pairing overlay; null while there is none.
extern std::atomic<HWND> assignKeyboardOverlayWindow;
// Milliseconds left of the confirmation countdown.
extern std::atomic<int32_t> keyboardAssignedMessageTimer;

constexpr char ASSIGNMENT_OVERLAY_CLASS[] = "QuorvaneAssignmentOverlay";
constexpr char ASSIGNMENT_OVERLAY_TITLE[] = "Assign Keyboards / Mouse Pairings";

// Starts a pairing from the settings window: only when none is under way, or
// when the one under way lost its overlay with the thread that owned it.
// True when the caller is to hide the settings window and show the prompt.
bool claimPairingStart();
// The prompt that opens a pairing (and that ESC in the mouse choice returns to).
void showPairingStartPrompt();

// Draws `text` into the pairing overlay, creating the overlay on the calling
// thread when there is none.
void showAssignKeyboardOverlayMessage(const std::string& text, UINT drawTextFormat, int lineCount);
LRESULT CALLBACK AssignmentOverlayWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The pairing keys (SPACE, ESC, W, N) of keyboard k, run at the end of every
// raw keyboard event that the keyboard receiver handles.
void processPairingKey(int32_t keyboard, USHORT virtualKey, bool keyUp);
// A raw mouse press of mouse m with these button flags: a left press while a
// keyboard waits for its mouse pairs the two.
void processPairingClick(int32_t mouse, USHORT buttonFlags);
// Every raw event of keyboard k counts towards confirming its provisional
// pairing with a mouse.
void confirmPairingByUse(int32_t keyboard);
// Keyboard n has just registered (after assignPendingKeyboards): a free mouse
// takes it provisionally while there are no more keyboards than mice.
void pairNewKeyboard(int32_t keyboard);
// Mouse n has just registered (after assignPendingKeyboards): a keyboard
// without a mouse, or the second keyboard of a mouse, takes it provisionally.
void pairNewMouse(int32_t mouse);

// Saved assignments take effect for keyboards whose pairing is provisional.
void assignPendingKeyboards();
// A confirmed pairing value is taken away from every provisional keyboard
// that holds the same value.
void removeSameMouseProvisionalAssignments();
// Keeps keyboard k's current pairing in savedKeyboardAssignments under its
// device name ("window", "none" or the mouse's name); a keyboard without a
// name is not saved.
void savePairingOf(int32_t keyboard);
// Recomputes mouseHasSomeKeyboard for every mouse from the pairing values.
void checkIfMiceHaveKeyboard();
// The countdown after a choice: blinks the confirmation for three seconds,
// then waits for the next keyboard (or ends the pairing when the overlay has
// gone). Runs on a job of its own.
// `keyboard` and `pairing` are the choice as it was made; a newer choice
// (`generation` no longer current) ends this countdown at its next step.
void keyboardAssignedMessageRemover(int32_t keyboard, int32_t pairing, uint32_t generation);

// Every keyboard becomes non-assigned and provisional and the saved pairings
// are forgotten; with `save`, CONFIG.ini is written at once.
void deleteAllKeyboardAssignments(bool save);
// The vendor, product, interface and GUID parts of a raw-input device name,
// as shown to the user.
std::string parseDeviceString(const std::string& devicePath);
