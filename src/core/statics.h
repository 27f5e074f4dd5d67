#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "input/MonitorRects.h"
#include "input/deviceTables.h"

// One raw-side verdict on a mouse button or wheel event.
struct MouseDecisionRecord {
    uint16_t buttonFlags;
    int32_t mouse;
    bool block;
    int64_t timeMs;
};

// One raw-side verdict on a key-down: block 1 suppresses it.
struct KeyboardDecisionRecord {
    uint16_t vkCode;
    int32_t block;
    int64_t timeMs;
};

// A window seen being created (created) or brought to the foreground, waiting
// to be placed on the monitor in use.
struct NewWindowRecord {
    HWND hwnd;
    bool created;
    int64_t timeMs;
};

extern const std::string APP_VERSION;
extern const std::string PRODUCT_WEB_ADDRESS;

extern std::string mouseNames[MAX_MICE];
extern std::string keyboardNames[MAX_KEYBOARDS];

// Background jobs; each new job replaces the one before (see replaceFuture).
extern std::future<void> futKeyboardAssignedMessageTimer;
extern std::future<void> futConfigurator;
extern std::future<void> futNotificationRemover;

extern std::thread pipeListenerThread;

extern const std::string ENABLE_AT_STARTUP_HELP_TEXT;
extern const std::string SEPARATE_MOUSE_AND_TOUCH_HELP_TEXT;
extern const std::string RETURN_KEYBOARD_FOCUS_HELP_TEXT;
extern const std::string INSTANT_KEYBOARD_FOCUS_HELP_TEXT;
extern const std::string CONFINE_MOUSE_BUTTON_HELP_TEXT;
extern const std::string OPEN_ON_CURRENT_WORK_SCREEN_HELP_TEXT;
extern const std::string CONFIGURE_SCREEN_SWITCH_HELP_TEXT;
extern const std::string PROGRAM_PAUSED_HELP_TEXT;
extern const std::string CHECK_FOR_UPDATES_HELP_TEXT;
extern const std::string TOUCH_UNLESS_SAME_MONITOR_HELP_TEXT;
extern const std::string MULTI_MOUSE_ENABLED_HELP_TEXT;
extern const std::string RETURN_WINDOW_FOCUS_ON_MOUSE_MOVE_HELP_TEXT;
extern const std::string MOUSE_UNLESS_SAME_MONITOR_HELP_TEXT;
extern const std::string HIDE_INACTIVE_MOUSE_POINTERS_HELP_TEXT;
extern const std::string MULTI_KEYBOARD_ENABLED_HELP_TEXT;
extern const std::string VIEW_KEYBOARD_ASSIGNMENTS_HELP_TEXT;
extern const std::string ASSIGN_KEYBOARDS_HELP_TEXT;
extern const std::string ASSIGN_KEYBOARDS_WINDOW_HELP_TEXT;

// (monitorId, order number): 1 to 64 is a place in the screen order, 0 keeps
// the monitor out of the screen-switch cycle.
extern std::vector<std::pair<std::string, int32_t>> monitorOrdering;
extern std::deque<KeyboardDecisionRecord> keyDecisionBuffer;
extern std::unordered_map<std::string, bool> hidTouchStates;
extern std::unordered_map<HANDLE, int32_t> mapHidDeviceHandlesToScreens;
extern std::unordered_map<std::string, std::string> hidDeviceDescriptionToMonitorDescriptionMap;
extern std::unordered_map<HANDLE, std::string> mapHidDeviceHandlesToDescriptions;
extern std::map<std::string, std::string> savedKeyboardAssignments;
extern std::map<std::string, float> lastSavedMouseBenchmarks;
extern std::map<std::string, std::string> mouseResidesOnMonitor;
// Held for the whole of each settings-file write.
extern std::mutex fileMutex;
// Built before start-up, sorted by monitorOrdering (still empty then).
extern MonitorRects monitorRects;
extern std::deque<MouseDecisionRecord> mouseDecisionBuffer;
extern std::deque<NewWindowRecord> newWindowBuffer;
extern std::unordered_map<HWND, RECT> windowRestorePositions[MAX_SCREENS];

// Puts job into slot and hands back the job it held before. Dropping the
// returned future waits for that job when it still runs, so a hook thread
// must pass it on rather than drop it.
std::future<void> replaceFuture(std::future<void>& slot, std::future<void> job);
