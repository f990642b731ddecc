/*
 * Implements the old handle calls, CFile and a few whole-file helpers over POSIX descriptors.
 * Handles are plain descriptors, so CFile reads and writes through the same _hread and _hwrite
 * loops as _lread and _lwrite. Names given to the opening calls pass through ResolvePath first,
 * and sharing is enforced with advisory flock locks. WriteFileAtomically builds a temporary file
 * beside its target and renames it into place. A test hook can refuse CFile writes, length changes
 * and atomic writes.
 */
#include "platform/win/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "platform/win/paths.h"

namespace {

filetest::WriteHook g_writeHook = nullptr;

int accessFlags(int mode) {
  switch (mode & 0x3) {
    case OF_WRITE:
      return O_WRONLY;
    case OF_READWRITE:
      return O_RDWR;
    default:
      return O_RDONLY;
  }
}

// Takes the advisory lock a share mode asks for; false when another opener holds a conflicting one.
bool lockFor(int fd, int share) {
  int op = 0;
  // An exclusive opener conflicts with every other lock holder, while the two deny modes share one
  // lock kind and so can coexist. Other modes take no lock and are not stopped by one.
  switch (share & 0x70) {
    case OF_SHARE_EXCLUSIVE:
      op = LOCK_EX;
      break;
    case OF_SHARE_DENY_WRITE:
    case OF_SHARE_DENY_READ:
      op = LOCK_SH;
      break;
    default:
      return true;
  }
  // LOCK_NB makes a conflict fail at once instead of waiting. The lock goes with the open file, so
  // closing the descriptor releases it.
  return ::flock(fd, op | LOCK_NB) == 0;
}

HFILE openWith(const char* path, int flags, int share) {
  if (path == nullptr || *path == '\0') return HFILE_ERROR;
  const std::string resolved = ResolvePath(path);
  // O_CLOEXEC keeps the descriptor, and the lock on it, from passing to a program started with
  // exec.
  const int fd = ::open(resolved.c_str(), flags | O_CLOEXEC, 0644);
  if (fd < 0) return HFILE_ERROR;
  if (!lockFor(fd, share)) {
    ::close(fd);
    return HFILE_ERROR;
  }
  return fd;
}

}  // namespace

HFILE _lopen(const char* path, int mode) { return openWith(path, accessFlags(mode), mode); }

HFILE _lcreat(const char* path, int /*attributes*/) { return openWith(path, O_RDWR | O_CREAT | O_TRUNC, 0); }

UINT _lread(HFILE f, void* buffer, UINT count) {
  const long n = _hread(f, buffer, static_cast<long>(count));
  // Failure comes back as the largest UINT, so callers must test for it before using the result as
  // a length.
  return n < 0 ? static_cast<UINT>(-1) : static_cast<UINT>(n);
}

UINT _lwrite(HFILE f, const void* buffer, UINT count) {
  const long n = _hwrite(f, buffer, static_cast<long>(count));
  return n < 0 ? static_cast<UINT>(-1) : static_cast<UINT>(n);
}

long _hread(HFILE f, void* buffer, long count) {
  if (f < 0 || count < 0 || (buffer == nullptr && count > 0)) return -1;
  long total = 0;
  auto* p = static_cast<char*>(buffer);
  // One read may deliver less than asked, so the loop goes on until the count is met or the file
  // ends. With 10 bytes left and 16 asked for, it returns 10, which is not an error.
  while (total < count) {
    const ssize_t n = ::read(f, p + total, static_cast<std::size_t>(count - total));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (n == 0) break;
    total += n;
  }
  return total;
}

long _hwrite(HFILE f, const void* buffer, long count) {
  if (f < 0 || count < 0 || (buffer == nullptr && count > 0)) return -1;
  long total = 0;
  const auto* p = static_cast<const char*>(buffer);
  while (total < count) {
    const ssize_t n = ::write(f, p + total, static_cast<std::size_t>(count - total));
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    total += n;
  }
  return total;
}

LONG _llseek(HFILE f, LONG offset, int origin) {
  if (f < 0) return -1;
  const int whence = origin == FILE_CURRENT ? SEEK_CUR : origin == FILE_END ? SEEK_END : SEEK_SET;
  const off_t r = ::lseek(f, offset, whence);
  // A position too large for LONG is reported as -1 rather than cut to a wrong value.
  if (r < 0 || r > std::numeric_limits<LONG>::max()) return -1;
  return static_cast<LONG>(r);
}

HFILE _lclose(HFILE f) {
  if (f < 0) return HFILE_ERROR;
  return ::close(f) == 0 ? 0 : HFILE_ERROR;
}

CFile::~CFile() { Close(); }

BOOL CFile::Open(const std::string& path, UINT flags) {
  // The object holds one descriptor at a time; the old one goes first, so a failed Open leaves the
  // object closed.
  Close();
  failed_ = false;
  error_.clear();
  int oflags = accessFlags(static_cast<int>(flags));
  // The other two create flags count only together with modeCreate. With modeCreateNew, O_EXCL
  // makes the open fail if the file already exists.
  if (flags & modeCreate) {
    oflags |= O_CREAT;
    if (!(flags & modeNoTruncate)) oflags |= O_TRUNC;
    if (flags & modeCreateNew) oflags |= O_EXCL;
  }
  const std::string resolved = ResolvePath(path);
  const int fd = ::open(resolved.c_str(), oflags | O_CLOEXEC, 0644);
  if (fd < 0) {
    error_ = std::strerror(errno);
    return FALSE;
  }
  if (!lockFor(fd, static_cast<int>(flags))) {
    error_ = "the file is in use";
    ::close(fd);
    return FALSE;
  }
  // Stored only once the lock is held, so fd_ never refers to a file whose opening was refused.
  fd_ = fd;
  path_ = resolved;
  return TRUE;
}

UINT CFile::Read(void* buffer, UINT count) {
  const long n = _hread(fd_, buffer, static_cast<long>(count));
  // Only a real error sets failed_; reaching the end just gives a smaller count.
  if (n < 0) {
    failed_ = true;
    error_ = std::strerror(errno);
    return 0;
  }
  return static_cast<UINT>(n);
}

void filetest::SetWriteHook(WriteHook hook) { g_writeHook = hook; }

BOOL CFile::Write(const void* buffer, UINT count) {
  // Asked before any byte goes out, so a refused write leaves the file as it was.
  if (g_writeHook != nullptr && !g_writeHook(path_)) {
    failed_ = true;
    error_ = "write failed";
    return FALSE;
  }
  const long n = _hwrite(fd_, buffer, static_cast<long>(count));
  if (n != static_cast<long>(count)) {
    failed_ = true;
    error_ = n < 0 ? std::strerror(errno) : "short write";
    return FALSE;
  }
  return TRUE;
}

long long CFile::Seek(long long offset, UINT from) {
  if (fd_ < 0) return -1;
  const int whence = from == current ? SEEK_CUR : from == end ? SEEK_END : SEEK_SET;
  const off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
  return r < 0 ? -1 : static_cast<long long>(r);
}

long long CFile::GetPosition() const {
  if (fd_ < 0) return -1;
  // Seeking by 0 from the current place reports the position without moving it.
  const off_t r = ::lseek(fd_, 0, SEEK_CUR);
  return r < 0 ? -1 : static_cast<long long>(r);
}

long long CFile::GetLength() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

BOOL CFile::SetLength(long long length) {
  if (fd_ < 0 || length < 0) return FALSE;
  if (g_writeHook != nullptr && !g_writeHook(path_)) return FALSE;
  // Growing the file fills the new part with zeros; the file position stays where it was.
  return ::ftruncate(fd_, static_cast<off_t>(length)) == 0 ? TRUE : FALSE;
}

BOOL CFile::Flush() { return fd_ >= 0 && ::fsync(fd_) == 0 ? TRUE : FALSE; }

void CFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  // Resetting to -1 makes a second Close, such as the destructor's, do nothing instead of closing
  // a descriptor number that may have been reused.
  fd_ = -1;
}

BOOL CFile::GetStatus(const std::string& path, CFileStatus& status) {
  struct stat st {};
  const std::string resolved = ResolvePath(path);
  if (resolved.empty() || ::stat(resolved.c_str(), &st) != 0) return FALSE;
  status.m_mtime = st.st_mtime;
  status.m_size = static_cast<long long>(st.st_size);
  status.m_attribute = (::access(resolved.c_str(), W_OK) != 0) ? 0x01 : 0x00;
  status.m_szFullName = resolved;
  return TRUE;
}

BOOL CFile::Remove(const std::string& path) { return DeleteFilePath(ResolvePath(path)) ? TRUE : FALSE; }

BOOL CFile::Rename(const std::string& from, const std::string& to) {
  return ::rename(ResolvePath(from).c_str(), ResolvePath(to).c_str()) == 0 ? TRUE : FALSE;
}

bool ReplaceFile(const std::string& tempPath, const std::string& target) {
  // The rename swaps the target in one step, but works only within one filesystem, which is why
  // CreateTempBeside uses the target's own folder.
  return ::rename(tempPath.c_str(), target.c_str()) == 0;
}

int CreateTempBeside(const std::string& target, std::string& tempPath) {
  const std::string resolved = ResolvePath(target);
  std::string pattern = PathFolder(resolved);
  if (pattern.empty()) pattern = "./";
  pattern += "." + PathFileName(resolved) + ".XXXXXX";
  tempPath = pattern;
  // mkstemp replaces the six X's in place, so tempPath then holds the real name. On success the
  // caller owns both the open descriptor and the file.
  const int fd = ::mkstemp(tempPath.data());
  if (fd < 0) {
    tempPath.clear();
    return -1;
  }
  // Keep the target's permissions when it exists; otherwise the usual 0644.
  struct stat st {};
  // mkstemp creates files with mode 0600, so the mode must be set explicitly. The mask drops the
  // file-type bits: 0100644 becomes 0644.
  const mode_t mode = ::stat(resolved.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644;
  if (::fchmod(fd, mode) != 0) {
    ::close(fd);
    ::unlink(tempPath.c_str());
    tempPath.clear();
    return -1;
  }
  return fd;
}

bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size) {
  const std::string target = ResolvePath(path);
  std::string tmp;
  const int fd = CreateTempBeside(target, tmp);
  if (fd < 0) return false;
  bool ok = (g_writeHook == nullptr || g_writeHook(tmp)) &&
            _hwrite(fd, data, static_cast<long>(size)) == static_cast<long>(size);
  // Syncing before the rename keeps the target's name from pointing at data not yet on disk. Here
  // and in the next line ok stands last, so both calls run even after an earlier failure and the
  // descriptor is always closed.
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  // Until the rename succeeds the target keeps its old contents; on failure only the temporary
  // file is removed.
  if (!ok || !ReplaceFile(tmp, target)) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  const int fd = ::open(ResolvePath(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[65536];
  // Reads to the end instead of asking for a size first, so files that report size 0, such as
  // those in /proc, also work. After a failed read, out keeps the part already read.
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}
