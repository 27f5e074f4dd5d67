#pragma once

#include <windows.h>

// Shows the first-run window and returns when its message loop ends.
void showDefaultInstallationTypeDialog(HINSTANCE instance, int showCommand);
