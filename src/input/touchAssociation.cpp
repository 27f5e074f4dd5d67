#include "input/touchAssociation.h"

#include "core/settings.h"
#include "core/statics.h"
#include "core/utils.h"
#include "core/workers.h"
#include "input/deviceTables.h"
#include "input/rawInput.h"
#include "input/screens.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

std::atomic<int32_t> lastTouchScreen{NO_SCREEN};
std::atomic<int64_t> lastTouchDownEventTime{-1};

void resetTouchAssociationState() {
    lastTouchDownEventTime = -1;
    lastTouchScreen = NO_SCREEN;
}

namespace {

// The mouse hook notes the touch-down from the system's mouse events, which
// may come after the digitizer's lift: the check looks this long after it.
constexpr int64_t SETTLE_AFTER_LIFT_MS = 20;
constexpr int64_t TAP_WINDOW_MS = 99;

// Shorter names and ids are not worth keeping: they cannot tell one device or
// monitor from another.
constexpr size_t SHORTEST_UNSAVED_NAME = 8;

bool worthSaving(const std::string& nameOrId) {
    return nameOrId.size() > SHORTEST_UNSAVED_NAME;
}

// The monitor ids of the monitors in order, each one only when worth saving.
std::vector<std::string> savableMonitorIds() {
    std::lock_guard lock(screenTableMutex);
    std::vector<std::string> ids;
    for (const auto& monitor : monitorRects.monitors) {
        ids.push_back(worthSaving(monitor.monitorId) ? monitor.monitorId : std::string());
    }
    return ids;
}

// The saved id of the monitor at `index`; empty when there is none to save.
std::string savableIdAt(const std::vector<std::string>& ids, int32_t index) {
    return index >= 0 && static_cast<size_t>(index) < ids.size() ? ids[index] : std::string();
}

// The saved-table entry of a digitizer tied to `screen`: its name and the
// monitor's id, when both are worth saving and the name can be read.
std::optional<std::pair<std::string, std::string>> savableTie(HANDLE device, int32_t screen,
                                                              const std::vector<std::string>& ids) {
    const std::optional<std::string> name = rawInputDeviceName(device);
    const std::string id = savableIdAt(ids, screen);
    if (!name || !worthSaving(*name) || id.empty()) {
        return std::nullopt;
    }
    return std::make_pair(*name, id);
}

// A tie learnt from a tap is kept at once: a reconnection or a display change
// before the next save would otherwise lose it with its handle.
void saveTie(HANDLE device, int32_t screen) {
    const std::optional<std::pair<std::string, std::string>> tie = savableTie(device, screen, savableMonitorIds());
    if (tie) {
        std::lock_guard lock(persistedTablesMutex);
        hidDeviceDescriptionToMonitorDescriptionMap[tie->first] = tie->second;
    }
}

// Digitizers whose check is queued: a lift of one of them before its check
// runs is answered by that check.
std::mutex queuedChecksMutex;
std::vector<HANDLE> queuedChecks;

bool takeQueuedCheck(HANDLE device) {
    std::lock_guard lock(queuedChecksMutex);
    const auto found = std::find(queuedChecks.begin(), queuedChecks.end(), device);
    if (found == queuedChecks.end()) {
        return false;
    }
    queuedChecks.erase(found);
    return true;
}

void checkAssignHidToMonitor(HANDLE device) {
    const int64_t downAt = lastTouchDownEventTime;
    const int32_t screen = lastTouchScreen;
    if (downAt != -1 && getTimeMillis() - downAt <= TAP_WINDOW_MS && screen != NO_SCREEN) {
        {
            std::lock_guard lock(screenTableMutex);
            mapHidDeviceHandlesToScreens[device] = screen;
        }
        saveTie(device, screen);
    }
    lastTouchDownEventTime = -1;
    lastTouchScreen = NO_SCREEN;
}

}  // namespace

void checkAssignHidToMonitorAfterLift(HANDLE device) {
    {
        std::lock_guard lock(queuedChecksMutex);
        if (std::find(queuedChecks.begin(), queuedChecks.end(), device) != queuedChecks.end()) {
            return;
        }
        queuedChecks.push_back(device);
    }
    const bool queued = backgroundWorker().postAt(getTimeMillis() + SETTLE_AFTER_LIFT_MS, [device] {
        takeQueuedCheck(device);
        checkAssignHidToMonitor(device);
    });
    if (!queued) {
        takeQueuedCheck(device);
    }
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

void updateMouseMonitorAssignments() {
    const std::vector<std::string> ids = savableMonitorIds();
    const int32_t mice = std::clamp<int32_t>(mouseCount, 0, MAX_MICE);
    std::lock_guard lock(persistedTablesMutex);
    for (int32_t m = 0; m < mice; ++m) {
        const std::string id = savableIdAt(ids, onScreen[m]);
        if (!id.empty() && !mouseNames[m].empty()) {
            mouseResidesOnMonitor[mouseNames[m]] = id;
        }
    }
}

void populateHidDeviceDescriptionToMonitorDescriptionMap() {
    const std::vector<std::string> ids = savableMonitorIds();
    std::unordered_map<HANDLE, int32_t> tied;
    {
        std::lock_guard lock(screenTableMutex);
        tied = mapHidDeviceHandlesToScreens;
    }
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& [device, screen] : tied) {
        if (auto tie = savableTie(device, screen, ids)) {
            found.push_back(std::move(*tie));
        }
    }
    std::lock_guard lock(persistedTablesMutex);
    for (auto& [name, id] : found) {
        hidDeviceDescriptionToMonitorDescriptionMap[name] = id;
    }
}
