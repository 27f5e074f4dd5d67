#include "core/Quorvane.h"
#include "core/libraryEntry.h"
#include "core/settings.h"
#include "core/shutdown.h"
#include "core/threadStack.h"
#include "core/utils.h"

#include <windows.h>

#include <cstdio>

namespace {

typedef HRESULT(WINAPI* SetProcessDpiAwarenessFunction)(PROCESS_DPI_AWARENESS);

// Per-monitor DPI awareness where Shcore offers it; returns its
// GetDpiForMonitor entry, null without one. The library stays loaded.
GetDpiForMonitorFunction enablePerMonitorDpiAwareness() {
    HMODULE shcore = LoadLibraryA("Shcore.dll");
    if (shcore == nullptr) {
        return nullptr;
    }
    if (auto setAwareness = entryOf<SetProcessDpiAwarenessFunction>(shcore, "SetProcessDpiAwareness")) {
        setAwareness(PROCESS_PER_MONITOR_DPI_AWARE);
    }
    return entryOf<GetDpiForMonitorFunction>(shcore, "GetDpiForMonitor");
}

// Removes CONFIG.ini, then its folder when nothing else is left in it.
void deleteConfigFile() {
    std::remove(nativePath(settingsFilePath()).c_str());
    RemoveDirectoryA((getEnv("APPDATA") + "\\Quorvane").c_str());
}

}  // namespace

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int nCmdShow) {
    releaseUnusedStack();
    const GetDpiForMonitorFunction getDpiForMonitor = enablePerMonitorDpiAwareness();
    if (commandLineHas("deleteconfigfile")) {
        deleteConfigFile();
        return 0;
    }
    if (!createInstanceMutex()) {
        // A second start: the running instance shows its settings instead.
        return handOffToRunningInstance() ? 0 : 1;
    }
    Quorvane* app = Quorvane::Instance();
    app->hInstance = hInstance;
    app->nCmdShow = nCmdShow;
    app->getDpiForMonitor = getDpiForMonitor;
    app->Init();
    app->mainThreadId = GetCurrentThreadId();
    app->Messages();
}
