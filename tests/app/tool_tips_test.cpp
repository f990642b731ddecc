// The toolbar's hover prompts and the tip window under its buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QWidget>

#include "app/my_toolbar.h"
#include "platform/framework/cursors.h"
#include "platform/framework/message_pump.h"
#include "platform/win/clocks.h"
#include "tests/app/shell_fixture.h"
#include "timeline/draw/view_hooks.h"

namespace {

TEST(TipWindowPlacement, TextAndPictureModesStayOnTheScreen) {
  struct Case {
    const char* what;
    POINT point;
    SIZE text;
    WORD mode;
    RECT expected;
  } cases[] = {
      {"text centred on the point, one above it", {400, 100}, {40, 13}, 0, {378, 99, 423, 117}},
      {"mode 1 is a text mode too", {400, 100}, {40, 13}, 1, {378, 99, 423, 117}},
      {"near the left edge it starts at 0", {10, 50}, {40, 13}, 0, {0, 49, 45, 67}},
      {"near the right edge it ends at the edge", {790, 50}, {40, 13}, 0, {755, 49, 800, 67}},
      {"a picture is 48 x 48 at the point", {100, 200}, {0, 0}, 101, {100, 200, 148, 248}},
      {"a picture near the right edge moves left", {780, 20}, {0, 0}, 501, {752, 20, 800, 68}},
  };
  for (const Case& c : cases) {
    // The last argument is the screen width. The 40 x 13 text gives a 45 x 18 window: at x 400 it
    // starts at 400 - 22 = 378. At x 10 that would be -12, so it starts at 0; at x 790 it would
    // end at 813, so it is moved back to 755. The picture at 780 would end at 828 and moves to
    // 752.
    const RECT r = PlaceTipWindow(c.point, c.text, c.mode, 800);
    EXPECT_EQ(r.left, c.expected.left) << c.what;
    EXPECT_EQ(r.top, c.expected.top) << c.what;
    EXPECT_EQ(r.right, c.expected.right) << c.what;
    EXPECT_EQ(r.bottom, c.expected.bottom) << c.what;
  }
}

TEST(TipWindowText, KeepsAtMost127BytesAndNeverSplitsACharacter) {
  char buffer[kTipTextSize];
  // 200 bytes go in and 127 stay, followed by the terminator.
  CopyTipText(buffer, std::string(200, 'a').c_str());
  EXPECT_EQ(std::string(buffer), std::string(127, 'a'));
  // 126 ASCII bytes and then a two-byte character: byte 127 would split it.
  const std::string split = std::string(126, 'b') + "\xC3\xA9" + "c";
  CopyTipText(buffer, split.c_str());
  EXPECT_EQ(std::string(buffer), std::string(126, 'b'));
  // A null text must empty the buffer and not leave the text of the call before in it.
  CopyTipText(buffer, nullptr);
  EXPECT_STREQ(buffer, "");
}

TEST(ButtonTipText, TheTableAndAnUnknownId) {
  // Two ids share the name "Preview", so the table cannot be searched backwards from text to id.
  // The last row is an id without a name, which must give an empty string.
  const std::pair<UINT, const char*> table[] = {
      {120, "Razor"},           {121, "Change Speed"},       {32923, "Zoom In"},
      {32924, "Zoom Out"},      {32925, "Gap Tool"},         {32927, "Intermediate Movie"},
      {32928, "Apply Filters"}, {32952, "Single Frame"},     {32953, "Preview"},
      {33021, "Preview"},       {32984, "Player"},           {32996, "Help"},
      {33028, "Make Movie"},    {33038, "Collect"},          {33067, "New Timeline"},
      {33068, "Open Timeline"}, {33069, "Open Gallery"},     {33071, "New Gallery"},
      {33087, "Create Clip Index"}, {33089, "Zoom In/Out"},  {33091, "Lock/Unlock Track"},
      {33092, "Split/Rejoin A/V"},  {57603, "Save"},         {57607, "Print Gallery"},
      {57634, "Copy"},          {57635, "Cut"},              {57637, "Paste"},
      {4711, ""},
  };
  char buffer[kTipTextSize];
  for (const auto& [id, text] : table) {
    // The buffer is filled without a terminator, so each text, the empty one included, has to be
    // written in full by the call and cannot be left over from the row before.
    std::memset(buffer, 'x', sizeof buffer);
    GetButtonTipText(id, buffer);
    EXPECT_STREQ(buffer, text) << id;
  }
}

class ToolTipsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // The clock becomes manual before any test starts the shell, so the toolbar's timer ticks only
    // when a test advances it.
    clocktest::UseManualClock(true);
  }
  void TearDown() override {
    clocktest::UseManualClock(false);
    ShellTest::TearDown();
  }
  // Qt's events are processed first so that the activation takes effect, then the framework's
  // messages are pumped. The hover test checks that the window really is active.
  CMainFrame& StartActive() {
    CMainFrame& frame = Start();
    frame.GetWidget()->activateWindow();
    QApplication::processEvents();
    PumpWaitingMessages();
    return frame;
  }
  // The result is in the toolbar's client coordinates; a caller that sets the cursor converts it
  // to the screen first.
  static POINT ButtonCentre(CMyToolBar& bar, int index) {
    RECT r;
    bar.GetItemRect(index, &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  static RECT TipRect(CMyToolBar& bar) {
    RECT r{};
    bar.TipWindow()->GetWindowRect(&r);
    return r;
  }
  // The separator after the first six buttons.
  static constexpr int kSeparator = 6;
};

TEST_F(ToolTipsTest, HoverShowsPromptAndTipAndLeavingBringsBackReady) {
  CMainFrame& frame = StartActive();
  ASSERT_EQ(QApplication::activeWindow(), frame.GetWidget());
  CMyToolBar& bar = frame.ToolBar();
  ASSERT_NE(bar.TipWindow(), nullptr);
  // An id of 0 marks a separator; this guards the index the test relies on further down.
  ASSERT_EQ(bar.GetItemID(kSeparator), 0u);

  user_.MouseMove(&bar, ButtonCentre(bar, 0));
  EXPECT_EQ(frame.StatusBar().GetPaneText(0), "New Timeline");
  EXPECT_NE(bar.RunningTimer(), 0u) << "the leave timer runs";
  ASSERT_TRUE(bar.TipWindow()->IsWindowVisible()) << "the first hover shows the tip at once";
  RECT button, barRect;
  bar.GetItemRect(0, &button);
  bar.GetWindowRect(&barRect);
  RECT tip = TipRect(bar);
  EXPECT_EQ(tip.top, barRect.bottom - 1) << "just under the toolbar";
  // The tip is centred on the button's left edge and held on the screen: a tip 45 wide at x 8
  // would start at 8 - 22 = -14 and is moved to 0.
  EXPECT_EQ(tip.left, std::max<LONG>(0, barRect.left + button.left - (tip.right - tip.left) / 2));
  EXPECT_STREQ(bar.TipWindow()->Text(), "New Timeline");

  // Its pixels: a pale-yellow inside and dark text pixels near the top left.
  bar.TipWindow()->UpdateWindow();
  const QImage* image = bar.TipWindow()->BackingImage();
  ASSERT_FALSE(image->isNull());
  // The point lies three pixels in from the lower right corner, clear of the border and of the
  // text.
  EXPECT_EQ(QColor(image->pixel(image->width() - 3, image->height() - 3)), QColor(255, 255, 128));
  // value() is the largest of the three colour components, so below 100 means dark in all of them;
  // the yellow background has 255.
  bool text = false;
  for (int y = 2; y < image->height() - 2 && !text; ++y)
    for (int x = 2; x < image->width() - 2 && !text; ++x) text = QColor(image->pixel(x, y)).value() < 100;
  EXPECT_TRUE(text);

  // Within the same button: the prompt again, the tip stays where it is.
  POINT inside = ButtonCentre(bar, 0);
  inside.x += 2;
  user_.MouseMove(&bar, inside);
  EXPECT_EQ(TipRect(bar).left, tip.left);
  EXPECT_STREQ(bar.TipWindow()->Text(), "New Timeline");

  // The next button changes the tip at once.
  user_.MouseMove(&bar, ButtonCentre(bar, 1));
  EXPECT_EQ(frame.StatusBar().GetPaneText(0), "New Gallery");
  EXPECT_STREQ(bar.TipWindow()->Text(), "New Gallery");
  EXPECT_EQ(bar.CurrentButton(), 1);

  // A separator is off the buttons: the next tick restores the idle prompt.
  POINT sep = ButtonCentre(bar, kSeparator);
  bar.ClientToScreen(&sep);
  // Only the cursor is moved and no mouse message is sent to the toolbar, so the timer has to
  // notice that the pointer has left the button.
  SetCursorPos(sep.x, sep.y);
  // Advancing the clock makes the tick due, and pumping the messages delivers it.
  clocktest::Advance(10);
  PumpWaitingMessages();
  EXPECT_EQ(frame.StatusBar().GetPaneText(0), "Ready");
  EXPECT_FALSE(bar.TipWindow()->IsWindowVisible());
  EXPECT_EQ(bar.RunningTimer(), 0u);
  // The same tick hides the tip, stops the timer and sets the current button to -1, so the next
  // hover starts afresh.
  EXPECT_EQ(bar.CurrentButton(), -1);
}

TEST_F(ToolTipsTest, WithTipsOffOnlyThePaneShowsTheName) {
  CMainFrame& frame = StartActive();
  // The accessor returns a reference, so this assignment turns the tips off in the frame itself.
  frame.ToolTipSwitch() = 0;
  CMyToolBar& bar = frame.ToolBar();
  user_.MouseMove(&bar, ButtonCentre(bar, 2));
  EXPECT_EQ(frame.StatusBar().GetPaneText(0), "Open Timeline");
  EXPECT_EQ(bar.RunningTimer(), 0u);
  EXPECT_FALSE(bar.TipWindow()->IsWindowVisible());
  POINT sep = ButtonCentre(bar, kSeparator);
  bar.ClientToScreen(&sep);
  SetCursorPos(sep.x, sep.y);
  // Even after 50 ms the name stays: with tips off no leave timer was started, unlike in the hover
  // test, where 10 ms are enough.
  clocktest::Advance(50);
  PumpWaitingMessages();
  EXPECT_EQ(frame.StatusBar().GetPaneText(0), "Open Timeline") << "no timer: nothing restores the prompt";
}

TEST_F(ToolTipsTest, TheTimelineHooksReachTheToolbarsTipWindow) {
  CMainFrame& frame = StartActive();
  const TimelineDrawHooks& hooks = DrawHooks();
  ASSERT_NE(hooks.showTipWindow, nullptr);
  // The tip is centred on x 5, so its left edge would fall below 0. The hook returns the corrected
  // position, and the top lies one above the point, at 299.
  const POINT corrected = hooks.showTipWindow(POINT{5, 300}, "00:00:01:00", 0);
  EXPECT_EQ(corrected.x, 0) << "moved onto the screen";
  EXPECT_TRUE(hooks.tipWindowVisible());
  const RECT r = hooks.tipWindowScreenRect();
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 299);
  EXPECT_NE(hooks.tipWindowFont(), HFONT{0});
  hooks.hideTipWindow();
  // The toolbar's own window is asked here, which shows that the hooks drive that window and not
  // another one.
  EXPECT_FALSE(frame.ToolBar().TipWindow()->IsWindowVisible());
}

}  // namespace
