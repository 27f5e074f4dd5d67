// The delayed click: a touch's left click held back and sent again later, as
// this program's own click (tagged, so that the hook counts it as touch).
#include "input/mouseHook.h"

#include "core/utils.h"
#include "core/workers.h"
#include "input/pointerMoves.h"

#include <algorithm>
#include <cstdint>

namespace {

// The press and the release are this far apart.
constexpr int64_t PRESS_TO_RELEASE_MS = 1;

// Absolute coordinates of the whole desktop span 0 to 65536 over its pixels;
// this is the smallest value that lands on `pixel`.
LONG toVirtualDesk(LONG pixel, int originMetric, int sizeMetric) {
    const int64_t size = GetSystemMetrics(sizeMetric);
    if (size <= 0) {
        return 0;
    }
    const int64_t offset = int64_t{pixel} - GetSystemMetrics(originMetric);
    return static_cast<LONG>((offset * 65536 + size - 1) / size);
}

// The click carries the touch point: it lands there, under the finger, even
// when the pointer has moved on since the touch. The hook sends the pointer
// back afterwards, as after any touch.
void sendClickEvent(POINT at, DWORD button) {
    INPUT click{};
    click.type = INPUT_MOUSE;
    click.mi.dx = toVirtualDesk(at.x, SM_XVIRTUALSCREEN, SM_CXVIRTUALSCREEN);
    click.mi.dy = toVirtualDesk(at.y, SM_YVIRTUALSCREEN, SM_CYVIRTUALSCREEN);
    click.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK | button;
    click.mi.dwExtraInfo = INJECTED_CLICK_TAG;
    SendInput(1, &click, sizeof(INPUT));
}

void release(POINT at) {
    sendClickEvent(at, MOUSEEVENTF_LEFTUP);
    delayedClickLock = false;
}

void press(POINT at) {
    sendClickEvent(at, MOUSEEVENTF_LEFTDOWN);
    // A press is never left without its release, not even at shutdown.
    if (!backgroundWorker().postAt(getTimeMillis() + PRESS_TO_RELEASE_MS, [at] { release(at); })) {
        release(at);
    }
}

}  // namespace

void startDelayedClick(POINT touched, int64_t dueMs) {
    if (!backgroundWorker().postAt(dueMs, [touched] { press(touched); })) {
        delayedClickLock = false;
    }
}
