// What the receivers look like once the program has started: two hidden
// windows on threads of their own, their raw-input registrations, and the
// mouse hook on the mouse receiver's thread.
#include "rawinput_test_support.h"

#include "input/rawKeyboard.h"
#include "ui/tray.h"

#include <direct.h>

#include <fstream>


namespace {

using rawinputtest::ownRegistrations;
using rawinputtest::settleMouseReceiver;
using rawinputtest::waitUntil;

// The expected extended style and style of every hidden receiver window, each compared as a whole
// value, so one flag added or dropped fails the check.
constexpr DWORD HIDDEN_EX_STYLE = 0x080800A8;
constexpr DWORD HIDDEN_STYLE = 0x90000000;

// The window must sit at (-100, -100) and measure 32 x 32, taken as right minus left and bottom
// minus top (for example -100 to -68), and it must run on a thread other than the main thread that
// is passed in.
void expectHiddenReceiver(HWND window, const char* className, const char* title, DWORD mainThread) {
    const winsim::WindowInfo info = winsim::windowInfo(window);
    EXPECT_EQ(info.className, className);
    EXPECT_EQ(info.title, title);
    EXPECT_EQ(info.exStyle, HIDDEN_EX_STYLE) << className;
    EXPECT_EQ(info.style, HIDDEN_STYLE) << className;
    EXPECT_EQ(info.rect.left, -100);
    EXPECT_EQ(info.rect.top, -100);
    EXPECT_EQ(info.rect.right - info.rect.left, 32);
    EXPECT_EQ(info.rect.bottom - info.rect.top, 32);
    EXPECT_NE(info.threadId, mainThread) << className << " has a thread of its own";
}

// The tests expect exactly 1 for a pair, so a duplicate registration fails them just as a missing
// one does.
size_t registrationsOf(USHORT page, USHORT usage) {
    size_t count = 0;
    for (const auto& registration : ownRegistrations()) {
        count += registration.usagePage == page && registration.usage == usage ? 1 : 0;
    }
    return count;
}

// Counts only the low-level mouse hooks that the given thread installed on the simulated desktop.
size_t mouseHooksOf(DWORD thread) {
    return winsim::hookCount(thread, WH_MOUSE_LL);
}

// The keyboard hook lives on the main thread; only mouse hooks count here.
std::vector<winsim::HookInfo> mouseHooks() {
    std::vector<winsim::HookInfo> found;
    for (const auto& hook : winsim::lowLevelHooks()) {
        if (hook.type == WH_MOUSE_LL) found.push_back(hook);
    }
    return found;
}

// The settings text is written to CONFIG.ini before the program starts; paused says whether that
// text leaves the program paused, which decides whether a mouse hook and mouse 0's ghost pair
// exist at start.
struct StartCase : rawinputtest::NamedCase {
    const char* config;
    bool paused;
};

class RawInputStartUp : public testing::TestWithParam<StartCase> {};

// The settings file goes into a scoped application-data folder, so each case starts the program
// from its own file.
TEST_P(RawInputStartUp, ReceiversRegistrationsAndOneMouseHookOnTheMouseThread) {
    const StartCase& c = GetParam();
    winsim::ScopedAppData appData;
    _mkdir((appData.path() + "/Quorvane").c_str());
    std::ofstream(appData.path() + "/Quorvane/CONFIG.ini") << c.config;

    // The child's main thread is taken by WinMain and its message loop, so the checks run on a
    // detached thread, which ends the program by posting WM_QUIT; the exit code then shows whether
    // WinMain returned cleanly.
    const auto result = winsim::runInChild([&c] {
        std::thread([&c] {
            Quorvane* app = Quorvane::Instance();
            // Both waits must pass before the windows are read, and settling both receivers
            // afterwards makes their set-up complete before anything is checked.
            ASSERT_TRUE(waitUntil([app] { return app->mainThreadId != 0; }));
            ASSERT_TRUE(waitUntil([] { return IsWindow(rawInputMouseWnd) && IsWindow(rawInputKeyboardWnd); }));
            settleMouseReceiver();
            rawinputtest::settleKeyboardReceiver();
            const HWND mouseWindow = rawInputMouseWnd;
            const DWORD mouseThread = winsim::windowInfo(mouseWindow).threadId;
            expectHiddenReceiver(mouseWindow, MOUSE_RECEIVER_CLASS, MOUSE_RECEIVER_TITLE, app->mainThreadId);
            expectHiddenReceiver(rawInputKeyboardWnd, KEYBOARD_RECEIVER_CLASS, KEYBOARD_RECEIVER_TITLE,
                                 app->mainThreadId);
            EXPECT_NE(mouseThread, winsim::windowInfo(rawInputKeyboardWnd).threadId);

            // Keyboards are registered by the foreground check, once it finds
            // none of the program's own windows in front, to the keyboard window.
            for (const auto& registration : ownRegistrations()) {
                // Every registration of the process carries the same flags; only keyboard usage
                // 0x06 targets the keyboard window, and any other usage must target the mouse
                // window.
                EXPECT_EQ(registration.flags, 0x2100u);
                EXPECT_EQ(registration.target, registration.usage == 0x06 ? rawInputKeyboardWnd.load() : mouseWindow);
            }
            EXPECT_EQ(registrationsOf(0x01, 0x02), 1u) << "mice";
            EXPECT_EQ(registrationsOf(0x0D, 0x04), 1u) << "touch screens";

            // A paused start leaves no mouse hook on any thread and no ghost pair; a running one
            // has exactly one hook, and it belongs to the mouse receiver's thread.
            EXPECT_EQ(mouseHooks().size(), c.paused ? 0u : 1u);
            EXPECT_EQ(mouseHooksOf(mouseThread), c.paused ? 0u : 1u);
            EXPECT_EQ(rawinputtest::ghostPairExists(0), !c.paused) << "created only while running";

            // Resuming asks the receiver for the hook again; a second request
            // racing the first adds no second hook.
            programPaused = false;
            // The paused flag is cleared before both calls, and settling afterwards makes sure
            // both requests were handled before the hooks are counted.
            setupMouseInputWindow(MOUSE_RECEIVER_CLASS, MOUSE_RECEIVER_TITLE);
            setupMouseInputWindow(MOUSE_RECEIVER_CLASS, MOUSE_RECEIVER_TITLE);
            settleMouseReceiver();
            EXPECT_EQ(mouseHooks().size(), 1u);
            EXPECT_EQ(mouseHooksOf(mouseThread), 1u);
            // The handle the program stores must be the very hook that the desktop lists, and the
            // ghost pair made on resuming belongs to the mouse receiver's thread.
            EXPECT_EQ(app->mouseHook.load(), mouseHooks().at(0).hook);
            EXPECT_TRUE(rawinputtest::ghostPairExists(0));
            EXPECT_EQ(winsim::windowInfo(ghostCursorWnds[0]).threadId, mouseThread);
            EXPECT_EQ(winsim::windowInfo(ghostCursorWndsInv[0]).userData, -100);
            // Resuming leaves the registrations as they were: still one for mice and one for touch
            // screens.
            EXPECT_EQ(registrationsOf(0x01, 0x02), 1u);
            EXPECT_EQ(registrationsOf(0x0D, 0x04), 1u);

            // Without this message WinMain's loop would never end and the child would not exit.
            PostThreadMessageA(app->mainThreadId, WM_QUIT, 0, 0);
        }).detach();
        WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, RawInputStartUp,
                         testing::Values(StartCase{{"Running"}, "default_installation_type=MULTI\n", false},
                                         StartCase{{"StartedPaused"},
                                                   "default_installation_type=MULTI\nenabled_at_startup=OFF\n",
                                                   true}),
                         rawinputtest::CaseName());

// multiKeyboard and switchedOff are set before the receivers start; registered is the expected
// outcome, true only when multiple keyboards are wanted and the listener is not switched off.
struct KeyboardCase : rawinputtest::NamedCase {
    bool multiKeyboard;
    bool switchedOff;
    bool registered;
};

class RawInputKeyboardReceiver : public testing::TestWithParam<KeyboardCase> {};

TEST_P(RawInputKeyboardReceiver, RegistersKeyboardsOnlyWhileWantedAndNotSwitchedOff) {
    const KeyboardCase& c = GetParam();
    const auto result = winsim::runInChild([&c] {
        // Both flags are set before startReceivers, so the receivers' set-up already sees them.
        multiKeyboardEnabled = c.multiKeyboard;
        rawKeyInputListenerTempDisabled = c.switchedOff;
        rawinputtest::startReceivers();
        // Only keyboard registrations are checked here, and when one exists it must have the
        // shared flags and target the keyboard window.
        for (const auto& registration : ownRegistrations()) {
            if (registration.usage == 0x06) {
                EXPECT_EQ(registration.flags, 0x2100u);
                EXPECT_EQ(registration.target, rawInputKeyboardWnd.load());
            }
        }
        const size_t keyboards = registrationsOf(0x01, 0x06);
        EXPECT_EQ(keyboards, c.registered ? 1u : 0u);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Of the three cases, only the one where multiple keyboards are wanted and the listener is not
// switched off registers keyboards.
INSTANTIATE_TEST_SUITE_P(Cases, RawInputKeyboardReceiver,
                         testing::Values(KeyboardCase{{"Wanted"}, true, false, true},
                                         KeyboardCase{{"SwitchedOff"}, true, true, false},
                                         KeyboardCase{{"MultiKeyboardOff"}, false, false, false}),
                         rawinputtest::CaseName());

}  // namespace
