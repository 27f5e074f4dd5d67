// Driving the kernel side of the desktop from tests: other processes' mutexes
// and pipe ends, command line, APPDATA, registry, modules, file faults, and
// the per-scenario child process.
#pragma once
#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace winsim {

inline constexpr const char* kProductPipe = "\\\\.\\pipe\\QuorvanePipe";

// Restores the kernel's test-set state to its defaults: empty registry,
// Shcore.dll present with both entries, command line "Quorvane.exe", no file
// faults. Live mutexes and pipes are left alone.
void resetKernel();

// ---- Other processes' kernel objects ----
// A named mutex held by another process. It owns the mutex from construction
// (when free) until release() or destruction; its handle keeps the name alive.
class ForeignMutex {
public:
    explicit ForeignMutex(const std::string& name, bool own = true);
    ~ForeignMutex();
    ForeignMutex(const ForeignMutex&) = delete;
    ForeignMutex& operator=(const ForeignMutex&) = delete;
    bool owns() const;
    void release();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Another process opening a pipe as a client, exactly as CreateFileA does (no
// wait). While it stays open it holds the pipe instance busy.
class PipeClient {
public:
    explicit PipeClient(const std::string& name = kProductPipe);
    ~PipeClient();
    PipeClient(const PipeClient&) = delete;
    PipeClient& operator=(const PipeClient&) = delete;
    bool connected() const { return handle_ != INVALID_HANDLE_VALUE; }
    DWORD openError() const { return openError_; }  // why the open failed
    // One WriteFile; false with lastError() set when it fails.
    bool write(const std::string& bytes);
    // Waits (real time) until the server has read everything written so far.
    bool waitUntilRead(int realTimeoutMs = 10000);
    void close();
    DWORD lastError() const { return lastError_; }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    DWORD openError_ = 0;
    DWORD lastError_ = 0;
};

// Another process serving a pipe (a running first instance, say). It creates
// one instance at construction; created() is false when the name's instance
// limit was reached.
class PipeServer {
public:
    explicit PipeServer(const std::string& name = kProductPipe);
    ~PipeServer();
    PipeServer(const PipeServer&) = delete;
    PipeServer& operator=(const PipeServer&) = delete;
    bool created() const { return handle_ != INVALID_HANDLE_VALUE; }
    DWORD processId() const { return processId_; }  // the serving process
    // Waits (real time) for a client to connect and close, returns everything
    // it wrote, and disconnects so the next client can come. nullopt when no
    // client came and went in time.
    std::optional<std::string> receive(int realTimeoutMs = 10000);

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    DWORD processId_ = 0;
};

// ---- Command line and environment ----
void setCommandLine(const std::string& line);  // GetCommandLineA; default "Quorvane.exe"

// A fresh empty folder that APPDATA points to for the object's lifetime; the
// folder is removed afterwards. In a scenario's child process it adopts the
// parent's folder (inherited through APPDATA) and removes nothing.
class ScopedAppData {
public:
    ScopedAppData();
    ~ScopedAppData();
    ScopedAppData(const ScopedAppData&) = delete;
    ScopedAppData& operator=(const ScopedAppData&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::optional<std::string> previous_;
    bool owned_ = false;
};

// ---- Registry ----
// Keys are paths below a root, with backslashes ("Control Panel\\Cursors").
void setRegistryDword(HKEY root, const std::string& key, const std::string& value, DWORD data);
void setRegistryString(HKEY root, const std::string& key, const std::string& value, const std::string& data);
void removeRegistryValue(HKEY root, const std::string& key, const std::string& value);

// ---- Thread stacks ----
// Every thread's stack is laid out as Wine lays it out (see kernel_memory.cpp)
// and is resident whole from the thread's start, less what the thread gave
// back with MEM_RESET since.
struct ThreadStack {
    DWORD thread = 0;
    size_t residentBytes = 0;
};
// The live threads of the program's process that have made a Win32 call.
std::vector<ThreadStack> productThreadStacks();

// ---- Modules ----
// Present modules load through LoadLibraryA; an absent one fails as a missing
// DLL does. Shcore.dll is present by default with its two entries, and
// comctl32.dll with InitCommonControlsEx.
void setModulePresent(const std::string& module, bool present);
void removeModuleExport(const std::string& module, const std::string& entry);

// ---- File faults ----
// The next operation of the kind on a path containing `pathPart` fails with
// `error`, once. Paths are matched after backslashes became slashes.
enum class FileOp { Open, Write, Close, Move };
struct FileFault {
    FileOp op;
    std::string pathPart;
    DWORD error = ERROR_ACCESS_DENIED;
    DWORD writeBytes = 0;  // Write: bytes that still reach the file (a torn write)
};
void injectFileFault(const FileFault& fault);

// ---- One product scenario per process ----
// Product statics are built before main and the product ends through exit(),
// so a scenario runs in a fresh process: the current test re-executed with a
// filter that selects only itself. Everything the test does before
// runInChild runs in both processes (so keep it to preparing the desktop and
// files); in the child, runInChild runs `body` and ends the process: 0 when
// it returns, its own code when it calls exit(), 97 at the first failed
// assertion of any thread. One runInChild per test.
struct ChildOptions {
    std::map<std::string, std::string> env{};  // WINSIM_MONITORS and the like
    int timeoutMs = 20000;                   // real time; then the child is killed
};
struct ScenarioResult {
    int exitCode = -1;  // -1 when killed by a signal or on time-out
    bool timedOut = false;
    int signal = 0;      // the signal that ended the child, 0 when it exited
    std::string output;  // stdout and stderr together
};
inline constexpr int kChildAssertionFailed = 97;
ScenarioResult runInChild(const std::function<void()>& body, const ChildOptions& opts = {});
bool inScenarioChild();

}  // namespace winsim
