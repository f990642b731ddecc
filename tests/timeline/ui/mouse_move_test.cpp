// Mouse moves over a timeline view: the status text, the hover cursors and the drag feedback.
#include <gtest/gtest.h>

#include <string>

#include "model/event_store.h"
#include "model/selected_clip.h"
#include "model/timeline_event.h"
#include "tests/model/event_chain_check.h"
#include "platform/framework/cursors.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/system_metrics.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/view_hooks.h"
#include "timeline/ui/time_tips.h"

namespace {

// Sends mouse moves to a timeline view and checks what they leave behind: status text, cursor,
// tip, drag data and the pixels of the backing image. A test puts the view into the state a button
// press or tool choice would have left, by setting flags in drags or tools and positions in drag,
// and then moves the pointer. MK_LBUTTON marks a move with the button held. No release is sent, so
// the tests clear their drag flags by hand. Drag feedback is checked by comparing images, since
// going back to an earlier position must bring back the earlier pixels.
class MouseMoveTest : public TimelineViewTest {
 protected:
  void SetUp() override {
    TimelineViewTest::SetUp();
    status = "<none>";
    App().hooks.setStatusText = [](const std::string& text) { status = text; };
  }
  // The deep copy keeps the saved picture apart from what the view paints later; without it a
  // before-and-after comparison could compare an image with itself.
  static QImage Backing(CTLEView* view) { return view->BackingImage()->copy(); }
  // Three bars lie between the margin and the ruler, and this is the middle of the ruler's height.
  static int RulerY(const CTestDoc* doc) { return doc->margin + 3 * doc->barHeight + doc->rulerHeight / 2; }
  // A still on a track from 2 s to 6 s playing 4 s of source, its file in dir (a missing file
  // would be removed by the paint), in a view; the clip's x range is stored as the painter does.
  CTLEView* ViewWithClip(CTestDoc* doc, TempDir& dir, int track, const char* name, TimelineEvent** clip) {
    *clip = AddTestClip(doc->eventList, track, 2000, 6000, dir.write(name, "BM").c_str());
    (*clip)->playIn = 0;
    (*clip)->playOut = 4000;
    (*clip)->speed = 100;
    // The clip is complete before the view opens, so the first paint already sees its file and
    // play range. The x range is stored after that paint.
    CTLEView* view = OpenView(doc);
    view->UpdateWindow();
    (*clip)->viewRect.left = static_cast<std::int16_t>(doc->TimeToX(2000));
    (*clip)->viewRect.right = static_cast<std::int16_t>(doc->TimeToX(6000));
    return view;
  }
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
  // The pointer to member runs the same checks for both tools. Resetting the whole struct first
  // takes the previous tool away, so one tool is armed at a time.
  for (std::int16_t TimelineTools::*tool : {&TimelineTools::ZoomTool, &TimelineTools::LockTrackTool}) {
    view->tools = TimelineTools{};
    view->tools.*tool = 1;
    status = "untouched";
    // Without this the cursor left by an earlier move could be taken for one set by the next.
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
  // The entries live on the stack, so the document must let go of them before the test returns.
  doc->selection = nullptr;
  // The sign flips from 1 to -1 while 0 stays 0, so the move does not write one fixed value to the
  // whole chain.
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
  // The line is drawn by inverting pixels, and none was on the image at the start. This move
  // "erases" at 300, which puts a line there, and draws one at 400. The later move back to 300
  // takes both away again.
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
  // Equal values mean an empty band. The drag then grows or shrinks it from the anchor.
  view->drag.BandX = 200;
  view->drag.BandAnchorX = 200;
  user.MouseMove(view, POINT{350, y}, MK_LBUTTON);
  EXPECT_EQ(view->drag.BandX, 350);
  EXPECT_EQ(view->drag.BandRect.left, 200);
  EXPECT_EQ(view->drag.BandRect.right, 350);
  // BandRect is the strip changed by the last move, not the band: going from 350 to 260 leaves the
  // band at 200 to 260 and inverts 260 to 350 back.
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
  // Two pixels on either side of the mark still count as on it and three do not. With a preview
  // range on, even the exact position shows no ruler cursor.
  for (const Case& c : cases) {
    SetCursor(nullptr);
    doc->previewRangeOn = c.preview;
    user.MouseMove(view, POINT{mark + c.dx, y});
    EXPECT_EQ(GetCursor() == ruler, c.shown) << c.dx << " " << c.preview;
  }
  doc->previewRangeOn = 0;
}

TEST_F(MouseMoveTest, TheSnapshotMarkStaysBetweenItsLimitsAndItsLineComesAndGoes) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  view->UpdateWindow();
  const int y = doc->margin + doc->barHeight / 2;
  // What the press records for a mark at x 300 grabbed at its left.
  TimelineDragData& d = view->drag;
  // The mark's picture lies one pixel inside the bar's frame.
  const SIZE mark = view->bitmaps[kBmpSnapshotMark].GetSize();
  const std::int16_t markTop = static_cast<std::int16_t>(doc->margin + 1);
  d.DragRect = SmallRect{300, markTop, 305, static_cast<std::int16_t>(markTop + mark.cy)};
  // Zero means the pointer sits on the mark's left edge, so the mark's left follows the pointer's
  // x exactly.
  d.GrabOffset[0] = 0;
  d.DragLimitLeft = 200;
  d.DragLimitRight = 600;
  // Tells the first move that no earlier line is on screen to be erased. That move clears it, and
  // from then on each move takes the old feedback away first.
  d.FirstFeedback = 1;
  view->drags.SnapshotDrag = 1;

  user.MouseMove(view, POINT{350, y}, MK_LBUTTON);
  EXPECT_EQ(d.FirstFeedback, 0);
  const QImage atA = Backing(view);
  user.MouseMove(view, POINT{450, y}, MK_LBUTTON);
  EXPECT_EQ(d.DragRect.left, 450);
  user.MouseMove(view, POINT{350, y}, MK_LBUTTON);
  EXPECT_EQ(Backing(view), atA) << "back at A the view is as after the first move there";

  struct Case {
    LONG x;
    int left;
  } cases[] = {{100, 201}, {201, 201}, {590, 590}, {599, 590}};
  // The left edge stays from one pixel right of the left limit, 201, up to ten pixels before the
  // right one, 590. A pointer at 100 or 599 is therefore pulled to the nearest allowed place.
  for (const Case& c : cases) {
    user.MouseMove(view, POINT{c.x, y}, MK_LBUTTON);
    EXPECT_EQ(d.DragRect.left, c.left) << c.x;
    // Both edges move together, so a clamped mark keeps its width.
    EXPECT_EQ(d.DragRect.right - d.DragRect.left, 5) << c.x;
  }
  view->drags.SnapshotDrag = 0;
}

TEST_F(MouseMoveTest, TheScaleThumbStaysInTheHeaderColumn) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  view->UpdateWindow();
  TimelineDragData& d = view->drag;
  const std::int16_t top = static_cast<std::int16_t>(doc->margin + doc->barHeight - 2);
  d.DragRect = SmallRect{21, top, 31, static_cast<std::int16_t>(top + 10)};
  // The pointer holds the thumb three pixels right of its left edge, so this offset is subtracted
  // from the pointer's x.
  d.GrabOffset[0] = 3;
  view->drags.ScaleThumbDrag = 1;
  struct Case {
    LONG x;
    int left, right;
  } cases[] = {{30, 27, 37}, {2, doc->margin + 1, doc->margin + 11}, {200, TrackAreaLeft(doc) - 9, TrackAreaLeft(doc)}};
  // 30 - 3 gives a left edge of 27. 2 - 3 would be -1, so the thumb stops at margin + 1. 200 - 3
  // would leave the header column, so the right edge stops at TrackAreaLeft.
  for (const Case& c : cases) {
    user.MouseMove(view, POINT{c.x, top + 3}, MK_LBUTTON);
    EXPECT_EQ(d.DragRect.left, c.left) << c.x;
    EXPECT_EQ(d.DragRect.right, c.right) << c.x;
  }
  view->drags.ScaleThumbDrag = 0;
}

TEST_F(MouseMoveTest, AClipDraggedPastTheEdgeArmsAutoScrollOnlyWithOneView) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  // A clip from 3 s to 5 s (x 190..270) grabbed at x 200.
  SelectedClip entry;
  entry.startTime = 3000;
  entry.endTime = 5000;
  entry.rect = SmallRect{190, 52, 270, 86};
  doc->selection = &entry;
  view->drags.ClipMoveDrag = 1;
  view->drag.DragRect = entry.rect;
  // Here the offset is the clip's left minus the pointer, 190 - 200, the opposite sign to the
  // scale thumb's. It is added to the pointer's x.
  view->drag.GrabOffset[0] = -10;
  view->drag.DragEarliest = 3000;
  view->drag.DragLatest = 5000;
  // A leftover count, there to show that arming the auto-scroll starts it from zero again.
  view->AutoScrollTicks = 7;
  const int y = TrackAreaTop(doc) + 10;
  // The move first takes the clip to the timeline's start, then the auto-scroll is armed.
  user.MouseMove(view, POINT{40, y}, MK_LBUTTON);
  EXPECT_EQ(view->drag.DragEarliest, 0);
  EXPECT_EQ(doc->dragOutside, 1);
  EXPECT_EQ(view->AutoScrollDirection, -1);
  EXPECT_EQ(view->AutoScrollTicks, 0);
  user.MouseMove(view, POINT{400, y}, MK_LBUTTON);
  EXPECT_EQ(doc->dragOutside, 0);
  EXPECT_EQ(view->AutoScrollDirection, 0);
  // 0 to 2000 is the place reached by the move to 40: the old span shifted by 3000 ms with its
  // length of 2 s kept.
  EXPECT_EQ(entry.startTime, 0) << "the entry takes the dragged span";
  EXPECT_EQ(entry.endTime, 2000);
  RECT client;
  view->GetClientRect(&client);
  // Right of the client less a scroll-bar arrow (sent to the window: the pointer is not needed).
  view->SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MakePointParam(client.right - GetSystemMetrics(SM_CXVSCROLL) + 1, y));
  EXPECT_EQ(view->AutoScrollDirection, 1);
  EXPECT_EQ(doc->dragOutside, 1);
  // Brings the pointer inside again to disarm, so the next check does not see what this one left.
  user.MouseMove(view, POINT{400, y}, MK_LBUTTON);
  // Without the button nothing is armed.
  user.MouseMove(view, POINT{40, y});
  // ClipMoveDrag is still set, so it is the missing MK_LBUTTON alone that keeps the scroll from
  // being armed.
  EXPECT_EQ(doc->dragOutside, 0);

  // A second view on the document: never armed.
  CTLEView* second = OpenView(doc);
  // Makes sure the views find each other. Otherwise the next move, to the point that armed the
  // scroll before, would not test the two-view case.
  ASSERT_EQ(OtherView(view), second);
  user.MouseMove(view, POINT{40, y}, MK_LBUTTON);
  EXPECT_EQ(doc->dragOutside, 0);
  view->drags.ClipMoveDrag = 0;
  doc->selection = nullptr;
}

TEST_F(MouseMoveTest, MovieMarksKeepTheirDistanceFromTheOtherMark) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  view->UpdateWindow();
  doc->playIn = 2000;
  doc->playOut = 6000;
  const LONG in = doc->TimeToX(doc->playIn), out = doc->TimeToX(doc->playOut);
  const int y = doc->margin + 2 * doc->barHeight + 4;
  TimelineDragData& d = view->drag;
  const auto top = static_cast<std::int16_t>(doc->margin + 2 * doc->barHeight + 1);

  // The start mark begins at Play In and extends five pixels to the right. The end mark further
  // down ends at Play Out instead.
  d.DragRect = SmallRect{static_cast<std::int16_t>(in), top, static_cast<std::int16_t>(in + 5),
                         static_cast<std::int16_t>(top + 8)};
  d.FirstFeedback = 1;
  view->drags.MovieStartDrag = 1;
  user.MouseMove(view, POINT{out + 40, y}, MK_LBUTTON);
  EXPECT_EQ(d.DragRect.left, out - 10) << "never within 10 pixels of Play Out";
  // Unlike the snapshot mark, which is pulled to its limit, this one does not move at all when the
  // pointer leaves the time area.
  user.MouseMove(view, POINT{10, y}, MK_LBUTTON);
  EXPECT_EQ(d.DragRect.left, out - 10) << "a move outside the time area is ignored";
  user.MouseMove(view, POINT{TrackAreaLeft(doc) + 1, y}, MK_LBUTTON);
  EXPECT_EQ(d.DragRect.left, TrackAreaLeft(doc) + 1);
  EXPECT_EQ(d.DragRect.right - d.DragRect.left, 5);
  view->drags.MovieStartDrag = 0;

  d.DragRect = SmallRect{static_cast<std::int16_t>(out - 5), top, static_cast<std::int16_t>(out),
                         static_cast<std::int16_t>(top + 8)};
  // The start mark's drag used up the flag, so it is set again for a drag that has drawn nothing
  // yet.
  d.FirstFeedback = 1;
  view->drags.MovieEndDrag = 1;
  user.MouseMove(view, POINT{in - 30, y}, MK_LBUTTON);
  // The start mark covers Play In to Play In + 5, so the end mark can come right up beside it
  // without overlapping.
  EXPECT_EQ(d.DragRect.left, in + 5) << "never within 5 pixels of Play In";
  view->drags.MovieEndDrag = 0;
}

TEST_F(MouseMoveTest, GapToolLineAndIntermediateOutlineRestoreThePixels) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  view->UpdateWindow();
  const QImage before = Backing(view);
  const int y = TrackAreaTop(doc) + 20;

  view->tools.GapTool = 1;
  view->drag.FirstFeedback = 1;
  // The gap line follows a plain move, since the tool is armed without a button held.
  user.MouseMove(view, POINT{300, y});
  // Despite its name the field holds the pointer's x here, not a time in milliseconds.
  EXPECT_EQ(doc->gapTime, 300);
  const QImage atA = Backing(view);
  EXPECT_NE(atA, before);
  user.MouseMove(view, POINT{420, y});
  user.MouseMove(view, POINT{300, y});
  // The comparison is with the first position and not with the empty view, because the line stays
  // drawn at the pointer.
  EXPECT_EQ(Backing(view), atA);
  view->tools.GapTool = 0;
  // The line's last drawing taken away as the release would repaint it.
  view->drag.FirstFeedback = 0;

  // The gap line is still on the first view's image, so the outline gets a fresh document and
  // view. The layout is the same, so y still falls inside the 30-pixel row given below.
  CTestDoc* doc2 = MakeDoc("VXVA");
  CTLEView* view2 = OpenView(doc2);
  view2->UpdateWindow();
  const QImage clean = Backing(view2);
  TimelineDragData& d = view2->drag;
  d.AnchorX = 200;
  // Current x equal to the anchor is an empty outline, so returning to 200 must leave no pixel
  // changed.
  d.IntermediateCurrentX = 200;
  d.IntermediateRowTop = static_cast<std::int16_t>(TrackAreaTop(doc2));
  d.IntermediateRowBottom = static_cast<std::int16_t>(TrackAreaTop(doc2) + 30);
  view2->drags.IntermediateClipDrag = 1;
  user.MouseMove(view2, POINT{350, y}, MK_LBUTTON);
  EXPECT_EQ(d.IntermediateCurrentX, 350);
  EXPECT_NE(Backing(view2), clean);
  user.MouseMove(view2, POINT{200, y}, MK_LBUTTON);
  EXPECT_EQ(Backing(view2), clean) << "the outline shrunk back to nothing";
  view2->drags.IntermediateClipDrag = 0;
}

TEST_F(MouseMoveTest, TheRazorOverTheSelectedClipShowsTheFrameItCutsAt) {
  CTestDoc* doc = MakeDoc("VXVA");
  TempDir dir;
  TimelineEvent* clip = nullptr;
  CTLEView* view = ViewWithClip(doc, dir, 1, "a.bmp", &clip);
  static int tips = 0;
  // The hook's lambda captures nothing and counts in a static, which outlives the test and so has
  // to be reset for a repeated run.
  tips = 0;
  DrawHooks().showTipWindow = [](POINT at, const char*, WORD) {
    ++tips;
    return at;
  };
  SelectedClip entry;
  entry.clip = clip;
  doc->selection = &entry;
  view->tools.RazorTool = 1;
  const SmallRect r = GetClipRect(clip, view);
  const POINT over{doc->TimeToX(3000), (r.top + r.bottom) / 2};
  user.MouseMove(view, over);
  EXPECT_EQ(GetCursor(), view->Cursor(241));
  // The clip starts at 2 s and the pointer is at 3 s: one second into it, at 30 frames a second,
  // is frame 30.
  EXPECT_EQ(doc->ClipFrame, 30);
  EXPECT_EQ(tips, 1);
  // For the razor this field holds the pointer's x itself, not a distance from an edge.
  EXPECT_EQ(view->drag.GrabOffset[0], over.x);
  // While the keys step the frame the move leaves it alone.
  view->keyStepMode = 1;
  // Ten pixels further the frame would differ, so a 7 that survives the move shows that the frame
  // was left alone.
  doc->ClipFrame = 7;
  user.MouseMove(view, POINT{over.x + 10, over.y});
  EXPECT_EQ(doc->ClipFrame, 7);
  EXPECT_EQ(tips, 1);
  view->keyStepMode = 0;
  // Off the clip nothing is shown.
  user.MouseMove(view, POINT{r.left - 30, over.y});
  EXPECT_EQ(tips, 1);
  // A clip that is not the selected one gets nothing.
  doc->selection = nullptr;
  // The same point gave a tip while the clip was selected, so the count staying at 1 is due to the
  // selection alone.
  user.MouseMove(view, over);
  EXPECT_EQ(tips, 1);
  // The hooks are shared by the tests, so the defaults are put back before another test draws
  // through them.
  DrawHooks() = TimelineDrawHooks{};
}

TEST_F(MouseMoveTest, SpeedAndTrimDragsShowTheirTipAndCursor) {
  CTestDoc* doc = MakeDoc("VXVA");
  TempDir dir;
  TimelineEvent* clip = nullptr;
  CTLEView* view = ViewWithClip(doc, dir, 1, "b.bmp", &clip);
  static std::string tip;
  tip.clear();
  DrawHooks().showTipWindow = [](POINT at, const char* text, WORD) {
    tip = text;
    return at;
  };
  const SmallRect r = GetClipRect(clip, view);
  const int y = (r.top + r.bottom) / 2;
  // Hovering over an edge normally fills these fields, as the clip edge test shows. Here they are
  // set by hand, with an empty rectangle on the end edge.
  view->drag.EdgeClip = clip;
  view->drag.FeedbackX = static_cast<std::int16_t>(r.right);
  view->drag.EdgeFeedbackRect = SmallRect{r.right, static_cast<std::int16_t>(r.top + 2), r.right,
                                          static_cast<std::int16_t>(r.bottom - 2)};
  view->drags.SpeedOutDrag = 1;
  // The end edge pulled in to 4 s: the 4 s of source play in 2 s.
  user.MouseMove(view, POINT{doc->TimeToX(4000), y}, MK_LBUTTON);
  // Speed is source length over length on the timeline: 4000 ms played in 2000 ms gives 200%.
  EXPECT_EQ(tip, "Current Speed: 200%");
  EXPECT_EQ(GetCursor(), view->Cursor(181));
  EXPECT_EQ(view->drag.FeedbackX, doc->TimeToX(4000));
  EXPECT_EQ(view->drag.FeedbackPrevX, r.right);
  // The rectangle covers the strip between the new edge and the old one, and FeedbackPrevX keeps
  // the place the edge came from.
  EXPECT_EQ(view->drag.EdgeFeedbackRect.left, doc->TimeToX(4000));
  EXPECT_EQ(view->drag.EdgeFeedbackRect.right, r.right);
  view->drags.SpeedOutDrag = 0;
  DrawHooks() = TimelineDrawHooks{};
  // Leave the pointer off the clip rows: windows the next tests open under it get its moves.
  user.MouseMove(view, POINT{r.left - 30, y});
}

TEST_F(MouseMoveTest, AClipEdgeShowsTheTrimOrSpeedCursor) {
  CTestDoc* doc = MakeDoc("VXVA");
  TempDir dir;
  TimelineEvent* clip = nullptr;
  CTLEView* view = ViewWithClip(doc, dir, 1, "c.bmp", &clip);
  // The speed tool changes a video's speed: the clip counts as one from here on.
  clip->mediaType = 101;
  const SmallRect r = GetClipRect(clip, view);
  const int y = (r.top + r.bottom) / 2;
  struct Case {
    LONG x;
    std::int16_t speedTool;
    UINT cursor;
    LONG edge;
  } cases[] = {
      {r.left + 1, 0, 252, r.left},
      {r.right - 2, 0, 251, r.right},
      {r.left + 1, 1, 181, r.left},
  };
  // The pointer is one or two pixels inside the clip, yet the fields take the edge itself, so a
  // drag starts from the true edge. The speed tool swaps the trim cursor for the speed one on the
  // same spot.
  for (const Case& c : cases) {
    view->tools.SpeedTool = c.speedTool;
    // Cleared on each pass, so a clip found here was set by this move and not by the one before.
    view->drag.EdgeClip = nullptr;
    user.MouseMove(view, POINT{c.x, y});
    EXPECT_EQ(GetCursor(), view->Cursor(c.cursor)) << c.x;
    EXPECT_EQ(view->drag.EdgeClip, clip) << c.x;
    EXPECT_EQ(view->drag.FeedbackX, c.edge) << c.x;
    EXPECT_EQ(view->drag.AnchorX, c.edge) << c.x;
    EXPECT_EQ(view->drag.EdgeFeedbackRect.top, r.top + 2) << c.x;
  }
  view->tools.SpeedTool = 0;
  user.MouseMove(view, POINT{r.left - 30, y});
}

TEST_F(MouseMoveTest, AVolumePointFollowsInsideItsRowAndKeepsALevelAboveIt) {
  CTestDoc* doc = MakeDoc("VXVA");
  TempDir dir;
  TimelineEvent* clip = nullptr;
  CTLEView* view = ViewWithClip(doc, dir, 4, "d.bmp", &clip);
  VolumePoint point;
  TimelineDragData& d = view->drag;
  d.EnvelopeClip = clip;
  d.EnvelopePoint = &point;
  const std::int16_t top = static_cast<std::int16_t>(TrackAreaTop(doc) + 100);
  d.EnvelopeRowRect = SmallRect{100, top, 400, static_cast<std::int16_t>(top + 20)};
  d.EnvelopeRowTop = top;
  d.EnvelopeRowBottom = static_cast<std::int16_t>(top + 20);
  // For a volume point the two offsets are set to a position in the view, x 200 and the row's top,
  // not to small distances.
  d.GrabOffset[0] = 200;
  d.GrabOffset[1] = top;
  view->drags.EnvelopePointDrag[0] = 1;
  struct Case {
    int y;
    int level;
  } cases[] = {{top + 5, 15000}, {top + 10, 10000}, {top - 30, 15000}, {top + 20, 0}};
  // Levels run from 0 at the row's bottom, 1000 a pixel: top + 5 is 15 pixels above it and gives
  // 15000. Above the row the result is 15000 too, although the move before left 10000, so the old
  // level is not simply kept.
  for (const Case& c : cases) {
    user.MouseMove(view, POINT{200, c.y}, MK_LBUTTON);
    EXPECT_EQ(point.level, c.level) << c.y;
  }
  EXPECT_FALSE(IsRectEmpty(&view->TimeTip)) << "the time box is remembered";
  // Cleared before the last move, which then takes the pointer off the rows without dragging the
  // point along.
  view->drags.EnvelopePointDrag[0] = 0;
  user.MouseMove(view, POINT{5, 5});
}

}  // namespace
