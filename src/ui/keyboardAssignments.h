#pragma once

#include <windows.h>

#include <atomic>
#include <string>

// The keyboard-assignment viewer: a window on the settings-window thread that
// shows which keyboard types for which mouse, which saved pairings are not in
// effect, and the identity of every device.

// The keyboard-assignment viewer; null while it is closed.
extern std::atomic<HWND> viewKeyboardAssignmentsWindow;

constexpr char VIEWER_WINDOW_CLASS[] = "QuorvaneViewKeyboardAssignments";
constexpr char VIEWER_WINDOW_TITLE[] = "Quorvane - View Keyboard Assignments / Mouse Pairings";

// Control ids of the viewer.
enum ViewerControl : int {
    IDC_VIEWER_INTRO = 1,
    IDC_VIEWER_ERASE = 2,
    IDC_VIEWER_EXIT = 3,
    IDC_VIEWER_REPORT = 4,
    IDC_VIEWER_ASSIGN = 5,
    IDC_VIEWER_HELP = 6,  // carries only a tooltip; no command uses it
};

constexpr char ERASE_ASSIGNMENTS_QUESTION[] =
    "Are you sure you want to delete all keyboard assignments / mouse pairings?";
constexpr char ERASE_ASSIGNMENTS_CAPTION[] = "Confirm Delete All Keyboard Assignments";

// The report for the devices and pairings as they are now, every line ending
// in "\r\n".
std::string keyboardAssignmentReport();

// Rebuilds the viewer's report from the current devices and pairings. From a
// thread other than the viewer's, this waits until the viewer's thread has
// taken the text.
void setKeyboardAssignmentInformation(HWND viewer);

LRESULT CALLBACK ViewKeyboardAssignmentsWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
