// The View commands: time scales, scale buttons, track heights, refresh and the zoom tool.
#include "timeline/ui/view_commands.h"

#include <gtest/gtest.h>

#include "model/event_store.h"
#include "model/test_doc.h"
#include "platform/framework/cursors.h"
#include "platform/framework/menu.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"

namespace {

// Each test gets its own document and view, because the commands under test change the scale, the
// row height, the undo flags and the modified flag in place.
class ViewCommandsTest : public TimelineViewTest {
 protected:
  void SetUp() override {
    TimelineViewTest::SetUp();
    doc = MakeDoc("VXVAVVVVVVVV");
    view = OpenView(doc, 640, 400);
  }
  void TearDown() override {
    // The cursor's confinement belongs to the whole desktop and not to the window, so what the
    // zoom tool set would outlast the view and hold the mouse in later tests.
    ClipCursor(nullptr);
    TimelineViewTest::TearDown();
  }
  // Enabled and checked as the update pass sets them.
  std::pair<bool, bool> State(UINT id) {
    CCmdUI ui;
    ui.m_nID = id;
    EXPECT_TRUE(ui.DoUpdate(view, TRUE)) << id;
    return {ui.m_bEnabled != FALSE, ui.m_nCheck != 0};
  }
  void Command(UINT id) { view->SendMessage(WM_COMMAND, id, 0); }
  // Sets the flags by hand, with no edit behind them; the tests only look at whether a command
  // clears them.
  void MakeUndoable() {
    view->canUndo = 1;
    view->canRedo = 1;
  }

  CTestDoc* doc = nullptr;
  CTLEView* view = nullptr;
};

TEST_F(ViewCommandsTest, EnablingAndChecks) {
  struct Case {
    WORD scale;
    WORD height;
    UINT id;
    bool enabled;
    bool checked;
  };
  // The command of the scale or height in force is checked and disabled only for scales; the
  // current height is merely checked. Height 0 is the tallest and has no menu entry here that is
  // checked for it, so Large stays unchecked. Taller stops at 0 and Shorter at 3.
  const Case cases[] = {
      {0, 2, kTimeScaleCommands[0], false, true},  {0, 2, kTimeScaleCommands[3], true, false},
      {3, 2, kTimeScaleCommands[3], false, true},  {11, 2, kTimeScaleCommands[11], false, true},
      {11, 2, kTimeScaleCommands[0], true, false}, {3, 0, ID_TRACK_LARGE, true, false},
      {3, 1, ID_TRACK_LARGE, false, true},         {3, 2, ID_TRACK_MEDIUM, false, true},
      {3, 3, ID_TRACK_SMALL, false, true},         {3, 0, ID_TRACK_TALLER, false, false},
      {3, 1, ID_TRACK_TALLER, true, false},        {3, 3, ID_TRACK_SHORTER, false, false},
      {3, 0, ID_TRACK_SHORTER, true, false},       {3, 2, ID_VIEW_REFRESH, true, false},
      {3, 2, ID_ZOOM_TOOL, true, false},
  };
  for (const Case& c : cases) {
    doc->timeScale = c.scale;
    doc->trackSize = c.height;
    EXPECT_EQ(State(c.id), std::make_pair(c.enabled, c.checked)) << c.id << " scale " << c.scale << " height " << c.height;
  }
}

TEST_F(ViewCommandsTest, ScaleFromTheMenuAndTheButtons) {
  // Menu: the scale changes, undo goes, the modified flag stays as it was.
  doc->SetModifiedFlag(FALSE);
  MakeUndoable();
  Command(kTimeScaleCommands[0]);
  EXPECT_EQ(doc->timeScale, 0);
  EXPECT_EQ(view->canUndo, 0);
  EXPECT_EQ(view->canRedo, 0);
  EXPECT_FALSE(doc->IsModified());
  // Scale 0 is the finest of the scales, so there is nothing left to zoom in to.
  EXPECT_FALSE(view->zoomInButton.IsWindowEnabled());
  EXPECT_TRUE(view->zoomOutButton.IsWindowEnabled());

  // The finer button at the end only gives the focus back.
  Command(ID_SCALE_FINER);
  EXPECT_EQ(doc->timeScale, 0);
  EXPECT_FALSE(doc->IsModified());

  // The menu command has cleared both flags, so they are set again to see the button clear them
  // too.
  MakeUndoable();
  Command(ID_SCALE_COARSER);
  EXPECT_EQ(doc->timeScale, 1);
  EXPECT_EQ(view->canUndo, 0);
  // Unlike the menu command above, a step by button marks the document as modified.
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(view->zoomInButton.IsWindowEnabled());

  // Index 11 is the coarsest scale; a further step out must leave both the scale and the modified
  // flag alone.
  Command(kTimeScaleCommands[11]);
  EXPECT_FALSE(view->zoomOutButton.IsWindowEnabled());
  doc->SetModifiedFlag(FALSE);
  Command(ID_SCALE_COARSER);
  EXPECT_EQ(doc->timeScale, 11);
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(ViewCommandsTest, TrackHeightKeepsTheTopTrackInBothViews) {
  // The height is kept in the document, so a command sent to one view has to move the other one as
  // well.
  CTLEView* other = OpenView(doc, 640, 400);
  view->firstVisibleTrack = 5;
  doc->trackSize = 1;
  doc->SetModifiedFlag(FALSE);
  MakeUndoable();
  Command(ID_TRACK_TALLER);  // F2 from Large reaches the tallest rows
  EXPECT_EQ(doc->trackSize, 0);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(view->canUndo, 0);
  // Track numbers start at 1 and the offset is asked for one less: with track 5 on top, the view
  // is scrolled by the offset for 4.
  EXPECT_EQ(view->vPixelOffset, TrackYOffset(doc, 4));
  EXPECT_EQ(other->firstVisibleTrack, 5);
  EXPECT_EQ(other->vPixelOffset, view->vPixelOffset);
  EXPECT_EQ(doc->tracksHeight, GetTracksHeight(view));
  Command(ID_TRACK_TALLER);  // a second F2 does nothing
  EXPECT_EQ(doc->trackSize, 0);

  Command(ID_TRACK_SMALL);
  EXPECT_EQ(doc->trackSize, 3);
  // The rows are lower now, so the same top track needs a newly computed pixel offset.
  EXPECT_EQ(view->vPixelOffset, TrackYOffset(doc, 4));
  EXPECT_EQ(other->vScrollPos, view->vScrollPos);
}

TEST_F(ViewCommandsTest, ZoomArmsOnceAndConfinesToTheTrackArea) {
  Command(ID_ZOOM_TOOL);
  EXPECT_EQ(view->tools.ZoomTool, 1);
  RECT confined{};
  ASSERT_TRUE(GetClipCursor(&confined));
  POINT topLeft{TrackAreaLeft(doc), TrackAreaTop(doc)};
  // GetClipCursor answers in screen coordinates, so the corner is converted before it is compared.
  view->ClientToScreen(&topLeft);
  EXPECT_EQ(confined.left, topLeft.x);
  EXPECT_EQ(confined.top, topLeft.y);
  // A second Z changes nothing, even after the confinement was lifted.
  ClipCursor(nullptr);
  // If this command confined the cursor again, the left edge read below would equal the earlier
  // one.
  Command(ID_ZOOM_TOOL);
  EXPECT_EQ(view->tools.ZoomTool, 1);
  RECT after{};
  GetClipCursor(&after);
  EXPECT_NE(after.left, confined.left);
}

}  // namespace
