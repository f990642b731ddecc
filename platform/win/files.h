// File access in the shape of the Windows file calls: results, never exceptions. Share modes
// become advisory locks (flock) between the openers that ask for them.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "platform/win/win_types.h"

// Open modes of _lopen.
constexpr int OF_READ = 0x0000;
constexpr int OF_WRITE = 0x0001;
constexpr int OF_READWRITE = 0x0002;
constexpr int OF_SHARE_COMPAT = 0x0000;
constexpr int OF_SHARE_EXCLUSIVE = 0x0010;
constexpr int OF_SHARE_DENY_WRITE = 0x0020;
constexpr int OF_SHARE_DENY_READ = 0x0030;
constexpr int OF_SHARE_DENY_NONE = 0x0040;

// Origins of _llseek and CFile::Seek.
constexpr int FILE_BEGIN = 0;
constexpr int FILE_CURRENT = 1;
constexpr int FILE_END = 2;

// Opens an existing file; HFILE_ERROR on failure.
HFILE _lopen(const char* path, int mode);
// Creates (or truncates) a file for reading and writing; attributes are ignored.
HFILE _lcreat(const char* path, int attributes);
// Reads up to count bytes; the count read, or (UINT)-1 on error.
UINT _lread(HFILE f, void* buffer, UINT count);
// Writes count bytes; the count written, or (UINT)-1 on error.
UINT _lwrite(HFILE f, const void* buffer, UINT count);
long _hread(HFILE f, void* buffer, long count);
long _hwrite(HFILE f, const void* buffer, long count);
// The new position, or -1.
LONG _llseek(HFILE f, LONG offset, int origin);
HFILE _lclose(HFILE f);

struct CFileStatus {
  std::time_t m_mtime = 0;
  long long m_size = 0;
  BYTE m_attribute = 0;  // 0x01 read-only
  std::string m_szFullName;
};

// The framework's file class, with results in place of exceptions.
class CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    shareCompat = 0x0000,
    shareExclusive = 0x0010,
    shareDenyWrite = 0x0020,
    shareDenyRead = 0x0030,
    shareDenyNone = 0x0040,
    modeNoInherit = 0x0080,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
    modeCreateNew = 0x10000,  // with modeCreate: fails when the file exists (O_EXCL)
    typeText = 0x4000,
    typeBinary = 0x8000,
  };
  enum SeekPosition { begin = 0, current = 1, end = 2 };

  CFile() = default;
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;
  ~CFile();

  // Opens the file; FALSE on failure, with errno's text in lastError().
  BOOL Open(const std::string& path, UINT flags);
  // The bytes read (0 at the end or on error: see failed()).
  UINT Read(void* buffer, UINT count);
  // TRUE when all count bytes were written.
  BOOL Write(const void* buffer, UINT count);
  // The new position, or -1.
  long long Seek(long long offset, UINT from);
  long long SeekToEnd() { return Seek(0, end); }
  void SeekToBegin() { Seek(0, begin); }
  long long GetPosition() const;
  long long GetLength() const;
  BOOL SetLength(long long length);
  BOOL Flush();
  void Close();
  void Abort() { Close(); }
  bool IsOpen() const { return fd_ >= 0; }
  const std::string& GetFilePath() const { return path_; }
  // TRUE after a read or write error since opening.
  bool failed() const { return failed_; }
  const std::string& lastError() const { return error_; }
  int fd() const { return fd_; }

  static BOOL GetStatus(const std::string& path, CFileStatus& status);
  static BOOL Remove(const std::string& path);
  static BOOL Rename(const std::string& from, const std::string& to);

 private:
  int fd_ = -1;
  std::string path_;
  bool failed_ = false;
  std::string error_;
};

// Test controls of CFile.
namespace filetest {
// Called before every CFile write and length change with the file's path, and before
// WriteFileAtomically writes its temporary file (with that file's path); a false result fails
// that call as an I/O error would. nullptr switches it off.
using WriteHook = bool (*)(const std::string& path);
void SetWriteHook(WriteHook hook);
}  // namespace filetest

// Writes a whole file: a temporary file in the same folder, renamed over the target only when
// every byte is written. The target is untouched on failure.
bool WriteFileAtomically(const std::string& path, const void* data, std::size_t size);
// Creates, exclusively, a new empty hidden file in target's folder (".name.XXXXXX") with the
// target's permissions (0644 for a new target), to be renamed over target once complete. The open
// descriptor, or -1 (tempPath is then empty).
int CreateTempBeside(const std::string& target, std::string& tempPath);
// Replaces target by a complete file at tempPath (same file system): rename, keeping target on
// failure.
bool ReplaceFile(const std::string& tempPath, const std::string& target);
// Reads a whole file; false when it cannot be read.
bool ReadWholeFile(const std::string& path, std::string& out);
