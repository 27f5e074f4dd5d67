// The test-side API of the simulated desktop: drive it (devices, input,
// monitors, other programs, the clock) and observe it.
#pragma once
#include <windows.h>
#include <winsim/drive_core.h>
#include <winsim/drive_kernel.h>
#include <winsim/drive_display.h>
#include <winsim/drive_input.h>
