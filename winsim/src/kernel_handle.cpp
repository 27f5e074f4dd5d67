// The handle table and the calls that work on any kind of handle.
#include "kernel_internal.h"

#include <algorithm>

namespace winsim::detail {
namespace {

// The table shares ownership of each object, so an object outlives its handle while findHandle's
// copy is still held.
struct HandleTable {
    std::map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    // Values are never reused, so a second close of a handle is always seen.
    uintptr_t next = 0x104;
};

HandleTable& table() {
    static auto* t = new HandleTable;
    return *t;
}

}  // namespace

// Kinds of object that do not override these reject the call with ERROR_INVALID_HANDLE.
bool KernelObject::read(Lock&, void*, DWORD, DWORD*) { return invalidHandle(); }
bool KernelObject::write(Lock&, const void*, DWORD, DWORD*) { return invalidHandle(); }
bool KernelObject::flush(Lock&) { return invalidHandle(); }

// Returns false, so callers can write "return host() || failWith(...)".
bool failWith(DWORD error) {
    setLastError(error);
    return false;
}

HANDLE failHandle(DWORD error) {
    setLastError(error);
    return INVALID_HANDLE_VALUE;
}

bool invalidHandle() { return failWith(ERROR_INVALID_HANDLE); }

// Caller holds the desk lock. The first handle is 0x104 and the next is 0x108, stepping by 4.
HANDLE addHandle(std::shared_ptr<KernelObject> object) {
    auto& t = table();
    uintptr_t value = t.next;
    t.next += 4;
    t.objects[value] = std::move(object);
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> findHandle(HANDLE handle) {
    auto& objects = table().objects;
    auto it = objects.find(reinterpret_cast<uintptr_t>(handle));
    return it == objects.end() ? nullptr : it->second;
}

// Only the separators change: "C:\dir\f.txt" becomes "C:/dir/f.txt". A null name becomes an empty
// path.
std::string hostPath(LPCSTR path) {
    std::string result = path ? path : "";
    std::replace(result.begin(), result.end(), '\\', '/');
    return result;
}

// Matches the prefix without regard to case, and needs at least one character after it; the bare
// prefix is not a pipe.
bool isPipePath(const std::string& name) {
    const std::string prefix = "\\\\.\\pipe\\";
    return name.size() > prefix.size() && equalsNoCase(name.substr(0, prefix.size()), prefix);
}

}  // namespace winsim::detail

using namespace winsim::detail;

BOOL WINAPI CloseHandle(HANDLE handle) {
    Lock lock(deskLock());
    auto& objects = table().objects;
    auto it = objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == objects.end()) {
        misuse("CloseHandle of a handle that is not open");
        return invalidHandle();
    }
    // The entry is erased before closed() runs, so a second close of the same value finds nothing
    // and is logged as misuse. The moved-out pointer keeps the object alive through closed().
    auto object = std::move(it->second);
    objects.erase(it);
    bool ok = object->closed();
    // Threads waiting on the desk re-check their state after the object has gone.
    notifyAll();
    return ok;
}

namespace {

// ReadFile and WriteFile: the byte count is set even when the call fails.
template <class Transfer>
BOOL transfer(HANDLE file, LPDWORD count, Transfer run) {
    Lock lock(deskLock());
    DWORD done = 0;
    auto object = findHandle(file);
    bool ok = object ? run(*object, lock, &done) : invalidHandle();
    // The count is written even when the object is unknown or the transfer failed.
    if (count) *count = done;
    return ok;
}

}  // namespace

BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED) {
    return transfer(file, read, [&](KernelObject& object, Lock& lock, DWORD* got) {
        return object.read(lock, buffer, toRead, got);
    });
}

BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED) {
    return transfer(file, written, [&](KernelObject& object, Lock& lock, DWORD* put) {
        return object.write(lock, buffer, toWrite, put);
    });
}

BOOL WINAPI FlushFileBuffers(HANDLE file) {
    Lock lock(deskLock());
    auto object = findHandle(file);
    return object ? object->flush(lock) : invalidHandle();
}

HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD creationDisposition, DWORD,
                          HANDLE) {
    Lock lock(deskLock());
    std::string path = name ? name : "";
    // Pipe names are recognised on the raw name, before hostPath turns its backslashes into
    // slashes.
    if (isPipePath(path)) return openPipeClient(path);
    return openFile(hostPath(name), access, creationDisposition);
}

namespace winsim {

// Resets the registry, modules, command line and injected file faults. The handle table is left as
// it is.
void resetKernel() {
    Lock lock(detail::deskLock());
    detail::resetRegistry();
    detail::resetModules();
    detail::resetCommandLine();
    detail::clearFileFaults();
}

}  // namespace winsim
