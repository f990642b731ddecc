// File copies and the check that a path read from a file still names a reachable place.
#pragma once

#include <cstddef>
#include <string>

// Copies source to target in pieces of 32768 bytes. The copy is written to a temporary file in
// the target's folder and renamed over the target only when every byte has been read and written,
// so a failed copy leaves an existing target as it was and creates no target otherwise. A target
// that is a symbolic link has the file it points to replaced. Returns 1 on success and 0 on
// failure (a file that cannot be opened, read or written, or a source shorter than its length
// when the copy began); error, when given, receives the reason.
int CopyFileByParts(const std::string& target, const std::string& source, std::string* error = nullptr);

// Checks a path field of length bytes (not necessarily zero-terminated; the text ends at its first
// zero byte). Only absolute paths are checked: when one names no existing file, shows the path
// followed by " is not accessible" and returns -1. An empty text, a title ("*...") and a relative
// name return 0 without a message, as does an existing file.
int CheckDriveAccessible(const char* path, std::size_t length);
