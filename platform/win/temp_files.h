// Temporary file names in the temporary-files folder ($TMPDIR, else /tmp).
#pragma once

#include <string>

#include "platform/win/win_types.h"

// The temporary-files folder, without a trailing '/'.
std::string TempDirectory();

// The Windows call's semantics: the name is the folder, the prefix's first three characters, the
// unique number as four hex digits and ".tmp". With unique 0 a number is chosen that names no
// existing file and that file is created (empty); otherwise nothing is created. The drive argument
// is ignored. Returns the number used (0 on failure) and stores the name in out.
UINT GetTempFileName(BYTE drive, const char* prefix, UINT unique, std::string& out);
// The same into a buffer of the given size (at least 144 bytes in the callers).
UINT GetTempFileName(BYTE drive, const char* prefix, UINT unique, char* buffer, std::size_t bufferSize);

// The program's own temporary folder for scratch files with fixed names ("recorder.avi",
// "temp.avi", ...): made under the temporary-files folder on first use with mode 0700, and
// removed with everything in it when the program exits. Empty when it cannot be made.
std::string PrivateTempFolder();
// Removes the private folder now (the exit does it otherwise); the next use makes a new one.
void RemovePrivateTempFolder();
namespace tempfilestest {
// PrivateTempFolder() gives this path from now on (it is not made); the tests put the real one back.
void SetPrivateTempFolder(const std::string& folder);
}  // namespace tempfilestest

// A new empty file in folder named prefix + a unique part + suffix, created exclusively (an
// existing file is never reused); its path, or empty on failure.
std::string CreateUniqueFile(const std::string& folder, const std::string& prefix, const std::string& suffix);
