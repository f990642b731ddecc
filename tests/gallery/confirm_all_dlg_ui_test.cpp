/*
 * Runs the confirmation dialog for its delete and save questions and checks what the user sees and
 * what the caller gets back. A scripted user is registered before the modal call; its handler
 * inspects the open dialog and then presses a button or a key, which ends that call. The result
 * and the message are read from the dialog object afterwards.
 */
#include "gallery/confirm_all_dlg.h"

#include <gtest/gtest.h>

#include "platform/framework/messages.h"
#include "tests/support/scripted_user.h"

namespace {

TEST(ConfirmAllDlg, QuestionsButtonsAndResults) {
  struct Case {
    const char* what;
    WORD mode;
    WORD items;
    int press;  // a button id, or 0 for ESC
    bool yesToAllEnabled;
    WORD result;
    const char* text;
    const char* caption;
  };
  // The buttons give 0 for Yes, 1 for Yes to All, 2 for No and 3 for Cancel. ESC must give 3 as
  // well, never a consent. Yes to All is disabled when one clip is to be deleted, but enabled for
  // a save question with a count of 0.
  const Case cases[] = {
      {"delete one", CConfirmAllDlg::kDeleteQuestion, 1, kConfirmAllYes, false, 0, "Delete Clip: sun.bmp ?",
       "Confirm Deleting Files From Gallery"},
      {"delete three", CConfirmAllDlg::kDeleteQuestion, 3, kConfirmAllYesToAll, true, 1, "Delete Clip: sun.bmp ?",
       "Confirm Deleting Files From Gallery"},
      {"save, No", CConfirmAllDlg::kSaveQuestion, 0, kConfirmAllNo, true, 2,
       "Would you like to save the changes in the \"sun.bmp\" ?", nullptr},
      {"save, Cancel", CConfirmAllDlg::kSaveQuestion, 0, kConfirmAllCancel, true, 3,
       "Would you like to save the changes in the \"sun.bmp\" ?", nullptr},
      {"ESC", CConfirmAllDlg::kSaveQuestion, 0, 0, true, 3,
       "Would you like to save the changes in the \"sun.bmp\" ?", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedUser user;
    CConfirmAllDlg dlg;
    dlg.mode = c.mode;
    dlg.itemCount = c.items;
    dlg.name = "sun.bmp";
    user.OnDialog(kConfirmAllDialogTemplate, [&](CDialog& d) {
      EXPECT_EQ(d.GetDlgItemText(kConfirmAllText), c.text);
      EXPECT_EQ(d.GetDlgItem(kConfirmAllYesToAll)->IsWindowEnabled() != FALSE, c.yesToAllEnabled);
      // A null caption means that the case does not check it.
      if (c.caption != nullptr) {
        EXPECT_EQ(d.GetWindowText(), c.caption);
      }
      RECT r;
      d.GetWindowRect(&r);
      EXPECT_EQ(r.left, 100);
      EXPECT_EQ(r.top, 150);
      if (c.press != 0) {
        ClickButton(d, c.press);
      } else {
        PressKey(d, VK_ESCAPE);
      }
    });
    dlg.DoModal();
    EXPECT_EQ(dlg.result, c.result);
    EXPECT_EQ(dlg.message, c.text);
  }
}

}  // namespace
