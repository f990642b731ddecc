/*
 * Checks MoveClip, which shifts a whole clip, and MoveClipEdge, which shifts one end of it. Both
 * find their place by the snapped time and relink the clip in the time chain and the track chain,
 * and CheckEventChains tests both chains after the moves. A move onto a track that does not fit
 * leaves the clip as it was. MoveClipEdge also refreshes the matching selection entry, provided
 * that a view is current.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "model/app_state.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/view_services.h"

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
  // Start and end are clamped separately: 2000 to 8000 moved by -5000 would be -3000 to 3000 and
  // becomes 0 to 3000, so the clip gets shorter. At 24 fps, 1130 is 1000 plus about three frames
  // of 41 ms, hence 1123. In the last case the sum would not fit 32 bits, and the end still stays
  // behind the start.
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
    // An empty clip at 0 on the same track means that a clip clamped to 0 meets events with the
    // same time, which the relinking has to cope with.
    TimelineEvent* before = Insert(1, 0, 0);
    TimelineEvent* clip = Insert(1, c.start, c.end);
    TimelineEvent* other = Insert(3, 5000, 5500);
    (void)before;
    (void)other;
    TimelineEvent* end = ClipEndOf(clip);
    MoveClip(list, c.delta, c.target, clip, end, 'f', kTrackVideo);
    EXPECT_EQ(clip->time, c.wantStart);
    // The end event must be moved, not replaced, since callers hold pointers to it.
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
  // The track must match in type as well as in number.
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
  // The track chain runs through each clip's end, so two steps from `b` lead past its end to the
  // moved clip.
  EXPECT_EQ(b->trackNext->trackNext, a);
  EXPECT_EQ(c->timeNext, a);
  EXPECT_TRUE(CheckEventChains(list));
  MoveClip(list, -6000, 3, a, ClipEndOf(a), 'f', kTrackVideo);
  EXPECT_EQ(a->time, 0);
  EXPECT_EQ(ClipEndOf(a)->time, 1000);
  // Back at 0 on track 3, the pair goes in front of `c`, and its end links straight to it.
  EXPECT_EQ(ClipEndOf(a)->trackNext, c);
  EXPECT_TRUE(CheckEventChains(list));
}

}  // namespace

namespace {

// The view services are shared by the whole program, so they are saved before each test and put
// back after it; otherwise a callback set by one test would stay in use for the next. The base
// TearDown still has to be called, because it frees the list.
class ClipEdge : public ClipListTest {
 protected:
  void SetUp() override { saved_ = ViewServices(); }
  void TearDown() override {
    ViewServices() = saved_;
    ClipListTest::TearDown();
  }
  TimelineViewServices saved_;
};

TEST_F(ClipEdge, AStartIsPlacedByItsSnappedTime) {
  // The clip on track 3 starts at 0; a clip on track 1 starts at `neighbour`, off the frame grid.
  // Moving the start by `delta` lands between the snapped time and the neighbour: it must be
  // linked before the neighbour.
  struct Case {
    std::int16_t fps;
    std::int32_t neighbour, delta, want;
    bool beforeNeighbour;
  };
  // At 24 fps, 1102 snaps to 1000 plus two frames of 41 ms, which is 1082. The neighbour at 1100
  // lies between the two values, so placing the clip by the raw time would link it on the wrong
  // side.
  const Case cases[] = {
      {24, 1100, 1102, 1082, true}, {25, 1018, 1019, 1000, true}, {30, 1010, 1016, 1000, false},
      {24, 500, -400, 0, true},     {25, 500, -400, 0, true},     {30, 500, -400, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fps << " fps, by " << c.delta);
    MakeList(c.fps);
    TimelineEvent* clip = Insert(3, c.delta < 0 ? 400 : 0, 3000);
    TimelineEvent* neighbour = AddTestClip(list, 1, c.neighbour, c.neighbour + 500);
    // The edge is looked up by its exact time, so the stored time is passed; the 400 given to
    // Insert may have been snapped.
    MoveClipEdge(list, c.delta, 3, clip->time, 'f', kTrackVideo, 3);
    EXPECT_EQ(clip->time, c.want);
    EXPECT_EQ(clip->timeNext == neighbour, c.beforeNeighbour);
    EXPECT_EQ(ClipEndOf(clip)->time, 3000);
    EXPECT_TRUE(CheckEventChains(list));
  }
}

TEST_F(ClipEdge, AnEndStaysWithItsStart) {
  struct Case {
    std::int16_t fps;
    std::int32_t delta, want;
  };
  // An `F` moves the clip end. At 24 fps, 3000 plus 1030 is 30 ms past a second, nearer to 41 than
  // to 0, hence 4041.
  const Case cases[] = {{30, 1010, 4000}, {25, 1010, 4000}, {24, 1010, 4000}, {24, 1030, 4041}, {30, -2500, 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fps << " fps, by " << c.delta);
    MakeList(c.fps);
    TimelineEvent* clip = Insert(1, 1000, 3000);
    TimelineEvent* later = Insert(1, 6000, 7000);
    MoveClipEdge(list, c.delta, 1, 3000, 'F', kTrackVideo, 1);
    ASSERT_NE(ClipEndOf(clip), nullptr);
    EXPECT_EQ(ClipEndOf(clip)->time, c.want);
    // The end stays linked right behind its start even when its time is now 500 and the start is
    // at 1000.
    EXPECT_EQ(ClipEndOf(clip)->trackNext, later);
    // An end moved before its start is put back at the start by the check after every edit.
    EXPECT_EQ(ValidateTimeline(list), 0);
    // For the end at 500 this gives max(500, 1000) = 1000, a clip of no length; the other ends
    // keep their place.
    EXPECT_EQ(ClipEndOf(clip)->time, std::max(c.want, clip->time));
    EXPECT_TRUE(CheckEventChains(list));
  }
}

TEST_F(ClipEdge, NothingMovesWithoutTheEdge) {
  MakeList(30);
  TimelineEvent* clip = Insert(1, 1000, 3000);
  // A lookup that misses by 1 ms finds nothing. The misses show in the unchanged times checked
  // below.
  MoveClipEdge(list, 500, 1, 1001, 'f', kTrackVideo, 1);  // no edge there
  MoveClipEdge(list, 500, 1, 1000, 'F', kTrackVideo, 1);  // a start, not an end
  MoveClipEdge(list, 500, 1, 1000, 'f', kTrackAudio, 1);  // wrong type
  MoveClipEdge(list, 500, 7, 1000, 'f', kTrackVideo, 1);  // no target track
  MoveClipEdge(list, 500, 1, 1000, 'x', kTrackVideo, 1);
  EXPECT_EQ(clip->time, 1000);
  EXPECT_EQ(ClipEndOf(clip)->time, 3000);
  EXPECT_TRUE(CheckEventChains(list));
}

TEST_F(ClipEdge, TheSelectionEntryFollowsWhenAViewIsCurrent) {
  // The hook is a lambda without captures, so it can reach the document only through a static
  // variable. That variable is cleared at the end, as it would otherwise point at a destroyed
  // document.
  static CTestDoc* current = nullptr;
  CTestDoc doc;
  current = &doc;
  ScopedAppState app;
  app->hooks.documentOfView = [](CTLEView*) { return current; };
  ViewServices().clipRectInView = [](CTestDoc*, CDC*, TimelineEvent* clip, std::int16_t*, std::int16_t*) {
    // The left side is derived from the clip's time, so a stale rectangle can be told from a fresh
    // one: a start at 2000 gives 20.
    clip->viewRect = SmallRect{static_cast<std::int16_t>(clip->time / 100), 10, 90, 40};
    return clip->viewRect;
  };
  MakeList(30);
  TimelineEvent* clip = Insert(1, 1000, 3000);
  TimelineEvent* other = Insert(3, 1000, 3000);
  FindTrackHead(list, 1)->viewStatus = 3;  // two audio rows under the video row
  SelectedClip* entry = NewSelectedClip(clip);
  doc.AddSelectedClip(entry);
  const int rowHeight = doc.rowHeights[std::clamp<int>(doc.trackSize, 0, kTrackSizeCount - 1)];

  // Without a view the edge moves and the entry stays as it was.
  MoveClipEdge(list, 500, 1, 1000, 'f', kTrackVideo, 1);
  EXPECT_EQ(clip->time, 1500);
  EXPECT_EQ(entry->startTime, 1000);

  // The hook ignores its argument, so this pointer only has to be non-null to stand for a current
  // view.
  app->currentTimelineView = reinterpret_cast<CTLEView*>(&doc);
  MoveClipEdge(list, 500, 1, 1500, 'f', kTrackVideo, 1);
  // The entry is refreshed from the clip and not shifted by the delta; from its stale 1000 a shift
  // of 500 would have given 1500.
  EXPECT_EQ(entry->startTime, 2000);
  EXPECT_EQ(entry->endTime, 3000);
  EXPECT_EQ(entry->rect.left, 20);
  // The callback's rectangle ends at 40, and each of the two audio rows adds its height and one
  // more pixel.
  EXPECT_EQ(entry->rect.bottom, 40 + 2 * (rowHeight + 1));
  MoveClipEdge(list, 1000, 1, 3000, 'F', kTrackVideo, 1);
  EXPECT_EQ(entry->startTime, 2000);
  EXPECT_EQ(entry->endTime, 4000);

  // A clip that is not selected leaves the entry alone.
  MoveClipEdge(list, 100, 3, 1000, 'f', kTrackVideo, 3);
  EXPECT_EQ(other->time, 1100);
  EXPECT_EQ(entry->startTime, 2000);
  EXPECT_TRUE(CheckEventChains(list));
  // The selection is emptied while its clip still exists, and the list is freed while the document
  // does. FreeList returns at once on a null list, so the later TearDown does no harm.
  doc.ClearSelection();
  current = nullptr;
  FreeList();
}

}  // namespace

namespace {

TEST_F(ClipEdge, AnEdgeMovedOntoAnotherTrackKeepsThePairTogether) {
  MakeList(25);
  TimelineEvent* clip = Insert(1, 1000, 3000);
  TimelineEvent* stay = Insert(1, 4000, 5000);
  TimelineEvent* there = Insert(3, 6000, 7000);
  // The first track number is the target and the last one is where the clip is now. Moving the
  // start takes the end along, or the pair would be split over two tracks.
  MoveClipEdge(list, 200, 3, 1000, 'f', kTrackVideo, 1);
  EXPECT_EQ(clip->time, 1200);
  EXPECT_EQ(clip->trackNumber, 3);
  ASSERT_NE(ClipEndOf(clip), nullptr);
  EXPECT_EQ(ClipEndOf(clip)->trackNumber, 3);
  EXPECT_EQ(ClipEndOf(clip)->trackNext, there);
  EXPECT_EQ(FindTrackHead(list, 1)->trackNext, stay);
  EXPECT_TRUE(CheckEventChains(list));
  // Moving an end changes its time but not its track, even though track 1 is given as the target.
  MoveClipEdge(list, 200, 1, 3000, 'F', kTrackVideo, 3);
  EXPECT_EQ(ClipEndOf(clip)->time, 3200);
  EXPECT_EQ(ClipEndOf(clip)->trackNumber, 3);
  EXPECT_TRUE(CheckEventChains(list));
}

}  // namespace
