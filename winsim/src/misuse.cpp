/*
 * Keeps a process-wide list of misuse reports and echoes each one to stderr. The list is read,
 * appended and cleared under the desk lock, and is allocated once and never freed.
 */
#include <cstdio>

#include "internal.h"
#include <winsim/drive_core.h>

namespace winsim::detail {

static std::vector<std::string>& misuseEntries() {
    static auto* entries = new std::vector<std::string>;
    return *entries;
}

void misuse(const std::string& what) {
    Lock lock(deskLock());
    misuseEntries().push_back(what);
    std::fprintf(stderr, "winsim misuse: %s\n", what.c_str());
}

}  // namespace winsim::detail

namespace winsim {

std::vector<std::string> misuseLog() {
    detail::Lock lock(detail::deskLock());
    return detail::misuseEntries();
}

void clearMisuseLog() {
    detail::Lock lock(detail::deskLock());
    detail::misuseEntries().clear();
}

}  // namespace winsim
