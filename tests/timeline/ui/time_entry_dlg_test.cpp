// The time entry dialogs: the row arithmetic, the spins, and what OK accepts.
#include "timeline/ui/time_entry_dlg.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/framework/special_controls.h"
#include "tests/support/scripted_user.h"

namespace {

// The arguments run from hours down to frames, but the units are stored the other way round: index
// 0 is frames and 3 is hours. The spin functions take the same index as their unit.
TimeRow Row(int h, int m, int s, int f) {
  TimeRow r;
  r.units[0] = static_cast<std::int16_t>(f);
  r.units[1] = static_cast<std::int16_t>(s);
  r.units[2] = static_cast<std::int16_t>(m);
  r.units[3] = static_cast<std::int16_t>(h);
  return r;
}

std::string Text(const TimeRow& r) {
  return std::to_string(r.units[3]) + ":" + std::to_string(r.units[2]) + ":" + std::to_string(r.units[1]) + ":" +
         std::to_string(r.units[0]);
}

// Frames are turned into milliseconds and rounded down: 1 s and 1 frame at 24 fps is 1000 + 41.67,
// which gives 1041. A rate of 0 must not be divided by, and the 5 frames then count as nothing.
TEST(TimeRow, MillisecondsAtTheFrameRate) {
  struct Case {
    TimeRow row;
    int rate;
    std::int32_t ms;
  };
  const Case cases[] = {{Row(0, 0, 1, 15), 30, 1500}, {Row(0, 0, 1, 12), 24, 1500}, {Row(0, 0, 1, 1), 24, 1041},
                        {Row(1, 2, 3, 0), 25, 3723000}, {Row(0, 0, 0, 5), 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(TimeRowMs(c.row, c.rate), c.ms) << Text(c.row) << " @" << c.rate;
}

// The limit is tested before an upward step, not after it. 10 s is already at 10000 and stays,
// while 9 s is below it and may gain a whole minute, ending at 1:09. A step down uses no limit, so
// those rows pass 0.
TEST(TimeRow, SpinsBorrowAndCarry) {
  struct Case {
    TimeRow before;
    int unit;
    bool up;
    std::int32_t limit;
    TimeRow after;
  };
  const Case cases[] = {
      {Row(0, 0, 0, 0), 0, false, 0, Row(0, 0, 0, 0)},         // frames down on zero: nothing
      {Row(0, 1, 0, 0), 0, false, 0, Row(0, 0, 59, 29)},       // borrows through seconds and minutes
      {Row(0, 1, 0, 0), 1, false, 0, Row(0, 0, 59, 0)},
      {Row(0, 0, 0, 7), 1, false, 0, Row(0, 0, 0, 7)},         // seconds and larger are zero
      {Row(1, 0, 0, 0), 2, false, 0, Row(0, 59, 0, 0)},
      {Row(0, 0, 0, 0), 3, false, 0, Row(0, 0, 0, 0)},         // hours stop at 0
      {Row(0, 0, 0, 29), 0, true, 100000, Row(0, 0, 1, 0)},    // frames carry at the rate
      {Row(0, 0, 59, 29), 0, true, 100000, Row(0, 1, 0, 0)},
      {Row(0, 59, 59, 0), 1, true, 10000000, Row(1, 0, 0, 0)},
      {Row(0, 0, 10, 0), 0, true, 10000, Row(0, 0, 10, 0)},    // at the limit: nothing
      {Row(0, 0, 9, 0), 2, true, 10000, Row(0, 1, 9, 0)},      // may pass it by one step
  };
  for (const Case& c : cases) {
    TimeRow r = c.before;
    if (c.up) {
      SpinTimeRowUp(r, c.unit, 30, c.limit);
    } else {
      // The rate decides what a borrowed second is worth: at 30 fps the frames go from 0 to 29.
      SpinTimeRowDown(r, c.unit, 30);
    }
    EXPECT_EQ(Text(r), Text(c.after)) << Text(c.before) << " unit " << c.unit << (c.up ? " up" : " down");
  }
}

void Type(CDialog& dlg, std::initializer_list<std::pair<int, const char*>> fields) {
  for (const auto& [id, text] : fields) TypeText(dlg, id, text);
}

// 61500 ms is 1 min 1 s and 500 ms, and at 30 fps that half second is 15 frames. The dialog must
// show this split and turn the typed 1 s 15 frames back into 1500.
TEST(GoToDialog, ShowsTheTimeAndTakesTheEnteredOne) {
  ScriptedUser user;
  std::string shown[4];
  std::string caption;
  user.OnDialog(kGoToTemplate, [&](CDialog& dlg) {
    caption = dlg.GetWindowText();
    const int ids[] = {311, 312, 313, 310};
    // Read before anything is typed, so these are the values the dialog filled in. The ids run
    // hours, minutes, seconds, frames.
    for (int i = 0; i < 4; ++i) shown[i] = dlg.GetDlgItemText(ids[i]);
    Type(dlg, {{311, "0"}, {312, "0"}, {313, "1"}, {310, "15"}});
    dlg.SendMessage(WM_COMMAND, IDOK, 0);
  });
  CGoToDlg dlg;
  dlg.frameRate = 30;
  dlg.upperLimit = 600000;
  dlg.time = 61500;  // 00:01:01:15
  dlg.moveFlag = 1;
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.time, 1500);
  EXPECT_EQ(caption, "Move Clip To");
  // Each field is padded to two digits.
  EXPECT_EQ(shown[0] + shown[1] + shown[2] + shown[3], "00010115");
}

TEST(GoToDialog, RefusesAPastTheLimitTimeAndABadField) {
  ScriptedUser user;
  user.ExpectBox("Time is Out of Range");
  user.ExpectBox("Please enter an integer between 0 and 59.");
  user.OnDialog(kGoToTemplate, [&](CDialog& dlg) {
    Type(dlg, {{313, "11"}});
    dlg.SendMessage(WM_COMMAND, IDOK, 0);  // 11 s > 10 s: stays open
    Type(dlg, {{313, "75"}});
    dlg.SendMessage(WM_COMMAND, IDOK, 0);  // refused by the range check
    Type(dlg, {{313, "9"}});
    // Spin up on seconds from 9 s, then down on frames: 9 s 29 f.
    const UINT up = AfxRegisterVBXEvent("SPINUP");
    const UINT down = AfxRegisterVBXEvent("SPINDOWN");
    // Control 394 is the seconds spin and 393 the frames spin. From 9 s the first gives 10 s, and
    // the second borrows from it.
    dlg.SendMessage(up, 394, 0);
    dlg.SendMessage(down, 393, 0);
    EXPECT_EQ(dlg.GetDlgItemText(313), "09");
    EXPECT_EQ(dlg.GetDlgItemText(310), "29");
    dlg.SendMessage(WM_COMMAND, IDOK, 0);
  });
  CGoToDlg dlg;
  dlg.frameRate = 30;
  dlg.upperLimit = 10000;
  ASSERT_EQ(dlg.DoModal(), IDOK);
  // 9 s is 9000 ms, and 29 frames at 30 fps are 966.67 ms, rounded down to 966.
  EXPECT_EQ(dlg.time, 9966);
}

// With In at 1 s, an Out of 1 s is refused because it must be later, not equal. An Out of 10 s and
// 1 frame is 10033 ms, past the 10000 ms length, while exactly 10 s is still allowed.
TEST(InOutTimeDialog, OkChecksInAndOut) {
  struct Case {
    const char* out[4];
    const char* refusal;  // null: accepted
  };
  // In 00:00:01:00, the clip 10 s long at 30 fps.
  const Case cases[] = {
      {{"0", "0", "1", "0"}, "Out Time must be greater than PlayIn"},
      {{"0", "0", "10", "1"}, "Out Time is Out of Range"},
      {{"0", "0", "10", "0"}, nullptr},
  };
  for (const Case& c : cases) {
    ScriptedUser user;
    if (c.refusal != nullptr) user.ExpectBox(c.refusal);
    user.OnDialog(kInOutTimeTemplate, [&](CDialog& dlg) {
      Type(dlg, {{337, c.out[0]}, {183, c.out[1]}, {185, c.out[2]}, {186, c.out[3]}});
      dlg.SendMessage(WM_COMMAND, IDOK, 0);
      // A refusal keeps the dialog open, so Cancel is what ends DoModal in those cases.
      if (c.refusal != nullptr) dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
    });
    CInOutTimeDlg dlg;
    dlg.frameRate = 30;
    dlg.inSeconds = 1;
    dlg.lengthSeconds = 10;
    dlg.length = 10000;
    EXPECT_EQ(dlg.DoModal(), c.refusal != nullptr ? IDCANCEL : IDOK) << c.out[2] << ":" << c.out[3];
    if (c.refusal == nullptr) {
      EXPECT_EQ(dlg.outSeconds, 10);
    }
  }
}

// Both values sit on their outer bounds, In at 0 and Out equal to the length. Nothing is typed, so
// OK must accept the values the dialog itself put into its fields.
TEST(InOutTimeDialog, InAtZeroAndOutAtTheLengthIsAccepted) {
  ScriptedUser user;
  user.OnDialog(kInOutTimeTemplate, [](CDialog& dlg) {
    EXPECT_EQ(dlg.GetDlgItemText(185), "05");
    dlg.SendMessage(WM_COMMAND, IDOK, 0);
  });
  CInOutTimeDlg dlg;
  dlg.frameRate = 24;
  dlg.outSeconds = 5;
  dlg.lengthSeconds = 5;
  dlg.length = 5000;
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

}  // namespace
