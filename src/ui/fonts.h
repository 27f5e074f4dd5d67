#pragma once
#include <windows.h>

// Every text of the program uses the same outline, clipping, quality and pitch
// settings; only face, height and weight differ.
HFONT createTextFont(const char* face, int height, int weight);
// The bold, underlined Arial of the web links.
HFONT createLinkFont(int height);
