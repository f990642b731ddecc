/*
 * Writes, checks and plays back the journal that guards in-place changes of a gallery file. Begin
 * keeps the old bytes twice: in memory for Rollback, and on disk for RecoverGalleryJournal in a
 * later run; both restore through PlayBack. The caller may write only after Begin has returned
 * true, and then ends the change with Commit or Rollback, with the destructor as the fallback. The
 * journal is removed only once the gallery file has been flushed in its new or its restored state.
 */
#include "gallery/gallery_journal.h"

#include <fcntl.h>
#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/win/bytes.h"
#include "platform/win/files.h"
#include "platform/win/paths.h"

namespace {

constexpr char kMagic[4] = {'Q', 'G', 'J', '1'};
// A journal names at most this many ranges and bytes; anything larger is not ours.
constexpr std::uint32_t kMaxRanges = 64;
constexpr std::uint64_t kMaxSavedBytes = std::uint64_t{1} << 32;

// This is 32-bit FNV-1a, which relies on unsigned wrap-around. Changing it would make journals
// already on disk look damaged.
std::uint32_t Checksum(const std::uint8_t* p, std::size_t n) {
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

// Device and inode identify the file itself and not its name, so a journal is not applied to
// another file that has since taken the same path.
bool Identity(int fd, std::uint64_t* dev, std::uint64_t* ino) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0) return false;
  *dev = static_cast<std::uint64_t>(st.st_dev);
  *ino = static_cast<std::uint64_t>(st.st_ino);
  return true;
}

// Syncing a file does not secure its directory entry, so the folder is synced after a journal is
// created or deleted. Failures are ignored here.
void SyncFolderOf(const std::string& path) {
  const std::string folder = PathFolder(path);
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The size of out says how much to read; a short read counts as failure.
bool ReadAt(CFile* file, std::uint64_t offset, std::vector<std::uint8_t>* out) {
  if (file->Seek(static_cast<long long>(offset), CFile::begin) < 0) return false;
  return out->empty() || file->Read(out->data(), static_cast<UINT>(out->size())) == out->size();
}

bool WriteAt(CFile* file, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
  if (file->Seek(static_cast<long long>(offset), CFile::begin) < 0) return false;
  return bytes.empty() || file->Write(bytes.data(), static_cast<UINT>(bytes.size()));
}

struct Journal {
  std::uint64_t dev = 0, ino = 0, oldLength = 0;
  std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> ranges;
};

// A complete journal; false for a cut or damaged one.
bool ParseJournal(const std::string& bytes, Journal* j) {
  // The smallest journal has no ranges: 4 bytes of magic, 24 for three 64-bit fields, 4 for the
  // count and 4 for the checksum, 36 in all.
  if (bytes.size() < 4 + 8 * 3 + 4 + 4) return false;
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const std::size_t body = bytes.size() - 4;
  ByteReader tail(p + body, 4);
  if (Checksum(p, body) != tail.u32()) return false;
  ByteReader r(p, body);
  char magic[4];
  r.bytes(magic, 4);
  if (!r.ok() || std::memcmp(magic, kMagic, 4) != 0) return false;
  j->dev = r.u64();
  j->ino = r.u64();
  j->oldLength = r.u64();
  const std::uint32_t count = r.u32();
  if (!r.ok() || count > kMaxRanges) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint64_t offset = r.u64();
    const std::uint32_t length = r.u32();
    // Checked before the buffer is allocated, so a length beyond the data cannot ask for memory.
    if (!r.ok() || length > r.remaining()) return false;
    std::vector<std::uint8_t> saved(length);
    r.bytes(saved.data(), length);
    j->ranges.emplace_back(offset, std::move(saved));
  }
  return r.ok() && r.remaining() == 0;
}

// Writes the bytes first and sets the length last, which cuts off whatever the change had
// appended. Playing back twice gives the same result, so an interrupted playback can simply be
// repeated.
bool PlayBack(CFile* file, const Journal& j) {
  for (const auto& [offset, bytes] : j.ranges) {
    if (!WriteAt(file, offset, bytes)) return false;
  }
  return file->SetLength(static_cast<long long>(j.oldLength)) && file->Flush();
}

}  // namespace

std::string GalleryJournalPath(const std::string& galleryPath) {
  std::string path = galleryPath;
  path.append("-journal");
  return path;
}

GalleryTransaction::GalleryTransaction(CFile* file) : file_(file) {}

GalleryTransaction::~GalleryTransaction() {
  if (active_) Rollback();
}

bool GalleryTransaction::Begin(const std::vector<GalleryByteRange>& ranges) {
  if (active_ || file_ == nullptr || !file_->IsOpen() || ranges.size() > kMaxRanges) return false;
  // A file open for reading only takes no change: a journal made for it could never be played
  // back, and would keep the gallery from opening.
  const int mode = ::fcntl(file_->fd(), F_GETFL);
  if (mode < 0 || (mode & O_ACCMODE) == O_RDONLY) return false;
  journal_ = GalleryJournalPath(file_->GetFilePath());
  const long long length = file_->GetLength();
  std::uint64_t dev = 0, ino = 0;
  if (length < 0 || !Identity(file_->fd(), &dev, &ino)) return false;
  oldLength_ = static_cast<std::uint64_t>(length);
  saved_.clear();
  std::uint64_t total = 0;
  for (const GalleryByteRange& range : ranges) {
    if (range.offset >= oldLength_) continue;
    // With an old length of 1000, a range from 900 to the end saves 100 bytes. Taking the minimum
    // avoids adding offset and length; ranges starting at 1000 or later were skipped, since
    // restoring the length undoes them.
    const std::uint64_t n = std::min(range.length, oldLength_ - range.offset);
    total += n;
    // The journal stores each range's length in 32 bits.
    if (n > 0xFFFFFFFFu || total > kMaxSavedBytes) return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n));
    if (!ReadAt(file_, range.offset, &bytes)) return false;
    saved_.emplace_back(range.offset, std::move(bytes));
  }
  ByteWriter w;
  w.bytes(kMagic, 4);
  w.u64(dev);
  w.u64(ino);
  w.u64(oldLength_);
  w.u32(static_cast<std::uint32_t>(saved_.size()));
  for (const auto& [offset, bytes] : saved_) {
    w.u64(offset);
    w.u32(static_cast<std::uint32_t>(bytes.size()));
    w.bytes(bytes.data(), bytes.size());
  }
  w.u32(Checksum(w.data().data(), w.size()));
  CFile journal;
  bool ok = journal.Open(journal_, CFile::modeCreate | CFile::modeReadWrite);
  ok = ok && journal.Write(w.data().data(), static_cast<UINT>(w.size())) && journal.Flush();
  journal.Close();
  if (!ok) {
    DeleteFilePath(journal_);
    return false;
  }
  // The journal's name must be on disk as well before the caller overwrites anything.
  SyncFolderOf(journal_);
  active_ = true;
  return true;
}

bool GalleryTransaction::Commit() {
  if (!active_) return false;
  // On failure the transaction stays active, so it can still be rolled back.
  if (!file_->Flush()) return false;
  active_ = false;
  // This deletion makes the change final; until then an opener would play the journal back.
  DeleteFilePath(journal_);
  SyncFolderOf(journal_);
  return true;
}

bool GalleryTransaction::Rollback() {
  if (!active_) return false;
  // Cleared first, so the destructor does not try again after a failed playback.
  active_ = false;
  Journal j;
  j.oldLength = oldLength_;
  j.ranges = saved_;
  if (!PlayBack(file_, j)) return false;
  DeleteFilePath(journal_);
  SyncFolderOf(journal_);
  return true;
}

int RecoverGalleryJournal(const std::string& galleryPath, CFile* file) {
  const std::string path = GalleryJournalPath(galleryPath);
  std::string bytes;
  if (!FileExists(path) || !ReadWholeFile(path, bytes)) return kJournalNone;
  Journal j;
  std::uint64_t dev = 0, ino = 0;
  if (!ParseJournal(bytes, &j) || !Identity(file->fd(), &dev, &ino) || j.dev != dev || j.ino != ino) {
    // Cut short before the file was touched, or left by a file that is no longer there.
    DeleteFilePath(path);
    return kJournalNone;
  }
  if (!PlayBack(file, j)) return kJournalFailed;
  DeleteFilePath(path);
  SyncFolderOf(path);
  return kJournalPlayedBack;
}
