#include "input/ghostPointers.h"

#include "core/Quorvane.h"
#include "input/deviceTables.h"

std::atomic<float> scaleMouseCursor{1.0f};

namespace {

constexpr int PARKED_AT = -100;

bool isMouseIndex(int32_t mouse) {
    return mouse >= 0 && mouse < MAX_MICE;
}

void park(HWND window) {
    if (IsWindow(window)) {
        SetWindowPos(window, HWND_TOPMOST, PARKED_AT, PARKED_AT, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        ShowWindow(window, SW_HIDE);
    }
}

}  // namespace

// Does the least for now: the normal window is shown at the remembered point,
// without the pointer's shape.
void showGhostCursor(int32_t mouse) {
    if (!isMouseIndex(mouse)) {
        return;
    }
    const int32_t screen = onScreen[mouse];
    const HWND normal = ghostCursorWnds[mouse];
    if (screen < 0 || screen >= MAX_SCREENS || !IsWindow(normal)) {
        return;
    }
    const POINT point = screenLastMouse[mouse][screen];
    ShowWindow(normal, SW_SHOWNOACTIVATE);
    SetWindowPos(normal, HWND_TOPMOST, point.x, point.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    park(ghostCursorWndsInv[mouse]);
}

void hideGhostCursor(int32_t mouse) {
    if (isMouseIndex(mouse)) {
        park(ghostCursorWnds[mouse]);
        park(ghostCursorWndsInv[mouse]);
    }
}

// Does the least for now: a ghost window goes when asked; nothing is painted.
LRESULT CALLBACK GhostPointerWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP_DESTROY_SELF) {
        DestroyWindow(hwnd);
        return 0;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
