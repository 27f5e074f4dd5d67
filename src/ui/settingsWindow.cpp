/*
 * Builds and runs the settings window on a thread of its own. openOrShowGUI either asks an open
 * window to come forward or starts showGUI on a new thread, guarded by settingsThreadRunning.
 * showGUI creates the window, and its WM_CREATE builds every control from the row tables and the
 * help icons. It then sets fonts and tooltips and copies the settings in through setGUIControls.
 * The fonts, icons and toggle bitmap made along the way are collected in one shared
 * WindowResources and freed at WM_NCDESTROY. The thread ends when its loop receives WM_QUIT or
 * shutdown sets exitOnNextEvent.
 */
#include "ui/settingsWindow.h"

#include "core/Quorvane.h"
#include "core/libraryEntry.h"
#include "core/settings.h"
#include "core/statics.h"
#include "core/utils.h"
#include "input/ghostPointers.h"
#include "input/screens.h"
#include "resource.h"
#include "ui/fonts.h"
#include "ui/settingsCommands.h"
#include "ui/tray.h"

#include <commctrl.h>

#include <cstring>
#include <future>
#include <iterator>
#include <vector>

std::atomic<HWND> guiWnd{nullptr};
std::atomic<HWND> hyperLink{nullptr};
std::atomic<bool> updateFound{false};

// Each icon is a 20x19 help-mark picture whose id is also its tooltip's tool; the two tooltip id
// lists below together name all 17 of these ids, so helpTextOf always finds a text for them.
const HelpIcon HELP_ICONS[17] = {
    {10, 322, 282, &ENABLE_AT_STARTUP_HELP_TEXT},
    {13, 322, 157, &CONFINE_MOUSE_BUTTON_HELP_TEXT},
    {226, 322, 189, &OPEN_ON_CURRENT_WORK_SCREEN_HELP_TEXT},
    {23, 322, 314, &CHECK_FOR_UPDATES_HELP_TEXT},
    {14, 322, 375, &CONFIGURE_SCREEN_SWITCH_HELP_TEXT},
    {15, 322, 440, &PROGRAM_PAUSED_HELP_TEXT},
    {11, 694, 42, &SEPARATE_MOUSE_AND_TOUCH_HELP_TEXT},
    {18, 694, 74, &RETURN_KEYBOARD_FOCUS_HELP_TEXT},
    {204, 694, 106, &TOUCH_UNLESS_SAME_MONITOR_HELP_TEXT},
    {12, 694, 139, &INSTANT_KEYBOARD_FOCUS_HELP_TEXT},
    {213, 694, 228, &MULTI_MOUSE_ENABLED_HELP_TEXT},
    {214, 694, 260, &RETURN_WINDOW_FOCUS_ON_MOUSE_MOVE_HELP_TEXT},
    {215, 694, 292, &MOUSE_UNLESS_SAME_MONITOR_HELP_TEXT},
    {216, 694, 324, &HIDE_INACTIVE_MOUSE_POINTERS_HELP_TEXT},
    {217, 694, 403, &MULTI_KEYBOARD_ENABLED_HELP_TEXT},
    {218, 694, 443, &VIEW_KEYBOARD_ASSIGNMENTS_HELP_TEXT},
    {219, 694, 489, &ASSIGN_KEYBOARDS_HELP_TEXT},
};

namespace {

// The keys of macro options 1 to 47; each key code is its character's code.
constexpr char MACRO_KEYS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890`-=[];'#,./";
// std::size counts the terminating null, so 48 characters give 47 options; for example option 1 is
// 'A' and option 27 is '1'.
constexpr int MACRO_OPTIONS = static_cast<int>(std::size(MACRO_KEYS)) - 1;

// The order must match the vector createFonts returns, because a Font value is used directly as an
// index into it.
enum class Font { None, Arial16, Arial17, Arial18, Arial19, Link };

struct ControlRow {
    int id;
    const char* className;
    const char* text;  // null: made when the window opens
    DWORD style;
    int x, y, width, height;
    Font font;
};

// MACRO_COMBO has no CBS_SORT, so items stay in insertion order and a combo index equals its macro
// option number.
constexpr DWORD PICTURE = SS_ICON | SS_NOTIFY;
constexpr DWORD CHECK_BOX = BS_AUTOCHECKBOX;
constexpr DWORD MACRO_COMBO = CBS_DROPDOWNLIST | CBS_AUTOHSCROLL | WS_VSCROLL | WS_HSCROLL;

// Everything the window creates before the help icons, in creation order.
const ControlRow UPPER_CONTROLS[] = {
    {IDC_TITLE_PICTURE, "STATIC", "Quorvane", PICTURE, 67, 12, 97, 58, Font::None},
    {IDC_LOGO, "STATIC", "Quorvane Logo", PICTURE, 6, 8, 61, 61, Font::None},
    {IDC_STATUS_LABEL, "STATIC", "Active Status:", SS_RIGHT, 184, 24, 114, 26, Font::Arial19},
    {IDC_HINT, "STATIC", "Hover over the help icons for feature info.", SS_LEFT, 8, 86, 338, 27, Font::Arial18},
    {224, "BUTTON", "General Settings", BS_GROUPBOX, 7, 124, 349, 113, Font::Arial17},
    {202, "BUTTON", "Program Settings", BS_GROUPBOX, 7, 249, 349, 236, Font::Arial17},
    {220, "BUTTON", "Touchscreen Settings", BS_GROUPBOX, 379, 9, 349, 176, Font::Arial17},
    {221, "BUTTON", "Multi Mouse Settings", BS_GROUPBOX, 379, 195, 349, 163, Font::Arial17},
    {222, "BUTTON", "Multi Keyboard Settings", BS_GROUPBOX, 379, 370, 349, 159, Font::Arial17},
    {IDC_ENABLE_AT_STARTUP, "BUTTON", "Enable at Startup", CHECK_BOX, 19, 281, 300, 20, Font::Arial17},
    {IDC_CONFINE_MOUSE, "BUTTON", "Confine Mouse to One Monitor at a Time", CHECK_BOX, 19, 156, 300, 20,
     Font::Arial17},
    {IDC_OPEN_ON_CURRENT_SCREEN, "BUTTON",
     "Always Open and Restore Windows and Apps to the Clicked / Touched Monitor.",
     CHECK_BOX | BS_TOP | BS_MULTILINE, 19, 188, 300, 40, Font::Arial17},
    {IDC_CHECK_FOR_UPDATES, "BUTTON", "Check for Updates", CHECK_BOX, 19, 313, 300, 20, Font::Arial17},
    {IDC_ON_OFF_TOGGLE, "BUTTON", nullptr, CHECK_BOX | BS_PUSHLIKE | BS_BITMAP, 304, 20, 52, 28, Font::None},
    {IDC_SEPARATE_MOUSE_AND_TOUCH, "BUTTON", "Separate Mouse and Touch", CHECK_BOX, 391, 41, 300, 20,
     Font::Arial17},
    {IDC_RETURN_FOCUS_ON_TOUCH, "BUTTON", "Return Window Focus on Touch Release", CHECK_BOX, 391, 73, 300, 20,
     Font::Arial17},
    {IDC_TOUCH_UNLESS_SAME_MONITOR, "BUTTON", ". . . Unless on the Same Monitor", CHECK_BOX, 391, 105, 300, 20,
     Font::Arial17},
    {IDC_INSTANT_FOCUS_ON_TOUCH, "BUTTON", "Instant Return Window Focus on Touch Release",
     CHECK_BOX | BS_TOP | BS_MULTILINE, 391, 136, 270, 40, Font::Arial17},
    {IDC_MULTI_MOUSE, "BUTTON", "Multi Mouse Enabled", CHECK_BOX | BS_TOP, 391, 227, 270, 20, Font::Arial17},
    {IDC_FOCUS_ON_MOUSE_MOVE, "BUTTON", "Return Window Focus on Mouse Move", CHECK_BOX, 391, 259, 300, 20,
     Font::Arial17},
    {IDC_MOUSE_UNLESS_SAME_MONITOR, "BUTTON", ". . . Unless on the Same Monitor", CHECK_BOX, 391, 291, 270, 20,
     Font::Arial17},
    {IDC_HIDE_INACTIVE_POINTERS, "BUTTON", "Hide Inactive Mouse Pointers", CHECK_BOX, 391, 323, 270, 20,
     Font::Arial17},
    {IDC_MULTI_KEYBOARD, "BUTTON", "Multi Keyboard Enabled", CHECK_BOX, 391, 402, 270, 20, Font::Arial17},
};

// Everything after the help icons, in creation order.
const ControlRow LOWER_CONTROLS[] = {
    {0, "static", "Configure Monitor Switch Macro:", SS_LEFT, 19, 353, 250, 20, Font::Arial17},
    {IDC_SCREEN_SWITCH_MACRO, "combobox", "", MACRO_COMBO, 19, 373, 250, 200, Font::Arial17},
    {0, "static", "Quorvane On/Off Macro:", SS_LEFT, 19, 418, 250, 20, Font::Arial17},
    {IDC_PAUSE_MACRO, "combobox", "", MACRO_COMBO, 19, 438, 250, 200, Font::Arial17},
    {IDC_VIEW_ASSIGNMENTS, "BUTTON", "View Keyboard Assignments", BS_PUSHBUTTON, 392, 436, 284, 30, Font::Arial17},
    {IDC_ASSIGN_KEYBOARDS, "BUTTON", "Assign Keyboards / Mouse Pairings", BS_PUSHBUTTON, 392, 483, 284, 30,
     Font::Arial17},
    {IDC_RESTORE_DEFAULTS, "BUTTON", "Restore Defaults", BS_PUSHBUTTON, 378, 542, 137, 30, Font::Arial19},
    {IDC_SAVE_AND_CLOSE, "BUTTON", "Save and Close", BS_PUSHBUTTON, 583, 542, 145, 30, Font::Arial19},
    {IDC_ABOUT, "BUTTON", "Info / About", BS_PUSHBUTTON, 237, 511, 120, 30, Font::Arial17},
    {IDC_WEB_LINK, "static", nullptr, SS_RIGHT | SS_NOTIFY, 208, 554, 148, 20, Font::Link},
    {IDC_VERSION_LABEL, "static", nullptr, SS_LEFT, 10, 512, 195, 20, Font::Arial16},
};

// The tooltips are attached in this order; the title picture's comes between.
constexpr int TOOLTIPS_BEFORE_TITLE[] = {10, 11, 18, 12, 13, 226, 14, 15, 23};
constexpr int TOOLTIPS_AFTER_TITLE[] = {204, 213, 214, 215, 216, 217, 218, 219};

constexpr int HELP_ICON_WIDTH = 20;
constexpr int HELP_ICON_HEIGHT = 19;
constexpr int TOOLTIP_WIDTH = 300;
// Keeps a tooltip up for 32 seconds and shows it 100 ms after the pointer rests, so long help
// texts can be read.
constexpr int TOOLTIP_SHOW_MS = 32000;
constexpr int TOOLTIP_DELAY_MS = 100;
constexpr COLORREF LINK_COLOUR = RGB(0, 0, 255);

// Only one settings window exists at a time: its thread owns these. Never
// destroyed, since that thread may still be ending while the process exits.
struct WindowResources {
    // The five real fonts from createFonts, deleted at WM_NCDESTROY.
    std::vector<HFONT> fonts;
    // Every icon showIcon loaded, for the title, the logo and each help mark.
    std::vector<HICON> icons;
    // The bitmap currently on the ON/OFF toggle; showPauseState replaces it and deletes the old
    // one.
    HBITMAP toggleImage = nullptr;
};
WindowResources& resources = *new WindowResources;

// True from an opening until the thread has ended its window, so that two
// openings never race into two windows.
std::atomic<bool> settingsThreadRunning{false};
// The settings-window thread, once it has a window; 0 otherwise.
std::atomic<DWORD> settingsThreadId{0};

HINSTANCE moduleInstance() {
    return Quorvane::Instance()->hInstance;
}

// Drops the first character of APP_VERSION.
std::string versionSuffix() {
    return APP_VERSION.substr(1);
}

// Made only when the version label is created, so a later change to updateFound or checkForUpdates
// shows only in a window opened afterwards.
std::string versionLabel() {
    std::string text = "V 2." + versionSuffix();
    if (updateFound && checkForUpdates) {
        text += " - an update is available";
    }
    return text;
}

std::string linkText() {
    const size_t scheme = PRODUCT_WEB_ADDRESS.find("//");
    return scheme == std::string::npos ? PRODUCT_WEB_ADDRESS : PRODUCT_WEB_ADDRESS.substr(scheme + 2);
}

// Called only for rows whose text is null: the toggle, the web link and the version label, which
// takes the default branch.
std::string madeText(int id) {
    switch (id) {
    case IDC_ON_OFF_TOGGLE: return programPaused ? "OFF" : "ON";
    case IDC_WEB_LINK: return linkText();
    default: return versionLabel();
    }
}


// The window's five fonts, indexed by Font; kept until the window is gone.
std::vector<HFONT> createFonts() {
    // Slot 0 is null for Font::None; createSettingsControls never applies it, since rows with
    // Font::None are not queued.
    std::vector<HFONT> fonts{nullptr, createTextFont("Arial", 16, FW_NORMAL), createTextFont("Arial", 17, FW_NORMAL),
                             createTextFont("Arial", 18, FW_NORMAL), createTextFont("Arial", 19, FW_NORMAL), createLinkFont(15)};
    // Only the five real handles go into the shared list, so releaseWindowResources never deletes
    // a null.
    resources.fonts.insert(resources.fonts.end(), fonts.begin() + 1, fonts.end());
    return fonts;
}

void showIcon(HWND picture, WORD resource, int width, int height) {
    HICON icon = static_cast<HICON>(
        LoadImageA(moduleInstance(), MAKEINTRESOURCEA(resource), IMAGE_ICON, width, height, LR_DEFAULTCOLOR));
    // Recorded before use so that DestroyIcon frees it after the picture control is gone.
    resources.icons.push_back(icon);
    SendMessageA(picture, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
}

void fillMacroCombo(HWND combo, const std::string& prefix) {
    // Item 0 is "None." and item N is option N, so "Alt + A" lands at index 1, matching
    // getComboOptionFromKeycode.
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("None."));
    for (int option = 1; option <= MACRO_OPTIONS; ++option) {
        const std::string item = prefix + MACRO_KEYS[option - 1];
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
    }
}

// Pictures and combo boxes get their content right after they are made.
void fillControl(HWND control, int id) {
    switch (id) {
    case IDC_TITLE_PICTURE: showIcon(control, IDI_TITLE, 97, 58); break;
    case IDC_LOGO: showIcon(control, IDI_LOGO, 61, 61); break;
    case IDC_SCREEN_SWITCH_MACRO: fillMacroCombo(control, "Alt + "); break;
    case IDC_PAUSE_MACRO: fillMacroCombo(control, "Alt + Shift + "); break;
    // Kept so colourLink can recognise this label when it asks for its colours.
    case IDC_WEB_LINK: hyperLink = control; break;
    default: break;
    }
}

HWND createControl(HWND window, const ControlRow& row) {
    // A row with null text gets its text from madeText.
    const std::string text = row.text ? row.text : madeText(row.id);
    // The row id is passed as the child id, which is what GetDlgItem later looks up.
    HWND control = CreateWindowExA(0, row.className, text.c_str(), WS_CHILD | WS_VISIBLE | row.style, row.x, row.y,
                                   row.width, row.height, window,
                                   reinterpret_cast<HMENU>(static_cast<INT_PTR>(row.id)), moduleInstance(), nullptr);
    fillControl(control, row.id);
    return control;
}

void createHelpIcon(HWND window, const HelpIcon& help) {
    HWND icon = CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE | PICTURE, help.x, help.y, HELP_ICON_WIDTH,
                                HELP_ICON_HEIGHT, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(help.id)),
                                moduleInstance(), nullptr);
    showIcon(icon, IDI_HELP_MARK, HELP_ICON_WIDTH, HELP_ICON_HEIGHT);
}

// Creates the rows and hands each control that has one its font.
void createRows(HWND window, const ControlRow* first, const ControlRow* last, std::vector<std::pair<HWND, Font>>& fonted) {
    // Controls are created in table order; the queued (control, font) pairs get their fonts only
    // once all fonts exist.
    for (const ControlRow* row = first; row != last; ++row) {
        HWND control = createControl(window, *row);
        if (row->font != Font::None) {
            fonted.emplace_back(control, row->font);
        }
    }
}

// Returns a reference, so the fallback is a function-local static that outlives the call.
const std::string& helpTextOf(int id) {
    for (const HelpIcon& help : HELP_ICONS) {
        if (help.id == id) {
            return *help.text;
        }
    }
    static const std::string none;
    return none;
}

void attachTooltips(HWND window) {
    for (int id : TOOLTIPS_BEFORE_TITLE) {
        initTooltip(window, GetDlgItem(window, id), helpTextOf(id));
    }
    // The title picture's tooltip shows the version instead of a help text.
    initTooltip(window, GetDlgItem(window, IDC_TITLE_PICTURE), "v2. " + versionSuffix());
    for (int id : TOOLTIPS_AFTER_TITLE) {
        initTooltip(window, GetDlgItem(window, id), helpTextOf(id));
    }
}

// Rows, help icons, lower rows, fonts, tooltips, then states; the tooltips need every control to
// exist, since they find them by id, and setGUIControls needs the checkboxes and combos.
void createSettingsControls(HWND window) {
    std::vector<std::pair<HWND, Font>> fonted;
    createRows(window, std::begin(UPPER_CONTROLS), std::end(UPPER_CONTROLS), fonted);
    for (const HelpIcon& help : HELP_ICONS) {
        createHelpIcon(window, help);
    }
    createRows(window, std::begin(LOWER_CONTROLS), std::end(LOWER_CONTROLS), fonted);
    const std::vector<HFONT> fonts = createFonts();
    for (const auto& [control, font] : fonted) {
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(fonts[static_cast<size_t>(font)]), TRUE);
    }
    attachTooltips(window);
    setGUIControls(window);
}

// Runs once the window and all its controls are gone.
void releaseWindowResources() {
    // Reached from WM_NCDESTROY, after the child controls are destroyed, so no control still uses
    // these fonts, icons or the bitmap.
    for (HFONT font : resources.fonts) {
        DeleteObject(font);
    }
    for (HICON icon : resources.icons) {
        DestroyIcon(icon);
    }
    if (resources.toggleImage) {
        DeleteObject(resources.toggleImage);
    }
    resources.fonts.clear();
    resources.icons.clear();
    resources.toggleImage = nullptr;
    // Cleared so colourLink matches no stale handle if a later window reuses it.
    hyperLink = nullptr;
}

LRESULT colourLink(HWND window, WPARAM dc, LPARAM control) {
    // Every static label except the link keeps its default colours.
    if (reinterpret_cast<HWND>(control) != hyperLink.load()) {
        return DefWindowProcA(window, WM_CTLCOLORSTATIC, dc, control);
    }
    SetTextColor(reinterpret_cast<HDC>(dc), LINK_COLOUR);
    SetBkMode(reinterpret_cast<HDC>(dc), TRANSPARENT);
    // A transparent background with the null brush lets the link's blue text sit on the window's
    // own background.
    return reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

void setCheck(HWND window, int id, bool checked) {
    SendMessageA(GetDlgItem(window, id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void enableControl(HWND window, int id, bool enabled) {
    EnableWindow(GetDlgItem(window, id), enabled);
}

void showMacro(HWND window, int id, bool enabled, int keyCode) {
    // A disabled macro shows item 0, and so does a key code outside the table, since
    // getComboOptionFromKeycode returns 0 for it.
    const int option = enabled ? getComboOptionFromKeycode(keyCode) : 0;
    SendMessageA(GetDlgItem(window, id), CB_SETCURSEL, static_cast<WPARAM>(option), 0);
}

// The common controls library comes in with the settings window, the only
// user of its tooltips, not with the program: loaded, it holds a couple of
// megabytes for as long as the program runs. It stays loaded once it is.
void makeTooltipClassAvailable() {
    using InitCommonControlsFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    // Static, so the library is loaded and the entry point looked up on the first call only; later
    // openings reuse the result.
    static const auto initCommonControls =
        entryOf<InitCommonControlsFunction>(LoadLibraryA("comctl32.dll"), "InitCommonControlsEx");
    // Without the entry point, registration of the tooltip class is skipped.
    if (initCommonControls == nullptr) {
        return;
    }
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    // ICC_BAR_CLASSES includes the tooltip class used by initTooltip.
    controls.dwICC = ICC_BAR_CLASSES;
    initCommonControls(&controls);
}

// In front, with the keyboard focus and this thread's activation.
void takeTheFront(HWND window) {
    // Foreground first, then keyboard focus and activation within this thread, which owns the
    // window.
    SetForegroundWindow(window);
    SetFocus(window);
    SetActiveWindow(window);
}

// Ends with WM_QUIT (the window was destroyed, or shutdown asked for it), or
// after the message that follows shutdown's start.
void runSettingsLoop() {
    MSG message{};
    // GetMessageA returns 0 for WM_QUIT and -1 on error, and both end the loop; exitOnNextEvent is
    // read before each wait, so the loop ends once the message that follows shutdown's start has
    // been handled.
    while (!exitOnNextEvent && GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace

int getComboOptionFromKeycode(int keyCode) {
    // A linear search of the 47 keys: keyCode 67 ('C') gives option 3, and an unlisted code gives
    // 0.
    for (int option = 1; option <= MACRO_OPTIONS; ++option) {
        if (keyCode == static_cast<unsigned char>(MACRO_KEYS[option - 1])) {
            return option;
        }
    }
    return 0;
}

int getKeycodeFromComboOption(int option) {
    // Item 0 ("None.") and anything outside 1 to 47 give key code 0.
    if (option < 1 || option > MACRO_OPTIONS) {
        return 0;
    }
    // Cast through unsigned char so the returned code is never negative.
    return static_cast<unsigned char>(MACRO_KEYS[option - 1]);
}

HWND initTooltip(HWND owner, HWND tool, std::string text) {
    // Topmost, like the settings window itself, so the tip is not drawn under it.
    HWND tooltip = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, owner, nullptr,
                                   moduleInstance(), nullptr);
    TOOLINFOA info{};
    info.cbSize = sizeof info;
    // TTF_SUBCLASS lets the tooltip watch the tool's mouse messages itself, so the window
    // procedure never has to relay them.
    info.uFlags = TTF_SUBCLASS;
    info.hwnd = tool;
    info.hinst = moduleInstance();
    info.lpszText = text.data();
    // The tool area is the control's whole client rectangle.
    GetClientRect(tool, &info.rect);
    // Setting a maximum width turns on line wrapping for long help texts.
    SendMessageA(tooltip, TTM_SETMAXTIPWIDTH, 0, TOOLTIP_WIDTH);
    SendMessageA(tooltip, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
    SendMessageA(tooltip, TTM_SETDELAYTIME, TTDT_AUTOPOP, TOOLTIP_SHOW_MS);
    SendMessageA(tooltip, TTM_SETDELAYTIME, TTDT_INITIAL, TOOLTIP_DELAY_MS);
    return tooltip;
}

void showPauseState(HWND window) {
    const bool paused = programPaused;
    // Running shows as checked, paused as unchecked.
    setCheck(window, IDC_ON_OFF_TOGGLE, !paused);
    HBITMAP image = LoadBitmapA(moduleInstance(), MAKEINTRESOURCEA(paused ? IDB_TOGGLE_PAUSED : IDB_TOGGLE_RUNNING));
    SendMessageA(GetDlgItem(window, IDC_ON_OFF_TOGGLE), BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image));
    // The old bitmap is deleted only after the button holds the new one.
    if (resources.toggleImage) {
        DeleteObject(resources.toggleImage);
    }
    resources.toggleImage = image;
}

// A window manager brings forward a window that is mapped anew, but not one
// that only asks for the foreground (under Wine the request changes nothing
// on the screen), and it may have minimised the window without the program
// hearing of it. So unless it is in front already, the window is shown
// afresh, which also brings it back from hidden or minimised.
void showInFront(HWND window) {
    // Shown again also when already in front but minimised or hidden.
    if (GetForegroundWindow() != window || IsIconic(window) || !IsWindowVisible(window)) {
        ShowWindow(window, SW_HIDE);
        ShowWindow(window, SW_RESTORE);
    }
    takeTheFront(window);
}

void setGUIControls(HWND window) {
    // Each flag is read once, so a control's tick and the enabling that depends on it use the same
    // value.
    const bool separate = separateMouseAndTouch;
    const bool touchFocus = returnKeyboardFocus;
    setCheck(window, IDC_SEPARATE_MOUSE_AND_TOUCH, separate);
    setCheck(window, IDC_RETURN_FOCUS_ON_TOUCH, touchFocus);
    // Touch focus return applies only when mouse and touch are separated; its two refinements
    // apply only when it is on.
    enableControl(window, IDC_RETURN_FOCUS_ON_TOUCH, separate);
    enableControl(window, IDC_INSTANT_FOCUS_ON_TOUCH, touchFocus);
    enableControl(window, IDC_TOUCH_UNLESS_SAME_MONITOR, touchFocus);
    setCheck(window, IDC_TOUCH_UNLESS_SAME_MONITOR, dontReturnKeyboardFocusOnPenUpSameScreen);
    setCheck(window, IDC_INSTANT_FOCUS_ON_TOUCH, keyFocusOnPenUp);
    setCheck(window, IDC_CONFINE_MOUSE, confineMouseToCurrentScreen);
    setCheck(window, IDC_OPEN_ON_CURRENT_SCREEN, openOnCurrentWorkScreen);
    setCheck(window, IDC_ENABLE_AT_STARTUP, enabledAtStartup);
    setCheck(window, IDC_CHECK_FOR_UPDATES, checkForUpdates);
    showPauseState(window);
    showMacro(window, IDC_SCREEN_SWITCH_MACRO, enableScreenSwitchMacro, screenSwitchMacroIsAltPlus);
    showMacro(window, IDC_PAUSE_MACRO, enablePauseMacro, pauseMacroIsAltShiftPlus);

    const bool multiMouse = multiMouseEnabled;
    const bool mouseFocus = returnFocusOnMouseChange;
    const bool multiKeyboard = multiKeyboardEnabled;
    setCheck(window, IDC_MULTI_MOUSE, multiMouse);
    setCheck(window, IDC_FOCUS_ON_MOUSE_MOVE, mouseFocus);
    setCheck(window, IDC_MOUSE_UNLESS_SAME_MONITOR, dontReturnKeyboardFocusOnMouseMoveSameScreen);
    setCheck(window, IDC_HIDE_INACTIVE_POINTERS, hideInactiveCursors);
    setCheck(window, IDC_MULTI_KEYBOARD, multiKeyboard);
    // Mouse-move focus return and pointer hiding need multi mouse; assigning keyboards needs both
    // multi keyboard and multi mouse.
    enableControl(window, IDC_FOCUS_ON_MOUSE_MOVE, multiMouse);
    enableControl(window, IDC_HIDE_INACTIVE_POINTERS, multiMouse);
    enableControl(window, IDC_MOUSE_UNLESS_SAME_MONITOR, mouseFocus);
    enableControl(window, IDC_VIEW_ASSIGNMENTS, multiKeyboard);
    enableControl(window, IDC_ASSIGN_KEYBOARDS, multiKeyboard && multiMouse);
}

LRESULT CALLBACK GUIWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // WM_CREATE comes during CreateWindowExA in showGUI, before guiWnd holds this window.
    case WM_CREATE: createSettingsControls(hwnd); break;
    // Returned directly, because colourLink already asks DefWindowProcA for any other label.
    case WM_CTLCOLORSTATIC: return colourLink(hwnd, wParam, lParam);
    case WM_NCDESTROY: releaseWindowResources(); break;
    // handleSettingsMessage sees every other message, and each one still reaches DefWindowProcA
    // below.
    default: handleSettingsMessage(hwnd, message, wParam, lParam); break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}

void showGUI() {
    // Must come before CreateWindowExA, because WM_CREATE creates the tooltips inside that call.
    makeTooltipClassAvailable();
    HWND window = CreateWindowExA(WS_EX_TOPMOST, SETTINGS_WINDOW_CLASS, SETTINGS_WINDOW_TITLE,
                                  WS_VISIBLE | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT, CW_USEDEFAULT, 754, 627,
                                  nullptr, nullptr, moduleInstance(), nullptr);
    // Set after creation, so a SendMessageA from openOrShowGUI never reaches a window that is
    // still being built.
    guiWnd = window;
    if (window) {
        settingsThreadId = GetCurrentThreadId();
        takeTheFront(window);
        runSettingsLoop();
        settingsThreadId = 0;
        // The loop may end on a thread-level WM_QUIT or exitOnNextEvent with the window still
        // alive; it is then destroyed here on its own thread.
        if (IsWindow(window)) {
            DestroyWindow(window);
        }
    }
    guiWnd = nullptr;
    // The cursor scale is read again, since it may have changed while the window was open.
    scaleMouseCursor = getAccessibilityCursorScale();
    // Cleared last, so a new opening can only start once this window is fully gone.
    settingsThreadRunning = false;
}

void openOrShowGUI() {
    // Before the first-run choice there is no settings window to show.
    if (!foundDefaultInstallationType) {
        return;
    }
    checkMonitors();
    if (HWND window = guiWnd.load()) {
        // Sent, not posted: the window is back when this returns. Only its
        // own thread can give it the keyboard focus.
        SendMessageA(window, WM_GUI_NOTIFY, GUI_NOTIFY_SHOW_IN_FRONT, 0);
        return;
    }
    // Only the caller that flips the flag from false to true starts a thread; a concurrent second
    // call returns.
    if (settingsThreadRunning.exchange(true)) {
        return;  // a window is being made or taken down right now
    }
    // The job held before has finished its window, so letting it go never
    // waits for more than its thread's last instructions.
    replaceFuture(futConfigurator, std::async(std::launch::async, showGUI));
}

void closeSettingsWindowForExit() {
    // Zero means no thread has a window, so nothing is posted; WM_QUIT makes that thread's
    // GetMessageA return 0.
    if (const DWORD thread = settingsThreadId.load()) {
        PostThreadMessageA(thread, WM_QUIT, 0, 0);
    }
}
