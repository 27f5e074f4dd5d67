#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

// The last pointer event came from a touch or a pen.
extern std::atomic<bool> lastMoveWasPen;

// The getTimeMillis time of the latest touch or pen event the mouse hook
// saw; 0 before the first.
inline std::atomic<int64_t> lastPenEventOccurred{0};

// Key releases since the latest touch or pen event.
extern std::atomic<int32_t> keysUpSinceLastPen;

inline bool isMouseHookEventButtonUp(WPARAM message) {
    return message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP || message == WM_XBUTTONUP;
}

// Restore Defaults: no touch or pen seen yet; any thread.
void resetMouseHookState();

// The low-level mouse hook, installed by the mouse receiver's thread.
LRESULT CALLBACK MyMouseCallback(int nCode, WPARAM wParam, LPARAM lParam);

// Held from the moment a touch-down asks for a delayed click until that
// click's release has been sent.
extern std::atomic<bool> delayedClickLock;

// A touch or pen event: the signature of promoted touch and pen input, or
// this program's delayed click.
bool IsPenEvent(const MSLLHOOKSTRUCT& event);
// The delayed click, with delayedClickLock taken: a left click at the touch
// point, on the background worker, due at `dueMs`; releases the lock once
// the release has been sent.
void startDelayedClick(POINT touched, int64_t dueMs);

// The hook body after its gates, with the busy flag held; split by the kind
// of event. Each returns the hook's result and releases the busy flag.
LRESULT handleTouchHookEvent(WPARAM message, LPARAM lParam, const MSLLHOOKSTRUCT& event, int64_t now);
LRESULT handleMouseHookEvent(WPARAM message, LPARAM lParam, const MSLLHOOKSTRUCT& event, int64_t now);
// Passes the event on down the hook chain.
LRESULT passMouseEvent(WPARAM message, LPARAM lParam);
// Clears foregroundChangeEventOccurred, releases the busy flag, then blocks
// or passes.
LRESULT finishMouseEvent(bool block, WPARAM message, LPARAM lParam);
