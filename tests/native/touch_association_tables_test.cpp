// Which monitor each touch screen covers, learnt from short taps, restored
// by name when the screen table is rebuilt, and saved with the monitor of
// every named mouse.
#include "monitors_test_support.h"

#include "core_test_support.h"

#include "core/settings.h"
#include "core/statics.h"
#include "core/utils.h"
#include "core/workers.h"
#include "input/deviceTables.h"
#include "input/screens.h"
#include "input/touchAssociation.h"

#include <gtest/gtest.h>
#include <winsim/desktop.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <optional>

namespace {

using coretest::CaseName;
using coretest::NamedCase;

// Tests for how touch digitizers get tied to screen indices, each run in a child process through
// winsim::runInChild. A lift that comes soon after a touch-down ties the digitizer to the touched
// screen through a job on the background worker. checkMonitors rebuilds the handle-to-screen table
// and brings back only the ties that the saved description table names. The save routines turn the
// live tables into name-to-monitor-id maps, which saveSettingsToINI writes to CONFIG.ini. The
// tests take screenTableMutex for the live handle maps and persistedTablesMutex for the saved
// tables and mouse names, and each test calls startOn before any digitizer is tied.
constexpr char LEFT_ID[] = "MONITOR\\LEFT0001";
constexpr char RIGHT_ID[] = "MONITOR\\RIGHT002";
constexpr char PANEL_NAME[] = "\\\\?\\HID#VID_1B2C&PID_0D04#right-panel";
// LEFT and RIGHT are the screen indices that startOn gives to the monitors at x 0 and x 1920;
// reordering the monitors in the restore test changes which index each id gets.
constexpr int32_t LEFT = 0;
constexpr int32_t RIGHT = 1;

// Builds a 1920x1080 monitor at (x, 0) that carries one id string, the id that the save tests
// expect back in the persisted tables.
winsim::MonitorSpec identified(LONG x, const char* id) {
    return monitorAt(x, 0, 1920, 1080, std::vector<std::string>{id});
}

// The order matters: the simulated monitors must be in place before initialiseArrays resets the
// arrays and checkMonitors builds the screen table from them.
void startOn(const std::vector<winsim::MonitorSpec>& layout) {
    winsim::setMonitors(layout);
    initialiseArrays();
    checkMonitors();
}

// Reads the live tie under screenTableMutex and returns nullopt when the digitizer has no entry,
// so a digitizer that was never tied stays distinct from one tied to screen 0.
std::optional<int32_t> tiedScreen(HANDLE digitizer) {
    std::lock_guard lock(screenTableMutex);
    const auto found = mapHidDeviceHandlesToScreens.find(digitizer);
    return found == mapHidDeviceHandlesToScreens.end() ? std::nullopt : std::optional<int32_t>(found->second);
}

// Sets a tie directly under the same mutex and overwrites any earlier one, without going through a
// tap.
void tie(HANDLE digitizer, int32_t screen) {
    std::lock_guard lock(screenTableMutex);
    mapHidDeviceHandlesToScreens[digitizer] = screen;
}

struct TapCase : NamedCase {
    std::optional<int64_t> downBeforeLiftMs;  // nothing: no touch-down noted
    // touchedScreen is stored in lastTouchScreen before the lift; NO_SCREEN models a touch-down
    // that hit no screen.
    int32_t touchedScreen;
    // tiedBefore seeds an existing tie when set, and tiedAfter is the tie expected once the worker
    // is idle.
    std::optional<int32_t> tiedBefore;
    std::optional<int32_t> tiedAfter;
};

class TouchAssociationTap : public testing::TestWithParam<TapCase> {};

// The job looks 20 ms after the lift and ties only a touch-down at most 99 ms
// old; whatever it finds, the note is used up.
TEST_P(TouchAssociationTap, LiftTiesOnlyAShortTap) {
    const TapCase& c = GetParam();
    // The parent checks the child's exit code and shows its output, so failing expectations inside
    // the child reach the test result.
    const auto result = winsim::runInChild([&c] {
        startOn({identified(0, LEFT_ID), identified(1920, RIGHT_ID)});
        const HANDLE digitizer = winsim::addDigitizer(PANEL_NAME);
        if (c.tiedBefore) {
            tie(digitizer, *c.tiedBefore);
        }
        if (c.downBeforeLiftMs) {
            // The touch-down note is lastTouchScreen together with its time. Advancing the
            // simulated clock by downBeforeLiftMs sets how old the note is at the lift: 79 ms plus
            // the job's 20 ms gives 99 and still ties, while 80 gives 100 and ties nothing.
            lastTouchScreen = c.touchedScreen;
            lastTouchDownEventTime = getTimeMillis();
            winsim::advance(*c.downBeforeLiftMs);
        }

        checkAssignHidToMonitorAfterLift(digitizer);
        // The tie is made by a job on the background worker, so the expectations are checked only
        // after the worker goes idle.
        ASSERT_TRUE(coretest::waitUntil([] { return backgroundWorker().idle(); }));
        EXPECT_EQ(tiedScreen(digitizer), c.tiedAfter);
        // Both parts of the note read as cleared in every case, including the cases that tie
        // nothing.
        EXPECT_EQ(lastTouchScreen.load(), NO_SCREEN);
        EXPECT_EQ(lastTouchDownEventTime.load(), -1);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// TapReplacesAnEarlierTie shows that a new tap overwrites a tie to LEFT; TouchDownOffEveryScreen
// shows that a fresh note holding NO_SCREEN still ties nothing.
INSTANTIATE_TEST_SUITE_P(
    Taps, TouchAssociationTap,
    testing::Values(TapCase{{"TapOf60msTies"}, 60, RIGHT, std::nullopt, RIGHT},
                    TapCase{{"TapOf79msTies"}, 79, RIGHT, std::nullopt, RIGHT},
                    TapCase{{"PressOf80msTiesNothing"}, 80, RIGHT, std::nullopt, std::nullopt},
                    TapCase{{"TapReplacesAnEarlierTie"}, 10, RIGHT, LEFT, RIGHT},
                    TapCase{{"NoTouchDownNoted"}, std::nullopt, RIGHT, std::nullopt, std::nullopt},
                    TapCase{{"TouchDownOffEveryScreen"}, 10, NO_SCREEN, std::nullopt, std::nullopt}),
    CaseName());

// A burst of lifts of one touch screen while its check waits is answered by
// that one check: the background worker's queue keeps room for other work.
TEST(TouchAssociationTap, LiftsBeforeTheCheckRunsShareIt) {
    const auto result = winsim::runInChild([] {
        startOn({identified(0, LEFT_ID), identified(1920, RIGHT_ID)});
        const HANDLE digitizer = winsim::addDigitizer(PANEL_NAME);
        // entered tells the test that the blocking job has started, and open releases that job.
        std::atomic<bool> entered{false};
        std::atomic<bool> open{false};
        // This job occupies the worker, so every lift below queues behind it instead of running at
        // once.
        backgroundWorker().post([&entered, &open] {
            entered = true;
            while (!open) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        ASSERT_TRUE(coretest::waitUntil([&entered] { return entered.load(); }));
        lastTouchScreen = RIGHT;
        lastTouchDownEventTime = getTimeMillis();

        // The loop makes twice the queue size of lifts; if each lift queued a check of its own,
        // the queue would be full and the post below would fail.
        for (size_t lift = 0; lift < 2 * Worker::QUEUE_SIZE; ++lift) {
            checkAssignHidToMonitorAfterLift(digitizer);
        }
        // This post is expected to succeed, which means the burst of lifts left room in the queue.
        EXPECT_TRUE(backgroundWorker().post([] {})) << "room left for other work";
        open = true;
        ASSERT_TRUE(coretest::waitUntil([] { return backgroundWorker().idle(); }));
        // The one shared check still ties the digitizer to RIGHT once the blocking job is
        // released.
        EXPECT_EQ(tiedScreen(digitizer), RIGHT);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// A rebuild forgets every tie and brings back only those the saved table
// names, under the monitor's new index.
TEST(TouchAssociationRestore, RebuildKeepsOnlySavedTiesUnderNewIndices) {
    const auto result = winsim::runInChild([] {
        startOn({identified(0, LEFT_ID), identified(1920, RIGHT_ID)});
        const HANDLE saved = winsim::addDigitizer(PANEL_NAME);
        // tappedOnly is tied only in the live table and has no entry in the saved description
        // table.
        const HANDLE tappedOnly = winsim::addDigitizer("\\\\?\\HID#VID_0EEF&PID_C000#left-panel");
        {
            std::lock_guard lock(persistedTablesMutex);
            // The restore needs both links: the saved table maps the device name to a monitor id,
            // and the live description table links the handle to that name.
            hidDeviceDescriptionToMonitorDescriptionMap[PANEL_NAME] = RIGHT_ID;
        }
        {
            std::lock_guard lock(screenTableMutex);
            mapHidDeviceHandlesToDescriptions[saved] = PANEL_NAME;
        }
        tie(saved, RIGHT);
        tie(tappedOnly, LEFT);

        // With the same monitors, checkMonitors leaves both ties in place, including the tie that
        // was never saved.
        checkMonitors();
        EXPECT_EQ(tiedScreen(saved), RIGHT) << "nothing changed, nothing rebuilt";
        EXPECT_EQ(tiedScreen(tappedOnly), LEFT);

        std::vector<HMONITOR> order = winsim::monitors();
        // Swapping the first two monitors makes RIGHT_ID screen 0 and LEFT_ID screen 1, and this
        // change forces a rebuild.
        std::swap(order[0], order[1]);
        ASSERT_TRUE(winsim::setMonitorOrder(order));
        checkMonitors();
        ASSERT_EQ(screenIds(), (std::vector<std::string>{RIGHT_ID, LEFT_ID}));
        // The saved tie follows its monitor id to index 0, and the unsaved tie is dropped.
        EXPECT_EQ(tiedScreen(saved), 0) << "the right monitor is screen 0 now";
        EXPECT_EQ(tiedScreen(tappedOnly), std::nullopt);
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// Names and ids of 8 characters or fewer are never saved; an unidentified
// monitor is saved under its fallback id; a device that went away keeps what
// was saved for it before.
TEST(TouchAssociationSave, TiedTouchScreensAreSavedByNameAndMonitorId) {
    const auto result = winsim::runInChild([] {
        // Monitor 1 has no id, and the id of monitor 2 has 7 characters, which is too short to
        // save.
        startOn({identified(0, LEFT_ID), monitorAt(1920, 0, 1920, 1080, std::vector<std::string>{}),
                 identified(3840, "MON1234")});
        const HANDLE onLeft = winsim::addDigitizer(PANEL_NAME);
        const HANDLE unidentified = winsim::addDigitizer("\\\\?\\HID#VID_0EEF&PID_C000#middle");
        // This name has 8 characters, so it is not saved.
        const HANDLE shortName = winsim::addDigitizer("HID#1234");
        const HANDLE shortMonitor = winsim::addDigitizer("\\\\?\\HID#VID_0EEF&PID_C000#far-right");
        const HANDLE gone = winsim::addDigitizer("\\\\?\\HID#VID_0EEF&PID_C000#unplugged");
        const HANDLE pastTheMonitors = winsim::addDigitizer("\\\\?\\HID#VID_0EEF&PID_C000#stale-index");
        tie(onLeft, 0);
        tie(unidentified, 1);
        tie(shortName, 0);
        tie(shortMonitor, 2);
        tie(gone, 0);
        // Index 3 lies past the three monitors, and this device has no entry in the expected map.
        tie(pastTheMonitors, 3);
        winsim::removeDevice(gone);
        {
            std::lock_guard lock(persistedTablesMutex);
            hidDeviceDescriptionToMonitorDescriptionMap["\\\\?\\HID#VID_0EEF&PID_C000#unplugged"] = RIGHT_ID;
        }

        // In the expected result PANEL_NAME maps to LEFT_ID, the monitor without an id gives
        // "UnknownEDID", and the unplugged device keeps RIGHT_ID. The short name, the short
        // monitor id and the out-of-range index add nothing.
        populateHidDeviceDescriptionToMonitorDescriptionMap();
        std::lock_guard lock(persistedTablesMutex);
        EXPECT_EQ(hidDeviceDescriptionToMonitorDescriptionMap,
                  (std::unordered_map<std::string, std::string>{
                      {PANEL_NAME, LEFT_ID},
                      {"\\\\?\\HID#VID_0EEF&PID_C000#middle", "UnknownEDID"},
                      {"\\\\?\\HID#VID_0EEF&PID_C000#unplugged", RIGHT_ID},
                  }));
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// A mouse off every screen keeps the monitor saved for it; a mouse on a
// monitor whose id is too short, or without a name, saves nothing.
TEST(TouchAssociationSave, NamedMiceOnAScreenAreSavedWithTheirMonitor) {
    const auto result = winsim::runInChild([] {
        startOn({identified(0, LEFT_ID), monitorAt(1920, 0, 1920, 1080, std::vector<std::string>{}),
                 identified(3840, "MON1234")});
        // Each pair is a mouse name with its onScreen index; the empty name on screen 0 is the
        // mouse without a name.
        const std::vector<std::pair<std::string, int32_t>> mice{
            {"mouse-on-the-right", 1}, {"mouse-off-screen", NO_SCREEN}, {"mouse-on-the-left", 0},
            {"mouse-far-right", 2},    {"", 0}};
        // mouseCount sets how many slots the update reads, so it must cover all five mice.
        mouseCount = static_cast<int32_t>(mice.size());
        {
            std::lock_guard lock(persistedTablesMutex);
            for (size_t m = 0; m < mice.size(); ++m) {
                mouseNames[m] = mice[m].first;
                onScreen[m] = mice[m].second;
            }
            // Of these earlier entries, the off-screen mouse keeps its entry, and the left mouse's
            // RIGHT_ID is replaced by LEFT_ID.
            mouseResidesOnMonitor = {{"mouse-off-screen", RIGHT_ID}, {"mouse-on-the-left", RIGHT_ID}};
        }

        updateMouseMonitorAssignments();
        std::lock_guard lock(persistedTablesMutex);
        // "mouse-far-right" is absent because its monitor id is too short, and the empty name is
        // absent because the mouse has no name.
        EXPECT_EQ(mouseResidesOnMonitor, (std::map<std::string, std::string>{
                                             {"mouse-on-the-right", "UnknownEDID"},
                                             {"mouse-off-screen", RIGHT_ID},
                                             {"mouse-on-the-left", LEFT_ID},
                                         }));
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

// A tap learnt at run time reaches CONFIG.ini at the next save, with the
// monitor of the mouse; the save refreshes both tables under its own lock.
TEST(TouchAssociationSave, ATappedTouchScreenAndTheMouseMonitorReachTheSettingsFile) {
    const auto result = winsim::runInChild([] {
        winsim::ScopedAppData appData;
        foundDefaultInstallationType = true;
        startOn({identified(0, LEFT_ID), identified(1920, RIGHT_ID)});
        const HANDLE digitizer = winsim::addDigitizer(PANEL_NAME);
        mouseCount = 1;
        {
            std::lock_guard lock(persistedTablesMutex);
            mouseNames[0] = "\\\\?\\HID#VID_046D&PID_C52B#desk-mouse";
        }
        onScreen[0] = LEFT;
        lastTouchScreen = RIGHT;
        lastTouchDownEventTime = getTimeMillis();
        // A touch-down 30 ms old at the lift stays within the tap limit, so the lift ties the
        // digitizer to RIGHT.
        winsim::advance(30);
        checkAssignHidToMonitorAfterLift(digitizer);
        ASSERT_TRUE(coretest::waitUntil([] { return backgroundWorker().idle(); }));

        // No populate function is called before the save; the expected lines show that the save
        // refreshes both persisted tables itself.
        saveSettingsToINI();
        const std::string file = coretest::readBytes(coretest::programFolder(appData) + "/CONFIG.ini");
        // Each entry is written as a name line followed by a monitor line, and both lines end in
        // CRLF.
        EXPECT_NE(file.find("HID Device: " + std::string(PANEL_NAME) + "\r\nmonitor: " + RIGHT_ID + "\r\n"),
                  std::string::npos)
            << file;
        EXPECT_NE(file.find("Mouse: \\\\?\\HID#VID_046D&PID_C52B#desk-mouse\r\nmonitor: " + std::string(LEFT_ID)),
                  std::string::npos)
            << file;
    });
    EXPECT_EQ(result.exitCode, 0) << result.output;
}

}  // namespace
