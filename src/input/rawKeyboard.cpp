#include "input/rawKeyboard.h"

#include "core/settings.h"
#include "helper/QuorvaneHelper.h"
#include "input/rawInput.h"
#include "ui/tray.h"

std::atomic<bool> rawKeyInputListenerTempDisabled{false};

// Does the least for now: no keyboard is told apart yet, so no key is held back.
int processRawKeyboardInput(const RAWINPUT&) {
    return 0;
}

// Does the least for now: raw input goes to its handler and every key query
// is answered 0 (pass the key).
LRESULT CALLBACK RawInputKeyboardWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!multiKeyboardEnabled || programPaused) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    if (message == WM_INPUT) {
        return processRawInput(hwnd, message, wParam, lParam);
    }
    if (message == WM_APP_KEY_QUERY) {
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
