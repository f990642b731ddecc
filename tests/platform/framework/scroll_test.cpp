// Window scroll bars and scroll views: the user's actions become scroll messages, the thumb moves
// only when the program sets it, and a scroll moves the pixels and repaints what was uncovered.
#include <gtest/gtest.h>

#include <QScrollBar>

#include "platform/framework/message_pump.h"
#include "platform/framework/scroll_bars.h"
#include "platform/framework/scroll_view.h"
#include "platform/gdi/dc.h"

namespace {

// Rows of the document in colours that tell them apart: row y is RGB(y % 256, y / 256, 7).
COLORREF RowColour(int y) { return RGB(y % 256, (y / 256) % 256, 7); }

// Colours each document row by its own number, so a single pixel of the backing image tells which
// document row is on show there. That lets the scroll test separate pixels that moved from pixels
// that stayed put.
class StripesView : public CScrollView {
 public:
  BOOL OnScrollForTest(int bar, UINT code, UINT pos) { return OnScroll(bar, code, pos); }
  std::vector<QRect> painted;  // the region of each OnDraw, in client coordinates

  // Two coordinate systems meet here. The paint region is recorded in client coordinates, while
  // the clip box and the fills are in document coordinates, which is why y goes straight into
  // RowColour. Scrolled by 20, a fill at y = 20 lands on client row 0.
  void OnDraw(CDC* dc) override {
    painted.push_back(PaintRegion().boundingRect());
    RECT clip;
    dc->GetClipBox(&clip);
    for (int y = clip.top; y < clip.bottom; ++y) dc->FillSolidRect(clip.left, y, clip.right - clip.left, 1, RowColour(y));
  }
};

// The defaulted equality lets a whole vector be compared at once, so a test catches an extra,
// missing or reordered message as well as a wrong position.
struct ScrollMsg {
  UINT message, code, pos;
  bool operator==(const ScrollMsg&) const = default;
};

// A window with its own bars whose handlers set nothing.
class BarWindow : public CWnd {
 public:
  std::vector<ScrollMsg> seen;

 protected:
  void OnHScroll(UINT code, UINT pos, CWnd*) override { seen.push_back({WM_HSCROLL, code, pos}); }
  void OnVScroll(UINT code, UINT pos, CWnd*) override { seen.push_back({WM_VSCROLL, code, pos}); }
};

TEST(ScrollBars, TheUsersActionsSendMessagesAndTheThumbStaysWhereTheProgramPutIt) {
  BarWindow w;
  RECT r{20, 20, 220, 170};
  ASSERT_TRUE(w.Create("bars", WS_OVERLAPPED | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL, r, nullptr));
  QScrollBar* vbar = w.ScrollBarWidget(SB_VERT);
  ASSERT_NE(vbar, nullptr);
  EXPECT_FALSE(vbar->isVisibleTo(w.GetWidget())) << "an empty range hides the bar";
  RECT before;
  w.GetClientRect(&before);
  // The bar turns visible within this call, but the client is measured only after the pump, once
  // the new layout has been carried out.
  w.SetScrollRange(SB_VERT, 0, 100);
  EXPECT_TRUE(vbar->isVisibleTo(w.GetWidget()));
  PumpWaitingMessages();
  RECT after;
  w.GetClientRect(&after);
  EXPECT_LT(after.right, before.right) << "the bar lies outside the client";
  // SetScrollPos returns the position it replaces: 0 here, then 10 from the next call, although
  // that one asks for 500 and ends at 100.
  EXPECT_EQ(w.SetScrollPos(SB_VERT, 10), 0);
  EXPECT_EQ(w.SetScrollPos(SB_VERT, 500), 10);
  EXPECT_EQ(w.GetScrollPos(SB_VERT), 100) << "clamped to the range";
  w.SetScrollPos(SB_VERT, 10);

  // Drives the Qt bar as a click on its arrow would. The message carries 10, the position before
  // the step, and the step itself is undone because OnVScroll sets nothing.
  vbar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  PumpWaitingMessages();
  EXPECT_EQ(w.seen, (std::vector<ScrollMsg>{{WM_VSCROLL, SB_LINEDOWN, 10}, {WM_VSCROLL, SB_ENDSCROLL, 10}}));
  EXPECT_EQ(w.GetScrollPos(SB_VERT), 10);
  EXPECT_EQ(vbar->value(), 10) << "a handler that sets no position leaves the thumb";

  w.seen.clear();
  // Press, drag to 40 and release, in that order: the drag gives the track message and the release
  // gives the position and end messages. All three carry 40, even though the thumb then returns to
  // 10.
  vbar->setSliderDown(true);
  vbar->setSliderPosition(40);
  vbar->setSliderDown(false);
  PumpWaitingMessages();
  EXPECT_EQ(w.seen, (std::vector<ScrollMsg>{{WM_VSCROLL, SB_THUMBTRACK, 40}, {WM_VSCROLL, SB_THUMBPOSITION, 40},
                                            {WM_VSCROLL, SB_ENDSCROLL, 40}}));
  EXPECT_EQ(vbar->value(), 10) << "back to the program's position at release";

  // A range from 0 to 0 is empty, so the bar hides as it did before any range was set and gives
  // its width back to the client.
  w.SetScrollRange(SB_VERT, 0, 0);
  PumpWaitingMessages();
  w.GetClientRect(&after);
  EXPECT_EQ(after.right, before.right) << "the client grows again";
}

// Gives each test a new frame with one StripesView that has already been laid out and painted. The
// frame comes from new and is ended by DestroyWindow, followed by a pump for whatever is still
// waiting.
class ScrollViewTest : public testing::Test {
 protected:
  void SetUp() override {
    CCreateContext context;
    // The frame makes the view itself from this class, so the test has to look it up afterwards
    // under the first pane's id.
    context.m_pNewViewClass = RuntimeClassOf<StripesView>();
    frame = new CFrameWnd;
    RECT r{0, 0, 300, 240};
    ASSERT_TRUE(frame->Create("scroll", WS_OVERLAPPEDWINDOW | WS_VISIBLE, &r, nullptr, 0, &context));
    view = dynamic_cast<StripesView*>(frame->GetDlgItem(AFX_IDW_PANE_FIRST));
    ASSERT_NE(view, nullptr);
    // The zero widths in the page and line sizes ask for defaults: a page of 200 / 10 = 20 and a
    // line of 20 / 10 = 2. The vertical values, 100 and 20, are taken as given.
    view->SetScrollSizes(MM_TEXT, SIZE{200, 2000}, SIZE{0, 100}, SIZE{0, 20});
    PumpWaitingMessages();
    // Drops the paints caused by creation and layout, so that a test counts only those from its
    // own scroll.
    view->painted.clear();
  }
  void TearDown() override {
    frame->DestroyWindow();
    PumpWaitingMessages();
  }
  CFrameWnd* frame = nullptr;
  StripesView* view = nullptr;
};

TEST_F(ScrollViewTest, ALineScrollMovesThePixelsAndPaintsTheUncoveredBand) {
  EXPECT_EQ(view->GetLineSize(), CSize(2, 20)) << "a line is a tenth of the page where none is given";
  EXPECT_EQ(view->GetPageSize(), CSize(20, 100)) << "the page is a tenth of the total where none is given";
  RECT client;
  view->GetClientRect(&client);
  ASSERT_GT(client.bottom, 40);
  // The pointer is read again after the scroll, so the view has to keep the same image and change
  // its pixels in place.
  const QImage* image = view->BackingImage();
  EXPECT_EQ(QColor(image->pixel(5, 30)).rgb() & 0xFFFFFF, QColor(GetRValue(RowColour(30)), GetGValue(RowColour(30)), 7).rgb() & 0xFFFFFF);

  view->ScrollBarWidget(SB_VERT)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  PumpWaitingMessages();
  EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 20));
  EXPECT_EQ(view->ScrollBarWidget(SB_VERT)->value(), 20);
  // Row 0 lies outside the repainted band, so it shows document row 20 only if the pixels were
  // moved. The last row lies inside the band and shows what OnDraw painted.
  for (int y : {0, 30, static_cast<int>(client.bottom) - 1}) {
    const COLORREF want = RowColour(y + 20);
    EXPECT_EQ(QColor(image->pixel(5, y)), QColor(GetRValue(want), GetGValue(want), GetBValue(want))) << "row " << y;
  }
  // Repainting the whole view would give the right colours too. One paint of full width and 20
  // rows, the size of the step, shows that the rest was moved.
  ASSERT_EQ(view->painted.size(), 1u);
  EXPECT_EQ(view->painted[0], QRect(0, client.bottom - 20, client.right, 20)) << "only the uncovered band";

  // Page, thumb and the end of the range.
  view->OnScrollForTest(SB_VERT, SB_PAGEDOWN, 0);
  // One page of 100 on from the 20 left by the line scroll.
  EXPECT_EQ(view->GetScrollPosition().y, 120);
  // The position is far past the end and is cut to 2000 less the client height, which puts the
  // last document row on the last client row.
  view->OnScrollForTest(SB_VERT, SB_THUMBPOSITION, 5000);
  int minPos = 0, maxPos = 0;
  view->GetScrollRange(SB_VERT, &minPos, &maxPos);
  EXPECT_EQ(maxPos, 2000 - client.bottom);
  EXPECT_EQ(view->GetScrollPosition().y, maxPos);
}

TEST_F(ScrollViewTest, TheBarHidesWhenTheTotalFits) {
  RECT before;
  view->GetClientRect(&before);
  EXPECT_TRUE(view->ScrollBarWidget(SB_VERT)->isVisibleTo(view->GetWidget()));
  EXPECT_FALSE(view->ScrollBarWidget(SB_HORZ)->isVisibleTo(view->GetWidget())) << "200 wide fits";
  // 100 by 100 fits in both directions, so the vertical bar goes, the client widens by its room
  // and the position is 0.
  view->SetScrollSizes(MM_TEXT, SIZE{100, 100});
  PumpWaitingMessages();
  EXPECT_FALSE(view->ScrollBarWidget(SB_VERT)->isVisibleTo(view->GetWidget()));
  RECT after;
  view->GetClientRect(&after);
  EXPECT_GT(after.right, before.right);
  EXPECT_EQ(view->GetScrollPosition(), CPoint(0, 0));
}

}  // namespace
