// Every kernel and runtime time source reads the desktop's one clock.
#include "kernel_internal.h"

namespace {

// FILETIME counts 100 ns steps from 1601-01-01; the Unix epoch is this many
// milliseconds later.
constexpr int64_t kEpochFrom1601Ms = 11644473600000LL;

int64_t floorDiv(int64_t value, int64_t by) { return value / by - (value % by < 0 ? 1 : 0); }

}  // namespace

using namespace winsim::detail;

void WINAPI Sleep(DWORD ms) { sleepFor(ms); }

DWORD WINAPI GetTickCount() { return static_cast<DWORD>(nowMs()); }

ULONGLONG WINAPI GetTickCount64() { return static_cast<ULONGLONG>(nowMs()); }

void WINAPI GetSystemTimeAsFileTime(LPFILETIME time) {
    uint64_t ticks = static_cast<uint64_t>(wallEpochMs() + kEpochFrom1601Ms) * 10000u;
    time->dwLowDateTime = static_cast<DWORD>(ticks);
    time->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

__time64_t _time64(__time64_t* result) {
    __time64_t seconds = floorDiv(wallEpochMs(), 1000);
    if (result) *result = seconds;
    return seconds;
}

struct tm* _localtime64(const __time64_t* time) {
    // The Windows runtime keeps one result per thread and refuses times before
    // the epoch.
    thread_local struct tm result;
    if (!time || *time < 0) return nullptr;
    time_t t = static_cast<time_t>(*time);
    return localtime_r(&t, &result);
}
