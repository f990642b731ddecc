// Mouse moves over a timeline view: the status text, the hover cursors and the drag feedback.
#include <gtest/gtest.h>

#include <string>

#include "model/selected_clip.h"
#include "platform/framework/cursors.h"
#include "platform/framework/message_pump.h"
#include "tests/support/scripted_user.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/ui/time_tips.h"

namespace {

class MouseMoveTest : public TimelineViewTest {
 protected:
  void SetUp() override {
    TimelineViewTest::SetUp();
    status = "<none>";
    App().hooks.setStatusText = [](const std::string& text) { status = text; };
  }
  static QImage Backing(CTLEView* view) { return view->BackingImage()->copy(); }
  static int RulerY(const CTestDoc* doc) { return doc->margin + 3 * doc->barHeight + doc->rulerHeight / 2; }
  static std::string status;
  ScriptedUser user;
};

std::string MouseMoveTest::status;

TEST_F(MouseMoveTest, EveryMoveSetsTheRegionTextUnlessZoomOrLockIsArmed) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  const POINT ruler{static_cast<LONG>(doc->TimeToX(2000)), RulerY(doc)};
  user.MouseMove(view, ruler);
  EXPECT_EQ(status, "Time at Cursor Position: (00:00:02:00)");
  EXPECT_EQ(App().currentTimelineView, view);
  for (std::int16_t TimelineTools::*tool : {&TimelineTools::ZoomTool, &TimelineTools::LockTrackTool}) {
    view->tools = TimelineTools{};
    view->tools.*tool = 1;
    status = "untouched";
    SetCursor(nullptr);
    user.MouseMove(view, POINT{static_cast<LONG>(doc->TimeToX(doc->currentTime)), RulerY(doc)});
    EXPECT_EQ(status, "untouched");
    EXPECT_NE(GetCursor(), view->Cursor(182)) << "not even the ruler cursor over the current-time mark";
  }
}

TEST_F(MouseMoveTest, DraggedEntriesLoseTheirCrawlingFrames) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  SelectedClip a, b;
  a.markState = 1;
  b.markState = 0;
  a.next = &b;
  doc->selection = &a;
  user.MouseMove(view, POINT{300, 200});
  doc->selection = nullptr;
  EXPECT_EQ(a.markState, -1);
  EXPECT_EQ(b.markState, 0) << "an erased frame stays erased";
}

TEST_F(MouseMoveTest, TimeMarkerLineFollowsInsideTheRulerAndRestoresThePixels) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  view->UpdateWindow();
  const QImage before = Backing(view);
  const int y = RulerY(doc);
  view->drags.TimeMarkerDrag = 1;
  view->drag.TimeMarkerX = 300;
  // The press drew the line at 300; the test does the same through a first move onto it.
  user.MouseMove(view, POINT{300, y}, MK_LBUTTON);
  EXPECT_EQ(Backing(view), before) << "the old line erased and the same one drawn: back to the start";
  user.MouseMove(view, POINT{400, y}, MK_LBUTTON);
  EXPECT_EQ(view->drag.TimeMarkerX, 400);
  const QImage atB = Backing(view);
  EXPECT_NE(atB, before);
  // Out of the ruler band the line stays where it was.
  user.MouseMove(view, POINT{500, y + 100}, MK_LBUTTON);
  EXPECT_EQ(view->drag.TimeMarkerX, 400);
  EXPECT_EQ(Backing(view), atB);
  user.MouseMove(view, POINT{300, y}, MK_LBUTTON);
  EXPECT_EQ(Backing(view), before) << "back at the start every pixel is as before";
  // Left of the track area it stops one pixel right of it.
  user.MouseMove(view, POINT{TrackAreaLeft(doc) + 1, y}, MK_LBUTTON);
  EXPECT_EQ(view->drag.TimeMarkerX, TrackAreaLeft(doc) + 1);
  view->drags.TimeMarkerDrag = 0;
}

TEST_F(MouseMoveTest, RangeSelectBandGrowsAndShrinksStripByStrip) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  view->UpdateWindow();
  const QImage before = Backing(view);
  const int y = RulerY(doc);
  view->drags.RangeSelectDrag = 1;
  view->drag.BandX = 200;
  view->drag.BandAnchorX = 200;
  user.MouseMove(view, POINT{350, y}, MK_LBUTTON);
  EXPECT_EQ(view->drag.BandX, 350);
  EXPECT_EQ(view->drag.BandRect.left, 200);
  EXPECT_EQ(view->drag.BandRect.right, 350);
  user.MouseMove(view, POINT{260, y}, MK_LBUTTON);
  EXPECT_EQ(view->drag.BandRect.left, 260) << "left is never greater than right";
  EXPECT_EQ(view->drag.BandRect.right, 350);
  user.MouseMove(view, POINT{200, y}, MK_LBUTTON);
  EXPECT_EQ(Backing(view), before) << "the band shrunk back to nothing";
  view->drags.RangeSelectDrag = 0;
}

TEST_F(MouseMoveTest, TheRulerCursorShowsOnlyNearTheCurrentTimeWithoutAPreviewRange) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  const LONG mark = doc->TimeToX(doc->currentTime);
  const int y = RulerY(doc);
  const HCURSOR ruler = view->Cursor(182);
  ASSERT_NE(ruler, nullptr);
  struct Case {
    LONG dx;
    WORD preview;
    bool shown;
  } cases[] = {{0, 0, true}, {2, 0, true}, {-2, 0, true}, {3, 0, false}, {-3, 0, false}, {0, 1, false}};
  for (const Case& c : cases) {
    SetCursor(nullptr);
    doc->previewRangeOn = c.preview;
    user.MouseMove(view, POINT{mark + c.dx, y});
    EXPECT_EQ(GetCursor() == ruler, c.shown) << c.dx << " " << c.preview;
  }
  doc->previewRangeOn = 0;
}

}  // namespace
