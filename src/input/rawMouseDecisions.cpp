// The raw side's verdicts on button presses and wheel turns, and how the
// mouse hook reads them: from the decision buffer, or by pulling the raw
// event itself when the hook came first.
#include "input/rawMouse.h"

#include "core/settings.h"
#include "core/statics.h"
#include "core/utils.h"
#include "input/deviceTables.h"
#include "input/ghostPointers.h"
#include "input/mouseHook.h"
#include "input/pointerMoves.h"
#include "input/rawInput.h"
#include "input/screens.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace {

constexpr int64_t RECORD_LIFETIME_MS = 50;
constexpr DWORD PUMP_LIMIT_MS = 50;
constexpr int64_t WHEEL_REPLAY_GAP_MS = 160;

// The flags a hook query can ask about: presses and wheel turns.
constexpr uint16_t QUERIED_FLAGS = RI_MOUSE_LEFT_BUTTON_DOWN | RI_MOUSE_RIGHT_BUTTON_DOWN |
                                   RI_MOUSE_MIDDLE_BUTTON_DOWN | RI_MOUSE_BUTTON_4_DOWN | RI_MOUSE_BUTTON_5_DOWN |
                                   RI_MOUSE_WHEEL | RI_MOUSE_HWHEEL;

struct Replay {
    uint16_t rawFlag;
    DWORD injectedFlags;
    short mouseData;
};

constexpr Replay REPLAYS[] = {
    {RI_MOUSE_LEFT_BUTTON_DOWN, MOUSEEVENTF_LEFTDOWN | MOUSEEVENTF_ABSOLUTE, 0},
    {RI_MOUSE_RIGHT_BUTTON_DOWN, MOUSEEVENTF_RIGHTDOWN | MOUSEEVENTF_ABSOLUTE, 0},
    {RI_MOUSE_MIDDLE_BUTTON_DOWN, MOUSEEVENTF_MIDDLEDOWN | MOUSEEVENTF_ABSOLUTE, 0},
    {RI_MOUSE_BUTTON_4_DOWN, MOUSEEVENTF_XDOWN | MOUSEEVENTF_ABSOLUTE, XBUTTON1},
    {RI_MOUSE_BUTTON_5_DOWN, MOUSEEVENTF_XDOWN | MOUSEEVENTF_ABSOLUTE, XBUTTON2},
};

struct Conversion {
    uint16_t rawFlag;
    uint16_t message;
};

constexpr Conversion CONVERSIONS[] = {
    {RI_MOUSE_LEFT_BUTTON_DOWN, WM_LBUTTONDOWN}, {RI_MOUSE_LEFT_BUTTON_UP, WM_LBUTTONUP},
    {RI_MOUSE_RIGHT_BUTTON_DOWN, WM_RBUTTONDOWN}, {RI_MOUSE_RIGHT_BUTTON_UP, WM_RBUTTONUP},
    {RI_MOUSE_MIDDLE_BUTTON_DOWN, WM_MBUTTONDOWN}, {RI_MOUSE_MIDDLE_BUTTON_UP, WM_MBUTTONUP},
    {RI_MOUSE_BUTTON_4_DOWN, WM_XBUTTONDOWN},     {RI_MOUSE_BUTTON_5_DOWN, WM_XBUTTONDOWN},
    {RI_MOUSE_BUTTON_4_UP, WM_XBUTTONUP},         {RI_MOUSE_BUTTON_5_UP, WM_XBUTTONUP},
    {RI_MOUSE_WHEEL, WM_MOUSEWHEEL},              {RI_MOUSE_HWHEEL, WM_MOUSEHWHEEL},
};

// The flag of `flags` that answers a query for `message` (one raw event may
// carry several transitions, each its own hook event); 0 when none does.
uint16_t flagAnswering(uint16_t flags, uint16_t message) {
    for (uint32_t bit = 1; bit <= flags; bit <<= 1) {
        const auto flag = static_cast<uint16_t>(bit);
        if ((flags & flag) != 0 && convertRawInputMouseClickToHookFormat(flag) == message) {
            return flag;
        }
    }
    return 0;
}

// Only the mouse receiver thread changes the buffer; the lock lets another
// thread read its size.
std::mutex decisionBufferMutex;
// Records made so far, for telling whether handling an event made one.
uint64_t recordsMade = 0;

// The caller holds decisionBufferMutex.
void dropExpiredRecords(int64_t now) {
    std::erase_if(mouseDecisionBuffer, [now](const MouseDecisionRecord& r) { return r.timeMs < now - RECORD_LIFETIME_MS; });
}

// Expired records go here too, not only in a hook lookup: with one mouse, or
// with multi-mouse off, no lookup ever runs and the buffer would grow with
// every click.
void record(uint16_t flags, int32_t mouse, bool block, int64_t now) {
    std::lock_guard lock(decisionBufferMutex);
    dropExpiredRecords(now);
    mouseDecisionBuffer.push_back(MouseDecisionRecord{flags, mouse, block, now});
    ++recordsMade;
}

uint64_t recordsMadeSoFar() {
    std::lock_guard lock(decisionBufferMutex);
    return recordsMade;
}

// A record answers one query per transition it carries. The caller holds
// decisionBufferMutex.
void consumeFlag(std::deque<MouseDecisionRecord>::iterator found, uint16_t flag) {
    found->buttonFlags = static_cast<uint16_t>(found->buttonFlags & ~flag);
    if ((found->buttonFlags & QUERIED_FLAGS) == 0) {
        mouseDecisionBuffer.erase(found);
    }
}

void takeThePointer(int32_t mouse) {
    const int32_t before = currentMouse;
    previousMouse = before;
    currentMouse = mouse;
    currentFocusedMouse = mouse;
    lastMouseMoved = mouse;
    currentMouseChanged = true;
    revealGhostWindows(before);
    hideGhostCursor(mouse);
}

bool decideWheel(int32_t mouse, const RAWMOUSE& raw, POINT p, bool havePoint, int64_t now) {
    const int64_t sinceWheel = now - lastMouseWheelEvent;
    lastMouseWheelEvent = now;
    if (!multiMouseEnabled || !currentMouseChanged || sinceWheel <= WHEEL_REPLAY_GAP_MS || !havePoint) {
        return false;
    }
    const DWORD flags = raw.usButtonFlags == RI_MOUSE_WHEEL ? (MOUSEEVENTF_WHEEL | MOUSEEVENTF_ABSOLUTE)
                                                             : (MOUSEEVENTF_HWHEEL | MOUSEEVENTF_ABSOLUTE);
    LaunchMouseInputThread(p.x, p.y, static_cast<short>(raw.usButtonData), flags, INJECTED_INPUT_TAG);
    // Only a swallowed turn is recorded: the hook asks the record alone, without
    // waiting, for turns that follow a raw one closely.
    record(raw.usButtonFlags, mouse, true, now);
    return true;
}

// A press right after a touch is the mouse hook's to place (it alone sees
// the press on every installation), so only a change of mouse is re-played
// here.
bool decidePress(const Replay& replay, int32_t mouse, POINT p, bool havePoint, int64_t now) {
    const bool changed = currentMouseChanged;
    if (changed && havePoint) {
        LaunchMouseInputThread(p.x, p.y, replay.mouseData, replay.injectedFlags, INJECTED_INPUT_TAG);
    }
    const bool block = changed && multiMouseEnabled && havePoint;
    record(replay.rawFlag, mouse, block, now);
    return block;
}

// One raw event pulled by the hook's query, handled as WM_INPUT would have
// been; true with `verdict` set when it is the queried event.
bool handlePulledEvent(const MSG& message, uint16_t queried, bool& verdict) {
    RawInputBuffer buffer;
    const RAWINPUT* input = readRawInput(reinterpret_cast<HRAWINPUT>(message.lParam), buffer);
    if (input == nullptr || input->header.hDevice == nullptr) {
        return false;
    }
    if (input->header.dwType != RIM_TYPEMOUSE) {
        processRawInput(message.hwnd, message.message, message.wParam, message.lParam);
        return false;
    }
    const uint16_t flags = input->data.mouse.usButtonFlags;
    const uint64_t recordsBefore = recordsMadeSoFar();
    // Its handling also clears the released buttons' bits of its mouse.
    const bool result = processRawMouseInput(*input, message.time);
    const uint16_t flag = flagAnswering(flags, queried);
    if (flag == 0) {
        return false;
    }
    // The verdict is given here; its record must not answer a later query.
    {
        std::lock_guard lock(decisionBufferMutex);
        if (recordsMade > recordsBefore && !mouseDecisionBuffer.empty()) {
            consumeFlag(std::prev(mouseDecisionBuffer.end()), flag);
        }
    }
    verdict = result;
    return true;
}

}  // namespace

bool replayPressAt(UINT message, WORD xButton, POINT p) {
    for (const Replay& replay : REPLAYS) {
        if (convertRawInputMouseClickToHookFormat(replay.rawFlag) == message &&
            (message != WM_XBUTTONDOWN || replay.mouseData == xButton)) {
            LaunchMouseInputThread(p.x, p.y, replay.mouseData, replay.injectedFlags, INJECTED_INPUT_TAG);
            return true;
        }
    }
    return false;
}

uint16_t convertRawInputMouseClickToHookFormat(uint16_t buttonFlags) {
    for (const Conversion& c : CONVERSIONS) {
        if (buttonFlags == c.rawFlag) {
            return c.message;
        }
    }
    return 0;
}

bool decideMouseButtons(int32_t mouse, const RAWMOUSE& raw, int64_t now) {
    resetMouseSpeedBenchmarking();
    const uint16_t flags = raw.usButtonFlags;
    if (flags != 0 && (flags & ~RAW_BUTTON_UP_FLAGS) == 0 && (flags & (flags - 1)) == 0) {
        return false;  // a lone release: the hook never asks about those
    }
    if (mixedMouseMovement && mouse != currentMouse && !isMouseBounded()) {
        takeThePointer(mouse);
    }
    const int32_t screen = rememberedScreenOf(mouse);
    const bool havePoint = screen >= 0;
    const POINT p = havePoint ? screenLastMouse[mouse][screen].load() : POINT{};
    if (currentMouseChanged && havePoint) {
        placePointerNow(p.x, p.y);
    }
    if (flags == RI_MOUSE_WHEEL || flags == RI_MOUSE_HWHEEL) {
        return decideWheel(mouse, raw, p, havePoint, now);
    }
    for (const Replay& replay : REPLAYS) {
        if (flags == replay.rawFlag) {
            return decidePress(replay, mouse, p, havePoint, now);
        }
    }
    record(flags, mouse, false, now);
    return false;
}

std::optional<bool> recordedMouseDecision(UINT message) {
    const int64_t now = getTimeMillis();
    const uint16_t queried = static_cast<uint16_t>(message);
    std::lock_guard lock(decisionBufferMutex);
    dropExpiredRecords(now);
    for (auto it = mouseDecisionBuffer.begin(); it != mouseDecisionBuffer.end(); ++it) {
        if (const uint16_t flag = flagAnswering(it->buttonFlags, queried)) {
            const bool block = it->block;
            const auto found = mouseDecisionBuffer.erase(mouseDecisionBuffer.begin(), it);
            consumeFlag(found, flag);
            return block;
        }
    }
    return std::nullopt;
}

size_t mouseDecisionRecordCount() {
    std::lock_guard lock(decisionBufferMutex);
    return mouseDecisionBuffer.size();
}

bool determineMouseRawInputResult(UINT message, LPARAM) {
    if (const std::optional<bool> recorded = recordedMouseDecision(message)) {
        return *recorded;
    }
    const uint16_t queried = static_cast<uint16_t>(message);
    const DWORD start = GetTickCount();
    for (;;) {
        MSG pulled{};
        if (!PeekMessageA(&pulled, rawInputMouseWnd, WM_INPUT, WM_INPUT, PM_REMOVE)) {
            if (GetTickCount() - start > PUMP_LIMIT_MS) {
                return true;
            }
            continue;
        }
        bool verdict = false;
        if (handlePulledEvent(pulled, queried, verdict)) {
            return verdict;
        }
    }
}
