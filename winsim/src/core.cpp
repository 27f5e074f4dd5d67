#include "internal.h"

#include <cstdio>
#include <strings.h>

#if defined(__SANITIZE_THREAD__)
extern "C" {
void AnnotateIgnoreSyncBegin(const char* file, int line);
void AnnotateIgnoreSyncEnd(const char* file, int line);
void __tsan_ignore_thread_begin();
void __tsan_ignore_thread_end();
void __tsan_acquire(void* address);
void __tsan_release(void* address);
}
#endif

namespace winsim::detail {

// Both live for the whole process on purpose: threads of the product may
// still call in while static objects are being destroyed at exit.
namespace {
thread_local int deskLockDepth = 0;
thread_local int desktopCodeDepth = 0;
thread_local bool systemThread = false;
thread_local int systemWorkDepth = 0;

#if defined(__SANITIZE_THREAD__)
thread_local bool hiddenFromDetector = false;

bool actsAsSystem() { return systemThread || systemWorkDepth > 0; }

// Called after every change of what the calling thread runs: desktop code is
// hidden (its memory and its synchronisation), product code is seen.
void followDesktopCode() {
    const bool hide = actsAsSystem() || inDesktopCode();
    if (hide == hiddenFromDetector) return;
    hiddenFromDetector = hide;
    if (hide) {
        AnnotateIgnoreSyncBegin(__FILE__, __LINE__);
        __tsan_ignore_thread_begin();
    } else {
        __tsan_ignore_thread_end();
        AnnotateIgnoreSyncEnd(__FILE__, __LINE__);
    }
}

// An edge is the program's, even when the desktop code that models the call
// makes it: the synchronisation the thread ignores is lifted for it alone.
template <typename Edge>
void giveEdge(const void* object, Edge edge) {
    if (actsAsSystem() || !object) return;
    if (hiddenFromDetector) AnnotateIgnoreSyncEnd(__FILE__, __LINE__);
    edge(const_cast<void*>(object));
    if (hiddenFromDetector) AnnotateIgnoreSyncBegin(__FILE__, __LINE__);
}
#else
void followDesktopCode() {}
#endif
}  // namespace

DesktopCode::DesktopCode() {
    ++desktopCodeDepth;
    followDesktopCode();
}
DesktopCode::~DesktopCode() {
    --desktopCodeDepth;
    followDesktopCode();
}
ProductCall::ProductCall() : saved_(desktopCodeDepth), savedSystemWork_(systemWorkDepth) {
    desktopCodeDepth = 0;
    systemWorkDepth = 0;
    followDesktopCode();
}
ProductCall::~ProductCall() {
    desktopCodeDepth = saved_;
    systemWorkDepth = savedSystemWork_;
    followDesktopCode();
}
SystemWork::SystemWork() {
    ++systemWorkDepth;
    followDesktopCode();
}
SystemWork::~SystemWork() {
    --systemWorkDepth;
    followDesktopCode();
}

bool inDesktopCode() { return deskLockHeld() || desktopCodeDepth > 0; }

void markSystemThread() {
    systemThread = true;
    followDesktopCode();
}

#if defined(__SANITIZE_THREAD__)
void releaseEdge(const void* object) { giveEdge(object, __tsan_release); }
void acquireEdge(const void* object) { giveEdge(object, __tsan_acquire); }

EdgeObject::EdgeObject() : address_(std::make_unique<char>()) {}
const void* EdgeObject::address() const { return address_.get(); }
#else
void releaseEdge(const void*) {}
void acquireEdge(const void*) {}

EdgeObject::EdgeObject() = default;
const void* EdgeObject::address() const { return nullptr; }
#endif

const void* quietThreads() {
    static char quiet = 0;
    return &quiet;
}

const void* worldInput() {
    static char world = 0;
    return &world;
}

// The lock is hidden before it is taken and seen again only once it is
// released, so that the detector never sees the lock itself.
void DeskMutex::lock() {
    ++deskLockDepth;
    followDesktopCode();
    mutex_.lock();
}

void DeskMutex::unlock() {
    mutex_.unlock();
    --deskLockDepth;
    followDesktopCode();
}

bool DeskMutex::try_lock() {
    ++deskLockDepth;
    followDesktopCode();
    if (mutex_.try_lock()) return true;
    --deskLockDepth;
    followDesktopCode();
    return false;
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

void notifyAll() {
    DesktopCode desktop;
    deskChanged().notify_all();
}

bool equalsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace winsim::detail
