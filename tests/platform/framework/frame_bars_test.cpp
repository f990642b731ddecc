// The control bars in the MDI program of the frame tests: the toolbar's buttons follow the
// command route in the idle step, its clicks reach the routed handler only while enabled, and the
// bars take their places in the frame's layout.
#include <gtest/gtest.h>

#include "platform/framework/toolbar.h"
#include "tests/platform/framework/frame_fixtures.h"
#include "tests/support/scripted_user.h"

namespace frametest {
namespace {

class FrameBarsTest : public FrameTest {
 protected:
  // The base class has to run first, since it creates the main frame that becomes the bar's
  // parent. The new layout then gives the bar its place.
  void SetUp() override {
    FrameTest::SetUp();
    ASSERT_TRUE(bar.Create(main));
    // The 0 is a separator that takes a position of its own, so kEditCmd is button 0 and kQuietCmd
    // is button 2.
    const UINT ids[] = {kEditCmd, 0, kQuietCmd};
    ASSERT_TRUE(bar.SetButtons(ids, 3));
    main->RecalcLayout();
    PumpWaitingMessages();
  }
  // The bar's window goes before the base class destroys its parent frame.
  void TearDown() override {
    bar.DestroyWindow();
    FrameTest::TearDown();
  }
  CToolBar bar;
};

TEST_F(FrameBarsTest, ButtonsFollowTheRouteAndClicksRunOnlyWhileEnabled) {
  // The values index the targets array below and follow its order. kNone maps to the null entry.
  enum Level { kNone, kView, kDoc, kChild, kMain, kApp };
  struct Case {
    const char* name;
    Level handler;
    Level update;  // an update handler that disables the command
    bool wantEnabled;
  };
  const Case cases[] = {
      {"view", kView, kNone, true},
      {"document", kDoc, kNone, true},
      {"main frame", kMain, kNone, true},
      {"application", kApp, kNone, true},
      {"nobody", kNone, kNone, false},
      {"view, disabled by the child frame", kView, kChild, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CDocument* doc = Gallery()->OpenDocumentFile(nullptr);
    ASSERT_NE(doc, nullptr);
    PumpWaitingMessages();
    CCmdTarget* targets[] = {nullptr, ViewOf(doc), doc, FrameOf(doc), main, app};
    int runs = 0;
    if (c.handler != kNone) targets[c.handler]->MapCommand(kEditCmd, [&runs] { ++runs; });
    // In the last case the view handles the command but the child frame's update handler disables
    // it, so a handler alone does not decide the button's state.
    if (c.update != kNone) targets[c.update]->MapUpdateCommandUI(kEditCmd, [](CCmdUI* ui) { ui->Enable(FALSE); });

    frameworktest::RunIdleStep();
    EXPECT_EQ((bar.GetButtonStyle(0) & TBBS_DISABLED) == 0, c.wantEnabled);
    // Even a button left enabled runs nothing while the command is disabled.
    bar.SetButtonStyle(0, TBBS_BUTTON);
    // The click itself succeeds even when the command is disabled. Whether the handler ran shows
    // in runs after the queue is pumped.
    EXPECT_TRUE(ClickToolbarButton(bar, kEditCmd));
    PumpWaitingMessages();
    EXPECT_EQ(runs, c.wantEnabled ? 1 : 0);

    // The frame and the application outlive the case, so a handler left there would keep a
    // reference to the dead runs and serve the next case. The casts give the list one element
    // type.
    for (CCmdTarget* t : {static_cast<CCmdTarget*>(main), static_cast<CCmdTarget*>(app)}) {
      t->MapCommand(kEditCmd, nullptr);
      t->MapUpdateCommandUI(kEditCmd, nullptr);
    }
    doc->OnCloseDocument();
    PumpWaitingMessages();
  }
}

TEST_F(FrameBarsTest, BarsTakeTheEdgesOfTheFrame) {
  RECT frameClient, toolbar, status;
  main->GetClientRect(&frameClient);
  bar.GetWindowRect(&toolbar);
  main->status.GetWindowRect(&status);
  // GetWindowRect gives screen coordinates, which must be brought into the frame's client area
  // before comparing.
  main->ScreenToClient(&toolbar);
  main->ScreenToClient(&status);
  EXPECT_EQ(toolbar.top, 0);
  EXPECT_EQ(toolbar.right - toolbar.left, frameClient.right);
  EXPECT_EQ(status.bottom, frameClient.bottom);
  EXPECT_EQ(main->status.GetPaneText(0), "Ready");
}

TEST_F(FrameBarsTest, APressShowsTheCommandsPromptInTheMessageBar) {
  RECT r;
  bar.GetItemRect(0, &r);
  // Three pixels in from the corner lands inside the button. The pane then shows the part of the
  // command's string before the line break, and the release brings back "Ready".
  bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(r.left + 3, r.top + 3));
  EXPECT_EQ(main->status.GetPaneText(0), "Act on the clip");
  bar.SendMessage(WM_LBUTTONUP, 0, MakePointParam(r.left + 3, r.top + 3));
  EXPECT_EQ(main->status.GetPaneText(0), "Ready");
  int quiet = 0;
  app->MapCommand(kQuietCmd, [&quiet] { ++quiet; });
  // Button 2 becomes enabled in the idle step, now that kQuietCmd has a handler. Without it the
  // press would not be held.
  frameworktest::RunIdleStep();
  bar.GetItemRect(2, &r);
  bar.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakePointParam(r.left + 3, r.top + 3));
  // Proves that the press was taken, so the empty pane comes from the absent prompt and not from
  // an ignored press.
  ASSERT_TRUE(bar.IsButtonHeld());
  EXPECT_EQ(main->status.GetPaneText(0), "") << "a command without a prompt";
  bar.SendMessage(WM_LBUTTONUP, 0, MakePointParam(r.left + 3, r.top + 3));
  PumpWaitingMessages();
  EXPECT_EQ(quiet, 1);
  // The handler refers to a local variable, so it is removed before that goes out of scope.
  app->MapCommand(kQuietCmd, nullptr);
}

}  // namespace
}  // namespace frametest
