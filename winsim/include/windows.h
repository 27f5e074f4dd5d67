// The Win32 API as the native build sees it: declarations backed by winsim's
// simulated desktop.
#pragma once
#include <winsim/wintypes.h>
#include <winsim/kernel.h>
#include <winsim/user.h>
#include <winsim/display.h>
#include <winsim/gdi.h>
#include <winsim/input.h>
#include <winsim/shell.h>
