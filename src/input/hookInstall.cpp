// Installing, removing and re-installing the program's hooks and raw-input
// listeners. Every WinEvent hook is installed and removed by the main thread,
// since only the installing thread can remove one.
#include "core/Quorvane.h"
#include "core/settings.h"
#include "core/utils.h"
#include "input/hooks.h"
#include "input/keyHookLibrary.h"
#include "input/pointerMoves.h"
#include "input/rawInput.h"
#include "input/rawKeyboard.h"
#include "input/windowPlacement.h"
#include "ui/tray.h"

std::atomic<bool> hookCallbackLock{false};
std::atomic<int64_t> hookCallbackLockLastSet{0};
std::atomic<int32_t> keyHookEventsWithoutRawInput{0};
std::atomic<int32_t> keyRawInputEventsWithoutHook{0};
std::atomic<int32_t> lowLevelKeyHookEventsWithoutDllHookEvent{0};
std::atomic<DWORD> winEventHookThread{0};

namespace {

// Raw input is re-registered only after this pause with no hook installed.
constexpr DWORD RESET_SETTLE_MS = 100;
// The companion library has stopped asking once this many key-downs went by
// without a query.
constexpr int32_t MAX_KEY_DOWNS_WITHOUT_QUERY = 5;
constexpr DWORD WIN_EVENT_FLAGS = WINEVENT_OUTOFCONTEXT | WINEVENT_SKIPOWNPROCESS;

void removeHook(std::atomic<HHOOK>& hook) {
    if (const HHOOK handle = hook.exchange(nullptr)) {
        UnhookWindowsHookEx(handle);
    }
}

// Only the installing thread can remove a WinEvent hook: a handle whose
// removal failed is kept, so that it is never taken for gone.
void removeWinEventHook(std::atomic<HWINEVENTHOOK>& hook) {
    HWINEVENTHOOK handle = hook;
    if (handle != nullptr && UnhookWinEvent(handle)) {
        hook.compare_exchange_strong(handle, nullptr);
    }
}

// A slot that still holds a hook has it removed first, so that a second
// install never leaves two hooks calling the same procedure.
void installForegroundHook(std::atomic<HWINEVENTHOOK>& slot) {
    removeWinEventHook(slot);
    slot = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr, HandleWinChangeForegroundEvent, 0,
                           0, WIN_EVENT_FLAGS);
}

void registerKeyboardRawInput() {
    const RAWINPUTDEVICE keyboards{RAW_PAGE_GENERIC_DESKTOP, RAW_USAGE_KEYBOARD, RECEIVER_REGISTRATION_FLAGS,
                                   rawInputKeyboardWnd};
    RegisterRawInputDevices(&keyboards, 1, sizeof(RAWINPUTDEVICE));
}

void restartMouseReceiver() {
    if (IsWindow(rawInputMouseWnd)) {
        setupMouseInputWindow(MOUSE_RECEIVER_CLASS, MOUSE_RECEIVER_TITLE);
    } else {
        startMouseReceiverThread();
    }
}

}  // namespace

void unhookWinEventHooks() {
    if (GetCurrentThreadId() != winEventHookThread) {
        return;  // another thread cannot remove them; they end with their thread
    }
    Quorvane& app = *Quorvane::Instance();
    for (auto* hook : {&app.foregroundHook, &app.createDestroyHook, &app.moveSizeEndHook, &app.minimiseEndHook}) {
        removeWinEventHook(*hook);
    }
}

void unregisterRawInput() {
    const RAWINPUTDEVICE usages[] = {
        {RAW_PAGE_GENERIC_DESKTOP, RAW_USAGE_MOUSE, RIDEV_REMOVE, nullptr},
        {RAW_PAGE_GENERIC_DESKTOP, RAW_USAGE_KEYBOARD, RIDEV_REMOVE, nullptr},
        {RAW_PAGE_DIGITIZER, RAW_USAGE_TOUCH_SCREEN, RIDEV_REMOVE, nullptr},
    };
    for (const RAWINPUTDEVICE& usage : usages) {
        RegisterRawInputDevices(&usage, 1, sizeof(RAWINPUTDEVICE));
    }
}

void installKeyHookLibrary() {
    InstallKeyHookDLL(rawInputKeyboardWnd);
    dllKeyHookInstalled = true;
}

void removeKeyHookLibrary() {
    UninstallKeyHookDLL();
    dllKeyHookInstalled = false;
}

void Quorvane::InstallHooks() {
    winEventHookThread = GetCurrentThreadId();
    removeHook(keyHook);
    keyHook = SetWindowsHookExA(WH_KEYBOARD_LL, MyKeyCallback, nullptr, 0);
    installForegroundHook(foregroundHook);
    if (openOnCurrentWorkScreen) {
        InstallWindowRepositioningHooks();
    } else {
        UninstallWindowRepositioningHooks();
    }
}

void Quorvane::UninstallHooks() {
    removeHook(mouseHook);
    removeHook(keyHook);
    unhookWinEventHooks();
    removeKeyHookLibrary();
}

void sendResetHooksAndListenersMsg() {
    postRequest(REQUEST_MARKER, REQUEST_RESET_HOOKS);
}

void resetHooksAndListeners() {
    if (programPaused) {
        return;
    }
    lastAttemptedHookAndRawInputInstall = getTimeMillis();
    if (lowLevelKeyHookEventsWithoutDllHookEvent > MAX_KEY_DOWNS_WITHOUT_QUERY) {
        removeKeyHookLibrary();
    }
    Quorvane& app = *Quorvane::Instance();
    removeHook(app.mouseHook);
    removeHook(app.keyHook);
    unhookWinEventHooks();
    unregisterRawInput();
    Sleep(RESET_SETTLE_MS);
    hookCallbackLock = false;
    hookCallbackLockLastSet = 0;
    if (multiKeyboardEnabled && !rawKeyInputListenerTempDisabled) {
        registerKeyboardRawInput();
    }
    restartMouseReceiver();
    app.InstallHooks();
    resetMouseBitFlags();
}
