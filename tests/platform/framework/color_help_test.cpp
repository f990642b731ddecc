// The colour dialog's colours and custom colours, and the help requests.
#include <gtest/gtest.h>

#include <QTextBrowser>

#include "platform/framework/application.h"
#include "platform/framework/color_dialog.h"
#include "platform/framework/help.h"
#include "tests/support/scripted_user.h"

namespace {

// The scripted user answers two modal runs in turn: the OnColorDialog step takes the first and
// ChooseColor the second. Each run is recorded with the colours it opened with, so the second
// record shows what the first run left behind.
TEST(ColorDialog, InitialAndCustomColoursReachItAndOkKeepsAChangedOne) {
  COLORREF* saved = CColorDialog::GetSavedCustomColors();
  // The saved colours outlive a dialog, so slot 3 is remembered here and put back at the end.
  // Otherwise the changed colour would reach later tests in the same process.
  const COLORREF before = saved[3];
  {
    ScriptedUser user;
    user.OnColorDialog([](CColorDialog& d) {
      d.CustomColors()[3] = RGB(10, 20, 30);
      d.Choose(RGB(1, 2, 3));
    });
    user.ChooseColor(RGB(4, 5, 6));
    CColorDialog first(RGB(200, 100, 50), CC_RGBINIT | CC_FULLOPEN);
    EXPECT_EQ(first.DoModal(), IDOK);
    EXPECT_EQ(first.GetColor(), RGB(1, 2, 3));
    // Without CC_RGBINIT the dialog opens on black.
    CColorDialog second(RGB(200, 100, 50), 0);
    EXPECT_EQ(second.DoModal(), IDOK);
    EXPECT_EQ(second.GetColor(), RGB(4, 5, 6));
    ASSERT_EQ(user.colorDialogs().size(), 2u);
    EXPECT_EQ(user.colorDialogs()[0].initial, RGB(200, 100, 50));
    // The record is taken on opening: slot 3 still has its old value although the step overwrote
    // it during this very run.
    EXPECT_EQ(user.colorDialogs()[0].custom[3], before);
    EXPECT_EQ(user.colorDialogs()[1].initial, RGB(0, 0, 0));
    EXPECT_EQ(user.colorDialogs()[1].custom[3], RGB(10, 20, 30)) << "the changed custom colour is kept";
  }
  EXPECT_EQ(saved[3], RGB(10, 20, 30));
  saved[3] = before;
}

// The step edits a custom colour before it cancels, so the last check shows that such an edit
// reaches the saved array only through OK.
TEST(ColorDialog, CancelChangesNothing) {
  COLORREF* saved = CColorDialog::GetSavedCustomColors();
  const COLORREF before = saved[0];
  ScriptedUser user;
  user.OnColorDialog([](CColorDialog& d) {
    d.CustomColors()[0] = RGB(9, 9, 9);
    d.Cancel();
  });
  CColorDialog dlg(RGB(7, 7, 7), CC_RGBINIT);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.GetColor(), RGB(7, 7, 7));
  EXPECT_EQ(saved[0], before);
}

TEST(Help, EachCommandFormIsRecorded) {
  ScriptedUser user;
  CWinApp* app = AfxGetApp();
  ASSERT_TRUE(WinHelp(nullptr, "qnwin.hlp>secwin", HELP_CONTEXT, 500));
  ASSERT_TRUE(WinHelp(nullptr, "qnwin.hlp", HELP_CONTENTS, 0));
  ASSERT_TRUE(WinHelp(nullptr, "qnwin.hlp", HELP_HELPONHELP, 0));
  // For HELP_PARTIALKEY the data is the address of a keyword, hence the cast. An empty keyword is
  // a valid request too.
  ASSERT_TRUE(WinHelp(nullptr, "qnwin.hlp", HELP_PARTIALKEY, reinterpret_cast<HelpData>("")));
  ASSERT_TRUE(WinHelp(nullptr, "qnwin.hlp", HELP_PARTIALKEY, reinterpret_cast<HelpData>("timeline")));
  ASSERT_TRUE(WinHelp(nullptr, "qnwin.hlp", HELP_QUIT, 0));
  // An unknown command is refused and leaves no record, so seven calls give six entries.
  EXPECT_FALSE(WinHelp(nullptr, "qnwin.hlp", 0x7777, 0));
  ASSERT_EQ(user.helpCalls().size(), 6u);
  const auto& c = user.helpCalls();
  EXPECT_EQ(c[0].file, "qnwin.hlp>secwin");
  EXPECT_EQ(c[0].command, HELP_CONTEXT);
  EXPECT_EQ(c[0].data, 500u);
  EXPECT_EQ(c[1].command, HELP_CONTENTS);
  EXPECT_EQ(c[2].command, HELP_HELPONHELP);
  EXPECT_EQ(c[3].command, HELP_PARTIALKEY);
  EXPECT_EQ(c[3].keyword, "");
  EXPECT_EQ(c[4].keyword, "timeline");
  EXPECT_EQ(c[5].command, HELP_QUIT);
  // Without a running application a local one is made. Its WinHelp takes only the data and the
  // command and supplies the help file's name itself.
  if (app == nullptr) {
    CWinApp local("test");
    local.WinHelp(32, HELP_CONTEXT);
    ASSERT_EQ(user.helpCalls().size(), 7u);
    EXPECT_EQ(user.helpCalls().back().file, "qnwin.hlp");
    EXPECT_EQ(user.helpCalls().back().data, 32u);
  }
}

TEST(Help, PagesOfTheRequests) {
  EXPECT_EQ(HelpPageFor(HELP_CONTENTS, 0), "contents.html");
  EXPECT_EQ(HelpPageFor(HELP_HELPONHELP, 0), "helponhelp.html");
  EXPECT_EQ(HelpPageFor(HELP_CONTEXT, 424242), "contents.html") << "a context without a page";
  EXPECT_EQ(HelpPageFor(HELP_QUIT, 0), "");
}

TEST(Help, TheWindowShowsThePagesAndQuitCloses) {
  // The replaced service is kept and put back at the end, so that other tests find their own
  // again.
  HelpService* previous = SetHelpService(nullptr);
  InstallHelpWindowService();
  WinHelp(nullptr, "qnwin.hlp", HELP_HELPONHELP, 0);
  QTextBrowser* b = HelpWindowBrowser();
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->toPlainText().contains("How to use Help"));
  WinHelp(nullptr, "qnwin.hlp>secwin", HELP_CONTEXT, 424242);
  EXPECT_TRUE(b->toPlainText().contains("qnwin Help")) << "the contents";
  // A page to go back to shows that the second request reused the open browser.
  EXPECT_TRUE(b->isBackwardAvailable());
  SetHelpContentsProvider([] { return std::string("<html><body>Our own contents</body></html>"); });
  WinHelp(nullptr, "qnwin.hlp", HELP_CONTENTS, 0);
  EXPECT_TRUE(b->toPlainText().contains("Our own contents"));
  // The provider stays set until it is replaced, so it is cleared before the next test.
  SetHelpContentsProvider(nullptr);
  // Quitting takes the browser away, so b must not be used after this call.
  WinHelp(nullptr, "qnwin.hlp", HELP_QUIT, 0);
  EXPECT_EQ(HelpWindowBrowser(), nullptr);
  SetHelpService(previous);
}

}  // namespace
