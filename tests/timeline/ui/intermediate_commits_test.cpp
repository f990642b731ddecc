// Releasing the intermediate-movie bar's drags and the placing of an intermediate-movie clip.
#include <gtest/gtest.h>

#include "model/event_store.h"
#include "model/clip_file_info.h"
#include "model/clip_operations.h"
#include "model/movie_ranges.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "tests/model/event_chain_check.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/ui/mark_dialogs.h"

namespace {

// Checks what a mouse release does to intermediate movies: resizing or moving a range on the bar,
// and placing a clip that shows one. Each test sets the drag flag and the drag geometry by hand,
// as a real press and move would have left them, and then calls OnLButtonUp. The results are read
// from the document's range, the event list and the view's undo state. Clips hold their own copies
// of a range, so several tests check that the copies and the document's range agree.
class IntermediateCommitsTest : public TimelineViewTest {
 protected:
  // The range every new timeline has: IM1 from 1000 to 3000.
  static IntermediateMovieRange* Range(CTestDoc* doc) { return doc->movieRanges; }
  // A clip of the track showing the range from start for length ms.
  static TimelineEvent* Showing(CTestDoc* doc, int track, LONG start, LONG length) {
    TimelineEvent* clip = nullptr;
    // The clip receives a copy of the document's range, plays from 0 to the given length at speed
    // 100, and ends at start plus length.
    EXPECT_EQ(InsertClip(doc->eventList, start, kTrackVideo, track, 0, length, 0, 100, 0, "", ClipFileInfo{}, nullptr, 0,
                         start + length, nullptr, nullptr, nullptr, CopyMovieRange(Range(doc)), &clip),
              1);
    return clip;
  }
  // The rectangle has 16-bit coordinates, so positions are narrowed; left carries the new start in
  // a move, and the right edge carries the new end in a resize.
  static void DragRectAt(CTLEView* view, LONG left, LONG right) {
    view->drag.DragRect = SmallRect{static_cast<std::int16_t>(left), 15, static_cast<std::int16_t>(right), 25};
  }
  static void Release(CTLEView* view, POINT point = POINT{300, 20}) { view->OnLButtonUp(0, point); }
  // Tracks count from 1 but the offset lookup counts from 0. Half a row is added so that the point
  // falls well inside the track.
  static int VideoRowY(const CTestDoc* doc, int track) {
    return TrackAreaTop(doc) + TrackYOffset(doc, track - 1) + RowHeight(doc) / 2;
  }
  TempDir dir;
};

TEST_F(IntermediateCommitsTest, ShorteningARangeShortensTheClipsThatShowIt) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  TimelineEvent* clip = Showing(doc, 3, 10000, 2000);
  doc->currentRange = Range(doc);
  const LONG x = doc->TimeToX(2000);
  // The range's end line is the pixel before the rectangle's right edge, so a right edge of x + 1
  // puts the end at x, which is 2000 ms.
  DragRectAt(view, x - 4, x + 1);
  view->drags.IntermediateEndDrag = 1;
  Release(view);
  EXPECT_EQ(Range(doc)->start, 1000);
  EXPECT_EQ(Range(doc)->end, 2000);
  // The range shrinks from 2000 to 1000 ms, so the clip that started at 10000 and showed all of it
  // now ends at 11000, with its play-out cut to match.
  EXPECT_EQ(ClipEndOf(clip)->time, 11000);
  EXPECT_EQ(clip->playOut, 1000);
  EXPECT_TRUE(CheckEventChains(doc->eventList));
  EXPECT_EQ(view->canUndo, 1);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_FALSE(view->drags.Any());
  // Lengthening leaves the clip as it is.
  const LONG later = doc->TimeToX(5000);
  DragRectAt(view, later - 4, later + 1);
  view->drags.IntermediateEndDrag = 1;
  Release(view);
  EXPECT_EQ(Range(doc)->end, 5000);
  EXPECT_EQ(ClipEndOf(clip)->time, 11000);
}

TEST_F(IntermediateCommitsTest, TheEndDraggedOntoTheStartKeepsOneFrame) {
  CTestDoc* doc = MakeDoc("VXVA");
  doc->timeScale = 0;
  // The layout values depend on the time scale, so they are recomputed before TimeToX is used for
  // the drag.
  doc->UpdateLayoutValues();
  CTLEView* view = OpenView(doc);
  doc->currentRange = Range(doc);
  const LONG x = doc->TimeToX(1000);
  DragRectAt(view, x - 4, x);  // its line one pixel left of the start
  view->drags.IntermediateEndDrag = 1;
  Release(view);
  EXPECT_EQ(Range(doc)->start, 1000);
  // An end at or before the start is pushed to one frame after it: 1000 + 33 ms at 30 frames per
  // second.
  EXPECT_EQ(Range(doc)->end, 1033);
}

TEST_F(IntermediateCommitsTest, MovingARange) {
  CTestDoc* doc = MakeDoc("VXVA", 100000);
  CTLEView* view = OpenView(doc);
  doc->currentRange = Range(doc);
  // Undo is made available first, so that the 0 checked below shows that the move itself withdrew
  // it.
  view->canUndo = 1;
  // Towards the end it gets shorter.
  DragRectAt(view, doc->TimeToX(99000), doc->TimeToX(99000) + 80);
  view->drags.IntermediateMoveDrag = 1;
  Release(view);
  ASSERT_NE(doc->currentRange, nullptr);
  EXPECT_EQ(doc->currentRange->start, 99000);
  // The range was 2000 ms long and would reach 101000 from its new start; the timeline's duration
  // of 100000 cuts it to 1000 ms.
  EXPECT_EQ(doc->currentRange->end, 100000);
  EXPECT_STREQ(doc->currentRange->name, "IM1");
  EXPECT_EQ(view->canUndo, 0) << "no Undo after a move";
  EXPECT_FALSE(view->drags.Any());
}

TEST_F(IntermediateCommitsTest, AMoveThatMakesALoopIsRefused) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  Showing(doc, 3, 20000, 2000);
  doc->currentRange = Range(doc);
  ScriptedUser user;
  user.ExpectBox("This Operation will cause Intermediate Movies Loops !");
  // Moved here, the range would run from 19000 to 21000 and take in the clip at 20000 that shows
  // this very range, so the movie would contain itself.
  DragRectAt(view, doc->TimeToX(19000), doc->TimeToX(19000) + 80);
  view->drags.IntermediateMoveDrag = 1;
  Release(view);
  EXPECT_EQ(Range(doc)->start, 1000);
  EXPECT_EQ(Range(doc)->end, 3000);
  int showing = 0;
  // The walk covers the whole list, so it would also find a second clip left behind by a
  // half-undone move.
  for (const TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) {
    if (e->movieRange == nullptr) continue;
    ++showing;
    EXPECT_EQ(e->movieRange->start, 1000) << "the clip's copy equals the range";
    EXPECT_EQ(e->movieRange->end, 3000);
  }
  EXPECT_EQ(showing, 1);
  EXPECT_TRUE(CheckEventChains(doc->eventList));
}

TEST_F(IntermediateCommitsTest, PlacingAClipThatShowsARange) {
  struct Case {
    const char* name;
    LONG from, to;  // dragged span
    LONG start, end;  // the placed clip; -1: none
    const char* box;
  };
  // IM1 lasts 2000 ms; a clip of track 1 lies from 20000 to 30000.
  const Case cases[] = {
      {"a longer span gets the movie's length", 5000, 12000, 5000, 7000, nullptr},
      {"right to left", 12000, 5000, 5000, 7000, nullptr},
      {"just before another clip it ends at that clip's start", 19000, 25000, 19000, 20000, nullptr},
      {"into a clip it is refused", 29000, 31000, -1, -1, "Clips are overlapping !"},
  };
  for (const Case& c : cases) {
    CTestDoc* doc = MakeDoc("VXVA");
    CTLEView* view = OpenView(doc);
    // The still is a real file in the test's folder because painting removes clips whose files are
    // missing.
    AddTestClip(doc->eventList, 1, 20000, 30000, dir.write("c.bmp", "BM").c_str());
    ScriptedUser user;
    user.OnDialog(kAttachIntMovieTemplate, [](CDialog& dlg) { dlg.SendMessage(WM_COMMAND, IDOK, 0); });
    if (c.box != nullptr) user.ExpectBox(c.box);
    view->drags.IntermediateClipDrag = 1;
    view->drag.TargetTrackKind = kTrackVideo;
    view->drag.TargetTrackNumber = 1;
    // The anchor is where the press happened and the release point is the other end, so swapping
    // the two gives the right-to-left case.
    view->drag.AnchorX = static_cast<std::int16_t>(doc->TimeToX(c.from));
    Release(view, POINT{doc->TimeToX(c.to), VideoRowY(doc, 1)});
    TimelineEvent* placed = nullptr;
    for (TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) {
      // The neighbour on track 1 is a clip start as well; only the placed one carries a range.
      if (e->kind == kEventClipStart && e->movieRange != nullptr) placed = e;
    }
    if (c.start < 0) {
      EXPECT_EQ(placed, nullptr) << c.name;
    } else {
      ASSERT_NE(placed, nullptr) << c.name;
      EXPECT_EQ(placed->time, c.start) << c.name;
      EXPECT_EQ(ClipEndOf(placed)->time, c.end) << c.name;
      EXPECT_EQ(placed->playOut, c.end - c.start) << c.name;
      EXPECT_EQ(placed->speed, 100);
      EXPECT_STREQ(placed->movieRange->name, "IM1");
      EXPECT_EQ(view->canUndo, 1);
    }
    EXPECT_TRUE(CheckEventChains(doc->eventList)) << c.name;
    EXPECT_FALSE(view->drags.Any());
    CloseView(view);
  }
}

TEST_F(IntermediateCommitsTest, AClickOrNoRangePlacesNothing) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  view->drags.IntermediateClipDrag = 1;
  view->drag.TargetTrackKind = kTrackVideo;
  view->drag.TargetTrackNumber = 1;
  // Press and release share the same x, so the span is empty and counts as a click.
  view->drag.AnchorX = 400;
  Release(view, POINT{400, VideoRowY(doc, 1)});
  EXPECT_FALSE(view->drags.Any());
  FreeMovieRangeList(&doc->movieRanges);
  // The current range must not go on pointing into the list just freed.
  doc->currentRange = nullptr;
  ScriptedUser user;
  user.ExpectBox("No Intermediate Movie defined in Indermediate Bar !");
  // The first release cleared all drag flags, so the drag has to be set up again.
  view->drags.IntermediateClipDrag = 1;
  Release(view, POINT{500, VideoRowY(doc, 1)});
  for (const TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) EXPECT_NE(e->kind, kEventClipStart);
}

}  // namespace
