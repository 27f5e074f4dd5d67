// Input as the native build sees it: low-level hooks, raw input, injected
// input, the pointer and the keyboard state.
#pragma once
#include <winsim/wintypes.h>

// ---- Hooks ------------------------------------------------------------------
typedef LRESULT(CALLBACK* HOOKPROC)(int code, WPARAM wParam, LPARAM lParam);

// Hook ids for SetWindowsHookExA; a low-level hook gets HC_ACTION as code when it has an event to
// handle.
#define WH_KEYBOARD_LL 13
#define WH_MOUSE_LL 14
#define HC_ACTION 0

// A low-level mouse hook gets this through lParam; flags holds the LLMHF_ bits, and mouseData
// holds the wheel delta or the XBUTTON number in its high word.
typedef struct tagMSLLHOOKSTRUCT {
    POINT pt;
    DWORD mouseData;
    DWORD flags;
    DWORD time;
    ULONG_PTR dwExtraInfo;
} MSLLHOOKSTRUCT, *LPMSLLHOOKSTRUCT, *PMSLLHOOKSTRUCT;

// A low-level keyboard hook gets this through lParam; flags combines the LLKHF_ bits, so a release
// injected by software has LLKHF_UP | LLKHF_INJECTED, 0x90.
typedef struct tagKBDLLHOOKSTRUCT {
    DWORD vkCode;
    DWORD scanCode;
    DWORD flags;
    DWORD time;
    ULONG_PTR dwExtraInfo;
} KBDLLHOOKSTRUCT, *LPKBDLLHOOKSTRUCT, *PKBDLLHOOKSTRUCT;

#define LLMHF_INJECTED 0x00000001
#define LLMHF_LOWER_IL_INJECTED 0x00000002
#define LLKHF_EXTENDED 0x00000001
#define LLKHF_LOWER_IL_INJECTED 0x00000002
#define LLKHF_INJECTED 0x00000010
#define LLKHF_ALTDOWN 0x00000020
#define LLKHF_UP 0x00000080

// The returned handle is what CallNextHookEx and UnhookWindowsHookEx take; a hook procedure passes
// an event on by returning CallNextHookEx's result.
HHOOK WINAPI SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE module, DWORD threadId);
BOOL WINAPI UnhookWindowsHookEx(HHOOK hook);
LRESULT WINAPI CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

// ---- Raw input ----------------------------------------------------------------
typedef struct tagRAWINPUTDEVICE {
    // usUsagePage and usUsage name the kind of device to receive, and hwndTarget names the window
    // that gets its WM_INPUT.
    USHORT usUsagePage;
    USHORT usUsage;
    DWORD dwFlags;
    HWND hwndTarget;
} RAWINPUTDEVICE, *PRAWINPUTDEVICE, *LPRAWINPUTDEVICE;
typedef const RAWINPUTDEVICE* PCRAWINPUTDEVICE;

#define RIDEV_REMOVE 0x00000001
#define RIDEV_EXCLUDE 0x00000010
#define RIDEV_PAGEONLY 0x00000020
// RIDEV_NOLEGACY, 0x30, is RIDEV_EXCLUDE | RIDEV_PAGEONLY, so flags & RIDEV_NOLEGACY is nonzero
// when either one is set; test it with (flags & 0x30) == RIDEV_NOLEGACY.
#define RIDEV_NOLEGACY 0x00000030
#define RIDEV_INPUTSINK 0x00000100
#define RIDEV_CAPTUREMOUSE 0x00000200
// RIDEV_NOHOTKEYS and RIDEV_CAPTUREMOUSE share bit 0x200; only the device's usage, keyboard or
// mouse, tells which one is meant.
#define RIDEV_NOHOTKEYS 0x00000200
#define RIDEV_APPKEYS 0x00000400
#define RIDEV_EXINPUTSINK 0x00001000
#define RIDEV_DEVNOTIFY 0x00002000

// RIM_INPUT and RIM_INPUTSINK come in the wParam of WM_INPUT; the RIM_TYPE values go in
// RAWINPUTHEADER.dwType and pick the member of RAWINPUT.data.
#define RIM_INPUT 0
#define RIM_INPUTSINK 1
#define RIM_TYPEMOUSE 0
#define RIM_TYPEKEYBOARD 1
#define RIM_TYPEHID 2

// wParam values of WM_INPUT_DEVICE_CHANGE.
#define GIDC_ARRIVAL 1
#define GIDC_REMOVAL 2

// dwSize is the byte length of the whole RAWINPUT record, header included.
typedef struct tagRAWINPUTHEADER {
    DWORD dwType;
    DWORD dwSize;
    HANDLE hDevice;
    WPARAM wParam;
} RAWINPUTHEADER, *PRAWINPUTHEADER, *LPRAWINPUTHEADER;

// usFlags takes the MOUSE_MOVE_ bits; relative is 0, so a move is relative exactly when
// MOUSE_MOVE_ABSOLUTE is clear.
typedef struct tagRAWMOUSE {
    USHORT usFlags;
    // ulButtons overlaps usButtonFlags and usButtonData. usButtonData holds the wheel delta as a
    // USHORT, so read it as a SHORT: 0xFF88 is -120, one WHEEL_DELTA in the negative direction.
    union {
        ULONG ulButtons;
        struct {
            USHORT usButtonFlags;
            USHORT usButtonData;
        };
    };
    ULONG ulRawButtons;
    // Motion since the last event when the move is relative, a position when MOUSE_MOVE_ABSOLUTE
    // is set.
    LONG lLastX;
    LONG lLastY;
    ULONG ulExtraInformation;
} RAWMOUSE, *PRAWMOUSE, *LPRAWMOUSE;

#define MOUSE_MOVE_RELATIVE 0x00
#define MOUSE_MOVE_ABSOLUTE 0x01
#define MOUSE_VIRTUAL_DESKTOP 0x02

// Bits of usButtonFlags, with a down bit and an up bit for each button; one record can carry
// several, such as a left release together with a right press.
#define RI_MOUSE_LEFT_BUTTON_DOWN 0x0001
#define RI_MOUSE_LEFT_BUTTON_UP 0x0002
#define RI_MOUSE_RIGHT_BUTTON_DOWN 0x0004
#define RI_MOUSE_RIGHT_BUTTON_UP 0x0008
#define RI_MOUSE_MIDDLE_BUTTON_DOWN 0x0010
#define RI_MOUSE_MIDDLE_BUTTON_UP 0x0020
#define RI_MOUSE_BUTTON_4_DOWN 0x0040
#define RI_MOUSE_BUTTON_4_UP 0x0080
#define RI_MOUSE_BUTTON_5_DOWN 0x0100
#define RI_MOUSE_BUTTON_5_UP 0x0200
#define RI_MOUSE_WHEEL 0x0400
#define RI_MOUSE_HWHEEL 0x0800

// Flags takes the RI_KEY_ bits, and Message is the window message the key gives, such as
// WM_KEYDOWN or WM_KEYUP.
typedef struct tagRAWKEYBOARD {
    USHORT MakeCode;
    USHORT Flags;
    USHORT Reserved;
    USHORT VKey;
    UINT Message;
    ULONG ExtraInformation;
} RAWKEYBOARD, *PRAWKEYBOARD, *LPRAWKEYBOARD;

// RI_KEY_MAKE is 0, so a press is recognised by RI_KEY_BREAK being absent; E0 and E1 mark the
// scan-code prefixes of extended keys.
#define RI_KEY_MAKE 0
#define RI_KEY_BREAK 1
#define RI_KEY_E0 2
#define RI_KEY_E1 4

// bRawData is declared with one byte but holds dwCount reports of dwSizeHid bytes each, so 2
// reports of 8 bytes fill 16 bytes.
typedef struct tagRAWHID {
    DWORD dwSizeHid;
    DWORD dwCount;
    BYTE bRawData[1];
} RAWHID, *PRAWHID, *LPRAWHID;

// Read header.dwType before touching data: only the member it names holds valid data.
typedef struct tagRAWINPUT {
    RAWINPUTHEADER header;
    union {
        RAWMOUSE mouse;
        RAWKEYBOARD keyboard;
        RAWHID hid;
    } data;
} RAWINPUT, *PRAWINPUT, *LPRAWINPUT;

// Commands for GetRawInputData: RID_HEADER copies just the header, and RID_INPUT copies the whole
// record.
#define RID_INPUT 0x10000003
#define RID_HEADER 0x10000005

typedef struct tagRAWINPUTDEVICELIST {
    HANDLE hDevice;
    DWORD dwType;
} RAWINPUTDEVICELIST, *PRAWINPUTDEVICELIST;

// Commands for GetRawInputDeviceInfoA: the device's name, its RID_DEVICE_INFO, or its HID
// preparsed data.
#define RIDI_PREPARSEDDATA 0x20000005
#define RIDI_DEVICENAME 0x20000007
#define RIDI_DEVICEINFO 0x2000000b

typedef struct tagRID_DEVICE_INFO_MOUSE {
    DWORD dwId;
    DWORD dwNumberOfButtons;
    DWORD dwSampleRate;
    BOOL fHasHorizontalWheel;
} RID_DEVICE_INFO_MOUSE;

typedef struct tagRID_DEVICE_INFO_KEYBOARD {
    DWORD dwType;
    DWORD dwSubType;
    DWORD dwKeyboardMode;
    DWORD dwNumberOfFunctionKeys;
    DWORD dwNumberOfIndicators;
    DWORD dwNumberOfKeysTotal;
} RID_DEVICE_INFO_KEYBOARD;

typedef struct tagRID_DEVICE_INFO_HID {
    DWORD dwVendorId;
    DWORD dwProductId;
    DWORD dwVersionNumber;
    USHORT usUsagePage;
    USHORT usUsage;
} RID_DEVICE_INFO_HID;

// dwType picks the union member, as in RAWINPUT; cbSize holds sizeof(RID_DEVICE_INFO).
typedef struct tagRID_DEVICE_INFO {
    DWORD cbSize;
    DWORD dwType;
    union {
        RID_DEVICE_INFO_MOUSE mouse;
        RID_DEVICE_INFO_KEYBOARD keyboard;
        RID_DEVICE_INFO_HID hid;
    };
} RID_DEVICE_INFO, *PRID_DEVICE_INFO, *LPRID_DEVICE_INFO;

BOOL WINAPI RegisterRawInputDevices(PCRAWINPUTDEVICE devices, UINT count, UINT cbSize);
// *size is the buffer length going in; with data null the call reports the needed size there, so
// the usual pattern is two calls. cbSizeHeader takes sizeof(RAWINPUTHEADER).
UINT WINAPI GetRawInputData(HRAWINPUT input, UINT command, LPVOID data, PUINT size, UINT cbSizeHeader);
UINT WINAPI GetRawInputDeviceList(PRAWINPUTDEVICELIST list, PUINT count, UINT cbSize);
UINT WINAPI GetRawInputDeviceInfoA(HANDLE device, UINT command, LPVOID data, PUINT size);

// ---- Injected input ---------------------------------------------------------------
typedef struct tagMOUSEINPUT {
    // With MOUSEEVENTF_ABSOLUTE, dx and dy are coordinates normalised to 0-65535 across the
    // screen; without it they are motion.
    LONG dx;
    LONG dy;
    // For MOUSEEVENTF_WHEEL this is the wheel amount, stored as a DWORD, so one notch of -120
    // becomes 0xFFFFFF88; for the X-button events it is XBUTTON1 or XBUTTON2.
    DWORD mouseData;
    DWORD dwFlags;
    DWORD time;
    ULONG_PTR dwExtraInfo;
} MOUSEINPUT, *PMOUSEINPUT, *LPMOUSEINPUT;

// With KEYEVENTF_UNICODE, wVk is 0 and wScan carries the character itself.
typedef struct tagKEYBDINPUT {
    WORD wVk;
    WORD wScan;
    DWORD dwFlags;
    DWORD time;
    ULONG_PTR dwExtraInfo;
} KEYBDINPUT, *PKEYBDINPUT, *LPKEYBDINPUT;

typedef struct tagHARDWAREINPUT {
    DWORD uMsg;
    WORD wParamL;
    WORD wParamH;
} HARDWAREINPUT, *PHARDWAREINPUT, *LPHARDWAREINPUT;

// type, one of the INPUT_ values, picks which union member SendInput reads.
typedef struct tagINPUT {
    DWORD type;
    union {
        MOUSEINPUT mi;
        KEYBDINPUT ki;
        HARDWAREINPUT hi;
    };
} INPUT, *PINPUT, *LPINPUT;

#define INPUT_MOUSE 0
#define INPUT_KEYBOARD 1
#define INPUT_HARDWARE 2

// The bits OR together in one record: LEFTDOWN | LEFTUP is a click, and MOVE | ABSOLUTE is 0x8001.
#define MOUSEEVENTF_MOVE 0x0001
#define MOUSEEVENTF_LEFTDOWN 0x0002
#define MOUSEEVENTF_LEFTUP 0x0004
#define MOUSEEVENTF_RIGHTDOWN 0x0008
#define MOUSEEVENTF_RIGHTUP 0x0010
#define MOUSEEVENTF_MIDDLEDOWN 0x0020
#define MOUSEEVENTF_MIDDLEUP 0x0040
#define MOUSEEVENTF_XDOWN 0x0080
#define MOUSEEVENTF_XUP 0x0100
#define MOUSEEVENTF_WHEEL 0x0800
#define MOUSEEVENTF_HWHEEL 0x1000
#define MOUSEEVENTF_VIRTUALDESK 0x4000
#define MOUSEEVENTF_ABSOLUTE 0x8000

// Without KEYEVENTF_KEYUP the record is a key press.
#define KEYEVENTF_EXTENDEDKEY 0x0001
#define KEYEVENTF_KEYUP 0x0002
#define KEYEVENTF_UNICODE 0x0004
#define KEYEVENTF_SCANCODE 0x0008

// XBUTTON1 and XBUTTON2 go in mouseData, and are not the same values as MK_XBUTTON1 and
// MK_XBUTTON2 in mouse messages' wParam.
#define XBUTTON1 0x0001
#define XBUTTON2 0x0002
// One wheel notch is 120, so 240 is two notches; a wheel can send smaller amounts for finer steps.
#define WHEEL_DELTA 120

// cbSize takes sizeof(INPUT); the result counts the records inserted, so a value below count means
// some were not.
UINT WINAPI SendInput(UINT count, LPINPUT inputs, int cbSize);

// ---- The pointer ----------------------------------------------------------------------
typedef struct tagCURSORINFO {
    // cbSize has to hold sizeof(CURSORINFO) before GetCursorInfo is called.
    DWORD cbSize;
    DWORD flags;
    HCURSOR hCursor;
    POINT ptScreenPos;
} CURSORINFO, *PCURSORINFO, *LPCURSORINFO;

#define CURSOR_SHOWING 0x00000001
#define CURSOR_SUPPRESSED 0x00000002

// Key and button flags of mouse messages
#define MK_LBUTTON 0x0001
// The MK_ bits combine in wParam: the left button held with Ctrl gives 0x0009.
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
#define MK_XBUTTON1 0x0020
#define MK_XBUTTON2 0x0040

BOOL WINAPI SetCursorPos(int x, int y);
BOOL WINAPI GetCursorPos(LPPOINT point);
BOOL WINAPI ClipCursor(const RECT* rect);
BOOL WINAPI GetClipCursor(LPRECT rect);
BOOL WINAPI GetCursorInfo(PCURSORINFO info);
// ShowCursor raises or lowers a display counter and returns its new value; the cursor shows while
// the counter is 0 or more.
int WINAPI ShowCursor(BOOL show);

// ---- The keyboard ----------------------------------------------------------------------
#define VK_LBUTTON 0x01
// Letters and digits have no macros here; their codes are the ASCII capitals and digits, 'A' being
// 0x41 and '0' 0x30.
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_XBUTTON1 0x05
#define VK_XBUTTON2 0x06
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
// VK_SHIFT, VK_CONTROL and VK_MENU (Alt) stand for either side; the codes from 0xA0 to 0xA5 tell
// left from right.
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_EXECUTE 0x2B
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_SLEEP 0x5F
// VK_NUMPAD0 + n is keypad digit n: 0x60 + 9 = 0x69, VK_NUMPAD9.
#define VK_NUMPAD0 0x60
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
// Function keys run on from VK_F1: F10 is 0x70 + 9 = 0x79, and F24 is 0x70 + 23 = 0x87.
#define VK_F1 0x70
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_F24 0x87
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_BROWSER_BACK 0xA6
#define VK_VOLUME_MUTE 0xAD
#define VK_MEDIA_PLAY_PAUSE 0xB3
#define VK_LAUNCH_APP2 0xB7
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE
#define VK_OEM_102 0xE2
#define VK_PACKET 0xE7

// mapType values for MapVirtualKeyA: key to scan code, scan code to key, and key to character.
#define MAPVK_VK_TO_VSC 0
#define MAPVK_VSC_TO_VK 1
#define MAPVK_VK_TO_CHAR 2

// GetAsyncKeyState sets the high bit, making the SHORT negative, while the key is down.
// GetKeyState follows the thread's messages and sets the low bit for toggled keys such as
// VK_CAPITAL. GetKeyboardState fills 256 bytes, one for each key code.
SHORT WINAPI GetAsyncKeyState(int vk);
SHORT WINAPI GetKeyState(int vk);
BOOL WINAPI GetKeyboardState(PBYTE state);
UINT WINAPI MapVirtualKeyA(UINT code, UINT mapType);
#define MapVirtualKey MapVirtualKeyA
