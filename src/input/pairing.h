#pragma once

#include <windows.h>

#include <atomic>
#include <string>

// The pairing overlay; null while there is none.
extern std::atomic<HWND> assignKeyboardOverlayWindow;

// Draws `text` into the pairing overlay, creating the overlay on the calling
// thread when there is none.
void showAssignKeyboardOverlayMessage(const std::string& text, UINT drawTextFormat, int lineCount);
// Every keyboard becomes non-assigned and provisional and the saved pairings
// are forgotten; with `save`, CONFIG.ini is written at once.
void deleteAllKeyboardAssignments(bool save);
// The vendor, product, interface and GUID parts of a raw-input device name,
// as shown to the user.
std::string parseDeviceString(const std::string& devicePath);

LRESULT CALLBACK AssignmentOverlayWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
