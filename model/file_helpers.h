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
// zero byte). An empty text and a text starting with "*" are not checked. Otherwise, when the
// folder of the path does not exist, shows the path followed by " is not accessible" and returns
// -1; returns 0 in every other case.
int CheckDriveAccessible(const char* path, std::size_t length);
