// Files and folders on the host's file system, with the failures tests inject.
#include "kernel_internal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace winsim::detail {
namespace {

// The injected faults not yet consumed, in the order injectFileFault added them. The vector is
// created once and never destroyed, so it stays valid however late a file call reaches it.
std::vector<FileFault>& fileFaults() {
    static auto* faults = new std::vector<FileFault>;
    return *faults;
}

// Tells the two ENOENT cases apart by checking that the directory part of the path exists. A path
// with no slash counts as being in the current folder, so it always passes. "/x" checks "/", and
// "a/b/c.txt" checks "a/b".
bool parentExists(const std::string& path) {
    auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return true;
    struct stat info{};
    return stat(slash == 0 ? "/" : path.substr(0, slash).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The Win32 error for a failed host call on `path`.
DWORD errorFromErrno(int error, const std::string& path) {
    switch (error) {
        // For example, "dir/missing.txt" gives ERROR_FILE_NOT_FOUND when "dir" exists, and
        // ERROR_PATH_NOT_FOUND when it does not.
        case ENOENT: return parentExists(path) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
        case ENOTDIR: return ERROR_PATH_NOT_FOUND;
        case EEXIST: return ERROR_FILE_EXISTS;
        case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS: return ERROR_ACCESS_DENIED;
        case ENOSPC: return ERROR_DISK_FULL;
        default: return ERROR_GEN_FAILURE;
    }
}

// Reads errno when it is called, so it must come straight after the failed host call. It always
// returns false.
bool failFromErrno(const std::string& path) { return failWith(errorFromErrno(errno, path)); }

// Owns one host descriptor for the life of its handle; CloseHandle closes it through closed().
struct FileObject : KernelObject {
    int fd = -1;
    std::string path;

    // The descriptor is closed even when a Close fault fires, so the fault changes only the
    // reported result, not the state of the host file.
    bool closed() override {
        auto fault = takeFileFault(FileOp::Close, path);
        bool ok = ::close(fd) == 0;
        if (fault) return failWith(fault->error);
        return ok || failFromErrno(path);
    }

    // A short read, or 0 bytes at end of file, still succeeds, with *got smaller than size. No
    // fault kind touches reads.
    bool read(Lock&, void* buffer, DWORD size, DWORD* got) override {
        ssize_t n = ::read(fd, buffer, size);
        if (n < 0) return failFromErrno(path);
        *got = static_cast<DWORD>(n);
        return true;
    }

    bool write(Lock&, const void* buffer, DWORD size, DWORD* put) override {
        auto fault = takeFileFault(FileOp::Write, path);
        // A Write fault lets only writeBytes through and then fails. For example, with size 100
        // and writeBytes 40, 40 bytes reach the file, *put is 40, and the call fails with the
        // fault's error. A host failure is reported before the fault is.
        DWORD wanted = fault ? std::min(size, fault->writeBytes) : size;
        if (!writeAll(static_cast<const char*>(buffer), wanted, put)) return failFromErrno(path);
        return !fault || failWith(fault->error);
    }

    // The host may write fewer bytes than asked, so this loops. *put starts at 0 (transfer sets
    // it), and it keeps the partial count when a write fails.
    bool writeAll(const char* bytes, DWORD size, DWORD* put) {
        while (*put < size) {
            ssize_t n = ::write(fd, bytes + *put, size - *put);
            if (n < 0) return false;
            *put += static_cast<DWORD>(n);
        }
        return true;
    }

    bool flush(Lock&) override { return fsync(fd) == 0 || failFromErrno(path); }
};

// An access with neither GENERIC_READ nor GENERIC_WRITE opens the file read-only.
int accessFlags(DWORD access) {
    bool reads = access & GENERIC_READ;
    bool writes = access & GENERIC_WRITE;
    return reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
}

// Host open flags for a creation disposition; -1 for an unknown one.
int dispositionFlags(DWORD disposition) {
    switch (disposition) {
        case CREATE_NEW: return O_CREAT | O_EXCL;
        case CREATE_ALWAYS: return O_CREAT | O_TRUNC;
        case OPEN_EXISTING: return 0;
        case OPEN_ALWAYS: return O_CREAT;
        // Without O_CREAT, a missing file fails with ENOENT, and so do OPEN_EXISTING and
        // TRUNCATE_EXISTING.
        case TRUNCATE_EXISTING: return O_TRUNC;
        default: return -1;
    }
}

bool exists(const std::string& path) {
    struct stat info{};
    return stat(path.c_str(), &info) == 0;
}

// The host opens a directory read-only without complaint, so openFile checks afterwards.
bool isDirectory(int fd) {
    struct stat info{};
    return fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

// Takes the first fault, in insertion order, whose op matches and whose pathPart occurs anywhere
// in path. It is removed, so each injected fault fires once.
std::optional<FileFault> takeFileFault(FileOp op, const std::string& path) {
    auto& faults = fileFaults();
    for (auto it = faults.begin(); it != faults.end(); ++it) {
        if (it->op != op || path.find(it->pathPart) == std::string::npos) continue;
        FileFault fault = *it;
        faults.erase(it);
        return fault;
    }
    return std::nullopt;
}

void clearFileFaults() { fileFaults().clear(); }

// The order is: bad disposition, then an injected Open fault, then the host open. A fault
// therefore fires only for a valid call, and it leaves the host untouched.
HANDLE openFile(const std::string& path, DWORD access, DWORD disposition) {
    int flags = dispositionFlags(disposition);
    if (flags < 0) return failHandle(ERROR_INVALID_PARAMETER);
    if (auto fault = takeFileFault(FileOp::Open, path)) return failHandle(fault->error);
    // This is sampled before the open, because O_CREAT would make the file exist afterwards.
    bool existed = exists(path);
    int fd = ::open(path.c_str(), flags | accessFlags(access) | O_CLOEXEC, 0666);
    if (fd < 0) return failHandle(errorFromErrno(errno, path));
    if (isDirectory(fd)) {
        ::close(fd);
        return failHandle(ERROR_ACCESS_DENIED);
    }
    auto file = std::make_shared<FileObject>();
    file->fd = fd;
    file->path = path;
    // An existing file under CREATE_ALWAYS or OPEN_ALWAYS still succeeds, but with
    // ERROR_ALREADY_EXISTS as the last error.
    bool reportsExisting = existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS);
    setLastError(reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return addHandle(file);
}

}  // namespace winsim::detail

using namespace winsim::detail;

BOOL WINAPI DeleteFileA(LPCSTR name) {
    Lock lock(deskLock());
    std::string path = hostPath(name);
    // Deleting a directory fails on the host with EISDIR or EPERM, and both map to
    // ERROR_ACCESS_DENIED.
    return unlink(path.c_str()) == 0 || failFromErrno(path);
}

BOOL WINAPI MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags) {
    Lock lock(deskLock());
    std::string from = hostPath(existing);
    std::string to = hostPath(newName);
    // A Move fault matching either name fires; the source is tried first, and only one fault is
    // consumed.
    auto fault = takeFileFault(winsim::FileOp::Move, from);
    if (!fault) fault = takeFileFault(winsim::FileOp::Move, to);
    if (fault) return failWith(fault->error);
    // Without MOVEFILE_REPLACE_EXISTING, the host refuses an existing target with EEXIST. All
    // other flags are ignored.
    unsigned noReplace = (flags & MOVEFILE_REPLACE_EXISTING) ? 0 : RENAME_NOREPLACE;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), noReplace) == 0) return TRUE;
    // ENOENT is judged against the source name, and any other error against the target name.
    return errno == EEXIST ? failWith(ERROR_ALREADY_EXISTS) : failFromErrno(errno == ENOENT ? from : to);
}

BOOL WINAPI CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES) {
    Lock lock(deskLock());
    std::string path = hostPath(name);
    if (mkdir(path.c_str(), 0777) == 0) return TRUE;
    return errno == EEXIST ? failWith(ERROR_ALREADY_EXISTS) : failFromErrno(path);
}

BOOL WINAPI RemoveDirectoryA(LPCSTR name) {
    Lock lock(deskLock());
    std::string path = hostPath(name);
    if (rmdir(path.c_str()) == 0) return TRUE;
    // A non-empty directory may be reported as EEXIST or as ENOTEMPTY; both become
    // ERROR_DIR_NOT_EMPTY.
    if (errno == EEXIST) return failWith(ERROR_DIR_NOT_EMPTY);
    return errno == ENOTDIR ? failWith(ERROR_DIRECTORY) : failFromErrno(path);
}

// Gives only three results: a directory, or else read-only versus normal, decided by the owner's
// write bit.
DWORD WINAPI GetFileAttributesA(LPCSTR name) {
    Lock lock(deskLock());
    std::string path = hostPath(name);
    struct stat info{};
    if (stat(path.c_str(), &info) != 0) {
        failFromErrno(path);
        return INVALID_FILE_ATTRIBUTES;
    }
    if (S_ISDIR(info.st_mode)) return FILE_ATTRIBUTE_DIRECTORY;
    return (info.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

// Returns the host's 0 or -1 with errno, and sets no Win32 last error.
int _mkdir(const char* path) { return mkdir(hostPath(path).c_str(), 0777); }

namespace winsim {

void injectFileFault(const FileFault& fault) {
    detail::Lock lock(detail::deskLock());
    detail::fileFaults().push_back(fault);
}

}  // namespace winsim
