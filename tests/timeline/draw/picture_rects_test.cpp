// Where clip pictures go, and what a scroll invalidates.
#include <gtest/gtest.h>

#include "model/event_store.h"
#include "model/movie_ranges.h"
#include "tests/model/event_chain_check.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/picture_rects.h"
#include "timeline/draw/timeline_geometry.h"

namespace {

// Checks the rectangle a clip's picture gets at two track sizes, and the region a scroll marks for
// repainting. The document's layout is set up before the view opens, and the clip rectangles are
// computed by hand because the picture's place follows from them.
class PictureRectTest : public TimelineViewTest {};

TEST_F(PictureRectTest, APictureFitsItsRowKeepingItsShape) {
  struct Case {
    int size;
    RECT expected;
  };
  // Both expected rectangles keep about 4 to 3: 41 by 31 and 120 by 90 pixels.
  for (const Case c : {Case{2, RECT{169, 54, 210, 85}}, Case{0, RECT{370, 62, 490, 152}}}) {
    CTestDoc* doc = MakeDoc("VXVA", 60000);
    doc->trackSize = static_cast<WORD>(c.size);
    doc->UpdateLayoutValues();
    CTLEView* view = OpenView(doc);
    TimelineEvent* clip = AddTestClip(doc->eventList, 1, 1000, 5000, "/media/x.wav");
    ComputeClipRectInView(doc, nullptr, clip, nullptr, nullptr);
    RECT r;
    ASSERT_EQ(GetClipPictureRect(clip, &r, view), 1) << c.size;
    EXPECT_TRUE(EqualRect(&r, &c.expected)) << c.size << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    TimelineEvent* audio = AddTestClip(doc->eventList, 4, 1000, 5000, "/media/y.wav");
    ComputeClipRectInView(doc, nullptr, audio, nullptr, nullptr);
    EXPECT_EQ(GetClipPictureRect(audio, &r, view), 0) << "audio clips have no picture";
    doc->scrollOffset = 10000;
    ComputeClipRectInView(doc, nullptr, clip, nullptr, nullptr);
    EXPECT_EQ(GetClipPictureRect(clip, &r, view), 0) << "scrolled out of the track area";
    CloseView(view);
  }
}

TEST_F(PictureRectTest, AScrollInvalidatesTheMarksAndTheBars) {
  CTestDoc* doc = MakeDoc("VXVA", 60000);
  doc->AddTimelineIndexEntry(2000, "1", "");  // x 150
  doc->playIn = doc->playOut = 0;
  FreeMovieRangeList(&doc->movieRanges);
  CTLEView* view = OpenView(doc);
  // Uses up what opening the view left to paint; otherwise the update rectangle would include it.
  view->UpdateWindow();
  ASSERT_FALSE(view->HasInvalidRegion());
  InvalidateMarksAndPictures(view);
  RECT r;
  view->GetUpdateRect(&r);
  // Eight pixels on either side of the mark at x 150.
  EXPECT_EQ(r.left, 142);
  EXPECT_EQ(r.right, 158);
  EXPECT_EQ(r.top, 35);
  EXPECT_EQ(r.bottom, 52);
}

}  // namespace
