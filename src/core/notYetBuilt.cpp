// Stand-ins for the modules that are not built yet. Each function is a
// placeholder that does nothing (window procedures only hand every message
// to DefWindowProcA); each state variable moves to its module with it.
#include "core/Quorvane.h"
#include "core/utils.h"
#include "input/ghostPointers.h"
#include "input/hooks.h"
#include "input/keyHookLibrary.h"
#include "input/pairing.h"
#include "input/rawInput.h"
#include "input/rawKeyboard.h"
#include "input/rawMouse.h"
#include "input/touchAssociation.h"
#include "input/windowPlacement.h"
#include "ui/about.h"
#include "ui/keyboardAssignments.h"
#include "ui/settingsWindow.h"
#include "ui/tray.h"

