// The track dialogs: the number of new tracks and the audio-row mode of a track.
#include "timeline/ui/track_dialogs.h"

#include <gtest/gtest.h>

#include "platform/framework/controls.h"
#include "platform/framework/special_controls.h"
#include "tests/support/scripted_user.h"

namespace {

// Runs the track dialogs modally with scripted input and reads the result from their public
// members after DoModal returns. The add dialog is checked for its spin button, its accepted range
// and the limit on the total; the two options dialogs for how a mode maps to radio buttons and
// back.
TEST(AddTrackDialog, CountSpinRangeAndTheHundredTrackLimit) {
  {
    ScriptedUser user;
    user.ExpectBox("Please enter an integer between 1 and 100.");
    user.ExpectBox("Please enter an integer between 1 and 100.");
    user.OnDialog(kAddTrackTemplate, [](CDialog& dlg) {
      // The spin control reports through registered messages, so their numbers have to be fetched
      // by name at run time.
      const UINT down = AfxRegisterVBXEvent("SPINDOWN");
      const UINT up = AfxRegisterVBXEvent("SPINUP");
      dlg.SendMessage(down, 390, 0);
      EXPECT_EQ(dlg.GetDlgItemText(221), "1");  // stops at 1
      // 0 and 101 lie just outside the range. Each brings up a message box and the dialog stays
      // open, so the same script can go on.
      TypeText(dlg, 221, "0");
      dlg.SendMessage(WM_COMMAND, IDOK, 0);
      TypeText(dlg, 221, "101");
      dlg.SendMessage(WM_COMMAND, IDOK, 0);
      TypeText(dlg, 221, "4");
      dlg.SendMessage(up, 390, 0);
      EXPECT_EQ(dlg.GetDlgItemText(221), "5");
      dynamic_cast<CComboBox*>(dlg.GetDlgItem(140))->SetCurSel(1);
      dlg.SendMessage(WM_COMMAND, IDOK, 0);
    });
    CAddTrackDlg dlg;
    dlg.existingTracks = 9;
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.count, 5);
    EXPECT_EQ(dlg.type, 1);
  }
  {
    ScriptedUser user;
    user.ExpectBox("Total Tracks Can NOT more than 100");
    user.OnDialog(kAddTrackTemplate, [](CDialog& dlg) {
      TypeText(dlg, 221, "3");
      dlg.SendMessage(WM_COMMAND, IDOK, 0);
    });
    CAddTrackDlg dlg;
    // 98 + 3 exceeds 100. The dialog still closes with OK, but reports a count of 0, which callers
    // have to treat as nothing to add.
    dlg.existingTracks = 98;
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.count, 0);
    EXPECT_EQ(dlg.type, 0);
  }
}

// Video modes 0 to 3 belong to buttons 194 to 197, so clicking 197 gives 3. Audio modes start at 1
// with button 214, and mode 0 checks none.
TEST(TrackOptionsDialogs, ShowTheModeAndTakeTheClickedOne) {
  struct Case {
    bool video;
    WORD mode;
    int checkedAtStart;  // 0: none
    int click;           // 0: OK at once
    WORD after;
  };
  const Case cases[] = {
      {true, 2, 196, 0, 2},   {true, 2, 196, 194, 0}, {true, 0, 194, 197, 3},
      {false, 0, 0, 0, 0},    {false, 3, 216, 214, 1},
  };
  for (const Case& c : cases) {
    ScriptedUser user;
    const int ids[] = {194, 195, 196, 197, 214, 215, 216};
    user.OnDialog(c.video ? kVideoTrackOptionsTemplate : kAudioTrackOptionsTemplate, [&](CDialog& dlg) {
      for (int id : ids) {
        // The list holds the buttons of both dialogs, so those the open one lacks are skipped.
        if (dlg.GetDlgItem(id) == nullptr) continue;
        EXPECT_EQ(dlg.IsDlgButtonChecked(id) != 0, id == c.checkedAtStart) << id;
      }
      if (c.click != 0) ClickButton(dlg, c.click);
      dlg.PostMessage(WM_COMMAND, IDOK, 0);  // after the click's notification
    });
    WORD after = 0;
    if (c.video) {
      CVideoTrackOptDlg dlg;
      dlg.mode = c.mode;
      EXPECT_EQ(dlg.DoModal(), IDOK);
      after = dlg.mode;
    } else {
      CAudioTrackOptDlg dlg;
      dlg.mode = c.mode;
      EXPECT_EQ(dlg.DoModal(), IDOK);
      after = dlg.mode;
    }
    EXPECT_EQ(after, c.after) << c.video << " " << c.mode << " click " << c.click;
  }
}

}  // namespace
