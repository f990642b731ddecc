// The Insert Clip Options question: which ways are offered, and the code it answers.
#include <gtest/gtest.h>

#include <vector>

#include "platform/framework/messages.h"
#include "platform/gdi/resources.h"
#include "platform/win/string_table.h"
#include "tests/support/scripted_user.h"
#include "timeline/draw/view_hooks.h"
#include "timeline/ui/insert_clip_options_dlg.h"

namespace {

// Opens the insert options dialog under different flags and checks which choices are enabled, what
// it shows and which code it returns. EnabledWays tests the dialog class directly, collecting ids
// in the order of this list, so expected vectors must follow that order too. The second test goes
// through the chooseInsertOption hook, the route by which a view asks the question.
const std::vector<int> kVisible = {419, 417, 416, 162, 163, 164, 414, 415};

struct Flags {
  WORD paste, mode, trim, speed, shiftEarlier;
};

// The enabled visible ways of the dialog opened with the flags; answered with OK.
std::vector<int> EnabledWays(const Flags& f, std::string* caption) {
  ScriptedUser user;
  std::vector<int> enabled;
  user.OnDialog(kInsertClipOptionsTemplate, [&](CDialog& dlg) {
    for (int id : kVisible) {
      if (dlg.GetDlgItem(id)->IsWindowEnabled()) enabled.push_back(id);
    }
    *caption = dlg.GetWindowText();
    dlg.SendMessage(WM_COMMAND, IDOK, 0);
  });
  CInsertClipOptDlg dlg;
  dlg.pasteFlag = f.paste;
  dlg.pasteMode = f.mode;
  dlg.trimAllowed = f.trim;
  dlg.speedAllowed = f.speed;
  dlg.shiftEarlierAllowed = f.shiftEarlier;
  // DoModal runs the scripted handler, which reads the controls and sends OK itself, so the
  // enabled list and the caption are filled before this returns.
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.result, 9) << "OK at once inserts a time gap";
  return enabled;
}

TEST(InsertClipOptions, TheWaysOfferedFollowThePasteAndThePermissions) {
  std::string caption;
  // A paste offers only three ways even with trimming, speed and earlier shifting all permitted;
  // the same permissions without the paste flag enable all eight below.
  EXPECT_EQ(EnabledWays({1, 2, 1, 1, 1}, &caption), (std::vector<int>{419, 417, 163}));
  EXPECT_EQ(caption, "Paste Clip Option");
  EXPECT_EQ(EnabledWays({0, 0, 0, 0, 0}, &caption), (std::vector<int>{419, 417, 414}));
  EXPECT_EQ(caption, "Insert Clip Options");
  EXPECT_EQ(EnabledWays({0, 0, 1, 1, 1}, &caption), kVisible);
}

TEST(InsertClipOptions, TheCheckedWayIsTheAnswerAndCancelPlacesNothing) {
  InstallInsertClipOptionsHook();
  ScriptedUser user;
  std::string explanation;
  user.OnDialog(kInsertClipOptionsTemplate, [&](CDialog& dlg) {
    dlg.CheckRadioButton(162, 419, 163);
    // The click notification is sent explicitly after the check is set, and the explanation is
    // read only after it.
    dlg.SendMessage(WM_COMMAND, MakeCommandParam(163, BN_CLICKED), reinterpret_cast<LPARAM>(dlg.GetDlgItem(163)));
    explanation = dlg.GetDlgItem(426)->GetWindowText();
    // The chosen way's picture shows at the hidden frame's corner.
    dlg.UpdateWindow();
    RECT f;
    dlg.GetDlgItem(420)->GetWindowRect(&f);
    dlg.ScreenToClient(&f);
    ResourceImage picture;
    ASSERT_TRUE(FindProgramImage(ResourceType::Bitmap, 332, nullptr, &picture));
    // The same offset, 40 across and 20 down, is used in the frame and in the bitmap, so equal
    // pixels show the picture drawn unscaled at that corner.
    EXPECT_EQ(dlg.BackingImage()->pixel(f.left + 40, f.top + 20), picture.image.pixel(40, 20));
    dlg.SendMessage(WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(DrawHooks().chooseInsertOption(nullptr, 0, 0, 1, 1, 1), 1) << "Trim Out Point";
  EXPECT_EQ(explanation, LoadStringText(135));
  // Each opening needs its own script; this one cancels, and -1 stays distinct from the codes of
  // the ways.
  user.OnDialog(kInsertClipOptionsTemplate, [](CDialog& dlg) { dlg.SendMessage(WM_COMMAND, IDCANCEL, 0); });
  EXPECT_EQ(DrawHooks().chooseInsertOption(nullptr, 0, 0, 1, 1, 1), -1);
  // The hook table is shared by the whole program, so the entry is cleared before other tests run.
  DrawHooks().chooseInsertOption = nullptr;
}

}  // namespace
