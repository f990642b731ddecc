/*
 * Checks what InsertClip stores in a new pair of clip start and clip end, and what it leaves
 * behind when it fails. The times are snapped to the frame rate, while envelopes, filters and
 * media headers are copied, so the caller keeps its own. An intermediate movie range is taken over
 * instead, but only if the insertion succeeds. The failure tests make chosen allocations fail and
 * then compare the event chains and the count of live blocks with their state before the call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "model/effect_records.h"
#include "model/movie_ranges.h"
#include "tests/model/clip_test_support.h"

namespace {

using ClipInsert = ClipListTest;

// Flattens a linked envelope into (level, position) pairs, so that a whole envelope is compared in
// one step; a null envelope gives an empty vector.
std::vector<std::pair<int, int>> Points(const VolumePoint* p) {
  std::vector<std::pair<int, int>> out;
  for (; p != nullptr; p = p->next) out.emplace_back(p->level, p->position);
  return out;
}

TEST_F(ClipInsert, StartAndEndSnapToTheTimeBase) {
  struct Case {
    std::int16_t fps;
    std::int32_t start, end;
    std::int32_t wantStart, wantEnd;
  };
  // Times go to the nearest frame, not the one before. At 24 fps a frame counts as 41 ms, so 2049
  // is 2000 plus 49 and becomes 2041. At 25 fps, 36000030 is three quarters into a 40 ms frame and
  // goes up to 36000040.
  const Case cases[] = {
      {30, 1005, 2049, 1000, 2033}, {25, 1005, 2049, 1000, 2040}, {24, 1005, 2049, 1000, 2041},
      {30, 0, 16, 0, 0},            {24, 20, 62, 0, 41},          {25, 36000001, 36000030, 36000000, 36000040},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fps << " fps, " << c.start << ".." << c.end);
    // Each case gets a new list, and MakeList checks on the way that the previous one left no
    // blocks. The duration lies beyond the latest case, which ends ten hours in.
    MakeList(c.fps, 40000000);
    TimelineEvent* clip = Insert(3, c.start, c.end);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->time, c.wantStart);
    ASSERT_NE(ClipEndOf(clip), nullptr);
    EXPECT_EQ(ClipEndOf(clip)->time, c.wantEnd);
    EXPECT_EQ(ClipEndOf(clip)->trackNumber, 3);
    EXPECT_EQ(ClipEndOf(clip)->trackType, kTrackVideo);
    EXPECT_TRUE(CheckEventChains(list));
  }
}

TEST_F(ClipInsert, ClipValuesAndDefaultsAreStored) {
  MakeList(30);
  TimelineEvent* clip = Insert(1, 3000, 5000);
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->kind, kEventClipStart);
  EXPECT_EQ(clip->playOut, 2000);
  EXPECT_EQ(clip->mediaType, kMediaBmp);
  EXPECT_STREQ(clip->clipName, "still");
  EXPECT_EQ(clip->fileInfo.path, "/media/still.bmp");
  // Insert passes null envelopes, and InsertClip replaces them with a flat one: level 10000 at
  // position 0 and again at position 10000.
  const std::vector<std::pair<int, int>> flat = {{10000, 0}, {10000, 10000}};
  EXPECT_EQ(Points(clip->leftVolume), flat);
  EXPECT_EQ(Points(clip->rightVolume), flat);
  // The two channels must not share points, or a change to one side would alter the other as well.
  EXPECT_NE(clip->leftVolume, clip->rightVolume);
  EXPECT_EQ(clip->filterList, nullptr);
  EXPECT_EQ(clip->filmStrip, nullptr);

  // A name of 20 characters fills the field without a terminator; a longer one is cut.
  TimelineEvent* named = nullptr;
  ClipFileInfo info;
  // The header comes from the first clip, which keeps it; the new clip gets a copy.
  ASSERT_EQ(InsertClip(list, 8000, kTrackVideo, 1, 0, 0, kMediaBmp, 100, 0, "abcdefghijklmnopqrstuvwxyz", info,
                       clip->mediaHeader, clip->mediaHeaderSize, 9000, nullptr, nullptr, nullptr, nullptr, &named),
            1);
  // The field has no terminator here, so a string comparison would read past its end; exactly 20
  // bytes are compared.
  EXPECT_EQ(std::memcmp(named->clipName, "abcdefghijklmnopqrst", 20), 0);
  EXPECT_TRUE(CheckEventChains(list));
}

TEST_F(ClipInsert, EnvelopesAndFiltersAreCopiedDeeply) {
  MakeList(30);
  // The points are declared from last to first, so that each can hold the address of the one after
  // it. They live on the stack, which is why the clip must not keep pointers to them.
  VolumePoint left3{10000, 10000, nullptr}, left2{5000, 4000, &left3}, left1{20000, 0, &left2};
  VolumePoint right2{0, 10000, nullptr}, right1{0, 0, &right2};
  FilterNode second;
  second.id = 1200;
  FilterNode first;
  first.id = 1100;
  first.next = &second;
  BITMAPINFOHEADER bi;
  ClipFileInfo info;
  TimelineEvent* clip = nullptr;
  ASSERT_EQ(InsertClip(list, 1000, kTrackVideo, 1, 0, 0, kMediaBmp, 100, 0, "c", info, &bi, sizeof bi, 2000,
                       &left1, &right1, &first, nullptr, &clip),
            1);
  EXPECT_EQ(Points(clip->leftVolume), (std::vector<std::pair<int, int>>{{20000, 0}, {5000, 4000}, {10000, 10000}}));
  EXPECT_EQ(Points(clip->rightVolume), (std::vector<std::pair<int, int>>{{0, 0}, {0, 10000}}));
  EXPECT_NE(clip->leftVolume, &left1);
  ASSERT_NE(clip->filterList, nullptr);
  EXPECT_NE(clip->filterList, &first);
  EXPECT_EQ(clip->filterList->id, 1100);
  ASSERT_NE(clip->filterList->next, nullptr);
  // Comparing the second node's address as well catches a copy that duplicates the first filter
  // but still links to the caller's chain.
  EXPECT_NE(clip->filterList->next, &second);
  EXPECT_EQ(clip->filterList->next->id, 1200);
  first.next = nullptr;
}

TEST_F(ClipInsert, HeadersAreCopiedWithTheirOwnSize) {
  struct Case {
    const char* what;
    std::int16_t mediaType;
    std::uint32_t size;
  };
  const Case cases[] = {
      {"video", kMediaAvi, 428}, {"flic", kMediaFlc, 428}, {"wave", kMediaWav, 44},
      {"sequence", kMediaImageSequence, 46}, {"still", kMediaBmp, 40},
      // A header of a size other than its type's is kept as it is: no byte beyond it is read.
      {"short video header", kMediaAvi, 40}, {"long still header", kMediaBmp, 428},
  };
  MakeList(25);
  std::int32_t at = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes(c.size);
    // The step of 7 gives 256 different bytes before the pattern repeats, and the size shifts its
    // start, so a misplaced or wrongly sized copy does not compare equal by accident.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + c.size);
    ClipFileInfo info;
    info.path = "/nowhere/clip";
    TimelineEvent* clip = nullptr;
    ASSERT_EQ(InsertClip(list, at, kTrackVideo, 1, 0, 0, c.mediaType, 100, 0, c.what, info, bytes.data(),
                         c.size, at + 1000, nullptr, nullptr, nullptr, nullptr, &clip),
              1);
    // The clips share one list; each is 1000 ms long and the next starts 2000 ms later, so they do
    // not overlap.
    at += 2000;
    ASSERT_NE(clip->mediaHeader, nullptr);
    ASSERT_EQ(clip->mediaHeaderSize, c.size);
    EXPECT_NE(clip->mediaHeader, static_cast<void*>(bytes.data()));
    EXPECT_EQ(std::memcmp(clip->mediaHeader, bytes.data(), c.size), 0);
  }
  EXPECT_TRUE(CheckEventChains(list));
}

TEST_F(ClipInsert, TransitionsAndIntermediateMoviesHaveNoHeader) {
  MakeList(30);
  // Insert does pass a still-image header here; on a transition track it is not stored.
  TimelineEvent* transition = Insert(2, 1000, 2000);
  EXPECT_EQ(transition->mediaHeader, nullptr);
  EXPECT_EQ(transition->mediaHeaderSize, 0u);

  IntermediateMovieRange* range = NewMovieRange(0, 5000, "movie1");
  TimelineEvent* movie = Insert(1, 1000, 2000, range);
  EXPECT_EQ(movie->movieRange, range);  // taken over, not copied
  EXPECT_EQ(movie->mediaHeader, nullptr);
  EXPECT_TRUE(CheckEventChains(list));
}

TEST_F(ClipInsert, AMissingTrackLinksNothing) {
  MakeList(30);
  // Counted once the list exists, so that a later difference comes from the failed insertions
  // alone.
  const std::size_t live = memtest::LiveBlocks();
  BITMAPINFOHEADER bi;
  ClipFileInfo info;
  struct Case {
    char type;
    int track;
  };
  // Track 1 exists but is a video track, so asking for it as audio has to fail just like a number
  // that is not there.
  for (const Case c : {Case{kTrackVideo, 9}, Case{kTrackAudio, 1}, Case{kTrackVideo, 0}, Case{kTrackVideo, -3}}) {
    SCOPED_TRACE(c.track);
    TimelineEvent* clip = nullptr;
    EXPECT_EQ(InsertClip(list, 1000, c.type, c.track, 0, 0, kMediaBmp, 100, 0, "c", info, &bi, sizeof bi, 2000,
                         nullptr, nullptr, nullptr, nullptr, &clip),
              0);
    EXPECT_EQ(clip, nullptr);
  }
  EXPECT_EQ(memtest::LiveBlocks(), live);
  EXPECT_TRUE(CheckEventChains(list));
}

TEST_F(ClipInsert, OutOfMemoryLinksNothingAndLeavesTheRangeToTheCaller) {
  MakeList(30);
  Insert(1, 0, 1000);
  for (unsigned n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    const std::size_t live = memtest::LiveBlocks();
    // The range is made before the failure is armed; otherwise its own allocation would use up the
    // countdown meant for InsertClip.
    IntermediateMovieRange* range = NewMovieRange(0, 5000, "m");
    memtest::FailNthAllocation(n);
    TimelineEvent* clip = nullptr;
    ClipFileInfo info;
    EXPECT_EQ(InsertClip(list, 3000, kTrackVideo, 1, 0, 0, kMediaAvi, 100, 0, "m", info, nullptr, 0, 4000, nullptr,
                         nullptr, nullptr, range, &clip),
              0);
    memtest::ResetFailures();
    EXPECT_EQ(clip, nullptr);
    EXPECT_TRUE(CheckEventChains(list));
    EXPECT_EQ(range->end, 5000);  // still the caller's
    FreeMovieRange(range);
    EXPECT_EQ(memtest::LiveBlocks(), live);
  }
}

// Every allocation of an insertion and of an envelope copy fails in turn: each failure returns
// 0 with the list as it was (the same events in both chains) and nothing left allocated.
TEST_F(ClipInsert, EachFailedAllocationLeavesTheListAsItWas) {
  MakeList(30);
  Insert(1, 0, 1000);
  // Walks the time chain and, from each event there, takes the clip ends that directly follow it
  // in the track chain. Comparing the resulting addresses shows an event that a failed insertion
  // left linked in either chain.
  auto events = [this] {
    std::vector<const TimelineEvent*> all;
    for (const TimelineEvent* e = list; e != nullptr; e = e->timeNext) {
      for (const TimelineEvent* t = e; t != nullptr && (t == e || t->kind == kEventClipEnd); t = t->trackNext) {
        all.push_back(t);
      }
    }
    return all;
  };
  const std::vector<const TimelineEvent*> before = events();
  const std::size_t live = memtest::LiveBlocks();
  VolumePoint* left = CopyEnvelope(nullptr);
  VolumePoint* point = nullptr;
  // A bare event lends its left envelope to InsertVolumePoint, which puts a point at 5000 between
  // the two flat ones. The pointer is cleared afterwards, so the test alone owns the envelope and
  // frees it at the end.
  TimelineEvent probe;
  probe.leftVolume = left;
  ASSERT_EQ(InsertVolumePoint(&probe, 5000, 5000, &point), 1);
  probe.leftVolume = nullptr;
  BITMAPINFOHEADER bi;
  bi.biWidth = 8;
  ClipFileInfo info;
  info.path = "/media/still.bmp";
  int result = 0;
  unsigned n = 1;
  // The failing allocation moves one further per round until the insertion gets through; the limit
  // of 50 ends the loop if it never does.
  for (; result == 0 && n < 50; ++n) {
    SCOPED_TRACE(n);
    memtest::FailNthAllocation(n);
    TimelineEvent* clip = nullptr;
    result = InsertClip(list, 3000, kTrackVideo, 1, 0, 1000, kMediaBmp, 100, 0, "still", info, &bi, sizeof bi, 4000,
                        left, left, nullptr, nullptr, &clip);
    // Failures are switched off before the checks, so that nothing they allocate can fail.
    memtest::ResetFailures();
    if (result == 0) {
      EXPECT_EQ(clip, nullptr);
      EXPECT_EQ(events(), before);
      EXPECT_EQ(memtest::LiveBlocks(), live);
    } else {
      ASSERT_NE(MediaHeaderOf<BITMAPINFOHEADER>(clip), nullptr);
      EXPECT_EQ(MediaHeaderOf<BITMAPINFOHEADER>(clip)->biWidth, 8);
    }
    EXPECT_TRUE(CheckEventChains(list));
  }
  EXPECT_EQ(result, 1);
  // The loop adds one to `n` even after the success, so 8 means that at least six attempts failed
  // first.
  EXPECT_GE(n, 8u);  // the event, the header, three points twice and the clip end

  // The envelope has three points and takes one allocation for each, so this covers a failure at
  // the first, the middle and the last.
  for (n = 1; n <= 3; ++n) {
    memtest::FailNthAllocation(n);
    EXPECT_EQ(CopyEnvelope(left), nullptr) << n;
    memtest::ResetFailures();
  }
  VolumePoint* copy = CopyEnvelope(left);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->next->level, 5000);
  FreeEnvelope(&copy);
  FreeEnvelope(&left);
}

}  // namespace
