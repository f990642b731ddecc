// The transition picture library "wipebits.dll": each built-in transition's icon bitmap, name and
// description, by the ids of the transition table. Callers load it for each use, make it the
// resource source while they load from it, then restore the program's own and free it.
#pragma once

#include <string>

#include "platform/framework/resource_module.h"

constexpr const char* kTransitionLibrary = "wipebits.dll";
// What LoadLibrary gives for a module that cannot be found (handles of loaded modules are above 32).
inline HINSTANCE const kLibraryNotFound = reinterpret_cast<HINSTANCE>(static_cast<std::uintptr_t>(2));
// Whether a LoadLibrary result is a loaded module.
bool IsModuleHandle(HINSTANCE module);

// Loads a library of resources by file name (without regard to case): the transition picture
// library is the one there is. kLibraryNotFound otherwise, or while the library is made absent.
HINSTANCE LoadLibrary(const std::string& name);
// Releases a loaded library; other values are ignored.
void FreeLibrary(HINSTANCE module);
// Loads of the library not yet freed (for leak checks).
int LoadedLibraryCount();

// Tests: makes the library absent (its loads fail), or present again.
void SetTransitionLibraryPresent(bool present);
