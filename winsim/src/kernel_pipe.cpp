// Named pipes in byte mode: server instances, clients opened through
// CreateFileA, and the test-side client and server of other processes.
//
// Writes never block: each direction buffers whatever was written until the
// other end reads it, so a client can write and close before the server has
// read (the server still gets the bytes). A read that gets bytes goes on
// after what their writer did before writing them.
#include "kernel_internal.h"

#include <algorithm>
#include <cctype>

namespace winsim::detail {
namespace {

// Moves between states: openPipeClient takes Listening to Connected, a client close takes
// Connected to Closing, disconnect sets Disconnected from any state, and connect or receive turn
// Disconnected back into Listening.
enum class PipeState {
    Listening,     // waiting for a client; clients can open it
    Connected,     // a client is connected
    Closing,       // the client closed; unread bytes can still be read
    Disconnected,  // DisconnectNamedPipe; clients get ERROR_PIPE_BUSY
};

// Shared by the server end and every client end opened on it. `toServer` and `toClient` hold the
// bytes each direction has written but the other side has not read yet.
struct PipeInstance {
    PipeState state = PipeState::Listening;
    bool serverOpen = true;
    int connection = 0;  // numbers the client connections; a client end belongs to one
    DWORD serverProcess = 0;  // the process that created this server end
    std::string toServer;
    std::string toClient;
};

// `maxInstances` is taken from the first CreateNamedPipeA for a name. The entry is erased when its
// last server end closes, so a later create can set a new limit.
struct PipeName {
    DWORD maxInstances = 1;
    std::vector<std::shared_ptr<PipeInstance>> instances;  // open server ends
};

std::map<std::string, PipeName>& pipeNames() {
    static auto* names = new std::map<std::string, PipeName>;
    return *names;
}

// Lower-cases the name, so "\\.\PIPE\X" and "\\.\pipe\x" reach the same pipe.
std::string pipeKey(const std::string& name) {
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    return key;
}

// Moves up to `size` bytes from the front of `from` into `buffer`.
DWORD take(std::string& from, void* buffer, DWORD size) {
    // With 4 bytes buffered and `size` 10, 4 bytes are moved and the buffer is left empty.
    DWORD n = std::min<DWORD>(size, static_cast<DWORD>(from.size()));
    std::copy_n(from.data(), n, static_cast<char*>(buffer));
    from.erase(0, n);
    return n;
}

struct PipeServerEnd : KernelObject {
    std::string key;
    std::shared_ptr<PipeInstance> pipe;

    // Expects the instance to still be listed under `key`. It is added at creation and removed
    // only here.
    bool closed() override {
        pipe->serverOpen = false;
        auto it = pipeNames().find(key);
        auto& instances = it->second.instances;
        instances.erase(std::find(instances.begin(), instances.end(), pipe));
        if (instances.empty()) pipeNames().erase(it);
        return true;
    }

    bool read(Lock& lock, void* buffer, DWORD size, DWORD* got) override {
        // A server that has no client yet fails at once instead of waiting for one.
        if (pipe->state == PipeState::Listening) return failWith(ERROR_PIPE_LISTENING);
        // Buffered bytes are read first even after the client closed, so a client that writes and
        // then closes still delivers its bytes.
        waitUntil(lock, [&] { return !pipe->toServer.empty() || pipe->state != PipeState::Connected || !pipe->serverOpen; });
        if (!pipe->toServer.empty()) {
            *got = take(pipe->toServer, buffer, size);
            acquireEdge(&pipe->toServer);
            // Wakes a client waiting in `drained` for the server to empty `toServer`.
            notifyAll();
            return true;
        }
        // Reached only with nothing buffered. Closing means the client hung up (broken pipe).
        // Disconnected, or this server end closed, means not connected.
        return failWith(pipe->state == PipeState::Closing ? ERROR_BROKEN_PIPE : ERROR_PIPE_NOT_CONNECTED);
    }

    // Only the state is checked, and the bytes are appended at once, so a write never waits.
    bool write(Lock&, const void* buffer, DWORD size, DWORD* put) override {
        switch (pipe->state) {
            case PipeState::Listening: return failWith(ERROR_PIPE_LISTENING);
            case PipeState::Closing: return failWith(ERROR_NO_DATA);
            case PipeState::Disconnected: return failWith(ERROR_PIPE_NOT_CONNECTED);
            case PipeState::Connected: break;
        }
        pipe->toClient.append(static_cast<const char*>(buffer), size);
        releaseEdge(&pipe->toClient);
        *put = size;
        notifyAll();
        return true;
    }

    // Waits until the client has read everything or the connection left Connected. It fails with
    // broken pipe if bytes remain.
    bool flush(Lock& lock) override {
        waitUntil(lock, [&] { return pipe->toClient.empty() || pipe->state != PipeState::Connected; });
        return pipe->toClient.empty() || failWith(ERROR_BROKEN_PIPE);
    }
};

struct PipeClientEnd : KernelObject {
    std::shared_ptr<PipeInstance> pipe;
    // The value of `pipe->connection` when this end opened.
    int connection = 0;

    // After DisconnectNamedPipe and a new client, `pipe->connection` becomes 2. An older end
    // holding 1 is then not live, even though the state is Connected.
    bool live() const { return pipe->connection == connection && pipe->state == PipeState::Connected; }
    // Why this end can no longer carry data.
    DWORD gone(DWORD serverClosedError) const {
        return pipe->serverOpen ? ERROR_PIPE_NOT_CONNECTED : serverClosedError;
    }

    bool closed() override {
        // Only a live end moves the pipe to Closing, so closing a stale end leaves a newer
        // connection alone.
        if (live()) pipe->state = PipeState::Closing;
        return true;
    }

    bool read(Lock& lock, void* buffer, DWORD size, DWORD* got) override {
        waitUntil(lock, [&] { return !pipe->toClient.empty() || !live() || !pipe->serverOpen; });
        // `live()` is checked as well, so a stale end cannot take bytes meant for a later client.
        if (live() && !pipe->toClient.empty()) {
            *got = take(pipe->toClient, buffer, size);
            acquireEdge(&pipe->toClient);
            notifyAll();
            return true;
        }
        return failWith(gone(ERROR_BROKEN_PIPE));
    }

    bool write(Lock&, const void* buffer, DWORD size, DWORD* put) override {
        // A closed server end yields ERROR_NO_DATA; a disconnected or stale end yields
        // ERROR_PIPE_NOT_CONNECTED.
        if (!live() || !pipe->serverOpen) return failWith(gone(ERROR_NO_DATA));
        pipe->toServer.append(static_cast<const char*>(buffer), size);
        releaseEdge(&pipe->toServer);
        *put = size;
        notifyAll();
        return true;
    }

    // Waits until the server has read everything written, as Windows does.
    bool drained(Lock& lock, int realTimeoutMs) {
        // False on timeout, and also when the connection ended while bytes were still unread.
        return waitUntil(lock, [&] { return pipe->toServer.empty() || !live() || !pipe->serverOpen; }, realTimeoutMs) &&
               pipe->toServer.empty();
    }
    bool flush(Lock& lock) override { return drained(lock, -1) || failWith(gone(ERROR_BROKEN_PIPE)); }
};

bool validPipeMode(DWORD openMode, DWORD pipeMode, DWORD maxInstances) {
    // Message mode and non-blocking pipes are not modelled: refuse them loudly.
    const DWORD unmodelled = PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_NOWAIT;
    // For example, maxInstances 0 or a PIPE_NOWAIT mode is refused, and so is an open mode without
    // PIPE_ACCESS_DUPLEX.
    return (openMode & PIPE_ACCESS_DUPLEX) != 0 && (pipeMode & unmodelled) == 0 && maxInstances >= 1 &&
           maxInstances <= PIPE_UNLIMITED_INSTANCES;
}

// Blocks until a client opens the instance or the server end closes. A client that connects and
// closes during the wait still counts as a success, because its bytes can be read. A pipe already
// Closing on entry fails.
bool connect(PipeServerEnd& server, Lock& lock) {
    auto& pipe = *server.pipe;
    switch (pipe.state) {
        case PipeState::Connected: return failWith(ERROR_PIPE_CONNECTED);
        case PipeState::Closing: return failWith(ERROR_NO_DATA);
        case PipeState::Disconnected: pipe.state = PipeState::Listening; break;
        case PipeState::Listening: break;
    }
    waitUntil(lock, [&] { return pipe.state != PipeState::Listening || !pipe.serverOpen; });
    if (pipe.state == PipeState::Connected || pipe.state == PipeState::Closing) return true;
    return failWith(pipe.serverOpen ? ERROR_PIPE_NOT_CONNECTED : ERROR_BROKEN_PIPE);
}

// Unread bytes in both directions are dropped.
void disconnect(PipeInstance& pipe) {
    pipe.state = PipeState::Disconnected;
    pipe.toServer.clear();
    pipe.toClient.clear();
    notifyAll();
}

}  // namespace

// Connects to the first listening instance of the name and gives the client a new connection
// number. The call fails busy when every instance already has a client.
HANDLE openPipeClient(const std::string& name) {
    auto it = pipeNames().find(pipeKey(name));
    if (it == pipeNames().end()) return failHandle(ERROR_FILE_NOT_FOUND);
    auto& instances = it->second.instances;
    auto listening = std::find_if(instances.begin(), instances.end(),
                                  [](const auto& p) { return p->state == PipeState::Listening; });
    if (listening == instances.end()) return failHandle(ERROR_PIPE_BUSY);
    auto client = std::make_shared<PipeClientEnd>();
    client->pipe = *listening;
    client->connection = ++client->pipe->connection;
    client->pipe->state = PipeState::Connected;
    notifyAll();
    setLastError(ERROR_SUCCESS);
    return addHandle(client);
}

}  // namespace winsim::detail

using namespace winsim::detail;

HANDLE WINAPI CreateNamedPipeA(LPCSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD, DWORD, DWORD,
                               LPSECURITY_ATTRIBUTES) {
    Lock lock(deskLock());
    std::string path = name ? name : "";
    if (!isPipePath(path)) return failHandle(ERROR_INVALID_NAME);
    if (!validPipeMode(openMode, pipeMode, maxInstances)) return failHandle(ERROR_INVALID_PARAMETER);
    std::string key = pipeKey(path);
    // Only the first creation for a name sets the limit; `maxInstances` from later calls is
    // ignored.
    auto [it, added] = pipeNames().try_emplace(key);
    if (added) it->second.maxInstances = maxInstances;
    // With a limit of 1, a second CreateNamedPipeA for the same name fails with ERROR_PIPE_BUSY
    // while the first server end is open.
    if (it->second.instances.size() >= it->second.maxInstances) return failHandle(ERROR_PIPE_BUSY);
    auto server = std::make_shared<PipeServerEnd>();
    server->key = key;
    server->pipe = std::make_shared<PipeInstance>();
    // The creating thread's process. PipeServer replaces this with a foreign id.
    server->pipe->serverProcess = self().pid;
    it->second.instances.push_back(server->pipe);
    setLastError(ERROR_SUCCESS);
    return addHandle(server);
}

// The OVERLAPPED argument is ignored, so the call always blocks in `connect`.
BOOL WINAPI ConnectNamedPipe(HANDLE pipe, LPOVERLAPPED) {
    Lock lock(deskLock());
    auto server = handleAs<PipeServerEnd>(pipe);
    return server ? connect(*server, lock) : invalidHandle();
}

BOOL WINAPI DisconnectNamedPipe(HANDLE pipe) {
    Lock lock(deskLock());
    auto server = handleAs<PipeServerEnd>(pipe);
    if (!server) return invalidHandle();
    // Disconnecting twice fails. Disconnecting a listening or closing pipe succeeds.
    if (server->pipe->state == PipeState::Disconnected) return failWith(ERROR_PIPE_NOT_CONNECTED);
    disconnect(*server->pipe);
    return TRUE;
}

// Works from either end. A null output pointer is reported as an invalid handle.
BOOL WINAPI GetNamedPipeServerProcessId(HANDLE pipe, PULONG serverProcessId) {
    Lock lock(deskLock());
    std::shared_ptr<PipeInstance> instance;
    if (auto client = handleAs<PipeClientEnd>(pipe)) instance = client->pipe;
    if (auto server = handleAs<PipeServerEnd>(pipe)) instance = server->pipe;
    if (!instance || !serverProcessId) return invalidHandle();
    *serverProcessId = instance->serverProcess;
    return TRUE;
}

namespace winsim {

PipeClient::PipeClient(const std::string& name) {
    // Opening through CreateFileA sends the name through the same client path the product uses.
    handle_ = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle_ == INVALID_HANDLE_VALUE) openError_ = GetLastError();
}

PipeClient::~PipeClient() { close(); }

bool PipeClient::write(const std::string& bytes) {
    DWORD written = 0;
    bool ok = WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    if (!ok) lastError_ = GetLastError();
    return ok;
}

// Holds the desk lock while it waits in `drained`. The wait may release it, as other waits do.
bool PipeClient::waitUntilRead(int realTimeoutMs) {
    detail::Lock lock(detail::deskLock());
    auto client = detail::handleAs<detail::PipeClientEnd>(handle_);
    return client && client->drained(lock, realTimeoutMs);
}

void PipeClient::close() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

// Tags the instance with a new foreign id, so the product sees a server in another process.
PipeServer::PipeServer(const std::string& name) {
    handle_ = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE, 1, 0, 0, 0, nullptr);
    detail::Lock lock(detail::deskLock());
    if (auto server = detail::handleAs<detail::PipeServerEnd>(handle_)) {
        processId_ = detail::newForeignOwnerId();
        server->pipe->serverProcess = processId_;
    }
}

PipeServer::~PipeServer() {
    if (created()) CloseHandle(handle_);
}

// Waits for one whole client session (connect, write, close) and returns every byte it sent. It
// then drops the connection and listens again; a timeout yields nullopt.
std::optional<std::string> PipeServer::receive(int realTimeoutMs) {
    detail::Lock lock(detail::deskLock());
    auto server = detail::handleAs<detail::PipeServerEnd>(handle_);
    if (!server) return std::nullopt;
    auto& pipe = *server->pipe;
    if (pipe.state == detail::PipeState::Disconnected) pipe.state = detail::PipeState::Listening;
    if (!detail::waitUntil(lock, [&] { return pipe.state == detail::PipeState::Closing; }, realTimeoutMs))
        return std::nullopt;
    std::string bytes = std::move(pipe.toServer);
    detail::disconnect(pipe);
    pipe.state = detail::PipeState::Listening;
    return bytes;
}

}  // namespace winsim
