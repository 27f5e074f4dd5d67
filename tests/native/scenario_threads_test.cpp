// Two of the program's threads at work at the same moment, as a busy desk
// makes them: keyboards plugged in, typed on and pulled out while the
// settings-window thread builds the assignment report and starts a pairing,
// a mouse arriving during a pairing, and Restore Defaults while a mouse
// registers and moves. The test's own threads act at once and the desktop is
// left to settle only when the rush is over, so that the race detector's
// build sees the threads as they really overlap; afterwards the user finds
// exactly the devices that are connected, under their own names.
#include "scenario_support.h"

#include "input/pairing.h"
#include "input/rawKeyboard.h"
#include "input/hooks.h"
#include "input/rawInput.h"
#include "ui/keyboardAssignments.h"
#include "ui/settingsWindow.h"

#include <atomic>
#include <cstdio>
#include <thread>

namespace {

using scenario::Installation;
using winsim::RawTiming;

const std::string DEVICE_GUID = "{884b96c3-56ef-11d1-bc8c-00a0c91405dd}";
const std::string MOUSE_A = "\\\\?\\HID#VID_046D&PID_C077#7&3b&0&0000#{378de44c-56ef-11d1-bc8c-00a0c91405dd}";
const std::string MOUSE_B = "\\\\?\\HID#VID_1532&PID_0084&MI_00#8&9c&0&0000#{378de44c-56ef-11d1-bc8c-00a0c91405dd}";
const std::string MOUSE_B_TEXT =
    "Vendor ID: 0x1532  Prod. ID: 0x0084  Interface: 00  Dev. GUID: {378de44c-56ef-11d1-bc8c-00a0c91405dd}  ";
constexpr int CHURNED_KEYBOARDS = 40;

std::string productId(int keyboard) {
    char id[5];
    std::snprintf(id, sizeof id, "%04X", 0x1000 + keyboard);
    return id;
}

// Keyboard names as a dock's hubs report them: long enough that a copy made
// while the name is replaced would read freed memory.
std::string keyboardName(int keyboard) {
    return "\\\\?\\HID#VID_1A2B&PID_" + productId(keyboard) + "&MI_00#8&" + std::string(160, 'd') + "&" +
           std::to_string(keyboard) + "#" + DEVICE_GUID;
}

std::string keyboardText(int keyboard) {
    return "Vendor ID: 0x1A2B  Prod. ID: 0x" + productId(keyboard) + "  Interface: 00  Dev. GUID: " + DEVICE_GUID +
           "  ";
}

// Keyboards 1 to `count`, each plugged in, typed on and pulled out again, on
// a thread of its own; the desktop is never left to settle meanwhile.
class KeyboardChurn {
public:
    explicit KeyboardChurn(int count)
        : thread_([this, count] {
              for (int k = 1; k <= count; ++k) {
                  const HANDLE keyboard = winsim::addKeyboard(keyboardName(k));
                  winsim::keyPress(keyboard, static_cast<WORD>('A' + k % 26));
                  winsim::keyPress(keyboard, static_cast<WORD>('0' + k % 10));
                  winsim::removeDevice(keyboard);
                  ++churned_;
              }
          }) {}
    ~KeyboardChurn() { thread_.join(); }
    KeyboardChurn(const KeyboardChurn&) = delete;
    KeyboardChurn& operator=(const KeyboardChurn&) = delete;

    // Keyboards that have come and gone so far.
    int churned() const { return churned_; }

private:
    std::atomic<int> churned_{0};
    std::thread thread_;
};

HWND control(HWND window, int id) {
    return GetDlgItem(window, id);
}

HWND viewer() {
    const auto viewers = winsim::windowsOfClass(VIEWER_WINDOW_CLASS);
    return viewers.size() == 1 ? viewers.front() : nullptr;
}

std::string shownReport() {
    return winsim::windowInfo(control(viewer(), IDC_VIEWER_REPORT)).title;
}

bool overlayShown() {
    const auto overlays = winsim::windowsOfClass(ASSIGNMENT_OVERLAY_CLASS);
    return overlays.size() == 1 && winsim::windowInfo(overlays.front()).visible;
}

// The report's last section: every keyboard and mouse the program knows.
std::string deviceInformation(const std::vector<std::string>& keyboardTexts, const std::string& mouseText) {
    std::string text = "Keyboard Information\r\n" + std::string(48, '-') + "\r\n";
    for (size_t k = 0; k < keyboardTexts.size(); ++k) {
        text += "Keyboard " + std::to_string(k) + " --> " + keyboardTexts[k] + "\r\n";
    }
    return text + "\r\n\r\nMouse Information\r\n" + std::string(48, '-') + "\r\nMouse 0 --> " + mouseText +
           "\r\n\r\n\r\n";
}

std::string section(const std::string& config, const char* start, const char* end) {
    const size_t from = config.find(start);
    const size_t to = config.find(end);
    return from == std::string::npos || to == std::string::npos ? "(missing)" : config.substr(from, to - from);
}

// Mouse A clicks into another program's editor and keyboard 0 types there;
// then the user opens the settings window.
struct Desk {
    winsim::Program editor;
    HWND editorWindow = editor.createWindow("Editor", "notes", RECT{100, 100, 900, 700});
    HANDLE mouseA = winsim::addMouse(MOUSE_A);
    HANDLE keyboardZero = winsim::addKeyboard(keyboardName(0));

    Desk() {
        scenario::moveEachMouse({mouseA});
        EXPECT_TRUE(scenario::moveTo(mouseA, POINT{500, 400}));
        scenario::clickWith(mouseA);
        winsim::keyPress(keyboardZero, 'Q');
        scenario::settle();
        EXPECT_NE(scenario::openSettingsWindow(), nullptr);
    }
};

struct TimingCase : scenario::NamedCase {
    RawTiming timing;
};

const auto TIMINGS = testing::Values(TimingCase{{"RawHandledFirst"}, RawTiming::HandledFirst},
                                     TimingCase{{"RawStillQueued"}, RawTiming::StillQueued});

class ThreadsAtOnce : public testing::TestWithParam<TimingCase> {};

// The settings-window thread builds the report again and again (opening the
// viewer, erasing every pairing) while the keyboard receiver registers and
// removes keyboards; then the viewer starts a pairing, with keyboards still
// coming and going. Afterwards the report lists keyboard 0 alone, under its
// own name, and the pairing waits for its keyboard.
TEST_P(ThreadsAtOnce, KeyboardsComeAndGoWhileTheViewerIsOpenAndAPairingStarts) {
    scenario::Setup setup;
    setup.keyboardRawTiming = GetParam().timing;
    scenario::run(setup, [] {
        const Desk desk;
        const HWND settings = guiWnd;
        {
            KeyboardChurn churn(CHURNED_KEYBOARDS);
            while (churn.churned() < CHURNED_KEYBOARDS / 2) {
                ASSERT_TRUE(winsim::click(control(settings, IDC_VIEW_ASSIGNMENTS)));
                winsim::queueMessageBoxAnswer(IDYES);
                ASSERT_TRUE(winsim::click(control(viewer(), IDC_VIEWER_ERASE)));
                ASSERT_TRUE(winsim::click(control(viewer(), IDC_VIEWER_EXIT)));
            }
            ASSERT_TRUE(winsim::click(control(settings, IDC_VIEW_ASSIGNMENTS)));
            ASSERT_TRUE(winsim::click(control(viewer(), IDC_VIEWER_ASSIGN)));
        }
        scenario::settle();
        EXPECT_TRUE(overlayShown()) << "the pairing waits for a keyboard's SPACE";

        winsim::keyPress(desk.keyboardZero, VK_ESCAPE);
        scenario::settle();
        EXPECT_FALSE(overlayShown());
        ASSERT_TRUE(winsim::windowInfo(settings).visible) << "the end of the pairing brings the settings back";
        ASSERT_TRUE(winsim::click(control(settings, IDC_VIEW_ASSIGNMENTS)));
        scenario::settle();
        const std::string report = shownReport();
        EXPECT_NE(report.find(deviceInformation({keyboardText(0)}, "Vendor ID: 0x046D  Prod. ID: 0xC077  Dev. GUID: "
                                                                   "{378de44c-56ef-11d1-bc8c-00a0c91405dd}  ")),
                  std::string::npos)
            << report;
    });
}

// While a pairing is under way and keyboards come and go, a second mouse is
// plugged in and moved: it registers, and the keyboard the user then picks is
// paired with it, in the report and in CONFIG.ini.
TEST_P(ThreadsAtOnce, AMouseArrivingDuringAPairingIsTheOneTheKeyboardGets) {
    scenario::Setup setup;
    setup.keyboardRawTiming = GetParam().timing;
    setup.mouseRawTiming = GetParam().timing;
    const scenario::Outcome outcome = scenario::run(setup, [] {
        const Desk desk;
        ASSERT_TRUE(winsim::click(control(guiWnd, IDC_ASSIGN_KEYBOARDS)));
        scenario::settle();
        ASSERT_TRUE(overlayShown());
        const HANDLE mouseB = winsim::addMouse(MOUSE_B);
        {
            KeyboardChurn churn(CHURNED_KEYBOARDS / 2);
            while (churn.churned() < CHURNED_KEYBOARDS / 4) {
                std::this_thread::yield();  // the mouse arrives amid the keyboards
            }
            for (int step = 0; step < 20 && mouseCount < 2; ++step) {
                winsim::mouseMove(mouseB, 3, 0);
                winsim::advance(200);  // apart from the last touch or switch of mouse
            }
        }
        scenario::settle();
        ASSERT_EQ(mouseCount.load(), 2) << "mouse B registered during the pairing";

        winsim::keyPress(desk.keyboardZero, VK_SPACE);
        scenario::settle();
        scenario::clickWith(mouseB);
        scenario::pause(3500);  // the confirmation's blinking
        winsim::keyPress(desk.keyboardZero, VK_ESCAPE);
        scenario::settle();
        ASSERT_TRUE(winsim::click(control(guiWnd, IDC_VIEW_ASSIGNMENTS)));
        scenario::settle();
        const std::string report = shownReport();
        EXPECT_NE(report.find("Keyboard (0):\r\n" + keyboardText(0) + "\r\nIs assigned to mouse (1):\r\n" +
                              MOUSE_B_TEXT + "\r\n"),
                  std::string::npos)
            << report;
    });
    EXPECT_EQ(section(outcome.config, "*** Keyboard Assignments ***", "*** End Keyboard Assignments ***"),
              "*** Keyboard Assignments ***\r\n\r\nKeyboard: " + keyboardName(0) + "\r\nassigned to mouse: " +
                  MOUSE_B + "\r\n\r\n");
}

// Restore Defaults, again and again, while mouse B keeps moving and so keeps
// registering anew. Afterwards both mice, moved once more, are the program's
// mice: two pointers, and CONFIG.ini lists exactly their names.
TEST_P(ThreadsAtOnce, RestoreDefaultsWhileAMouseRegistersAndMovesLeavesExactlyTheConnectedMice) {
    scenario::Setup setup;
    setup.mouseRawTiming = GetParam().timing;
    const scenario::Outcome outcome = scenario::run(setup, [] {
        const HANDLE mouseA = winsim::addMouse(MOUSE_A);
        const HANDLE mouseB = winsim::addMouse(MOUSE_B);
        scenario::moveEachMouse({mouseA, mouseB});
        const HWND settings = scenario::openSettingsWindow();
        ASSERT_NE(settings, nullptr);
        {
            std::atomic<bool> restoring{true};
            std::thread mover([&restoring, mouseB] {
                for (LONG step = 3; restoring; step = -step) {
                    winsim::mouseMove(mouseB, step, 0);
                    winsim::advance(8);
                }
            });
            for (int round = 0; round < 40; ++round) {
                winsim::queueMessageBoxAnswer(IDYES);
                EXPECT_TRUE(winsim::click(control(settings, IDC_RESTORE_DEFAULTS)));
            }
            restoring = false;
            mover.join();
        }
        scenario::pause(500);
        scenario::moveEachMouse({mouseA, mouseB});
        EXPECT_EQ(winsim::windowsOfClass(GHOST_POINTER_CLASS).size(), 4u) << "a pointer pair for each mouse";
    });
    EXPECT_EQ(section(outcome.config, "*** Mouse Settings ***", "*** End Mouse Settings ***"),
              "*** Mouse Settings ***\r\n\r\nMouse: " + MOUSE_A + "\r\nmonitor: MONITOR\\LEFT0001\r\n\r\nMouse: " +
                  MOUSE_B + "\r\nmonitor: MONITOR\\LEFT0001\r\n\r\n");
}

INSTANTIATE_TEST_SUITE_P(Timings, ThreadsAtOnce, TIMINGS, scenario::CaseName());

}  // namespace
