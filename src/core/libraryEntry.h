#pragma once

#include <windows.h>

// An entry point of a library loaded at run time, with its real signature;
// null when the library or the entry is missing. GetProcAddress hands out a
// generic entry point; going through void(*)() gives it its signature
// without a function-cast warning.
template <typename Function>
Function entryOf(HMODULE library, const char* name) {
    if (library == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}
