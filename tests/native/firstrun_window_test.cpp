// The first start: the window that asks for the installation type, and the
// roads out of it, each through the real start-up in a process of its own.
#include "core_test_support.h"

#include "core/settings.h"
#include "core/shutdown.h"
#include "input/rawInput.h"
#include "ui/settingsWindow.h"
#include "ui/tray.h"

#include <winsim/drive_display.h>

#include <array>
#include <optional>

namespace {

using coretest::countOf;
using coretest::fileExists;
using coretest::programFolder;
using coretest::readBytes;
using coretest::waitUntil;

// The tests find the first-run window by this class name, and the failure cases register it
// beforehand to make the program's own registration fail.
constexpr char WINDOW_CLASS[] = "qvnDefaultInstWindowClass";
constexpr COLORREF WHITE = RGB(255, 255, 255);
// Compared whole against the last text drawn, trailing blank included.
const std::string QUESTION =
    "Do you plan to use multiple mice or multiple keyboards?\r\n\r\nYou can alter this later using the configurator. ";
// Whether INIT_LINE comes before or after TIDY_LINE in the log shows whether start-up finished
// before or after the shutdown steps.
const std::string INIT_LINE = "[info] Initialisation complete.";
const std::string TIDY_LINE = "[info] Tidy complete. Ready to exit.";

// Runs the program's entry point in this process with an empty command line; a primary start never
// returns, and a second start returns 0 once it has handed off.
int startProgram() {
    return WinMain(GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOWDEFAULT);
}

HWND firstRunWindow() {
    const auto windows = winsim::windowsOfClass(WINDOW_CLASS);
    return windows.empty() ? nullptr : windows[0];
}

// The window with both buttons dressed: its message loop runs from here on.
HWND waitForFirstRunWindow() {
    // The window is looked up again on each try, so the handle returned is the one whose button
    // was seen dressed.
    HWND window = nullptr;
    EXPECT_TRUE(waitUntil([&window] {
        window = firstRunWindow();
        return window && winsim::windowFont(GetDlgItem(window, 5)).valid;
    }));
    return window;
}

// The tray window is made on the thread that runs start-up, so its thread is the one the first-run
// window must share.
DWORD mainThreadOfStartUp() {
    return winsim::windowInfo(trayWnd).threadId;
}

// Start-up has not gone past the question: nothing listens to input yet.
void expectHeldBack() {
    EXPECT_TRUE(programPaused);
    EXPECT_FALSE(foundDefaultInstallationType);
    EXPECT_TRUE(winsim::lowLevelHooks().empty());
    EXPECT_TRUE(winsim::windowsOfClass(MOUSE_RECEIVER_CLASS).empty());
    EXPECT_TRUE(winsim::windowsOfClass(KEYBOARD_RECEIVER_CLASS).empty());
    // mainThreadId is still 0, so start-up has not yet recorded a main thread for the main loop.
    EXPECT_EQ(Quorvane::Instance()->mainThreadId, 0u);
}

// Ends a primary that has finished start-up, as an outside client does.
void exitThroughThePipe() {
    Quorvane* app = Quorvane::Instance();
    // Waiting for mainThreadId makes sure start-up is done and that there is a thread to post the
    // wake-up to below.
    ASSERT_TRUE(waitUntil([app] { return app->mainThreadId != 0; }));
    coretest::sendAndClose(coretest::EXIT_NOW_BYTES);
    // The listener only raises exitOnNextEvent; the WM_NULL posted next gives the main loop an
    // event, so it acts on the flag without waiting for real input.
    ASSERT_TRUE(waitUntil([] { return exitOnNextEvent.load(); }));
    PostThreadMessageA(app->mainThreadId, WM_NULL, 0, 0);
}

// Writes CONFIG.ini unless `config` is null: a file that names no
// installation type still leads to the first-run window.
void prepareConfig(const winsim::ScopedAppData& appData, const char* config) {
    if (config) {
        // The folder is made first because the file stream does not create folders; an error for
        // an existing folder does not matter here.
        _mkdir(programFolder(appData).c_str());
        coretest::writeBytes(programFolder(appData) + "/CONFIG.ini", config);
    }
}

// A first start through WinMain: `prepare` runs first in the child, `drive`
// on a thread of its own while start-up runs. No misuse of the desktop is
// allowed on any road.
winsim::ScenarioResult firstStart(const std::function<void()>& drive, const std::function<void()>& prepare = {}) {
    // Each road runs in a child process of its own, since a primary start ends its process instead
    // of returning; the atexit check runs as that child ends, after every road out.
    return winsim::runInChild([&] {
        atexit([] { EXPECT_EQ(winsim::misuseLog(), std::vector<std::string>{}); });
        if (prepare) {
            prepare();
        }
        // Detached before start-up so that drive watches and steers from outside while this thread
        // is held inside WinMain.
        std::thread(drive).detach();
        startProgram();
        ADD_FAILURE() << "the primary instance never returns from WinMain";
    });
}

// Each line must appear exactly once, and `first` before `second`.
void expectLoggedInOrder(const std::string& log, const std::string& first, const std::string& second) {
    EXPECT_EQ(countOf(log, first), 1u) << log;
    EXPECT_EQ(countOf(log, second), 1u) << log;
    EXPECT_LT(log.find(first), log.find(second)) << log;
}

// Turns screen coordinates into ones relative to the parent's top-left corner: a button at {125,
// 260, 375, 324} in a window at {100, 100, ...} gives {25, 160, 275, 224}.
RECT relativeTo(const RECT& rect, const RECT& parent) {
    return RECT{rect.left - parent.left, rect.top - parent.top, rect.right - parent.left, rect.bottom - parent.top};
}

void expectRect(const RECT& actual, const RECT& expected) {
    EXPECT_EQ(actual.left, expected.left);
    EXPECT_EQ(actual.top, expected.top);
    EXPECT_EQ(actual.right, expected.right);
    EXPECT_EQ(actual.bottom, expected.bottom);
}

// Weight 400 is the normal, non-bold weight.
void expectArial(const winsim::FontInfo& font, int height) {
    EXPECT_TRUE(font.valid);
    EXPECT_EQ(font.face, "Arial");
    EXPECT_EQ(font.height, height);
    EXPECT_EQ(font.weight, 400);
}

void expectButtons(HWND window) {
    struct Expected {
        int id;
        const char* text;
        RECT rect;
    };
    const RECT windowRect = winsim::windowInfo(window).rect;
    // Two buttons, each 250 by 64, side by side 30 apart, at the same height.
    for (const Expected& e : {Expected{4, "Only One Mouse /\r\nOne Keyboard", {25, 160, 275, 224}},
                              Expected{5, "Multiple Mice\r\nor Multiple Keyboards", {305, 160, 555, 224}}}) {
        SCOPED_TRACE(e.id);
        const winsim::WindowInfo button = winsim::windowInfo(GetDlgItem(window, e.id));
        ASSERT_TRUE(button.exists);
        EXPECT_EQ(button.className, "BUTTON");
        EXPECT_EQ(button.title, e.text);
        const DWORD style = WS_CHILD | WS_VISIBLE | BS_MULTILINE;
        EXPECT_EQ(button.style & style, style);
        // The low four bits hold the button type, and zero there is BS_PUSHBUTTON.
        EXPECT_EQ(button.style & (WS_TABSTOP | 0xF), 0u) << "a plain push button, no tab stop";
        expectRect(relativeTo(button.rect, windowRect), e.rect);
        expectArial(winsim::windowFont(GetDlgItem(window, e.id)), 21);
    }
}

// The last paint: the white background and the question, centred in its
// fixed rectangle, whatever the window's size.
void expectQuestionPainted(HWND window) {
    // Each paint adds entries to the record, so only the last one shows the current state.
    const auto drawn = winsim::textDrawn(window);
    ASSERT_FALSE(drawn.empty());
    const winsim::TextDrawn& question = drawn.back();
    EXPECT_EQ(question.text, QUESTION);
    // The rectangle stays the same after the window grows, so the question is centred in it and
    // not in the window.
    expectRect(question.rect, RECT{20, 42, 560, 220});
    EXPECT_EQ(question.format, static_cast<UINT>(DT_CENTER | DT_WORDBREAK));
    expectArial(question.font, 24);
    EXPECT_EQ(question.bkColor, WHITE);
    EXPECT_EQ(question.textColor, RGB(0, 0, 0));
    // The text must not erase its own background; the white comes from the window's last
    // background fill.
    EXPECT_FALSE(question.erased);
    EXPECT_EQ(winsim::lastBackgroundFill(window), std::optional<COLORREF>(WHITE));
}

// The preparation gives another program the foreground first, so the window has to take it over.
TEST(FirstRunWindow, AsksOnTopOfTheForegroundProgramAndRepaintsAfterAResize) {
    winsim::ScopedAppData appData;
    const auto result = firstStart(
        [] {
            HWND window = waitForFirstRunWindow();
            ASSERT_TRUE(window);
            expectHeldBack();
            const winsim::WindowInfo info = winsim::windowInfo(window);
            EXPECT_EQ(info.title, "Quorvane - Initial Configuration Option");
            EXPECT_EQ(info.threadId, mainThreadOfStartUp());
            EXPECT_TRUE(info.visible);
            // Both frame bits must be set, and of the two extended bits only the client edge, not
            // topmost.
            EXPECT_EQ(info.style & (WS_DLGFRAME | WS_THICKFRAME), static_cast<DWORD>(WS_DLGFRAME | WS_THICKFRAME));
            EXPECT_EQ(info.style & WS_SYSMENU, 0u) << "no close box";
            EXPECT_EQ(info.exStyle & (WS_EX_CLIENTEDGE | WS_EX_TOPMOST), static_cast<DWORD>(WS_EX_CLIENTEDGE));
            EXPECT_EQ(info.rect.right - info.rect.left, 600);
            EXPECT_EQ(info.rect.bottom - info.rect.top, 300);
            EXPECT_EQ(winsim::foregroundWindow(), window) << "taken from the other program";
            EXPECT_EQ(winsim::focusOf(info.threadId), window);
            EXPECT_TRUE(winsim::attachedInputs().empty()) << "the input is shared only while taking the foreground";
            expectButtons(window);
            expectQuestionPainted(window);

            const winsim::GdiCounts before = winsim::gdiCounts();
            const size_t paints = winsim::textDrawn(window).size();
            // After the resize, each invalidation waits for exactly one more text drawn, so every
            // paint is seen and none is folded into another.
            SetWindowPos(window, nullptr, 0, 0, 900, 450, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            for (size_t more = 1; more <= 3; ++more) {
                InvalidateRect(window, nullptr, TRUE);
                ASSERT_TRUE(waitUntil([&] { return winsim::textDrawn(window).size() == paints + more; }));
            }
            expectQuestionPainted(window);
            expectButtons(window);
            // The last paint may still be finishing.
            EXPECT_TRUE(waitUntil([&before] { return winsim::gdiCounts().fonts == before.fonts; }))
                << "each paint deletes its own font";

            // Closing without a choice ends the program, which must still exit with code 0.
            PostMessageA(window, WM_CLOSE, 0, 0);
        },
        [] {
            // Static, so that the other program and its window outlive this lambda and keep the
            // foreground until the window is shown.
            static winsim::Program other;  // lives until the child ends
            HWND otherWindow = other.createWindow("Explorer", "Downloads", RECT{0, 0, 800, 600});
            ASSERT_EQ(winsim::foregroundWindow(), otherWindow);
        });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// ---- The choice ----

struct ChoiceCase : coretest::NamedCase {
    // The test writes these bytes as CONFIG.ini before start-up.
    const char* config;  // nullptr: no CONFIG.ini at all
    // The dialog id to click: 4 for one mouse and keyboard, 5 for multiple devices.
    int button;
    // The value expected after "default_installation_type=" in the saved file.
    const char* installationType;
    // multi-mouse, return focus on mouse change, its same-screen exception,
    // hiding inactive pointers, multi-keyboard.
    std::array<bool, 5> multipleDeviceOptions;
};

class FirstRunChoice : public testing::TestWithParam<ChoiceCase> {};

// Same order as the case's array and MULTIPLE_DEVICE_KEYS, so index i names the same option in all
// three.
std::array<bool, 5> multipleDeviceOptions() {
    return {multiMouseEnabled, returnFocusOnMouseChange, dontReturnKeyboardFocusOnMouseMoveSameScreen,
            hideInactiveCursors, multiKeyboardEnabled};
}

const char* const MULTIPLE_DEVICE_KEYS[5] = {"multi_mouse_enabled", "return_focus_on_mouse_change",
                                             "dont_return_keyboard_focus_mouse_same_window", "hide_inactive_cursors",
                                             "multi_keyboard_enabled"};

TEST_P(FirstRunChoice, CompletesStartUpAndIsSavedAtShutdown) {
    const ChoiceCase& c = GetParam();
    winsim::ScopedAppData appData;
    prepareConfig(appData, c.config);

    const auto result = firstStart([&c] {
        HWND window = waitForFirstRunWindow();
        ASSERT_TRUE(window);
        expectHeldBack();

        // The checks that follow expect the click's effects to be complete by the time the click
        // returns.
        ASSERT_TRUE(winsim::click(GetDlgItem(window, c.button)));
        EXPECT_FALSE(IsWindow(window));
        EXPECT_FALSE(programPaused);
        EXPECT_TRUE(foundDefaultInstallationType);
        EXPECT_EQ(defaultInstallationMulti, c.button == 5);
        EXPECT_EQ(multipleDeviceOptions(), c.multipleDeviceOptions);
        ASSERT_TRUE(waitUntil([] { return guiWnd.load() != nullptr; })) << "the settings window opens";
        // Check box 206 + i shows option i.
        for (int i = 0; i < 5; ++i) {  // its check boxes 206 to 210 show the options as chosen
            const int check = winsim::windowInfo(GetDlgItem(guiWnd, 206 + i)).check;
            EXPECT_EQ(check == BST_CHECKED, c.multipleDeviceOptions[i]) << 206 + i;
        }
        EXPECT_TRUE(waitUntil([] { return rawInputMouseWnd.load() && rawInputKeyboardWnd.load(); }));
        // Unpaused before the receivers start, so the mouse receiver hooks.
        EXPECT_TRUE(waitUntil([] { return Quorvane::Instance()->mouseHook.load() != nullptr; }));
        exitThroughThePipe();
    });

    EXPECT_EQ(result.exitCode, 0) << result.output;
    // Read after the child has exited, since the choice is saved at shutdown.
    const std::string written = readBytes(programFolder(appData) + "/CONFIG.ini");
    EXPECT_NE(written.find(std::string("default_installation_type=") + c.installationType + "\r\n"), std::string::npos)
        << written;
    for (size_t i = 0; i < 5; ++i) {
        const std::string line =
            std::string(MULTIPLE_DEVICE_KEYS[i]) + (c.multipleDeviceOptions[i] ? "=ON\r\n" : "=OFF\r\n");
        EXPECT_NE(written.find(line), std::string::npos) << line << written;
    }
    // Only the prepared files turn logging on, so without one there is no log to read.
    if (c.config) {
        expectLoggedInOrder(readBytes(programFolder(appData) + "/logfile.txt"), INIT_LINE, TIDY_LINE);
    }
}

// Loaded OFF values hold against the multiple-devices choice: its defaults {on, on, off, on, on}
// become {on, on, off, off, off}; choosing one mouse turns the loaded same-screen ON off.
constexpr char LOGGING_AND_TWO_OPTIONS_OFF[] =
    "enable_logging=ON\nhide_inactive_cursors=OFF\nmulti_keyboard_enabled=OFF\n";
constexpr char LOGGING_AND_SAME_SCREEN_ON[] = "enable_logging=ON\ndont_return_keyboard_focus_mouse_same_window=ON\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstRunChoice,
    testing::Values(
        ChoiceCase{{"OneMouseOneKeyboard"}, nullptr, 4, "CLASSIC", {false, false, false, false, false}},
        ChoiceCase{{"MultipleDevices"}, nullptr, 5, "MULTI", {true, true, false, true, true}},
        ChoiceCase{{"MultipleDevicesKeepsLoadedOptions"},
                   LOGGING_AND_TWO_OPTIONS_OFF,
                   5,
                   "MULTI",
                   {true, true, false, false, false}},
        ChoiceCase{{"OneMouseSwitchesLoadedOptionsOff"},
                   LOGGING_AND_SAME_SCREEN_ON,
                   4,
                   "CLASSIC",
                   {false, false, false, false, false}}),
    coretest::CaseName());

// ---- Closing without a choice ----

struct CloseCase : coretest::NamedCase {
    const char* config;  // nullptr: no CONFIG.ini at all
};

class FirstRunClose : public testing::TestWithParam<CloseCase> {};

TEST_P(FirstRunClose, EndsTheProgramAndLeavesTheSettingsAsTheyWere) {
    const CloseCase& c = GetParam();
    winsim::ScopedAppData appData;
    prepareConfig(appData, c.config);

    const auto result = firstStart([] {
        HWND window = waitForFirstRunWindow();
        ASSERT_TRUE(window);
        // A second start meanwhile hands off and ends; the running instance
        // keeps asking.
        EXPECT_TRUE(waitUntil([] { return startProgram() == 0; }));
        // The second start made no window of its own: the one asking is still the only one.
        EXPECT_EQ(winsim::windowsOfClass(WINDOW_CLASS), std::vector<HWND>{window});
        expectHeldBack();
        PostMessageA(window, WM_CLOSE, 0, 0);
    });

    EXPECT_EQ(result.exitCode, 0) << result.output;
    if (c.config) {
        // The file is left byte for byte as prepared.
        EXPECT_EQ(readBytes(programFolder(appData) + "/CONFIG.ini"), c.config);
        // Start-up finishes after the shutdown steps ran.
        expectLoggedInOrder(readBytes(programFolder(appData) + "/logfile.txt"), TIDY_LINE, INIT_LINE);
    } else {
        // Without a file no folder is made, so the next start has nothing saved and asks again.
        EXPECT_FALSE(fileExists(programFolder(appData))) << "nothing written, so the next start asks again";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FirstRunClose,
                         testing::Values(CloseCase{{"NoSettingsFile"}, nullptr},
                                         CloseCase{{"SettingsWithoutInstallationType"},
                                                   "enable_logging=ON\nmulti_mouse_enabled=OFF\n"}),
                         coretest::CaseName());

// ---- The window cannot be made ----

struct FailureCase : coretest::NamedCase {
    bool registrationFails;
    bool creationFails;
    // The message-box texts expected, in the order shown.
    std::vector<std::string> warnings;
};

class FirstRunFailure : public testing::TestWithParam<FailureCase> {};

// Quits through the tray menu, which offers nothing else before the choice.
// The icon comes with the tray's timer, which the first-run loop serves too.
void quitFromTheTray() {
    winsim::queueMenuChoice(winsim::kStayOpen);
    // Moving the virtual clock on by 8000 lets the tray's timer fire, which brings the icon.
    winsim::advance(8000);
    ASSERT_TRUE(waitUntil([] { return winsim::trayIcons().size() == 1; }));
    // A right click on icon 1 opens the menu, which must hold exactly one item.
    ASSERT_TRUE(winsim::clickTrayIcon(trayWnd, 1, WM_RBUTTONDOWN));
    ASSERT_TRUE(waitUntil([] { return winsim::menuCalls().size() == 1; }));
    const auto items = winsim::menuCalls()[0].items;
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, "Quit Quorvane");
    // Answering with the item's id chooses Quit.
    winsim::answerMenu(static_cast<int>(items[0].id));
}

// The warnings are shown and start-up goes on: the first-run loop keeps
// serving the main thread, so the user can still quit.
TEST_P(FirstRunFailure, WarnsAndKeepsServingTheMainThread) {
    const FailureCase& c = GetParam();
    winsim::ScopedAppData appData;
    const auto result = firstStart(
        [&c] {
            // Waits until every expected box has been shown and the last one answered; a non-zero
            // answer marks a box as answered.
            ASSERT_TRUE(waitUntil([&c] {
                const auto boxes = winsim::messageBoxes();
                return boxes.size() == c.warnings.size() && (boxes.empty() || boxes.back().answer != 0);
            }));
            const auto boxes = winsim::messageBoxes();
            for (size_t i = 0; i < boxes.size(); ++i) {
                EXPECT_EQ(boxes[i].text, c.warnings[i]);
                EXPECT_EQ(boxes[i].caption, "Error!");
                EXPECT_EQ(boxes[i].type, static_cast<UINT>(MB_ICONWARNING));
                // No owner window: the boxes stand alone.
                EXPECT_EQ(boxes[i].owner, nullptr);
            }
            // When only registration fails, a window of the class is still made under the name the
            // test took, and the wait lets it finish.
            if (!c.creationFails) {
                waitForFirstRunWindow();
            }
            EXPECT_EQ(firstRunWindow() != nullptr, !c.creationFails);
            expectHeldBack();
            quitFromTheTray();
        },
        [&c] {
            if (c.registrationFails) {
                // Taking the class name first makes the program's own registration of it fail.
                WNDCLASSA taken{};
                taken.lpfnWndProc = DefWindowProcA;
                taken.lpszClassName = WINDOW_CLASS;
                ASSERT_NE(RegisterClassA(&taken), 0);
            }
            if (c.creationFails) {
                winsim::failNextWindowCreation(WINDOW_CLASS);
            }
        });
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // No folder: the failed start saved nothing.
    EXPECT_FALSE(fileExists(programFolder(appData)));
}

// With both failing, the two warnings come in order: registration, then creation.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstRunFailure,
    testing::Values(FailureCase{{"Registration"}, true, false, {"Window Registration Failed!"}},
                    FailureCase{{"Creation"}, false, true, {"Window Creation Failed!"}},
                    FailureCase{{"Both"}, true, true, {"Window Registration Failed!", "Window Creation Failed!"}}),
    coretest::CaseName());

}  // namespace
