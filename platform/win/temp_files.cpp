/*
 * Makes temporary file names, uniquely named files and one private scratch folder. Where a new
 * file is wanted, a candidate name is opened with O_EXCL, so that testing for the name and
 * claiming it are a single step; a taken name leads to the next candidate and another error ends
 * the search. The private folder's path is a shared static string, empty while there is none, and
 * an exit handler removes the folder.
 */
#include "platform/win/temp_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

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
  // Prefix "abcd" with number 0x1A2F gives "abc1A2F.tmp".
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
    // The number is masked just as in the name: 0x12345 returns 0x2345.
    return unique & 0xFFFFu;
  }
  // Start from a time- and process-dependent number and walk until a free name is created.
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  UINT start = static_cast<UINT>((static_cast<unsigned long long>(now) ^ static_cast<unsigned>(::getpid())) & 0xFFFFu);
  // Wrapping at 16 bits visits each number once from any start. Zero is skipped because it is the
  // failure result.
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
    // An error such as a missing folder would repeat for each number, so only a taken name goes
    // on.
    if (errno != EEXIST) break;
  }
  out.clear();
  return 0;
}

UINT GetTempFileName(BYTE drive, const char* prefix, UINT unique, char* buffer, std::size_t bufferSize) {
  std::string name;
  const UINT n = GetTempFileName(drive, prefix, unique, name);
  if (buffer == nullptr || bufferSize == 0) return n;
  // A name as long as the buffer does not fit either, since its ending zero needs a byte.
  if (n == 0 || name.size() >= bufferSize) {
    // The caller will not learn this name, so the file just created for it is deleted. With a
    // nonzero number none was created.
    if (n != 0 && unique == 0) DeleteFilePath(name);
    buffer[0] = '\0';
    return 0;
  }
  std::memcpy(buffer, name.c_str(), name.size() + 1);
  return n;
}

namespace {

std::string& privateFolder() {
  static std::string folder;
  return folder;
}

void removeAtExit() { RemovePrivateTempFolder(); }

}  // namespace

std::string PrivateTempFolder() {
  std::string& folder = privateFolder();
  if (!folder.empty()) return folder;
  std::string pattern = TempDirectory() + "/qnwin-XXXXXX";
  // mkdtemp replaces the six X characters in place, which is why it gets the string's own writable
  // data.
  if (::mkdtemp(pattern.data()) == nullptr) return std::string();
  ::chmod(pattern.c_str(), 0700);
  folder = pattern;
  // The static's initializer runs once, so the handler is registered once even when the folder is
  // removed and made again. The folder string was set up earlier, so it still exists when the
  // handler runs.
  static const bool registered = (std::atexit(removeAtExit), true);
  (void)registered;
  return folder;
}

void RemovePrivateTempFolder() {
  std::string& folder = privateFolder();
  if (folder.empty()) return;
  std::error_code error;
  // The error_code form reports failure without throwing, which matters during exit. The path is
  // forgotten whether or not the removal worked.
  std::filesystem::remove_all(folder, error);
  folder.clear();
}

void tempfilestest::SetPrivateTempFolder(const std::string& folder) { privateFolder() = folder; }

std::string CreateUniqueFile(const std::string& folder, const std::string& prefix, const std::string& suffix) {
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  unsigned long long seed = static_cast<unsigned long long>(now) ^ (static_cast<unsigned long long>(::getpid()) << 20);
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  for (int attempt = 0; attempt < 1000; ++attempt) {
    // A linear congruential step gives each attempt a new number; 32 bits from its upper part
    // become eight hex digits.
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    char part[20];
    std::snprintf(part, sizeof part, "%08llx", (seed >> 24) & 0xFFFFFFFFull);
    const std::string name = base + prefix + part + suffix;
    // Mode 0666 leaves the permissions to the process's umask, unlike the 0600 of GetTempFileName.
    const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    if (errno != EEXIST) break;
  }
  return std::string();
}
