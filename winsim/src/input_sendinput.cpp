// Injected input: the whole pipeline, marked injected, with the caller's
// extra information and no device. SendInput returns once the low-level
// hooks have answered every input of the call.
#include <set>

#include "input_internal.h"

namespace winsim::detail {

namespace {

// Every SendInput call, accepted or rejected, in call order. sendInputLog copies it, and
// forgetSendInput empties it.
std::vector<SendInputCall>& sendLog() {
    static auto* made = new std::vector<SendInputCall>;
    return *made;
}

struct FlagToButton {
    DWORD flag;
    DWORD xButton;  // for the X buttons: which one mouseData must name
    USHORT buttons;
};
// Each X flag appears twice: mouseData decides which X button it means. With both XBUTTON1 and
// XBUTTON2 set, both buttons are taken.
constexpr FlagToButton kButtonFlags[] = {
    {MOUSEEVENTF_LEFTDOWN, 0, RI_MOUSE_LEFT_BUTTON_DOWN},     {MOUSEEVENTF_LEFTUP, 0, RI_MOUSE_LEFT_BUTTON_UP},
    {MOUSEEVENTF_RIGHTDOWN, 0, RI_MOUSE_RIGHT_BUTTON_DOWN},   {MOUSEEVENTF_RIGHTUP, 0, RI_MOUSE_RIGHT_BUTTON_UP},
    {MOUSEEVENTF_MIDDLEDOWN, 0, RI_MOUSE_MIDDLE_BUTTON_DOWN}, {MOUSEEVENTF_MIDDLEUP, 0, RI_MOUSE_MIDDLE_BUTTON_UP},
    {MOUSEEVENTF_XDOWN, XBUTTON1, RI_MOUSE_BUTTON_4_DOWN},    {MOUSEEVENTF_XDOWN, XBUTTON2, RI_MOUSE_BUTTON_5_DOWN},
    {MOUSEEVENTF_XUP, XBUTTON1, RI_MOUSE_BUTTON_4_UP},        {MOUSEEVENTF_XUP, XBUTTON2, RI_MOUSE_BUTTON_5_UP},
};

// Coordinates count only with MOUSEEVENTF_MOVE: a click without it lands
// where the pointer stands.
MouseSpec mouseSpec(const MOUSEINPUT& mi) {
    MouseSpec spec;
    spec.injected = true;
    spec.extraInfo = mi.dwExtraInfo;
    spec.time = mi.time;
    if (mi.dwFlags & MOUSEEVENTF_MOVE) {
        if (mi.dwFlags & MOUSEEVENTF_ABSOLUTE) {
            Lock lock(deskLock());
            spec.move = MouseSpec::Move::Absolute;
            // The lock is held only for the conversion to screen coordinates.
            spec.moveTo = absoluteToScreen(mi.dx, mi.dy, mi.dwFlags & MOUSEEVENTF_VIRTUALDESK);
        } else {
            spec.move = MouseSpec::Move::Relative;
            spec.moveBy = {mi.dx, mi.dy};
        }
    }
    for (const FlagToButton& f : kButtonFlags)
        if ((mi.dwFlags & f.flag) && (!f.xButton || (mi.mouseData & f.xButton))) spec.buttons |= f.buttons;
    if (mi.dwFlags & MOUSEEVENTF_WHEEL) {
        spec.buttons |= RI_MOUSE_WHEEL;
        // The amount is the low 16 bits of mouseData, read as signed; 0xFFFFFF88 gives -120. Both
        // wheels read the same mouseData.
        spec.wheel = static_cast<SHORT>(mi.mouseData);
    }
    if (mi.dwFlags & MOUSEEVENTF_HWHEEL) {
        spec.buttons |= RI_MOUSE_HWHEEL;
        spec.hwheel = static_cast<SHORT>(mi.mouseData);
    }
    RAWMOUSE& rm = spec.rawMouse;
    rm.usFlags = (mi.dwFlags & MOUSEEVENTF_ABSOLUTE) ? MOUSE_MOVE_ABSOLUTE : MOUSE_MOVE_RELATIVE;
    rm.usButtonFlags = spec.buttons;
    rm.usButtonData = static_cast<USHORT>(spec.wheel ? spec.wheel : spec.hwheel);
    // Without MOUSEEVENTF_MOVE, lLastX and lLastY keep their defaults, matching the spec, which
    // also does not move.
    if (mi.dwFlags & MOUSEEVENTF_MOVE) {
        rm.lLastX = mi.dx;
        rm.lLastY = mi.dy;
    }
    rm.ulExtraInformation = static_cast<ULONG>(mi.dwExtraInfo);
    return spec;
}

// KEYEVENTF_UNICODE wins over KEYEVENTF_SCANCODE. With SCANCODE alone, the virtual key comes from
// wScan through MapVirtualKeyA.
KeySpec keySpec(const KEYBDINPUT& ki) {
    KeySpec spec;
    spec.injected = true;
    spec.vk = ki.wVk;
    spec.scan = ki.wScan;
    if (ki.dwFlags & KEYEVENTF_UNICODE) spec.vk = VK_PACKET;
    else if (ki.dwFlags & KEYEVENTF_SCANCODE) spec.vk = static_cast<WORD>(MapVirtualKeyA(ki.wScan, MAPVK_VSC_TO_VK));
    spec.extended = ki.dwFlags & KEYEVENTF_EXTENDEDKEY;
    spec.up = ki.dwFlags & KEYEVENTF_KEYUP;
    spec.extraInfo = ki.dwExtraInfo;
    spec.time = ki.time;
    return spec;
}

// Threads inside SendInput, once per call in progress (a call nests when a
// hook callback injects).
std::multiset<DWORD>& injecting() {
    // A multiset counts each nested call, so a thread stays listed until its outermost call ends.
    static auto* made = new std::multiset<DWORD>;
    return *made;
}

class Injecting {
public:
    // notifyAll wakes waiters such as the raw-input wait in RawDelivery::beforeHooks, which stops
    // waiting for threads inside SendInput.
    Injecting() : tid_(self().tid) {
        Lock lock(deskLock());
        injecting().insert(tid_);
        notifyAll();
    }
    ~Injecting() {
        Lock lock(deskLock());
        // erase(find) removes one occurrence only, so an enclosing call on the same thread stays
        // counted.
        injecting().erase(injecting().find(tid_));
    }
    Injecting(const Injecting&) = delete;
    Injecting& operator=(const Injecting&) = delete;

private:
    DWORD tid_;
};

UINT logCall(UINT count, const INPUT* inputs, int cbSize, UINT result) {
    SendInputCall call{self().tid, cbSize, result, {}};
    // Inputs are copied only for accepted calls. A rejected call keeps an empty list, and its
    // inputs pointer is never read.
    if (result) call.inputs.assign(inputs, inputs + count);
    Lock lock(deskLock());
    sendLog().push_back(std::move(call));
    return result;
}

}  // namespace

bool insideSendInput(DWORD tid) { return injecting().contains(tid); }

void forgetSendInput() { sendLog().clear(); }

}  // namespace winsim::detail

using namespace winsim::detail;

UINT WINAPI SendInput(UINT count, LPINPUT inputs, int cbSize) {
    // A wrong size, a null array or a zero count returns 0 with ERROR_INVALID_PARAMETER, and the
    // call is still logged.
    if (cbSize != static_cast<int>(sizeof(INPUT)) || !inputs || count == 0) {
        setLastError(ERROR_INVALID_PARAMETER);
        return logCall(count, inputs, cbSize, 0);
    }
    // Logged before any input runs, so the log shows the call while its hooks are still pending.
    logCall(count, inputs, cbSize, count);
    SystemWork system;
    Injecting injecting;
    // The inputs of one call are never interleaved with other input.
    PipelineTurn turn;
    // Types other than mouse and keyboard are skipped but still counted in the return value.
    for (UINT i = 0; i < count; ++i) {
        if (inputs[i].type == INPUT_MOUSE) processMouse(mouseSpec(inputs[i].mi));
        if (inputs[i].type == INPUT_KEYBOARD) processKey(keySpec(inputs[i].ki));
    }
    return count;
}

namespace winsim {

std::vector<SendInputCall> sendInputLog() {
    Lock lock(deskLock());
    return sendLog();
}

}  // namespace winsim
