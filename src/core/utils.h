#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// The process environment's value of `name`; "" when it is not set.
std::string getEnv(const char* name);

// Milliseconds since the system started, from its tick count. Every interval
// and gate is measured on it: it only moves forward, whatever the user or a
// time synchronisation does to the date and time, which would otherwise hold
// a gate shut for hours or open it at once. Never shown or stored.
int64_t getTimeMillis();

// Local date and time as "%Y-%m-%d %X", for what is shown or written with a
// date (the log).
std::string currentDateTime();

// The user's accessibility pointer size as a scale: 1.0 to 8.0, 1.0 when unset.
float getAccessibilityCursorScale();

// 0.0 to 1.0 inclusive, from the runtime's shared rand() generator.
float randZeroToOne();

std::string& leftTrim(std::string& text, const std::string& set);
std::string& rightTrim(std::string& text, const std::string& set);
std::string& trimString(std::string& text, const std::string& set);

// Erases `sub` until none is left, also occurrences that an erasure forms.
void eraseAllSubStr(std::string& text, const std::string& sub);

bool isNumeric(const std::string& text);

// The float that the whole of `text` spells; 0.0 for anything else.
float safeStringToFloat(const std::string& text);

// Calls back once per line (the last, empty one included when the file ends
// with a line end). 0 after the whole file, -1 when it cannot be opened.
int ReadFileByLine(const std::string& path, const std::function<void(uint32_t, const std::string&)>& callback);
int ReadFileByLine(const std::string& path, const std::function<void(const std::string&)>& callback);

// The file's non-empty lines, each followed by "\n"; "" when it cannot be opened.
std::string ReadFile(const std::string& path);

// A Windows path as the runtime's own file functions need it on this build.
std::string nativePath(std::string path);

// A flag that threads can wait for until another thread raises it. Built on a
// mutex and a condition variable: std::atomic::wait in the Windows build's
// runtime library has no native wait to rely on and can miss the wake-up.
class Signal {
public:
    void raise();
    void wait();

private:
    std::mutex mutex_;
    std::condition_variable raised_;
    bool up_ = false;
};
