// Keystrokes: SYS classification, key state, delivery to the focus window,
// and the companion library's query.
#include <helper/QuorvaneHelper.h>

#include <atomic>
#include <thread>

#include "input_test_support.h"

using namespace input_test;
using winsim::Program;

namespace {

// One low-level keyboard hook call as the hook saw it: the message from wParam plus vkCode and
// flags from KBDLLHOOKSTRUCT. The hook thread fills it under a mutex, and the test thread reads it
// under the same mutex.
struct SeenKey {
    UINT message;
    DWORD vk;
    DWORD flags;
};

// Creates the window in apps and makes it foreground from apps' own thread through run. Key tests
// then check delivery by reading winsim::received on the returned handle.
HWND foregroundEditor(Program& apps) {
    HWND editor = apps.createWindow("InputTestApp", "editor", {0, 0, 800, 600});
    apps.run([&] { return LRESULT{SetForegroundWindow(editor)}; });
    return editor;
}

// Matches on message and wParam only; lParam is ignored.
bool receivedKey(HWND hwnd, UINT message, WPARAM vk) {
    for (const winsim::Received& r : winsim::received(hwnd))
        if (r.message == message && r.wParam == vk) return true;
    return false;
}

}  // namespace

TEST_F(InputTest, AltAndF10MakeSysKeys) {
    Program apps;
    HWND editor = foregroundEditor(apps);
    Program hooks;
    std::mutex mutex;
    std::vector<SeenKey> seen;
    // The hook runs on hooks' thread while the test thread injects keys, so seen is only touched
    // under mutex. Passing every key on with CallNextHookEx lets the strokes reach editor.
    installHook(hooks, WH_KEYBOARD_LL, [&](int code, WPARAM wParam, LPARAM lParam) {
        const KBDLLHOOKSTRUCT& k = keyHook(lParam);
        std::lock_guard<std::mutex> guard(mutex);
        seen.push_back({static_cast<UINT>(wParam), k.vkCode, k.flags});
        return CallNextHookEx(nullptr, code, wParam, lParam);
    });
    HANDLE keyboard = winsim::addKeyboard("keyboard");
    // One injected key event and the message the hook must report for it.
    struct Stroke {
        WORD vk;
        bool up;
        UINT expected;
    };
    // Each expected message depends on the strokes before it, so the array order is both the
    // injection order and the order of seen. For example, the VK_MENU release is WM_KEYUP at index
    // 3 and at index 9, but WM_SYSKEYUP at index 5.
    const Stroke strokes[] = {
        // Alt+Q: the Alt release after another key is a plain key-up.
        {VK_MENU, false, WM_SYSKEYDOWN}, {'Q', false, WM_SYSKEYDOWN}, {'Q', true, WM_SYSKEYUP}, {VK_MENU, true, WM_KEYUP},
        // Alt alone.
        {VK_MENU, false, WM_SYSKEYDOWN}, {VK_MENU, true, WM_SYSKEYUP},
        // Ctrl+Alt: no SYS key down, but Ctrl's release under Alt is one.
        {VK_CONTROL, false, WM_KEYDOWN}, {VK_MENU, false, WM_KEYDOWN}, {VK_CONTROL, true, WM_SYSKEYUP},
        {VK_MENU, true, WM_KEYUP},
        {VK_F10, false, WM_SYSKEYDOWN}, {VK_F10, true, WM_SYSKEYUP},
    };
    // Picks keyUp or keyDown per stroke. Both take the same arguments.
    for (const Stroke& s : strokes) (s.up ? winsim::keyUp : winsim::keyDown)(keyboard, s.vk, false, 0);
    // The lock is taken straight after injection, with no waiting, so the test relies on each
    // injection call returning only after its hook call has been recorded.
    std::lock_guard<std::mutex> guard(mutex);
    // Stops here on a count mismatch so the loop below never indexes past seen.
    ASSERT_EQ(seen.size(), std::size(strokes));
    for (size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i].message, strokes[i].expected) << "stroke " << i;
    // The generic VK_MENU that was injected is reported to the hook as the left-hand VK_LMENU.
    EXPECT_EQ(seen[0].vk, static_cast<DWORD>(VK_LMENU));
    // Equality, not a bit test: Q pressed under Alt carries LLKHF_ALTDOWN and no other flag.
    EXPECT_EQ(seen[1].flags, static_cast<DWORD>(LLKHF_ALTDOWN));
    // Index 3 is Alt released after Q: only LLKHF_UP is set, which matches its plain WM_KEYUP.
    EXPECT_EQ(seen[3].flags, static_cast<DWORD>(LLKHF_UP));
    // Delivery happens later on apps' thread, hence the bounded wait.
    EXPECT_TRUE(eventually([&] { return receivedKey(editor, WM_SYSKEYDOWN, 'Q'); }));
    EXPECT_TRUE(eventually([&] { return receivedKey(editor, WM_KEYUP, VK_MENU); }));
}

// Under Wine the hooks' flags never carry LLKHF_ALTDOWN; a hook still sees
// Alt held through GetAsyncKeyState, and the key stays a SYS key.
TEST_F(InputTest, WithoutTheAltFlagAltShowsInTheAsyncStateOnly) {
    // Copies the current settings, changes the one field and writes them back, so every other
    // setting stays as it is.
    winsim::InputSettings asWine = winsim::inputSettings();
    asWine.altDownInKeyHookFlags = false;
    winsim::setInputSettings(asWine);
    Program hooks;
    std::mutex mutex;
    std::vector<SeenKey> seen;
    std::vector<bool> altHeld;
    installHook(hooks, WH_KEYBOARD_LL, [&](int code, WPARAM wParam, LPARAM lParam) {
        const KBDLLHOOKSTRUCT& k = keyHook(lParam);
        std::lock_guard<std::mutex> guard(mutex);
        seen.push_back({static_cast<UINT>(wParam), k.vkCode, k.flags});
        // The top bit 0x8000 of GetAsyncKeyState means the key is down. It is sampled inside the
        // hook for each of the four strokes.
        altHeld.push_back((GetAsyncKeyState(VK_MENU) & 0x8000) != 0);
        return CallNextHookEx(nullptr, code, wParam, lParam);
    });
    HANDLE keyboard = winsim::addKeyboard("keyboard");
    winsim::keyDown(keyboard, VK_MENU);
    // keyPress gives a down and an up, so the sequence is Alt down, Q down, Q up, Alt up.
    winsim::keyPress(keyboard, 'Q');
    winsim::keyUp(keyboard, VK_MENU);
    std::lock_guard<std::mutex> guard(mutex);
    ASSERT_EQ(seen.size(), 4u);
    const UINT messages[] = {WM_SYSKEYDOWN, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_KEYUP};
    // held[0] is false because the Alt press being hooked is not yet in the async state.
    const bool held[] = {false, true, true, true};
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].message, messages[i]) << "stroke " << i;
        // All four flags lack LLKHF_ALTDOWN, yet strokes 1 and 2 are still WM_SYSKEYDOWN and
        // WM_SYSKEYUP.
        EXPECT_EQ(seen[i].flags & LLKHF_ALTDOWN, 0u) << "stroke " << i;
        EXPECT_EQ(altHeld[i], held[i]) << "stroke " << i;
    }
}

TEST_F(InputTest, KeyStateFollowsPassedKeysOnly) {
    Program apps;
    HWND editor = foregroundEditor(apps);
    Program hooks;
    std::atomic<bool> block{false};
    // Starts non-zero so the check after the Shift press fails if the hook never ran.
    std::atomic<SHORT> shiftInHook{1};
    installHook(hooks, WH_KEYBOARD_LL, [&](int code, WPARAM wParam, LPARAM lParam) {
        shiftInHook = GetAsyncKeyState(VK_SHIFT);
        // While block is set, returning 1 swallows the key instead of passing it on.
        return block ? LRESULT{1} : CallNextHookEx(nullptr, code, wParam, lParam);
    });
    HANDLE keyboard = winsim::addKeyboard("keyboard");

    winsim::keyDown(keyboard, VK_SHIFT);
    EXPECT_EQ(shiftInHook, 0);  // the event being hooked is not in the state yet
    // Once the key has passed the hook, both the generic and the left-hand Shift codes read as
    // down.
    EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) & 0x8000);
    EXPECT_TRUE(GetAsyncKeyState(VK_LSHIFT) & 0x8000);
    winsim::keyUp(keyboard, VK_SHIFT);
    // Queries the simulator's own record of the physical key, which clears on release.
    EXPECT_FALSE(winsim::physicalKeyDown(VK_SHIFT));

    winsim::keyPress(keyboard, VK_CAPITAL);
    // The low bit of GetKeyState is the toggle. The first passed press flips it from 0 to 1.
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
    block = true;
    winsim::keyPress(keyboard, VK_CAPITAL);
    // A blocked press leaves the toggle at 1, so toggling follows passed keys only.
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
    // The blocked press is still in the simulator's event log, flagged as blocked and with no
    // target window.
    auto blocked = lastEvent(WM_KEYDOWN);
    EXPECT_TRUE(blocked->blocked);
    EXPECT_EQ(blocked->target, nullptr);
    block = false;
    winsim::keyPress(keyboard, VK_CAPITAL);
    // The third press passes, so the toggle goes back to 0 and the key reaches editor.
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
    EXPECT_EQ(lastEvent(WM_KEYDOWN)->target, editor);
    BYTE state[256];
    // Only the call's success is checked, with a 256-byte buffer.
    EXPECT_TRUE(GetKeyboardState(state));
}

TEST_F(InputTest, MapVirtualKeyUsesTheUsLayout) {
    EXPECT_EQ(MapVirtualKeyA('Q', MAPVK_VK_TO_CHAR), UINT('Q'));
    EXPECT_EQ(MapVirtualKeyA('7', MAPVK_VK_TO_CHAR), UINT('7'));
    EXPECT_EQ(MapVirtualKeyA(VK_OEM_2, MAPVK_VK_TO_CHAR), UINT('/'));
    // F1 has no character, so the mapping gives 0.
    EXPECT_EQ(MapVirtualKeyA(VK_F1, MAPVK_VK_TO_CHAR), 0u);
    EXPECT_EQ(MapVirtualKeyA('Q', MAPVK_VK_TO_VSC), 0x10u);
    // The scan-code-to-key direction gives the generic VK_SHIFT, not a left or right code.
    EXPECT_EQ(MapVirtualKeyA(0x36, MAPVK_VSC_TO_VK), UINT(VK_SHIFT));
}

// The library asks before delivery, once the key's raw input is queued or
// handled; a reply of 1 drops the key.
TEST_F(InputTest, CompanionQueryCanDropAKey) {
    Program apps;
    HWND editor = foregroundEditor(apps);
    Program receiverThread;
    // Registers for HID usage page 1, usage 6, the generic desktop keyboard.
    HWND receiver = makeReceiver(receiverThread, 1, 6);
    std::atomic<int> rawAheadOfQuery{0};
    // Runs on receiver's thread inside receiverProc. It counts a query when the raw input for the
    // same key is already waiting (peeked without removing) or already recorded. It then answers
    // 1, which drops the key, only for A's press.
    receiverLog().answerKeyQuery = [&](WPARAM vk, LPARAM flags) {
        MSG msg;
        bool queued = PeekMessageA(&msg, receiver, WM_INPUT, WM_INPUT, PM_NOREMOVE);
        bool handled = false;
        for (const RawRead& r : receiverLog().rawCopy())
            handled = handled || r.input().data.keyboard.VKey == vk;
        if (queued || handled) rawAheadOfQuery++;
        // The top bit of the flags marks a release. Here only A's press is dropped, not its
        // release.
        bool release = flags & 0x80000000;
        return LRESULT{vk == 'A' && !release ? 1 : 0};
    };
    EXPECT_TRUE(InstallKeyHookDLL(receiver));
    // A second install also returns TRUE, and the target stays receiver.
    EXPECT_TRUE(InstallKeyHookDLL(receiver));
    EXPECT_EQ(winsim::companionTarget(), receiver);
    HANDLE keyboard = winsim::addKeyboard("keyboard");
    winsim::keyPress(keyboard, 'A');
    // Two presses make four queries: A down, A up, B down, B up.
    winsim::keyPress(keyboard, 'B');

    std::vector<std::pair<WPARAM, LPARAM>> queries;
    {
        std::lock_guard<std::mutex> guard(receiverLog().mutex);
        queries = receiverLog().keyQueries;
    }
    ASSERT_EQ(queries.size(), 4u);
    EXPECT_EQ(queries[0].first, WPARAM('A'));
    EXPECT_FALSE(queries[0].second & 0x80000000);
    EXPECT_TRUE(queries[1].second & 0x80000000);
    // All four queries found their key's raw input ahead of them.
    EXPECT_EQ(rawAheadOfQuery, 4);
    auto events = winsim::inputEvents();
    ASSERT_EQ(events.size(), 4u);
    // Event 0 is A's press, dropped before any window got it. Event 2 is B's press, which reaches
    // editor.
    EXPECT_TRUE(events[0].suppressedByCompanion);
    EXPECT_EQ(events[0].target, nullptr);
    EXPECT_EQ(events[2].target, editor);
    EXPECT_TRUE(eventually([&] { return receivedKey(editor, WM_KEYUP, 'B'); }));
    // Checked only after B's release has arrived, so A's press has had the same chance to arrive.
    EXPECT_FALSE(receivedKey(editor, WM_KEYDOWN, 'A'));

    EXPECT_TRUE(UninstallKeyHookDLL());
    // A second uninstall also returns TRUE. After it, A is delivered again and no further query is
    // logged.
    EXPECT_TRUE(UninstallKeyHookDLL());
    winsim::keyPress(keyboard, 'A');
    EXPECT_TRUE(eventually([&] { return receivedKey(editor, WM_KEYDOWN, 'A'); }));
    std::lock_guard<std::mutex> guard(receiverLog().mutex);
    EXPECT_EQ(receiverLog().keyQueries.size(), 4u);
}

// A receiver that re-sends a key from its own raw-input handler, with raw
// input handled before the hooks: its SendInput returns at once with its own
// copy still queued to it, so it is free to answer the library's query about
// the original, which is suppressed; the key arrives once.
TEST_F(InputTest, SendInputFromTheReceiversOwnThreadDoesNotWaitForItsRawInput) {
    winsim::InputSettings s = winsim::inputSettings();
    // Raw input is handled before the hooks run.
    s.keyboardRawTiming = winsim::RawTiming::HandledFirst;
    s.hookTimeoutMs = 10000;  // a stall would far outlast the library's wait
    winsim::setInputSettings(s);
    Program apps;
    HWND editor = foregroundEditor(apps);
    Program receiverThread;
    HWND receiver = makeReceiver(receiverThread, 1, 6);
    std::atomic<bool> resent{false};
    std::atomic<bool> ownCopyQueued{false};
    // Runs on receiver's thread after the read has been recorded. It skips reads with a null
    // hDevice, which the SendInput copy has, and skips releases. That way only the keyboard's own
    // press is re-sent, and once; without this the copy would re-send itself.
    receiverLog().onRaw = [&](const RawRead& read) {
        const RAWKEYBOARD& key = read.input().data.keyboard;
        if (read.input().header.hDevice == nullptr || (key.Flags & RI_KEY_BREAK)) return;
        // Only wVk is set and there is no KEYEVENTF_KEYUP, so the copy is a press with no matching
        // release.
        INPUT copy{};
        copy.type = INPUT_KEYBOARD;
        copy.ki.wVk = key.VKey;
        SendInput(1, &copy, sizeof(INPUT));
        MSG msg;
        // Records whether the copy's WM_INPUT is already queued to receiver by the time SendInput
        // has returned.
        ownCopyQueued = PeekMessageA(&msg, receiver, WM_INPUT, WM_INPUT, PM_NOREMOVE);
        resent = true;
    };
    std::atomic<int> downQueries{0};
    receiverLog().answerKeyQuery = [&](WPARAM, LPARAM flags) {
        bool release = flags & 0x80000000;
        // The post-increment makes the comparison true for the first press only; every later press
        // and every release gets 0.
        return LRESULT{!release && downQueries++ == 0 ? 1 : 0};  // the original, not the copy
    };
    InstallKeyHookDLL(receiver);
    Program hookThread;
    // A pass-through hook on its own thread, so each event has a hook call whose timing is checked
    // below.
    installHook(hookThread, WH_KEYBOARD_LL, [](int code, WPARAM wParam, LPARAM lParam) {
        return CallNextHookEx(nullptr, code, wParam, lParam);
    });

    winsim::keyPress(winsim::addKeyboard("keyboard"), 'B');
    ASSERT_TRUE(eventually([&] { return resent.load(); }));
    EXPECT_TRUE(ownCopyQueued);
    EXPECT_TRUE(eventually([&] { return receivedKey(editor, WM_KEYDOWN, 'B'); }));
    auto events = winsim::inputEvents();
    // The three events are the original press, the injected copy and the original release. The
    // copy has no release.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_FALSE(events[0].injected);
    EXPECT_TRUE(events[0].suppressedByCompanion);
    EXPECT_TRUE(events[1].injected);
    EXPECT_EQ(events[1].target, editor);
    // hooks.at(0) is the single hook installed here. None of the three calls ran into the 10 s
    // limit.
    for (const winsim::InputEvent& e : events) EXPECT_FALSE(e.hooks.at(0).timedOut);
    size_t keyDowns = 0;
    for (const winsim::Received& r : winsim::received(editor)) keyDowns += r.message == WM_KEYDOWN ? 1 : 0;
    // Exactly one press reaches editor: the copy. The original was suppressed.
    EXPECT_EQ(keyDowns, 1u);
    UninstallKeyHookDLL();
}

// A physical key whose receiver is waiting inside its own SendInput for the
// key ahead of it: the key's raw input stays queued and the key goes on.
TEST_F(InputTest, RawInputHandledFirstDoesNotWaitForAReceiverInsideSendInput) {
    winsim::InputSettings s = winsim::inputSettings();
    s.keyboardRawTiming = winsim::RawTiming::HandledFirst;
    s.hookTimeoutMs = 10000;
    winsim::setInputSettings(s);
    Program receiverThread;
    // No window is needed; only the raw reads are logged.
    makeReceiver(receiverThread, 1, 6);
    std::atomic<bool> mayResend{false};
    // For the physical J press only, the receiver waits inside its WM_INPUT handler until
    // mayResend is set, then sends its own J press.
    receiverLog().onRaw = [&](const RawRead& read) {
        const RAWKEYBOARD& key = read.input().data.keyboard;
        if (read.input().header.hDevice == nullptr || key.VKey != 'J' || (key.Flags & RI_KEY_BREAK)) return;
        // The wait is bounded by eventually, about 2 s.
        eventually([&] { return mayResend.load(); });
        INPUT copy{};
        copy.type = INPUT_KEYBOARD;
        copy.ki.wVk = 'J';
        SendInput(1, &copy, sizeof(INPUT));
    };
    HANDLE keyboard = winsim::addKeyboard("keyboard");
    winsim::keyDown(keyboard, 'J');  // the receiver now holds its copy back
    std::atomic<bool> kDone{false};
    // K is typed on another thread because its keyDown may not return while the receiver is busy;
    // kDone shows whether it did.
    std::thread k([&] {
        winsim::keyDown(keyboard, 'K');
        kDone = true;
    });
    // K holds the pipeline once it is logged; the receiver then enters SendInput.
    ASSERT_TRUE(eventually([] { return lastEvent(WM_KEYDOWN) && lastEvent(WM_KEYDOWN)->vk == 'K'; }));
    mayResend = true;
    // K's keyDown completes even though the receiver is inside SendInput waiting behind K.
    EXPECT_TRUE(eventually([&] { return kDone.load(); }));
    k.join();
    // The newest press in the log becomes the receiver's injected J copy.
    EXPECT_TRUE(eventually([] { return lastEvent(WM_KEYDOWN)->injected; }));
    // Three raw reads: J, K and the copy.
    EXPECT_TRUE(eventually([] { return receiverLog().rawCopy().size() == 3; }));
}

// A key waiting for the library's query is still on its way.
TEST_F(InputTest, AKeyAwaitingTheLibrarysQueryIsInFlight) {
    winsim::InputSettings s = winsim::inputSettings();
    // A long limit, so the query held open by answer is not cut off during the test.
    s.companionTimeoutMs = 10000;
    winsim::setInputSettings(s);
    Program receiverThread;
    HWND receiver = makeReceiver(receiverThread, 1, 6);
    std::atomic<bool> answer{false};
    // Keeps receiver's thread inside the query until answer is set, bounded to about 2 s.
    receiverLog().answerKeyQuery = [&](WPARAM, LPARAM) {
        eventually([&] { return answer.load(); });
        return LRESULT{0};
    };
    InstallKeyHookDLL(receiver);
    HANDLE keyboard = winsim::addKeyboard("keyboard");
    EXPECT_EQ(winsim::inputEventsInFlight(), 0u);
    // keyDown runs on its own thread because it does not return until the query is answered.
    std::thread typing([&] { winsim::keyDown(keyboard, 'Q'); });
    // While the query is pending, the key counts as one event in flight.
    EXPECT_TRUE(eventually([] { return winsim::inputEventsInFlight() == 1; }));
    answer = true;
    typing.join();
    // Once keyDown has returned, nothing is left in flight.
    EXPECT_EQ(winsim::inputEventsInFlight(), 0u);
    UninstallKeyHookDLL();
}
