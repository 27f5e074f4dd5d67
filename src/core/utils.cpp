/*
 * Small shared helpers for time, environment, registry, string parsing and file reading, plus
 * Signal, a one-shot flag that threads can block on. The file readers are layered: ReadFile calls
 * the line-only ReadFileByLine, which wraps the indexed one. Once Signal is raised it stays
 * raised, so every later wait returns at once.
 */
#include "core/utils.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>

namespace {

constexpr DWORD MIN_CURSOR_BASE_SIZE = 32;
constexpr DWORD MAX_CURSOR_BASE_SIZE = 256;
constexpr float CURSOR_BASE_SIZE_TO_SCALE = 0.03125f;

// The cursor size value, or 0 when it cannot be read as a REG_DWORD.
DWORD readCursorBaseSize() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Cursors", 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return 0;
    }
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status =
        RegQueryValueExA(key, "CursorBaseSize", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    // The type is checked too: a value of another type could fill value with bytes that are not a
    // DWORD.
    return status == ERROR_SUCCESS && type == REG_DWORD ? value : 0;
}

}  // namespace

std::string getEnv(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// Milliseconds since the system started, not wall-clock time, so values compare only within one
// boot.
int64_t getTimeMillis() {
    return static_cast<int64_t>(GetTickCount64());
}

std::string currentDateTime() {
    const __time64_t now = _time64(nullptr);
    // When _localtime64 fails, text stays zeroed and the result is an empty string.
    const struct tm* local = _localtime64(&now);
    char text[80] = {};
    if (local) {
        strftime(text, sizeof text, "%Y-%m-%d %X", local);
    }
    return text;
}

float getAccessibilityCursorScale() {
    const DWORD size = readCursorBaseSize();
    // Sizes out of range fall back to 1.0, and so does the 0 returned for an unreadable value.
    if (size < MIN_CURSOR_BASE_SIZE || size > MAX_CURSOR_BASE_SIZE) {
        return 1.0f;
    }
    // For example, 64 gives 64 × 0.03125 = 2.0, 32 gives 1.0 and 256 gives 8.0.
    return static_cast<float>(size) * CURSOR_BASE_SIZE_TO_SCALE;
}

float randZeroToOne() {
    // RAND_MAX differs between runtimes (32767 on Windows), so divide by it.
    return static_cast<float>(rand()) / static_cast<float>(RAND_MAX);
}

std::string& leftTrim(std::string& text, const std::string& set) {
    // If every character is in set, find_first_not_of returns npos and erase clears the whole
    // string.
    text.erase(0, text.find_first_not_of(set));
    return text;
}

std::string& rightTrim(std::string& text, const std::string& set) {
    const size_t last = text.find_last_not_of(set);
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}

std::string& trimString(std::string& text, const std::string& set) {
    return leftTrim(rightTrim(text, set), set);
}

void eraseAllSubStr(std::string& text, const std::string& sub) {
    if (sub.empty()) {
        return;  // an empty pattern matches everywhere and would never run out
    }
    // Each pass searches from the start again, so pieces joined by an earlier erase are caught:
    // "aabb" without "ab" becomes "ab", then "".
    for (size_t at = text.find(sub); at != std::string::npos; at = text.find(sub)) {
        text.erase(at, sub.size());
    }
}

bool isNumeric(const std::string& text) {
    // An empty string counts as numeric, because all_of over no characters is true; signs and
    // decimal points fail.
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

float safeStringToFloat(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    errno = 0;
    const float value = std::strtof(begin, &end);
    const bool nothingParsed = end == begin;
    const bool outOfRange = errno == ERANGE;
    const bool trailingText = end != begin + text.size();
    // For example, "1.5" gives 1.5, while "1.5x", "" and "1e99" (out of float range) all give 0,
    // the same as a real zero.
    return nothingParsed || outOfRange || trailingText ? 0.0f : value;
}

int ReadFileByLine(const std::string& path, const std::function<void(uint32_t, const std::string&)>& callback) {
    std::ifstream file(nativePath(path));
    if (!file.is_open()) {
        std::cerr << "Could not read file " << path << ". File does not exist." << std::endl;
        return -1;
    }
    uint32_t index = 0;
    std::string line;
    // good() rather than !eof(): a read error must end the loop as well.
    while (file.good()) {
        std::getline(file, line);
        // A file that ends in a newline hands the callback one final empty line, which ReadFile's
        // empty check drops.
        callback(index++, line);
    }
    return 0;
}

int ReadFileByLine(const std::string& path, const std::function<void(const std::string&)>& callback) {
    return ReadFileByLine(path, [&callback](uint32_t, const std::string& line) { callback(line); });
}

std::string ReadFile(const std::string& path) {
    std::string text;
    ReadFileByLine(path, [&text](const std::string& line) {
        if (!line.empty()) {
            text += line + "\n";
        }
    });
    return text;
}

std::string nativePath(std::string path) {
#ifndef _WIN32
    std::replace(path.begin(), path.end(), '\\', '/');
#endif
    return path;
}

void Signal::raise() {
    {
        std::lock_guard lock(mutex_);
        // up_ is set under mutex_, so a waiter cannot test it and then miss the notify.
        up_ = true;
    }
    raised_.notify_all();
}

void Signal::wait() {
    std::unique_lock lock(mutex_);
    // The predicate absorbs spurious wakeups and returns at once if already raised; nothing here
    // resets up_.
    raised_.wait(lock, [this] { return up_; });
}
