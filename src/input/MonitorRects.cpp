#include "input/MonitorRects.h"

#include "core/Quorvane.h"
#include "core/statics.h"

#include <algorithm>
#include <cstring>

namespace {

std::string boundedText(const char* text, size_t capacity) {
    return std::string(text, strnlen(text, capacity));
}

std::string displayNameOf(HMONITOR monitor) {
    MONITORINFOEXA info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoA(monitor, reinterpret_cast<LPMONITORINFO>(&info))) {
        return "UnknownDisplay";
    }
    return boundedText(info.szDevice, sizeof(info.szDevice));
}

// A display may report several monitor devices, some without an id: the
// first one that has an id names the monitor.
std::string firstDeviceIdOf(const std::string& displayName) {
    DISPLAY_DEVICEA device{};
    for (DWORD i = 0;; ++i) {
        device.cb = sizeof(device);
        if (!EnumDisplayDevicesA(displayName.c_str(), i, &device, 0)) {
            return "";
        }
        std::string id = boundedText(device.DeviceID, sizeof(device.DeviceID));
        if (!id.empty()) {
            return id;
        }
    }
}

// Listed with a positive number first (by that number), then unlisted
// monitors, then those the user listed with 0 or less. The first listing of
// an id wins.
std::pair<int, int32_t> orderRank(const std::string& monitorId,
                                  const std::vector<std::pair<std::string, int32_t>>& ordering) {
    for (const auto& [id, number] : ordering) {
        if (id == monitorId) {
            return number > 0 ? std::pair<int, int32_t>{0, number} : std::pair<int, int32_t>{2, 0};
        }
    }
    return {1, 0};
}

}  // namespace

MonitorRects::MonitorRects() {
    update();
}

void MonitorRects::update() {
    monitors.clear();
    EnumDisplayMonitors(nullptr, nullptr, MonitorEnumProc, reinterpret_cast<LPARAM>(this));
    sortByMonitorOrdering(monitorOrdering);
}

void MonitorRects::sortByMonitorOrdering(const std::vector<std::pair<std::string, int32_t>>& ordering) {
    std::stable_sort(monitors.begin(), monitors.end(), [&ordering](const MonitorInfo& a, const MonitorInfo& b) {
        return orderRank(a.monitorId, ordering) < orderRank(b.monitorId, ordering);
    });
}

BOOL CALLBACK MonitorRects::MonitorEnumProc(HMONITOR monitor, HDC, LPRECT rect, LPARAM user) {
    MonitorInfo info{*rect, "", "", 1.0f};
    info.scale = static_cast<float>(GetMonitorScalingFactor(monitor));
    info.displayName = displayNameOf(monitor);
    if (!info.displayName.empty()) {
        info.monitorId = firstDeviceIdOf(info.displayName);
    }
    if (info.monitorId.empty()) {
        info.monitorId = "UnknownEDID";
    }
    reinterpret_cast<MonitorRects*>(user)->monitors.push_back(std::move(info));
    return TRUE;
}

double GetMonitorScalingFactor(HMONITOR monitor) {
    auto getDpiForMonitor = Quorvane::Instance()->getDpiForMonitor;
    if (getDpiForMonitor == nullptr) {
        return 1.0;
    }
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (getDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY) != 0) {
        return 1.0;
    }
    return dpiX / 96.0;
}
