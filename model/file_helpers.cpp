/*
 * Copies a file through a temporary file beside the target, and checks that an absolute path can
 * still be reached. The copy reads the source piece by piece into one buffer and writes each piece
 * to the temporary file, which takes the target's place only after the last piece. Every failure
 * passes through one helper that records the reason, and leaving early removes the temporary file
 * through its destructor.
 */
#include "model/file_helpers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/win/files.h"
#include "platform/win/global_memory.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "platform/win/string_table.h"

namespace {

constexpr long long kCopyPiece = 32768;
constexpr UINT kNotAccessibleStringId = 61222;

bool fail(std::string* error, const std::string& reason) {
  if (error != nullptr) *error = reason;
  return false;
}

// The file a target path finally names: an existing symbolic link is followed, so that the copy
// replaces the file it points to rather than the link.
std::string finalTarget(const std::string& target) {
  const std::string resolved = ResolvePath(target);
  struct stat st {};
  // lstat reports on the link itself; stat would follow it, and the link test could never succeed.
  if (::lstat(resolved.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char real[PATH_MAX];
    if (::realpath(resolved.c_str(), real) != nullptr) return real;
  }
  return resolved;
}

// A temporary file beside the target, removed again unless it was committed.
class TempBeside {
 public:
  explicit TempBeside(const std::string& target) {
    std::string folder = PathFolder(target);
    if (folder.empty()) folder = "./";
    // Staying in the target's folder keeps both names on one file system, which the final rename
    // needs. mkstemp replaces the six X characters in place.
    path_ = folder + "." + PathFileName(target) + ".XXXXXX";
    fd_ = ::mkstemp(path_.data());
    // An empty path tells the destructor that there is no file to remove.
    if (fd_ < 0) path_.clear();
  }
  ~TempBeside() {
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TempBeside(const TempBeside&) = delete;
  TempBeside& operator=(const TempBeside&) = delete;

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  // Flushes and closes the file, gives it the target's permissions (0644 for a new target) and
  // renames it over the target.
  bool commit(const std::string& target, std::string* error) {
    struct stat st {};
    // mkstemp creates the file for its owner alone, so the mode has to be set explicitly.
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    bool ok = ::fsync(fd_) == 0;
    // The call stands before "&& ok" so that it runs even after an earlier step failed; the file
    // is closed in every case.
    ok = ::fchmod(fd_, mode) == 0 && ok;
    ok = ::close(fd_) == 0 && ok;
    // Keeps the destructor from closing the descriptor a second time.
    fd_ = -1;
    if (!ok) return fail(error, "cannot write " + target + ": " + std::strerror(errno));
    if (!ReplaceFile(path_, target)) return fail(error, "cannot replace " + target + ": " + std::strerror(errno));
    // The temporary name no longer exists after the rename, so the destructor must not unlink it.
    path_.clear();
    return true;
  }

 private:
  std::string path_;
  int fd_ = -1;
};

bool copyByParts(const std::string& target, const std::string& source, std::string* error) {
  CFile in;
  if (!in.Open(source, CFile::modeRead)) {
    return fail(error, "cannot open " + source + ": " + in.lastError());
  }
  const long long length = in.GetLength();
  if (length < 0) return fail(error, "cannot read " + source);

  const std::string finalPath = finalTarget(target);
  TempBeside out(finalPath);
  if (out.fd() < 0) return fail(error, "cannot create a file beside " + finalPath + ": " + std::strerror(errno));

  HGLOBAL buffer = 0;
  BYTE* bytes = nullptr;
  // An empty source needs no buffer: the loop is skipped and an empty file is committed.
  if (length > 0) {
    buffer = GlobalAlloc(GHND, static_cast<DWORD>(std::min(kCopyPiece, length)));
    bytes = static_cast<BYTE*>(GlobalLock(buffer));
    if (bytes == nullptr) {
      GlobalFree(buffer);
      return fail(error, "out of memory");
    }
  }
  bool ok = true;
  // The length taken at the start decides how much is copied. For 70000 bytes the pieces are
  // 32768, 32768 and 4464, and remaining ends at -28304, which stops the loop.
  for (long long remaining = length; ok && remaining > 0; remaining -= kCopyPiece) {
    const UINT piece = static_cast<UINT>(std::min(kCopyPiece, remaining));
    const UINT got = in.Read(bytes, piece);
    if (in.failed()) {
      ok = fail(error, "cannot read " + source + ": " + in.lastError());
    } else if (got != piece) {
      ok = fail(error, source + " became shorter during the copy");
    } else if (_hwrite(out.fd(), bytes, static_cast<long>(piece)) != static_cast<long>(piece)) {
      ok = fail(error, "cannot write " + finalPath + ": " + std::strerror(errno));
    }
  }
  if (buffer != 0) {
    GlobalUnlock(buffer);
    GlobalFree(buffer);
  }
  in.Close();
  // After a failed piece commit is not called, so the target stays untouched.
  return ok && out.commit(finalPath, error);
}

}  // namespace

int CopyFileByParts(const std::string& target, const std::string& source, std::string* error) {
  return copyByParts(target, source, error) ? 1 : 0;
}

int CheckDriveAccessible(const char* path, std::size_t length) {
  if (path == nullptr) return 0;
  // The search is bounded by length because the field may fill its whole space without a zero
  // byte.
  const char* end = static_cast<const char*>(std::memchr(path, '\0', length));
  const std::string text(path, end != nullptr ? static_cast<std::size_t>(end - path) : length);
  // Only a path that names a place on a disk (an absolute one) is checked; titles ("*...") and
  // relative names are not.
  if (text.empty() || text[0] != '/') return 0;
  struct stat info;
  if (::stat(text.c_str(), &info) == 0) return 0;
  AfxMessageBox(text + LoadStringText(kNotAccessibleStringId));
  return -1;
}
