// Clips and edges under a point, and where an interval falls among a track's clips.
#include <gtest/gtest.h>

#include "model/event_store.h"
#include "model/selected_clip.h"
#include "tests/model/event_chain_check.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/hit_tests.h"
#include "timeline/draw/timeline_geometry.h"

namespace {

// Checks how points and time intervals are matched to the clips of a timeline, in pixels for the
// mouse and in milliseconds for drags. Each test gets a fresh document, with two video tracks, a
// transition track and an audio track, joined to a view, and adds its own clips at known times.
// Results come back by several ways at once: the return code, out parameters and the view's drag
// state, which some tests set before a call and read after it.
class HitTest : public TimelineViewTest {
 protected:
  void SetUp() override {
    TimelineViewTest::SetUp();
    doc = MakeDoc("VXVA", 60000);
    view = new CTLEView;
    AttachViewToDocument(view, doc);
  }
  void TearDown() override {
    delete view;
    TimelineViewTest::TearDown();
  }
  // The rectangle is computed right away because no test here paints the view and the pixel tests
  // need it. At 25 ms a pixel, with time 0 at x 70, a start of 2500 lands on x 170.
  TimelineEvent* Clip(int track, std::int32_t start, std::int32_t end) {
    TimelineEvent* c = AddTestClip(doc->eventList, track, start, end, "/media/x.wav");
    ComputeClipRectInView(doc, nullptr, c, nullptr, nullptr);
    return c;
  }
  CTestDoc* doc = nullptr;
  CTLEView* view = nullptr;
};

TEST_F(HitTest, OverlapCodesOfAnIntervalOnATrack) {
  TimelineEvent* c1 = Clip(1, 1000, 3000);
  TimelineEvent* c2 = Clip(1, 5000, 8000);
  struct Case {
    const char* what;
    std::int32_t start, end;
    int code;
    TimelineEvent* first;
    TimelineEvent* second;
  };
  // On a hit the out parameters are neighbours in track order, not two touched clips: 2000..4000
  // touches just c1 and still reports c2 as second. The last two cases show the tolerance: an
  // overhang of 10 ms and an overlap of 17 ms do not count.
  const Case cases[] = {
      {"free", 3500, 4500, kTrackFree, nullptr, nullptr},
      {"starts inside", 2000, 4000, kStartsInsideClip, c1, c2},
      {"ends inside", 4000, 6000, kEndsInsideClip, c1, c2},
      {"covers", 500, 3500, kCoversClip, c1, c2},
      {"inside", 1500, 2500, kInsideClip, c1, c2},
      {"10 ms early, to its end", 990, 3000, kInsideClip, c1, c2},
      {"ends 17 ms into a clip", 3500, 5017, kTrackFree, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    TimelineEvent* first = nullptr;
    TimelineEvent* second = nullptr;
    EXPECT_EQ(FindTrackOverlap(view, 'V', 1, c.start, c.end, &first, &second), c.code) << c.what;
    EXPECT_EQ(first, c.first) << c.what;
    EXPECT_EQ(second, c.second) << c.what;
  }
  TimelineEvent* first = nullptr;
  TimelineEvent* second = nullptr;
  EXPECT_EQ(FindTrackOverlap(view, 'A', 1, 1500, 2500, &first, &second), kTrackFree) << "another kind";
  EXPECT_EQ(FindTrackOverlap(view, 'V', 9, 1500, 2500, &first, &second), kTrackFree) << "no such track";
  EXPECT_EQ(FindTrackOverlap(view, 'Q', 1, 1500, 2500, &first, &second), kTrackFree) << "no such kind";

  // Both conditions matter: 4000..6000 runs into c2, which is passed over while it is selected and
  // ClipMoveDrag is set. With the flag cleared the same interval collides again, though c2 is
  // still selected.
  doc->AddSelectedClip(NewSelectedClip(c2));
  view->drags.ClipMoveDrag = 1;
  EXPECT_EQ(FindTrackOverlap(view, 'V', 1, 4000, 6000, &first, &second), kTrackFree)
      << "a moved clip does not collide with itself";
  view->drags.ClipMoveDrag = 0;
  EXPECT_EQ(FindTrackOverlap(view, 'V', 1, 4000, 6000, &first, &second), kEndsInsideClip);
}

TEST_F(HitTest, AnIntervalAcrossTwoAdjacentClips) {
  TimelineEvent* a = Clip(3, 1000, 3000);
  TimelineEvent* b = Clip(3, 3000, 6000);
  // Gives 2000..8000 a clip to end in, so that b lies wholly between the first and the last one.
  Clip(3, 7000, 9000);
  TimelineEvent* first = nullptr;
  TimelineEvent* second = nullptr;
  EXPECT_EQ(FindAdjacentPair(view, 'V', 3, 2000, 4000, &first, &second), 1);
  EXPECT_EQ(first, a);
  EXPECT_EQ(second, b);
  EXPECT_EQ(FindAdjacentPair(view, 'V', 3, 1010, 4000, &first, &second), 0) << "less than a frame into the first";
  EXPECT_EQ(FindAdjacentPair(view, 'V', 3, 2000, 8000, &first, &second), 0) << "a clip lies between the two";
  doc->AddSelectedClip(NewSelectedClip(b));
  EXPECT_EQ(FindAdjacentPair(view, 'V', 3, 2000, 4000, &first, &second), 0) << "selected clips never count";
}

TEST_F(HitTest, PointsOnClipsAndTheirEdges) {
  TimelineEvent* clip = Clip(1, 2500, 5000);  // x 170 .. 270 on track 1 (y 52 .. 87)
  TimelineEvent* narrow = Clip(1, 6000, 6075);  // 3 pixels
  TimelineEvent* got = nullptr;
  EXPECT_EQ(ClipAtPoint(view, POINT{200, 60}, &got), 1);
  EXPECT_EQ(got, clip);
  EXPECT_EQ(ClipAtPoint(view, POINT{170, 60}, &got), 0) << "the left pixel is not inside";
  EXPECT_EQ(ClipAtPoint(view, POINT{200, 52}, &got), 0) << "nor the top line";
  // The end time still belongs to the clip, while 5500 falls in the gap before 6000.
  EXPECT_EQ(ClipAtTime(view, 1, 5000), clip);
  EXPECT_EQ(ClipAtTime(view, 1, 5500), nullptr);

  int edge = -1;
  EXPECT_EQ(HitClipEdge(view, POINT{170, 60}, &got, &edge), 1) << "but it is on the edge";
  EXPECT_EQ(got, clip);
  EXPECT_EQ(edge, 1);
  EXPECT_EQ(view->drag.DropLength, 2500) << "a clip without a source length: its own";
  // x 268 is two pixels short of the right side at 270, so an edge is also hit from inside the
  // clip. The edge value is 1 for the start and 0 for the end.
  EXPECT_EQ(HitClipEdge(view, POINT{268, 60}, &got, &edge), 1);
  EXPECT_EQ(edge, 0);
  view->drags.TrimInDrag = 1;
  EXPECT_EQ(HitClipEdge(view, POINT{220, 60}, &got, &edge), 0);
  EXPECT_EQ(view->drags.TrimInDrag, 0) << "a miss clears the trim drags";
  ASSERT_EQ(narrow->viewRect.right - narrow->viewRect.left, 3);
  EXPECT_EQ(HitClipEdge(view, POINT{narrow->viewRect.left, 60}, &got, &edge), 0) << "too narrow for an edge";

  // On a track head mediaType 1 means locked; on a clip the same field tells the kind of media.
  FindTrackHead(doc->eventList, 1)->mediaType = 1;
  EXPECT_EQ(ClipAtPoint(view, POINT{200, 60}, &got), 0) << "locked";
  EXPECT_EQ(HitClipEdge(view, POINT{170, 60}, &got, &edge), 0);
}

}  // namespace

namespace {

TEST_F(HitTest, AMovedSelectionSnapsToEdgesWithinFivePixels) {
  TimelineEvent* moved = Clip(1, 10000, 12000);
  SelectedClip* entry = NewSelectedClip(moved);
  doc->AddSelectedClip(entry);
  struct Case {
    std::int32_t otherStart;
    int snaps;
    int pixels;
  };
  // 25 ms a pixel: 130 ms is 5.2 pixels, 140 ms 5.6 (6 after rounding).
  for (const Case c : {Case{12130, 1, 5}, Case{12140, 0, 0}, Case{12000, 1, 0}}) {
    // The moved clip's end at 12000 meets the other clip's start: 12130 is 130 ms away, which
    // gives 5 pixels and a new start of 10130. A distance of 0 still counts as a snap.
    TimelineEvent* other = Clip(3, c.otherStart, c.otherStart + 3000);
    int px = -99;
    std::int32_t dt = -99;
    EXPECT_EQ(SnapClipToEdges(view, 1, &px, &dt), c.snaps) << c.otherStart;
    if (c.snaps) {
      EXPECT_EQ(px, c.pixels);
      EXPECT_EQ(dt, c.otherStart - 12000);
      EXPECT_EQ(view->drag.SnappedStart, 10000 + dt);
    }
    // Removed before the next case, or the start at 12130 would still offer a snap when 12140 must
    // give none.
    FreeClipEvents(other);
  }
  // 50 ms is 2 pixels, well within reach, so it is the selection that keeps this clip from
  // attracting the moved one.
  TimelineEvent* other = Clip(3, 12050, 15000);
  doc->AddSelectedClip(NewSelectedClip(other));
  int px = 0;
  std::int32_t dt = 0;
  EXPECT_EQ(SnapClipToEdges(view, 1, &px, &dt), 0) << "selected clips are not snapped to";
}

TEST_F(HitTest, EdgeDragLimits) {
  Clip(1, 0, 1500);
  TimelineEvent* still = Clip(1, 2000, 4000);
  still->mediaType = 201;
  // The flag and the edge argument go together: TrimInDrag with 1 for the start, TrimOutDrag with
  // 0 for the end.
  view->drags.TrimInDrag = 1;
  EXPECT_EQ(EdgeTimeWithinLimits(1600, still, 1, view), 1) << "a still has no limit but its neighbours";
  EXPECT_EQ(EdgeTimeWithinLimits(1400, still, 1, view), 0) << "before the previous clip's end";
  EXPECT_EQ(EdgeTimeWithinLimits(3990, still, 1, view), 0) << "less than a frame before its end";

  TimelineEvent* wav = Clip(3, 2000, 4000);
  wav->mediaType = 301;
  WaveFileHeader h{};
  h.format.nAvgBytesPerSec = 1000;
  h.dataSize = 3000;  // three seconds
  SetMediaHeader(wav, &h, sizeof h);
  // At speed 100 source and timeline time run alike. With 500 ms of source before the start at
  // 2000, the start can go back to about 1500; the clip plays 500..2500 of 3000, so its end can
  // reach about 4500.
  wav->playIn = 500;
  wav->speed = 100;
  EXPECT_EQ(EdgeTimeWithinLimits(1400, wav, 1, view), 0) << "before the source's first frame";
  EXPECT_EQ(EdgeTimeWithinLimits(1600, wav, 1, view), 1);
  view->drags.TrimInDrag = 0;
  view->drags.TrimOutDrag = 1;
  EXPECT_EQ(EdgeTimeWithinLimits(4400, wav, 0, view), 1);
  EXPECT_EQ(EdgeTimeWithinLimits(4600, wav, 0, view), 0) << "past the source's last frame";
}

}  // namespace

namespace {

TEST_F(HitTest, AMovedSelectionSnapsToIndexMarks) {
  TimelineEvent* moved = Clip(1, 10000, 12000);
  moved->playOut = 2000;
  moved->speed = 100;
  doc->AddSelectedClip(NewSelectedClip(moved));
  int px = 0;
  std::int32_t dt = 0;
  EXPECT_EQ(SnapSelectionToIndexMarks(view, 1, &px, &dt), 0) << "no marks";

  // The selection's own mark (500 ms into it) onto a timeline index entry 50 ms later.
  ASSERT_TRUE(doc->AddClipIndexMark("/media/x.wav", 10000, 1, "1", 500, ""));
  doc->AddTimelineIndexEntry(10550, "1", "");
  EXPECT_EQ(SnapSelectionToIndexMarks(view, 1, &px, &dt), 1);
  EXPECT_EQ(dt, 50);
  EXPECT_EQ(view->drag.SnappedStart, 10050);

  // The end onto another clip's mark: 100 ms after the selection's end.
  TimelineEvent* other = Clip(3, 11000, 16000);
  other->playOut = 5000;
  other->speed = 100;
  // Both clips have the same path, so the mark is tied to its clip by start time and track number
  // as well. The expected shift is 100 although the 50 ms match from above is still there.
  ASSERT_TRUE(doc->AddClipIndexMark("/media/x.wav", 11000, 3, "2", 1100, ""));
  EXPECT_EQ(SnapSelectionToIndexMarks(view, 1, &px, &dt), 1);
  EXPECT_EQ(dt, 100) << "the other clip's mark at 12100";
  EXPECT_EQ(px, 4);
}

}  // namespace
