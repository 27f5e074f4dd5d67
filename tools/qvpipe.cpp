// qvpipe: hands one command to a running Quorvane over its pipe.
//   qvpipe.exe <command>
// Writes the command and its terminating NUL in one write, as a second start
// of the program does. Exit code 0 when the whole command was written, 1 when
// the pipe could not be opened or written, 2 on wrong usage.
#include <windows.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qvpipe <command>\n");
        return 2;
    }
    HANDLE pipe = CreateFileA("\\\\.\\pipe\\QuorvanePipe", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "qvpipe: cannot open the pipe (error %lu)\n", GetLastError());
        return 1;
    }
    const DWORD length = static_cast<DWORD>(std::strlen(argv[1]) + 1);
    DWORD written = 0;
    const bool ok = WriteFile(pipe, argv[1], length, &written, nullptr) && written == length;
    if (!ok) std::fprintf(stderr, "qvpipe: cannot write the pipe (error %lu)\n", GetLastError());
    CloseHandle(pipe);
    return ok ? 0 : 1;
}
