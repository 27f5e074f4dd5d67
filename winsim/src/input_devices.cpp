// Input devices: what tests plug in and out, and what the raw-input device
// queries report about them.
#include <algorithm>
#include <cstring>

#include "input_internal.h"

namespace winsim::detail {

namespace {

constexpr uintptr_t kFirstDeviceHandle = 0x10041;

struct DeviceTable {
    std::vector<Device> connected;
    uintptr_t nextHandle = kFirstDeviceHandle;
};

DeviceTable& devices() {
    // Made once and never destroyed.
    static auto* made = new DeviceTable;
    return *made;
}

HANDLE connect(Device device) {
    Lock lock(deskLock());
    DeviceTable& t = devices();
    // A reconnection is a new handle, never an old one again.
    device.handle = reinterpret_cast<HANDLE>(t.nextHandle);
    // Handles step by 0x10 from kFirstDeviceHandle and are never handed out twice, not even after
    // forgetDevices.
    t.nextHandle += 0x10;
    t.connected.push_back(device);
    // The arrival is announced while the lock is still held.
    announceDevice(t.connected.back(), GIDC_ARRIVAL);
    return device.handle;
}

// A digitizer connected while touch comes with raw input of its own mouse
// collection gets that collection, a mouse device of its own.
HANDLE connectDigitizer(Device digitizer) {
    // Clears any collection handle copied from an earlier connection, so the digitizer only ever
    // links to the collection made here.
    digitizer.mouseCollection = nullptr;
    HANDLE handle = connect(digitizer);
    Lock lock(deskLock());
    if (settings().touchRawMouse != TouchRawMouse::MouseCollection) return handle;
    Device collection;
    collection.name = digitizer.name + "&Col02";
    // connect takes the lock itself, so the lock is released around the call.
    lock.unlock();
    HANDLE mouse = connect(collection);
    lock.lock();
    // The digitizer is looked up again by handle, because the second connect can move elements of
    // the device vector.
    if (Device* d = findDevice(handle)) d->mouseCollection = mouse;
    return handle;
}

UINT failWith(DWORD error) {
    setLastError(error);
    // (UINT)-1 is the failure value; the error code goes to the last error.
    return static_cast<UINT>(-1);
}

RID_DEVICE_INFO describe(const Device& d) {
    RID_DEVICE_INFO info{};
    info.cbSize = sizeof(info);
    info.dwType = d.type;
    if (d.type == RIM_TYPEMOUSE) {
        info.mouse = {1, 5, 0, TRUE};
    } else if (d.type == RIM_TYPEKEYBOARD) {
        info.keyboard = {4, 0, 1, 12, 3, 101};
    } else {
        // Any type other than mouse or keyboard is described as a HID with the device's own usage
        // page and usage.
        info.hid = {0x1B2C, 0x0D04, 1, d.usagePage, d.usage};
    }
    return info;
}

UINT deviceName(const Device& d, LPVOID data, PUINT size) {
    // For example, the name "ABC" needs 4.
    UINT needed = static_cast<UINT>(d.name.size() + 1);  // characters, NUL included
    // A null buffer asks for the size: the call returns 0 and writes the size needed, unless
    // rawQueryFails makes it fail.
    if (!data) {
        if (rawQueryFails()) return failWith(ERROR_INVALID_PARAMETER);
        *size = needed;
        return 0;
    }
    // A buffer that is too small gets the size needed written back, and the call fails.
    if (*size < needed) {
        *size = needed;
        return failWith(ERROR_INSUFFICIENT_BUFFER);
    }
    std::memcpy(data, d.name.c_str(), needed);
    return needed;
}

UINT deviceInfo(const Device& d, LPVOID data, PUINT size) {
    UINT needed = sizeof(RID_DEVICE_INFO);
    if (!data) {
        if (rawQueryFails()) return failWith(ERROR_INVALID_PARAMETER);
        *size = needed;
        return 0;
    }
    auto* info = static_cast<RID_DEVICE_INFO*>(data);
    // The caller must set cbSize in the buffer to the structure's size, or the call fails as if
    // the buffer were too small.
    if (*size < needed || info->cbSize != needed) {
        *size = needed;
        return failWith(ERROR_INSUFFICIENT_BUFFER);
    }
    *info = describe(d);
    return needed;
}

}  // namespace

Device* findDevice(HANDLE handle) {
    auto& list = devices().connected;
    // The pointer stays valid only until the device list changes; callers hold the lock.
    auto it = std::find_if(list.begin(), list.end(), [&](const Device& d) { return d.handle == handle; });
    return it == list.end() ? nullptr : &*it;
}

std::vector<const Device*> connectedDevices() {
    std::vector<const Device*> list;
    for (const Device& d : devices().connected) list.push_back(&d);
    return list;
}

// Devices are dropped without removal announcements. nextHandle is left as it is, so later handles
// stay new.
void forgetDevices() { devices().connected.clear(); }

}  // namespace winsim::detail

using namespace winsim::detail;

UINT WINAPI GetRawInputDeviceList(PRAWINPUTDEVICELIST list, PUINT count, UINT cbSize) {
    if (!count || cbSize != sizeof(RAWINPUTDEVICELIST)) return failWith(ERROR_INVALID_PARAMETER);
    Lock lock(deskLock());
    auto& connected = devices().connected;
    UINT n = static_cast<UINT>(connected.size());
    // A null list asks for the count, and a list shorter than the device count gets the count
    // written back and fails.
    if (!list) {
        *count = n;
        return 0;
    }
    if (*count < n) {
        *count = n;
        return failWith(ERROR_INSUFFICIENT_BUFFER);
    }
    for (UINT i = 0; i < n; ++i) list[i] = {connected[i].handle, connected[i].type};
    return n;
}

UINT WINAPI GetRawInputDeviceInfoA(HANDLE device, UINT command, LPVOID data, PUINT size) {
    if (!size) return failWith(ERROR_INVALID_PARAMETER);
    Lock lock(deskLock());
    const Device* d = findDevice(device);
    if (!d) return failWith(ERROR_INVALID_HANDLE);
    switch (command) {
    case RIDI_DEVICENAME:
        return deviceName(*d, data, size);
    case RIDI_DEVICEINFO:
        return deviceInfo(*d, data, size);
    default:
        return failWith(ERROR_INVALID_PARAMETER);
    }
}

namespace winsim {

HANDLE addMouse(const std::string& name, double countsPerPixel) {
    Device d;
    d.name = name;
    // A count of pixels that is zero or negative becomes 1.0.
    d.countsPerPixel = countsPerPixel > 0 ? countsPerPixel : 1.0;
    return connect(d);
}

HANDLE addKeyboard(const std::string& name) {
    Device d;
    d.type = RIM_TYPEKEYBOARD;
    d.usage = 6;
    d.name = name;
    return connect(d);
}

HANDLE addDigitizer(const std::string& name, const TouchOptions& options) {
    Device d;
    d.type = RIM_TYPEHID;
    d.usagePage = 0x0D;
    d.usage = 4;
    d.name = name;
    d.touch = options;
    // The report size is raised to at least 6.
    d.touch.reportSize = std::max<DWORD>(options.reportSize, 6);
    return connectDigitizer(d);
}

HANDLE mouseCollectionOf(HANDLE digitizer) {
    Lock lock(deskLock());
    const Device* d = findDevice(digitizer);
    return d ? d->mouseCollection : nullptr;
}

void removeDevice(HANDLE device) {
    Lock lock(deskLock());
    auto& list = devices().connected;
    auto it = std::find_if(list.begin(), list.end(), [&](const Device& d) { return d.handle == device; });
    if (it == list.end()) return;
    // The device is copied before erase, which destroys the vector element.
    Device gone = *it;
    list.erase(it);
    announceDevice(gone, GIDC_REMOVAL);
    // A digitizer's mouse collection goes with it.
    if (gone.mouseCollection) {
        // removeDevice takes the lock itself, so it is released before the recursive call that
        // removes the collection.
        lock.unlock();
        removeDevice(gone.mouseCollection);
    }
}

HANDLE reconnectDevice(HANDLE device) {
    Device again;
    {
        Lock lock(deskLock());
        const Device* d = findDevice(device);
        if (!d) return nullptr;
        // Copied under the lock, because removeDevice erases the original.
        again = *d;
    }
    removeDevice(device);
    again.carryX = again.carryY = 0;
    // The device comes back under a new handle with its carry reset. A digitizer also gets a fresh
    // mouse collection when the setting calls for one.
    return again.type == RIM_TYPEHID ? connectDigitizer(again) : connect(again);
}

void renameDevice(HANDLE device, const std::string& name) {
    Lock lock(deskLock());
    // Renaming changes the device in place, and nothing is announced.
    if (Device* d = findDevice(device)) d->name = name;
}

}  // namespace winsim
