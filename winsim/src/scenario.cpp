// One product scenario per process: the running test re-executes itself in a
// child process (exec, never a bare fork, so sanitizers and static
// initialisers start afresh) and observes how that process ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>
#include <winsim/drive_kernel.h>

// The process environment, filtered into the child's by childEnvironment.
extern char** environ;

namespace winsim {
namespace {

// Set in the child's environment; inScenarioChild checks for it to tell the two processes apart.
constexpr const char* kChildVariable = "WINSIM_CHILD";

// In the child: the first failed assertion, from any thread, ends the process.
class FailFast : public testing::EmptyTestEventListener {
    void OnTestPartResult(const testing::TestPartResult& result) override {
        if (!result.failed()) return;
        std::fprintf(stderr, "%s:%d: failure in the scenario process\n%s\n",
                     result.file_name() ? result.file_name() : "(unknown file)", result.line_number(),
                     result.message());
        // _exit skips atexit handlers and static destructors, so output is flushed first; no
        // thread's stack is unwound.
        std::fflush(nullptr);
        _exit(kChildAssertionFailed);
    }
};

// In the parent: a second runInChild in one test would re-run the first body.
class OneChildPerTest : public testing::EmptyTestEventListener {
public:
    bool used = false;
    // Cleared after each test so the next test may start its own child.
    void OnTestEnd(const testing::TestInfo&) override { used = false; }
};

OneChildPerTest& oneChildPerTest() {
    // Registered with gtest on first use; once appended, gtest owns the listener.
    static OneChildPerTest* guard = [] {
        auto* made = new OneChildPerTest;
        testing::UnitTest::GetInstance()->listeners().Append(made);
        return made;
    }();
    return *guard;
}

[[noreturn]] void runBody(const std::function<void()>& body) {
    // Installed only in the child, where any failure ends the process at once.
    testing::UnitTest::GetInstance()->listeners().Append(new FailFast);
    body();
    std::fflush(nullptr);
    // A body that returns ends the child with status 0; exit, unlike _exit, runs static
    // destructors.
    std::exit(0);
}

std::vector<std::string> childArguments() {
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    // A current test is needed to build the filter that selects it again.
    if (!test) throw std::logic_error("runInChild must be called from inside a test");
    // The filter selects only the running test, so the child replays it from its start and reaches
    // runInChild again, this time as the child.
    std::vector<std::string> args = {program_invocation_name,
                                     std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name(),
                                     "--gtest_color=no"};
    if (GTEST_FLAG_GET(also_run_disabled_tests)) args.push_back("--gtest_also_run_disabled_tests");
    return args;
}

// The parent's environment without gtest's own settings (sharding, repeat,
// output files belong to the parent run), plus the child's.
std::vector<std::string> childEnvironment(const ChildOptions& opts) {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        std::string key = text.substr(0, text.find('='));
        // GTEST_ variables, any inherited WINSIM_CHILD and every key the options override are
        // dropped; the child's own values are appended after.
        if (key.rfind("GTEST_", 0) == 0 || key == kChildVariable || opts.env.count(key)) continue;
        env.push_back(text);
    }
    env.push_back(std::string(kChildVariable) + "=1");
    for (const auto& [key, value] : opts.env) env.push_back(key + "=" + value);
    return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    // The pointers point into the strings, so they stay valid only while the vector lives
    // unchanged. The list ends with the null that exec requires.
    for (auto& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// Starts the child in a process group of its own, stdout and stderr into
// `outputFd`.
pid_t spawnChild(std::vector<std::string> args, std::vector<std::string> env, int outputFd) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child reads end of file on stdin.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
    posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none;
    sigset_t defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int sig : {SIGINT, SIGTERM, SIGPIPE}) sigaddset(&defaults, sig);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Group id 0 makes the child lead a new group whose id is its pid, so kill(-pid) in collect
    // reaches every process it starts in that group.
    posix_spawnattr_setpgroup(&attr, 0);
    // The child starts with no signals blocked and with SIGINT, SIGTERM and SIGPIPE at their
    // default actions, whatever the parent set.
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    pid_t pid = -1;
    // /proc/self/exe re-executes this same test binary.
    int rc = posix_spawn(&pid, "/proc/self/exe", &actions, &attr, pointers(args).data(), pointers(env).data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start the scenario process");
    return pid;
}

enum class ReadResult { Data, Nothing, End };

ReadResult readSome(int fd, std::string& output, int waitMs) {
    pollfd p{fd, POLLIN, 0};
    // A timeout or a poll error counts as nothing read yet.
    if (poll(&p, 1, waitMs) <= 0) return ReadResult::Nothing;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) output.append(buffer, static_cast<size_t>(n));
    if (n < 0 && errno == EINTR) return ReadResult::Nothing;
    // Zero bytes means the output has ended; read errors other than EINTR are treated the same.
    return n > 0 ? ReadResult::Data : ReadResult::End;
}

// Collects the child's output until it ends, killing it at the deadline.
ScenarioResult collect(pid_t pid, int fd, int timeoutMs) {
    ScenarioResult result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    bool outputEnded = false;
    // Polls without blocking until the child is reaped, reading output between checks.
    while (waitpid(pid, &status, WNOHANG) != pid) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // The whole group is killed, then the child is reaped.
            kill(-pid, SIGKILL);
            waitpid(pid, &status, 0);
            result.timedOut = true;
            break;
        }
        if (outputEnded)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a real process, in real time
        else
            outputEnded = readSome(fd, result.output, 20) == ReadResult::End;
    }
    // After the exit, output still buffered in the pipe is drained without waiting.
    while (!outputEnded && readSome(fd, result.output, 0) == ReadResult::Data) {
    }
    // exitCode is set only for a normal exit within the deadline; a timeout reports SIGKILL as the
    // signal.
    if (WIFEXITED(status) && !result.timedOut) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    return result;
}

}  // namespace

bool inScenarioChild() { return std::getenv(kChildVariable) != nullptr; }

ScenarioResult runInChild(const std::function<void()>& body, const ChildOptions& opts) {
    // In the child, runBody never returns.
    if (inScenarioChild()) runBody(body);
    auto& guard = oneChildPerTest();
    if (guard.used) throw std::logic_error("one runInChild per test: the child re-runs the test from its start");
    guard.used = true;
    int fds[2];
    // O_CLOEXEC keeps the pipe out of other execs. The dup2 copies on descriptors 1 and 2 do not
    // carry the flag, so the child still gets them.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("cannot create the scenario output pipe");
    pid_t pid = -1;
    try {
        pid = spawnChild(childArguments(), childEnvironment(opts), fds[1]);
    } catch (...) {
        close(fds[0]);
        close(fds[1]);
        throw;
    }
    // The parent closes its write end, so the read end sees end of file once the child and what it
    // started have closed theirs.
    close(fds[1]);
    ScenarioResult result = collect(pid, fds[0], opts.timeoutMs);
    close(fds[0]);
    return result;
}

}  // namespace winsim
