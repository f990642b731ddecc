// The "Sync" mark of split clips and the clip index marks painted on a clip's body.
#include <gtest/gtest.h>

#include "model/event_store.h"
#include "platform/gdi/dc.h"
#include "tests/model/event_chain_check.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/clip_marks.h"

namespace {

class ClipMarksTest : public TimelineViewTest {
 protected:
  void SetUp() override {
    TimelineViewTest::SetUp();
    doc = MakeDoc("VXVA", 120000);
    view = OpenView(doc);
    // A fatal failure in SetUp keeps the test body from running with a null view.
    ASSERT_NE(view, nullptr);
  }
  // Red pixels in the rectangle of the backing image.
  int RedIn(int l, int t, int r, int b) {
    // The right and bottom edges are excluded, and only pure red counts, so blended edge pixels of
    // a letter do not.
    int n = 0;
    for (int y = t; y < b; ++y) {
      for (int x = l; x < r; ++x) n += Pixel(view, x, y) == RGB(255, 0, 0) ? 1 : 0;
    }
    return n;
  }
  // Paints the area white, so that red or yellow left by an earlier case or by the view's own
  // paint is not counted.
  void Clear() {
    CDC* dc = view->GetDC();
    const RECT all{0, 0, 1280, 720};
    dc->FillSolidRect(&all, RGB(255, 255, 255));
    view->ReleaseDC(dc);
  }
  CTestDoc* doc = nullptr;
  CTLEView* view = nullptr;
};

TEST_F(ClipMarksTest, SyncShowsOnlyWhileTheSplitPartsAreInStep) {
  TimelineEvent* video = AddTestClip(doc->eventList, 1, 10000, 20000, "/media/x.avi");
  TimelineEvent* audio = AddTestClip(doc->eventList, 4, 10000, 20000, "/media/x.avi");
  // Both parts have the same file, span, speed and transitionId, so the playIn set in the loop is
  // the only thing that puts them out of step.
  for (TimelineEvent* e : {video, audio}) {
    e->mediaType = kMediaAvi;
    e->transitionId = 3;
    e->speed = 100;
  }
  struct Case {
    const char* what;
    std::int32_t audioPlayIn;
    bool sync;
  };
  // The two last cases sit on either side of the limit: a difference of 16 ms still counts as in
  // step, 17 ms does not.
  const Case cases[] = {{"in step", 0, true}, {"16 ms out", 16, true}, {"17 ms out", 17, false}};
  for (const Case& c : cases) {
    Clear();
    audio->playIn = c.audioPlayIn;
    CDC* dc = view->GetDC();
    DrawSyncMarks(view, 100, 60, 300, 90, video, dc);
    view->ReleaseDC(dc);
    EXPECT_EQ(RedIn(240, 70, 300, 91) > 0, c.sync) << c.what;
    EXPECT_EQ(RedIn(100, 60, 230, 90), 0) << c.what << ": only at the right end";
  }
}

TEST_F(ClipMarksTest, IndexMarksInThePlayedPart) {
  TimelineEvent* clip = AddTestClip(doc->eventList, 1, 10000, 20000, "/media/x.avi");
  clip->speed = 100;
  clip->playIn = 2000;
  clip->playOut = 12000;
  // This mark lies exactly at play-in (2000), so it belongs at the clip's left edge; the next one,
  // at 500, lies before the played part.
  ASSERT_EQ(doc->AddClipIndexMark(clip->fileInfo.path, clip->time, clip->trackNumber, "1", 2000, ""), 1);
  ASSERT_EQ(doc->AddClipIndexMark(clip->fileInfo.path, clip->time, clip->trackNumber, "2", 500, ""), 1);
  const int left = static_cast<int>(doc->TimeToX(10000));
  const int right = static_cast<int>(doc->TimeToX(20000));
  Clear();
  CDC* dc = view->GetDC();
  DrawClipIndexMarks(view, clip, left, 60, right, 90, dc);
  view->ReleaseDC(dc);
  EXPECT_EQ(Pixel(view, left + 4, 60 + 3), RGB(255, 255, 0)) << "the mark at the start, moved 4 px in";
  EXPECT_GT(RedIn(left, 66, left + 16, 77), 0) << "its number";
  int yellow = 0;
  // Row 63 is the row of the yellow pixel checked above. The bound leaves room for one mark's
  // width.
  for (int x = left; x < right; ++x) yellow += Pixel(view, x, 63) == RGB(255, 255, 0) ? 1 : 0;
  EXPECT_LE(yellow, 7) << "the mark before play-in is not drawn";
}

}  // namespace
