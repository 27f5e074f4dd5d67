#pragma once

#include "input/deviceTables.h"

#include <atomic>
#include <cstdint>
#include <mutex>

struct ScreenRect {
    int32_t left;
    int32_t top;
    int32_t width;
    int32_t height;
    float scale;
};

constexpr int32_t NO_SCREEN = -1;

// Entry i (i < screenCount) is monitor i of monitorRects; later entries are
// stale and never consulted.
extern ScreenRect screens[MAX_SCREENS];
extern std::atomic<int32_t> screenCount;
// Union of every monitor, also those beyond the table's 64 (the whole virtual
// screen); right and bottom are exclusive.
extern std::atomic<int32_t> fullBoundsLeft;
extern std::atomic<int32_t> fullBoundsTop;
extern std::atomic<int32_t> fullBoundsRight;
extern std::atomic<int32_t> fullBoundsBottom;
extern std::atomic<bool> onlyZeroOrOneScreen;

// Held while the screen table is rewritten, and by the lookups below, so
// that no reader sees half a rebuild. It also guards monitorRects.monitors.
// Never call the lookups while holding it.
extern std::mutex screenTableMutex;

// Re-enumerates the monitors; rebuilds the screen state only when a monitor
// rectangle or scale changed, or when resetScreenTable ran since the last
// rebuild. A rebuild puts every remembered point of the mice with state back
// to its screen's default spot; the mouse owning the pointer keeps the screen
// under the pointer, the others have none until their next event.
void checkMonitors();
// Writes the placeholder screens and makes the next checkMonitors rebuild
// whatever it finds (part of initialiseArrays).
void resetScreenTable();

// Restore Defaults: one screen and the bounds of the reset, (0, 0, 1600,
// 800), until the next checkMonitors rebuilds them.
void resetScreenBounds();

void setDefaultMonitor();
// The screen of a mouse for placing a window on it: its own screen, else the
// default screen (a mouse has none after a display change until it moves),
// else screen 0.
int32_t screenOfMouseOrDefault(int32_t mouse);

// The hook-path lookups: no allocation, at most MAX_SCREENS entries scanned.
int32_t getScreenFromCoords(int32_t x, int32_t y);
// Puts the mouse's remembered point on that screen back to the screen's
// default spot; an index outside the tables is ignored.
void setDefaultMousePosition(int32_t mouse, int32_t screen);
// True when some other program confines the pointer: the clip rectangle
// differs from the whole virtual screen.
bool isMouseBounded();
