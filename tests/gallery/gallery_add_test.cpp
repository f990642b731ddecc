/*
 * Tests how media files become records of a gallery file, from choosing the thumbnail to writing,
 * reopening and copying the record. A batch takes files one at a time and Finish writes the index
 * that makes them part of the gallery, so file contents are compared after it. The fixture
 * supplies a new gallery and a fixed date for each test. Failures are forced through hooks on file
 * writes and memory allocation, and message boxes are answered by a script. Checks that need
 * ffmpeg or gm are left out where the program is absent.
 */
#include "gallery/gallery_add.h"

#include <gtest/gtest.h>

#include <cstring>

#include "gallery/gallery_file.h"
#include "gallery/gallery_journal.h"
#include "gallery/gallery_open.h"
#include "imaging/rgb_dib.h"
#include "model/gallery_entry.h"
#include "platform/maker/media_headers.h"
#include "platform/win/clocks.h"
#include "platform/win/files.h"
#include "platform/win/global_memory.h"
#include "platform/win/paths.h"
#include "render/waveform_peaks.h"
#include "tests/gallery/gallery_fixture.h"
#include "tests/gallery/gallery_media.h"
#include "tests/model/media_fixtures.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/temp_dir.h"

namespace {

const char kUnableToAdd[] = "Unable to Add New Clip to Gallery";

TEST(ThumbnailSize, LongSideIs89) {
  struct Case {
    long w, h;
    int tw, th;
  };
  // The other side scales along and is rounded: 480 * 89 / 640 = 66.75 gives 67, while 20 * 89 /
  // 40 = 44.5 gives 44. Small pictures are enlarged too. A side never drops to 0: 89 / 1000 still
  // gives 1.
  const Case cases[] = {{640, 480, 89, 67}, {480, 640, 67, 89}, {40, 20, 89, 44}, {1, 1, 89, 89},
                        {1000, 1, 89, 1},   {1, 1000, 1, 89}};
  for (const Case& c : cases) {
    int tw = 0, th = 0;
    ThumbnailSize(c.w, c.h, &tw, &th);
    EXPECT_EQ(tw, c.tw) << c.w << " x " << c.h;
    EXPECT_EQ(th, c.th) << c.w << " x " << c.h;
  }
}

// Gives each test an empty gallery in its own temporary folder. Tests that close it to work on the
// file directly open it again into the same member, so that TearDown finds it open.
class GalleryAddTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LocalDateTime when;
    when.year = 2026;
    when.month = 7;
    when.day = 4;
    // The check-in date goes into the record, so it must not depend on the day of the run.
    clocktest::SetLocalDateTime(&when);
    path = dir.file("g.gy");
    ASSERT_EQ(CreateGalleryDocumentFile(path, &gallery), 1);
  }
  void TearDown() override {
    if (gallery.file != nullptr) CloseGalleryDocumentFile(&gallery, false);
    // Takes the fixed date away again, so that later tests in this process do not inherit it.
    clocktest::SetLocalDateTime(nullptr);
  }
  // The node under the root that carries the clip count; its next pointer starts the list of
  // clips.
  GalleryEntry* Node() { return FirstChild(gallery.root); }
  std::string Bmp(const std::string& name, int w, int h) {
    const std::string p = dir.file(name);
    EXPECT_TRUE(galmedia::WriteBmp(p, w, h));
    return p;
  }
  // The stored record of list position k.
  std::string Record(int k) {
    // There is no bounds check: k must be below the number of clips. The bytes come from disk, so
    // call this after the batch has finished.
    GalleryEntry* clip = Node()->next;
    for (int i = 0; i < k; ++i) clip = clip->next;
    // The first slot starts 775 bytes into a record, so going back 775 finds the record's start.
    // The length is 775 + 2 * 24880 = 50535, for the fields and two slots.
    return ReadFileBytes(path).substr(clip->slot1Offset - 775, 50535);
  }

  TempDir dir;
  std::string path;
  OpenedGallery gallery;
};

TEST_F(GalleryAddTest, StillBecomesARecordWithItsThumbnail) {
  const std::string still = Bmp("photo.bmp", 640, 480);
  GalleryEntry* clip = nullptr;
  {
    // The inner block ends the batch's life before the file is examined.
    GalleryAddBatch batch(gallery.root, gallery.file);
    ASSERT_EQ(batch.Add(still, "desc", "a title", "more", kGalleryAddTimeMs, 30, nullptr, 0, &clip), kAddDone);
    ASSERT_EQ(batch.Finish(), 1);
  }
  EXPECT_EQ(Node()->clipCount, 1);
  EXPECT_EQ(clip->mediaType, 201);
  EXPECT_EQ(clip->mediaWidth, 640);
  EXPECT_EQ(clip->mediaHeight, 480);
  EXPECT_EQ(clip->bitCount, 24);
  EXPECT_EQ(clip->thumbnailWidth, 89);
  EXPECT_EQ(clip->thumbnailHeight, 67);
  // A row of 89 pixels takes 267 bytes, padded to 268; with the 40-byte header the thumbnail is
  // 17996 bytes and fits a slot of 24880.
  EXPECT_EQ(clip->thumbnailSize, 40u + 268u * 67u);
  EXPECT_STREQ(clip->checkInDate, "07/04/26");
  EXPECT_EQ(clip->recordedFileSize, static_cast<std::uint32_t>(FileSizeOf(still)));
  EXPECT_EQ(clip->picture1, 0u);
  EXPECT_EQ(clip->firstTime.hours, 0);
  EXPECT_EQ(clip->firstTime.seconds, -1);

  const std::string file = ReadFileBytes(path);
  // A 194-byte file header, one record and 16 bytes after the records.
  ASSERT_EQ(file.size(), 194u + 50535u + 16u);
  // The clip count is at 170, the end of the records at 174 and the whole file's size at 2. A
  // change to the layout has to keep all three in step.
  EXPECT_EQ(galfix::Get16(file, 170), 1);
  EXPECT_EQ(galfix::Get32(file, 174), 194u + 50535u);
  EXPECT_EQ(galfix::Get32(file, 2), 194u + 50535u + 16u);
  const std::string r = Record(0);
  EXPECT_EQ(galfix::Get32(r, 0), 50535u);
  EXPECT_EQ(galfix::Get32(r, 8), clip->recordedFileSize);
  // The name stands without its extension and is padded with zeros; the extension follows at 21
  // with its dot.
  EXPECT_EQ(r.substr(12, 9), std::string("photo\0\0\0\0", 9));
  EXPECT_EQ(r.substr(21, 4), std::string(".bmp"));
  EXPECT_EQ(galfix::Get32(r, 140), 40u);  // the still's bitmap header
  EXPECT_EQ(galfix::Get32(r, 144), 640u);
  EXPECT_EQ(r.substr(568, 5), std::string("desc\0", 5));
  EXPECT_EQ(r.substr(728, 9), std::string("07/04/26\0", 9));
  EXPECT_EQ(galfix::Get16(r, 739), 201);
  EXPECT_EQ(galfix::Get16(r, 767), 89);
  EXPECT_EQ(galfix::Get32(r, 771), clip->thumbnailSize);
  // The first slot holds the thumbnail as a bitmap, so its header size and width come first.
  EXPECT_EQ(galfix::Get32(r, 775), 40u);
  EXPECT_EQ(galfix::Get32(r, 775 + 4), 89u);
  // The second slot, from 25655 to the record's end, stays zero for a clip with a short path and
  // no second picture.
  EXPECT_EQ(r.substr(25655), std::string(24880, '\0'));

  // Reopened, the clip reads back the same.
  CloseGalleryDocumentFile(&gallery, true);
  ASSERT_EQ(OpenGalleryDocumentFile(path, &gallery), 1);
  const GalleryEntry* back = Node()->next;
  // Stops here if the list is empty, since the lines below dereference the pointer.
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->notAccessible, 0);
  EXPECT_EQ(back->thumbnailHeight, 67);
  EXPECT_EQ(back->mediaWidth, 640);
}

TEST_F(GalleryAddTest, DuplicatesTypesAndRefusals) {
  const std::string still = Bmp("x.bmp", 16, 8);
  GalleryAddBatch batch(gallery.root, gallery.file);
  EXPECT_EQ(batch.Add(still), kAddDone);
  // A duplicate is reported by its result alone; no message box is scripted for it.
  EXPECT_EQ(batch.Add(still), kAddDuplicate);
  // The same path as the first file of a sequence is another clip.
  ImageSequenceHeader sequence{};
  sequence.frameCount = 1;
  sequence.bitmapInfo.biWidth = 16;
  sequence.bitmapInfo.biHeight = 8;
  // The sequence argument, not the file's extension, makes this a clip of type 501.
  EXPECT_EQ(batch.Add(still, "", "", "", kGalleryAddTimeMs, 30, &sequence), kAddDone);
  // These extensions are refused with a box that names the file.
  for (const char* name : {"a.wmf", "b.snd", "c.mdi", "d.psd"}) {
    const std::string p = dir.write(name, "not media");
    ScriptedMessages boxes;
    boxes.Expect("Unable to open file " + p);
    EXPECT_EQ(batch.Add(p), kAddRefused) << name;
  }
  ASSERT_EQ(batch.Finish(), 1);
  // The two accepted clips are in the index: neither the duplicate nor the refusals ended the
  // batch.
  EXPECT_EQ(Node()->clipCount, 2);
  EXPECT_EQ(Node()->next->next->mediaType, 501);
}

TEST_F(GalleryAddTest, OneFieldPerFileSequencesCountDoubleHeight) {
  const std::string first = Bmp("f0001.bmp", 160, 60);
  ImageSequenceHeader sequence{};
  // With one field per file, a file of 60 lines holds half a frame, so the clip is 2 * 60 = 120
  // high.
  sequence.fieldMode = 3;
  sequence.frameCount = 1;
  sequence.bitmapInfo.biWidth = 160;
  sequence.bitmapInfo.biHeight = 60;
  GalleryEntry* clip = nullptr;
  GalleryAddBatch batch(gallery.root, gallery.file);
  ASSERT_EQ(batch.Add(first, "", "", "", kGalleryAddTimeMs, 30, &sequence, 0, &clip), kAddDone);
  EXPECT_EQ(clip->mediaHeight, 120);
  // The height in the stored sequence header must be doubled too, or it would disagree with the
  // clip's own height.
  EXPECT_EQ(SequenceBitmapInfo(*static_cast<ImageSequenceHeader*>(clip->mediaHeader)).biHeight, 120);
  ASSERT_EQ(batch.Finish(), 1);
}

TEST_F(GalleryAddTest, AFullGalleryTakesNoMore) {
  const std::string still = Bmp("x.bmp", 4, 4);
  // Only the count is faked; the list stays empty, which is why a null next pointer later proves
  // that no clip was linked.
  Node()->clipCount = kGalleryMaxClips;
  // Position of the first record in an empty gallery, right after its header.
  std::uint32_t running = 194;
  ScriptedMessages boxes;
  boxes.Expect(kUnableToAdd);
  GalleryEntry* clip = nullptr;
  EXPECT_EQ(AddFileToGallery(gallery.root, &clip, kGalleryAddTimeMs, 30, still, "", "", "", &running, gallery.file,
                             nullptr, 0),
            kAddFailed);
  EXPECT_EQ(Node()->next, nullptr);
  // Puts the count back in line with the empty list before TearDown closes the gallery.
  Node()->clipCount = 0;
}

TEST_F(GalleryAddTest, WaveFilesByFormat) {
  struct Case {
    const char* what;
    std::uint16_t tag, channels;
    std::uint32_t rate;
    std::uint16_t bits;
    bool accepted;
  };
  // The refused cases fail on the sample rate, the sample size and the format tag in turn. They
  // share one batch with the accepted ones, so a refusal must leave it usable.
  const Case cases[] = {
      {"8000 Hz", 1, 1, 8000, 8, false},          {"32 bits", 1, 1, 11025, 32, false},
      {"A-law", 6, 1, 22050, 8, false},
      {"44100 Hz stereo 16-bit", 1, 2, 44100, 16, true}, {"11025 Hz mono 8-bit", 1, 1, 11025, 8, true},
  };
  GalleryAddBatch batch(gallery.root, gallery.file);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string p = dir.write(std::string(c.what) + ".wav", galmedia::WaveBytes(c.tag, c.channels, c.rate, c.bits, 1));
    ScriptedMessages boxes;
    // Only a refused file may bring up a box.
    if (!c.accepted) boxes.Expect(p + ": format is not supported");
    GalleryEntry* clip = nullptr;
    EXPECT_EQ(batch.Add(p, "", "", "", kGalleryAddTimeMs, 30, nullptr, 0, &clip), c.accepted ? kAddDone : kAddRefused);
    if (c.accepted) {
      // Waveform pictures have a fixed size of 90 by 70, not the 89-pixel long side of other
      // thumbnails.
      EXPECT_EQ(clip->thumbnailWidth, 90);
      EXPECT_EQ(clip->thumbnailHeight, 70);
    }
  }
  if (galmedia::Have("ffmpeg")) {
    const std::string plain = dir.write("plain.wav", galmedia::WaveBytes(1, 1, 22050, 16, 1));
    const std::string adpcm = dir.file("adpcm.wav");
    // ADPCM data comes from a real encoder, so the refusal is also tried on a header that this
    // code did not build.
    ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -i '" + plain + "' -c:a adpcm_ms '" + adpcm + "'").c_str()), 0);
    ScriptedMessages boxes;
    boxes.Expect(adpcm + ": format is not supported");
    EXPECT_EQ(batch.Add(adpcm), kAddRefused);
  }
  ASSERT_EQ(batch.Finish(), 1);
  EXPECT_EQ(Node()->clipCount, 2);
}

TEST_F(GalleryAddTest, LongWaveFilesShowTheirFirstFiveSeconds) {
  // The file lasts 12 seconds, well past the 5000 ms that the picture should cover.
  const std::string p = dir.write("long.wav", galmedia::WaveBytes(1, 1, 11025, 8, 12));
  GalleryEntry* clip = nullptr;
  GalleryAddBatch batch(gallery.root, gallery.file);
  ASSERT_EQ(batch.Add(p, "", "", "", kGalleryAddTimeMs, 30, nullptr, 0, &clip), kAddDone);
  ASSERT_EQ(batch.Finish(), 1);
  HGLOBAL want = ReadWavePeaks(0, 5000, 90, 70, p.c_str());
  ASSERT_NE(want, 0u);
  // GlobalSize may report more than was asked for when the block was allocated, so the comparison
  // below uses the stored picture's length.
  const std::string wantBytes(static_cast<const char*>(GlobalLock(want)), GlobalSize(want));
  GlobalUnlock(want);
  GlobalFree(want);
  HGLOBAL stored = 0;
  ASSERT_EQ(ReadGalleryThumbnail(gallery.file, clip, &stored), 1);
  EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(stored)), GlobalSize(stored)), wantBytes.substr(0, GlobalSize(stored)));
  EXPECT_EQ(GlobalSize(stored), clip->thumbnailSize);
  GlobalUnlock(stored);
  GlobalFree(stored);
}

TEST_F(GalleryAddTest, MovieThumbnailIsFrameTenthOfTheCount) {
  const std::string movie = dir.file("clip.avi");
  // 50 frames of 32x24 at 25 per second; the thumbnail should come from frame 50 / 10 = 5, counted
  // from 0.
  ASSERT_EQ(mediafix::WriteAvi(movie, 32, 24, 50, 25, 1), "");
  GalleryEntry* clip = nullptr;
  GalleryAddBatch batch(gallery.root, gallery.file);
  ASSERT_EQ(batch.Add(movie, "", "", "", kGalleryAddTimeMs, 30, nullptr, 0, &clip), kAddDone);
  ASSERT_EQ(batch.Finish(), 1);
  EXPECT_EQ(clip->mediaType, 101);
  EXPECT_EQ(clip->mediaWidth, 32);
  EXPECT_EQ(clip->thumbnailWidth, 89);
  EXPECT_EQ(clip->thumbnailHeight, 67);
  EXPECT_EQ(clip->playLength.seconds, 2);  // 50 frames at 25 per second
  HGLOBAL stored = 0;
  ASSERT_EQ(ReadGalleryThumbnail(gallery.file, clip, &stored), 1);
  CRgbDib thumb(stored);
  // Every byte of frame k is k + 1: frame 5.
  EXPECT_EQ(thumb.GetPixel(POINT{0, 0}), 0x00060606u);
  // A second point near the opposite corner shows that the picture fills the thumbnail.
  EXPECT_EQ(thumb.GetPixel(POINT{88, 65}), 0x00060606u);
  GlobalFree(stored);
}

TEST_F(GalleryAddTest, FailuresEndTheBatchWithWhatWasAdded) {
  const std::string a = Bmp("a.bmp", 8, 8);
  const std::string b = Bmp("b.bmp", 8, 8);
  {
    SCOPED_TRACE("a failed record write");
    GalleryAddBatch batch(gallery.root, gallery.file);
    ASSERT_EQ(batch.Add(a), kAddDone);
    // Static, because the hook's lambda captures nothing; set to 0 again below for the case where
    // the test is repeated in one process.
    static int calls = 0;
    calls = 0;
    // Journal writes pass, and of the other writes just the first is refused. That one is the
    // record of b, as a was added before the hook was set.
    filetest::SetWriteHook([](const std::string& p) { return p.find("-journal") != std::string::npos || ++calls > 1; });
    ScriptedMessages boxes;
    boxes.Expect(kUnableToAdd);
    EXPECT_EQ(batch.Add(b), kAddFailed);
    filetest::SetWriteHook(nullptr);
    EXPECT_TRUE(batch.stopped());
    // The hook is gone and the write could now succeed, but a stopped batch takes no more files.
    EXPECT_EQ(batch.Add(b), kAddFailed);
    // Finishing a stopped batch still saves a, which was complete before the failure.
    ASSERT_EQ(batch.Finish(), 1);
  }
  EXPECT_EQ(Node()->clipCount, 1);
  EXPECT_EQ(ReadFileBytes(path).size(), 194u + 50535u + 16u);
  {
    SCOPED_TRACE("a failed index write");
    // Taken before the add, since adding b already writes past the old records.
    const std::string before = ReadFileBytes(path);
    GalleryAddBatch batch(gallery.root, gallery.file);
    ASSERT_EQ(batch.Add(b), kAddDone);
    static int writes = 0;
    writes = 0;
    // Set after b's record is written, so the refused write belongs to Finish. Later writes pass,
    // which the way back to the old contents needs.
    filetest::SetWriteHook([](const std::string& p) { return p.find("-journal") != std::string::npos || ++writes > 1; });
    ScriptedMessages boxes;
    boxes.Expect("Unable to Save Gallery or Project");
    EXPECT_EQ(batch.Finish(), -1);
    filetest::SetWriteHook(nullptr);
    // A failed index write must leave the file byte for byte as it was before the batch.
    EXPECT_EQ(ReadFileBytes(path), before);
  }
}

TEST_F(GalleryAddTest, EveryFailedAllocationOfAnAddIsReported) {
  const std::string still = Bmp("a.bmp", 20, 10);
  const std::size_t live = memtest::LiveBlocks();
  // Pass n makes the nth allocation fail. The first pass that succeeds shows that the add needs
  // fewer than n allocations, so each of them has been tried.
  for (unsigned n = 1;; ++n) {
    SCOPED_TRACE(n);
    ScriptedMessages boxes;
    boxes.AnswerAll(IDOK);
    std::uint32_t running = 194;
    // A failed pass may have moved the file position, so each pass starts again at the first
    // record's place.
    gallery.file->Seek(194, CFile::begin);
    GalleryEntry* clip = nullptr;
    memtest::FailNthAllocation(n);
    const int result = AddFileToGallery(gallery.root, &clip, kGalleryAddTimeMs, 30, still, "", "", "", &running,
                                        gallery.file, nullptr, 0);
    // Switched off before the checks, whose own allocations must not fail.
    memtest::ResetFailures();
    if (result == kAddDone) {
      // The clip is freed by hand so that the block count can return to its starting value.
      FreeGalleryEntry(clip);
      EXPECT_EQ(memtest::LiveBlocks(), live);
      break;
    }
    EXPECT_EQ(result, kAddFailed);
    // One box per failure: neither silence nor a second message from an outer level.
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, kUnableToAdd);
    EXPECT_EQ(Node()->next, nullptr);
    EXPECT_EQ(memtest::LiveBlocks(), live);
    // Ends the loop if the add never succeeds.
    ASSERT_LT(n, 100u);
  }
}

}  // namespace

#include "gallery/gallery_caption.h"

namespace {

// A gallery with a file is named after it in capitals; one without shows its number and ignores
// the temporary path. A document title follows after a separator and is cut to 40 characters.
TEST(GalleryCaption, NamesAndTitles) {
  EXPECT_EQ(GalleryDocumentTitle("/home/ann/clips/Summer.gy", true, 3, ""), "SUMMER.GY");
  EXPECT_EQ(GalleryDocumentTitle("/tmp/brl1234.tmp", false, 3, ""), "Untitled3.gy");
  EXPECT_EQ(GalleryDocumentTitle("/a/b.gy", true, 0, "Holiday"), "B.GY  --  Holiday");
  EXPECT_EQ(GalleryDocumentTitle("/a/b.gy", true, 0, std::string(45, 't')), "B.GY  --  " + std::string(40, 't'));
  EXPECT_EQ(GalleryCaption("B.GY"), "     B.GY     ");
}

}  // namespace

namespace {

TEST_F(GalleryAddTest, LongPathsSurviveWritesCopiesAndReopening) {
  // The 100-character folder makes the path too long for the record's ordinary fields, and the
  // umlauts check that its bytes survive unchanged.
  const std::string folder = dir.path() + "/" + std::string(100, 'f');
  ASSERT_TRUE(MakeDirectories(folder));
  const std::string media = folder + "/SOMMER-ÄRGER-ÜBER-Å.BMP";
  ASSERT_TRUE(galmedia::WriteBmp(media, 30, 20));
  {
    GalleryAddBatch batch(gallery.root, gallery.file);
    ASSERT_EQ(batch.Add(media), kAddDone);
    ASSERT_EQ(batch.Finish(), 1);
  }
  const GalleryEntry* clip = Node()->next;
  EXPECT_EQ(clip->fileInfo->path, media);
  const std::string record = Record(0);
  // The long path takes the start of the second slot: a 4-byte tag, a 16-bit length, the path and
  // a closing zero. The path therefore begins at 25655 + 6 = 25661.
  EXPECT_EQ(record.substr(25655, 4), "LPTH");
  // The length counts bytes, not characters; an umlaut takes two in UTF-8.
  EXPECT_EQ(galfix::Get16(record, 25655 + 4), media.size());
  EXPECT_EQ(record.substr(25655 + 6, media.size()), media);
  EXPECT_EQ(record[25655 + 6 + media.size()], '\0');

  // Reopened, copied, and converted from an older file made of the same record.
  CloseGalleryDocumentFile(&gallery, true);
  ASSERT_EQ(OpenGalleryDocumentFile(path, &gallery), 1);
  std::string p;
  GetEntryPath(Node()->next, &p);
  EXPECT_EQ(p, media);
  EXPECT_EQ(Node()->next->notAccessible, 0);
  CFile copy;
  ASSERT_TRUE(copy.Open(dir.file("copy.gy"), CFile::modeCreate | CFile::modeReadWrite));
  ASSERT_EQ(CopyGalleryRecords(Node(), gallery.file, &copy), 1);
  // Closed first, so that the whole copy is on disk when it is read back.
  copy.Close();
  EXPECT_EQ(ReadFileBytes(dir.file("copy.gy")).substr(194, 50535), record);

  // The older form has a 170-byte header with the file's size at 0 and the clip count at 168, and
  // nothing after the records.
  std::string older(170, '\0');
  galfix::Put32(older, 0, 170 + 50535);
  galfix::Put32(older, 4, 170);
  galfix::Put16(older, 168, 1);
  const std::string oldPath = dir.write("old.gy", older + record);
  OpenedGallery converted;
  ASSERT_EQ(OpenGalleryDocumentFile(oldPath, &converted), 1);
  GetEntryPath(FirstChild(converted.root)->next, &p);
  EXPECT_EQ(p, media);
  CloseGalleryDocumentFile(&converted, true);
  // The first opening converts the file; the second shows that the long path was also saved in the
  // converted form.
  ASSERT_EQ(OpenGalleryDocumentFile(oldPath, &converted), 1);
  GetEntryPath(FirstChild(converted.root)->next, &p);
  EXPECT_EQ(p, media);
  EXPECT_EQ(FirstChild(converted.root)->next->notAccessible, 0);
  CloseGalleryDocumentFile(&converted, false);
}

}  // namespace

#include "model/test_doc.h"

namespace {

// The flag decides, so a title that looks like a real name does not hide an unsaved gallery, and a
// saved one with an untitled-looking name is left unmodified.
TEST(MarkUntitledGalleryModified, GoesByTheFileNotTheTitle) {
  CTestDoc untitled;
  untitled.noFileYet = 1;
  untitled.SetTitle("HOLIDAY.GY");
  MarkUntitledGalleryModified(&untitled);
  EXPECT_TRUE(untitled.IsModified());
  CTestDoc titled;
  titled.SetTitle("UNTITLED7.GY");  // a saved gallery named so by its user
  MarkUntitledGalleryModified(&titled);
  EXPECT_FALSE(titled.IsModified());
}

}  // namespace

namespace {

// The stored thumbnail of a picture that gm made, written out as a BMP, against gm's own
// nearest-neighbour scaling of the same picture.
TEST_F(GalleryAddTest, ThumbnailAgreesWithGraphicsMagick) {
  if (!galmedia::Have("gm")) GTEST_SKIP() << "the gm program is not installed";
  const std::string v = dir.file("v.bmp"), h = dir.file("h.bmp"), picture = dir.file("picture.bmp");
  // One gradient runs down and the other across, in separate colour channels, so their sum does
  // not clip. A shift or a flip along either axis then changes the colours.
  const std::string make = "gm convert -size 640x480 gradient:red-blue -type TrueColor '" + v +
                           "' && gm convert -size 480x640 gradient:lime-black -rotate 90 -type TrueColor '" + h +
                           "' && gm composite -compose plus '" + h + "' '" + v + "' -type TrueColor 'BMP3:" + picture +
                           "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  GalleryEntry* clip = nullptr;
  {
    GalleryAddBatch batch(gallery.root, gallery.file);
    ASSERT_EQ(batch.Add(picture, "", "", "", kGalleryAddTimeMs, 30, nullptr, 0, &clip), kAddDone);
    ASSERT_EQ(batch.Finish(), 1);
  }
  HGLOBAL thumb = 0;
  ASSERT_EQ(ReadGalleryThumbnail(gallery.file, clip, &thumb), 1);
  const std::string dib(static_cast<const char*>(GlobalLock(thumb)), GlobalSize(thumb));
  GlobalUnlock(thumb);
  GlobalFree(thumb);
  std::string bmp = "BM";
  // Completes the 14-byte BMP file header: the file's size, a reserved zero and the pixel offset
  // 14 + 40 = 54, each with the low byte first.
  for (std::uint32_t v32 : {static_cast<std::uint32_t>(14 + dib.size()), 0u, 54u}) {
    for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<char>(v32 >> (8 * i)));
  }
  const std::string ours = dir.write("ours.bmp", bmp + dib);
  const std::string size = dir.file("size.txt");
  ASSERT_EQ(std::system(("gm identify -format '%w %h' '" + ours + "' > '" + size + "'").c_str()), 0);
  EXPECT_EQ(ReadFileBytes(size).substr(0, 5), "89 67");
  const std::string ref = dir.file("ref.bmp"), mae = dir.file("mae.txt");
  // The exclamation mark makes gm use exactly 89x67 instead of keeping the proportions.
  ASSERT_EQ(std::system(("gm convert '" + picture + "' -sample '89x67!' '" + ref + "' && gm compare -metric MAE '" +
                         ours + "' '" + ref + "' > '" + mae + "'")
                            .c_str()),
            0);
  const std::string report = ReadFileBytes(mae);
  const auto total = report.find("Total:");
  ASSERT_NE(total, std::string::npos) << report;
  // Skips the 6 characters of the label; atof passes over the spaces and stops after the first
  // number.
  const double error = std::atof(report.c_str() + total + 6);
  // A one-pixel shift of the sampling grid moves a smooth gradient by about 1 %.
  EXPECT_LT(error, 0.02) << report;
}

}  // namespace

namespace {

// A gallery open for reading only takes no batch and leaves no journal behind.
TEST_F(GalleryAddTest, AReadOnlyGalleryTakesNoBatch) {
  const std::string still = Bmp("a.bmp", 8, 8);
  // The gallery has to be released before the file can be opened again with exclusive sharing.
  CloseGalleryDocumentFile(&gallery, true);
  CFile readOnly;
  ASSERT_TRUE(readOnly.Open(path, CFile::modeRead | CFile::shareExclusive));
  GalleryEntry* root = nullptr;
  ASSERT_EQ(OpenGalleryFile(path, &root, &readOnly), 1);
  {
    ScriptedMessages boxes;
    // The single box belongs to the whole attempt: the batch is already stopped before Add is
    // called.
    boxes.Expect(kUnableToAdd);
    GalleryAddBatch batch(root, &readOnly);
    EXPECT_TRUE(batch.stopped());
    EXPECT_EQ(batch.Add(still), kAddFailed);
    // With nothing added there is nothing to save, so finishing succeeds.
    EXPECT_EQ(batch.Finish(), 1);
  }
  EXPECT_FALSE(FileExists(GalleryJournalPath(path)));
  EXPECT_EQ(ReadFileBytes(path).size(), 194u);
  FreeGalleryTree(&root);
  readOnly.Close();
  // Reopened for TearDown, which closes the fixture's gallery.
  ASSERT_EQ(OpenGalleryDocumentFile(path, &gallery), 1);
}

}  // namespace

namespace {

// An ffmpeg-made movie: the thumbnail is frame 5 of 50 as ffmpeg decodes it, resized the same way.
TEST_F(GalleryAddTest, MovieThumbnailIsFfmpegsFrameFive) {
  if (!galmedia::Have("ffmpeg")) GTEST_SKIP() << "the ffmpeg program is not installed";
  const std::string movie = dir.file("test.avi"), frame = dir.file("f5.rgb");
  // The select filter counts frames from 0, so n = 5 picks the same frame as 50 / 10.
  ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=25 -frames:v 50 "
                         "-c:v rawvideo -pix_fmt bgr24 '" + movie + "' && ffmpeg -loglevel error -y -i '" + movie +
                         "' -vf 'select=eq(n\\,5)' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + frame + "'")
                            .c_str()),
            0);
  const std::string rgb = ReadFileBytes(frame);
  // The raw output has no header and no row padding: 64 * 48 * 3 = 9216 bytes.
  ASSERT_EQ(rgb.size(), 64u * 48u * 3u);
  // ffmpeg's rows top-down as a bottom-up picture, then the same nearest-neighbour resize.
  HGLOBAL want = 0;
  CRgbDib wanted(want);
  ASSERT_EQ(wanted.Create(SIZE{64, 48}), kDibOk);
  for (int y = 0; y < 48; ++y) {
    for (int x = 0; x < 64; ++x) {
      const auto* p = reinterpret_cast<const std::uint8_t*>(rgb.data()) + (static_cast<std::size_t>(y) * 64 + x) * 3;
      // Row y from the top is row 47 - y from the bottom, so the first row of ffmpeg's output
      // lands at 47.
      wanted.SetPixel(POINT{x, 47 - y}, RGB(p[0], p[1], p[2]));
    }
  }
  ASSERT_EQ(wanted.Resize(SIZE{89, 67}, 0), kDibOk);

  GalleryEntry* clip = nullptr;
  {
    GalleryAddBatch batch(gallery.root, gallery.file);
    ASSERT_EQ(batch.Add(movie, "", "", "", kGalleryAddTimeMs, 30, nullptr, 0, &clip), kAddDone);
    ASSERT_EQ(batch.Finish(), 1);
  }
  ASSERT_EQ(clip->thumbnailWidth, 89);
  ASSERT_EQ(clip->thumbnailHeight, 67);
  HGLOBAL stored = 0;
  ASSERT_EQ(ReadGalleryThumbnail(gallery.file, clip, &stored), 1);
  CRgbDib got(stored);
  int differing = 0;
  for (int y = 0; y < 67; ++y) {
    // Differences are counted so that a mismatch gives one failure instead of up to 5963.
    for (int x = 0; x < 89; ++x) differing += got.GetPixel(POINT{x, y}) != wanted.GetPixel(POINT{x, y}) ? 1 : 0;
  }
  EXPECT_EQ(differing, 0);
  GlobalFree(stored);
  GlobalFree(want);
}

}  // namespace
