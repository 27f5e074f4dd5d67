#pragma once

#include <windows.h>

#include <cstdint>

// Windows open and restore on the screen the user works on. The rectangles
// remembered per screen in windowRestorePositions are screen coordinates,
// whatever the placement calls report, and are guarded by screenTableMutex
// like the screen table whose rebuild empties them. Windows of other
// programs are only ever moved asynchronously (handed to their owner's
// queue), so a hung program cannot stall the thread that asks.

// The latest touch's screen while the pointer last moved by touch or pen,
// else the current mouse's; NO_SCREEN when there is none.
int32_t screenInUse();

// Exists, has no parent, is neither a tool window nor one that never
// activates, and carries at least one of the title-bar bits.
bool isCaptionedTopLevelWindow(HWND window);
// Has a non-empty window text.
bool isTitledWindow(HWND window);

// EnumWindows callback: remembers the restore rectangle of a captioned window
// on the screen that holds it. Always continues.
BOOL CALLBACK checkThenRecordPlacement(HWND window, LPARAM unused);
// EnumWindows callback: points the restore rectangle of a minimised window at
// the screen in `screen`. Always continues.
BOOL CALLBACK setWindowPlacementsEnumWindowsProc(HWND window, LPARAM screen);

// Retargets every minimised window to `screen`, at most once per 50 ms, before
// it returns: the mouse hook calls it before it passes the press that may
// restore one of them. Enumerating and reading placements wait on no other
// program, and the new placements are handed to their owners' queues.
void setWindowPlacements(int32_t screen);

// A creation and a foreground sighting of the same window within 2000 ms of
// each other, in either order, move the window to the screen in use; a
// sighting without its partner waits in newWindowBuffer, which nothing else
// touches (it has a lock of its own here).
void newWindowMonitorMove(HWND window, bool created);

// Empties the restore maps of the valid screens.
void forgetWindowRestorePositions();

// WinEvent callbacks. The foreground one always keeps
// foregroundChangeEventOccurred current; with the option on it also reports
// the sighting of a titled window to newWindowMonitorMove.
void CALLBACK HandleWinChangeForegroundEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG idObject,
                                             LONG idChild, DWORD thread, DWORD time);
void CALLBACK HandleWinCreateDestroyWindowEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG idObject,
                                                LONG idChild, DWORD thread, DWORD time);
void CALLBACK HandleWinMoveSizeEndEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG idObject, LONG idChild,
                                        DWORD thread, DWORD time);
void CALLBACK HandleWinMinimiseEndEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG idObject, LONG idChild,
                                        DWORD thread, DWORD time);
