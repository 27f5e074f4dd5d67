// Loadable modules: the system DLLs the product looks up at run time.
#include "kernel_internal.h"

#include <stdexcept>

namespace winsim::detail {
namespace {

// The image base a 32-bit executable loads at; GetModuleHandleA(NULL).
const HMODULE kExecutable = reinterpret_cast<HMODULE>(0x400000);

// A module's `base` doubles as its HMODULE: the calls that take a handle find the module whose
// base equals it. Clearing `present` stops later LoadLibraryA calls but leaves `loads` as it is.
struct Module {
    std::string name;  // file name with its extension
    uintptr_t base = 0;
    bool present = true;
    int loads = 0;  // LoadLibraryA calls not yet freed
    std::map<std::string, FARPROC> exports;
};

// Casts the function pointer through `void (*)()` to FARPROC, so each export is stored as a
// function pointer and not as a data pointer.
template <class Fn>
FARPROC entry(Fn* fn) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(fn));
}

// The two bases differ, so `moduleAt` finds at most one module for a handle.
std::vector<Module> defaultModules() {
    Module shcore{"Shcore.dll", 0x10000000, true, 0, {}};
    shcore.exports["SetProcessDpiAwareness"] = entry(&winsim_SetProcessDpiAwareness);
    shcore.exports["GetDpiForMonitor"] = entry(&winsim_GetDpiForMonitor);
    Module comctl32{"comctl32.dll", 0x10100000, true, 0, {}};
    comctl32.exports["InitCommonControlsEx"] = entry(&InitCommonControlsEx);
    return {shcore, comctl32};
}

// Allocated once and never deleted, so the list outlives static destruction.
std::vector<Module>& modules() {
    static auto* list = new std::vector<Module>(defaultModules());
    return *list;
}

// "shcore" and "SHCORE.DLL" both name Shcore.dll, as for the loader.
Module* findModule(const std::string& name) {
    for (auto& module : modules()) {
        // "shcore" plus ".dll" gives "shcore.dll", which matches "Shcore.dll" when compared
        // without case.
        bool withoutExtension = equalsNoCase(name + ".dll", module.name);
        if (equalsNoCase(name, module.name) || withoutExtension) return &module;
    }
    return nullptr;
}

// Only an exact base matches. The executable's 0x400000 matches no module, so GetProcAddress and
// FreeLibrary fail on it.
Module* moduleAt(HMODULE handle) {
    for (auto& module : modules())
        if (reinterpret_cast<HMODULE>(module.base) == handle) return &module;
    return nullptr;
}

// Test-side lookups throw on an unknown name instead of doing nothing.
Module& testModule(const std::string& name) {
    Module* module = findModule(name);
    if (!module) throw std::invalid_argument("winsim knows no module " + name);
    return *module;
}

}  // namespace

// Restores every module as present, with no loads and its full export table.
void resetModules() { modules() = defaultModules(); }

}  // namespace winsim::detail

using namespace winsim::detail;

HMODULE WINAPI LoadLibraryA(LPCSTR name) {
    Lock lock(deskLock());
    Module* module = findModule(name ? name : "");
    // A null name is searched as "", which matches no module.
    if (!module || !module->present) {
        setLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    ++module->loads;
    return reinterpret_cast<HMODULE>(module->base);
}

// A null name returns the executable's base without taking the lock. A named module is only found
// after LoadLibraryA, and this call does not add a load.
HMODULE WINAPI GetModuleHandleA(LPCSTR name) {
    if (!name) return kExecutable;
    Lock lock(deskLock());
    Module* module = findModule(name);
    if (module && module->present && module->loads > 0) return reinterpret_cast<HMODULE>(module->base);
    setLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

FARPROC WINAPI GetProcAddress(HMODULE handle, LPCSTR procName) {
    Lock lock(deskLock());
    Module* module = moduleAt(handle);
    // `present` is not checked here, so a module loaded before it was marked absent still answers
    // lookups.
    if (!module || module->loads == 0) {
        setLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    // Lookups by ordinal are not modelled.
    auto it = IS_INTRESOURCE(procName) ? module->exports.end() : module->exports.find(procName);
    if (it != module->exports.end()) return it->second;
    setLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
}

// Each FreeLibrary undoes one LoadLibraryA. After two loads, two frees succeed and a third fails.
BOOL WINAPI FreeLibrary(HMODULE handle) {
    Lock lock(deskLock());
    Module* module = moduleAt(handle);
    if (!module || module->loads == 0) return failWith(ERROR_MOD_NOT_FOUND);
    --module->loads;
    return TRUE;
}

namespace winsim {

void setModulePresent(const std::string& module, bool present) {
    detail::Lock lock(detail::deskLock());
    detail::testModule(module).present = present;
}

void removeModuleExport(const std::string& module, const std::string& entry) {
    detail::Lock lock(detail::deskLock());
    detail::testModule(module).exports.erase(entry);
}

}  // namespace winsim
