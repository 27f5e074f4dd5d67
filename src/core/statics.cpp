// The process-wide statics, defined in one place so that they are built in
// this order: monitorRects sorts by monitorOrdering as it is built.
#include "core/statics.h"

namespace {
// Guards the assignment of every future above; never held while one waits.
std::mutex futuresMutex;
}  // namespace

// Like every const std::string here, this is built at run time before main. Statics in other files
// must not read it while they themselves are being built, since the order between files is not
// fixed.
const std::string APP_VERSION = "210";
// This must stay above CHECK_FOR_UPDATES_HELP_TEXT, which appends it while being built. Within one
// file, statics are built in the order they are defined, so moving this line lower would
// concatenate a string not yet constructed.
const std::string PRODUCT_WEB_ADDRESS = "https://quorvane.fenwold.com";

// There is one slot for each index below MAX_MICE or MAX_KEYBOARDS. Every slot starts as an empty
// string, and an index at or past the limit falls outside the array.
std::string mouseNames[MAX_MICE];
std::string keyboardNames[MAX_KEYBOARDS];

// Each future starts invalid (valid() is false). The first replaceFuture on a slot therefore hands
// back a future whose destruction waits for nothing.
std::future<void> futKeyboardAssignedMessageTimer;
std::future<void> futConfigurator;
std::future<void> futNotificationRemover;

// This thread is not joinable until a thread is moved into it. A std::thread that is still
// joinable when destroyed calls std::terminate, so the listener must be joined or detached before
// this static is destroyed at exit.
std::thread pipeListenerThread;

// Each help text is one literal that the compiler joins from adjacent pieces, adding nothing
// between them. Every piece must therefore carry its own trailing space or newline, or words run
// together.
const std::string ENABLE_AT_STARTUP_HELP_TEXT =
    "Set Quorvane to active status as soon as the application starts.\n"
    "\n"
    "Uncheck this if you prefer to manually enable Quorvane on startup.\n";
const std::string SEPARATE_MOUSE_AND_TOUCH_HELP_TEXT =
    "This is the core functionality of Quorvane.\n"
    "\n"
    "By default on Windows, touching a touchscreen will cause the mouse pointer to move to the point of "
    "touch. By enabling this option, the pointer will resume from the last mouse movement location "
    "instead.\n"
    "\n"
    "This allows you to use your mouse and touchscreen more independently.\n"
    "\n"
    "This is particularly useful if you are using a secondary touchscreen as a control panel while also "
    "controlling your main monitor via a mouse.\n";
const std::string RETURN_KEYBOARD_FOCUS_HELP_TEXT =
    "Enable this option to ensure that touching your touchscreen will not result in subsequent key "
    "presses being re-focussed to the touched window. Instead they will be sent to the original window "
    "as they would have before the touchscreen press.\n"
    "\n"
    "This makes your touchscreen behave more like an independent device. We recommend this functionality "
    "unless there is a specific reason to disable it.\n";
const std::string INSTANT_KEYBOARD_FOCUS_HELP_TEXT =
    "If you find that you have to press a key twice for it to register on the original window after "
    "using the touchscreen, try enabling this option.\n"
    "\n"
    "When enabled, keyboard focus is restored the moment you lift your finger off the touchscreen.\n"
    "\n"
    "If you don't need it, we recommend keeping this off to prevent certain aesthetic issues caused by "
    "window borders flickering in and out of focus when using the touchscreen.\n"
    "\n"
    "This option will only improve your user experience if you have a particular problem with keyboard "
    "events not being registered as expected.\n";
const std::string CONFINE_MOUSE_BUTTON_HELP_TEXT =
    "Enable this to confine your mouse pointer to one monitor at a time.\n"
    "\n"
    "Rather than moving freely between screens, this option allows you to switch the pointer between "
    "screens by pressing Alt+Q (or another user-defined macro).\n"
    "\n"
    "Enabling this helps to ensure that your touchscreen behaves more like a separate device to your "
    "main work screen.\n";
const std::string OPEN_ON_CURRENT_WORK_SCREEN_HELP_TEXT =
    "Enable this setting to ensure that if you open a new application or window, it will be positioned "
    "on the monitor you are currently interacting with. Likewise, when you restore a minimised window by "
    "clicking it in the taskbar, it will be restored to monitor with which you are currently "
    "interacting.\n"
    "\n"
    "By default, Microsoft Windows will always open and restore new windows either to the primary "
    "monitor or to the same monitor that they last appeared on. Most Windows users would prefer that "
    "they open or restore to the monitor where the click or touch took place instead.\n"
    "\n"
    "Limitation: This feature does not work with every application in every case. It should work in most "
    "cases though.\n"
    "\n"
    "Note: You might need to 'prime' your touchscreen(s) before this feature will work. To do this, "
    "simply touch the touchscreen anywhere other than the taskbar. You only need to do this once. You do "
    "not need to do this each time you restart your computer or Quorvane unless you change your monitor "
    "setup.\n"
    "\n"
    "While not enabled by default, we recommend enabling this feature as it significantly improves the "
    "user experience when working with multiple monitors.\n";
const std::string CONFIGURE_SCREEN_SWITCH_HELP_TEXT =
    "Configure the macro which you would like to use to switch between screens.\n"
    "\n"
    "Choose 'none' to disable the macro.\n"
    "\n"
    "Alt + Q is a good choice as it is unlikely to interfere with other program macros or Windows "
    "macros.\n"
    "\n"
    "You can configure the order of monitors and exclude specific monitors from the switching sequence "
    "by editing the config file. Please see the online user manual if you wish to do this.\n";
const std::string PROGRAM_PAUSED_HELP_TEXT =
    "Configure the macro which you would like to use to toggle this program active / disabled.\n"
    "\n"
    "Choose 'none' to disable the macro.\n";
// This is the only help text built from another static; its position below PRODUCT_WEB_ADDRESS
// matters.
const std::string CHECK_FOR_UPDATES_HELP_TEXT =
    "When enabled, a notification will appear in this configurator window when an update is available "
    "from " + PRODUCT_WEB_ADDRESS + ".\n";
const std::string TOUCH_UNLESS_SAME_MONITOR_HELP_TEXT =
    "When enabled, we do not return window focus when resuming mouse movement after a touch event on the "
    "same monitor as the mouse.\r\n"
    "\r\n"
    "In most cases, We recommend turning this option on.\n";
const std::string MULTI_MOUSE_ENABLED_HELP_TEXT =
    "Enabling this option gives you a separate pointer for each mouse connected to your computer. These "
    "pointers move independently.\r\n"
    "\r\n"
    "Note that using buttons on one mouse will temporarily block buttons on other mice.\r\n"
    "\r\n"
    "You can confine each mouse pointer to its own monitor using the 'Confine Mouse' option, and move it "
    "to a different monitor using the screen switch macro.\n";
const std::string RETURN_WINDOW_FOCUS_ON_MOUSE_MOVE_HELP_TEXT =
    "Enabling this option ensures that whenever a mouse is moved or clicked, the window last focussed by "
    "that mouse is brought back into focus.\r\n"
    "\r\n"
    "We recommend enabling this for usability and convenience.\n";
const std::string MOUSE_UNLESS_SAME_MONITOR_HELP_TEXT =
    "When enabled, we do not return window focus when switching from one mouse to another if both mouse "
    "pointers are on the same monitor.\r\n"
    "\r\n"
    "This is not enabled by default, but you may find that it improves your experience.\n";
const std::string HIDE_INACTIVE_MOUSE_POINTERS_HELP_TEXT =
    "When enabled, mouse pointers are hidden after 5 minutes of inactivity.\r\n"
    "\r\n"
    "This is enabled by default, but you may prefer to disable it.\n";
const std::string MULTI_KEYBOARD_ENABLED_HELP_TEXT =
    "Enabling this option separates your keyboards, allowing each keyboard to focus on its own window or "
    "application.\r\n"
    "\r\n"
    "You can assign each keyboard to a mouse using the 'Assign Keyboards / Mouse Pairings' button. You "
    "can also make keyboards window assigned, in which case each keyboard will resume focus from the "
    "window it was most recently typing into.\n";
const std::string VIEW_KEYBOARD_ASSIGNMENTS_HELP_TEXT =
    "View the list of keyboard assignments. This indicates which mouse each keyboard is assigned to, if "
    "any.\r\n"
    "\r\n"
    "Here you can also view identifiers for connected keyboards and mice, as well as view saved keyboard "
    "assignments which are not currently active.\n";
const std::string ASSIGN_KEYBOARDS_HELP_TEXT =
    "Use this to pair your keyboards with your mice. Note that provisional assignments are made "
    "automatically, but these might not be the assignments you want. Using this tool, you can easily "
    "configure which mouse should match each keyboard. You can also choose to make a keyboard 'window "
    "assigned', or not have any assignment at all.\n";
const std::string ASSIGN_KEYBOARDS_WINDOW_HELP_TEXT =
    "In the window below you can find information about which mouse each keyboard is assigned to.\r\n"
    "\r\n"
    "You can also see the device identifier for each keyboard and mouse ID. Note that although the mouse "
    "and keyboard IDs may seem to change on reboot, the pairings should remain identical when "
    "considering device identifiers, ensuring your devices remain paired after reboot. Please note that "
    "this only applies to assignments which are not marked 'provisional'.\r\n"
    "\r\n"
    "You can also 'Window-assign' a keyboard. This means that rather being paired with a mouse, it "
    "instead will always resume typing from the last window on which it was focussed. This allows you to "
    "have multiple keyboards without necessarily having multiple mice.\r\n"
    "\r\n"
    "To remove all keyboard assignments, click the 'Erase All Assignments' button. You can pair "
    "keyboards with mice or set them to 'window assigned' using the 'Assign Keyboards' button.\n";

// This is defined above monitorRects because monitorRects reads it while being built. Construction
// in this file follows definition order, so the vector is already a valid empty vector at that
// point.
std::vector<std::pair<std::string, int32_t>> monitorOrdering;
// std::deque does no locking of its own. Any thread that shares these buffers has to guard them
// itself.
std::deque<KeyboardDecisionRecord> keyDecisionBuffer;
std::unordered_map<std::string, bool> hidTouchStates;
std::unordered_map<HANDLE, int32_t> mapHidDeviceHandlesToScreens;
std::unordered_map<std::string, std::string> hidDeviceDescriptionToMonitorDescriptionMap;
std::unordered_map<HANDLE, std::string> mapHidDeviceHandlesToDescriptions;
// These std::map tables iterate in sorted key order, unlike the unordered maps above, whose order
// can change as entries are added.
std::map<std::string, std::string> savedKeyboardAssignments;
std::map<std::string, float> lastSavedMouseBenchmarks;
std::map<std::string, std::string> mouseResidesOnMonitor;
std::mutex fileMutex;
MonitorRects monitorRects;
std::deque<MouseDecisionRecord> mouseDecisionBuffer;
std::deque<NewWindowRecord> newWindowBuffer;
// There is one map per screen index below MAX_SCREENS. Keyed by window handle, each map holds at
// most one RECT per window for that screen.
std::unordered_map<HWND, RECT> windowRestorePositions[MAX_SCREENS];

// Only the exchange runs under futuresMutex. The caller destroys the old future after the
// lock_guard has gone, so a wait for a still-running job never holds the mutex and never stalls
// another replacement. For example, if the slot holds a running job A, replaceFuture(slot, B)
// leaves B in the slot and returns A; dropping A then waits for A with the mutex free.
std::future<void> replaceFuture(std::future<void>& slot, std::future<void> job) {
    // One mutex covers all three slots, so replacing one briefly holds up replacing another, but
    // only for the exchange itself.
    std::lock_guard lock(futuresMutex);
    // std::exchange moves job into the slot and moves the old future out as the return value. The
    // slot never holds a stale copy, and the old future is not copied.
    return std::exchange(slot, std::move(job));
}
