// The registry: values that tests seed, read through the Reg* calls.
#include "kernel_internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace winsim::detail {
namespace {

struct RegistryValue {
    DWORD type = REG_NONE;
    // The value's raw bytes, returned unchanged by RegQueryValueExA.
    std::string bytes;
};

struct Registry {
    // Key path ("hkey_current_user\control panel\cursors", lower case) ->
    // value name (lower case) -> value. Names are case-insensitive.
    std::map<std::string, std::map<std::string, RegistryValue>> keys;
    // Handles count up from 0x5000 in steps of 4 and are never reused. RegCloseKey only erases the
    // entry.
    std::map<uintptr_t, std::string> openKeys;  // HKEY -> key path
    uintptr_t nextKey = 0x5000;
};

Registry& registry() {
    static auto* r = new Registry;
    return *r;
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Maps the four predefined roots to the lower-case path prefix of their keys. Any other handle
// gives "", which keyPath then looks up among open keys.
std::string rootName(HKEY root) {
    if (root == HKEY_CLASSES_ROOT) return "hkey_classes_root";
    if (root == HKEY_CURRENT_USER) return "hkey_current_user";
    if (root == HKEY_LOCAL_MACHINE) return "hkey_local_machine";
    if (root == HKEY_USERS) return "hkey_users";
    return "";
}

// The path of an open or predefined key; empty for an unknown handle.
std::string keyPath(HKEY key) {
    std::string root = rootName(key);
    if (!root.empty()) return root;
    auto& open = registry().openKeys;
    auto it = open.find(reinterpret_cast<uintptr_t>(key));
    return it == open.end() ? "" : it->second;
}

// Parent "hkey_current_user" with "\Control Panel\Cursors\" gives "hkey_current_user\control
// panel\cursors". An empty or all-backslash subkey gives the parent itself.
std::string join(const std::string& parent, const std::string& subKey) {
    std::string sub = lower(subKey);
    while (!sub.empty() && sub.front() == '\\') sub.erase(0, 1);
    while (!sub.empty() && sub.back() == '\\') sub.pop_back();
    return sub.empty() ? parent : parent + "\\" + sub;
}

// A key exists when it or a key below it was ever given a value.
bool keyExists(const std::string& path) {
    for (const auto& [existing, values] : registry().keys)
        if (existing == path || existing.rfind(path + "\\", 0) == 0) return true;
    return false;
}

void seed(HKEY root, const std::string& key, const std::string& value, RegistryValue data) {
    Lock lock(deskLock());
    registry().keys[join(rootName(root), key)][lower(value)] = std::move(data);
}

// For a 4-byte value with `*dataSize` 2 and a buffer, it copies nothing, sets `*dataSize` to 4 and
// returns ERROR_MORE_DATA. With a null buffer it only reports the size and succeeds.
LSTATUS copyOut(const RegistryValue& value, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    if (type) *type = value.type;
    if (!dataSize) return ERROR_SUCCESS;
    DWORD size = static_cast<DWORD>(value.bytes.size());
    bool fits = *dataSize >= size;
    if (data && fits) std::memcpy(data, value.bytes.data(), size);
    *dataSize = size;
    return data && !fits ? ERROR_MORE_DATA : ERROR_SUCCESS;
}

}  // namespace

// Clears the values only. Open handles stay valid and `nextKey` keeps counting.
void resetRegistry() { registry().keys.clear(); }

}  // namespace winsim::detail

using namespace winsim::detail;

LSTATUS WINAPI RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, PHKEY result) {
    Lock lock(deskLock());
    if (!result) return ERROR_INVALID_PARAMETER;
    std::string parent = keyPath(key);
    if (parent.empty()) return ERROR_INVALID_HANDLE;
    std::string path = join(parent, subKey ? subKey : "");
    // Opening succeeds only for a key seeded with values or one of its ancestors; any other subkey
    // gives ERROR_FILE_NOT_FOUND.
    if (!keyExists(path)) return ERROR_FILE_NOT_FOUND;
    auto& r = registry();
    uintptr_t handle = r.nextKey;
    r.nextKey += 4;
    r.openKeys[handle] = path;
    *result = reinterpret_cast<HKEY>(handle);
    return ERROR_SUCCESS;
}

LSTATUS WINAPI RegQueryValueExA(HKEY key, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
    Lock lock(deskLock());
    if (data && !dataSize) return ERROR_INVALID_PARAMETER;
    std::string path = keyPath(key);
    if (path.empty()) return ERROR_INVALID_HANDLE;
    auto& keys = registry().keys;
    auto found = keys.find(path);
    // A key that exists only because keys below it hold values has no map entry, so any query on
    // it is not found.
    if (found == keys.end()) return ERROR_FILE_NOT_FOUND;
    auto value = found->second.find(lower(valueName ? valueName : ""));
    if (value == found->second.end()) return ERROR_FILE_NOT_FOUND;
    return copyOut(value->second, type, data, dataSize);
}

// Closing a predefined root succeeds and changes nothing. An unknown or already closed handle
// gives ERROR_INVALID_HANDLE.
LSTATUS WINAPI RegCloseKey(HKEY key) {
    Lock lock(deskLock());
    if (!rootName(key).empty()) return ERROR_SUCCESS;
    return registry().openKeys.erase(reinterpret_cast<uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

namespace winsim {

void setRegistryDword(HKEY root, const std::string& key, const std::string& value, DWORD data) {
    // The DWORD is stored in host byte order as 4 raw bytes.
    detail::seed(root, key, value, {REG_DWORD, std::string(reinterpret_cast<const char*>(&data), sizeof data)});
}

void setRegistryString(HKEY root, const std::string& key, const std::string& value, const std::string& data) {
    // Stored with its terminating NUL, as the system stores REG_SZ.
    detail::seed(root, key, value, {REG_SZ, data + '\0'});
}

void removeRegistryValue(HKEY root, const std::string& key, const std::string& value) {
    detail::Lock lock(detail::deskLock());
    auto& keys = detail::registry().keys;
    auto found = keys.find(detail::join(detail::rootName(root), key));
    if (found != keys.end()) found->second.erase(detail::lower(value));
}

}  // namespace winsim
