// Shared by the monitor tests: a desktop described monitor by monitor, and the
// screen state of a program that has just started on it.
#pragma once

#include "core/Quorvane.h"
#include "core/statics.h"
#include "input/deviceTables.h"
#include "input/screens.h"

#include <winsim/desktop.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

inline winsim::MonitorSpec monitorAt(LONG x, LONG y, LONG width, LONG height,
                                     std::optional<std::vector<std::string>> deviceIds = std::nullopt) {
    winsim::MonitorSpec spec;
    spec.rect = RECT{x, y, x + width, y + height};
    spec.deviceIds = std::move(deviceIds);
    return spec;
}

inline std::vector<std::string> screenIds() {
    std::vector<std::string> ids;
    for (const auto& monitor : monitorRects.monitors) {
        ids.push_back(monitor.monitorId);
    }
    return ids;
}

inline bool operator==(const POINT& a, const POINT& b) {
    return a.x == b.x && a.y == b.y;
}

inline std::ostream& operator<<(std::ostream& out, const POINT& p) {
    return out << "(" << p.x << ", " << p.y << ")";
}

inline RECT fullBounds() {
    return RECT{fullBoundsLeft, fullBoundsTop, fullBoundsRight, fullBoundsBottom};
}

inline bool operator==(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline std::ostream& operator<<(std::ostream& out, const RECT& r) {
    return out << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

// A clean desktop and program state for each test, whatever ran before it in
// this process.
class MonitorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        winsim::resetDisplay();
        winsim::resetInput();
        winsim::resetKernel();
        monitorOrdering.clear();
        mapHidDeviceHandlesToScreens.clear();
        mouseCount = 0;
        Quorvane::Instance()->getDpiForMonitor = nullptr;
    }

    // The start-up steps that build the screen table.
    void startOn(const std::vector<winsim::MonitorSpec>& layout, int32_t mice = 0) {
        winsim::setMonitors(layout);
        mouseCount = mice;
        initialiseArrays();
        checkMonitors();
    }
};
