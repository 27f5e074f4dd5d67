// The calling thread and process: last error, ids, command line, APPDATA.
#include "kernel_internal.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace winsim::detail {
namespace {

constexpr const char* kDefaultCommandLine = "Quorvane.exe";

// Never deleted. GetCommandLineA hands out a pointer into this string, which stays valid until
// setCommandLine replaces the text.
std::string& commandLine() {
    static auto* line = new std::string(kDefaultCommandLine);
    return *line;
}

}  // namespace

void resetCommandLine() { commandLine() = kDefaultCommandLine; }

// Atomic, so concurrent callers get distinct ids without the desk lock; the ids count up from
// 0xF0000000.
DWORD newForeignOwnerId() {
    static std::atomic<DWORD> next{0xF0000000};
    return next++;
}

}  // namespace winsim::detail

using namespace winsim::detail;

// Last error, ids and the calls below read only the calling thread's own state.
DWORD WINAPI GetLastError() { return self().lastError; }
void WINAPI SetLastError(DWORD error) { setLastError(error); }
DWORD WINAPI GetCurrentThreadId() { return self().tid; }
DWORD WINAPI GetCurrentProcessId() { return self().pid; }

LPSTR WINAPI GetCommandLineA() {
    Lock lock(deskLock());
    return commandLine().data();
}

namespace winsim {

void setCommandLine(const std::string& line) {
    detail::Lock lock(detail::deskLock());
    detail::commandLine() = line;
}

// In a scenario child with APPDATA already set, it reuses that folder and takes no ownership.
// Otherwise it creates a temporary folder and points APPDATA at it.
ScopedAppData::ScopedAppData() {
    if (const char* current = std::getenv("APPDATA")) previous_ = current;
    if (inScenarioChild() && previous_) {
        path_ = *previous_;
        return;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "winsim-appdata-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary APPDATA folder");
    path_ = pattern;
    owned_ = true;
    setenv("APPDATA", path_.c_str(), 1);
}

// Only an owner deletes its folder, then restores the earlier APPDATA or unsets it.
ScopedAppData::~ScopedAppData() {
    if (!owned_) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
    if (previous_)
        setenv("APPDATA", previous_->c_str(), 1);
    else
        unsetenv("APPDATA");
}

}  // namespace winsim
