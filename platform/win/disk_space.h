// Free space on disk, for the compiles' checks before they write large scratch files.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Bytes an ordinary user may still write on the filesystem that holds the path (available blocks
// times the fragment size, in 64 bits); 0 when the path cannot be looked at.
std::uint64_t FreeDiskBytes(const std::string& path);
// Whether both paths lie on one filesystem (the same device); false when either is missing.
bool SameFilesystem(const std::string& a, const std::string& b);
// Tests replace the free-space figure; an empty function restores the real one.
void SetFreeDiskBytesHook(std::function<std::uint64_t(const std::string&)> hook);
