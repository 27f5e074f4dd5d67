// What the product reads from its surroundings: registry values, Shcore.dll
// and its entries, the command line.
#include <gtest/gtest.h>

#include <winsim/desktop.h>

namespace {

// Kernel state is reset before and after each test, so registry values, module edits and the
// command line do not carry over from one test to the next.
class KernelEnvironment : public testing::Test {
protected:
    void SetUp() override { winsim::resetKernel(); }
    void TearDown() override { winsim::resetKernel(); }
};

constexpr char kCursors[] = "Control Panel\\Cursors";

// The fields hold the results of the last call that ran. When the open fails, only status is set
// and the rest keep their defaults.
struct Query {
    LSTATUS status;
    DWORD type = REG_NONE;
    DWORD size = 0;
    DWORD value = 0;
};

// The product's read: open the key, query into 4 bytes, close.
Query queryCursorBaseSize() {
    HKEY key = nullptr;
    Query q{RegOpenKeyExA(HKEY_CURRENT_USER, kCursors, 0, KEY_QUERY_VALUE, &key)};
    // A missing key ends the read here, with the open's error.
    if (q.status != ERROR_SUCCESS) return q;
    // The buffer is 4 bytes, so a longer value fails with ERROR_MORE_DATA, and size then reports
    // the length it needs.
    q.size = sizeof q.value;
    q.status = RegQueryValueExA(key, "CursorBaseSize", nullptr, &q.type, reinterpret_cast<LPBYTE>(&q.value), &q.size);
    // The key is closed, and the close checked, even when the query failed.
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    return q;
}

TEST_F(KernelEnvironment, RegistryValues) {
    EXPECT_EQ(queryCursorBaseSize().status, ERROR_FILE_NOT_FOUND) << "no key";

    winsim::setRegistryDword(HKEY_CURRENT_USER, kCursors, "CursorBaseSize", 64);
    Query dword = queryCursorBaseSize();
    EXPECT_EQ(dword.status, ERROR_SUCCESS);
    EXPECT_EQ(dword.type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(dword.value, 64u);

    // Key and value name are given in another case and still replace the same value. "large" plus
    // its terminator makes 6 bytes.
    winsim::setRegistryString(HKEY_CURRENT_USER, "control panel\\CURSORS", "cursorbasesize", "large");
    Query text = queryCursorBaseSize();
    EXPECT_EQ(text.status, ERROR_MORE_DATA) << "names are case-insensitive, and 6 bytes don't fit in 4";
    EXPECT_EQ(text.type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(text.size, 6u);

    winsim::removeRegistryValue(HKEY_CURRENT_USER, kCursors, "CursorBaseSize");
    // Both a missing key and a missing value report ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(queryCursorBaseSize().status, ERROR_FILE_NOT_FOUND) << "the key stays, the value is gone";
}

// The product's start: load Shcore and look up both entries.
struct ShcoreLookup {
    bool loaded;
    bool setAwareness;
    bool getDpi;
};
// The module is never freed, so each call loads it afresh. On failure GetLastError holds the error
// of the last call made.
ShcoreLookup lookUpShcore() {
    HMODULE shcore = LoadLibraryA("Shcore.dll");
    if (!shcore) return {false, false, false};
    return {true, GetProcAddress(shcore, "SetProcessDpiAwareness") != nullptr,
            GetProcAddress(shcore, "GetDpiForMonitor") != nullptr};
}

TEST_F(KernelEnvironment, ShcorePresentAbsentOrWithoutAnEntry) {
    ShcoreLookup present = lookUpShcore();
    EXPECT_TRUE(present.loaded && present.setAwareness && present.getDpi);

    winsim::removeModuleExport("Shcore.dll", "GetDpiForMonitor");
    ShcoreLookup partial = lookUpShcore();
    EXPECT_TRUE(partial.loaded && partial.setAwareness);
    EXPECT_FALSE(partial.getDpi);
    // GetDpiForMonitor is the last lookup, so its failure sets the last error seen here.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

    winsim::setModulePresent("Shcore.dll", false);
    EXPECT_FALSE(lookUpShcore().loaded);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// The common controls library loads on demand; its handle is there only once
// it is loaded, and through it the library's initialisation.
TEST_F(KernelEnvironment, CommonControlsLoadOnDemandWithTheirInitialisation) {
    // There is no handle before the explicit load, and GetModuleHandleA matches names regardless
    // of case.
    EXPECT_EQ(GetModuleHandleA("comctl32.dll"), nullptr);
    HMODULE comctl32 = LoadLibraryA("comctl32.dll");
    ASSERT_NE(comctl32, nullptr);
    EXPECT_EQ(GetModuleHandleA("COMCTL32.DLL"), comctl32);
    using Init = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
    // The FARPROC result goes through a generic function pointer before being cast to the typed
    // one.
    auto init = reinterpret_cast<Init>(reinterpret_cast<void (*)()>(GetProcAddress(comctl32, "InitCommonControlsEx")));
    ASSERT_NE(init, nullptr);
    // A dwSize one byte short is rejected. Only the exact struct size is accepted.
    INITCOMMONCONTROLSEX icc{sizeof icc - 1, ICC_BAR_CLASSES};
    EXPECT_FALSE(init(&icc));
    icc.dwSize = sizeof icc;
    EXPECT_TRUE(init(&icc));
    // Freeing the only load unloads the library, so its handle is gone again.
    EXPECT_TRUE(FreeLibrary(comctl32));
    EXPECT_EQ(GetModuleHandleA("comctl32.dll"), nullptr);
}

TEST_F(KernelEnvironment, CommandLineIsWhatTheTestSet) {
    // A default command line stands until setCommandLine replaces it. The new one is returned
    // verbatim, quotes included.
    EXPECT_STREQ(GetCommandLineA(), "Quorvane.exe");
    winsim::setCommandLine("\"C:\\Program Files\\Quorvane\\Quorvane.exe\" showconfig");
    EXPECT_STREQ(GetCommandLineA(), "\"C:\\Program Files\\Quorvane\\Quorvane.exe\" showconfig");
}

}  // namespace
