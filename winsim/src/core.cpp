#include "internal.h"

#include <cstdio>
#include <strings.h>

namespace winsim::detail {

// Both live for the whole process on purpose: threads of the product may
// still call in while static objects are being destroyed at exit.
std::recursive_mutex& deskLock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

std::condition_variable_any& deskChanged() {
    static auto* changed = new std::condition_variable_any;
    return *changed;
}

void notifyAll() { deskChanged().notify_all(); }

bool equalsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace winsim::detail
