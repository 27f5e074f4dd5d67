// Kernel objects, files, registry, modules and the C runtime's Windows-only
// calls, as the product uses them.
#pragma once
#include <winsim/wintypes.h>

#include <ctime>

// ---- Error codes ----
#define ERROR_SUCCESS 0L
// ERROR_SUCCESS and NO_ERROR are both 0; GetLastError and the registry calls' LSTATUS return these
// codes.
#define NO_ERROR 0L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_GEN_FAILURE 31L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_SHARING_VIOLATION 32L
#define ERROR_HANDLE_EOF 38L
#define ERROR_FILE_EXISTS 80L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_BROKEN_PIPE 109L
#define ERROR_DISK_FULL 112L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_INVALID_NAME 123L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_DIR_NOT_EMPTY 145L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_PIPE_BUSY 231L
#define ERROR_NO_DATA 232L
#define ERROR_PIPE_NOT_CONNECTED 233L
#define ERROR_MORE_DATA 234L
#define ERROR_DIRECTORY 267L
#define ERROR_NOT_OWNER 288L
#define ERROR_INVALID_ADDRESS 487L
#define ERROR_PIPE_CONNECTED 535L
#define ERROR_PIPE_LISTENING 536L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_INVALID_MENU_HANDLE 1401L
#define ERROR_INVALID_HOOK_HANDLE 1404L
#define ERROR_CANNOT_FIND_WND_CLASS 1407L
#define ERROR_WINDOW_OF_OTHER_THREAD 1408L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_INVALID_INDEX 1413L
#define ERROR_HOOK_NOT_INSTALLED 1431L
#define ERROR_INVALID_THREAD_ID 1444L
#define ERROR_TIMEOUT 1460L
#define ERROR_INVALID_MONITOR_HANDLE 1461L
#define ERROR_NOT_ENOUGH_QUOTA 1816L

// ---- Handles and waits ----
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
// INFINITE as a wait time never times out; WAIT_FAILED has the same value, 0xFFFFFFFF, but comes
// back as a result. CreateFileA and CreateNamedPipeA report failure with INVALID_HANDLE_VALUE
// rather than null.
#define INFINITE 0xFFFFFFFF
// WAIT_OBJECT_0 means the object was signalled, and WAIT_ABANDONED means a mutex whose owner ended
// without releasing it.
#define WAIT_OBJECT_0 0x00000000L
#define WAIT_ABANDONED 0x00000080L
#define WAIT_TIMEOUT 258L
#define WAIT_FAILED ((DWORD)0xFFFFFFFF)

// ---- Files ----
#define GENERIC_READ 0x80000000u
// The u suffix keeps 0x80000000 unsigned, so ORing the access bits gives a positive DWORD.
#define GENERIC_WRITE 0x40000000u
#define FILE_SHARE_READ 0x00000001
#define FILE_SHARE_WRITE 0x00000002
#define FILE_SHARE_DELETE 0x00000004
// Dispositions 1 to 5 are alternatives, not bits: CREATE_ALWAYS | OPEN_EXISTING is 3, which reads
// as OPEN_EXISTING.
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5
#define FILE_ATTRIBUTE_READONLY 0x00000001
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010
#define FILE_ATTRIBUTE_NORMAL 0x00000080
// INVALID_FILE_ATTRIBUTES has every bit set, FILE_ATTRIBUTE_DIRECTORY included, so compare the
// result with it before testing any attribute bit.
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
// The MOVEFILE_ bits combine; without MOVEFILE_REPLACE_EXISTING a move onto an existing name
// fails.
#define MOVEFILE_REPLACE_EXISTING 0x00000001
#define MOVEFILE_COPY_ALLOWED 0x00000002
#define MOVEFILE_WRITE_THROUGH 0x00000008

// ---- Named pipes ----
#define PIPE_ACCESS_INBOUND 0x00000001
// PIPE_ACCESS_DUPLEX is INBOUND | OUTBOUND; PIPE_TYPE_BYTE, PIPE_READMODE_BYTE and PIPE_WAIT are
// all 0, the modes pipeMode gets when none is named.
#define PIPE_ACCESS_OUTBOUND 0x00000002
#define PIPE_ACCESS_DUPLEX 0x00000003
#define PIPE_TYPE_BYTE 0x00000000
#define PIPE_TYPE_MESSAGE 0x00000004
#define PIPE_READMODE_BYTE 0x00000000
#define PIPE_READMODE_MESSAGE 0x00000002
#define PIPE_WAIT 0x00000000
#define PIPE_NOWAIT 0x00000001
#define PIPE_UNLIMITED_INSTANCES 255

// ---- Registry ----
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
// Each root key casts a 32-bit LONG to ULONG_PTR, which sign-extends: with a 64-bit ULONG_PTR,
// HKEY_CURRENT_USER is 0xFFFFFFFF80000001.
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))
#define HKEY_USERS ((HKEY)(ULONG_PTR)((LONG)0x80000003))
#define KEY_QUERY_VALUE 0x0001
// KEY_READ, 0x20019, includes KEY_QUERY_VALUE's bit 0x1.
#define KEY_READ 0x20019
// Value types that RegQueryValueExA writes through type.
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4

// ---- Errors, threads, processes ----
DWORD WINAPI GetLastError();
void WINAPI SetLastError(DWORD error);
DWORD WINAPI GetCurrentThreadId();
DWORD WINAPI GetCurrentProcessId();
LPSTR WINAPI GetCommandLineA();

// ---- Time ----
void WINAPI Sleep(DWORD ms);
// GetTickCount wraps after 2^32 ms, about 49.7 days; now - start computed in DWORD still gives the
// right span across one wrap.
DWORD WINAPI GetTickCount();
ULONGLONG WINAPI GetTickCount64();
void WINAPI GetSystemTimeAsFileTime(LPFILETIME time);

// ---- Handles, mutexes, events, waits ----
BOOL WINAPI CloseHandle(HANDLE handle);
// On the virtual clock a timed wait waits up to its time in real time for
// the object or for the clock to reach its deadline (a test or a sleeper
// moving it), then lets the rest of its time pass, as Sleep does: the clock
// stands at least at the deadline when it times out.
DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD ms);
// With initialOwner TRUE, the calling thread owns the new mutex and has to release it with
// ReleaseMutex.
HANDLE WINAPI CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
BOOL WINAPI ReleaseMutex(HANDLE mutex);
// Unnamed events only: a name fails with ERROR_NOT_SUPPORTED.
HANDLE WINAPI CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL WINAPI SetEvent(HANDLE event);
BOOL WINAPI ResetEvent(HANDLE event);

// ---- Named pipes ----
HANDLE WINAPI CreateNamedPipeA(LPCSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD outBufferSize,
                               DWORD inBufferSize, DWORD defaultTimeOut, LPSECURITY_ATTRIBUTES attributes);
BOOL WINAPI ConnectNamedPipe(HANDLE pipe, LPOVERLAPPED overlapped);
BOOL WINAPI DisconnectNamedPipe(HANDLE pipe);
BOOL WINAPI GetNamedPipeServerProcessId(HANDLE pipe, PULONG serverProcessId);

// ---- Files and folders (and pipe clients through CreateFileA) ----
HANDLE WINAPI CreateFileA(LPCSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES attributes,
                          DWORD creationDisposition, DWORD flags, HANDLE templateFile);
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, LPOVERLAPPED overlapped);
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, LPOVERLAPPED overlapped);
BOOL WINAPI FlushFileBuffers(HANDLE file);
BOOL WINAPI DeleteFileA(LPCSTR name);
BOOL WINAPI MoveFileExA(LPCSTR existing, LPCSTR newName, DWORD flags);
BOOL WINAPI CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES attributes);
BOOL WINAPI RemoveDirectoryA(LPCSTR path);
DWORD WINAPI GetFileAttributesA(LPCSTR name);

// ---- Registry ----
LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM desired, PHKEY result);
// *dataSize is the buffer length going in and the number of bytes stored coming out; a buffer that
// is too small gives ERROR_MORE_DATA.
LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                                LPDWORD dataSize);
LSTATUS WINAPI RegCloseKey(HKEY key);

// ---- Virtual memory ----
#define PAGE_NOACCESS 0x01
// PAGE_GUARD is a modifier OR-ed onto a protection: PAGE_READWRITE | PAGE_GUARD is 0x104.
#define PAGE_READONLY 0x02
#define PAGE_READWRITE 0x04
#define PAGE_GUARD 0x100
// MEM_RESERVE | MEM_COMMIT, 0x3000, reserves and commits in one VirtualAlloc call; the State field
// of MEMORY_BASIC_INFORMATION is one of MEM_COMMIT, MEM_RESERVE or MEM_FREE.
#define MEM_COMMIT 0x1000
#define MEM_RESERVE 0x2000
#define MEM_FREE 0x10000
#define MEM_PRIVATE 0x20000
#define MEM_RESET 0x80000
typedef struct _MEMORY_BASIC_INFORMATION {
    PVOID BaseAddress;
    PVOID AllocationBase;
    DWORD AllocationProtect;
    SIZE_T RegionSize;
    DWORD State;
    DWORD Protect;
    DWORD Type;
} MEMORY_BASIC_INFORMATION, *PMEMORY_BASIC_INFORMATION;
// Returns the number of bytes written into buffer, and 0 when it fails.
SIZE_T WINAPI VirtualQuery(LPCVOID address, PMEMORY_BASIC_INFORMATION buffer, SIZE_T length);
LPVOID WINAPI VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect);

// ---- Modules ----
HMODULE WINAPI LoadLibraryA(LPCSTR name);
HMODULE WINAPI GetModuleHandleA(LPCSTR name);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
BOOL WINAPI FreeLibrary(HMODULE module);

// ---- The C runtime's Windows-only calls ----
typedef int64_t __time64_t;
// __time64_t is a signed 64-bit count of seconds.
__time64_t _time64(__time64_t* result);
struct tm* _localtime64(const __time64_t* time);
// _mkdir takes only the path; there is no mode argument as POSIX mkdir has.
int _mkdir(const char* path);
