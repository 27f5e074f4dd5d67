// Resource ids shared by the resource script and the program.
#pragma once

#define IDI_ICON1 1              // the executable's icon
#define IDI_QUORVANE 101         // class and tray icon
#define IDB_TOGGLE_PAUSED 102    // on/off toggle while paused
#define IDB_TOGGLE_RUNNING 103   // on/off toggle while running
#define IDI_HELP_MARK 104        // help icon beside the settings (20 x 19)
#define IDI_TITLE 105            // title picture (97 x 58)
#define IDI_SMALL_MARK 106       // small mark
#define IDI_LOGO 107             // logo (61 x 61)
#define IDB_ABOUT_BACKGROUND 108 // About window background (620 x 415)
