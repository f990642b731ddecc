/*
 * Splits, joins and compares path text, and asks the system about files and folders. The text half
 * rests on SplitPath, whose three parts concatenate back to the input, so the folder, name and
 * extension helpers just pick from one split. The file system half rejects an empty path before
 * any system call. The program's current directory is a string behind a mutex; ResolvePath applies
 * it, while the file and folder queries hand their path to the system as given.
 */
#include "platform/win/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <mutex>

PathParts SplitPath(std::string_view path) {
  PathParts p;
  const std::size_t slash = path.rfind(kPathSeparator);
  // With "/a/b.avi" the last slash is at 2, so the name starts at 3 and the folder is "/a/".
  // Without a slash the folder stays empty.
  const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  p.folder = std::string(path.substr(0, nameStart));
  const std::string_view file = path.substr(nameStart);
  const std::size_t dot = file.rfind('.');
  // Only the last dot counts: "a.tar.gz" gives "a.tar" and ".gz".
  if (dot == std::string_view::npos || dot == 0) {
    p.name = std::string(file);
  } else {
    p.name = std::string(file.substr(0, dot));
    p.extension = std::string(file.substr(dot));
  }
  return p;
}

std::string JoinPath(const PathParts& parts) { return parts.folder + parts.name + parts.extension; }

std::string PathFolder(std::string_view path) { return SplitPath(path).folder; }

std::string PathFileName(std::string_view path) {
  const PathParts p = SplitPath(path);
  return p.name + p.extension;
}

std::string PathExtension(std::string_view path) { return SplitPath(path).extension; }

std::string PathWithoutExtension(std::string_view path) {
  const PathParts p = SplitPath(path);
  return p.folder + p.name;
}

std::string PathCombine(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // The name comes back untouched here, leading separators included; the return also keeps back()
  // below from running on an empty string.
  if (out.empty()) return std::string(name);
  while (!name.empty() && name.front() == kPathSeparator) name.remove_prefix(1);
  if (out.back() != kPathSeparator) out.push_back(kPathSeparator);
  out.append(name);
  return out;
}

namespace {
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

bool HasExtension(std::string_view path, std::string_view ext) { return EqualsNoCase(PathExtension(path), ext); }

std::string ToUpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = upperAscii(c);
  return out;
}

std::string ToLowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lowerAscii(c);
  return out;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a regular file counts as one.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirectories(const std::string& path) {
  if (path.empty()) return false;
  if (DirectoryExists(path)) return true;
  std::string partial;
  std::size_t pos = 0;
  // Tries each prefix that ends before a separator, then the whole path: "/a/b" gives ""
  // (skipped), "/a" and "/a/b".
  while (pos <= path.size()) {
    const std::size_t next = path.find(kPathSeparator, pos);
    const std::size_t end = next == std::string::npos ? path.size() : next;
    partial = path.substr(0, end);
    if (!partial.empty() && !DirectoryExists(partial)) {
      // Another process may create the folder between the check and mkdir, so EEXIST is no
      // failure; the final DirectoryExists still catches a plain file of that name.
      if (::mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
    }
    if (next == std::string::npos) break;
    pos = next + 1;
  }
  return DirectoryExists(path);
}

long long FileSizeOf(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<long long>(st.st_size);
}

bool DeleteFilePath(const std::string& path) { return !path.empty() && ::unlink(path.c_str()) == 0; }

namespace {
std::mutex& dirMutex() {
  static std::mutex m;
  return m;
}
std::string& currentDir() {
  // The working directory is read once, on the first call. Callers must hold dirMutex() for as
  // long as they use the returned reference.
  static std::string dir = [] {
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf) == nullptr) return std::string("/");
    return std::string(buf);
  }();
  return dir;
}
}  // namespace

std::string GetCurrentDir() {
  std::lock_guard<std::mutex> lock(dirMutex());
  return currentDir();
}

void SetCurrentDir(const std::string& folder) {
  if (folder.empty()) return;
  std::string f = folder;
  while (f.size() > 1 && f.back() == kPathSeparator) f.pop_back();
  std::lock_guard<std::mutex> lock(dirMutex());
  currentDir() = f;
}

std::string ResolvePath(const std::string& path) {
  if (path.empty() || path.front() == kPathSeparator) return path;
  return PathCombine(GetCurrentDir(), path);
}

std::string ProgramFolder() {
  char buf[PATH_MAX];
  // readlink writes no ending zero, so one byte is held back for it.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return GetCurrentDir() + "/";
  buf[n] = '\0';
  return PathFolder(buf);
}
