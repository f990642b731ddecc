#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model/app_state.h"
#include "model/movie_ranges.h"
#include "model/text_block.h"
#include "model/view_services.h"
#include "tests/model/clip_test_support.h"
#include "tests/support/scripted_messages.h"

namespace {

// Pictures stand in for the view's bitmaps: a copy is a new picture with the same number.
struct FakePicture {
  int number;
};
// The deleter casts back to FakePicture, because the object behind the pointer is not a real
// CBitmap and must not be deleted or used as one.
std::shared_ptr<CBitmap> Picture(int number) {
  return std::shared_ptr<CBitmap>(reinterpret_cast<CBitmap*>(new FakePicture{number}),
                                  [](CBitmap* p) { delete reinterpret_cast<FakePicture*>(p); });
}
// An empty pointer gives 0, so 0 in the tables below means that there is no picture.
int NumberOf(const std::shared_ptr<CBitmap>& p) { return p ? reinterpret_cast<FakePicture*>(p.get())->number : 0; }

// Counts calls of the hook. It lives outside the fixture because the hook is a plain function with
// no access to the test object.
int duplicates = 0;
std::shared_ptr<CBitmap> DuplicatePicture(CTLEView*, const std::shared_ptr<CBitmap>& bitmap) {
  ++duplicates;
  return Picture(NumberOf(bitmap));
}

// The block stays locked and only its address is returned, as the thumbnail fields hold addresses.
// GlobalHandle finds the handle again when the size is needed.
void* LockedBlock(std::size_t size, std::uint8_t fill) {
  const HGLOBAL h = GlobalAlloc(GHND, size);
  auto* p = static_cast<std::uint8_t*>(GlobalLock(h));
  std::memset(p, fill, size);
  return p;
}

class ClipCopy : public ClipListTest {
 protected:
  void SetUp() override {
    MakeList(30);
    app_->currentTimelineView = reinterpret_cast<CTLEView*>(this);
    // ViewServices returns a reference to shared state, so the original is kept here and put back
    // in TearDown.
    saved_ = ViewServices();
    ViewServices().duplicateBitmap = DuplicatePicture;
    duplicates = 0;
  }
  void TearDown() override {
    ViewServices() = saved_;
    for (TimelineEvent* c : copies_) {
      EXPECT_TRUE(CheckEventChains(list));
      // The end event is found through the start event, so it has to be freed first.
      FreeEvent(ClipEndOf(c));
      FreeEvent(c);
    }
    ClipListTest::TearDown();
  }
  // Registers the copy for TearDown, so a test must not free what this returns. The result is null
  // when copying fails.
  TimelineEvent* Copy(const TimelineEvent* clip) {
    TimelineEvent* copy = nullptr;
    EXPECT_EQ(CopyClipEvent(clip, &copy), 1);
    if (copy != nullptr) copies_.push_back(copy);
    return copy;
  }
  // A clip with every picture, both miniatures and all three texts.
  TimelineEvent* Dressed(int track, std::int32_t start) {
    TimelineEvent* clip = Insert(track, start, start + 1000);
    clip->filmStrip = Picture(1);
    clip->leftWave = Picture(2);
    clip->rightWave = Picture(3);
    clip->iconBitmap = Picture(4);
    // 40 + 12 x 3 = 76 bytes, the size the first test expects of the copied block.
    clip->firstThumbnail = LockedBlock(40 + 12 * 3, 0x11);
    clip->lastThumbnail = LockedBlock(40 + 12 * 3, 0x22);
    clip->description = MakeTextBlock("about");
    clip->title = MakeTextBlock("Title");
    clip->extraText = MakeTextBlock("more");
    return clip;
  }

  ScopedAppState app_;
  TimelineViewServices saved_;
  std::vector<TimelineEvent*> copies_;
};

TEST_F(ClipCopy, TheCopyHasItsOwnOfEverything) {
  TimelineEvent* clip = Dressed(1, 2000);
  clip->speed = 50;
  clip->sequenceInfo[1] = 7;
  clip->transitionTracks[0] = 3;
  clip->sourceSize = 12345;
  clip->renderMark = 2;
  clip->transitionId = 9;
  clip->viewRect = SmallRect{1, 2, 3, 4};
  clip->waveCacheInfo.path = "/cache/w.wcf";
  VolumePoint* p = nullptr;
  // Adds a point with level 20000 at 5000, between the end points at 0 and 10000, so it is the
  // second point of the left envelope.
  InsertVolumePoint(clip, 20000, 5000, &p);
  clip->filterList = new FilterNode;
  clip->filterList->id = 1100;

  TimelineEvent* copy = Copy(clip);
  ASSERT_NE(copy, nullptr);
  // The copy is linked to no neighbour, so the caller can place it without first undoing links
  // into the old list.
  EXPECT_EQ(copy->timeNext, nullptr);
  EXPECT_EQ(copy->timePrev, nullptr);
  EXPECT_EQ(copy->trackPrev, nullptr);
  ASSERT_NE(ClipEndOf(copy), nullptr);
  EXPECT_EQ(ClipEndOf(copy)->time, 3000);
  EXPECT_EQ(ClipEndOf(copy)->trackNext, nullptr);
  EXPECT_EQ(copy->time, 2000);
  EXPECT_EQ(copy->speed, 50);
  EXPECT_EQ(copy->sequenceInfo[1], 7);
  EXPECT_EQ(copy->transitionTracks[0], 3);
  EXPECT_EQ(copy->sourceSize, 12345u);
  EXPECT_EQ(copy->renderMark, 2);
  EXPECT_EQ(copy->transitionId, 9);
  EXPECT_EQ(copy->viewRect.bottom, 4);
  EXPECT_STREQ(copy->clipName, "still");
  EXPECT_EQ(copy->fileInfo.path, clip->fileInfo.path);
  EXPECT_EQ(copy->waveCacheInfo.path, "/cache/w.wcf");
  // Different heads show that the envelope was duplicated; a shared one would be freed twice when
  // both clips go.
  ASSERT_NE(copy->leftVolume, clip->leftVolume);
  ASSERT_NE(copy->leftVolume->next, nullptr);
  EXPECT_EQ(copy->leftVolume->next->level, 20000);
  ASSERT_NE(copy->filterList, nullptr);
  EXPECT_NE(copy->filterList, clip->filterList);
  EXPECT_EQ(copy->filterList->id, 1100);
  ASSERT_NE(copy->firstThumbnail, nullptr);
  EXPECT_NE(copy->firstThumbnail, clip->firstThumbnail);
  EXPECT_EQ(GlobalSize(GlobalHandle(copy->firstThumbnail)), 76u);
  EXPECT_EQ(std::memcmp(copy->firstThumbnail, clip->firstThumbnail, 76), 0);
  EXPECT_EQ(std::memcmp(copy->lastThumbnail, clip->lastThumbnail, 76), 0);
  EXPECT_NE(copy->title, clip->title);
  EXPECT_EQ(TextBlockString(copy->title), "Title");
  EXPECT_EQ(TextBlockString(copy->description), "about");
  EXPECT_EQ(TextBlockString(copy->extraText), "more");
  EXPECT_EQ(copy->movieRange, nullptr);
}

TEST_F(ClipCopy, PicturesAreCopiedByTrackType) {
  struct Case {
    int track;
    int filmStrip, leftWave, rightWave, icon;
  };
  const Case cases[] = {
      {1, 1, 2, 3, 4},  // video
      {2, 0, 0, 0, 4},  // transition
      {4, 0, 2, 3, 0},  // audio: the two waveforms and no film strip
  };
  std::int32_t at = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    duplicates = 0;
    // Each clip is 1000 long and starts 2000 after the one before, so they do not overlap. All of
    // them carry four pictures, so one missing from the copy was left out because of the track.
    TimelineEvent* copy = Copy(Dressed(c.track, at += 2000));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(NumberOf(copy->filmStrip), c.filmStrip);
    EXPECT_EQ(NumberOf(copy->leftWave), c.leftWave);
    EXPECT_EQ(NumberOf(copy->rightWave), c.rightWave);
    EXPECT_EQ(NumberOf(copy->iconBitmap), c.icon);
    // Pictures the track does not take are not duplicated at all: 4 calls for video, 1 for a
    // transition, 2 for audio.
    EXPECT_EQ(duplicates, (c.filmStrip != 0) + (c.leftWave != 0) + (c.rightWave != 0) + (c.icon != 0));
  }
}

TEST_F(ClipCopy, HeadersKeepTheirExactSizeAndBytes) {
  struct Case {
    const char* what;
    const char* path;
    std::int16_t mediaType;
    std::uint32_t size;
  };
  // Sizes must come from the stored header, not from the file name. Going by the extension, the
  // misnamed still would have 428 bytes read from a block of 40.
  const Case cases[] = {
      {"video", "/m/a.avi", kMediaAvi, 428},       {"animation", "/m/a.FLC", kMediaFlc, 428},
      {"wave", "/m/a.wav", kMediaWav, 44},         {"sequence", "/m/a0001.bmp", kMediaImageSequence, 46},
      {"still", "/m/a.bmp", kMediaBmp, 40},
      // The extension says video, but the header is that of a still: only its 40 bytes exist.
      {"misnamed still", "/m/b.avi", kMediaBmp, 40},
      {"wave header of a video name", "/m/b.AVI", kMediaWav, 44},
  };
  std::int32_t at = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    at += 2000;
    TimelineEvent* clip = Insert(1, at, at + 1000);
    clip->fileInfo.path = c.path;
    clip->mediaType = c.mediaType;
    std::vector<std::uint8_t> bytes(c.size);
    // Neighbouring bytes differ, so a shifted or shortened copy shows up in the comparison.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i ^ 0x5A);
    SetMediaHeader(clip, bytes.data(), c.size);
    TimelineEvent* copy = Copy(clip);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->mediaHeaderSize, c.size);
    EXPECT_NE(copy->mediaHeader, clip->mediaHeader);
    EXPECT_EQ(std::memcmp(copy->mediaHeader, bytes.data(), c.size), 0);
  }
  // None for a transition or an intermediate movie.
  TimelineEvent* transition = Insert(2, 100, 900);
  SetMediaHeader(transition, "abcd", 4);
  EXPECT_EQ(Copy(transition)->mediaHeader, nullptr);
  TimelineEvent* movie = Insert(3, 100, 900, NewMovieRange(0, 100, "m"));
  SetMediaHeader(movie, "abcd", 4);
  EXPECT_EQ(Copy(movie)->mediaHeader, nullptr);
}

TEST_F(ClipCopy, ADefaultEnvelopeReplacesAMissingOne) {
  TimelineEvent* clip = Insert(4, 1000, 2000);
  // Takes one envelope away. The copy gets a fresh one with just the two end points, so code that
  // walks it need not allow for a missing envelope.
  FreeEnvelope(&clip->rightVolume);
  TimelineEvent* copy = Copy(clip);
  ASSERT_NE(copy->rightVolume, nullptr);
  EXPECT_EQ(copy->rightVolume->position, 0);
  ASSERT_NE(copy->rightVolume->next, nullptr);
  EXPECT_EQ(copy->rightVolume->next->position, 10000);
  EXPECT_EQ(copy->rightVolume->next->next, nullptr);
}

TEST_F(ClipCopy, WithoutAViewThereIsNoCopy) {
  TimelineEvent* clip = Dressed(1, 1000);
  // Cleared only after the clip is built, so that the copy alone runs without a view.
  app_->currentTimelineView = nullptr;
  const std::size_t live = memtest::LiveBlocks();
  ScriptedMessages messages;
  messages.Expect("wrong in tle_copy_tle_list");
  TimelineEvent* copy = nullptr;
  EXPECT_EQ(CopyClipEvent(clip, &copy), 0);
  EXPECT_EQ(copy, nullptr);
  // Nothing pending means that the expected message was really shown.
  EXPECT_EQ(messages.pending(), 0u);
  EXPECT_EQ(memtest::LiveBlocks(), live);
}

TEST_F(ClipCopy, OutOfMemoryLeavesNothingBehind) {
  TimelineEvent* clip = Dressed(1, 1000);
  const std::size_t live = memtest::LiveBlocks();
  // Every allocation of the copy (blocks and small records alike) fails in turn, until the copy
  // needs no more than there are.
  int result = 0;
  unsigned n = 1;
  for (; result == 0 && n < 100; ++n) {
    SCOPED_TRACE(n);
    // Armed directly before the copy and reset directly after it. On the last round the copy needs
    // fewer than n allocations, so the failure is still waiting and would otherwise hit the checks
    // below.
    memtest::FailNthAllocation(n);
    TimelineEvent* copy = nullptr;
    result = CopyClipEvent(clip, &copy);
    memtest::ResetFailures();
    if (result == 0) {
      EXPECT_EQ(copy, nullptr);
    } else {
      EXPECT_EQ(TextBlockString(copy->extraText), "more");
      ASSERT_NE(copy->mediaHeader, nullptr);
      ASSERT_NE(copy->rightVolume, nullptr);
      // This copy bypasses the fixture's Copy and is freed here, end event first, so the block
      // count below holds after success as well as failure.
      FreeEvent(ClipEndOf(copy));
      FreeEvent(copy);
    }
    EXPECT_EQ(memtest::LiveBlocks(), live);
    EXPECT_TRUE(CheckEventChains(list));
  }
  // Shows that the loop ended with a successful copy and not at its limit of 100.
  EXPECT_EQ(result, 1);
  // n is raised once more after the successful round, so a value of 11 means that nine rounds
  // failed before it.
  EXPECT_GT(n, 10u);  // the header and both envelopes are among the failures
}

}  // namespace
