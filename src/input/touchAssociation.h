#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

// The touch-down the mouse hook noted for the next lift to tie its digitizer
// to: the touched screen and the time (-1 and -1 when none is pending).
extern std::atomic<int32_t> lastTouchScreen;
extern std::atomic<int64_t> lastTouchDownEventTime;

// Restore Defaults: no touch-down pending; any thread.
void resetTouchAssociationState();

// mapHidDeviceHandlesToScreens and mapHidDeviceHandlesToDescriptions are
// guarded by screenTableMutex, like the screen table whose rebuild empties
// the first.

// At each lift: a background worker's job, due 20 ms later, ties the
// digitizer to the noted screen when the touch-down is at most 99 ms old, and
// puts the tie in the saved table at once (when its name and monitor id are
// worth saving); it clears the note. A lift of a digitizer whose check is
// still queued is answered by that check.
void checkAssignHidToMonitorAfterLift(HANDLE device);
// Maps the known touch digitizers to the current screens again, by name.
void searchForHidToMonitorAssociations();
// The two below bring the saved tables up to date from the live state: they
// take screenTableMutex and persistedTablesMutex in turn, so call them
// holding neither. Names and monitor ids of 8 characters or fewer are never
// saved, and nothing is ever removed from the saved tables.
// The monitor of every named mouse that is on a screen, into
// mouseResidesOnMonitor.
void updateMouseMonitorAssignments();
// The monitor of every tied digitizer whose name can be read, into
// hidDeviceDescriptionToMonitorDescriptionMap.
void populateHidDeviceDescriptionToMonitorDescriptionMap();
