// The clips a gap press selects to shift, and the active-child test of the release.
#include <gtest/gtest.h>

#include "model/event_store.h"
#include "platform/framework/application.h"
#include "platform/framework/doc_template.h"
#include "platform/framework/mdi.h"
#include "platform/framework/message_pump.h"
#include "model/selected_clip.h"
#include "tests/model/event_chain_check.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/ui/press_ranges.h"

namespace {

// Checks how a gap press gathers the clips it will shift, and whether a point lies outside the
// active MDI child. ScanDragRange leaves its result in two places, the document's selection and
// the view's drag data, so the tests read both besides the returned count. The fixture supplies a
// document and an attached view; the child test also builds real frame windows and uses the view
// created inside them.
class PressRangesTest : public TimelineViewTest {
 protected:
  void SetUp() override {
    TimelineViewTest::SetUp();
    doc = MakeDoc("VXVA", 60000);
    view = new CTLEView;
    AttachViewToDocument(view, doc);
  }
  void TearDown() override {
    doc->ClearSelection();
    delete view;
    TimelineViewTest::TearDown();
  }
  TimelineEvent* Clip(int track, std::int32_t start, std::int32_t end) {
    TimelineEvent* c = AddTestClip(doc->eventList, track, start, end, "/media/x.avi");
    // Sets the clip's view rectangle at once, so that no test depends on a paint having done it.
    ComputeClipRectInView(doc, nullptr, c, nullptr, nullptr);
    return c;
  }
  CTestDoc* doc = nullptr;
  CTLEView* view = nullptr;
};

TEST_F(PressRangesTest, GapPressSelectsWhatEndsAfterTheTimeOnTracksThatTakePart) {
  Clip(1, 1000, 3000);
  TimelineEvent* v1 = Clip(1, 5000, 8000);
  TimelineEvent* fx = Clip(2, 6000, 7000);
  Clip(3, 2000, 4000);
  TimelineEvent* v2 = Clip(3, 9000, 10000);
  TimelineEvent* a1 = Clip(4, 0, 6000);
  struct Case {
    const char* what;
    int locked;  // track locked for this row, or 0
    std::vector<TimelineEvent*> selected;
    std::int32_t latest, dropLength;
    TimelineEvent* nearest;
  };
  // At 4500, a1 (0 to 6000) counts because it ends later, but the nearest entry is the first to
  // start later: v1 at 5000, or v2 at 9000 once V1 is locked. The expected drop length equals the
  // end of the clip before the nearest one on its track, 3000 on V1 and 4000 on V2.
  const Case cases[] = {
      {"all unlocked", 0, {v1, fx, v2, a1}, 10000, 3000, v1},
      {"V2 locked: no FX either", 3, {v1, a1}, 8000, 3000, v1},
      {"V1 locked", 1, {v2, a1}, 10000, 4000, v2},
      {"FX locked itself still takes part", 2, {v1, fx, v2, a1}, 10000, 3000, v1},
  };
  for (const Case& c : cases) {
    // Rewrites all four heads, so the previous row's lock does not carry over.
    for (int t = 1; t <= 4; ++t) FindTrackHead(doc->eventList, t)->mediaType = t == c.locked ? 1 : 0;
    EXPECT_EQ(ScanDragRange(view, 4500), static_cast<int>(c.selected.size())) << c.what;
    for (TimelineEvent* e : c.selected) EXPECT_TRUE(doc->IsClipSelected(e)) << c.what;
    // Rows share one document without clearing it, so the count catches entries left over from an
    // earlier scan.
    int count = 0;
    for (SelectedClip* s = doc->selection; s != nullptr; s = s->next) ++count;
    EXPECT_EQ(count, static_cast<int>(c.selected.size())) << c.what;
    EXPECT_EQ(view->drag.DragEarliest, 0) << c.what << ": A1's clip starts at 0";
    EXPECT_EQ(view->drag.DragLatest, c.latest) << c.what;
    EXPECT_EQ(view->drag.DropLength, c.dropLength) << c.what;
    ASSERT_NE(view->drag.GapNearestEntry, nullptr) << c.what;
    EXPECT_EQ(view->drag.GapNearestEntry->clip, c.nearest) << c.what;
  }
}

// With no clip to narrow it, the range stays inverted: earliest is the document's length and
// latest is 0.
TEST_F(PressRangesTest, NothingAfterTheTimeKeepsTheDuration) {
  Clip(1, 1000, 3000);
  EXPECT_EQ(ScanDragRange(view, 5000), 0);
  EXPECT_EQ(doc->selection, nullptr);
  EXPECT_EQ(view->drag.DropLength, 60000);
  EXPECT_EQ(view->drag.DragEarliest, 60000);
  EXPECT_EQ(view->drag.DragLatest, 0);
  EXPECT_EQ(view->drag.GapNearestEntry, nullptr);
}

TEST_F(PressRangesTest, PointsInsideAndOutsideTheActiveChild) {
  EXPECT_TRUE(IsOutsideActiveChild(view, POINT{10, 10})) << "no main window, no active child";

  CWinApp winApp;
  auto* main = new CMDIFrameWnd;
  RECT r{0, 0, 1280, 900};
  ASSERT_TRUE(main->Create("main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, &r));
  winApp.m_pMainWnd = main;
  EXPECT_TRUE(IsOutsideActiveChild(view, POINT{10, 10})) << "no child yet";
  CCreateContext context;
  context.m_pNewViewClass = CTLEView::RuntimeClass();
  context.m_pCurrentDoc = doc;
  auto* child = new CMDIChildWnd;
  RECT childRect{50, 50, 650, 450};
  ASSERT_TRUE(child->Create("Untitled.tle", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, &childRect, main, &context));
  PumpWaitingMessages();
  main->MDIActivate(child);
  auto* shown = dynamic_cast<CTLEView*>(child->GetDlgItem(AFX_IDW_PANE_FIRST));
  ASSERT_NE(shown, nullptr);
  // Points are relative to the view; the child is 600 wide, so x 900 falls beyond its right edge.
  EXPECT_FALSE(IsOutsideActiveChild(shown, POINT{10, 10}));
  EXPECT_TRUE(IsOutsideActiveChild(shown, POINT{900, 10})) << "right of the child";
  EXPECT_TRUE(IsOutsideActiveChild(shown, POINT{10, -200})) << "above it";
  main->DestroyWindow();
  // Handles messages still queued by the destruction while the application object exists.
  PumpWaitingMessages();
  winApp.m_pMainWnd = nullptr;
}

}  // namespace
