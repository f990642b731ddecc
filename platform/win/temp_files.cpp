#include "platform/win/temp_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win/paths.h"

std::string TempDirectory() {
  const char* t = std::getenv("TMPDIR");
  std::string dir = (t != nullptr && *t != '\0') ? t : "/tmp";
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

namespace {
std::string nameFor(const std::string& folder, const char* prefix, UINT number) {
  std::string p = prefix != nullptr ? prefix : "";
  if (p.size() > 3) p.resize(3);
  char hex[8];
  std::snprintf(hex, sizeof hex, "%04X", number & 0xFFFFu);
  return folder + "/" + p + hex + ".tmp";
}
}  // namespace

UINT GetTempFileName(BYTE /*drive*/, const char* prefix, UINT unique, std::string& out) {
  const std::string folder = TempDirectory();
  if (unique != 0) {
    out = nameFor(folder, prefix, unique);
    return unique & 0xFFFFu;
  }
  // Start from a time- and process-dependent number and walk until a free name is created.
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  UINT start = static_cast<UINT>((static_cast<unsigned long long>(now) ^ static_cast<unsigned>(::getpid())) & 0xFFFFu);
  for (UINT i = 0; i < 0x10000u; ++i) {
    UINT n = (start + i) & 0xFFFFu;
    if (n == 0) continue;
    const std::string name = nameFor(folder, prefix, n);
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      out = name;
      return n;
    }
    if (errno != EEXIST) break;
  }
  out.clear();
  return 0;
}

UINT GetTempFileName(BYTE drive, const char* prefix, UINT unique, char* buffer, std::size_t bufferSize) {
  std::string name;
  const UINT n = GetTempFileName(drive, prefix, unique, name);
  if (buffer == nullptr || bufferSize == 0) return n;
  if (n == 0 || name.size() >= bufferSize) {
    if (n != 0 && unique == 0) DeleteFilePath(name);
    buffer[0] = '\0';
    return 0;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return n;
}
