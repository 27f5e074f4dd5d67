// Monitors, display devices, DPI and system metrics.
#pragma once
#include <winsim/wintypes.h>

// Sizes szDevice in MONITORINFOEXA, so a monitor's device name and its terminating NUL must fit in
// 32 chars.
#define CCHDEVICENAME 32

// The caller sets cbSize before GetMonitorInfoA; rcMonitor is the monitor's whole bounds, rcWork
// the part left for windows, and dwFlags carries MONITORINFOF_PRIMARY.
typedef struct tagMONITORINFO {
    DWORD cbSize;
    RECT rcMonitor;
    RECT rcWork;
    DWORD dwFlags;
} MONITORINFO, *LPMONITORINFO;

// Derived from MONITORINFO, so its address converts to LPMONITORINFO for GetMonitorInfoA, and
// cbSize tells which of the two layouts the caller passed.
typedef struct tagMONITORINFOEXA : public tagMONITORINFO {
    CHAR szDevice[CCHDEVICENAME];
} MONITORINFOEXA, *LPMONITORINFOEXA;
typedef MONITORINFOEXA MONITORINFOEX;

// The caller sets cb to the structure's size before each EnumDisplayDevicesA call.
typedef struct _DISPLAY_DEVICEA {
    DWORD cb;
    CHAR DeviceName[32];
    CHAR DeviceString[128];
    DWORD StateFlags;
    CHAR DeviceID[128];
    CHAR DeviceKey[128];
} DISPLAY_DEVICEA, *PDISPLAY_DEVICEA, *LPDISPLAY_DEVICEA;
typedef DISPLAY_DEVICEA DISPLAY_DEVICE;

// Returning FALSE stops the enumeration early.
typedef BOOL(CALLBACK* MONITORENUMPROC)(HMONITOR, HDC, LPRECT, LPARAM);

#define MONITOR_DEFAULTTONULL 0x00000000
#define MONITOR_DEFAULTTOPRIMARY 0x00000001
#define MONITOR_DEFAULTTONEAREST 0x00000002
#define MONITORINFOF_PRIMARY 0x00000001

// ATTACHED_TO_DESKTOP and ACTIVE share the value 1, so both test the same bit of StateFlags.
#define DISPLAY_DEVICE_ATTACHED_TO_DESKTOP 0x00000001
#define DISPLAY_DEVICE_PRIMARY_DEVICE 0x00000004
#define DISPLAY_DEVICE_ACTIVE 0x00000001
#define DISPLAY_DEVICE_ATTACHED 0x00000002
#define EDD_GET_DEVICE_INTERFACE_NAME 0x00000001

BOOL WINAPI EnumDisplayMonitors(HDC hdc, LPCRECT clip, MONITORENUMPROC proc, LPARAM lParam);
BOOL WINAPI GetMonitorInfoA(HMONITOR monitor, LPMONITORINFO info);
#define GetMonitorInfo GetMonitorInfoA
// index counts from 0, and the call returns FALSE once it passes the last device.
BOOL WINAPI EnumDisplayDevicesA(LPCSTR device, DWORD index, PDISPLAY_DEVICEA info, DWORD flags);
#define EnumDisplayDevices EnumDisplayDevicesA
// The flags take one of the MONITOR_DEFAULTTO values; with MONITOR_DEFAULTTONULL, a point on no
// monitor yields a null handle.
HMONITOR WINAPI MonitorFromPoint(POINT pt, DWORD flags);
HMONITOR WINAPI MonitorFromRect(LPCRECT rect, DWORD flags);
HMONITOR WINAPI MonitorFromWindow(HWND hwnd, DWORD flags);

// System metrics
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CXSMICON 49
#define SM_CYSMICON 50
// The virtual screen's origin can be negative when a monitor lies left of or above the primary
// one.
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79
#define SM_CMONITORS 80
#define SM_SAMEDISPLAYFORMAT 81
int WINAPI GetSystemMetrics(int index);

// Work area of the primary monitor
#define SPI_GETWORKAREA 0x0030
BOOL WINAPI SystemParametersInfoA(UINT action, UINT param, PVOID data, UINT winIni);
#define SystemParametersInfo SystemParametersInfoA

// DPI awareness (Shcore). Product code reaches these only through
// GetProcAddress on "Shcore.dll", as on Windows where the library may be
// missing; hence the distinct names.
typedef enum PROCESS_DPI_AWARENESS {
    PROCESS_DPI_UNAWARE = 0,
    PROCESS_SYSTEM_DPI_AWARE = 1,
    PROCESS_PER_MONITOR_DPI_AWARE = 2
} PROCESS_DPI_AWARENESS;
typedef enum MONITOR_DPI_TYPE {
    MDT_EFFECTIVE_DPI = 0,
    MDT_ANGULAR_DPI = 1,
    MDT_RAW_DPI = 2,
    MDT_DEFAULT = MDT_EFFECTIVE_DPI
} MONITOR_DPI_TYPE;
// value takes PROCESS_DPI_AWARENESS values, and type takes MONITOR_DPI_TYPE values, both passed as
// int.
HRESULT WINAPI winsim_SetProcessDpiAwareness(int value);
HRESULT WINAPI winsim_GetDpiForMonitor(HMONITOR monitor, int type, UINT* dpiX, UINT* dpiY);
