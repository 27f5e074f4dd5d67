#include "input/mouseHook.h"

#include "core/Quorvane.h"

std::atomic<int32_t> keysUpSinceLastPen{0};

// Does the least for now: every event is passed on.
LRESULT CALLBACK MyMouseCallback(int nCode, WPARAM wParam, LPARAM lParam) {
    return CallNextHookEx(Quorvane::Instance()->mouseHook, nCode, wParam, lParam);
}
