// Crash safety of the in-place changes of a gallery file. Each change is one transaction of a
// rollback journal beside the file ("<file name>-journal"): before the first byte is overwritten
// or the length changed, the journal receives the file's old length and the old bytes of every
// range the change will overwrite, the file's device and inode and a checksum, and is synced.
// The change then writes; the file is synced and the journal removed. An opener that finds a
// complete journal of its file plays it back before reading anything.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CFile;

// A range length that reaches to the end of the file.
constexpr std::uint64_t kGalleryRangeToEnd = std::uint64_t{1} << 62;

struct GalleryByteRange {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;
};

std::string GalleryJournalPath(const std::string& galleryPath);

class GalleryTransaction {
 public:
  explicit GalleryTransaction(CFile* file);
  // A transaction neither committed nor rolled back is rolled back.
  ~GalleryTransaction();
  GalleryTransaction(const GalleryTransaction&) = delete;
  GalleryTransaction& operator=(const GalleryTransaction&) = delete;

  // Saves the old length and the old bytes of the ranges (the parts inside the file) in a synced
  // journal; false when it cannot be written or the file is open for reading only (the file
  // untouched, no journal left).
  bool Begin(const std::vector<GalleryByteRange>& ranges);
  // Syncs the file and removes the journal.
  bool Commit();
  // Puts the old bytes and length back, syncs, removes the journal; false when that failed (the
  // journal then stays for the next opener).
  bool Rollback();
  bool active() const { return active_; }

 private:
  CFile* file_;
  std::string journal_;
  std::uint64_t oldLength_ = 0;
  std::vector<std::pair<std::uint64_t, std::vector<std::uint8_t>>> saved_;
  bool active_ = false;
};

// What an opener found, once it holds the file's lock.
constexpr int kJournalNone = 0;        // none, or an incomplete or foreign one (removed)
constexpr int kJournalPlayedBack = 1;  // a complete one of this file, played back and removed
constexpr int kJournalFailed = -1;     // one that cannot be played back (it stays)
int RecoverGalleryJournal(const std::string& galleryPath, CFile* file);
