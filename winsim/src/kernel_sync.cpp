// Mutexes, named in the desktop-wide namespace, and waiting on them.
#include "kernel_internal.h"

#include <algorithm>

namespace winsim::detail {
namespace {

struct MutexObject : KernelObject {
    std::string name;
    DWORD owner = 0;  // thread id, 0 when free
    int count = 0;    // recursive acquisitions by the owner
};

// A named mutex lives while any handle to it is open.
std::map<std::string, std::weak_ptr<MutexObject>>& mutexNames() {
    static auto* names = new std::map<std::string, std::weak_ptr<MutexObject>>;
    return *names;
}

// Creates the named mutex, or finds the existing one (`existed`).
std::shared_ptr<MutexObject> createOrOpen(const std::string& name, bool& existed) {
    auto found = name.empty() ? nullptr : mutexNames()[name].lock();
    existed = found != nullptr;
    if (found) return found;
    auto mutex = std::make_shared<MutexObject>();
    mutex->name = name;
    if (!name.empty()) mutexNames()[name] = mutex;
    return mutex;
}

bool tryAcquire(MutexObject& mutex, DWORD tid) {
    if (mutex.owner != 0 && mutex.owner != tid) return false;
    mutex.owner = tid;
    ++mutex.count;
    return true;
}

bool release(MutexObject& mutex, DWORD tid) {
    if (mutex.owner != tid) {
        misuse("ReleaseMutex on \"" + mutex.name + "\" by a thread that does not own it");
        setLastError(ERROR_NOT_OWNER);
        return false;
    }
    // The next owner goes on after what this one did while it held it.
    releaseEdge(&mutex);
    if (--mutex.count == 0) mutex.owner = 0;
    notifyAll();
    return true;
}

// A timed-out wait on a virtual clock has let its time pass, as Sleep does.
DWORD timedOut(Lock& lock, int64_t deadline) {
    int64_t left = deadline - nowMs();
    lock.unlock();
    if (left > 0 && virtualClock()) advanceClock(left);
    lock.lock();
    return WAIT_TIMEOUT;
}

}  // namespace
}  // namespace winsim::detail

using namespace winsim::detail;

HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
    Lock lock(deskLock());
    bool existed = false;
    auto mutex = createOrOpen(name ? name : "", existed);
    if (initialOwner && !existed) tryAcquire(*mutex, self().tid);
    setLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return addHandle(mutex);
}

BOOL WINAPI ReleaseMutex(HANDLE handle) {
    Lock lock(deskLock());
    auto mutex = handleAs<MutexObject>(handle);
    return mutex ? release(*mutex, self().tid) : invalidHandle();
}

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD ms) {
    Lock lock(deskLock());
    if (auto waitable = handleAs<Waitable>(handle)) return waitable->wait(lock, ms);
    auto mutex = handleAs<MutexObject>(handle);
    if (!mutex) {
        invalidHandle();
        return WAIT_FAILED;
    }
    DWORD tid = self().tid;
    int64_t deadline = nowMs() + ms;
    auto acquired = [&] { return tryAcquire(*mutex, tid); };
    auto ready = [&] { return mutex->owner == 0 || mutex->owner == tid || (ms != INFINITE && nowMs() >= deadline); };
    int realTimeout = ms == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(ms, INT32_MAX));
    waitUntil(lock, ready, realTimeout);
    if (!acquired()) return timedOut(lock, deadline);
    acquireEdge(mutex.get());
    return WAIT_OBJECT_0;
}

namespace winsim {

struct ForeignMutex::Impl {
    std::shared_ptr<detail::MutexObject> mutex;
    DWORD owner = detail::newForeignOwnerId();
};

ForeignMutex::ForeignMutex(const std::string& name, bool own) : impl_(std::make_unique<Impl>()) {
    detail::Lock lock(detail::deskLock());
    bool existed = false;
    impl_->mutex = detail::createOrOpen(name, existed);
    if (own) detail::tryAcquire(*impl_->mutex, impl_->owner);
}

ForeignMutex::~ForeignMutex() {
    release();
    detail::Lock lock(detail::deskLock());
    impl_->mutex.reset();
}

bool ForeignMutex::owns() const {
    detail::Lock lock(detail::deskLock());
    return impl_->mutex->owner == impl_->owner;
}

void ForeignMutex::release() {
    detail::Lock lock(detail::deskLock());
    auto& mutex = *impl_->mutex;
    if (mutex.owner != impl_->owner) return;
    mutex.owner = 0;
    mutex.count = 0;
    detail::notifyAll();
}

}  // namespace winsim
