#pragma once

#include <windows.h>

#include <atomic>
#include <cstdint>

// Keyboard raw input is switched off while one of the program's own windows
// is in front.
extern std::atomic<bool> rawKeyInputListenerTempDisabled;

// The keyboard whose key-down last went out unchanged or re-sent (the system's
// lock states are taken to be its own); -1 before the first keyboard.
extern std::atomic<int32_t> currentKeyboard;
// The keyboard of the latest raw event and its time (getTimeMillis).
extern std::atomic<int32_t> lastKeyboardRawInput;
extern std::atomic<int64_t> lastKeyboardRawInputOccurred;
// Time of the latest raw event from another keyboard than the one before.
extern std::atomic<int64_t> lastKeyboardSwitchOccurred;
// Two keyboards are being typed on at once: every key query is answered 1 and
// nothing is re-sent until the typing calms down.
extern std::atomic<bool> mixedKeyboardActions;
// The last macro key was the screen switch.
extern std::atomic<bool> lastKeyWasScreenSwitch;

// The previous key query: the same key asked again within 49 ms is passed.
extern std::atomic<bool> lastKeyPressedState;
extern std::atomic<uint16_t> lastVirtualKeyCode;
extern std::atomic<int64_t> lastKeyPressedTime;

// Keys that the keyboard logic passes untouched (media, browser, launch keys
// and the like).
bool ignoreThisKey(int vk);
// Key-down of keyboard k goes to the wrong window and must be re-sent.
bool keyboardNeedsSimulatedEvent(int k);
// The job a key-up asks for, due this long after it so that the release has
// reached the system's key state: clears the key-down marks and ends mixed
// typing once the keyboards have calmed down.
constexpr int64_t ANY_KEY_DOWN_SETTLE_MS = 10;
void checkIsAnyKeyDown();

// One raw keyboard event, on the keyboard receiver thread; 1 when it is a
// key-down the companion library must suppress, else 0.
int processRawKeyboardInput(const RAWINPUT& input);
// The reply to the companion library's query about key vk.
LRESULT answerKeyQuery(WPARAM wParam, LPARAM lParam);
// A keyboard's removal notice: the slots above it move down.
void removeKeyboard(HANDLE device);
