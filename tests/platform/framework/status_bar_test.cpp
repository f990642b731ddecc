// The status bar: pane layout, text painting, and the message bar's prompts.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "platform/framework/message_pump.h"
#include "platform/framework/resource_module.h"
#include "platform/framework/status_bar.h"
#include "platform/framework/system_metrics.h"
#include "tests/platform/framework/framework_fixtures.h"

namespace {

// Pixels in the rectangle of the image that are not the button face (text or borders).
int InkIn(CWnd& w, const RECT& r) {
  // Reads the backing image as it stands, without a pump, so the caller decides whether a waiting
  // paint is included. The inset of 2 pixels on each side keeps the borders out, and a bordered
  // pane without text counts 0.
  const QImage& img = *w.BackingImage();
  int n = 0;
  for (int y = r.top + 2; y < r.bottom - 2; ++y) {
    for (int x = r.left + 2; x < r.right - 2; ++x) {
      if (PixelToColor(img.pixel(x, y)) != GetSysColor(COLOR_BTNFACE)) ++n;
    }
  }
  return n;
}

// Each test starts with a 400 pixel wide frame and one bottom bar, already in place. As the first
// bar on the frame, it is also the one that shows messages.
class StatusBarTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(frame.Create("frame", 0, RECT{0, 0, 400, 200}, nullptr));
    ASSERT_TRUE(bar.Create(&frame, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, 101));
    RepositionBars(&frame);
  }
  CWnd frame;
  CStatusBar bar;
};

TEST_F(StatusBarTest, SitsAtTheBottomAndShowsReady) {
  RECT r;
  bar.GetWindowRect(&r);
  frame.ScreenToClient(&r);
  EXPECT_EQ(r.bottom, 200);
  EXPECT_EQ(r.right - r.left, 400);
  EXPECT_GT(r.bottom - r.top, 10);
  EXPECT_EQ(bar.GetPaneText(0), "Ready");
  RECT rest;
  // With a second argument, RepositionBars also reports the area the bars leave free, whose bottom
  // edge must meet the top of the bar.
  RepositionBars(&frame, &rest);
  EXPECT_EQ(rest.bottom, r.top);
}

struct PaneCase {
  const char* name;
  std::vector<std::tuple<UINT, int>> panes;  // style, width
  std::vector<RECT> expected;                // left, top, right, bottom (top and bottom ignored)
};

TEST_F(StatusBarTest, PaneRectangles) {
  // A pane covers its width plus 4, the first starts at 2 and there are 3 pixels between panes. In
  // the plain case that gives 2 + 14 = 16, then 19 + 24 = 43.
  const PaneCase cases[] = {
      // A stretch pane takes the room left: 400 - (2 + 4 + 54 + 34 + 2 + 2 gaps of 3).
      {"stretch", {{SBPS_STRETCH | SBPS_NOBORDERS, 0}, {SBPS_NORMAL, 50}, {SBPS_NORMAL, 30}},
       {{2, 0, 304, 0}, {307, 0, 361, 0}, {364, 0, 398, 0}}},
      // Without a stretch pane the room stays empty.
      {"plain", {{0, 10}, {0, 20}}, {{2, 0, 16, 0}, {19, 0, 43, 0}}},
  };
  for (const PaneCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Separators bring no strings, so the widths come from SetPaneInfo alone. It has to follow
    // SetIndicators, which sets up the panes anew and makes a leading separator a stretch pane.
    std::vector<UINT> ids(c.panes.size(), ID_SEPARATOR);
    ASSERT_TRUE(bar.SetIndicators(ids.data(), static_cast<int>(ids.size())));
    for (std::size_t i = 0; i < c.panes.size(); ++i) {
      bar.SetPaneInfo(static_cast<int>(i), 0, std::get<0>(c.panes[i]), std::get<1>(c.panes[i]));
    }
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      RECT r;
      bar.GetItemRect(static_cast<int>(i), &r);
      EXPECT_EQ(r.left, c.expected[i].left) << "pane " << i;
      EXPECT_EQ(r.right, c.expected[i].right) << "pane " << i;
      EXPECT_GT(r.bottom, r.top);
    }
  }
}

// Two stretch panes wider than the bar keep their widths; the second is cut at the edge and the
// panes past it have no rectangle.
TEST_F(StatusBarTest, PanesPastTheRightEdgeAreCut) {
  frame.MoveWindow(0, 0, 500, 200);
  RepositionBars(&frame);
  const UINT ids[] = {0, 0, 0, 0, 0};
  bar.SetIndicators(ids, 5);
  // The first pane runs from 2 to 456, so the second starts at 459. With 170 + 4 it would end at
  // 633 and is cut at 500, which leaves the third no room.
  bar.SetPaneInfo(0, 0, SBPS_STRETCH, 450);
  bar.SetPaneInfo(1, 0, SBPS_STRETCH, 170);
  RECT r0, r1, r2;
  bar.GetItemRect(0, &r0);
  bar.GetItemRect(1, &r1);
  bar.GetItemRect(2, &r2);
  EXPECT_EQ(r0.right - r0.left, 454);
  EXPECT_EQ(r1.left, r0.right + 3);
  EXPECT_EQ(r1.right, 500);
  EXPECT_TRUE(IsRectEmpty(&r2));
}

TEST_F(StatusBarTest, PaneTextWithUpdateShowsWithoutAQueueTurn) {
  frame.ShowWindow(SW_SHOW);
  const UINT ids[] = {ID_SEPARATOR, ID_SEPARATOR};
  bar.SetIndicators(ids, 2);
  bar.SetPaneInfo(1, 0, SBPS_NORMAL, 100);
  PumpWaitingMessages();
  RECT pane;
  bar.GetItemRect(1, &pane);
  // Establishes that the empty pane has no ink, so whatever is counted later comes from the text.
  EXPECT_EQ(InkIn(bar, pane), 0);
  bar.SetPaneText(1, "Waiting", FALSE);
  EXPECT_EQ(InkIn(bar, pane), 0) << "without update the text waits for a paint";
  // TRUE paints before the call returns, so the ink is there without a pump. Progress text set
  // during long work depends on this.
  bar.SetPaneText(1, "Working", TRUE);
  EXPECT_GT(InkIn(bar, pane), 10);
  EXPECT_EQ(bar.GetPaneText(1), "Working");
  // A disabled pane draws no text.
  bar.SetPaneInfo(1, 0, SBPS_DISABLED, 100);
  // The change of style is only drawn at the next paint, so here the pump is needed before
  // counting.
  PumpWaitingMessages();
  EXPECT_EQ(InkIn(bar, pane), 0);
}

TEST_F(StatusBarTest, IndicatorsTakeTheirStringsWidth) {
  // The separator in first place becomes the borderless stretch pane of width 0. The second id
  // names a string, which supplies both the pane's text and its width.
  const UINT ids[] = {ID_SEPARATOR, AFX_IDS_IDLEMESSAGE};
  bar.SetIndicators(ids, 2);
  UINT id, style;
  int width;
  bar.GetPaneInfo(0, id, style, width);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(style, SBPS_STRETCH | SBPS_NOBORDERS) << "the message pane takes the room left";
  bar.GetPaneInfo(1, id, style, width);
  EXPECT_EQ(id, AFX_IDS_IDLEMESSAGE);
  EXPECT_GT(width, 10);
  EXPECT_EQ(bar.GetPaneText(1), "Ready");
  EXPECT_EQ(bar.CommandToIndex(AFX_IDS_IDLEMESSAGE), 1);
  EXPECT_EQ(bar.CommandToIndex(12345), -1);
}

TEST_F(StatusBarTest, MessageStringShowsTheFirstLineOfItsString) {
  // Held by pointer so that the replacement strings can be dropped in the middle of the test,
  // while the frame and bar live on.
  auto strings = std::make_unique<ScopedResources>(nullptr, StringsOf({{700, "Open a file\nOpen"}, {701, "One line"}}));
  // The string holds two parts split by a line break, and only the part before it reaches the
  // pane.
  frame.SendMessage(WM_SETMESSAGESTRING, 700);
  EXPECT_EQ(bar.GetPaneText(0), "Open a file");
  frame.SendMessage(WM_SETMESSAGESTRING, 701);
  EXPECT_EQ(bar.GetPaneText(0), "One line");
  // A number with no string clears the pane instead of leaving the previous message.
  frame.SendMessage(WM_SETMESSAGESTRING, 702);
  EXPECT_EQ(bar.GetPaneText(0), "");
  // The idle message is not among the replacement strings, so this also shows that a number
  // missing there is looked up in the program's own.
  frame.SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
  EXPECT_EQ(bar.GetPaneText(0), "Ready");
  strings.reset();
  frame.SendMessage(WM_SETMESSAGESTRING, 700);
  EXPECT_EQ(bar.GetPaneText(0), "") << "back on the program's own strings";
}

TEST_F(StatusBarTest, ASecondBarIsNotTheMessageBarUnlessMadeSo) {
  CStatusBar other;
  ASSERT_TRUE(other.Create(&frame, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, 102));
  EXPECT_EQ(other.GetPaneText(0), "");
  // With 0 as the number, lParam is taken as a pointer to the text itself.
  frame.SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>("Hello"));
  EXPECT_EQ(bar.GetPaneText(0), "Hello");
  EXPECT_EQ(other.GetPaneText(0), "");
  SetFrameMessageBar(&frame, &other);
  frame.SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>("There"));
  EXPECT_EQ(other.GetPaneText(0), "There");
  // The other bar is a local and goes away before the frame does, so the frame is pointed back at
  // the fixture's bar first.
  SetFrameMessageBar(&frame, &bar);
}

TEST_F(StatusBarTest, BottomBarsStackUpwardsAndTopBarsDownwards) {
  CStatusBar top;
  ASSERT_TRUE(top.Create(&frame, WS_CHILD | WS_VISIBLE | CBRS_TOP, 103));
  CStatusBar second;
  ASSERT_TRUE(second.Create(&frame, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, 104));
  RECT rest;
  RepositionBars(&frame, &rest);
  RECT a, b, t;
  bar.GetWindowRect(&a);
  second.GetWindowRect(&b);
  top.GetWindowRect(&t);
  frame.ScreenToClient(&a);
  frame.ScreenToClient(&b);
  frame.ScreenToClient(&t);
  // Bars on the same edge are placed in the order they were created: the fixture's bar takes the
  // bottom and the later one sits on it.
  EXPECT_EQ(a.bottom, 200);
  EXPECT_EQ(b.bottom, a.top);
  EXPECT_EQ(t.top, 0);
  EXPECT_EQ(rest.top, t.bottom);
  EXPECT_EQ(rest.bottom, b.top);
  // A hidden bar takes no room.
  second.ShowWindow(SW_HIDE);
  RepositionBars(&frame, &rest);
  // The first bar keeps its place when the one above it is hidden, so its earlier rectangle can
  // still be used for comparison.
  EXPECT_EQ(rest.bottom, a.top);
}

}  // namespace
