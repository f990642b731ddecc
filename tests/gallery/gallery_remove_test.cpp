// Removing clips from a gallery file: which record ends in which slot, the index written after the
// compaction, the file's length, and the thumbnails the remaining clips still read.
#include "gallery/gallery_remove.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gallery/gallery_file.h"
#include "gallery/gallery_journal.h"
#include "gallery/gallery_list.h"
#include "gallery/gallery_open.h"
#include "gallery/gallery_sort.h"
#include "model/gallery_entry.h"
#include "platform/win/files.h"
#include "platform/win/global_memory.h"
#include "tests/gallery/gallery_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// A record is 775 bytes followed by two blocks of 24880, so 775 + 2 * 24880 = 50535. The offsets
// checked below depend on this layout.
constexpr std::size_t kRecord = 50535;

// Takes a snapshot of the clips, which hang on the gallery node's next chain. The pointers keep
// their list positions even when the chain is changed afterwards.
std::vector<GalleryEntry*> Clips(const OpenedGallery& g) {
  std::vector<GalleryEntry*> out;
  for (GalleryEntry* c = FirstChild(g.root)->next; c != nullptr; c = c->next) out.push_back(c);
  return out;
}

// A failed read gives an empty string, which differs from the expected thumbnail and so shows up
// in the comparison. The block belongs to the caller and is freed here once copied.
std::string ThumbnailOf(CFile* file, const GalleryEntry* clip) {
  HGLOBAL block = 0;
  if (ReadGalleryThumbnail(file, clip, &block) != 1) return {};
  std::string bytes(static_cast<const char*>(GlobalLock(block)), clip->thumbnailSize);
  GlobalUnlock(block);
  GlobalFree(block);
  return bytes;
}

class GalleryRemoval : public ::testing::Test {
 protected:
  void SetUp() override {
    // Names in reverse order of their slots, so that a sort by name reverses the list.
    const char* names[] = {"e", "d", "c", "b", "a"};
    for (int k = 0; k < 5; ++k) {
      galfix::Clip c;
      c.folder = dir.path() + "/";
      c.name = names[k];
      c.extension = "bmp";
      c.recordedSize = 3;
      // Seeds run 10, 50, 90, 130, 170 and slot 2 seeds 1 to 5, so no two records are alike and
      // one in the wrong slot is noticed.
      c.pixelSeed = static_cast<std::uint8_t>(10 + 40 * k);
      c.slot2Seed = static_cast<std::uint8_t>(1 + k);
      c.extra = std::string("extra ") + names[k];
      c.mediaHeader = galfix::BitmapHeader(8, 8, 24);
      dir.write(c.name + ".bmp", "abc");
      fixture.clips.push_back(c);
    }
    path = dir.write("g.gy", galfix::CurrentFile(fixture));
  }

  TempDir dir;
  galfix::Gallery fixture;
  std::string path;
};

TEST_F(GalleryRemoval, CompactionMovesTheRecordsBeyondTheRemainingSlotsIntoTheHoles) {
  struct Case {
    const char* what;
    bool sortFirst;                 // by name: the list runs a, b, c, d, e (slots 4 to 0)
    std::vector<int> remove;        // list positions
    std::vector<int> slotClip;      // the fixture clip each slot holds afterwards
    std::vector<int> listClip;      // the fixture clips in list order afterwards
  };
  // Holes are filled from the top: with slots 0 and 1 removed, three clips remain, so the records
  // of slots 3 and 4 are surplus. Slot 4 goes to slot 0 and slot 3 to slot 1, giving {4, 3, 2},
  // while the list order stays {2, 3, 4}.
  const Case cases[] = {
      {"the last", false, {4}, {0, 1, 2, 3}, {0, 1, 2, 3}},
      {"the first two", false, {0, 1}, {4, 3, 2}, {2, 3, 4}},
      {"the middle one", false, {2}, {0, 1, 4, 3}, {0, 1, 3, 4}},
      {"all", false, {0, 1, 2, 3, 4}, {}, {}},
      {"two after a sort", true, {3, 4}, {4, 3, 2}, {4, 3, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case compacted the file, so each one starts from a fresh copy.
    dir.write("g.gy", galfix::CurrentFile(fixture));
    OpenedGallery g;
    ASSERT_EQ(OpenGalleryDocumentFile(path, &g), 1);
    if (c.sortFirst) {
      GalleryEntry* first = FirstChild(g.root)->next;
      SortClipsByName(&first, FirstChild(g.root)->clipCount);
    }
    // All pointers are collected before the removal, because the positions refer to the full list.
    std::vector<GalleryEntry*> removed;
    for (int position : c.remove) removed.push_back(Clips(g).at(position));
    ASSERT_EQ(RemoveGalleryClips(g.root, g.file, removed), 1);
    EXPECT_EQ(FirstChild(g.root)->clipCount, static_cast<int>(c.listClip.size()));
    // Read while the file is still open, through the offsets the clips hold in memory after the
    // move.
    std::vector<std::string> thumbnails;
    for (GalleryEntry* clip : Clips(g)) thumbnails.push_back(ThumbnailOf(g.file, clip));
    CloseGalleryDocumentFile(&g, false);

    const std::string bytes = ReadFileBytes(path);
    const std::size_t n = c.slotClip.size();
    // For three clips this is 194 + 3 * 50535 + 3 * 16 = 151847, so no surplus record is left at
    // the end.
    ASSERT_EQ(bytes.size(), 194 + n * kRecord + n * 16);
    EXPECT_EQ(galfix::Get16(bytes, 170), n);
    for (std::size_t slot = 0; slot < n; ++slot) {
      EXPECT_TRUE(bytes.compare(194 + slot * kRecord, kRecord, galfix::Record(fixture.clips[c.slotClip[slot]])) == 0)
          << "slot " << slot;
    }
    for (std::size_t k = 0; k < n; ++k) {
      // The index follows the list and not the slots. After removing the first two, entry 0 is
      // clip 2, found in slot 2, so its offset is 194 + 2 * 50535 = 101264.
      std::size_t slot = 0;
      while (c.slotClip[slot] != c.listClip[k]) ++slot;
      const std::size_t entry = 194 + n * kRecord + 16 * k;
      EXPECT_EQ(galfix::Get32(bytes, entry), 194 + slot * kRecord) << "index entry " << k;
      EXPECT_EQ(galfix::Get32(bytes, entry + 4), 194 + slot * kRecord + 775);
      EXPECT_EQ(galfix::Get32(bytes, entry + 8), 194 + slot * kRecord + 775 + 24880);
      EXPECT_EQ(thumbnails.at(k), galfix::Thumbnail(fixture.clips[c.listClip[k]])) << "the moved clip reads its own";
    }
  }
}

TEST_F(GalleryRemoval, NothingMovesWhenTheFreedSlotsAreTheHighest) {
  OpenedGallery g;
  ASSERT_EQ(OpenGalleryDocumentFile(path, &g), 1);
  GalleryEntry* gallery = FirstChild(g.root);
  std::vector<GalleryEntry*> clips = Clips(g);
  // The offsets are noted while both clips are still in the list.
  std::uint32_t freed[] = {clips[4]->slot1Offset, clips[3]->slot1Offset};
  RemoveGalleryEntry(g.root, clips[4]);
  RemoveGalleryEntry(g.root, clips[3]);
  const std::string before = ReadFileBytes(path);
  // This hook fails any write, so a result of 1 can only come from a compaction that attempts
  // none.
  filetest::SetWriteHook([](const std::string&) { return false; });
  EXPECT_EQ(CompactGalleryFile(gallery, g.file, freed, 2), 1) << "no write at all";
  filetest::SetWriteHook(nullptr);
  EXPECT_EQ(ReadFileBytes(path), before);
  CloseGalleryDocumentFile(&g, false);
}

}  // namespace
