// Scrolling a timeline view in time and over its tracks.
#include <gtest/gtest.h>

#include <vector>

#include "model/event_store.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "platform/framework/scroll_bars.h"
#include "platform/gdi/dc.h"
#include "tests/support/scripted_user.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/timeline_geometry.h"

namespace {

// These tests drive a view through real scroll messages and then read both sides of the state: the
// view's own positions and the document's shared offset, extent and thumb. PlaceAt sets a
// horizontal starting point without sending a message. HScroll and VScroll send the code under
// test, and MarkColumn with Red shows whether pixels were moved or painted afresh.
class ScrollingTest : public TimelineViewTest {
 protected:
  // The code travels in the low word and the position in the high word, so a thumb position is
  // limited to 16 bits.
  static void HScroll(CTLEView* view, UINT code, UINT pos = 0) { view->SendMessage(WM_HSCROLL, MAKELONG(code, pos), 0); }
  static void VScroll(CTLEView* view, UINT code, UINT pos = 0) { view->SendMessage(WM_VSCROLL, MAKELONG(code, pos), 0); }
  // Puts the view and the document at a horizontal position (offset = position, thumb by pages).
  static void PlaceAt(CTLEView* view, LONG position) {
    // The fields are written directly, with no message and no repaint, and all of them must agree
    // or the next step starts from a mixed state. The thumb counts whole steps: with a step of
    // 120, position 240 gives 2 and position 100 gives 0.
    CTestDoc* doc = view->GetDocument();
    doc->scrollExtent = doc->scrollOffset = position;
    doc->scrollPos = static_cast<WORD>(position / doc->scrollStep);
    view->hScrollPos = view->hPrevScrollPos = view->hDrawOffset = position;
  }
  // A red column drawn straight into the view's picture (a paint would not draw it again).
  static void MarkColumn(CTLEView* view, int x) {
    // The bar covers rows 300 to 319, so that Red, which samples row 310, reads inside it.
    CDC* dc = view->GetDC();
    dc->FillSolidRect(x, 300, 1, 20, RGB(255, 0, 0));
    view->ReleaseDC(dc);
  }
  static bool Red(CTLEView* view, int x) { return Pixel(view, x, 310) == RGB(255, 0, 0); }
};

TEST_F(ScrollingTest, HorizontalCodesTable) {
  CTestDoc* doc = MakeDoc("VXVA", 600000);
  CTLEView* view = OpenView(doc);
  ASSERT_EQ(doc->scrollStep, 120);
  ASSERT_EQ(doc->scrollUnitWidth, 40);
  const LONG W = doc->timelineWidth;
  struct Case {
    const char* name;
    LONG start;
    std::vector<UINT> codes;
    LONG position;  // after the last code
    LONG offset;
  };
  const Case cases[] = {
      {"page down with less than a page left goes to the end", W - 50, {SB_PAGEDOWN}, W, W},
      {"a second page down does nothing", W - 50, {SB_PAGEDOWN, SB_PAGEDOWN}, W, W},
      {"line up at 0", 0, {SB_LINEUP}, 0, 0},
      {"line down at the end", W, {SB_LINEDOWN}, W, W},
      {"line down near the end takes the rest", W - 10, {SB_LINEDOWN}, W, W},
      {"page up from less than a page goes to 0", 100, {SB_PAGEUP}, 0, 0},
      {"thumb tracking changes nothing", 240, {SB_THUMBTRACK, SB_ENDSCROLL}, 240, 240},
  };
  // The cases share one view and document, so each one is placed anew before its codes are sent.
  for (const Case& c : cases) {
    PlaceAt(view, c.start);
    view->hPrevScrollPos = 7;  // whatever happens, the previous position becomes the position
    for (UINT code : c.codes) HScroll(view, code);
    EXPECT_EQ(view->hScrollPos, c.position) << c.name;
    EXPECT_EQ(doc->scrollExtent, c.position) << c.name;
    EXPECT_EQ(doc->scrollOffset, c.offset) << c.name;
    EXPECT_EQ(view->hDrawOffset, c.offset) << c.name;
    EXPECT_EQ(view->hPrevScrollPos, c.position) << c.name;
  }
}

// From 0 the line steps stop at 40, 80, 120, 160, 200 and 240, and the thumb changes only on
// reaching 120 and 240.
TEST_F(ScrollingTest, LineStepsMoveTheThumbAtWholePages) {
  CTestDoc* doc = MakeDoc("VXVA", 600000);
  CTLEView* view = OpenView(doc);
  PlaceAt(view, 0);
  std::vector<int> thumbs;
  for (int i = 0; i < 6; ++i) {
    HScroll(view, SB_LINEDOWN);
    thumbs.push_back(doc->scrollPos);
  }
  EXPECT_EQ(thumbs, (std::vector<int>{0, 0, 1, 1, 1, 2})) << "at 120 and 240";
  EXPECT_EQ(view->GetScrollPos(SB_HORZ), 2);
  thumbs.clear();
  for (int i = 0; i < 6; ++i) {
    HScroll(view, SB_LINEUP);
    thumbs.push_back(doc->scrollPos);
  }
  // Going up, the thumb still shows 2 at 200 and 160, where dividing by 120 would give 1. It
  // becomes 1 at 120 and 0 at 80.
  EXPECT_EQ(thumbs, (std::vector<int>{2, 2, 1, 0, 0, 0})) << "back at 120 and below it";
  EXPECT_EQ(view->hScrollPos, 0);
}

TEST_F(ScrollingTest, ShortMovesScrollThePixelsAndJumpsRepaintEverything) {
  CTestDoc* doc = MakeDoc("VXVA", 600000);
  CTLEView* view = OpenView(doc);
  // Any pending paint is done before the column is drawn, since a later one could wipe the mark.
  view->UpdateWindow();
  PlaceAt(view, 0);
  MarkColumn(view, 700);
  HScroll(view, SB_THUMBPOSITION, 1);  // 120 pixels
  EXPECT_EQ(doc->scrollOffset, 120);
  EXPECT_TRUE(Red(view, 580)) << "the column moved with the pixels";
  EXPECT_FALSE(Red(view, 700));
  // One line back is 40 pixels, so the column returns from 580 to 620 and the offset falls from
  // 120 to 80.
  HScroll(view, SB_LINEUP);
  EXPECT_TRUE(Red(view, 620));
  EXPECT_EQ(doc->scrollOffset, 80);
  // Wider than the client: no window scroll, the whole time area painted again.
  HScroll(view, SB_THUMBPOSITION, 20);
  EXPECT_EQ(doc->scrollExtent, 2400);
  EXPECT_EQ(doc->scrollOffset, 2400);
  EXPECT_EQ(doc->scrollPos, 20);
  for (int x = 71; x < 1280; ++x) ASSERT_FALSE(Red(view, x)) << x;
}

// Both panes get every message but share one document, so the offset must advance once per pair:
// 120 + 120 + 40 = 280, not double that.
TEST_F(ScrollingTest, TwoViewsKeepTheOffsetAndTheThumbInStep) {
  CTestDoc* doc = MakeDoc("VXVA", 600000);
  CTLEView* first = OpenView(doc, 1280, 360);
  CTLEView* second = OpenView(doc, 1280, 360);
  ASSERT_EQ(OtherView(first), second);
  PlaceAt(first, 0);
  PlaceAt(second, 0);
  // The splitter passes the shared bar's message to each pane in turn.
  for (UINT code : {SB_PAGEDOWN, SB_PAGEDOWN, SB_LINEDOWN}) {
    HScroll(first, code);
    HScroll(second, code);
  }
  EXPECT_EQ(doc->scrollOffset, 280);
  EXPECT_EQ(first->hDrawOffset, 280);
  EXPECT_EQ(second->hDrawOffset, 280);
  EXPECT_EQ(doc->scrollPos, 2) << "the thumb moved once per message";
  EXPECT_EQ(second->GetScrollPos(SB_HORZ), 2);
}

TEST_F(ScrollingTest, VerticalStepsPagesAndThumb) {
  CTestDoc* doc = MakeDoc("VXVAVA");
  CTLEView* view = OpenView(doc, 1280, 200);
  const int rh = RowHeight(doc);
  const int total = GetTracksHeight(view);
  ASSERT_GT(total, 0);
  VScroll(view, SB_LINEUP);
  EXPECT_EQ(view->firstVisibleTrack, 1) << "nothing above track 1";
  VScroll(view, SB_LINEDOWN);
  EXPECT_EQ(view->firstVisibleTrack, 2);
  // TrackYOffset counts from 0, so index 1 is the top of track 2. A vertical position is always
  // compared here with the top of the first visible track.
  EXPECT_EQ(view->vScrollPos, TrackYOffset(doc, 1));
  EXPECT_EQ(view->vPixelOffset, view->vScrollPos);
  EXPECT_EQ(view->GetScrollPos(SB_VERT), view->vScrollPos);
  VScroll(view, SB_PAGEDOWN);
  EXPECT_EQ(view->firstVisibleTrack, 5);
  EXPECT_EQ(view->vScrollPos, TrackYOffset(doc, 4));
  VScroll(view, SB_PAGEUP);
  EXPECT_EQ(view->firstVisibleTrack, 2);
  // The thumb picks the track whose rows hold the position.
  VScroll(view, SB_THUMBPOSITION, static_cast<UINT>(TrackYOffset(doc, 3) + 1));
  EXPECT_EQ(view->firstVisibleTrack, 4);
  // The requested position lay one pixel inside track 4; the view snaps back to the top of that
  // track.
  EXPECT_EQ(view->vScrollPos, TrackYOffset(doc, 3));
  // The full height lies past the last row, and the last track is chosen.
  VScroll(view, SB_THUMBPOSITION, static_cast<UINT>(total));
  EXPECT_EQ(view->firstVisibleTrack, 6);
  // On the last track a line down would pass the tracks' height: nothing.
  const int before = view->vScrollPos;
  VScroll(view, SB_LINEDOWN);
  EXPECT_EQ(view->firstVisibleTrack, 6);
  EXPECT_EQ(view->vScrollPos, before);
  VScroll(view, SB_THUMBPOSITION, 0);
  EXPECT_EQ(view->firstVisibleTrack, 1);
  EXPECT_EQ(view->vPixelOffset, 0);
  (void)rh;
}

TEST_F(ScrollingTest, VerticalScrollMovesTheRows) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc, 1280, 400);
  view->UpdateWindow();
  const int y = 300;
  CDC* dc = view->GetDC();
  dc->FillSolidRect(600, y, 1, 1, RGB(255, 0, 0));
  view->ReleaseDC(dc);
  VScroll(view, SB_LINEDOWN);
  // The view started unscrolled, so its offset after one line is the distance the pixels moved. It
  // must be above 0, or the check below would find the mark in its old place.
  const int h = view->vPixelOffset;
  ASSERT_GT(h, 0);
  EXPECT_EQ(Pixel(view, 600, y - h), RGB(255, 0, 0)) << "the rows moved up by the track's height";
}

TEST_F(ScrollingTest, MissingTrackHeadStopsTheScroll) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc, 1280, 200);
  doc->trackCount = 7;  // more than the list holds
  view->firstVisibleTrack = 5;
  // A position other than 0 makes an unwanted reset visible at the end.
  view->vScrollPos = view->vPixelOffset = 1;
  ScriptedUser user;
  // The boxes are listed in the order of the messages: the line down reports 2 and the line up
  // reports 1. Neither may change the first visible track.
  user.ExpectBox("wrong in OnVScroll 2");
  user.ExpectBox("wrong in OnVScroll 1");
  VScroll(view, SB_LINEDOWN);
  EXPECT_EQ(view->firstVisibleTrack, 5);
  view->firstVisibleTrack = 6;
  VScroll(view, SB_LINEUP);
  EXPECT_EQ(view->firstVisibleTrack, 6);
  EXPECT_EQ(view->vScrollPos, 1);
}

}  // namespace
