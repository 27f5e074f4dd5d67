// Named pipes as the single-instance hand-off uses them: one byte-mode
// instance, clients that come early, leave early, or hold the instance busy.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <winsim/desktop.h>

namespace {

constexpr char kPipe[] = "\\\\.\\pipe\\WinsimTestPipe";
// The 11 bytes are "ShowConfig" plus its terminating null byte.
const std::string kShowConfig{"ShowConfig", 11};

HANDLE createServer() {
    // Byte mode, at most one instance, and zero for the buffer sizes and the default timeout.
    return CreateNamedPipeA(kPipe, PIPE_ACCESS_DUPLEX, 0, 1, 0, 0, 0, nullptr);
}

// One ReadFile into a 256-byte buffer, as the listener does; nullopt on failure.
std::optional<std::string> readOnce(HANDLE pipe, DWORD* error = nullptr) {
    // One read returns at most 256 bytes; anything beyond waits for the next read.
    char buffer[256];
    DWORD got = 0;
    if (!ReadFile(pipe, buffer, sizeof buffer, &got, nullptr)) {
        if (error) *error = GetLastError();
        return std::nullopt;
    }
    return std::string(buffer, got);
}

// Each test starts with the single server instance already created, and TearDown closes whatever
// handle server holds at the end.
class KernelPipe : public testing::Test {
protected:
    void SetUp() override {
        server = createServer();
        ASSERT_NE(server, INVALID_HANDLE_VALUE);
    }
    void TearDown() override { CloseHandle(server); }
    HANDLE server = INVALID_HANDLE_VALUE;
};

TEST_F(KernelPipe, ClientBeforeConnectIsAConnectionReportedAsPipeConnected) {
    winsim::PipeClient client(kPipe);
    ASSERT_TRUE(client.connected());
    // A client that opened before ConnectNamedPipe makes the call return FALSE with
    // ERROR_PIPE_CONNECTED, which a listener must treat as connected.
    EXPECT_FALSE(ConnectNamedPipe(server, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_CONNECTED));
    ASSERT_TRUE(client.write(kShowConfig));
    EXPECT_EQ(readOnce(server), kShowConfig);
}

TEST_F(KernelPipe, BytesOfAClosedClientAreReadThenTheReadBreaks) {
    winsim::PipeClient client(kPipe);
    client.write(kShowConfig);
    client.close();
    EXPECT_FALSE(ConnectNamedPipe(server, nullptr));
    // The client wrote and closed before the connect call, so connect reports ERROR_NO_DATA. Its
    // bytes are still readable.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_DATA)) << "the client came and went before the call";
    EXPECT_EQ(readOnce(server), kShowConfig);
    DWORD error = 0;
    EXPECT_EQ(readOnce(server, &error), std::nullopt);
    // Once the buffered bytes are read, the next read fails because the client is gone.
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_BROKEN_PIPE));
}

TEST_F(KernelPipe, ReadsReturnWhatHasArrivedAndNoMoreThanTheBuffer) {
    winsim::PipeClient client(kPipe);
    client.write("Show");
    EXPECT_EQ(readOnce(server), "Show") << "a read does not wait for the rest";
    // An embedded null byte passes through unchanged.
    client.write(std::string("Config\0", 7));
    EXPECT_EQ(readOnce(server), std::string("Config\0", 7));

    const std::string unterminated(300, 'x');
    client.write(unterminated);
    // 300 bytes come out as 256 and then the 44 that remain.
    EXPECT_EQ(readOnce(server), std::string(256, 'x'));
    EXPECT_EQ(readOnce(server), std::string(44, 'x'));
}

TEST_F(KernelPipe, ConnectBlocksUntilAClientOfAnotherThreadOpens) {
    // entered shows the listener started; returned shows whether ConnectNamedPipe came back before
    // any client existed.
    std::atomic<bool> entered{false};
    std::atomic<bool> returned{false};
    auto listener = std::async(std::launch::async, [&] {
        entered = true;
        BOOL connected = ConnectNamedPipe(server, nullptr);
        DWORD error = GetLastError();
        returned = true;
        // As with a client that opened first, ERROR_PIPE_CONNECTED counts as a connection here.
        return connected || error == ERROR_PIPE_CONNECTED ? readOnce(server) : std::nullopt;
    });
    while (!entered) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // give it time to block, not to pass
    EXPECT_FALSE(returned) << "ConnectNamedPipe returned with no client";

    winsim::PipeClient client(kPipe);
    client.write(kShowConfig);
    // get waits for the listener, which only returns after the client below has connected and
    // written.
    EXPECT_EQ(listener.get(), kShowConfig);
}

TEST_F(KernelPipe, BusyInstanceAndDisconnect) {
    winsim::PipeClient holder(kPipe);
    ASSERT_TRUE(holder.connected());
    winsim::PipeClient second(kPipe);
    // The only instance is taken by holder, so a second open fails with busy.
    EXPECT_EQ(second.openError(), static_cast<DWORD>(ERROR_PIPE_BUSY)) << "one instance, already connected";

    holder.write("unread");
    // Disconnecting cuts holder off. Its later writes fail, and the bytes it wrote but the server
    // never read are dropped.
    EXPECT_TRUE(DisconnectNamedPipe(server));
    EXPECT_FALSE(holder.write("late"));
    EXPECT_EQ(holder.lastError(), static_cast<DWORD>(ERROR_PIPE_NOT_CONNECTED));
    EXPECT_EQ(winsim::PipeClient(kPipe).openError(), static_cast<DWORD>(ERROR_PIPE_BUSY))
        << "not listening until the next ConnectNamedPipe";
    EXPECT_EQ(readOnce(server), std::nullopt) << "unread bytes were discarded";
}

TEST_F(KernelPipe, InstanceLimitAndNameLifetime) {
    // A second instance of the same name exceeds the limit of one, both from the product's call
    // and from a foreign PipeServer.
    EXPECT_EQ(createServer(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PIPE_BUSY));
    EXPECT_FALSE(winsim::PipeServer(kPipe).created());

    // Closing the only server frees the name, so a client open now finds nothing. The handle
    // created again is the one TearDown closes.
    CloseHandle(server);
    EXPECT_EQ(winsim::PipeClient(kPipe).openError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    server = createServer();
    EXPECT_NE(server, INVALID_HANDLE_VALUE) << "the name is free again";
}

TEST(KernelPipeServer, ForeignServerReceivesWhatAProductClientWrites) {
    winsim::PipeServer other(kPipe);
    ASSERT_TRUE(other.created());
    // receive runs on its own thread while this thread plays the product's client.
    auto received = std::async(std::launch::async, [&] { return other.receive(); });
    HANDLE pipe = CreateFileA(kPipe, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // All 11 bytes are written, the null included.
    EXPECT_TRUE(WriteFile(pipe, kShowConfig.data(), 11, &written, nullptr));
    EXPECT_EQ(written, 11u);
    CloseHandle(pipe);
    EXPECT_EQ(received.get(), kShowConfig);

    // After one message the foreign server accepts a new client.
    winsim::PipeClient next(kPipe);
    EXPECT_TRUE(next.connected()) << "the server listens again";
}

}  // namespace
