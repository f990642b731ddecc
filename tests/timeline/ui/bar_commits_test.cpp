// Releasing the drags of the scale thumb, the bars, the ruler and the index marks.
#include <gtest/gtest.h>

#include "model/clip_index.h"
#include "model/movie_ranges.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "model/timeline_index.h"
#include "tests/model/event_chain_check.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/timeline_geometry.h"

namespace {

// Checks what releasing the left button commits to the document while a drag is under way. The
// drags are not acted out: a test raises a flag in view->drags, writes into view->drag the
// rectangle or x values that the moves would have left there, and calls OnLButtonUp through
// Release. It then reads the document's values, the modified flag, canUndo and the cleared drag
// flags. Pixel positions of times come from the document's own TimeToX, so they fit the scale in
// force. The tables reuse one document and view, so values changed by one release are set again
// between rows.
class BarCommitsTest : public TimelineViewTest {
 protected:
  static void Release(CTLEView* view, POINT point) { view->OnLButtonUp(0, point); }
  static LONG X(const CTestDoc* doc, LONG time) { return doc->TimeToX(time); }
  // The ruler begins below the margin and three bar heights; half a ruler height more keeps the
  // point away from both of its edges.
  static int RulerY(const CTestDoc* doc) { return doc->margin + 3 * doc->barHeight + doc->rulerHeight / 2; }
};

// The modified flag follows a real change of scale, but undo goes off in all rows, even where the
// thumb is put back on step 3.
TEST_F(BarCommitsTest, ScaleThumbTakesTheStepUnderItAndSwitchesUndoOff) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  struct Case {
    int step;  // the thumb's step the rectangle lies on
    int scale;
    bool modified;
    bool zoomIn, zoomOut;
  };
  const Case cases[] = {
      {3, 3, false, true, true},  // released where it was pressed
      {5, 5, true, true, true},
      {0, 0, true, false, true},
      {11, 11, true, true, false},
      {14, 11, true, true, false},  // past the last step
  };
  for (const Case& c : cases) {
    doc->SetModifiedFlag(FALSE);
    view->canUndo = 1;
    view->drags.ScaleThumbDrag = 1;
    // Steps lie 5 pixels apart: step 3 puts the left edge at margin - 4 + 20 - 2 = margin + 14,
    // and step 14 at margin + 69, which has to be held at step 11.
    view->drag.DragRect.left = static_cast<std::int16_t>(doc->margin - 4 + 5 * (c.step + 1) - 2);
    Release(view, POINT{view->drag.DragRect.left, doc->margin + 5});
    EXPECT_EQ(doc->timeScale, c.scale) << c.step;
    EXPECT_EQ(doc->IsModified() != 0, c.modified) << c.step;
    EXPECT_EQ(view->canUndo, 0) << c.step;
    EXPECT_EQ(view->drags.ScaleThumbDrag, 0);
    // Zooming in is off at step 0 and zooming out at step 11. The row without a change says
    // nothing about the buttons, so they are not looked at there.
    if (c.modified) {
      EXPECT_EQ(view->zoomInButton.IsWindowEnabled() != 0, c.zoomIn) << c.step;
      EXPECT_EQ(view->zoomOutButton.IsWindowEnabled() != 0, c.zoomOut) << c.step;
    }
    doc->timeScale = 3;
  }
}

// A press and release without a move leaves the mark at its time, whatever a pixel is worth.
TEST_F(BarCommitsTest, MarksReleasedWhereTheyWerePressedKeepTheirTimes) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  SnapshotRecord* snapshot = NewSnapshot(0);
  doc->snapshots = snapshot;
  enum Mark { kSnapshot, kPlayIn, kPlayOut };
  // A pixel at scale 11 is worth far more time than at scale 3, so a time worked back from x could
  // land well away from 600000.
  for (WORD scale : {WORD{3}, WORD{11}}) {
    for (Mark mark : {kSnapshot, kPlayIn, kPlayOut}) {
      doc->timeScale = scale;
      doc->UpdateLayoutValues();
      const LONG time = 600000;
      // The other end of the movie range is kept clear of the mark, at 900000 or at 0, so that the
      // range is not inverted.
      doc->playIn = mark == kPlayOut ? 0 : time;
      doc->playOut = mark == kPlayOut ? time : 900000;
      snapshot->time = time;
      doc->currentSnapshot = snapshot;
      const LONG x = X(doc, time);
      // The feedback draws a mark's line at the rectangle's left (Play In) or at its last column.
      view->drag.DragRect = mark == kPlayIn ? SmallRect{static_cast<std::int16_t>(x), 25, static_cast<std::int16_t>(x + 5), 35}
                                            : SmallRect{static_cast<std::int16_t>(x - 4), 25, static_cast<std::int16_t>(x + 1), 35};
      (mark == kSnapshot ? view->drags.SnapshotDrag : mark == kPlayIn ? view->drags.MovieStartDrag : view->drags.MovieEndDrag) = 1;
      doc->SetModifiedFlag(FALSE);
      Release(view, POINT{x, 20});
      const LONG after = mark == kSnapshot ? snapshot->time : mark == kPlayIn ? doc->playIn : doc->playOut;
      EXPECT_EQ(after, time) << "scale " << scale << " mark " << mark;
      // Unlike the scale thumb, a mark put back at its old time still counts as a change to the
      // document.
      EXPECT_TRUE(doc->IsModified());
      EXPECT_FALSE(view->drags.Any());
    }
  }
  doc->currentSnapshot = nullptr;
}

TEST_F(BarCommitsTest, MovieRangeMovedToTheEndIsShortened) {
  CTestDoc* doc = MakeDoc("VXVA", 100000);
  CTLEView* view = OpenView(doc);
  struct Case {
    LONG to;
    LONG in, out;
  };
  // The range is 10000 long. Moved to 20000 it ends at 30000; moved to 95000 it would end at
  // 105000, so the end is cut to the document's 100000 and the start stays where it was dropped.
  for (const Case& c : {Case{20000, 20000, 30000}, Case{95000, 95000, 100000}}) {
    doc->playIn = 1000;
    doc->playOut = 11000;
    const LONG x = X(doc, c.to);
    view->drag.DragRect = SmallRect{static_cast<std::int16_t>(x), 25, static_cast<std::int16_t>(x + 400), 35};
    view->drags.MovieMoveDrag = 1;
    // The pointer is ten pixels right of the rectangle's left edge, yet the expected start is the
    // time at that edge.
    Release(view, POINT{x + 10, 30});
    EXPECT_EQ(doc->playIn, c.in);
    EXPECT_EQ(doc->playOut, c.out);
  }
}

TEST_F(BarCommitsTest, RulerClickBandAndTimeMarker) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* first = OpenView(doc, 1280, 360);
  CTLEView* second = OpenView(doc, 1280, 360);
  struct Case {
    bool marker;
    LONG anchor, band;  // times
    LONG offsetPixels;  // band x = x(band) + this
    WORD rangeOn;
    LONG current, start, end;
  };
  const Case cases[] = {
      {false, 4000, 4000, 2, 0, 4000, -1, -1},    // under 3 pixels: a click
      {false, 8000, 4000, 0, 1, 1000, 4000, 8000},  // a band dragged leftwards
      {true, 0, 6000, 0, 0, 6000, -1, -1},
  };
  for (const Case& c : cases) {
    doc->currentTime = 1000;
    doc->previewRangeOn = 1;
    // With the range switched on and both ends at -1, a click shows by switching it off and a band
    // by writing the ends.
    doc->previewRangeStart = doc->previewRangeEnd = -1;
    doc->SetModifiedFlag(FALSE);
    first->drag.FirstFeedback = second->drag.FirstFeedback = 0;
    if (c.marker) {
      first->drags.TimeMarkerDrag = second->drags.TimeMarkerDrag = 1;
      first->drag.TimeMarkerX = static_cast<std::int16_t>(X(doc, c.band));
    } else {
      first->drags.RangeSelectDrag = second->drags.RangeSelectDrag = 1;
      first->drag.BandAnchorX = static_cast<std::int16_t>(X(doc, c.anchor));
      // In the first row the band ends two pixels from its anchor, and the current time becomes
      // the anchor's 4000. In the second it runs from 8000 back to 4000, and the ends come out in
      // rising order.
      first->drag.BandX = static_cast<std::int16_t>(X(doc, c.band) + c.offsetPixels);
    }
    // In the marker row BandX still holds the band row's x for 4000, so the expected 6000 can only
    // come from TimeMarkerX.
    Release(first, POINT{first->drag.BandX, RulerY(doc)});
    EXPECT_EQ(doc->previewRangeOn, c.rangeOn);
    EXPECT_EQ(doc->currentTime, c.current);
    EXPECT_EQ(doc->previewRangeStart, c.start);
    EXPECT_EQ(doc->previewRangeEnd, c.end);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_FALSE(first->drags.Any());
    EXPECT_FALSE(second->drags.Any()) << "cleared in both views";
    EXPECT_EQ(first->drag.FirstFeedback, 1);
    if (c.marker) {
      EXPECT_EQ(second->drag.FirstFeedback, 1);
    }
  }
}

TEST_F(BarCommitsTest, ClipMarkMovesBySourceTimeAtTheClipsSpeed) {
  TempDir dir;
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  TimelineEvent* clip = AddTestClip(doc->eventList, 1, 2000, 10000, dir.write("a.bmp", "BM").c_str());
  // At half speed the 8000 ms on the timeline use up 4000 ms of source, which is why playOut is
  // 4000.
  clip->speed = 50;
  clip->playIn = 0;
  clip->playOut = 4000;
  ASSERT_EQ(doc->AddClipIndexMark(clip->fileInfo.path, clip->time, clip->trackNumber, "1", 1000, ""), 1);
  int count = 0;
  MarkRecord* mark = doc->GetClipIndexMarks(clip->fileInfo.path, clip->time, clip->trackNumber, &count);
  ASSERT_NE(mark, nullptr);
  SelectedClip* entry = NewSelectedClip(clip);
  entry->rect = SmallRect{static_cast<std::int16_t>(X(doc, 2000)), 60, static_cast<std::int16_t>(X(doc, 10000)), 90};
  doc->AddSelectedClip(entry);
  struct Case {
    LONG releaseTime;
    int pixelsMore;
    std::int32_t markAfter;
  };
  // The mark shows at 4000 on the timeline (source 1000 at half speed from 2000).
  const Case cases[] = {{5000, 0, 1500}, {4000, 2, 1000}, {20000, 0, 4000}};
  for (const Case& c : cases) {
    // Releasing at 5000 is 1000 ms right of the mark, 500 ms of source at half speed, so 1000
    // becomes 1500. Two pixels are too short a move to count. 20000 is held at the clip's end:
    // (10000 - 2000) / 2 = 4000.
    mark->time = 1000;
    doc->currentMark = mark;
    view->canUndo = 0;
    view->drags.IndexMarkDrag = 1;
    view->drag.FeedbackPrevX = static_cast<std::int16_t>(X(doc, 4000));
    Release(view, POINT{X(doc, c.releaseTime) + c.pixelsMore, 70});
    EXPECT_EQ(mark->time, c.markAfter) << c.releaseTime;
    EXPECT_EQ(doc->currentMark, nullptr);
    EXPECT_EQ(view->canUndo, 1) << "an undo step also without a change";
    EXPECT_EQ(view->drags.IndexMarkDrag, 0);
  }
  doc->ClearSelection();
}

TEST_F(BarCommitsTest, TimelineEntryDraggedPastItsNeighbourKeepsItsPlace) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  ASSERT_EQ(doc->AddTimelineIndexEntry(2000, "1", ""), 1);
  ASSERT_EQ(doc->AddTimelineIndexEntry(4000, "2", ""), 1);
  IndexEntry* dragged = doc->timelineIndex;
  doc->currentIndexEntry = dragged;
  view->drags.IndexMarkDrag = 1;
  view->drag.FeedbackPrevX = static_cast<std::int16_t>(X(doc, 2000));
  Release(view, POINT{X(doc, 6000), RulerY(doc)});
  // The new time is taken although it passes the neighbour at 4000, so the list is no longer in
  // time order: 6000 stays at the head, with 4000 after it.
  EXPECT_EQ(dragged->time, 6000);
  EXPECT_EQ(doc->timelineIndex, dragged) << "not sorted again";
  EXPECT_EQ(dragged->next->time, 4000);
  EXPECT_EQ(doc->currentIndexEntry, nullptr);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(view->canUndo, 1);
}

}  // namespace
