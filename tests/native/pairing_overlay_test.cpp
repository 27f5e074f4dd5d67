// Pairing through the overlay on the simulated desktop: where the overlay
// opens and what it shows, SPACE, ESC, W, N and the pairing click in each
// phase, the blinking confirmation and what happens when the overlay's
// thread goes away. The test thread plays the keyboard and mouse receivers;
// the overlay belongs to whichever thread started the pairing.
#include "core_test_support.h"
#include "monitors_test_support.h"
#include "pairing_test_support.h"

#include "input/rawMouse.h"
#include "ui/settingsCommands.h"
#include "ui/settingsWindow.h"

#include <gtest/gtest.h>
#include <winsim/desktop.h>

#include <functional>
#include <memory>
#include <thread>

using namespace kbtest;
using namespace pairingtest;
using coretest::CaseName;
using coretest::NamedCase;
using coretest::waitUntil;

namespace {

// WINDOW and NONE are short aliases for the two assignment values a Pairing can hold in place of a
// mouse index.
constexpr int32_t WINDOW = KEYBOARD_WINDOW_ASSIGNED;
constexpr int32_t NONE = KEYBOARD_NON_ASSIGNED;
// The prompts are drawn word-wrapped and centred; the choice text is checked against plain
// DT_WORDBREAK, so it is left-aligned.
constexpr UINT CENTRED = DT_WORDBREAK | DT_CENTER;
// Virtual-key codes of letters equal their upper-case ASCII codes, which is what processPairingKey
// receives for W and N.
constexpr USHORT KEY_W = 0x57;
constexpr USHORT KEY_N = 0x4E;

// This is the text drawn once a confirmation countdown has run out; waitForNextKeyboardPrompt
// compares the last drawn text against it.
const std::string NEXT_PROMPT =
    "Please press SPACE bar on the next keyboard which you would like to assign\n\nor press ESC on any keyboard to "
    "quit assigning keyboards.";

// The text must match character for character, so the keyboard number k appears three times, once
// in each place where the overlay names the keyboard.
std::string choiceText(const std::string& k) {
    return "Assigning Keyboard No. " + k + "\n\nPlease choose ONE of the following actions:\n\n" +
           "1) CLICK the LEFT button of the mouse you would like to assign to this keyboard.\n" +
           "2) Press W on any keyboard to make keyboard " + k + " a window-assigned keyboard.\n" +
           "3) Press N on any keyboard to make keyboard " + k + " a non-assigned keyboard.\n" +
           "4) Press ESC on any keyboard to go back.";
}

// The settings-window thread: it runs `start` and then serves its windows
// until it is ended.
class SettingsThread {
public:
    // The worker runs start before it records its id. The constructor's wait therefore returns
    // only after start has finished, so when startHere returns the overlay and its prompt already
    // exist.
    explicit SettingsThread(const std::function<void()>& start)
        : thread_([this, start] {
              // Every window that start creates, the settings window and the overlay alike,
              // belongs to this new thread. The placement test checks exactly that.
              start();
              threadId_ = GetCurrentThreadId();
              MSG message{};
              // GetMessageA returns 0 on WM_QUIT and -1 on error, and both end the loop and the
              // thread.
              while (GetMessageA(&message, nullptr, 0, 0) > 0) {
                  DispatchMessageA(&message);
              }
          }) {
        // A thread id of 0 marks "start has not finished yet", because the worker sets the id only
        // after start.
        waitUntil([this] { return threadId_ != 0; });
    }
    // Destroying a std::thread that is still joinable calls std::terminate, so the destructor ends
    // the thread whenever a test has not done so itself.
    ~SettingsThread() { end(); }
    SettingsThread(const SettingsThread&) = delete;
    SettingsThread& operator=(const SettingsThread&) = delete;

    DWORD id() const { return threadId_; }

    // After a join, joinable() is false, so a second call does nothing. That covers a test calling
    // end() and the destructor calling it again.
    void end() {
        if (thread_.joinable()) {
            // The quit message goes to the thread's queue, not to a window. join then waits until
            // the loop has stopped, so callers can check the pairing state right away without
            // polling.
            PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
            thread_.join();
        }
    }

private:
    // The id is atomic because the worker thread writes it while the constructor's wait reads it
    // on the test thread.
    std::atomic<DWORD> threadId_{0};
    std::thread thread_;
};

void registerClass(const char* name, WNDPROC procedure) {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = procedure;
    // SetUp stores the module handle in the singleton before registering the classes, so the
    // classes carry the same instance the code under test uses.
    windowClass.hInstance = Quorvane::Instance()->hInstance;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // A system colour index plus one is the Win32 convention for using that colour as the class
    // background brush.
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = name;
    RegisterClassA(&windowClass);
}

// This dispatches whatever is already queued for the calling thread and returns at once, without
// waiting for new messages.
void pumpMessages() {
    MSG message{};
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&message);
    }
}

class PairingOverlay : public MonitorsTest {
protected:
    // The order matters: hInstance must be set before the classes are registered. Keyboards A and
    // C start window-assigned and B on mouse 1, all with the false flag, and mouse 0 is current on
    // screen 0.
    void SetUp() override {
        MonitorsTest::SetUp();
        Quorvane::Instance()->hInstance = GetModuleHandleA(nullptr);
        registerClass(ASSIGNMENT_OVERLAY_CLASS, AssignmentOverlayWindowProc);
        registerClass("PairingTestSettings", DefWindowProcA);
        // The placement numbers show monitorAt takes left, top, width and height. Screen 1 lies to
        // the right of screen 0, from x 1920 to 4480.
        startOn({monitorAt(0, 0, 1920, 1080), monitorAt(1920, 0, 2560, 1440)});
        setDevices({{KEYBOARD_A, WINDOW, false}, {KEYBOARD_B, 1, false}, {KEYBOARD_C, WINDOW, false}},
                   {MOUSE_A, MOUSE_B});
        currentMouse = 0;
        onScreen[0] = 0;
    }

    // Makes the hidden settings window of the calling thread.
    static void makeSettingsWindow() {
        // guiWnd is created without WS_VISIBLE and belongs to the thread that calls this. The
        // pairing hides it and shows it again when the pairing closes.
        guiWnd = CreateWindowExA(0, "PairingTestSettings", "settings", WS_OVERLAPPEDWINDOW, 0, 0, 800, 600, nullptr,
                                 nullptr, nullptr, nullptr);
    }

    // What the settings window's "Assign Keyboards / Mouse Pairings" does.
    static void startPairing() {
        // claimPairingStart fails while another pairing is under way. ASSERT_TRUE in a void
        // function only returns from startPairing, so a failed claim shows no prompt.
        ASSERT_TRUE(claimPairingStart());
        ShowWindow(guiWnd, SW_HIDE);
        showPairingStartPrompt();
    }

    // The settings-window thread, which owns the overlay it opens and serves
    // it while the keyboard and mouse receivers (this thread) draw into it.
    std::unique_ptr<SettingsThread> settingsThread;

    void startHere() {
        // The lambda runs on the settings thread, so that thread owns both the settings window and
        // the overlay that showPairingStartPrompt opens.
        settingsThread = std::make_unique<SettingsThread>([] {
            makeSettingsWindow();
            startPairing();
        });
    }

    static HWND overlay() { return assignKeyboardOverlayWindow; }
    static PairingPhase phase() { return assignKeyboardPhase; }

    // These are the texts drawn into the overlay, in order, empty ones included. The tests count
    // them or compare the part drawn after a saved size.
    static std::vector<std::string> textsShown() {
        std::vector<std::string> texts;
        for (const winsim::TextDrawn& drawn : winsim::textDrawn(overlay())) {
            texts.push_back(drawn.text);
        }
        return texts;
    }

    static winsim::TextDrawn lastDrawn() {
        const std::vector<winsim::TextDrawn> all = winsim::textDrawn(overlay());
        // When nothing has been drawn this returns an empty record, so the comparisons fail
        // instead of reading past an empty vector.
        return all.empty() ? winsim::TextDrawn{} : all.back();
    }

    // Always a key press, never a release; the phase test sends releases itself through
    // processPairingKey.
    static void press(int32_t keyboard, USHORT key) { processPairingKey(keyboard, key, false); }

    static bool waitForPhase(PairingPhase wanted) {
        // The countdown advances without the test thread, so the phase is polled. The result is
        // false if waitUntil gives up first.
        return waitUntil([wanted] { return assignKeyboardPhase == wanted; });
    }

    // The countdown is over and the overlay asks for the next keyboard.
    static bool waitForNextKeyboardPrompt() {
        // Both conditions must hold, so the test knows the phase has changed and the prompt has
        // actually been drawn.
        return waitForPhase(PairingPhase::selectKeyboard) && waitUntil([] { return lastDrawn().text == NEXT_PROMPT; });
    }
};

// mouse goes into currentMouse, mouseScreen into onScreen[1] and defaultScreen into
// defaultMonitor; expected is the overlay's top-left corner.
struct PlacementCase : NamedCase {
    int32_t mouse;
    int32_t mouseScreen;
    int32_t defaultScreen;
    POINT expected;
};

class OverlayPlacement : public PairingOverlay, public testing::WithParamInterface<PlacementCase> {};

TEST_P(OverlayPlacement, TheStartPromptOpensTheOverlayCentredOnTheMousesScreen) {
    const PlacementCase& c = GetParam();
    currentMouse = c.mouse;
    onScreen[1] = c.mouseScreen;
    defaultMonitor = c.defaultScreen;
    // GDI counts taken before the overlay opens let the test show that drawing hands back every DC
    // and font it takes.
    const winsim::GdiCounts before = winsim::gdiCounts();

    startHere();

    const winsim::WindowInfo info = winsim::windowInfo(overlay());
    ASSERT_TRUE(info.exists);
    EXPECT_EQ(info.className, ASSIGNMENT_OVERLAY_CLASS);
    EXPECT_EQ(info.title, "Assign Keyboards / Mouse Pairings");
    // Only the two extended-style bits are checked, while the style must match exactly.
    EXPECT_EQ(info.exStyle & (WS_EX_TOOLWINDOW | WS_EX_TOPMOST), static_cast<DWORD>(WS_EX_TOOLWINDOW | WS_EX_TOPMOST));
    EXPECT_EQ(info.style, static_cast<DWORD>(WS_POPUP | WS_VISIBLE));
    EXPECT_TRUE(info.visible);
    EXPECT_EQ(info.threadId, settingsThread->id()) << "it belongs to the thread that started the pairing";
    // The overlay is always 920 by 320 and centred on the chosen monitor.
    EXPECT_EQ(info.rect, (RECT{c.expected.x, c.expected.y, c.expected.x + 920, c.expected.y + 320}));

    const winsim::TextDrawn drawn = lastDrawn();
    EXPECT_EQ(drawn.text, ASSIGN_KEYBOARD_PROMPT);
    // In the 920-wide overlay, a rect from 60 to 860 leaves a margin of 60 on each side.
    EXPECT_EQ(drawn.rect, (RECT{60, 112, 860, 260}));
    EXPECT_EQ(drawn.format, CENTRED);
    EXPECT_EQ(drawn.font.face, "Arial");
    EXPECT_EQ(drawn.font.height, 24);
    EXPECT_EQ(drawn.font.weight, FW_NORMAL);
    EXPECT_EQ(drawn.textColor, RGB(0, 0, 0));
    EXPECT_FALSE(drawn.erased);
    const winsim::GdiCounts after = winsim::gdiCounts();
    EXPECT_EQ(after.dcs, before.dcs);
    EXPECT_EQ(after.fonts, before.fonts);
    EXPECT_EQ(phase(), PairingPhase::selectKeyboard);
    EXPECT_FALSE(winsim::windowInfo(guiWnd).visible);
}

// The overlay is centred on a screen as follows. On screen 1: 1920 + (2560 - 920) / 2 = 2740 and
// (1440 - 320) / 2 = 560. On screen 0: (1920 - 920) / 2 = 500 and (1080 - 320) / 2 = 380. With no
// current mouse the default screen 0 wins even though onScreen[1] is 1, and an out-of-range screen
// 7 with no default falls back to screen 0.
INSTANTIATE_TEST_SUITE_P(Cases, OverlayPlacement,
                         testing::Values(PlacementCase{{"OnTheMousesScreen"}, 1, 1, 0, {2740, 560}},
                                         PlacementCase{{"MouseWithoutScreenUsesTheDefault"}, 1, NO_SCREEN, 1,
                                                       {2740, 560}},
                                         PlacementCase{{"NoCurrentMouseUsesTheDefault"}, -1, 1, 0, {500, 380}},
                                         PlacementCase{{"NothingValidUsesScreenZero"}, 1, 7, NO_SCREEN, {500, 380}}),
                         CaseName());

TEST_F(PairingOverlay, NonAssigningAKeyboardBlinksTheConfirmationThenAsksForTheNext) {
    startHere();
    press(2, VK_SPACE);
    ASSERT_EQ(phase(), PairingPhase::assignKeyboard);
    EXPECT_EQ(assignKeyboardSelected, 2);
    // The choice text is drawn in a taller rect starting at y 52, above the prompt's y 112.
    const winsim::TextDrawn choice = lastDrawn();
    EXPECT_EQ(choice.text, choiceText("2"));
    EXPECT_EQ(choice.format, static_cast<UINT>(DT_WORDBREAK));
    EXPECT_EQ(choice.rect, (RECT{60, 52, 860, 260}));
    // Texts drawn before this point are the prompt and the choice; only those drawn after it
    // belong to the countdown.
    const size_t shownBefore = textsShown().size();
    const int64_t choiceTime = winsim::now();

    press(1, KEY_N);

    ASSERT_TRUE(waitForNextKeyboardPrompt());
    // The confirmation stays up for at least 3000 ms on the simulated clock.
    EXPECT_GE(winsim::now() - choiceTime, 3000);
    EXPECT_EQ(pairings(), (std::vector<Pairing>{{WINDOW, false}, {1, false}, {NONE, true}}));
    EXPECT_EQ(savedKeyboardAssignments, (std::map<std::string, std::string>{{KEYBOARD_C, "none"}}));
    EXPECT_EQ(assignKeyboardSelected, -1);

    // The countdown draws one blank, then one text every 100 ms for left = 2900 down to 0, 30
    // texts in all. A text is blank when left % 400 > 200: 2900 % 400 = 100 shows the message,
    // 2700 % 400 = 300 is blank, and 2600 % 400 = 200 shows it. So one tick in four is blank.
    std::vector<std::string> expected{""};
    for (int left = 2900; left >= 0; left -= 100) {
        expected.push_back(left % 400 > 200 ? "" : "Keyboard 2 has been non-assigned.");
    }
    expected.push_back(NEXT_PROMPT);
    const std::vector<std::string> shown = textsShown();
    EXPECT_EQ(std::vector<std::string>(shown.begin() + static_cast<long>(shownBefore), shown.end()), expected);
    EXPECT_EQ(lastDrawn().rect, (RECT{60, 112, 860, 260}));
    EXPECT_FALSE(lastDrawn().erased);
    EXPECT_FALSE(winsim::windowInfo(guiWnd).visible) << "the pairing goes on with the next keyboard";
}

TEST_F(PairingOverlay, WindowAssigningConfirmsAndTakesWindowAssignmentFromProvisionalKeyboards) {
    startHere();
    press(0, VK_SPACE);

    // Keyboard C also held WINDOW only provisionally, so confirming A as window-assigned moves C
    // to NONE.
    press(2, KEY_W);

    ASSERT_TRUE(waitForNextKeyboardPrompt());
    EXPECT_EQ(pairings(), (std::vector<Pairing>{{WINDOW, true}, {1, false}, {NONE, false}}));
    EXPECT_EQ(savedKeyboardAssignments, (std::map<std::string, std::string>{{KEYBOARD_A, "window"}}));
    const std::vector<std::string> shown = textsShown();
    ASSERT_GE(shown.size(), 2u);
    // The last text is NEXT_PROMPT, so the one just before it is the final blink, which at left 0
    // shows the message.
    EXPECT_EQ(shown[shown.size() - 2], "Keyboard 0 has been window-assigned.");
}

TEST_F(PairingOverlay, ALeftClickPairsTheSelectedKeyboardWithThatMouse) {
    startHere();
    press(0, VK_SPACE);
    // A right press, a left release, and a left press combined with the wheel flag are all
    // ignored.
    for (const USHORT notALeftPress : {USHORT(RI_MOUSE_RIGHT_BUTTON_DOWN), USHORT(RI_MOUSE_LEFT_BUTTON_UP),
                                       USHORT(RI_MOUSE_LEFT_BUTTON_DOWN | RI_MOUSE_WHEEL)}) {
        processPairingClick(1, notALeftPress);
    }
    // Only two mice are registered, so index 2 matches no mouse.
    processPairingClick(2, RI_MOUSE_LEFT_BUTTON_DOWN);  // not a registered mouse
    ASSERT_EQ(phase(), PairingPhase::assignKeyboard);

    processPairingClick(1, RI_MOUSE_LEFT_BUTTON_DOWN);

    ASSERT_TRUE(waitForNextKeyboardPrompt());
    // B held mouse 1 only provisionally and loses it to A's confirmed pairing. The saved entry
    // uses the mouse's name, not its index.
    EXPECT_EQ(pairings(), (std::vector<Pairing>{{1, true}, {NONE, false}, {WINDOW, false}}));
    EXPECT_EQ(savedKeyboardAssignments, (std::map<std::string, std::string>{{KEYBOARD_A, MOUSE_B}}));
    EXPECT_EQ(miceWithKeyboards(), (std::vector<bool>{false, true}));
    const std::vector<std::string> shown = textsShown();
    EXPECT_EQ(shown[shown.size() - 2], "Keyboard 0 has been assigned to mouse 1.");
}

TEST_F(PairingOverlay, KeysAndClicksThatMeanNothingInAPhaseChangeNothing) {
    struct Input {
        PairingPhase phase;
        // The key value 0 stands for a left click of mouse 0 rather than a key.
        USHORT key;  // 0: a left click of mouse 0
        bool keyUp;
    };
    // Each entry is an input that means nothing in that phase. In selectKeyboard these are W, N, a
    // SPACE release and a click. In assignKeyboard they are SPACE, other letters and the releases
    // of ESC and W. In keyboardAssigned every input is ignored while the countdown runs.
    const Input inputs[] = {
        {PairingPhase::none, VK_SPACE, false},          {PairingPhase::none, VK_ESCAPE, false},
        {PairingPhase::selectKeyboard, KEY_W, false},   {PairingPhase::selectKeyboard, KEY_N, false},
        {PairingPhase::selectKeyboard, VK_SPACE, true}, {PairingPhase::selectKeyboard, 0, false},
        {PairingPhase::assignKeyboard, VK_SPACE, false}, {PairingPhase::assignKeyboard, 'A', false},
        {PairingPhase::assignKeyboard, VK_ESCAPE, true}, {PairingPhase::assignKeyboard, KEY_W, true},
        {PairingPhase::keyboardAssigned, VK_SPACE, false}, {PairingPhase::keyboardAssigned, VK_ESCAPE, false},
        {PairingPhase::keyboardAssigned, KEY_N, false}, {PairingPhase::keyboardAssigned, 0, false},
    };
    startHere();
    const std::vector<Pairing> pairingsBefore = pairings();
    for (const Input& input : inputs) {
        SCOPED_TRACE(testing::Message() << "phase " << static_cast<int>(input.phase) << " key " << input.key);
        // Phase and selection are reset on every round, so each input is judged on its own and one
        // input's effect cannot carry over to the next.
        assignKeyboardPhase = input.phase;
        assignKeyboardSelected = 1;
        const size_t shownBefore = textsShown().size();

        if (input.key == 0) {
            processPairingClick(0, RI_MOUSE_LEFT_BUTTON_DOWN);
        } else {
            processPairingKey(0, input.key, input.keyUp);
        }

        EXPECT_EQ(phase(), input.phase);
        EXPECT_EQ(assignKeyboardSelected, 1);
        EXPECT_EQ(textsShown().size(), shownBefore);
    }
    EXPECT_EQ(pairings(), pairingsBefore);
    EXPECT_TRUE(savedKeyboardAssignments.empty());
}

TEST_F(PairingOverlay, EscapeGoesBackThenClosesTheOverlayAndBringsBackTheSettingsWindow) {
    startHere();
    const HWND shownOverlay = overlay();
    ASSERT_TRUE(IsWindow(shownOverlay));
    const std::vector<Pairing> pairingsBefore = pairings();
    press(1, VK_SPACE);

    // In the assign phase, ESC goes back to keyboard selection and leaves every pairing unchanged.
    press(0, VK_ESCAPE);

    EXPECT_EQ(phase(), PairingPhase::selectKeyboard);
    EXPECT_EQ(assignKeyboardSelected, -1);
    EXPECT_EQ(lastDrawn().text, ASSIGN_KEYBOARD_PROMPT);
    EXPECT_EQ(pairings(), pairingsBefore);
    // Clearing the log here means the emptiness check after the second ESC covers only the closing
    // of the overlay.
    winsim::clearMisuseLog();

    press(2, VK_ESCAPE);

    EXPECT_EQ(phase(), PairingPhase::none);
    EXPECT_EQ(overlay(), nullptr);
    // The overlay global is cleared at once, but the window is destroyed later by its own thread,
    // so the test polls for that.
    EXPECT_TRUE(waitUntil([shownOverlay] { return !IsWindow(shownOverlay); })) << "its own thread closes it";
    EXPECT_TRUE(winsim::windowInfo(guiWnd).visible);
    EXPECT_TRUE(winsim::misuseLog().empty());
    EXPECT_EQ(pairings(), pairingsBefore);
    // A successful claim shows the closed pairing released its hold; this claim also starts a new
    // pairing of its own.
    EXPECT_TRUE(claimPairingStart()) << "a new pairing can start";
}

TEST_F(PairingOverlay, TheEndOfTheOverlaysThreadEndsThePairing) {
    startHere();
    press(1, VK_SPACE);

    // end() joins the thread, so everything the thread's exit triggers has happened before the
    // checks below run.
    settingsThread->end();

    EXPECT_EQ(overlay(), nullptr);
    EXPECT_EQ(phase(), PairingPhase::none);
    EXPECT_EQ(assignKeyboardSelected, -1);
    EXPECT_TRUE(claimPairingStart());
}

TEST_F(PairingOverlay, APairingWhoseOverlayVanishedUnnoticedCanBeStartedAgain) {
    registerClass("PairingTestOther", DefWindowProcA);
    // The window is created and destroyed at once, so the stored handle no longer names a live
    // window.
    const HWND gone = CreateWindowExA(0, "PairingTestOther", "gone", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                      nullptr, nullptr);
    DestroyWindow(gone);
    assignKeyboardOverlayWindow = gone;
    assignKeyboardPhase = PairingPhase::assignKeyboard;
    assignKeyboardSelected = 1;

    // claimPairingStart notices the overlay is gone, resets the stale phase and selection, and
    // claims a new start; no overlay is made for it.
    ASSERT_TRUE(claimPairingStart());

    EXPECT_EQ(phase(), PairingPhase::selectKeyboard);
    EXPECT_EQ(assignKeyboardSelected, -1);
    EXPECT_EQ(overlay(), nullptr);
    EXPECT_FALSE(claimPairingStart()) << "while it is under way";
}

TEST_F(PairingOverlay, TheCountdownShowsTheChoiceAsItWasMade) {
    startHere();
    press(1, VK_SPACE);

    // The choice is made first; the globals are changed only afterwards, while the countdown is
    // already running.
    press(1, KEY_N);
    // A new pairing started meanwhile changes the selection and the value.
    assignKeyboardSelected = -1;
    keyboardAssignedToMouse[1] = 0;

    ASSERT_TRUE(waitForNextKeyboardPrompt());
    for (const std::string& text : textsShown()) {
        // rfind with position 0 works as a starts-with test.
        if (text.rfind("Keyboard ", 0) == 0) {
            EXPECT_EQ(text, "Keyboard 1 has been non-assigned.");
        }
    }
}

TEST_F(PairingOverlay, TheCountdownEndsThePairingWhenTheOverlayHasGone) {
    // The settings window belongs to the test thread here, and no overlay exists at all.
    makeSettingsWindow();
    assignKeyboardPhase = PairingPhase::keyboardAssigned;
    assignKeyboardSelected = 1;
    keyboardAssignedMessageTimer = 0;

    // The remover is called directly rather than from a timer; pumpMessages then dispatches
    // whatever is queued for the test thread as a result.
    keyboardAssignedMessageRemover(1, NONE, 0);
    pumpMessages();

    EXPECT_EQ(phase(), PairingPhase::none);
    EXPECT_EQ(assignKeyboardSelected, -1);
    EXPECT_TRUE(winsim::windowInfo(guiWnd).visible);
    EXPECT_TRUE(winsim::windowsOfClass(ASSIGNMENT_OVERLAY_CLASS).empty()) << "no overlay is made for it";
}

}  // namespace
