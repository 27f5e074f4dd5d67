// The companion library's key query, answered on the keyboard receiver's
// thread from the decisions the raw side recorded.
#include "keyboard_test_support.h"

#include "core/utils.h"
#include "input/rawKeyboardDecisions.h"

#include <utility>

namespace {

constexpr LPARAM PRESS_FLAGS = 0x00100001;
constexpr LPARAM RELEASE_FLAGS = static_cast<LPARAM>(0xC0100001u);
constexpr WPARAM VOLUME_MUTE = 0xAD;

struct QueryCase : coretest::NamedCase {
    int32_t keyboardsKnown;
    bool mixed;
    std::vector<std::pair<uint16_t, bool>> records;  // key, block
    int64_t recordAgeMs;
    WPARAM vk;
    LPARAM flags;
    LRESULT reply;
    size_t recordsLeft;
    bool waits;  // for raw input, having found no decision
};

LRESULT query(WPARAM vk, LPARAM flags = PRESS_FLAGS) {
    return SendMessageA(rawInputKeyboardWnd, WM_APP_KEY_QUERY, vk, flags);
}

// Asked about a key on the receiver's own thread, as the library does.
size_t recordsLeft() {
    size_t left = 0;
    SendMessageA(rawInputKeyboardWnd, WM_NULL, 0, 0);
    left = keyDecisionBuffer.size();
    return left;
}

void startReceiverWithTwoKeyboards() {
    multiKeyboardEnabled = true;
    rawinputtest::startReceivers();
    keyboardCount = 2;
}

void runCase(const QueryCase& c) {
    resetKeyboardDecisions();
    keyboardCount = c.keyboardsKnown;
    mixedKeyboardActions = c.mixed;
    const int64_t recordedAt = getTimeMillis();
    for (const auto& [vk, block] : c.records) {
        recordKeyDecision(vk, block, recordedAt);
    }
    winsim::advance(c.recordAgeMs);
    const int64_t before = winsim::now();
    EXPECT_EQ(query(c.vk, c.flags), c.reply) << c.name;
    EXPECT_EQ(recordsLeft(), c.recordsLeft) << c.name;
    EXPECT_EQ(winsim::now() - before > 50, c.waits) << c.name;
}

const std::vector<QueryCase> QUERY_CASES = {
    {{"OneKeyboard"}, 1, false, {{'K', true}}, 0, 'K', PRESS_FLAGS, 0, 1, false},
    {{"Release"}, 2, false, {{'K', true}}, 0, 'K', RELEASE_FLAGS, 0, 1, false},
    {{"IgnoredKey"}, 2, false, {{VOLUME_MUTE, true}}, 0, VOLUME_MUTE, PRESS_FLAGS, 0, 1, false},
    {{"MixedTyping"}, 2, true, {}, 0, 'K', PRESS_FLAGS, 1, 0, false},
    {{"BlockingRecord"}, 2, false, {{'J', false}, {'K', true}, {'L', true}}, 0, 'K', PRESS_FLAGS, 1, 1, false},
    {{"PassingRecord"}, 2, false, {{'K', false}}, 0, 'K', PRESS_FLAGS, 0, 0, false},
    {{"LockKeyNeverSuppressed"}, 2, false, {{VK_CAPITAL, true}}, 0, VK_CAPITAL, PRESS_FLAGS, 0, 0, false},
    {{"LockKeyWithoutRecord"}, 2, false, {{'K', true}}, 0, VK_NUMLOCK, PRESS_FLAGS, 0, 1, false},
    {{"RecordExactly50MsOld"}, 2, false, {{'K', true}}, 50, 'K', PRESS_FLAGS, 1, 0, false},
    {{"RecordTooOld"}, 2, false, {{'K', true}, {'L', true}}, 51, 'K', PRESS_FLAGS, 0, 0, true},
    {{"NoRecord"}, 2, false, {}, 0, 'K', PRESS_FLAGS, 0, 0, true},
};

TEST(KeyboardQuery, RepliesFromTheDecisions) {
    const auto result = winsim::runInChild([] {
        startReceiverWithTwoKeyboards();
        for (const QueryCase& c : QUERY_CASES) {
            runCase(c);
            winsim::advance(100);  // out of the repeated-query window
        }
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// The same key asked about again within 49 ms (the re-sent copy of a key) is
// passed without touching the decisions.
TEST(KeyboardQuery, TheSameKeyAgainWithin49MsPasses) {
    const auto result = winsim::runInChild([] {
        startReceiverWithTwoKeyboards();
        recordKeyDecision('K', true, getTimeMillis());
        EXPECT_EQ(query('K'), 1);
        winsim::advance(30);
        recordKeyDecision('K', true, getTimeMillis());
        EXPECT_EQ(query('K'), 0);
        EXPECT_EQ(recordsLeft(), 1u);
        winsim::advance(20);
        EXPECT_EQ(query('K'), 1) << "50 ms on, the decision answers";
        EXPECT_EQ(recordsLeft(), 0u);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// While multi-keyboard is off or the program is paused, every key passes.
TEST(KeyboardQuery, PassesEverythingWhileSwitchedOff) {
    const auto result = winsim::runInChild([] {
        startReceiverWithTwoKeyboards();
        recordKeyDecision('K', true, getTimeMillis());
        multiKeyboardEnabled = false;
        EXPECT_EQ(query('K'), 0);
        multiKeyboardEnabled = true;
        programPaused = true;
        EXPECT_EQ(query('K'), 0);
        EXPECT_EQ(recordsLeft(), 1u);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace
