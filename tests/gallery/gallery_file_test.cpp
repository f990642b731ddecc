/*
 * Tests loading, saving, copying and converting gallery files, mostly by comparing whole files
 * byte for byte. The fixture builds the bytes from a description of the clips, the code under test
 * opens them into a tree of entries, and the tests check that tree, change it or close it with or
 * without an index write. A file is a 194-byte header, records of 50535 bytes and an index of
 * 16-byte entries that holds the list order. Progress, message boxes, failed writes and failed
 * allocations are scripted through global hooks, which have to be reset after use.
 */
#include "gallery/gallery_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <functional>

#include "gallery/gallery_list.h"
#include "gallery/gallery_open.h"
#include "model/gallery_entry.h"
#include "platform/win/files.h"
#include "platform/win/global_memory.h"
#include "platform/win/paths.h"
#include "tests/gallery/gallery_fixture.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/temp_dir.h"

namespace {

const char kUnableToOpen[] = "Unable to Open Gallery";

// The loading dialog, recorded; ESC at a chosen call.
struct FakeProgress : GalleryLoadProgress {
  // Static so that the records outlive the dialog object, which the loader creates through Make.
  static inline int made = 0;
  static inline std::string caption;
  static inline std::vector<std::string> messages;
  static inline std::vector<int> bars;
  static inline int escAt = 0;
  void SetMessage(const std::string& text) override { messages.push_back(text); }
  int SetProgress(int percent) override {
    bars.push_back(percent);
    // 2 stands for ESC. The call is counted before the comparison, so escAt 2 stops at the second
    // call and escAt 0 never stops.
    return static_cast<int>(bars.size()) == escAt ? 2 : 0;
  }
  static GalleryLoadProgress* Make(const std::string& c) {
    ++made;
    caption = c;
    return new FakeProgress;
  }
  static void Reset(int esc = 0) {
    made = 0;
    caption.clear();
    messages.clear();
    bars.clear();
    escAt = esc;
  }
};

class GalleryFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeProgress::Reset();
    // Installed for each test and taken out in TearDown, as the pointer is global.
    MakeGalleryLoadProgress = &FakeProgress::Make;
  }
  void TearDown() override { MakeGalleryLoadProgress = nullptr; }

  // A clip whose media file exists in the temp folder with `size` bytes.
  galfix::Clip MediaClip(const std::string& name, std::uint32_t size, std::int16_t type = 201) {
    galfix::Clip c;
    c.folder = dir.path() + "/";
    c.name = name;
    // The extension follows the media type: 301 gives wav, 101 gives avi and anything else bmp.
    c.extension = type == 301 ? "wav" : type == 101 ? "avi" : "bmp";
    c.type = type;
    c.recordedSize = size;
    c.description = "about " + name;
    c.title = "title " + name;
    c.extra = "extra " + name;
    c.thumbWidth = 2;
    c.thumbHeight = 2;
    // The seeds come from the name's first letter, so clips a and b have different pixels, and a
    // thumbnail read from the wrong record shows up. The second slot uses the next value, 98
    // against 97 for a, so the two slots differ as well.
    c.pixelSeed = static_cast<std::uint8_t>(name[0]);
    c.slot2Seed = static_cast<std::uint8_t>(name[0] + 1);
    if (type == 201) c.mediaHeader = galfix::BitmapHeader(64, 48, 24);
    // The file gets exactly the recorded size; a different one would mark the clip as not
    // accessible.
    dir.write(name + "." + c.extension, std::string(size, 'x'));
    return c;
  }

  TempDir dir;
};

// The root's first child is the gallery node itself, and the clips follow it as siblings.
std::vector<GalleryEntry*> Clips(GalleryEntry* root) {
  std::vector<GalleryEntry*> out;
  for (GalleryEntry* c = FirstChild(root)->next; c != nullptr; c = c->next) out.push_back(c);
  return out;
}
std::string Text(HGLOBAL h) {
  GlobalLockGuard lock(h);
  // A handle that cannot be locked reads as an empty text.
  return lock ? std::string(lock.as<const char>()) : std::string();
}

// Loads galleries of different shapes and compares every clip with its description, in list order
// whatever the order of the records.
TEST_F(GalleryFileTest, ReadsEveryFieldOfCurrentFiles) {
  struct Case {
    const char* what;
    int clips;
    // Slot of each list position; empty means that record i belongs to position i.
    std::vector<int> slots;
    int storedIndexOffset;
    // The loading dialog appears from two clips on, not for an empty gallery or a single clip.
    bool progress;
  };
  const Case cases[] = {
      {"empty", 0, {}, -1, false},
      {"one clip, no dialog", 1, {}, -1, false},
      {"three clips with the dialog", 3, {}, -1, true},
      {"records out of list order", 3, {2, 0, 1}, -1, true},
      {"a wrong stored index offset", 2, {}, 12345, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeProgress::Reset();
    galfix::Gallery g;
    g.description = std::string(80, 'D');  // fills its field: no terminator
    g.title = "My clips";
    g.extra = "x";
    g.sizeClass = 2;
    g.slotOfPosition = c.slots;
    // The value 12345 is wrong on purpose: the load has to find the index without relying on it.
    g.storedIndexOffset = c.storedIndexOffset;
    for (int i = 0; i < c.clips; ++i) g.clips.push_back(MediaClip(std::string(1, static_cast<char>('a' + i)), 100 + i));
    // Fills the field to its last byte, so reading on to a terminator would run into the next
    // field.
    if (c.clips > 0) g.clips[0].description = std::string(80, 'q');
    const std::string path = dir.write("g.gy", galfix::CurrentFile(g));

    OpenedGallery opened;
    ASSERT_EQ(OpenGalleryDocumentFile(path, &opened), 1);
    EXPECT_FALSE(opened.readOnly);
    GalleryEntry* gallery = FirstChild(opened.root);
    EXPECT_EQ(gallery->kind, kGalleryNode);
    EXPECT_EQ(gallery->clipCount, c.clips);
    EXPECT_EQ(gallery->thumbnailSizeClass, 2);
    EXPECT_EQ(Text(gallery->description), std::string(80, 'D'));
    EXPECT_EQ(Text(gallery->title), "My clips");
    EXPECT_EQ(FakeProgress::made, c.progress ? 1 : 0);
    if (c.progress) {
      EXPECT_EQ(FakeProgress::caption, "Loading " + path);
      EXPECT_EQ(FakeProgress::bars.back(), 100);
    }
    const auto clips = Clips(opened.root);
    ASSERT_EQ(clips.size(), static_cast<std::size_t>(c.clips));
    for (int i = 0; i < c.clips; ++i) {
      const galfix::Clip& want = g.clips[static_cast<std::size_t>(i)];
      const GalleryEntry* got = clips[static_cast<std::size_t>(i)];
      // With slots 2, 0, 1 the first clip in the list is expected in the third record.
      const std::uint32_t slot = c.slots.empty() ? static_cast<std::uint32_t>(i) : static_cast<std::uint32_t>(c.slots[static_cast<std::size_t>(i)]);
      std::string p;
      ASSERT_EQ(GetEntryPath(got, &p), 1);
      EXPECT_EQ(p, want.path());
      EXPECT_EQ(got->kind, kGalleryClip);
      EXPECT_EQ(got->notAccessible, 0);
      EXPECT_EQ(got->recordedFileSize, want.recordedSize);
      EXPECT_EQ(got->mediaType, 201);
      EXPECT_EQ(got->mediaWidth, 64);
      EXPECT_EQ(got->mediaHeight, 48);
      EXPECT_EQ(got->bitCount, 24);
      EXPECT_EQ(got->mediaHeaderSize, 40u);
      EXPECT_EQ(Text(got->description), want.description);
      EXPECT_EQ(Text(got->title), want.title);
      EXPECT_EQ(Text(got->extraText), want.extra);
      EXPECT_STREQ(got->checkInDate, "01/02/03");
      EXPECT_EQ(got->thumbnailWidth, 2);
      EXPECT_EQ(got->thumbnailSize, 40u + 16u);  // two rows of 6 bytes padded to 8
      // For slot 2 the record starts at 194 + 101070 = 101264, so its first slot lies at 102039
      // and its second at 126919.
      EXPECT_EQ(got->slot1Offset, 194 + 50535 * slot + 775);
      EXPECT_EQ(got->slot2Offset, 194 + 50535 * slot + 25655);
      HGLOBAL thumb = 0;
      ASSERT_EQ(ReadGalleryThumbnail(opened.file, got, &thumb), 1);
      // Comparing the block's full size as well as its bytes catches a thumbnail that is cut or
      // too long. The caller owns the block and frees it.
      EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(thumb)), GlobalSize(thumb)), galfix::Thumbnail(want));
      GlobalUnlock(thumb);
      GlobalFree(thumb);
    }
    CloseGalleryDocumentFile(&opened, false);
  }
}

TEST_F(GalleryFileTest, MissingAndResizedMediaAreNotAccessible) {
  galfix::Gallery g;
  g.clips = {MediaClip("a", 10), MediaClip("b", 10), MediaClip("c", 10)};
  // The media files exist once MediaClip returns, so they are removed or resized only afterwards.
  DeleteFilePath(dir.file("b.bmp"));
  dir.write("c.bmp", std::string(11, 'x'));
  const std::string path = dir.write("g.gy", galfix::CurrentFile(g));
  OpenedGallery opened;
  ASSERT_EQ(OpenGalleryDocumentFile(path, &opened), 1);
  const auto clips = Clips(opened.root);
  EXPECT_EQ(clips[0]->notAccessible, 0);
  EXPECT_NE(clips[1]->notAccessible, 0);
  EXPECT_NE(clips[1]->notAccessible, 1);  // the stat result, not the size rule
  // The file has 11 bytes and the record says 10. Both sizes are kept, and the value 1 marks this
  // mismatch.
  EXPECT_EQ(clips[2]->notAccessible, 1);
  EXPECT_EQ(clips[2]->recordedFileSize, 10u);
  EXPECT_EQ(clips[2]->mediaFileSize, 11u);
  CloseGalleryDocumentFile(&opened, false);
}

TEST_F(GalleryFileTest, NewGalleryIsAHeaderThenGetsItsLengthsFromTheIndexWrite) {
  GalleryEntry* root = nullptr;
  GalleryEntry* gallery = nullptr;
  // The root comes first, then the gallery node below it; the header is written from the gallery
  // node.
  ASSERT_EQ(NewGalleryEntry(nullptr, nullptr, &root), 1);
  ASSERT_EQ(NewGalleryEntry(nullptr, root, &gallery), 1);
  ASSERT_EQ(StoreEntryTexts(gallery, "desc", "title", ""), 1);
  CFile file;
  const std::string path = dir.file("new.gy");
  ASSERT_TRUE(file.Open(path, CFile::modeCreate | CFile::modeReadWrite));
  ASSERT_EQ(WriteGalleryHeader(gallery, &file), 1);
  // The header has to be in place before the index write, which fills in its lengths.
  EXPECT_EQ(file.GetLength(), 194);
  ASSERT_EQ(WriteGalleryIndex(gallery, &file), 1);
  file.Close();
  const std::string bytes = ReadFileBytes(path);
  ASSERT_EQ(bytes.size(), 194u);
  EXPECT_EQ(bytes.substr(0, 2), "NG");
  // With no records and no index entries the file ends with its header, so all three values are
  // 194.
  EXPECT_EQ(galfix::Get32(bytes, 2), 194u);
  EXPECT_EQ(galfix::Get32(bytes, 6), 194u);
  EXPECT_EQ(galfix::Get32(bytes, 174), 194u);
  EXPECT_EQ(bytes.substr(10, 4), std::string("desc"));
  FreeGalleryTree(&root);
}

TEST_F(GalleryFileTest, SortedOrderReachesTheIndexWhileRecordsStay) {
  galfix::Gallery g;
  g.clips = {MediaClip("a", 1), MediaClip("b", 2), MediaClip("c", 3)};
  const std::string path = dir.write("g.gy", galfix::CurrentFile(g));
  OpenedGallery opened;
  ASSERT_EQ(OpenGalleryDocumentFile(path, &opened), 1);
  auto clips = Clips(opened.root);
  // c, a, b
  InsertGalleryEntry(clips[0], nullptr, clips[2], 0);
  // Closing with true writes the index. Only the list order has changed, so the records stay where
  // they are.
  ASSERT_EQ(CloseGalleryDocumentFile(&opened, true), 1);

  galfix::Gallery sorted = g;
  sorted.clips = {g.clips[2], g.clips[0], g.clips[1]};
  sorted.slotOfPosition = {2, 0, 1};
  EXPECT_EQ(ReadFileBytes(path), galfix::CurrentFile(sorted));
  ASSERT_EQ(OpenGalleryDocumentFile(path, &opened), 1);
  // The old pointers belong to the tree that was closed, so the clips are fetched again.
  clips = Clips(opened.root);
  std::string p;
  GetEntryPath(clips[0], &p);
  EXPECT_EQ(p, g.clips[2].path());
  CloseGalleryDocumentFile(&opened, false);
}

TEST_F(GalleryFileTest, CopyOfAListOrderedFileGivesItsBytes) {
  galfix::Gallery g;
  g.title = "copied";
  g.clips = {MediaClip("a", 1), MediaClip("b", 2)};
  // A thumbnail of another size checks that the copy takes each clip's own data: 89 pixels need
  // 267 bytes, padded to 268, and 67 such rows plus the 40-byte header make 17996.
  g.clips[1].thumbWidth = 89;
  g.clips[1].thumbHeight = 67;
  const std::string source = galfix::CurrentFile(g);
  const std::string path = dir.write("g.gy", source);
  OpenedGallery opened;
  ASSERT_EQ(OpenGalleryDocumentFile(path, &opened), 1);
  CFile target;
  ASSERT_TRUE(target.Open(dir.file("copy.gy"), CFile::modeCreate | CFile::modeReadWrite));
  ASSERT_EQ(CopyGalleryRecords(FirstChild(opened.root), opened.file, &target), 1);
  target.Close();
  EXPECT_EQ(ReadFileBytes(dir.file("copy.gy")), source);
  CloseGalleryDocumentFile(&opened, false);
}

TEST_F(GalleryFileTest, OlderFilesConvertToTheCurrentLayout) {
  galfix::Gallery g;
  g.description = "old one";
  g.title = "older";
  g.clips = {MediaClip("a", 1), MediaClip("b", 2), MediaClip("c", 3)};
  const std::string older = galfix::OlderFile(g);
  const std::string path = dir.write("old.gy", older);
  OpenedGallery opened;
  ASSERT_EQ(OpenGalleryDocumentFile(path, &opened), 1);
  EXPECT_FALSE(opened.readOnly);
  // Opening does the conversion itself, so the gallery is already in the current layout and can be
  // written.
  EXPECT_FALSE(opened.olderLayout);
  EXPECT_EQ(Clips(opened.root).size(), 3u);
  CloseGalleryDocumentFile(&opened, true);
  EXPECT_EQ(ReadFileBytes(path), galfix::CurrentFile(g));
  // The conversion works through a temporary file, which must be gone afterwards.
  EXPECT_FALSE(FileExists(dir.file("1.tmp")));
}

TEST_F(GalleryFileTest, OlderFileFailuresLeaveTheOriginal) {
  galfix::Gallery g;
  g.clips = {MediaClip("a", 1), MediaClip("b", 2), MediaClip("c", 3)};
  const std::string older = galfix::OlderFile(g);

  {
    SCOPED_TRACE("one byte short");
    // The missing byte is the very last one, so a load that checks only the parts it reads could
    // overlook it.
    const std::string path = dir.write("short.gy", older.substr(0, older.size() - 1));
    ScriptedMessages boxes;
    boxes.Expect(kUnableToOpen);
    OpenedGallery opened;
    EXPECT_EQ(OpenGalleryDocumentFile(path, &opened), 0);
    EXPECT_EQ(opened.root, nullptr);
  }
  {
    SCOPED_TRACE("ESC at the second record");
    // ESC comes with the second progress call, and the record read by then is kept, so two clips
    // are listed.
    FakeProgress::Reset(2);
    const std::string path = dir.write("esc.gy", older);
    ScriptedMessages boxes;
    boxes.Expect("Loading was stopped: only the clips read so far are shown, and the gallery is read-only.");
    OpenedGallery opened;
    ASSERT_EQ(OpenGalleryDocumentFile(path, &opened), 1);
    EXPECT_TRUE(opened.readOnly);
    EXPECT_TRUE(opened.partial);
    EXPECT_EQ(Clips(opened.root).size(), 2u);
    // Closing asks for an index write, but a partial list must not reach the file, or the third
    // clip would drop out of it.
    CloseGalleryDocumentFile(&opened, true);
    EXPECT_EQ(ReadFileBytes(path), older);
    FakeProgress::Reset();
  }
  {
    SCOPED_TRACE("a failed write while copying");
    const std::string path = dir.write("fail.gy", older);
    // Static because a lambda without captures can use it; the separate assignment resets it if
    // the test runs again in the same process.
    static int writes = 0;
    writes = 0;
    // Writes to other paths succeed. Of those to the temporary file the first two succeed and the
    // rest fail, so copying breaks off part of the way.
    filetest::SetWriteHook([](const std::string& p) { return p.find(".tmp") == std::string::npos || ++writes < 3; });
    ScriptedMessages boxes;
    boxes.Expect("Unable to output file! Make sure the destination drive/directory is not write protected and has enough space !");
    OpenedGallery opened;
    EXPECT_EQ(OpenGalleryDocumentFile(path, &opened), 0);
    filetest::SetWriteHook(nullptr);
    EXPECT_EQ(ReadFileBytes(path), older);
    EXPECT_FALSE(FileExists(dir.file("1.tmp")));
  }
}

TEST_F(GalleryFileTest, ReadOnlyOlderFileOpensUnconverted) {
  galfix::Gallery g;
  g.clips = {MediaClip("a", 1), MediaClip("b", 2)};
  const std::string older = galfix::OlderFile(g);
  const std::string path = dir.write("ro.gy", older);
  ::chmod(path.c_str(), 0444);
  // A user such as root can write despite mode 0444, and then the file would be converted and the
  // case could not be tested.
  if (GalleryPlaceWritable(path)) GTEST_SKIP() << "running with rights that ignore file modes";
  OpenedGallery opened;
  ASSERT_EQ(OpenGalleryDocumentFile(path, &opened), 1);
  EXPECT_TRUE(opened.readOnly);
  // Without the right to write there is no conversion, yet the clips can still be read from the
  // older layout.
  EXPECT_TRUE(opened.olderLayout);
  EXPECT_EQ(Clips(opened.root).size(), 2u);
  CloseGalleryDocumentFile(&opened, true);
  EXPECT_EQ(ReadFileBytes(path), older);
}

// Damaged and hostile files: each is refused (or loads without the thumbnail) and nothing crashes.
TEST_F(GalleryFileTest, HostileFilesAreRefused) {
  galfix::Gallery g;
  g.clips = {MediaClip("a", 1), MediaClip("b", 2), MediaClip("c", 3)};
  const std::string good = galfix::CurrentFile(g);
  // The index follows three records, at 194 + 151605 = 151799. Each entry takes 16 bytes and
  // starts with the offsets of the record, its first slot and its second slot.
  const std::size_t indexAt = 194 + 3 * 50535;
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
  };
  const Case refused[] = {
      {"count -1", [](std::string& f) { galfix::Put16(f, 170, 0xFFFF); }},
      {"count 4096", [](std::string& f) { galfix::Put16(f, 170, 4096); }},
      {"header length", [](std::string& f) { galfix::Put32(f, 6, 195); }},
      {"a short file", [](std::string& f) { f.resize(f.size() - 1); }},
      {"a cut header", [](std::string& f) { f.resize(100); }},
      {"misaligned record offset", [&](std::string& f) { galfix::Put32(f, indexAt + 16, 194 + 50535 + 1); }},
      {"repeated record offset", [&](std::string& f) {
         // All three offsets of the second entry move to the first record. They agree with each
         // other, so only the repetition can cause the refusal.
         galfix::Put32(f, indexAt + 16, 194);
         galfix::Put32(f, indexAt + 20, 194 + 775);
         galfix::Put32(f, indexAt + 24, 194 + 25655);
       }},
      {"record past the count", [&](std::string& f) {
         // This is where a fourth record would start. The offsets are aligned and consistent, so
         // only the count of three rules them out.
         const std::uint32_t at = 194 + 3 * 50535;
         galfix::Put32(f, indexAt, at);
         galfix::Put32(f, indexAt + 4, at + 775);
         galfix::Put32(f, indexAt + 8, at + 25655);
       }},
      {"record offset below the header", [&](std::string& f) { galfix::Put32(f, indexAt, 0); }},
      {"inconsistent slot offset", [&](std::string& f) { galfix::Put32(f, indexAt + 4, 194 + 776); }},
      {"wrong record length in the middle", [](std::string& f) { galfix::Put32(f, 194 + 50535, 50534); }},
      {"wrong record header length", [](std::string& f) { galfix::Put32(f, 194 + 2 * 50535 + 4, 774); }},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    // Every case damages a fresh copy, so one fault is tested at a time.
    std::string f = good;
    c.damage(f);
    const std::string path = dir.write("bad.gy", f);
    ScriptedMessages boxes;
    boxes.Expect(kUnableToOpen);
    OpenedGallery opened;
    EXPECT_EQ(OpenGalleryDocumentFile(path, &opened), 0);
    EXPECT_EQ(opened.root, nullptr);
    // The one expected message must have been shown; a silent refusal would leave it pending.
    EXPECT_EQ(boxes.pending(), 0u);
  }

  struct Thumb {
    std::int16_t w, h;
    std::uint32_t size;
    bool kept;
  };
  // The slot holds 25655 - 775 = 24880 bytes, so 24880 is kept and 24881 is not. A size of 10 is
  // smaller than the 40-byte bitmap header, and a width of 0 is refused whatever the size.
  const Thumb thumbs[] = {{2, 2, 10, false}, {2, 2, 24881, false}, {2, 2, 0xFFFFFFFF, false},
                          {0, 2, 48, false}, {2, 2, 24880, true},  {2, 2, 0, true}};
  for (const Thumb& t : thumbs) {
    SCOPED_TRACE(t.size);
    std::string f = good;
    // The width, height and size of the first record's thumbnail, the last fields before its first
    // slot at 775.
    galfix::Put16(f, 194 + 767, static_cast<std::uint16_t>(t.w));
    galfix::Put16(f, 194 + 769, static_cast<std::uint16_t>(t.h));
    galfix::Put32(f, 194 + 771, t.size);
    const std::string path = dir.write("thumb.gy", f);
    OpenedGallery opened;
    ASSERT_EQ(OpenGalleryDocumentFile(path, &opened), 1);
    const GalleryEntry* clip = Clips(opened.root)[0];
    EXPECT_EQ(clip->thumbnailSize, t.kept ? t.size : 0u);
    HGLOBAL thumb = 0;
    // Size 0 is valid and means no thumbnail, so the clip loads but there is nothing to read.
    EXPECT_EQ(ReadGalleryThumbnail(opened.file, clip, &thumb), t.kept && t.size != 0 ? 1 : 0);
    if (thumb != 0) GlobalFree(thumb);
    CloseGalleryDocumentFile(&opened, false);
  }
}

TEST_F(GalleryFileTest, LongPathBlocksAreReadOnlyWhenWellFormed) {
  struct Case {
    const char* what;
    std::string prefix;
    bool used;
  };
  const std::string longPath = "/a/really/long/folder/name/that/cannot/fit/Datei-ÄÖÜ.bmp";
  // Builds a block from the mark LPTH, the length as two bytes with the low one first, and the
  // path. 30000 is 0x7530 and becomes 0x30, 0x75. The zero after the path is added by each case.
  auto block = [](const std::string& p, std::size_t length) {
    std::string s = "LPTH";
    s.push_back(static_cast<char>(length & 0xFF));
    s.push_back(static_cast<char>(length >> 8));
    return s + p;
  };
  // Each bad block breaks one rule. In the case with a zero inside, the length covers the path, a
  // zero and two letters, so the byte after it is a correct zero and only the inner one is wrong.
  const Case cases[] = {
      {"well formed", block(longPath, longPath.size()) + std::string(1, '\0'), true},
      {"length past the slot", block(longPath, 30000) + std::string(1, '\0'), false},
      {"no zero at its end", block(longPath, longPath.size()) + "x", false},
      {"a zero inside", block(longPath, longPath.size() + 3) + std::string(1, '\0') + "ab" + std::string(1, '\0'), false},
      {"length 0", block("", 0) + std::string(1, '\0'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    galfix::Gallery g;
    g.clips = {MediaClip("a", 1)};
    g.clips[0].slot2Seed = 0;
    g.clips[0].slot2Prefix = c.prefix;
    const std::string path = dir.write("lp.gy", galfix::CurrentFile(g));
    OpenedGallery opened;
    ASSERT_EQ(OpenGalleryDocumentFile(path, &opened), 1);
    std::string p;
    GetEntryPath(Clips(opened.root)[0], &p);
    // A bad block does not stop the load; the path then comes from the record's ordinary fields.
    EXPECT_EQ(p, c.used ? longPath : g.clips[0].path());
    CloseGalleryDocumentFile(&opened, false);
  }
}

// Fails the first allocation of a load, then the second and so on, until a load gets through
// because it makes fewer than n allocations. Every failed load must show one message and free all
// it took.
TEST_F(GalleryFileTest, EveryFailedAllocationOfALoadIsReportedWithoutLeaks) {
  galfix::Gallery g;
  g.clips = {MediaClip("a", 1), MediaClip("b", 2)};
  const std::string path = dir.write("g.gy", galfix::CurrentFile(g));
  // Taken before any load, so each round is compared with the same number of live blocks.
  const std::size_t live = memtest::LiveBlocks();
  for (unsigned n = 1;; ++n) {
    SCOPED_TRACE(n);
    ScriptedMessages boxes;
    // Which text appears depends on the allocation that fails, so any box is answered and the text
    // is checked afterwards.
    boxes.AnswerAll(IDOK);
    memtest::FailNthAllocation(n);
    OpenedGallery opened;
    const int result = OpenGalleryDocumentFile(path, &opened);
    const bool failedOne = memtest::AllocationCount() > 0 && result == 0;
    // Turned off before the checks, so that the failure cannot strike in them or in closing.
    memtest::ResetFailures();
    if (result == 1) {
      EXPECT_TRUE(boxes.shown().empty());
      CloseGalleryDocumentFile(&opened, false);
      EXPECT_EQ(memtest::LiveBlocks(), live);
      break;
    }
    EXPECT_TRUE(failedOne);
    ASSERT_EQ(boxes.shown().size(), 1u);
    const std::string& text = boxes.shown()[0].text;
    EXPECT_TRUE(text == kUnableToOpen || text == "Out of Memory" || text == "Unable to Add New Clip to Gallery") << text;
    EXPECT_EQ(memtest::LiveBlocks(), live);
    // Ends the loop if the load never succeeds.
    ASSERT_LT(n, 200u);
  }
  // None of the failed loads may have written to the file.
  EXPECT_EQ(ReadFileBytes(path), galfix::CurrentFile(g));
}

}  // namespace

#include <unistd.h>

namespace {

TEST_F(GalleryFileTest, OpenGalleriesAreKnownByTheirFileNotTheirName) {
  galfix::Gallery g;
  const std::string path = dir.write("open.gy", galfix::CurrentFile(g));
  const std::string other = dir.write("other.gy", galfix::CurrentFile(g));
  const std::string alias = dir.file("alias.gy");
  // A symbolic link gives the same file a second name, so comparing paths as text would miss it.
  ASSERT_EQ(::symlink(path.c_str(), alias.c_str()), 0);
  OpenedGallery opened;
  ASSERT_EQ(OpenGalleryDocumentFile(path, &opened), 1);
  EXPECT_TRUE(IsOpenGalleryFile(path));
  EXPECT_TRUE(IsOpenGalleryFile(alias));
  // The same content under another name is still a different file.
  EXPECT_FALSE(IsOpenGalleryFile(other));
  EXPECT_FALSE(IsOpenGalleryFile(dir.file("missing.gy")));
  // A second opener is refused while the gallery is open.
  {
    ScriptedMessages boxes;
    boxes.Expect(kUnableToOpen);
    OpenedGallery second;
    EXPECT_EQ(OpenGalleryDocumentFile(path, &second), 0);
  }
  CloseGalleryDocumentFile(&opened, false);
  // Closing takes the file off the record of open galleries, so it is no longer reported.
  EXPECT_FALSE(IsOpenGalleryFile(path));
}

}  // namespace
