#pragma once

#include <windows.h>

#include <atomic>
#include <cstddef>

// The running instance's command pipe. A client writes one command per
// connection, its terminating NUL included.
constexpr char PIPE_NAME[] = "\\\\.\\pipe\\QuorvanePipe";
constexpr char SHOW_CONFIG_COMMAND[] = "ShowConfig";
constexpr char EXIT_NOW_COMMAND[] = "ExitNow";

// Opens the pipe as a client and writes the command with its NUL; false when
// the pipe cannot be opened (no listener, or it is busy) or the write fails.
bool sendPipeCommand(const char* command, size_t bytesWithNul);
template <size_t N>
bool sendPipeCommand(const char (&command)[N]) {
    return sendPipeCommand(command, N);
}

// A second start: "ShowConfig" to the running instance, which is first let
// bring its settings window to the front. False as sendPipeCommand.
bool handOffToRunningInstance();

// Creates the single-instance mutex "com_fenwold_quorvane", owned by the
// calling thread; false when another instance already has it.
bool createInstanceMutex();

// Set once the shutdown steps have all run.
extern std::atomic<bool> tidyAndCloseDone;

// Thread body: serves the command pipe until shutdown.
void PipeListener();

// The shutdown steps. They run once: a call made while another thread runs
// them waits until they are done; any later call returns at once.
void tidyAndClose();

// The program's own way out: the shutdown steps, the workers stopped, then
// exit(code). When a worker's job is stuck (in a call to a hung window, say)
// the process ends at once with `code` instead: the statics that exit()
// destroys are still the job's once it comes back.
[[noreturn]] void endProgram(int code);

// SIGINT and SIGTERM: logs, shuts down and exits with the signal number.
void closeApplicationSignalHandler(int sig);

// tidyAndClose at exit and on termination, closeApplicationSignalHandler for
// SIGINT and SIGTERM.
void installShutdownHandlers();
