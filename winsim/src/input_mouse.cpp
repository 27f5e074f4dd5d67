// One mouse event: raw input, then one hook call per transition in the
// system's order, each transition's effect applied when no hook blocked it.
#include <cstddef>

#include "input_internal.h"

namespace winsim::detail {

namespace {

// One transition of a mouse event: the raw flag that selects it, the message it becomes, that
// message's data word, the key-state slot a button updates, and whether it is a press.
struct Step {
    USHORT flag;  // RI_MOUSE_* that asks for it; 0 for the move
    UINT msg;
    WORD data;    // XBUTTON1/2 for the X buttons
    int vk;       // the button's key-state slot, 0 for the rest
    bool down;
};

// The move has no raw flag of its own. stepsOf adds it whenever the spec moves, and always ahead
// of every button step.
constexpr Step kMove{0, WM_MOUSEMOVE, 0, 0, false};
// Table order is the order the steps run: left, right, middle, both X downs, both X ups, then the
// two wheels. A report carrying both the down and the up flag of one button therefore presses
// before it releases.
constexpr Step kButtonSteps[] = {
    {RI_MOUSE_LEFT_BUTTON_DOWN, WM_LBUTTONDOWN, 0, VK_LBUTTON, true},
    {RI_MOUSE_LEFT_BUTTON_UP, WM_LBUTTONUP, 0, VK_LBUTTON, false},
    {RI_MOUSE_RIGHT_BUTTON_DOWN, WM_RBUTTONDOWN, 0, VK_RBUTTON, true},
    {RI_MOUSE_RIGHT_BUTTON_UP, WM_RBUTTONUP, 0, VK_RBUTTON, false},
    {RI_MOUSE_MIDDLE_BUTTON_DOWN, WM_MBUTTONDOWN, 0, VK_MBUTTON, true},
    {RI_MOUSE_MIDDLE_BUTTON_UP, WM_MBUTTONUP, 0, VK_MBUTTON, false},
    {RI_MOUSE_BUTTON_4_DOWN, WM_XBUTTONDOWN, XBUTTON1, VK_XBUTTON1, true},
    {RI_MOUSE_BUTTON_5_DOWN, WM_XBUTTONDOWN, XBUTTON2, VK_XBUTTON2, true},
    {RI_MOUSE_BUTTON_4_UP, WM_XBUTTONUP, XBUTTON1, VK_XBUTTON1, false},
    {RI_MOUSE_BUTTON_5_UP, WM_XBUTTONUP, XBUTTON2, VK_XBUTTON2, false},
    {RI_MOUSE_WHEEL, WM_MOUSEWHEEL, 0, 0, false},
    {RI_MOUSE_HWHEEL, WM_MOUSEHWHEEL, 0, 0, false},
};

// Builds the step list: the move if any, then each table entry whose flag is in spec.buttons.
// Example: a relative move with LEFT_BUTTON_DOWN|WHEEL and wheel -120 gives move, WM_LBUTTONDOWN,
// then WM_MOUSEWHEEL with data 0xFF88.
std::vector<Step> stepsOf(const MouseSpec& spec) {
    std::vector<Step> steps;
    if (spec.move != MouseSpec::Move::None) steps.push_back(kMove);
    for (const Step& s : kButtonSteps) {
        if (!(spec.buttons & s.flag)) continue;
        Step step = s;
        // The cast keeps the low 16 bits of the signed amount, so -120 becomes 0xFF88. runStep
        // later shifts this into the high word of mouseData.
        if (s.msg == WM_MOUSEWHEEL) step.data = static_cast<WORD>(spec.wheel);
        if (s.msg == WM_MOUSEHWHEEL) step.data = static_cast<WORD>(spec.hwheel);
        steps.push_back(step);
    }
    return steps;
}

std::vector<BYTE> rawImage(const MouseSpec& spec) {
    // The buffer is exactly a mouse RAWINPUT: the header plus a RAWMOUSE. dwSize reports that
    // size.
    std::vector<BYTE> image(offsetof(RAWINPUT, data) + sizeof(RAWMOUSE));
    auto* ri = reinterpret_cast<RAWINPUT*>(image.data());
    ri->header.dwType = RIM_TYPEMOUSE;
    ri->header.dwSize = static_cast<DWORD>(image.size());
    ri->header.hDevice = spec.injected ? nullptr : spec.rawDevice;
    ri->data.mouse = spec.rawMouse;
    return image;
}

// Where the pointer would go if the step passes: after ballistics, clip and monitors.
POINT stepPoint(const Step& step, const MouseSpec& spec) {
    // Buttons and wheels act where the cursor stands now. runStep calls this under the lock after
    // the earlier steps were applied, so a click in the same event as an unblocked move lands at
    // the moved point.
    if (step.msg != WM_MOUSEMOVE) return cursorNow();
    if (spec.move == MouseSpec::Move::Absolute) return placePointer(spec.moveTo);
    POINT now = cursorNow();
    return placePointer({now.x + spec.moveBy.x, now.y + spec.moveBy.y});
}

// What a press on an inactive window asks of it: the window answers
// WM_MOUSEACTIVATE on its own thread (lock not held).
LRESULT mouseActivation(POINT pt, const Step& step) {
    HWND top;
    {
        Lock lock(deskLock());
        top = windowFromPoint(pt);
        Window* w = findWindow(top);
        // In these cases the window is not asked, and the press activates as usual.
        if (!w || top == GetForegroundWindow() || (w->exStyle & WS_EX_NOACTIVATE)) return MA_ACTIVATE;
    }
    // The lParam packs HTCLIENT in the low word and the button message in the high word, for
    // example WM_LBUTTONDOWN.
    return sendToWindow(top, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top), MAKELPARAM(HTCLIENT, step.msg));
}

// Returns the window only when this press changed the foreground to it. It returns null when
// nothing is under the point, when the window was already foreground, or when activateByInput left
// another window in front.
HWND activateUnder(POINT pt) {
    HWND top = windowFromPoint(pt);
    if (!top) return nullptr;
    HWND before = GetForegroundWindow();
    activateByInput(top);
    return top != before && GetForegroundWindow() == top ? top : nullptr;
}

void applyStep(const Step& step, POINT pt, const MouseSpec& spec, InputEvent& event, LRESULT activation) {
    if (step.msg == WM_MOUSEMOVE) moveCursor(pt, spec.touch);
    if (step.vk) {
        BYTE& state = keyStates()[step.vk];
        // Sets or clears only the pressed bit 0x80 and keeps the other bits of the key-state byte.
        state = step.down ? (state | 0x80) : (state & ~0x80);
        if (step.down) userInputTo(windowFromPoint(pt));
        if (step.down && activation != MA_NOACTIVATE && activation != MA_NOACTIVATEANDEAT) {
            event.activated = activateUnder(pt);
        }
    }
    if (activation == MA_ACTIVATEANDEAT || activation == MA_NOACTIVATEANDEAT) return;  // eaten
    event.target = deliverMouseMessage(step.msg, step.data, pt, spec.extraInfo);
    // Stays 0 when no window took the message, so a reader can tell an undelivered step from a
    // delivered one.
    event.delivered = event.target ? step.msg : 0;
}

// Logs the step under the lock, then drops the lock for the hook chain and the WM_MOUSEACTIVATE
// query, because both may run on other threads. It relocks to record the outcome and apply the
// step's effect.
void runStep(const Step& step, const MouseSpec& spec, DWORD time) {
    Lock lock(deskLock());
    POINT pt = stepPoint(step, spec);
    bool wheel = step.msg == WM_MOUSEWHEEL || step.msg == WM_MOUSEHWHEEL;
    // Wheel steps and X-button steps put their data in the high word of mouseData, and other steps
    // put 0. Example: wheel -120 gives 0xFF880000, and XBUTTON2 gives 0x00020000.
    DWORD mouseData = (wheel || step.data) ? static_cast<DWORD>(step.data) << 16 : 0;
    DWORD flags = spec.injected ? LLMHF_INJECTED : 0;
    auto payload = std::make_shared<MSLLHOOKSTRUCT>(MSLLHOOKSTRUCT{pt, mouseData, flags, time, spec.extraInfo});
    InputEvent event;
    event.message = step.msg;
    event.device = spec.injected ? nullptr : spec.device;
    event.injected = spec.injected;
    event.touch = spec.touch;
    event.pt = pt;
    event.mouseData = mouseData;
    event.flags = flags;
    event.extraInfo = spec.extraInfo;
    // The id, not a pointer, is kept across the unlock: the deque entry can be trimmed or cleared
    // while the hooks run.
    uint64_t id = logEvent(event);
    lock.unlock();
    LRESULT verdict = callHookChain(WH_MOUSE_LL, step.msg, payload, id);
    // The window is asked only about a press that no hook blocked. Every other step counts as
    // MA_ACTIVATE, which leaves applyStep's normal path.
    const LRESULT activation = verdict == 0 && step.vk && step.down ? mouseActivation(pt, step) : MA_ACTIVATE;
    lock.lock();
    InputEvent* logged = eventById(id);
    InputEvent scratch;  // the test may have cleared the log meanwhile
    InputEvent& e = logged ? *logged : scratch;
    e.blocked = verdict != 0;
    // A blocked step changes no cursor, key state or window. It is still logged and marked
    // complete.
    if (!e.blocked) applyStep(step, pt, spec, e, activation);
    e.complete = true;
    notifyAll();
}

}  // namespace

// beforeHooks runs before the first step and afterHooks after the last, so raw input is placed
// relative to the whole event's hook calls, not to each step's.
void processMouse(const MouseSpec& spec) {
    std::vector<Step> steps = stepsOf(spec);
    RawTiming timing;
    DWORD time;  // one stamp for the raw input and every hook call of the event
    {
        Lock lock(deskLock());
        // Without spec.raw the timing is Absent, and neither beforeHooks nor afterHooks queues
        // anything.
        timing = spec.raw ? settings().mouseRawTiming : RawTiming::Absent;
        time = spec.time ? spec.time : static_cast<DWORD>(nowMs());
        if (spec.touch) pointerTouched();
    }
    RawDelivery raw(timing, 1, 2, rawImage(spec), static_cast<LPARAM>(spec.extraInfo), time);
    raw.beforeHooks();
    // Each step waits for its own hook chain before the next starts. A step blocked by a hook does
    // not stop the steps after it.
    for (const Step& step : steps) runStep(step, spec, time);
    raw.afterHooks();
}

}  // namespace winsim::detail

namespace winsim {

using namespace detail;

void mouseInput(HANDLE mouse, const MouseReport& report) {
    inputThread().run([&] {
        MouseSpec spec;
        {
            Lock lock(deskLock());
            Device* d = findDevice(mouse);
            // An unknown handle or a non-mouse device produces no event at all, and no pipeline
            // turn is taken.
            if (!d || d->type != RIM_TYPEMOUSE) return;
            spec.device = mouse;
            spec.rawDevice = mouse;
            if (report.absolute) {
                spec.move = MouseSpec::Move::Absolute;
                spec.moveTo = absoluteToScreen(report.dx, report.dy, report.virtualDesk);
            } else if (report.dx || report.dy) {
                // Ballistics: counts per pixel, with the remainder kept for later.
                d->carryX += report.dx / d->countsPerPixel;
                d->carryY += report.dy / d->countsPerPixel;
                spec.move = MouseSpec::Move::Relative;
                // The cast keeps the whole-pixel part, and subtracting it leaves only the
                // remainder in carry for the next report.
                spec.moveBy = {static_cast<LONG>(d->carryX), static_cast<LONG>(d->carryY)};
                d->carryX -= spec.moveBy.x;
                d->carryY -= spec.moveBy.y;
            }
        }
        // The wheel flags are added only for a nonzero amount, so a zero wheel makes no wheel
        // step.
        spec.buttons = report.buttons | (report.wheel ? RI_MOUSE_WHEEL : 0) | (report.hwheel ? RI_MOUSE_HWHEEL : 0);
        spec.wheel = report.wheel;
        spec.hwheel = report.hwheel;
        spec.extraInfo = report.extraInfo;
        RAWMOUSE& rm = spec.rawMouse;
        rm.usFlags = (report.absolute ? MOUSE_MOVE_ABSOLUTE : 0) | (report.virtualDesk ? MOUSE_VIRTUAL_DESKTOP : 0);
        rm.usButtonFlags = spec.buttons;
        // Raw input has one data field: a nonzero vertical wheel wins, and the horizontal amount
        // is used only when the vertical one is zero.
        rm.usButtonData = static_cast<USHORT>(report.wheel ? report.wheel : report.hwheel);
        rm.lLastX = report.dx;
        rm.lLastY = report.dy;
        rm.ulExtraInformation = report.extraInfo;
        // Held until the lambda returns, so no other input starts between this event's steps.
        PipelineTurn turn;
        processMouse(spec);
    });
}

void mouseMove(HANDLE mouse, LONG dx, LONG dy) {
    MouseReport report;
    report.dx = dx;
    report.dy = dy;
    mouseInput(mouse, report);
}

void mouseClick(HANDLE mouse, USHORT downFlag) {
    MouseReport report;
    report.buttons = downFlag;
    mouseInput(mouse, report);
    // The release flag is the press flag shifted left by one, as RI_MOUSE_* flags pair up: left
    // down 0x0001 gives left up 0x0002.
    report.buttons = static_cast<USHORT>(downFlag << 1);
    mouseInput(mouse, report);
}

}  // namespace winsim
