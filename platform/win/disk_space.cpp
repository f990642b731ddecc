/*
 * Answers free-space and same-device questions through statvfs and stat. A hook, when set,
 * replaces only the free-space figure and receives the path unchanged.
 */
#include "platform/win/disk_space.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <utility>

namespace {

std::function<std::uint64_t(const std::string&)>& Hook() {
  // Built on first use, so static initialisers elsewhere can call in at any time.
  static std::function<std::uint64_t(const std::string&)> hook;
  return hook;
}

}  // namespace

std::uint64_t FreeDiskBytes(const std::string& path) {
  if (Hook()) return Hook()(path);
  struct statvfs s {};
  if (statvfs(path.c_str(), &s) != 0) return 0;
  return static_cast<std::uint64_t>(s.f_bavail) * static_cast<std::uint64_t>(s.f_frsize);
}

bool SameFilesystem(const std::string& a, const std::string& b) {
  struct stat sa {};
  struct stat sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

void SetFreeDiskBytesHook(std::function<std::uint64_t(const std::string&)> hook) { Hook() = std::move(hook); }
