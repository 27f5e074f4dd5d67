// Shutdown while devices keep sending: the registrations go, both receiver
// threads end before the process's statics do, and the process exits cleanly.
#include "rawinput_test_support.h"

#include <atomic>
#include <cstdlib>

namespace {

using rawinputtest::ownRegistrations;

// Touches, mouse moves, key presses and devices coming and going, until told
// to stop; only the desktop is used, never the product's state.
class Traffic {
public:
    Traffic() {
        std::thread([this] { run(); }).detach();
    }

    void stop() {
        running_ = false;
        stopped_.wait(false);
    }

private:
    void run() {
        const HANDLE digitizer = winsim::addDigitizer("panel");
        const HANDLE mouse = winsim::addMouse("mouse");
        const HANDLE keyboard = winsim::addKeyboard("keyboard");
        for (LONG i = 0; running_; ++i) {
            winsim::touchDown(digitizer, {100 + i % 50, 100});
            winsim::touchMove(digitizer, {120 + i % 50, 100});
            winsim::touchUp(digitizer);
            winsim::mouseMove(mouse, 3, -2);
            winsim::keyPress(keyboard, 'A');
            winsim::removeDevice(winsim::addMouse("passing mouse"));
        }
        stopped_ = true;
        stopped_.notify_all();
    }

    std::atomic<bool> running_{true};
    std::atomic<bool> stopped_{false};
};

bool receiverWindowsLeft() {
    return !winsim::windowsOfClass(MOUSE_RECEIVER_CLASS).empty() ||
           !winsim::windowsOfClass(KEYBOARD_RECEIVER_CLASS).empty() ||
           !winsim::windowsOfClass(GHOST_POINTER_CLASS).empty();
}

TEST(RawInputShutdown, StopsBothReceiversWhileInputStillArrives) {
    const auto result = winsim::runInChild([] {
        rawinputtest::startReceivers();
        ASSERT_FALSE(ownRegistrations().empty());
        Traffic traffic;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

        stopRawInputReceivers();
        EXPECT_TRUE(ownRegistrations().empty()) << "no raw input is sent any more";
        EXPECT_FALSE(receiverWindowsLeft()) << "their threads have ended: their windows went with them";
        EXPECT_TRUE(winsim::lowLevelHooks().empty()) << "and so did the mouse hook";
        EXPECT_EQ(Quorvane::Instance()->mouseHook.load(), nullptr);
        traffic.stop();
        stopRawInputReceivers();  // again, as at exit: nothing left to do
        EXPECT_TRUE(winsim::misuseLog().empty()) << winsim::misuseLog().front();
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// The receivers are stopped by the process's exit itself, before the
// statics they use are destroyed (the sanitizers would report a use after).
TEST(RawInputShutdown, ExitWhileInputArrivesEndsCleanly) {
    const auto result = winsim::runInChild([] {
        // Registered first, so it runs last, after the receivers stopped.
        atexit([] {
            if (!winsim::misuseLog().empty() || receiverWindowsLeft() || !ownRegistrations().empty()) {
                _exit(3);
            }
        });
        rawinputtest::startReceivers();
        new Traffic;  // runs on through the exit
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        exit(0);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
    EXPECT_EQ(result.output.find("Sanitizer"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("runtime error"), std::string::npos) << result.output;
}

}  // namespace
