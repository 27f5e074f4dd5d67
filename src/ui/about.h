#pragma once

#include <windows.h>

#include <atomic>

// Control ids of the About window.
enum AboutControl : int {
    ABOUT_TITLE_TEXT = 1,
    ABOUT_MANUAL_LINK = 4,
    ABOUT_FAQ_LINK = 5,
    ABOUT_TERMS_LINK = 7,
    ABOUT_EXIT = 8,
    ABOUT_SECOND_TEXT = 9,
    ABOUT_PICTURE = 101,
};

// The texts and links of the newest About window, told apart when they ask
// for their colours.
extern std::atomic<HWND> blurbText1;
extern std::atomic<HWND> blurbText2;
extern std::atomic<HWND> manualHyperLink;
extern std::atomic<HWND> faqHyperLink;
extern std::atomic<HWND> tocHyperLink;

// The About window's procedure. Closing the window brings the settings window
// back.
LRESULT CALLBACK AboutWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
