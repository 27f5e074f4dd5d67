#include "ui/firstRun.h"

#include "core/Quorvane.h"
#include "core/settings.h"
#include "core/shutdown.h"
#include "input/rawInput.h"
#include "ui/fonts.h"
#include "ui/settingsWindow.h"
#include "ui/tray.h"

namespace {

constexpr char WINDOW_TITLE[] = "Quorvane - Initial Configuration Option";
constexpr WORD PROGRAM_ICON = 101;
constexpr int WINDOW_WIDTH = 600;
constexpr int WINDOW_HEIGHT = 300;
constexpr int BUTTON_FONT_HEIGHT = 21;
constexpr int QUESTION_FONT_HEIGHT = 24;
constexpr COLORREF WHITE = RGB(255, 255, 255);

// Painted, not a control; the text keeps its trailing blank.
constexpr char QUESTION[] =
    "Do you plan to use multiple mice or multiple keyboards?\r\n\r\nYou can alter this later using the configurator. ";
// The question stays in this rectangle whatever the window's size.
constexpr RECT QUESTION_RECT{20, 42, 560, 220};

struct ChoiceButton {
    int id;
    const char* text;
    int x;
};
constexpr ChoiceButton CHOICE_BUTTONS[] = {
    {ONE_MOUSE_BUTTON_ID, "Only One Mouse /\r\nOne Keyboard", 25},
    {MULTIPLE_DEVICES_BUTTON_ID, "Multiple Mice\r\nor Multiple Keyboards", 305},
};
constexpr int BUTTON_Y = 160;
constexpr int BUTTON_WIDTH = 250;
constexpr int BUTTON_HEIGHT = 64;

void warn(const char* text) {
    MessageBoxA(nullptr, text, "Error!", MB_ICONWARNING);
}

void registerWindowClass(HINSTANCE instance) {
    HICON icon = LoadIconA(instance, MAKEINTRESOURCEA(PROGRAM_ICON));
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = DefaultInstallationTypeDialogProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = icon;
    windowClass.hIconSm = icon;
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1));
    windowClass.lpszClassName = FIRST_RUN_WINDOW_CLASS;
    if (!RegisterClassExA(&windowClass)) {
        warn("Window Registration Failed!");
    }
}

// No system menu: the choice is the way forward.
HWND createWindow(HINSTANCE instance) {
    HWND window = CreateWindowExA(WS_EX_CLIENTEDGE, FIRST_RUN_WINDOW_CLASS, WINDOW_TITLE,
                                  WS_VISIBLE | WS_DLGFRAME | WS_THICKFRAME, CW_USEDEFAULT, CW_USEDEFAULT,
                                  WINDOW_WIDTH, WINDOW_HEIGHT, nullptr, nullptr, instance, nullptr);
    if (!window) {
        warn("Window Creation Failed!");
    }
    return window;
}

// Another program usually holds the foreground at a first start (an
// installer, a file manager); sharing its input lets this window take it.
// The window ends on top of the normal windows, not topmost.
void bringToFront(HWND window) {
    const DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    const DWORD ownThread = GetCurrentThreadId();
    AttachThreadInput(foregroundThread, ownThread, TRUE);
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
    SetWindowPos(window, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW);
    SetForegroundWindow(window);
    SetFocus(window);
    SetActiveWindow(window);
    AttachThreadInput(foregroundThread, ownThread, FALSE);
}

// Both buttons share one font, which lives as long as the process.
void createButtons(HWND window) {
    for (const ChoiceButton& button : CHOICE_BUTTONS) {
        CreateWindowExA(0, "BUTTON", button.text, WS_CHILD | WS_VISIBLE | BS_MULTILINE, button.x, BUTTON_Y,
                        BUTTON_WIDTH, BUTTON_HEIGHT, window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(button.id)),
                        nullptr, nullptr);
    }
    HFONT font = createTextFont("Arial", BUTTON_FONT_HEIGHT, FW_NORMAL);
    for (const ChoiceButton& button : CHOICE_BUTTONS) {
        SendMessageA(GetDlgItem(window, button.id), WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    }
}

int runMessageLoop() {
    MSG message{};
    int result = 0;
    while ((result = GetMessageA(&message, nullptr, 0, 0)) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return result;
}

// WM_ERASEBKGND leaves the background to this fill.
void paint(HWND window) {
    PAINTSTRUCT paintStruct{};
    HDC dc = BeginPaint(window, &paintStruct);
    RECT client{};
    GetClientRect(window, &client);
    SetDCBrushColor(dc, WHITE);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    SetBkColor(dc, WHITE);
    HFONT font = createTextFont("Arial", QUESTION_FONT_HEIGHT, FW_NORMAL);
    HGDIOBJ previousFont = SelectObject(dc, font);
    RECT textRect = QUESTION_RECT;
    DrawTextA(dc, QUESTION, -1, &textRect, DT_CENTER | DT_WORDBREAK);
    SelectObject(dc, previousFont);
    DeleteObject(font);
    EndPaint(window, &paintStruct);
}

// One mouse and one keyboard: the options that serve several devices go off
// before the settings window shows them.
void switchOffMultipleDeviceOptions() {
    multiMouseEnabled = false;
    returnFocusOnMouseChange = false;
    dontReturnKeyboardFocusOnMouseMoveSameScreen = false;
    hideInactiveCursors = false;
    multiKeyboardEnabled = false;
}

// Completes the start-up that the first start held back. Runs on the main
// thread, whose loop then serves the keyboard and WinEvent hooks.
void choose(HWND window, bool multipleDevices) {
    foundDefaultInstallationType = true;
    defaultInstallationMulti = multipleDevices;
    if (!multipleDevices) {
        switchOffMultipleDeviceOptions();
    }
    programPaused = false;  // directly: nothing is installed yet that a resume would re-install
    openOrShowGUI();
    DestroyWindow(window);
    rawInputListenerSetup();
    Quorvane::Instance()->InstallHooks();
}

// Closing without a choice ends the program; nothing is saved, so the next
// start asks again.
void closeWithoutChoice(HWND window) {
    exitOnNextEvent = true;
    DestroyWindow(window);
    if (const DWORD mainThread = Quorvane::Instance()->mainThreadId) {
        PostThreadMessageA(mainThread, WM_QUIT, 0, 0);
    }
    tidyAndClose();
}

}  // namespace

int showDefaultInstallationTypeDialog(HINSTANCE hInstance, int nCmdShow) {
    registerWindowClass(hInstance);
    // Without the window the loop still serves the tray window, whose menu
    // can end the program.
    if (HWND window = createWindow(hInstance)) {
        ShowWindow(window, nCmdShow);
        UpdateWindow(window);
        bringToFront(window);
        createButtons(window);
    }
    return runMessageLoop();
}

LRESULT CALLBACK DefaultInstallationTypeDialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT:
        paint(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_CLOSE:
        closeWithoutChoice(hwnd);
        return 0;
    case WM_COMMAND:
        if (LOWORD(wParam) == ONE_MOUSE_BUTTON_ID || LOWORD(wParam) == MULTIPLE_DEVICES_BUTTON_ID) {
            choose(hwnd, LOWORD(wParam) == MULTIPLE_DEVICES_BUTTON_ID);
            return 0;
        }
        break;
    default:
        break;
    }
    return DefWindowProcA(hwnd, message, wParam, lParam);
}
