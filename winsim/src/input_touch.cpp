// Touch screens: HID reports to the digitizer's raw-input target, then the
// system's promotion of the contact to mouse events with the touch signature.
#include <cstddef>
#include <cstring>

#include "input_internal.h"

namespace winsim::detail {

namespace {

constexpr ULONG_PTR kPenSignature = 0xFF515700;
constexpr ULONG_PTR kTouchBit = 0x80;

// The image is the header and RAWHID counts, followed by the payload copied into bRawData. An
// empty payload gives the header and counts alone.
std::vector<BYTE> hidImage(HANDLE device, DWORD sizeHid, DWORD count, const std::vector<BYTE>& payload) {
    size_t head = offsetof(RAWINPUT, data.hid.bRawData);
    std::vector<BYTE> image(head + payload.size());
    auto* ri = reinterpret_cast<RAWINPUT*>(image.data());
    ri->header.dwType = RIM_TYPEHID;
    ri->header.dwSize = static_cast<DWORD>(image.size());
    ri->header.hDevice = device;
    ri->data.hid.dwSizeHid = sizeHid;
    ri->data.hid.dwCount = count;
    if (!payload.empty()) std::memcpy(image.data() + head, payload.data(), payload.size());
    return image;
}

void sendHid(HANDLE device, DWORD sizeHid, DWORD count, const std::vector<BYTE>& payload) {
    // StillQueued queues and holds the receivers at once. afterHooks is never called here, so the
    // destructor releases them when sendHid returns. A time of 0 makes queueRawInput stamp the
    // current clock.
    RawDelivery raw(RawTiming::StillQueued, 0x0D, 4, hidImage(device, sizeHid, count, payload), 0);
    raw.beforeHooks();
}

void putWord(std::vector<BYTE>& report, size_t at, LONG value) {
    // Little-endian, low 16 bits only: 300 (0x12C) is written as 0x2C, 0x01.
    report[at] = static_cast<BYTE>(value & 0xFF);
    report[at + 1] = static_cast<BYTE>((value >> 8) & 0xFF);
}

// One report: id, tip switch, x, y; the rest zero.
void sendContact(const Device& d, bool tip, POINT pt) {
    // Bytes 0 to 5 are written, so the digitizer's reportSize must be at least 6.
    std::vector<BYTE> report(d.touch.reportSize, 0);
    report[0] = d.touch.reportId;
    report[1] = tip ? 1 : 0;
    putWord(report, 2, pt.x);
    putWord(report, 4, pt.y);
    sendHid(d.handle, d.touch.reportSize, 1, report);
}

enum class Phase { Down, Move, Up };

// The raw mouse input of a promoted event, as the switch says: device-less,
// from the digitizer's mouse collection, or none.
void addRawMouse(MouseSpec& spec, const Device& digitizer, POINT pt) {
    TouchRawMouse mode;
    {
        Lock lock(deskLock());
        mode = settings().touchRawMouse;
        POINT absolute = screenToAbsolute(pt, true);
        spec.rawMouse.lLastX = absolute.x;
        spec.rawMouse.lLastY = absolute.y;
    }
    // With TouchRawMouse::None, spec.raw is false and processMouse queues no raw mouse input.
    spec.raw = mode != TouchRawMouse::None;
    spec.rawDevice = mode == TouchRawMouse::MouseCollection ? digitizer.mouseCollection : nullptr;
    spec.rawMouse.usFlags = MOUSE_MOVE_ABSOLUTE | MOUSE_VIRTUAL_DESKTOP;
    // Copies spec.buttons, so callers set the buttons before calling this.
    spec.rawMouse.usButtonFlags = spec.buttons;
    spec.rawMouse.ulExtraInformation = static_cast<ULONG>(spec.extraInfo);
}

void touch(HANDLE digitizer, Phase phase, POINT pt, BYTE contactId) {
    inputThread().run([&] {
        PipelineTurn turn;
        Device device;
        {
            Lock lock(deskLock());
            Device* d = findDevice(digitizer);
            if (!d || d->type != RIM_TYPEHID) return;
            // A release reuses the device's last contact point, so it reports where the last down
            // or move was; the pt argument is not used. The device is copied so it can be used
            // after the lock is dropped.
            if (phase == Phase::Up) pt = d->contact;
            d->contact = pt;
            device = *d;
        }
        // The HID report goes out before the promoted mouse event, with the tip switch off for a
        // release.
        sendContact(device, phase != Phase::Up, pt);
        MouseSpec spec;
        spec.device = digitizer;
        spec.touch = true;
        // Combines the signature, the touch bit unless the digitizer is a pen, and the low 7 bits
        // of the contact id. Contact 3 on a touch digitizer gives kPenSignature | 0x80 | 3.
        spec.extraInfo = kPenSignature | (device.touch.pen ? 0 : kTouchBit) | (contactId & 0x7F);
        // A release has no move, so the left-button-up lands at the current cursor.
        if (phase != Phase::Up) {
            spec.move = MouseSpec::Move::Absolute;
            spec.moveTo = pt;
        }
        if (phase == Phase::Down) spec.buttons = RI_MOUSE_LEFT_BUTTON_DOWN;
        if (phase == Phase::Up) spec.buttons = RI_MOUSE_LEFT_BUTTON_UP;
        addRawMouse(spec, device, pt);
        processMouse(spec);
    });
}

}  // namespace

}  // namespace winsim::detail

namespace winsim {

using namespace detail;

void touchDown(HANDLE digitizer, POINT pt, BYTE contactId) { touch(digitizer, Phase::Down, pt, contactId); }

void touchMove(HANDLE digitizer, POINT pt, BYTE contactId) { touch(digitizer, Phase::Move, pt, contactId); }

void touchUp(HANDLE digitizer, BYTE contactId) { touch(digitizer, Phase::Up, {}, contactId); }

// Sends the raw HID report only, with no mouse promotion. An unknown or non-HID device sends
// nothing.
void hidInput(HANDLE digitizer, DWORD sizeHid, DWORD count, const std::vector<BYTE>& payload) {
    inputThread().run([&] {
        PipelineTurn turn;
        {
            Lock lock(deskLock());
            const Device* d = findDevice(digitizer);
            if (!d || d->type != RIM_TYPEHID) return;
        }
        sendHid(digitizer, sizeHid, count, payload);
    });
}

}  // namespace winsim
