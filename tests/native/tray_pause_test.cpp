// The on/off switch and its notification.
#include "input/hooks.h"
#include "tray_test_support.h"

#include <winsim/drive_display.h>
#include <winsim/drive_input.h>

#include <atomic>
#include <thread>

namespace {

using traytest::waitUntil;

// Tests for setProgramPaused, which pauses or resumes input handling, and for the notification it
// shows. Pause's SetUp installs low-level mouse and keyboard hooks, four WinEvent hooks and three
// raw input registrations on the test thread, and records that thread as the WinEvent thread;
// TearDown unhooks whatever is left. The tests check what a pause removes, what it keeps, and that
// a resume asks the main thread to install again. UiThread runs a call on a second thread with a
// message loop, to show that removing the WinEvent hooks waits for the main thread's next pump.
// The notification tests check that each change shows one window, along with its text, its place
// on the current mouse's screen and its one-second countdown.
LRESULT CALLBACK passOn(int code, WPARAM wParam, LPARAM lParam) {
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The WinEvent hooks need a callback, and it ignores events because only the hooks' count and
// removal are checked.
void CALLBACK ignoreEvent(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {}

HWINEVENTHOOK winEventHook(DWORD first, DWORD last) {
    return SetWinEventHook(first, last, nullptr, ignoreEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
}

// Counts the raw input registrations owned by this process; after a pause the count should be
// zero.
size_t registrationsOfThisProcess() {
    size_t count = 0;
    for (const winsim::RawRegistration& registration : winsim::rawRegistrations()) {
        count += registration.processId == GetCurrentProcessId();
    }
    return count;
}

// A thread with a message loop, as the settings window's thread is.
class UiThread {
public:
    // The constructor returns only after work has run, so the test thread can check its effects.
    // The thread then keeps dispatching messages until the destructor runs, so windows it created
    // still get their messages handled.
    explicit UiThread(std::function<void()> work)
        : thread_([this, work = std::move(work)] {
              work();
              done_ = true;
              while (!stop_) {
                  MSG message{};
                  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                      DispatchMessageA(&message);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
          }) {
        EXPECT_TRUE(waitUntil([this] { return done_.load(); }));
    }
    ~UiThread() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> done_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class Pause : public traytest::TrayFixture {
protected:
    void SetUp() override {
        TrayFixture::SetUp();
        Quorvane* app = Quorvane::Instance();
        // The handles are stored in the app's atomic members, where the pause finds them and
        // clears them.
        app->mouseHook = SetWindowsHookExA(WH_MOUSE_LL, passOn, nullptr, 0);
        app->keyHook = SetWindowsHookExA(WH_KEYBOARD_LL, passOn, nullptr, 0);
        app->foregroundHook = winEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND);
        app->createDestroyHook = winEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_DESTROY);
        app->moveSizeEndHook = winEventHook(EVENT_SYSTEM_MOVESIZEEND, EVENT_SYSTEM_MOVESIZEEND);
        app->minimiseEndHook = winEventHook(EVENT_SYSTEM_MINIMIZEEND, EVENT_SYSTEM_MINIMIZEEND);
        // Records the test thread as the thread that installed the WinEvent hooks.
        winEventHookThread = GetCurrentThreadId();
        // Three raw input registrations on the tray window, and a pause must remove all of them.
        const RAWINPUTDEVICE usages[] = {{0x01, 0x02, RIDEV_INPUTSINK, trayWnd},
                                         {0x01, 0x06, RIDEV_INPUTSINK, trayWnd},
                                         {0x0D, 0x04, RIDEV_INPUTSINK, trayWnd}};
        ASSERT_TRUE(RegisterRawInputDevices(usages, 3, sizeof(RAWINPUTDEVICE)));
        // A non-zero value here lets the test see the pause set it back to 0.
        lastAttemptedHookAndRawInputInstall = 12345;
    }

    void TearDown() override {
        Quorvane* app = Quorvane::Instance();
        // exchange(nullptr) takes each handle and clears its member in one step, so a hook that
        // the pause already removed is not unhooked a second time.
        for (auto* hook : {&app->mouseHook, &app->keyHook}) {
            if (HHOOK handle = hook->exchange(nullptr)) {
                UnhookWindowsHookEx(handle);
            }
        }
        for (auto* hook : {&app->foregroundHook, &app->createDestroyHook, &app->moveSizeEndHook, &app->minimiseEndHook}) {
            if (HWINEVENTHOOK handle = hook->exchange(nullptr)) {
                UnhookWinEvent(handle);
            }
        }
        TrayFixture::TearDown();
    }

    const DWORD thisThread = GetCurrentThreadId();
};

TEST_F(Pause, RemovesHooksAndRawInputButKeepsTheKeyboardHookForTheMacro) {
    setProgramPaused(true);
    pump();
    Quorvane* app = Quorvane::Instance();
    EXPECT_TRUE(programPaused);
    EXPECT_EQ(winsim::hookCount(thisThread, WH_MOUSE_LL), 0u);
    EXPECT_EQ(app->mouseHook.load(), nullptr) << "so that the mouse receiver installs a new one on resume";
    EXPECT_EQ(winsim::hookCount(thisThread, WH_KEYBOARD_LL), 1u);
    EXPECT_NE(app->keyHook.load(), nullptr);
    EXPECT_EQ(winsim::winEventHookCount(thisThread), 0u);
    EXPECT_EQ(registrationsOfThisProcess(), 0u);
    EXPECT_EQ(lastAttemptedHookAndRawInputInstall, 0);
    // The pause posts no reset request; only a resume does.
    EXPECT_TRUE(requests.empty());
    EXPECT_EQ(winsim::misuseLog(), std::vector<std::string>{});

    // Pausing again repeats every step harmlessly.
    setProgramPaused(true);
    pump();
    EXPECT_TRUE(programPaused);
    EXPECT_EQ(winsim::misuseLog(), std::vector<std::string>{});
}

TEST_F(Pause, ResumingAsksTheMainThreadToInstallEverythingAgain) {
    setProgramPaused(true);
    setProgramPaused(false);
    pump();
    EXPECT_FALSE(programPaused);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(traytest::isResetRequest(requests[0]));
}

// WinEvent hooks can only be removed by the thread that installed them.
TEST_F(Pause, FromTheSettingsThreadTheMainThreadRemovesItsWinEventHooks) {
    // The pause on the settings thread removes the mouse hook and the raw input at once, but
    // leaves the four WinEvent hooks for the main thread, which installed them.
    UiThread settingsThread([] { setProgramPaused(true); });
    EXPECT_EQ(winsim::hookCount(thisThread, WH_MOUSE_LL), 0u);
    EXPECT_EQ(registrationsOfThisProcess(), 0u);
    EXPECT_EQ(winsim::winEventHookCount(thisThread), 4u);

    pump();  // the main loop's next round
    EXPECT_EQ(winsim::winEventHookCount(thisThread), 0u);
    EXPECT_EQ(Quorvane::Instance()->foregroundHook.load(), nullptr);
    EXPECT_EQ(winsim::misuseLog(), std::vector<std::string>{});
    // Runs the countdown that the pause started until its notification is closed.
    finishCountdown();
}

TEST_F(Pause, ARemovalRequestLeftOverFromBeforeAResumeRemovesNothing) {
    UiThread settingsThread([] {
        setProgramPaused(true);
        setProgramPaused(false);
    });
    pump();
    // The removal request still pending from the pause finds the program running again after the
    // resume and keeps all four hooks; the single request is the resume's reset.
    EXPECT_EQ(winsim::winEventHookCount(thisThread), 4u);
    ASSERT_EQ(requests.size(), 1u);
    finishCountdown();
}

// A mouse's ghost pointer is one of its two windows, the normal or the
// inverted one.
bool ghostShown(int32_t mouse) {
    return winsim::windowInfo(ghostCursorWnds[mouse]).visible || winsim::windowInfo(ghostCursorWndsInv[mouse]).visible;
}

HWND ghostWindow() {
    return CreateWindowExA(WS_EX_LAYERED | WS_EX_TOOLWINDOW, "QuorvaneGhostPointer", "Quorvane Pointer", WS_POPUP, -100,
                           -100, 32, 32, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(Pause, HidesTheVisibleGhostsAndResumingShowsThemAgainExceptTheCurrentMouse) {
    // Mouse 3 starts hidden, and mouse 1 is the current mouse.
    constexpr int MICE = 4;
    mouseCount = MICE;
    currentMouse = 1;
    for (int mouse = 0; mouse < MICE; ++mouse) {
        ghostCursorWnds[mouse] = ghostWindow();
        ghostCursorWndsInv[mouse] = ghostWindow();
        onScreen[mouse] = 0;
        screenLastMouse[mouse][0] = POINT{100 + 10 * mouse, 200};
        const bool visible = mouse != 3;
        isGhostCursorVisible[mouse] = visible;
        ShowWindow(ghostCursorWnds[mouse], visible ? SW_SHOWNOACTIVATE : SW_HIDE);
    }

    setProgramPaused(true);
    for (int mouse = 0; mouse < MICE; ++mouse) {
        EXPECT_FALSE(ghostShown(mouse)) << mouse;
    }
    EXPECT_TRUE(isGhostCursorVisible[0] && isGhostCursorVisible[1] && isGhostCursorVisible[2])
        << "the flags tell the resume what to show";

    setProgramPaused(false);
    // After the resume, mouse 1 stays hidden because it is the current mouse, and mouse 3 stays
    // hidden because it was hidden before the pause; mice 0 and 2 come back.
    const bool shownAfterResume[MICE] = {true, false, true, false};
    for (int mouse = 0; mouse < MICE; ++mouse) {
        EXPECT_EQ(ghostShown(mouse), shownAfterResume[mouse]) << mouse;
        DestroyWindow(ghostCursorWnds[mouse]);
        DestroyWindow(ghostCursorWndsInv[mouse]);
    }
    // Resets the mouse arrays after the ghost windows are destroyed.
    initialiseArrays();
}

TEST_F(Pause, TheSettingsWindowHearsOfEveryChange) {
    traytest::registerClass("TrayTestSettings", DefWindowProcA);
    const HWND settings = CreateWindowExA(0, "TrayTestSettings", "Quorvane Configurator", WS_OVERLAPPEDWINDOW, 0, 0,
                                          100, 100, nullptr, nullptr, nullptr, nullptr);
    guiWnd = settings;
    for (bool paused : {true, false}) {
        setProgramPaused(paused);
        MSG notice{};
        // Each change posts exactly one WM_GUI_NOTIFY to guiWnd, carrying GUI_NOTIFY_PAUSE_CHANGED
        // and lParam 0.
        ASSERT_TRUE(PeekMessageA(&notice, settings, WM_GUI_NOTIFY, WM_GUI_NOTIFY, PM_REMOVE)) << paused;
        EXPECT_EQ(notice.wParam, GUI_NOTIFY_PAUSE_CHANGED);
        EXPECT_EQ(notice.lParam, 0);
        EXPECT_FALSE(PeekMessageA(&notice, settings, WM_GUI_NOTIFY, WM_GUI_NOTIFY, PM_REMOVE)) << "one notice";
    }
    guiWnd = nullptr;
    DestroyWindow(settings);
}

// ---- Notification ----

class Notification : public traytest::TrayFixture {};

TEST_F(Notification, SaysTheNewStateOnceWithoutTakingTheFocus) {
    winsim::setStrictForeground(false);  // as under Wine: nothing keeps the program from taking it
    winsim::Program other;
    const HWND front = other.createWindow("Editor", "Notes", {0, 0, 400, 300});
    ASSERT_EQ(winsim::foregroundWindow(), front);
    // The GDI counts are compared at the end to show that each notification's font and DC are
    // released.
    const winsim::GdiCounts before = winsim::gdiCounts();

    // The second change replaces the first notification, so exactly one window exists each time.
    for (const bool paused : {true, false}) {
        setProgramPaused(paused);
        UpdateWindow(notificationWindow);  // no pumping: the countdown's end would close it
        const auto windows = winsim::windowsOfClass(NOTIFICATION_CLASS);
        ASSERT_EQ(windows.size(), 1u) << "the previous one is gone";
        EXPECT_EQ(windows[0], notificationWindow.load());
        const winsim::WindowInfo info = winsim::windowInfo(windows[0]);
        EXPECT_EQ(info.title, "Quorvane Notification");
        EXPECT_EQ(info.style, static_cast<DWORD>(WS_POPUP | WS_VISIBLE));
        EXPECT_EQ(info.exStyle, static_cast<DWORD>(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE));
        EXPECT_EQ(info.threadId, GetCurrentThreadId());

        const auto drawn = winsim::textDrawn(windows[0]);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0].text, paused ? "Quorvane Disabled" : "Quorvane Enabled");
        EXPECT_TRUE(drawn[0].textOut);
        // The text is centred horizontally in the window, which is 240 pixels wide; text 120
        // pixels wide starts at left 60.
        EXPECT_EQ(drawn[0].rect.left, (240 - (drawn[0].rect.right - drawn[0].rect.left)) / 2);
        EXPECT_EQ(drawn[0].rect.top, 10);
        EXPECT_EQ(drawn[0].font.face, "Arial");
        EXPECT_EQ(drawn[0].font.height, 18);
        EXPECT_EQ(drawn[0].font.weight, FW_NORMAL);
        EXPECT_EQ(drawn[0].textColor, RGB(0, 0, 0));
        EXPECT_FALSE(drawn[0].erased) << "the text must survive the show";
        EXPECT_EQ(winsim::foregroundWindow(), front);
    }
    finishCountdown();
    const winsim::GdiCounts after = winsim::gdiCounts();
    EXPECT_EQ(after.fonts, before.fonts);
    EXPECT_EQ(after.dcs, before.dcs);
    winsim::setStrictForeground(true);
}

// currentMouse picks the mouse, mouseScreen is written to onScreen[0], and defaultScreen is used
// as defaultMonitor when the mouse's screen cannot be used.
struct PlaceCase : coretest::NamedCase {
    int32_t currentMouse;
    int32_t mouseScreen;
    int32_t defaultScreen;
    POINT expected;
};

class NotificationPlace : public traytest::TrayFixture, public testing::WithParamInterface<PlaceCase> {};

// Screen 1 is 1280 x 1024 at (1920, -200).
TEST_P(NotificationPlace, SitsAtTheTopRightOfTheCurrentMouseScreen) {
    const PlaceCase& c = GetParam();
    winsim::MonitorSpec primary;
    primary.rect = {0, 0, 1920, 1080};
    primary.primary = true;
    winsim::MonitorSpec second;
    second.rect = {1920, -200, 3200, 824};
    winsim::setMonitors({primary, second});
    // The pump lets the display change rebuild the screen table to two screens before onScreen is
    // set.
    pump();
    ASSERT_EQ(screenCount, 2);
    currentMouse = c.currentMouse;
    onScreen[0] = c.mouseScreen;
    defaultMonitor = c.defaultScreen;

    setProgramPaused(true);
    const RECT rect = winsim::windowInfo(notificationWindow).rect;
    EXPECT_EQ(rect.left, c.expected.x);
    EXPECT_EQ(rect.top, c.expected.y);
    EXPECT_EQ(rect.right - rect.left, 240);
    EXPECT_EQ(rect.bottom - rect.top, 40);
    currentMouse = 0;
}

// The window's left edge is the screen's right edge minus 300, and its top is the screen's top
// plus 50: screen 1 gives 3200 - 300 = 2900 and -200 + 50 = -150, and screen 0 gives 1620 and 50.
// Screen index 5 lies past the two screens, so that case and currentMouse -1 fall back to
// defaultMonitor.
INSTANTIATE_TEST_SUITE_P(
    Cases, NotificationPlace,
    testing::Values(PlaceCase{{"OnTheMouseScreen"}, 0, 1, 0, {2900, -150}},
                    PlaceCase{{"OnThePrimaryScreen"}, 0, 0, 1, {1620, 50}},
                    // After a display change a mouse has no screen until it moves.
                    PlaceCase{{"MouseWithoutScreenUsesTheDefault"}, 0, NO_SCREEN, 1, {2900, -150}},
                    PlaceCase{{"ScreenThatIsGoneUsesTheDefault"}, 0, 5, 0, {1620, 50}},
                    PlaceCase{{"NoCurrentMouseUsesTheDefault"}, -1, 1, 0, {1620, 50}}),
    coretest::CaseName());

TEST_F(Notification, GoesAfterASecond) {
    const int64_t start = winsim::now();
    setProgramPaused(true);
    const HWND window = notificationWindow;
    finishCountdown();
    EXPECT_FALSE(IsWindow(window));
    // At least 1000 ms of simulated time pass before the window is gone.
    EXPECT_GE(winsim::now() - start, 1000);
    EXPECT_EQ(notificationWindow.load(), nullptr);

    // The next change starts a countdown of its own.
    setProgramPaused(false);
    const HWND next = notificationWindow;
    EXPECT_TRUE(IsWindow(next));
    finishCountdown();
    EXPECT_FALSE(IsWindow(next));
}

TEST_F(Notification, AChangeDuringTheCountdownRestartsItWithoutASecondJob) {
    notificationTimer = 300;  // a countdown job is under way
    setProgramPaused(true);
    // The change resets the count to 1000 instead of starting a new job; 30 ms of real time later
    // the count is unchanged, so nothing else is counting down.
    EXPECT_EQ(notificationTimer, 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(notificationTimer, 1000) << "no second job counts down";

    const int64_t start = winsim::now();
    notificationRemover();  // the job under way carries on from the new count
    EXPECT_GE(winsim::now() - start, 1000);
    // Once the count reaches 0, the pump lets the notification's closing go through.
    EXPECT_EQ(notificationTimer, 0);
    pump();
    EXPECT_TRUE(winsim::windowsOfClass(NOTIFICATION_CLASS).empty());
}

// The tray or the macro on the main thread, then the settings window's toggle
// on its own thread, or the reverse.
TEST_F(Notification, ANotificationOfAnotherThreadIsAskedToGo) {
    notificationTimer = NOTIFICATION_DURATION_MS;  // the countdown stands still until notificationRemover runs
    HWND first = nullptr;
    UiThread settingsThread([&first] {
        setProgramPaused(true);
        first = notificationWindow;
    });
    ASSERT_TRUE(IsWindow(first));

    // The main thread's change asks the settings thread's window to close instead of destroying it
    // directly; UiThread's loop handles that request, and the new window belongs to the main
    // thread.
    setProgramPaused(false);
    EXPECT_TRUE(waitUntil([first] { return !IsWindow(first); }));
    const auto windows = winsim::windowsOfClass(NOTIFICATION_CLASS);
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(winsim::windowInfo(windows[0]).threadId, GetCurrentThreadId());
    EXPECT_EQ(winsim::misuseLog(), std::vector<std::string>{});
    // Runs the countdown so that the main thread's notification is closed before settingsThread is
    // destroyed.
    notificationRemover();
}

}  // namespace
