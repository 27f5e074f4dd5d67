// Files and folders below a per-test APPDATA, Windows paths on the host file
// system, and the failures tests inject into an atomic replace.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <winsim/desktop.h>

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened yields "", because the iterators
// compare equal at once.
std::string contents(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class KernelFile : public testing::Test {
protected:
    void SetUp() override { winsim::resetKernel(); }
    void TearDown() override { winsim::resetKernel(); }
    winsim::ScopedAppData appData;
    // The same folder as the product names it, with backslashes.
    std::string windowsPath(const std::string& name) const { return std::string(getenv("APPDATA")) + "\\" + name; }
    // The same location on the host file system with forward slashes, used to set up and check
    // files without going through the Windows calls.
    std::string hostPath(const std::string& name) const { return appData.path() + "/" + name; }

    // Writes a temporary file and moves it over `name`; the step that failed, or "".
    std::string replaceAtomically(const std::string& name, const std::string& bytes) {
        // The temporary file sits beside the target with ".tmp" appended, so the move stays inside
        // one folder.
        std::string temporary = windowsPath(name + ".tmp");
        HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return "open";
        DWORD written = 0;
        // A short write counts as a failed write.
        bool wrote = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                     written == bytes.size();
        // The handle is closed even after a failed write. A failed close is reported as "close"
        // only when the write itself succeeded.
        if (!CloseHandle(file) || !wrote) return wrote ? "close" : "write";
        // With MOVEFILE_REPLACE_EXISTING an existing target is overwritten.
        return MoveFileExA(temporary.c_str(), windowsPath(name).c_str(), MOVEFILE_REPLACE_EXISTING) ? "" : "move";
    }
};

TEST_F(KernelFile, AppDataIsAFreshFolderOfItsOwn) {
    EXPECT_EQ(getenv("APPDATA"), appData.path());
    EXPECT_EQ(GetFileAttributesA(appData.path().c_str()), static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY));
    // Only an empty directory can be removed, so success proves the folder starts empty. It is
    // then created again.
    EXPECT_EQ(RemoveDirectoryA(appData.path().c_str()), TRUE) << "and empty";
    EXPECT_EQ(CreateDirectoryA(appData.path().c_str(), nullptr), TRUE);
}

TEST_F(KernelFile, AtomicReplaceWritesThroughWindowsPaths) {
    ASSERT_TRUE(CreateDirectoryA(windowsPath("Quorvane").c_str(), nullptr));
    // The folder must exist first. The backslash in the name maps to a host subfolder.
    EXPECT_EQ(replaceAtomically("Quorvane\\CONFIG.ini", "a=1\r\n"), "");
    EXPECT_EQ(contents(hostPath("Quorvane/CONFIG.ini")), "a=1\r\n");
    // After a successful move, no temporary file is left behind.
    EXPECT_EQ(GetFileAttributesA(windowsPath("Quorvane\\CONFIG.ini.tmp").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(KernelFile, InjectedFaultsFailTheirStepOnceAndLeaveTheOldFile) {
    struct Case {
        winsim::FileFault fault;
        std::string failedStep;
        std::string temporary;  // what the temporary file holds afterwards
    };
    // The write fault's fourth value, 3, matches the three bytes "new" that the temporary file
    // keeps. The open fault leaves no temporary file, which contents reads as "".
    const Case cases[] = {
        {{winsim::FileOp::Open, "CONFIG.ini.tmp", ERROR_ACCESS_DENIED}, "open", ""},
        {{winsim::FileOp::Write, "CONFIG.ini", ERROR_DISK_FULL, 3}, "write", "new"},
        {{winsim::FileOp::Close, "CONFIG.ini", ERROR_DISK_FULL}, "close", "new content"},
        {{winsim::FileOp::Move, "CONFIG.ini", ERROR_ACCESS_DENIED}, "move", "new content"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failedStep);
        // Each case starts from a target holding "old" and no temporary file.
        std::ofstream(hostPath("CONFIG.ini"), std::ios::binary) << "old";
        std::remove(hostPath("CONFIG.ini.tmp").c_str());
        winsim::injectFileFault(c.fault);
        EXPECT_EQ(replaceAtomically("CONFIG.ini", "new content"), c.failedStep);
        // The failed step leaves the injected error as the last error.
        EXPECT_EQ(GetLastError(), c.fault.error);
        EXPECT_EQ(contents(hostPath("CONFIG.ini")), "old");
        EXPECT_EQ(contents(hostPath("CONFIG.ini.tmp")), c.temporary);
        // Run again without a new fault, the same replace succeeds, so each fault fails only one
        // call.
        EXPECT_EQ(replaceAtomically("CONFIG.ini", "new content"), "") << "a fault fires once";
    }
}

TEST_F(KernelFile, FolderCalls) {
    std::string folder = windowsPath("Quorvane");
    EXPECT_EQ(_mkdir(folder.c_str()), 0);
    errno = 0;
    // errno is cleared first, so EEXIST can only come from this call.
    EXPECT_EQ(_mkdir(folder.c_str()), -1);
    EXPECT_EQ(errno, EEXIST);
    // _mkdir creates a single level and fails with ENOENT when the parent is missing.
    EXPECT_EQ(_mkdir(windowsPath("missing\\child").c_str()), -1) << "one level only";
    EXPECT_EQ(errno, ENOENT);

    std::ofstream(hostPath("Quorvane/logfile.txt")) << "x";
    EXPECT_FALSE(RemoveDirectoryA(folder.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
    // A missing parent folder gives ERROR_PATH_NOT_FOUND, not ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(CreateFileA(windowsPath("missing\\x").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr) !=
                 INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    // Once the folder is emptied, it can be removed.
    EXPECT_TRUE(DeleteFileA(windowsPath("Quorvane\\logfile.txt").c_str()));
    EXPECT_TRUE(RemoveDirectoryA(folder.c_str()));
}

TEST_F(KernelFile, MoveWithoutReplaceKeepsTheTarget) {
    std::ofstream(hostPath("a")) << "a";
    std::ofstream(hostPath("b")) << "b";
    // With no flags, an existing target makes the move fail and is left untouched.
    EXPECT_FALSE(MoveFileExA(windowsPath("a").c_str(), windowsPath("b").c_str(), 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(contents(hostPath("b")), "b");
}

}  // namespace
