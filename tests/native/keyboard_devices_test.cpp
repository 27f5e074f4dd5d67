// Keyboards as the raw side learns of them: registration on first use,
// removal, and the watchdog of a silent keyboard hook.
#include "keyboard_test_support.h"

#include "core/logfile.h"

#include <direct.h>

namespace {

using keyboardtest::waitUntil;

void startReceiverOnly() {
    multiKeyboardEnabled = true;
    multiMouseEnabled = true;
    rawinputtest::startReceivers();
}

// Raw input and device notices reach the receiver's thread later: waits for
// their outcome.
void settleUntil(const std::function<bool()>& done) {
    ASSERT_TRUE(waitUntil(done));
}

TEST(KeyboardDevices, RegisteredOnFirstUseAndTheLibraryAsksOnceThereAreTwo) {
    const auto result = winsim::runInChild([] {
        startReceiverOnly();
        const HANDLE first = winsim::addKeyboard("\\\\?\\HID#VID_1111&PID_0001#first");
        const HANDLE second = winsim::addKeyboard("\\\\?\\HID#VID_2222&PID_0002#second");
        winsim::keyPress(second, 'A');
        winsim::keyPress(first, 'B');
        settleUntil([] { return keyboardCount == 2; });
        EXPECT_EQ(keyboards[0], second);
        EXPECT_EQ(keyboardNames[1], "\\\\?\\HID#VID_1111&PID_0001#first");
        settleUntil([] { return dllKeyHookInstalled.load(); });  // the key-up found two
        EXPECT_EQ(winsim::companionTarget(), rawInputKeyboardWnd.load());
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// The slots above a removed keyboard move down with all their state; the
// current keyboard follows its slot, or becomes keyboard 0 when removed.
TEST(KeyboardDevices, RemovalMovesTheSlotsAboveDown) {
    const auto result = winsim::runInChild([] {
        startReceiverOnly();
        std::vector<HANDLE> handles;
        for (const char* name : {"k0", "k1", "k2", "k3"}) {
            handles.push_back(winsim::addKeyboard(name));
            keyboardtest::registerKeyboard(static_cast<int32_t>(handles.size() - 1), handles.back(), name, -1);
        }
        keyboardCount = 4;
        kbCapsLockState[3] = true;
        keyboardAssignedToMouse[3] = 1;
        currentKeyboard = 3;

        winsim::removeDevice(handles[1]);
        settleUntil([] { return keyboardCount == 3; });
        EXPECT_EQ(keyboardNames[1], "k2");
        EXPECT_EQ(keyboards[2], handles[3]);
        EXPECT_TRUE(kbCapsLockState[2]);
        EXPECT_EQ(keyboardAssignedToMouse[2], 1);
        EXPECT_EQ(currentKeyboard, 2);

        winsim::removeDevice(handles[3]);
        settleUntil([] { return keyboardCount == 2; });
        EXPECT_EQ(currentKeyboard, 0);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// A removal notice is a posted message, retrieved before the raw input still
// queued: the last keys of a keyboard pulled out meanwhile come from a device
// whose name can no longer be read. They register no keyboard that is not
// there.
TEST(KeyboardDevices, KeysReadAfterTheirKeyboardWasPulledOutRegisterNothing) {
    const auto result = winsim::runInChild([] {
        startReceiverOnly();
        const DWORD receiver = GetWindowThreadProcessId(rawInputKeyboardWnd, nullptr);
        winsim::stallThread(receiver);
        const HANDLE gone = winsim::addKeyboard("\\\\?\\HID#VID_1111&PID_0001#gone");
        winsim::keyPress(gone, 'A');
        winsim::removeDevice(gone);
        winsim::resumeThread(receiver);
        const HANDLE stays = winsim::addKeyboard("\\\\?\\HID#VID_2222&PID_0002#stays");
        winsim::keyPress(stays, 'B');
        settleUntil([] { return keyboardCount > 0; });
        rawinputtest::settleKeyboardReceiver();
        EXPECT_EQ(keyboardCount, 1);
        EXPECT_EQ(keyboardNames[0], "\\\\?\\HID#VID_2222&PID_0002#stays");
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Without a keyboard hook, more than 10 raw key events stop raw keyboard
// handling and ask for a reset, which installs the hook again.
TEST(KeyboardDevices, RawInputWithoutTheHookAsksForAReset) {
    winsim::ScopedAppData appData;
    _mkdir((appData.path() + "/Quorvane").c_str());
    const auto result = winsim::runInChild([] {
        enableLogging = true;
        startReceiverOnly();
        coretest::runMainLoopWith([](DWORD) {
            const HANDLE first = winsim::addKeyboard("first");
            const HANDLE second = winsim::addKeyboard("second");
            winsim::keyPress(first, 'A');
            winsim::keyPress(second, 'B');
            settleUntil([] { return keyboardCount == 2; });
            for (int i = 0; i < 4; ++i) {
                winsim::keyPress(first, 'C');
            }
            winsim::keyDown(first, 'D');
            settleUntil([] { return keyRawInputEventsWithoutHook == 10; });  // from the second keyboard's key-up on
            EXPECT_EQ(Quorvane::Instance()->keyHook, nullptr);
            const int64_t lastHandled = lastKeyboardRawInputOccurred;
            winsim::advance(100);
            winsim::keyUp(first, 'D');
            settleUntil([] { return Quorvane::Instance()->keyHook != nullptr; });
            EXPECT_EQ(lastKeyboardRawInputOccurred, lastHandled) << "the silent hook's events were left alone";
        });
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string log = coretest::readBytes(appData.path() + "/Quorvane/logfile.txt");
    EXPECT_EQ(coretest::countOf(log, "[warning] LL key hook failure? Reset hooks and listeners."), 1u) << log;
}

}  // namespace
