// The dynamic splitter: splitting and unsplitting by dragging, and the shared scroll bars.
#include <gtest/gtest.h>

#include <QScrollBar>

#include "platform/framework/message_pump.h"
#include "platform/framework/splitter.h"
#include "platform/framework/system_metrics.h"
#include "tests/support/scripted_frames.h"

namespace {

// Splits a window by dragging, works its scroll bars and checks which views exist and which of
// them hear a scroll. SplitFrame makes the splitter while the frame is being created, and the
// splitter makes its views from the class and document in the create context. Each BarView appends
// what it hears to one global list, tagged with its pane id and the position it found, and then
// moves the bar. The list keeps the order across views, so it has to be cleared before each action
// that is compared.
struct Heard {
  int view;
  UINT message, code;
  int posBefore;  // the bar's position when the view got the message
  bool operator==(const Heard&) const = default;
};
std::vector<Heard> g_heard;

// A view that records its scroll messages and moves the bar on by 10, as a handler would.
class BarView : public CView {
 protected:
  void OnHScroll(UINT code, UINT, CWnd*) override { hear(WM_HSCROLL, SB_HORZ, code); }
  void OnVScroll(UINT code, UINT, CWnd*) override { hear(WM_VSCROLL, SB_VERT, code); }

 private:
  // The end message is skipped so that one action leaves one record and one move per view. The
  // position has to be read before SetScrollPos changes it.
  void hear(UINT message, int bar, UINT code) {
    if (code == SB_ENDSCROLL) return;
    const int before = GetScrollPos(bar);
    g_heard.push_back({GetDlgCtrlID(), message, code, before});
    SetScrollPos(bar, before + 10);
  }
};

class SplitFrame : public CFrameWnd {
 public:
  CSplitterWnd splitter;

 protected:
  // Allows up to two rows and one column with panes of at least 10 by 10, and starts with a single
  // row. A failure here is passed on and stops the frame's creation.
  BOOL OnCreateClient(CREATESTRUCT*, CCreateContext* context) override {
    return splitter.Create(this, 2, 1, SIZE{10, 10}, context);
  }
};

class SplitterTest : public testing::Test {
 protected:
  void SetUp() override {
    g_heard.clear();
    // The document is a member of the fixture, so it must not delete itself when its last view
    // goes away.
    doc.m_bAutoDelete = FALSE;
    CCreateContext context;
    context.m_pNewViewClass = RuntimeClassOf<BarView>();
    context.m_pCurrentDoc = &doc;
    frame = new SplitFrame;
    RECT r{0, 0, 320, 300};
    ASSERT_TRUE(frame->Create("split", WS_OVERLAPPEDWINDOW | WS_VISIBLE, &r, nullptr, 0, &context));
    PumpWaitingMessages();
  }
  void TearDown() override {
    frame->DestroyWindow();
    PumpWaitingMessages();
  }
  CSplitterWnd& splitter() { return frame->splitter; }
  // Half the client height is far from both edges, so the release counts as a split and not as
  // taking a pane away.
  void SplitInTheMiddle() {
    RECT client;
    splitter().GetClientRect(&client);
    DragSplitter(splitter(), client.bottom / 2);
  }

  CDocument doc;
  SplitFrame* frame = nullptr;
};

TEST_F(SplitterTest, DraggingTheSplitBoxMakesASecondViewOnTheDocument) {
  ASSERT_EQ(splitter().GetRowCount(), 1);
  ASSERT_EQ(doc.GetViews().size(), 1u);
  RECT box = splitter().SplitBoxRect();
  ASSERT_FALSE(IsRectEmpty(&box));
  SplitInTheMiddle();
  ASSERT_EQ(splitter().GetRowCount(), 2);
  ASSERT_EQ(doc.GetViews().size(), 2u);
  CWnd* second = splitter().GetPane(1, 0);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetDlgCtrlID(), splitter().IdFromRowCol(1, 0));
  // Ids advance by 16 for each row, so row 1, column 0 is the first pane's id + 1 * 16 + 0.
  EXPECT_EQ(splitter().IdFromRowCol(1, 0), static_cast<int>(AFX_IDW_PANE_FIRST) + 16);
  EXPECT_EQ(dynamic_cast<CView*>(second)->GetDocument(), &doc);
  box = splitter().SplitBoxRect();
  EXPECT_TRUE(IsRectEmpty(&box)) << "no box once split";
  // The panes lie above and below the split bar.
  RECT bar = splitter().SplitBarRect();
  RECT top, bottom;
  // GetWindowRect answers in screen coordinates while SplitBarRect is in the splitter's own, so
  // both panes are converted before their edges are compared.
  splitter().GetPane(0, 0)->GetWindowRect(&top);
  second->GetWindowRect(&bottom);
  splitter().ScreenToClient(&top);
  splitter().ScreenToClient(&bottom);
  EXPECT_EQ(top.bottom, bar.top);
  EXPECT_EQ(bottom.top, bar.bottom);
}

TEST_F(SplitterTest, SharedBarsReachTheirViews) {
  SplitInTheMiddle();
  ASSERT_EQ(splitter().GetRowCount(), 2);
  CWnd* first = splitter().GetPane(0, 0);
  CWnd* second = splitter().GetPane(1, 0);
  first->SetScrollRange(SB_HORZ, 0, 100);
  first->SetScrollPos(SB_HORZ, 30);
  EXPECT_EQ(second->GetScrollPos(SB_HORZ), 30) << "one horizontal bar for the column";
  first->SetScrollRange(SB_VERT, 0, 100);
  // Each row has its own vertical bar, so the range set through the first pane does not reach this
  // one.
  second->SetScrollRange(SB_VERT, 0, 100);
  second->SetScrollPos(SB_VERT, 50);
  EXPECT_EQ(first->GetScrollPos(SB_VERT), 0) << "a vertical bar for each row";

  // SB_LINEDOWN has the same value as SB_LINERIGHT, so it is also the code a horizontal step
  // reports.
  splitter().BarOfPane(first, SB_HORZ)->Bar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  PumpWaitingMessages();
  const int id0 = splitter().IdFromRowCol(0, 0);
  const int id1 = splitter().IdFromRowCol(1, 0);
  // The first view moves the shared bar from 30 to 40, yet the second must still find 30, so the
  // position is put back between them. Each then sets 40, and the result is one step of 10, not
  // 50.
  EXPECT_EQ(g_heard, (std::vector<Heard>{{id0, WM_HSCROLL, SB_LINEDOWN, 30}, {id1, WM_HSCROLL, SB_LINEDOWN, 30}}))
      << "both views in row order, from the same position";
  EXPECT_EQ(first->GetScrollPos(SB_HORZ), 40) << "the last view's answer stands";

  g_heard.clear();
  splitter().BarOfPane(second, SB_VERT)->Bar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  PumpWaitingMessages();
  // Only the view in the second row hears its own vertical bar, starting from the 50 set above.
  // The other row's bar stays at 0.
  EXPECT_EQ(g_heard, (std::vector<Heard>{{id1, WM_VSCROLL, SB_PAGEDOWN, 50}}));
  EXPECT_EQ(first->GetScrollPos(SB_VERT), 0);
}

TEST_F(SplitterTest, TheBarReleasedNearAnEdgeTakesThatPaneAway) {
  struct Case {
    const char* name;
    int releaseFromBottom;  // -1: release near the top
    bool keepsSecond;       // the view left is the one that was below
  };
  // Both cases run on the same frame: the second splits again from the single row the first leaves
  // behind. The row checks stop the test if that state was not reached.
  for (const Case& c : {Case{"near the top", -1, true}, Case{"near the bottom", 4, false}}) {
    SCOPED_TRACE(c.name);
    SplitInTheMiddle();
    ASSERT_EQ(splitter().GetRowCount(), 2);
    CWnd* first = splitter().GetPane(0, 0);
    CWnd* second = splitter().GetPane(1, 0);
    RECT client;
    splitter().GetClientRect(&client);
    // Leaves out the height of the shared horizontal bar, so the distance counts from the bottom
    // of the panes. The releases at 5 from the top and 4 from the bottom would both leave a pane
    // below the minimum of 10.
    const int bottom = client.bottom - GetSystemMetrics(SM_CYHSCROLL);
    const int y = c.releaseFromBottom < 0 ? 5 : bottom - c.releaseFromBottom;
    DragSplitter(splitter(), y);
    ASSERT_EQ(splitter().GetRowCount(), 1);
    ASSERT_EQ(doc.GetViews().size(), 1u);
    // One of the two views is gone by now, so the pointers are compared as addresses and not
    // followed.
    EXPECT_EQ(doc.GetViews()[0], c.keepsSecond ? second : first);
    // The view left over takes the first pane's id even if it was the lower one, which frees the
    // second row's id for the next split.
    EXPECT_EQ(splitter().GetPane(0, 0)->GetDlgCtrlID(), static_cast<int>(AFX_IDW_PANE_FIRST));
  }
  // A release in between only moves the bar.
  SplitInTheMiddle();
  DragSplitter(splitter(), 100);
  EXPECT_EQ(splitter().GetRowCount(), 2);
  EXPECT_EQ(splitter().SplitBarRect().top, 100);
}

// A view that sets its bars while it is being made, as the timeline's view does.
class EarlyBarView : public CView {
 protected:
  // The base class goes first, and its -1 ends the creation. The ranges are then set while the
  // view is still being made, so the shared bars must already be reachable from here.
  int OnCreate(CREATESTRUCT* cs) override {
    if (CView::OnCreate(cs) == -1) return -1;
    SetScrollRange(SB_VERT, 0, 500, TRUE);
    SetScrollRange(SB_HORZ, 0, 700, TRUE);
    return 0;
  }
  // Asks for bars of the view's own, so they would show beside the shared ones if the splitter did
  // not take their place.
  BOOL PreCreateWindow(CREATESTRUCT& cs) override {
    cs.style |= WS_HSCROLL | WS_VSCROLL;
    return CView::PreCreateWindow(cs);
  }
};

// Whatever a pane's view sets while it is made goes to the splitter's shared bars: the view never
// shows bars of its own beside them.
TEST(SplitterBars, AViewMadeInAPaneUsesTheSharedBarsFromTheStart) {
  CDocument doc;
  doc.m_bAutoDelete = FALSE;
  CCreateContext context;
  context.m_pNewViewClass = RuntimeClassOf<EarlyBarView>();
  context.m_pCurrentDoc = &doc;
  auto* frame = new SplitFrame;
  RECT r{0, 0, 320, 300};
  ASSERT_TRUE(frame->Create("split", WS_OVERLAPPEDWINDOW | WS_VISIBLE, &r, nullptr, 0, &context));
  PumpWaitingMessages();
  CWnd* pane = frame->splitter.GetPane(0, 0);
  ASSERT_NE(pane, nullptr);
  for (int bar : {SB_VERT, SB_HORZ}) {
    SCOPED_TRACE(bar);
    CScrollBar* shared = pane->GetScrollBarCtrl(bar);
    ASSERT_NE(shared, nullptr);
    int low = -1, high = -1;
    shared->GetScrollRange(&low, &high);
    // The two ranges differ, so a mix-up of the vertical and the horizontal bar would show.
    EXPECT_EQ(high, bar == SB_VERT ? 500 : 700);
    QScrollBar* own = pane->ScrollBarWidget(bar);
    EXPECT_TRUE(own == nullptr || !own->isVisible()) << "the view's own bar shows beside the shared one";
  }
  // Destroyed while the document, a local of this test, still exists, because the view refers to
  // it.
  frame->DestroyWindow();
  PumpWaitingMessages();
}

}  // namespace
