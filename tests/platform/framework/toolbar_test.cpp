// The toolbar: geometry, hit tests, clicks to the owner frame, prompts, pictures by state, and the
// idle step's updating of buttons and status panes.
#include <gtest/gtest.h>

#include "platform/framework/application.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/resource_module.h"
#include "platform/framework/status_bar.h"
#include "platform/framework/system_metrics.h"
#include "platform/framework/toolbar.h"
#include "tests/platform/framework/framework_fixtures.h"
#include "tests/support/scripted_user.h"

namespace {

constexpr UINT kStripId = 0x7301;
// Three 16 x 15 pictures: a black square in the middle of white.
bool StripPicture(ResourceType type, UINT id, const char* name, ResourceImage* out) {
  // Only an unnamed bitmap request with this id is answered; false declines the rest and leaves
  // out untouched.
  if (type != ResourceType::Bitmap || name != nullptr || id != kStripId) return false;
  out->image = QImage(48, 15, QImage::Format_RGB32);
  out->image.fill(Qt::white);
  // Within each 16-pixel cell the square covers columns 4 to 11 and rows 4 to 10. The white margin
  // lets the picture tests notice a shift of one pixel: (4, 4) is black and (12, 11) white until
  // the picture moves.
  for (int k = 0; k < 3; ++k) {
    for (int y = 4; y < 11; ++y) {
      for (int x = 4; x < 12; ++x) out->image.setPixel(16 * k + x, y, qRgb(0, 0, 0));
    }
  }
  return true;
}

// A frame of commands 100 (enabled by its handler), 101 (disabled by its update handler) and 102
// (a handler, checked by its update handler).
class Frame : public CWnd {
 public:
  // Command 103 is mapped nowhere, which gives the tests a button with no handler at all, and 900
  // has only an update handler because it names a status pane. The lambdas capture this, so a
  // Frame must stay at its address while they are mapped.
  Frame() {
    MapCommand(100, [this] { ran.push_back(100); });
    MapCommand(101, [this] { ran.push_back(101); });
    MapUpdateCommandUI(101, [](CCmdUI* ui) { ui->Enable(FALSE); });
    MapCommand(102, [this] { ran.push_back(102); });
    // The handler reads the field at each call, so a test changes the check mark by setting
    // checked and running another idle step.
    MapUpdateCommandUI(102, [this](CCmdUI* ui) { ui->SetCheck(checked ? 1 : 0); });
    MapUpdateCommandUI(900, [this](CCmdUI* ui) { ui->SetText(paneText.c_str()); });
  }
  std::vector<UINT> ran;
  bool checked = true;
  std::string paneText = "CAP";
};

// Builds a visible frame with a toolbar and a status bar, already laid out and painted, for each
// test. No idle step is requested in SetUp, so tests that depend on the update handlers call
// RunIdleStep themselves.
class ToolbarTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(frame.Create("frame", WS_CAPTION | WS_VISIBLE, RECT{0, 0, 400, 200}, nullptr));
    ASSERT_TRUE(bar.Create(&frame));
    ASSERT_TRUE(status.Create(&frame, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, 101));
    ASSERT_TRUE(bar.LoadBitmap(kStripId));
    // The 0 makes a separator and still takes an index, so 101, 102 and 103 sit at indexes 2, 3
    // and 4.
    const UINT ids[] = {100, 0, 101, 102, 103};
    ASSERT_TRUE(bar.SetButtons(ids, 5));
    // The bars need their place in the frame before a test reads rectangles, and the pump lets
    // pending paints reach the backing image.
    RepositionBars(&frame);
    PumpWaitingMessages();
  }
  // The colour at the middle of a button's picture.
  COLORREF Middle(int index) {
    // Pumping first paints a style change the test has just made. The picture starts 4 right and 3
    // down in its 24 x 22 button, and 8 and 7 lead to its middle: for button 0 at (6, 2) the pixel
    // read is (18, 12).
    PumpWaitingMessages();
    RECT r;
    bar.GetItemRect(index, &r);
    return PixelToColor(bar.BackingImage()->pixel(r.left + 4 + 8, r.top + 3 + 7));
  }
  // Declared first, so the picture source is there before SetUp loads the strip and goes last,
  // after both bars and the frame.
  ScopedResources strip{StripPicture, nullptr};
  Frame frame;
  CToolBar bar;
  CStatusBar status;
};

TEST_F(ToolbarTest, ItemRectanglesAndHitTests) {
  // Buttons are 24 wide and the separator 8, starting at x = 6: 6 + 24 = 30, 30 + 8 = 38, 38 + 24
  // = 62. With 22 rows from y = 2 and 2 below, the bar is 26 high.
  const RECT expected[] = {{6, 2, 30, 24}, {30, 2, 38, 24}, {38, 2, 62, 24}, {62, 2, 86, 24}, {86, 2, 110, 24}};
  for (int i = 0; i < 5; ++i) {
    RECT r;
    bar.GetItemRect(i, &r);
    EXPECT_TRUE(EqualRect(&r, &expected[i])) << i << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
  RECT bounds;
  bar.GetClientRect(&bounds);
  EXPECT_EQ(bounds.bottom, 26);
  EXPECT_EQ(bar.GetButtonStyle(1), TBBS_SEPARATOR);
  EXPECT_EQ(bar.GetItemID(3), 102u);
  EXPECT_EQ(bar.CommandToIndex(101), 2);
  // The separator's 0 is not a command, so looking it up finds nothing although it stands at index
  // 1.
  EXPECT_EQ(bar.CommandToIndex(0), -1);
  // Right and bottom edges are exclusive: (29, 23) is the last pixel of button 0. The misses are
  // the separator, both ends of the bar and the strip below the buttons.
  const std::pair<POINT, int> hits[] = {{{6, 2}, 0},   {{29, 23}, 0}, {{33, 10}, -1}, {{38, 10}, 2},
                                        {{200, 10}, -1}, {{3, 10}, -1}, {{10, 25}, -1}};
  for (auto [p, index] : hits) EXPECT_EQ(bar.HitTest(p), index) << p.x << "," << p.y;
}

TEST_F(ToolbarTest, IdleStepSetsTheButtonsByTheirUpdateHandlers) {
  frameworktest::RunIdleStep();
  EXPECT_EQ(bar.GetButtonStyle(0) & TBBS_DISABLED, 0u) << "a handler and no update handler";
  EXPECT_NE(bar.GetButtonStyle(2) & TBBS_DISABLED, 0u) << "its update handler disables it";
  EXPECT_NE(bar.GetButtonStyle(3) & TBBS_CHECKED, 0u);
  EXPECT_NE(bar.GetButtonStyle(4) & TBBS_DISABLED, 0u) << "neither handler";
  frame.checked = false;
  frameworktest::RunIdleStep();
  EXPECT_EQ(bar.GetButtonStyle(3) & TBBS_CHECKED, 0u);
}

TEST_F(ToolbarTest, AClickSendsTheCommandToTheFrameOnlyWhenEnabled) {
  // This step disables 101 and 103 before the clicks. ClickToolbarButton still returns true for
  // them, since its result tells whether the bar has the button, not whether a command ran.
  frameworktest::RunIdleStep();
  EXPECT_TRUE(ClickToolbarButton(bar, 100));
  EXPECT_TRUE(ClickToolbarButton(bar, 101));
  EXPECT_TRUE(ClickToolbarButton(bar, 103));
  EXPECT_FALSE(ClickToolbarButton(bar, 555));
  PumpWaitingMessages();
  EXPECT_EQ(frame.ran, (std::vector<UINT>{100}));
  // A button enabled by the last idle step whose command is disabled now does nothing either.
  bar.SetButtonStyle(2, TBBS_BUTTON);
  EXPECT_TRUE(ClickToolbarButton(bar, 101));
  PumpWaitingMessages();
  EXPECT_EQ(frame.ran, (std::vector<UINT>{100}));
}

TEST_F(ToolbarTest, APressShowsThePromptAndAReleaseElsewhereSendsNothing) {
  // The status bar shows just the part of the string before the line break.
  ScopedResources prompts(StripPicture, StringsOf({{100, "Make a new thing\nNew"}}));
  RECT r;
  bar.GetItemRect(0, &r);
  bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(r.left + 5, r.top + 5));
  EXPECT_EQ(status.GetPaneText(0), "Make a new thing");
  EXPECT_TRUE(bar.IsButtonHeld());
  EXPECT_EQ(CWnd::GetCapture(), &bar);
  EXPECT_NE(bar.GetButtonStyle(0) & TBBS_PRESSED, 0u);
  // x = 300 lies beyond the last button, which ends at 110. The press keeps the capture through
  // this move, so the bar is still held until the button is released.
  bar.SendMessage(WM_MOUSEMOVE, MK_LBUTTON, MakePointParam(300, 5));
  EXPECT_EQ(bar.GetButtonStyle(0) & TBBS_PRESSED, 0u) << "pops up when the mouse leaves it";
  bar.SendMessage(WM_LBUTTONUP, 0, MakePointParam(300, 5));
  PumpWaitingMessages();
  EXPECT_TRUE(frame.ran.empty());
  EXPECT_FALSE(bar.IsButtonHeld());
  EXPECT_EQ(CWnd::GetCapture(), nullptr);
  EXPECT_EQ(status.GetPaneText(0), "Ready");
}

TEST_F(ToolbarTest, PicturesRaisedSunkenAndEmbossed) {
  bar.SetButtonStyle(0, TBBS_BUTTON);
  // The style is set by hand, with no idle step requested, so the drawing is tested apart from the
  // update handlers.
  bar.SetButtonStyle(2, TBBS_DISABLED);
  EXPECT_EQ(Middle(0), RGB(0, 0, 0)) << "the picture as it is";
  EXPECT_EQ(Middle(2), GetSysColor(COLOR_BTNSHADOW)) << "a disabled picture in the shadow colour";
  RECT r;
  bar.GetItemRect(2, &r);
  // The highlight one pixel down and right of the picture's last row and column.
  EXPECT_EQ(PixelToColor(bar.BackingImage()->pixel(r.left + 4 + 12, r.top + 3 + 11)), RGB(255, 255, 255));
  // Pressed, the picture moves one pixel down and right.
  bar.GetItemRect(0, &r);
  bar.SetButtonStyle(0, TBBS_PRESSED);
  PumpWaitingMessages();
  // The square now covers columns 5 to 12 and rows 5 to 11, so its old corner (4, 4) turns white
  // and (12, 11) black.
  EXPECT_EQ(PixelToColor(bar.BackingImage()->pixel(r.left + 4 + 4, r.top + 3 + 4)), RGB(255, 255, 255));
  EXPECT_EQ(PixelToColor(bar.BackingImage()->pixel(r.left + 4 + 12, r.top + 3 + 11)), RGB(0, 0, 0));
  // A disabled button's press does nothing.
  bar.GetItemRect(2, &r);
  bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(r.left + 5, r.top + 5));
  EXPECT_FALSE(bar.IsButtonHeld());
}

TEST_F(ToolbarTest, IdleStepUpdatesStatusPanesWithAnId) {
  // Pane 0 is the separator pane that holds the prompt and must keep "Ready". Pane 901 has no
  // handler and stays enabled, unlike toolbar button 103, which the same step disables.
  const UINT ids[] = {ID_SEPARATOR, 900, 901};
  status.SetIndicators(ids, 3);
  frameworktest::RunIdleStep();
  EXPECT_EQ(status.GetPaneText(1), "CAP");
  UINT id, style;
  int width;
  status.GetPaneInfo(2, id, style, width);
  EXPECT_EQ(style & SBPS_DISABLED, 0u) << "a pane without handlers stays enabled";
  frame.paneText = "NUM";
  frameworktest::RunIdleStep();
  EXPECT_EQ(status.GetPaneText(1), "NUM");
  EXPECT_EQ(status.GetPaneText(0), "Ready");
}

}  // namespace
