#include "input/touchAssociation.h"

#include "core/settings.h"
#include "core/statics.h"
#include "core/utils.h"
#include "input/screens.h"

#include <algorithm>
#include <mutex>
#include <string>
#include <unordered_map>

std::atomic<int32_t> lastTouchScreen{NO_SCREEN};
std::atomic<int64_t> lastTouchDownEventTime{-1};

namespace {

constexpr DWORD SETTLE_AFTER_LIFT_MS = 20;
constexpr int64_t TAP_WINDOW_MS = 99;

}  // namespace

void checkAssignHidToMonitor(HANDLE device) {
    Sleep(SETTLE_AFTER_LIFT_MS);
    const int64_t downAt = lastTouchDownEventTime;
    const int32_t screen = lastTouchScreen;
    if (downAt != -1 && getTimeMillis() - downAt <= TAP_WINDOW_MS && screen != NO_SCREEN) {
        std::lock_guard lock(screenTableMutex);
        mapHidDeviceHandlesToScreens[device] = screen;
    }
    lastTouchDownEventTime = -1;
    lastTouchScreen = NO_SCREEN;
}

void searchForHidToMonitorAssociations() {
    std::unordered_map<std::string, std::string> saved;
    {
        std::lock_guard lock(persistedTablesMutex);
        saved = hidDeviceDescriptionToMonitorDescriptionMap;
    }
    std::lock_guard lock(screenTableMutex);
    const size_t screensInUse = std::min<size_t>(std::clamp<int32_t>(screenCount, 0, MAX_SCREENS),
                                                 monitorRects.monitors.size());
    for (const auto& [device, name] : mapHidDeviceHandlesToDescriptions) {
        const auto tied = mapHidDeviceHandlesToScreens.find(device);
        const auto monitor = saved.find(name);
        if ((tied != mapHidDeviceHandlesToScreens.end() && tied->second != NO_SCREEN) || monitor == saved.end()) {
            continue;
        }
        for (size_t i = 0; i < screensInUse; ++i) {
            if (monitorRects.monitors[i].monitorId == monitor->second) {
                mapHidDeviceHandlesToScreens[device] = static_cast<int32_t>(i);
                break;
            }
        }
    }
}

void updateMouseMonitorAssignments() {}                        // does the least for now: nothing
void populateHidDeviceDescriptionToMonitorDescriptionMap() {}  // does the least for now: nothing
