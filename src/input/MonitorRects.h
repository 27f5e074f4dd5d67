#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The monitors of the desktop, in the user's saved order. monitorId is the
// stable key of every persisted per-monitor table.
class MonitorRects {
public:
    struct MonitorInfo {
        RECT rect;
        std::string displayName;
        std::string monitorId;
        float scale;
    };

    std::vector<MonitorInfo> monitors;

    MonitorRects();
    void update();
    void sortByMonitorOrdering(const std::vector<std::pair<std::string, int32_t>>& ordering);

    static BOOL CALLBACK MonitorEnumProc(HMONITOR monitor, HDC dc, LPRECT rect, LPARAM user);
};

double GetMonitorScalingFactor(HMONITOR monitor);
