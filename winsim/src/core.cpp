#include "internal.h"

#include <cstdio>
#include <strings.h>

namespace winsim::detail {

// Both live for the whole process on purpose: threads of the product may
// still call in while static objects are being destroyed at exit.
namespace {
thread_local int deskLockDepth = 0;
thread_local int desktopCodeDepth = 0;
}

DesktopCode::DesktopCode() { ++desktopCodeDepth; }
DesktopCode::~DesktopCode() { --desktopCodeDepth; }
ProductCall::ProductCall() : saved_(desktopCodeDepth) { desktopCodeDepth = 0; }
ProductCall::~ProductCall() { desktopCodeDepth = saved_; }

bool inDesktopCode() { return deskLockHeld() || desktopCodeDepth > 0; }

void DeskMutex::lock() {
    mutex_.lock();
    ++deskLockDepth;
}

void DeskMutex::unlock() {
    --deskLockDepth;
    mutex_.unlock();
}

bool DeskMutex::try_lock() {
    if (!mutex_.try_lock()) return false;
    ++deskLockDepth;
    return true;
}

bool deskLockHeld() { return deskLockDepth > 0; }

DeskMutex& deskLock() {
    static auto* lock = new DeskMutex;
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
