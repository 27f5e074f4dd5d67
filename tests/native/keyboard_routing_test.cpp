// Keys of two keyboards paired with two mice reach the paired mouse's window:
// the raw side decides, the companion library's query carries the decision
// out, and a key that went to the wrong window is re-sent to the right one.
#include "keyboard_test_support.h"

#include "input/pointerMoves.h"

#include <algorithm>

namespace {

using keyboardtest::expectKeys;
using keyboardtest::keysReceived;
using keyboardtest::runScene;
using keyboardtest::Scene;
using keyboardtest::setRawTiming;
using keyboardtest::type;
using keyboardtest::waitUntil;

std::vector<winsim::SendInputCall> ownSendInputs() {
    std::vector<winsim::SendInputCall> own;
    for (const winsim::SendInputCall& call : winsim::sendInputLog()) {
        if (call.threadId == GetWindowThreadProcessId(rawInputKeyboardWnd, nullptr)) {
            own.push_back(call);
        }
    }
    return own;
}

struct TimingCase : coretest::NamedCase {
    winsim::RawTiming timing;
};

// Every routing case runs with the key's raw input handled before the hook
// (the query then answers from the decision buffer), still queued behind it
// (the query pulls it) and arriving while the query waits.
class KeyboardRouting : public testing::TestWithParam<TimingCase> {
protected:
    winsim::ScenarioResult runRouting(const std::function<void(Scene&)>& drive) {
        const winsim::RawTiming timing = GetParam().timing;
        return runScene([timing, &drive](Scene& scene) {
            setRawTiming(timing);
            drive(scene);
        });
    }
};

TEST_P(KeyboardRouting, KeysOfTheOtherKeyboardGoToItsMouseWindow) {
    const auto result = runRouting([](Scene& scene) {
        type(scene.keyboardA, 'A');
        expectKeys(scene.windowA, std::vector<WPARAM>{'A'});

        type(scene.keyboardB, 'B');
        EXPECT_TRUE(waitUntil([&scene] { return winsim::foregroundWindow() == scene.windowB; }));
        expectKeys(scene.windowB, std::vector<WPARAM>{'B'});
        expectKeys(scene.windowA, std::vector<WPARAM>{'A'});  // the original 'B' was suppressed
        EXPECT_TRUE(waitUntil([] { return currentMouse == 1 && currentKeyboard == 1; }));
        ASSERT_EQ(ownSendInputs().size(), 1u);
        const INPUT resent = ownSendInputs()[0].inputs.back();
        EXPECT_EQ(resent.ki.wVk, 'B');
        EXPECT_EQ(resent.ki.dwExtraInfo, 0u);

        type(scene.keyboardB, 'C');
        expectKeys(scene.windowB, std::vector<WPARAM>{'B', 'C'});
        EXPECT_EQ(ownSendInputs().size(), 1u) << "the right window already has the focus: nothing re-sent";

        type(scene.keyboardA, 'D');
        EXPECT_TRUE(waitUntil([&scene] { return winsim::foregroundWindow() == scene.windowA; }));
        expectKeys(scene.windowA, std::vector<WPARAM>{'A', 'D'});
        EXPECT_TRUE(waitUntil([] { return currentMouse == 0 && currentKeyboard == 0; }));
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Without raw input the query gives up after 50 ms of empty queue and the
// key goes where the system sends it.
TEST(KeyboardRoutingWithoutRawInput, TheQueryPassesTheKeyAfterItsWait) {
    const auto result = runScene([](Scene& scene) {
        type(scene.keyboardA, 'A');
        setRawTiming(winsim::RawTiming::Absent);
        const int64_t before = winsim::now();
        winsim::keyPress(scene.keyboardB, 'B');
        EXPECT_GT(winsim::now() - before, 50);
        expectKeys(scene.windowA, std::vector<WPARAM>{'A', 'B'});
        EXPECT_TRUE(keysReceived(scene.windowB).empty());
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// The lock keys are toggled to the typing keyboard's own state, tagged as
// the program's, ahead of the re-sent key; the hook does not record those.
TEST_P(KeyboardRouting, CapsLockOfTheOtherKeyboardIsSetBeforeItsKey) {
    const auto result = runRouting([](Scene& scene) {
        type(scene.keyboardA, VK_CAPITAL);
        EXPECT_TRUE(kbCapsLockState[0]) << "the hook records the toggle for the current keyboard";
        EXPECT_FALSE(kbCapsLockState[1]);
        type(scene.keyboardB, 'B');
        const std::vector<winsim::SendInputCall> calls = ownSendInputs();
        ASSERT_EQ(calls.size(), 1u);
        const std::vector<INPUT>& inputs = calls[0].inputs;
        ASSERT_EQ(inputs.size(), 3u);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(inputs[i].ki.wVk, VK_CAPITAL);
            EXPECT_EQ(inputs[i].ki.dwExtraInfo, INJECTED_INPUT_TAG);
        }
        EXPECT_EQ(inputs[0].ki.dwFlags & KEYEVENTF_KEYUP, 0u);
        EXPECT_EQ(inputs[1].ki.dwFlags & KEYEVENTF_KEYUP, static_cast<DWORD>(KEYEVENTF_KEYUP));
        EXPECT_EQ(inputs[2].ki.wVk, 'B');
        EXPECT_FALSE(kbCapsLockState[1]) << "the program's own toggle is not recorded";
        EXPECT_FALSE(winsim::keyToggled(VK_CAPITAL)) << "B's state now";

        type(scene.keyboardB, VK_CAPITAL);
        EXPECT_TRUE(kbCapsLockState[1]) << "the user's toggle on keyboard B is B's";
        EXPECT_TRUE(kbCapsLockState[0]);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Typing on both keyboards at once: keys are suppressed and nothing is
// re-sent until a key-up finds the keyboards calm for more than 100 ms. (The
// key that shows it passes where it goes when its query had to pull it, and
// is suppressed when its raw input came first.)
TEST_P(KeyboardRouting, BothKeyboardsWithin32MsSuppressUntilCalm) {
    const auto result = runRouting([](Scene& scene) {
        type(scene.keyboardA, 'A');
        winsim::keyDown(scene.keyboardA, 'S');
        winsim::advance(10);
        winsim::keyDown(scene.keyboardB, 'K');
        EXPECT_TRUE(mixedKeyboardActions);
        winsim::advance(5);
        winsim::keyDown(scene.keyboardA, 'L');
        EXPECT_TRUE(keysReceived(scene.windowB).empty());
        EXPECT_TRUE(ownSendInputs().empty());
        winsim::keyUp(scene.keyboardA, 'L');
        winsim::keyUp(scene.keyboardA, 'S');
        winsim::keyUp(scene.keyboardB, 'K');
        ASSERT_TRUE(waitUntil([] { return !kbIsAnyKeyDown[0] && !kbIsAnyKeyDown[1]; }));
        EXPECT_TRUE(mixedKeyboardActions) << "a key-up within 100 ms keeps it on";

        // Typing on A alone: the first key-up well after the last switch ends it.
        for (WORD vk : {'Y', 'Z'}) {
            winsim::advance(150);
            type(scene.keyboardA, vk);
        }
        EXPECT_TRUE(waitUntil([] { return !mixedKeyboardActions.load(); }));
        type(scene.keyboardA, 'W');
        waitUntil([&scene] { return keysReceived(scene.windowA).back() == 'W'; }, 2000);
        const std::vector<WPARAM> keys = keysReceived(scene.windowA);
        ASSERT_FALSE(keys.empty());
        EXPECT_EQ(keys.back(), 'W') << "calm again: keys pass";
        EXPECT_EQ(std::count(keys.begin(), keys.end(), 'L'), 0) << "suppressed while both keyboards typed";
        EXPECT_EQ(std::vector<WPARAM>(keys.begin(), keys.begin() + 2), (std::vector<WPARAM>{'A', 'S'}));
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Some windows take no injected keys (a start menu): a key that cannot be
// re-sent is passed to it rather than swallowed and lost, and it keeps the
// focus, so that the key and the window in front agree.
TEST_P(KeyboardRouting, AKeyForAWindowRefusingInjectedKeysIsPassedToIt) {
    const auto result = runRouting([](Scene& scene) {
        type(scene.keyboardA, 'A');
        static winsim::Program shell;
        const HWND core = shell.createWindow("Windows.UI.Core.CoreWindow", "Start", RECT{200, 200, 600, 600});
        ASSERT_EQ(winsim::foregroundWindow(), core);
        type(scene.keyboardB, 'B');
        EXPECT_TRUE(ownSendInputs().empty());
        expectKeys(core, std::vector<WPARAM>{'B'});
        EXPECT_EQ(winsim::foregroundWindow(), core);
        expectKeys(scene.windowA, std::vector<WPARAM>{'A'});
        EXPECT_TRUE(keysReceived(scene.windowB).empty());
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Timings, KeyboardRouting,
                         testing::Values(TimingCase{{"HandledFirst"}, winsim::RawTiming::HandledFirst},
                                         TimingCase{{"StillQueued"}, winsim::RawTiming::StillQueued},
                                         TimingCase{{"Delayed"}, winsim::RawTiming::Delayed}),
                         coretest::CaseName());

}  // namespace
