// Answers the companion library's key queries from the raw side's decisions,
// pulling keyboard raw input itself for a short while when the decision has
// not been made yet.
#include "core/statics.h"
#include "core/utils.h"
#include "input/deviceTables.h"
#include "input/hooks.h"
#include "input/rawInput.h"
#include "input/rawKeyboard.h"
#include "input/rawKeyboardDecisions.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

std::atomic<bool> lastKeyPressedState{false};
std::atomic<uint16_t> lastVirtualKeyCode{0};
std::atomic<int64_t> lastKeyPressedTime{-1};

namespace {

constexpr LRESULT PASS = 0;
constexpr LRESULT SUPPRESS = 1;
// A decision older than this when a query runs has lost its key-down.
constexpr int64_t DECISION_LIFETIME_MS = 50;
// The same key asked about again this soon is a repeat of the last query.
constexpr int64_t REPEATED_QUERY_MS = 49;
// How long the query waits for the key-down's raw input with nothing queued.
constexpr DWORD PUMP_WAIT_MS = 50;
constexpr LPARAM RELEASE_BIT = static_cast<LPARAM>(0x80000000u);

// Restore Defaults empties the buffer from the settings-window thread.
std::mutex decisionsMutex;

bool isLockKey(uint16_t vk) {
    return vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL;
}

// The caller holds decisionsMutex.
void dropExpiredDecisions(int64_t now) {
    std::erase_if(keyDecisionBuffer,
                  [now](const KeyboardDecisionRecord& record) { return record.timeMs < now - DECISION_LIFETIME_MS; });
}

// The reply from the first decision on vk; the decisions before it are
// dropped with it.
std::optional<LRESULT> replyFromDecisions(uint16_t vk, int64_t now) {
    std::lock_guard lock(decisionsMutex);
    dropExpiredDecisions(now);
    const auto found = std::find_if(keyDecisionBuffer.begin(), keyDecisionBuffer.end(),
                                    [vk](const KeyboardDecisionRecord& record) { return record.vkCode == vk; });
    if (found == keyDecisionBuffer.end()) {
        return std::nullopt;
    }
    const bool block = found->block != 0;
    keyDecisionBuffer.erase(keyDecisionBuffer.begin(), std::next(found));
    return block && !isLockKey(vk) ? SUPPRESS : PASS;
}

// The handler's result on the key-down of vk, read from the receiver's queue
// while it keeps coming within the wait; other keys' events are handled on
// the way.
LRESULT pumpForKey(uint16_t vk) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG message;
        if (PeekMessageA(&message, rawInputKeyboardWnd, WM_INPUT, WM_INPUT, PM_REMOVE)) {
            RawInputBuffer buffer;
            const RAWINPUT* input = readRawInput(reinterpret_cast<HRAWINPUT>(message.lParam), buffer);
            if (input == nullptr || input->header.dwType != RIM_TYPEKEYBOARD || input->header.hDevice == nullptr) {
                continue;
            }
            const int result = processRawKeyboardInput(*input);
            if (input->data.keyboard.VKey == vk) {
                return result;
            }
            continue;
        }
        if (GetTickCount() - start > PUMP_WAIT_MS) {  // unsigned: right across the count's wrap
            return PASS;
        }
        Sleep(1);
    }
}

}  // namespace

// Expired decisions go here too, not only in a query: with one keyboard no
// query ever runs, and the buffer would grow with every key-down.
void recordKeyDecision(uint16_t vk, bool block, int64_t timeMs) {
    std::lock_guard lock(decisionsMutex);
    dropExpiredDecisions(timeMs);
    keyDecisionBuffer.push_back({vk, block ? 1 : 0, timeMs});
}

size_t keyDecisionRecordCount() {
    std::lock_guard lock(decisionsMutex);
    return keyDecisionBuffer.size();
}

void resetKeyboardDecisions() {
    {
        std::lock_guard lock(decisionsMutex);
        keyDecisionBuffer.clear();
    }
    lastKeyPressedState = false;
    lastVirtualKeyCode = 0;
    lastKeyPressedTime = -1;
    mixedKeyboardActions = false;
    currentKeyboard = -1;
    lastKeyboardRawInput = 0;
    lastKeyboardRawInputOccurred = 0;
    lastKeyboardSwitchOccurred = 0;
    lastKeyWasScreenSwitch = false;
}

LRESULT answerKeyQuery(WPARAM wParam, LPARAM lParam) {
    lowLevelKeyHookEventsWithoutDllHookEvent = 0;
    const uint16_t vk = static_cast<uint16_t>(wParam & 0xFFFF);
    if (keyboardCount <= 1 || (lParam & RELEASE_BIT) != 0 || ignoreThisKey(vk)) {
        return PASS;
    }
    if (mixedKeyboardActions) {
        return SUPPRESS;
    }
    const int64_t now = getTimeMillis();
    if (lastKeyPressedState && vk == lastVirtualKeyCode && now - lastKeyPressedTime <= REPEATED_QUERY_MS) {
        return PASS;
    }
    lastKeyPressedState = true;
    lastVirtualKeyCode = vk;
    lastKeyPressedTime = now;
    if (const std::optional<LRESULT> reply = replyFromDecisions(vk, now)) {
        return *reply;
    }
    return isLockKey(vk) ? PASS : pumpForKey(vk);
}
