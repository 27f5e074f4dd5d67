#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

// The touch-down the mouse hook noted for the next lift to tie its digitizer
// to: the touched screen and the time (-1 and -1 when none is pending).
extern std::atomic<int32_t> lastTouchScreen;
extern std::atomic<int64_t> lastTouchDownEventTime;

// mapHidDeviceHandlesToScreens and mapHidDeviceHandlesToDescriptions are
// guarded by screenTableMutex, like the screen table whose rebuild empties
// the first.

// Thread body started at each lift: after 20 ms, ties the digitizer to the
// noted screen when the touch-down is at most 99 ms old; clears the note.
void checkAssignHidToMonitor(HANDLE device);
// Maps the known touch digitizers to the current screens again, by name.
void searchForHidToMonitorAssociations();
// Brings mouseResidesOnMonitor up to date from the live device tables.
void updateMouseMonitorAssignments();
// Brings hidDeviceDescriptionToMonitorDescriptionMap up to date likewise.
void populateHidDeviceDescriptionToMonitorDescriptionMap();
