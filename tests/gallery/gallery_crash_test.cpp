// A crash at any write or length change of a gallery change leaves the file as it was before the
// change or as it is after it, once the next opener has looked at the journal.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "gallery/gallery_add.h"
#include "gallery/gallery_file.h"
#include "gallery/gallery_journal.h"
#include "gallery/gallery_list.h"
#include "gallery/gallery_open.h"
#include "gallery/gallery_remove.h"
#include "model/gallery_entry.h"
#include "platform/win/clocks.h"
#include "platform/win/files.h"
#include "platform/win/paths.h"
#include "tests/gallery/gallery_fixture.h"
#include "tests/gallery/gallery_media.h"
#include "tests/support/scripted_messages.h"
#include "tests/support/temp_dir.h"

namespace {

// The write hook is a plain function without captures, so its count and its two targets live in
// globals. Counting starts at 1, so a target of 0 matches no call and switches that fault off.
int g_calls = 0;
int g_stopAt = 0;
int g_failAt = 0;
// Ends the process or reports a failure at one chosen call. _exit runs no destructors and flushes
// no stdio buffers, so the gallery code gets no chance to tidy up. Only the call numbered g_failAt
// returns false; later ones return true again, so the writes that restore the file can succeed.
bool CountingHook(const std::string&) {
  ++g_calls;
  if (g_calls == g_stopAt) ::_exit(0);
  return g_calls != g_failAt;
}

using Change = std::function<int(OpenedGallery&)>;

class GalleryCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"a", "b", "c"}) {
      galfix::Clip c;
      c.folder = dir.path() + "/";
      c.name = name;
      c.extension = "bmp";
      c.recordedSize = 3;
      c.title = std::string("clip ") + name;
      c.slot2Seed = 9;
      c.mediaHeader = galfix::BitmapHeader(8, 8, 24);
      dir.write(std::string(name) + ".bmp", "abc");
      fixture.clips.push_back(c);
    }
    fixture.title = "crash";
    path = dir.file("g.gy");
  }

  // Runs the change on a fresh copy of the fixture with the hook set; the number of hooked calls.
  int Run(const Change& change, int* result = nullptr) {
    // Each run rewrites the file first, so call number n means the same step in every run of the
    // same change.
    dir.write("g.gy", galfix::CurrentFile(fixture));
    OpenedGallery opened;
    EXPECT_EQ(OpenGalleryDocumentFile(path, &opened), 1);
    // The count restarts after opening and the hook comes off before closing, so only the change's
    // own calls are numbered.
    g_calls = 0;
    filetest::SetWriteHook(&CountingHook);
    const int r = change(opened);
    filetest::SetWriteHook(nullptr);
    if (result != nullptr) *result = r;
    CloseGalleryDocumentFile(&opened, false);
    return g_calls;
  }

  // The file once an opener has recovered it.
  std::string Recovered() {
    // Opening is what plays a leftover journal back, so the bytes are read only after an open and
    // a close.
    OpenedGallery opened;
    EXPECT_EQ(OpenGalleryDocumentFile(path, &opened), 1);
    CloseGalleryDocumentFile(&opened, false);
    EXPECT_FALSE(FileExists(GalleryJournalPath(path)));
    return ReadFileBytes(path);
  }

  // A first run without faults counts the calls and checks the finished bytes. Then, for each
  // call, a forked child repeats the change and dies there, and the parent recovers and compares
  // the file. With 5 calls there are 5 children, stopping at 1 to 5.
  void CrashAtEveryStep(const Change& change, const std::string& after) {
    const std::string before = galfix::CurrentFile(fixture);
    g_stopAt = 0;
    g_failAt = 0;
    const int calls = Run(change);
    // Too small a count would mean the hook was hardly reached and the loop below proved next to
    // nothing.
    ASSERT_GE(calls, 2);
    ASSERT_EQ(ReadFileBytes(path), after);
    for (int stop = 1; stop <= calls; ++stop) {
      SCOPED_TRACE(stop);
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // Set in the child only: after the fork the globals are separate copies, so the parent's
        // target stays 0.
        g_stopAt = stop;
        Run(change);
        ::_exit(1);
      }
      int status = 0;
      ::waitpid(child, &status, 0);
      // A child killed by a signal did not stop in the hook, so its file would say nothing about
      // this step.
      ASSERT_TRUE(WIFEXITED(status));
      // The hook exits with 0; a child that runs past the change exits with 1.
      EXPECT_EQ(WEXITSTATUS(status), 0) << "the change ended before the step";
      const std::string now = Recovered();
      // Both states are accepted because the crash may come before or after the point where the
      // change counts as done.
      EXPECT_TRUE(now == before || now == after) << "a torn file after a crash at step " << stop;
    }
    g_stopAt = 0;
  }

  TempDir dir;
  galfix::Gallery fixture;
  std::string path;
};

// Moves the third clip in front of the first, turning a, b, c into c, a, b, and then writes only
// the index.
Change SortAndIndex() {
  return [](OpenedGallery& opened) {
    GalleryEntry* gallery = FirstChild(opened.root);
    GalleryEntry* first = gallery->next;
    InsertGalleryEntry(first, nullptr, first->next->next, 0);
    return WriteGalleryIndexSafely(gallery, opened.file);
  };
}

TEST_F(GalleryCrashTest, IndexWrite) {
  galfix::Gallery sorted = fixture;
  sorted.clips = {fixture.clips[2], fixture.clips[0], fixture.clips[1]};
  // Maps list position to record slot: c is first but still lies in slot 2, then a in slot 0 and b
  // in slot 1.
  sorted.slotOfPosition = {2, 0, 1};
  CrashAtEveryStep(SortAndIndex(), galfix::CurrentFile(sorted));
}

TEST_F(GalleryCrashTest, TextPatch) {
  const Change patch = [](OpenedGallery& opened) {
    return PatchGalleryText(opened.file, kGalleryHeaderTitle, "a new title", 40);
  };
  galfix::Gallery titled = fixture;
  titled.title = "a new title";
  CrashAtEveryStep(patch, galfix::CurrentFile(titled));
}

// Unlike a crash, a failed write returns to the caller, so the change itself has to put the file
// back. The bytes are read without opening the gallery again.
TEST_F(GalleryCrashTest, FailedWritesPlayTheFileBack) {
  const std::string before = galfix::CurrentFile(fixture);
  g_stopAt = 0;
  g_failAt = 0;
  const int calls = Run(SortAndIndex());
  for (int fail = 1; fail <= calls; ++fail) {
    SCOPED_TRACE(fail);
    g_failAt = fail;
    int result = 0;
    Run(SortAndIndex(), &result);
    const std::string now = ReadFileBytes(path);
    // A failed step need not fail the change; when it reports 1, the new state must really be in
    // the file.
    if (result == 1) {
      EXPECT_NE(now, before);
    } else {
      EXPECT_TRUE(result == 0 || result == -1);
      EXPECT_EQ(now, before);
      EXPECT_FALSE(FileExists(GalleryJournalPath(path)));
    }
  }
  g_failAt = 0;
}

}  // namespace

namespace {

Change RemoveFirstClip() {
  return [](OpenedGallery& opened) {
    return RemoveGalleryClips(opened.root, opened.file, {FirstChild(opened.root)->next});
  };
}

TEST_F(GalleryCrashTest, Removal) {
  // The last record moves into the first slot.
  galfix::Gallery removed = fixture;
  removed.clips = {fixture.clips[1], fixture.clips[2]};
  // b stays in slot 1 and c fills the slot a left, so list order b, c gives slots 1, 0.
  removed.slotOfPosition = {1, 0};
  CrashAtEveryStep(RemoveFirstClip(), galfix::CurrentFile(removed));
}

TEST_F(GalleryCrashTest, AFailedRemovalLeavesTheFileAndTheRemainingClipsAsTheyWere) {
  const std::string before = galfix::CurrentFile(fixture);
  g_stopAt = 0;
  g_failAt = 0;
  const int calls = Run(RemoveFirstClip());
  ASSERT_GE(calls, 3);
  for (int fail = 1; fail <= calls; ++fail) {
    SCOPED_TRACE(fail);
    g_failAt = fail;
    int result = 0;
    std::uint32_t lastClipSlot = 0;
    int count = 0;
    // The list is examined inside the change, because Run closes the gallery before it returns.
    Run([&](OpenedGallery& opened) {
      const int r = RemoveGalleryClips(opened.root, opened.file, {FirstChild(opened.root)->next});
      const GalleryEntry* last = FirstChild(opened.root)->next;
      while (last->next != nullptr) last = last->next;
      lastClipSlot = last->slot1Offset;
      count = FirstChild(opened.root)->clipCount;
      return r;
    }, &result);
    if (result == 1) continue;
    EXPECT_TRUE(result == 0 || result == -1);
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_FALSE(FileExists(GalleryJournalPath(path)));
    // The last clip is c, in slot 2: 194 + 101070 + 775 = 102039.
    EXPECT_EQ(lastClipSlot, 194u + 2u * 50535u + 775u) << "the clip that did not move keeps its slot";
    if (result == 0) {
      EXPECT_EQ(count, 3) << "without the journal nothing is removed";
    }
  }
  g_failAt = 0;
}

TEST_F(GalleryCrashTest, AddBatchOfThree) {
  LocalDateTime when;
  // A fixed clock keeps the results comparable: the expected bytes come from one run and are
  // compared with those of later runs.
  clocktest::SetLocalDateTime(&when);
  std::vector<std::string> stills;
  for (const char* name : {"p.bmp", "q.bmp", "r.bmp"}) {
    stills.push_back(dir.file(name));
    ASSERT_TRUE(galmedia::WriteBmp(stills.back(), 12, 9));
  }
  const Change batch = [stills](OpenedGallery& opened) {
    GalleryAddBatch add(opened.root, opened.file);
    for (const std::string& s : stills) {
      if (add.Add(s) != kAddDone) return 0;
    }
    return add.Finish();
  };
  dir.write("g.gy", galfix::CurrentFile(fixture));
  OpenedGallery opened;
  ASSERT_EQ(OpenGalleryDocumentFile(path, &opened), 1);
  ASSERT_EQ(batch(opened), 1);
  CloseGalleryDocumentFile(&opened, false);
  const std::string after = ReadFileBytes(path);
  // Three old and three new clips: 194 for the header, 303210 for six records and 96 for six index
  // entries, 303500 in all.
  EXPECT_EQ(after.size(), 194u + 6u * 50535u + 6u * 16u);
  CrashAtEveryStep(batch, after);
  clocktest::SetLocalDateTime(nullptr);
}

}  // namespace
