// Kernel objects behind HANDLEs, shared by the kernel modules. Every function
// here expects the desk lock to be held unless it says otherwise.
//
// Kernel state lives in objects that are never destroyed: product atexit
// handlers (registered after the state was first used) still close handles
// and open pipes while the process ends.
#pragma once
#include "internal.h"

#include <winsim/drive_kernel.h>

namespace winsim::detail {

struct KernelObject {
    virtual ~KernelObject() = default;
    // A handle to the object was closed. False (with the last error set) when
    // the close failed; the handle is gone either way.
    virtual bool closed() { return true; }
    // ReadFile, WriteFile, FlushFileBuffers. They may release `lock` to wait.
    virtual bool read(Lock& lock, void* buffer, DWORD size, DWORD* got);
    virtual bool write(Lock& lock, const void* buffer, DWORD size, DWORD* put);
    virtual bool flush(Lock& lock);
};

// An object other than a mutex that WaitForSingleObject waits on; `wait`
// may release `lock` while it waits (kernel_event.cpp).
struct Waitable : KernelObject {
    virtual DWORD wait(Lock& lock, DWORD ms) = 0;
};

HANDLE addHandle(std::shared_ptr<KernelObject> object);
std::shared_ptr<KernelObject> findHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> handleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(findHandle(handle));
}
// Set the last error and return the call's failure value.
bool failWith(DWORD error);
HANDLE failHandle(DWORD error);
// ERROR_INVALID_HANDLE: an unknown handle, or one of the wrong kind.
bool invalidHandle();

// Paths: backslashes become the host's separator.
std::string hostPath(LPCSTR path);
bool isPipePath(const std::string& name);
// The client side of CreateFileA on "\\.\pipe\...": never waits.
HANDLE openPipeClient(const std::string& name);
HANDLE openFile(const std::string& path, DWORD access, DWORD disposition);

// File faults (kernel_file.cpp): the pending fault for `op` on `path`, taken.
std::optional<FileFault> takeFileFault(FileOp op, const std::string& path);
void clearFileFaults();
void resetRegistry();
void resetModules();
void resetCommandLine();

// Named objects held by test-side "other processes" are owned by these thread
// ids, which no real thread ever gets.
DWORD newForeignOwnerId();

}  // namespace winsim::detail
