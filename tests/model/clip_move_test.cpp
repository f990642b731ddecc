#include <gtest/gtest.h>

#include <limits>

#include "tests/model/clip_test_support.h"

namespace {

using ClipMove = ClipListTest;

TEST_F(ClipMove, WholeClipMovesAreClampedThenSnapped) {
  struct Case {
    const char* what;
    std::int16_t fps;
    std::int32_t start, end, delta;
    int target;
    std::int32_t wantStart, wantEnd;
  };
  const Case cases[] = {
      {"past the start, 30 fps", 30, 2000, 8000, -5000, 1, 0, 3000},
      {"past the start, 25 fps", 25, 2000, 8000, -5000, 1, 0, 3000},
      {"past the start, 24 fps", 24, 2000, 8000, -5000, 1, 0, 3000},
      // The whole clip before 0: the end stays one frame after the start.
      {"all of it before 0, 30 fps", 30, 0, 2000, -3000, 1, 0, 33},
      {"all of it before 0, 25 fps", 25, 0, 2000, -3000, 1, 0, 40},
      {"all of it before 0, 24 fps", 24, 0, 2000, -3000, 1, 0, 41},
      {"onto frames, 24 fps", 24, 1000, 2000, 130, 3, 1123, 2123},
      {"onto frames, 30 fps", 30, 1000, 2000, 16, 3, 1000, 2000},
      {"onto frames, 30 fps, later", 30, 1000, 2000, 17, 3, 1033, 2033},
      {"far later", 25, 1000, 2000, std::numeric_limits<std::int32_t>::max(), 1, 2147483640, 2147483641},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeList(c.fps);
    TimelineEvent* before = Insert(1, 0, 0);
    TimelineEvent* clip = Insert(1, c.start, c.end);
    TimelineEvent* other = Insert(3, 5000, 5500);
    (void)before;
    (void)other;
    TimelineEvent* end = ClipEndOf(clip);
    MoveClip(list, c.delta, c.target, clip, end, 'f', kTrackVideo);
    EXPECT_EQ(clip->time, c.wantStart);
    EXPECT_EQ(ClipEndOf(clip), end);
    EXPECT_EQ(end->time, c.wantEnd);
    EXPECT_EQ(clip->trackNumber, c.target);
    EXPECT_EQ(end->trackNumber, c.target);
    EXPECT_TRUE(CheckEventChains(list));
  }
}

TEST_F(ClipMove, AMoveOntoAMissingTrackChangesNothing) {
  MakeList(30);
  TimelineEvent* clip = Insert(1, 1000, 2000);
  for (int target : {9, 4, 2}) {  // no track 9; 4 is audio and 2 a transition track
    MoveClip(list, 500, target, clip, ClipEndOf(clip), 'f', kTrackVideo);
    EXPECT_EQ(clip->time, 1000);
    EXPECT_EQ(clip->trackNumber, 1);
    EXPECT_TRUE(CheckEventChains(list));
  }
}

TEST_F(ClipMove, AClipPassesItsNeighboursInBothChains) {
  MakeList(30);
  TimelineEvent* a = Insert(1, 1000, 2000);
  TimelineEvent* b = Insert(1, 3000, 4000);
  TimelineEvent* c = Insert(3, 5000, 6000);
  MoveClip(list, 5000, 1, a, ClipEndOf(a), 'f', kTrackVideo);
  EXPECT_EQ(a->time, 6000);
  EXPECT_EQ(b->trackNext->trackNext, a);
  EXPECT_EQ(c->timeNext, a);
  EXPECT_TRUE(CheckEventChains(list));
  MoveClip(list, -6000, 3, a, ClipEndOf(a), 'f', kTrackVideo);
  EXPECT_EQ(a->time, 0);
  EXPECT_EQ(ClipEndOf(a)->time, 1000);
  EXPECT_EQ(ClipEndOf(a)->trackNext, c);
  EXPECT_TRUE(CheckEventChains(list));
}

}  // namespace
