// The transition commands: a picked transition put on the selected FX clip through its set-up
// dialog, and the effect transition of Ctrl+5.
#include "timeline/ui/transition_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/effect_records.h"
#include "model/event_store.h"
#include "model/selected_clip.h"
#include "model/text_block.h"
#include "platform/framework/accelerators.h"
#include "platform/framework/controls.h"
#include "platform/framework/menu.h"
#include "platform/maker/fx/transition_dialogs.h"
#include "platform/maker/fx/transitions.h"
#include "platform/maker/ui/transition_pictures.h"
#include "render/apply_effects_dialog.h"
#include "tests/model/event_chain_check.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"
#include "tests/timeline/ui/command_fixture.h"
#include "timeline/draw/transitions.h"

namespace {

// Tests how a transition gets onto the selected FX clip and how failure leaves that clip alone.
// The fixture overlaps two video clips, lets RevalidateTransitions create the clip between them
// and selects it. The tests then go through the picker, call ChangeTransition directly, or open
// Apply Effects, with scripts answering the dialogs. They compare the clip's filter chain,
// transition id, picture and title. Whether the picture library is present is a global switch,
// which the fixture turns back on at the end.
std::vector<std::int16_t> Ids(const FilterNode* n) {
  std::vector<std::int16_t> out;
  for (; n != nullptr; n = n->next) out.push_back(n->id);
  return out;
}

// What Apply Effects asks when it is confirmed for a transition without a transparent effect.
constexpr const char* kNoTransparency = "The Selected Filters Do Not Generate Transparency";

// A bare record to hang behind the transition, as an effect of the clip would.
FilterNode* Node(std::int16_t id) {
  auto* n = new FilterNode;
  n->id = id;
  return n;
}

// A transition between a clip of track 1 and one of track 3, selected.
class TransitionCommandsTest : public CommandViewTest {
 protected:
  void SetUp() override {
    CommandViewTest::SetUp();
    OpenDocument("VXVA");
    Clip(1, 0, 4000);
    Clip(3, 2000, 6000);
    // The clips cover 0 to 4000 and 2000 to 6000, so they overlap from 2000 to 4000, and that
    // overlap gives the FX track its clip.
    ASSERT_EQ(RevalidateTransitions(view), 1);
    TimelineEvent* head = FindTrackHead(doc->eventList, 2);
    // The event following the track head is the first one on that track.
    fx = head->trackNext;
    ASSERT_EQ(fx->kind, kEventClipStart);
    SelectOnly(fx);
    // Building the document counts as a change, so the flag is cleared once everything is in
    // place.
    doc->SetModifiedFlag(FALSE);
  }
  void TearDown() override {
    // A test that switched the library off may have stopped before switching it on again.
    SetTransitionLibraryPresent(true);
    CommandViewTest::TearDown();
  }
  // Scripts the set-up dialog with 10 and 90 as begin and end. These values are typed on Cancel
  // too, so a cancelled run shows that they are dropped.
  static void ConfirmWipe(ScriptedUser& user, bool ok) {
    user.OnDialog(kWipeSetupTemplate, [ok](CDialog& dlg) {
      EXPECT_EQ(dlg.GetDlgItemText(kWipeFirstLabel), "From: V1");
      EXPECT_EQ(dlg.GetDlgItemText(kWipeFirstLabel + 1), "Transition: FX");
      EXPECT_EQ(dlg.GetDlgItemText(kWipeFirstLabel + 2), "To: V2");
      TypeText(dlg, kWipeBegin, "10");
      TypeText(dlg, kWipeEnd, "90");
      dlg.PostMessage(WM_COMMAND, ok ? IDOK : IDCANCEL, 0);
    });
  }

  TimelineEvent* fx = nullptr;
};

TEST_F(TransitionCommandsTest, APickedTransitionGoesOnTheClipWithItsPictureAndTexts) {
  fx->filterList->next = Node(1101);  // an effect after the transition record stays
  ScriptedUser user;
  // Each family has its own picker template, found by adding the family's number to the base.
  user.OnDialog(kTransitionPickerTemplate + static_cast<UINT>(TransitionFamily::kSimpleWipe), [](CDialog& dlg) {
    CListBox* list = dlg.GetListBox(kPickerList);
    // Finds the entry by the transition id in its item data, so neither list order nor wording
    // matters.
    for (int i = 0; i < list->GetCount(); ++i)
      if (list->GetItemData(i) == 103) list->Choose(i);
    dlg.PostMessage(WM_COMMAND, IDOK, 0);
  });
  ConfirmWipe(user, true);
  EXPECT_TRUE(Enabled(ID_TRANSITION_SIMPLE_WIPE));
  Send(ID_TRANSITION_SIMPLE_WIPE);
  EXPECT_EQ(fx->transitionId, 103);
  EXPECT_EQ(Ids(fx->filterList), (std::vector<std::int16_t>{103, 1101}));
  // The record carries two parameter blocks, first the begin and then the end, each with its typed
  // value in slot 1.
  const FilterParam* begin = fx->filterList->paramList;
  ASSERT_NE(begin, nullptr);
  ASSERT_NE(begin->next, nullptr);
  EXPECT_EQ(begin->shortValues[0], 1);
  EXPECT_EQ(begin->shortValues[1], 10);
  EXPECT_EQ(begin->next->shortValues[0], 1);
  EXPECT_EQ(begin->next->shortValues[1], 90);
  EXPECT_NE(fx->iconBitmap, nullptr);
  EXPECT_EQ(TextBlockString(fx->title), "Wipe Right");
  EXPECT_TRUE(doc->IsModified());

  // The picker cancelled: nothing happens.
  ScriptedUser again;
  again.OnDialog(kTransitionPickerTemplate + static_cast<UINT>(TransitionFamily::kSqueeze),
                 [](CDialog& dlg) { dlg.PostMessage(WM_COMMAND, IDCANCEL, 0); });
  // Only the picker is scripted here, as a cancelled picker must not lead on to the set-up dialog.
  Send(ID_TRANSITION_SQUEEZE);
  EXPECT_EQ(fx->transitionId, 103);
}

// A 999 record says how many of the records after it belong to it. With a count of 2 before 1101,
// 1102 and 1103, the change drops 999 and the first two and keeps 1103. A count of 9 drops all
// three and has to stop at the end of the list.
TEST_F(TransitionCommandsTest, ChangeTransitionDropsAnEffectTransitionsRecordsAndFailsWholly) {
  struct Case {
    const char* name;
    int count;  // effect records the 999 record counts
    std::vector<std::int16_t> after;
  };
  for (const Case& c : {Case{"two of three", 2, {72, 1103}}, Case{"more than there are", 9, {72}}}) {
    FreeFilterList(fx->filterList);
    fx->filterList = NewTransitionNode(999);
    // The count is kept in value 2 of the 999 record's first parameter block.
    fx->filterList->paramList->shortValues[2] = static_cast<std::int16_t>(c.count);
    fx->filterList->next = Node(1101);
    fx->filterList->next->next = Node(1102);
    fx->filterList->next->next->next = Node(1103);
    ScriptedUser user;
    ConfirmWipe(user, true);
    EXPECT_EQ(ChangeTransition(view, 72), 0) << c.name;
    EXPECT_EQ(Ids(fx->filterList), c.after) << c.name;
  }

  // Pointers and handles are compared, not contents, so even an equal replacement would be
  // noticed.
  const FilterNode* record = fx->filterList;
  const HGLOBAL title = fx->title;
  const auto icon = fx->iconBitmap;
  const auto unchanged = [&](const char* what) {
    EXPECT_EQ(fx->filterList, record) << what;
    EXPECT_EQ(fx->transitionId, 72) << what;
    EXPECT_EQ(fx->title, title) << what;
    EXPECT_EQ(fx->iconBitmap, icon) << what;
  };
  {
    ScriptedUser user;
    ConfirmWipe(user, false);
    // Cancel has a result of its own, apart from the -1 used for errors.
    EXPECT_EQ(ChangeTransition(view, 301), -3);
    unchanged("cancelled");
  }
  {
    SetTransitionLibraryPresent(false);
    ScriptedUser user;
    // The set-up dialog is confirmed before the picture turns out to be missing, so the new
    // settings must not have reached the clip by then.
    ConfirmWipe(user, true);
    user.ExpectBox("Error: Could NOT load transiton icon bitmap");
    EXPECT_EQ(ChangeTransition(view, 301), -1);
    unchanged("no picture");
    SetTransitionLibraryPresent(true);
  }
  EXPECT_EQ(ChangeTransition(view, 0), -1);
  EXPECT_EQ(ChangeTransition(view, 1000), -1);
  unchanged("ids out of range");
  doc->selectedCount = 2;
  // Returns 0 as a successful change does, so the result alone doesn't tell whether the clip was
  // changed.
  EXPECT_EQ(ChangeTransition(view, 301), 0);
  unchanged("two selected");
}

TEST_F(TransitionCommandsTest, EffectsOfATransitionThroughApplyEffects) {
  // On a video clip over the overlap the command is off, also from its key.
  TimelineEvent* video = FindTrackHead(doc->eventList, 1)->trackNext;
  SelectOnly(video);
  EXPECT_FALSE(Enabled(ID_TRANSITION_EFFECTS));
  // Binds Ctrl+5 to the command, so that the key's path can be tried as well as the menu's.
  RegisterAcceleratorTable({9246, {{FCONTROL, '5', static_cast<WORD>(ID_TRANSITION_EFFECTS)}}});
  MSG key;
  key.message = WM_KEYDOWN;
  key.wParam = '5';
  key.keyState = KS_CONTROL;
  key.hasKeyState = true;
  // The key counts as handled although the command is disabled; the checks that follow show that
  // the clip wasn't touched.
  EXPECT_TRUE(TranslateAccelerator(view, LoadAccelerators(9246), &key));
  EXPECT_EQ(video->filterList, nullptr);
  EXPECT_EQ(video->trackType, kTrackVideo);
  EXPECT_EQ(video->transitionId, 0);
  EXPECT_FALSE(doc->IsModified());

  SelectOnly(fx);
  EXPECT_TRUE(Enabled(ID_TRANSITION_EFFECTS));
  {  // Cancel: the record is given back what it was.
    ScriptedUser user;
    user.OnDialog(kApplyEffectsTemplate, [](CDialog& dlg) {
      // A cast to a reference throws if another kind of dialog opens, so the test can't go on with
      // the wrong one.
      auto& apply = dynamic_cast<CApplyEffectsDlg&>(dlg);
      EXPECT_EQ(apply.opener, 1);
      ASSERT_NE(apply.clipEffects, nullptr);
      // While the dialog is open the clip's record shows as 999, not the 72 it had before.
      EXPECT_EQ(apply.clipEffects->id, 999);
      dlg.PostMessage(WM_COMMAND, IDCANCEL, 0);
    });
    Send(ID_TRANSITION_EFFECTS);
    ASSERT_NE(fx->filterList, nullptr);
    EXPECT_EQ(fx->filterList->id, 72);
    EXPECT_EQ(fx->transitionId, 72);
    EXPECT_FALSE(doc->IsModified());
  }
  {  // OK without the picture library: the list is taken and the user told.
    SetTransitionLibraryPresent(false);
    ScriptedUser user;
    user.OnDialog(kApplyEffectsTemplate, [](CDialog& dlg) { dlg.PostMessage(WM_COMMAND, IDOK, 0); });
    // This box asks a question, and the OK given here lets the confirmation continue.
    user.ExpectBox(kNoTransparency, IDOK);
    user.ExpectBox("Error: Could NOT load transiton icon bitmap");
    Send(ID_TRANSITION_EFFECTS);
    ASSERT_NE(fx->filterList, nullptr);
    EXPECT_EQ(fx->filterList->id, 999);
    // The effect list is in place, but without a picture the clip keeps its earlier transition id.
    EXPECT_EQ(fx->transitionId, 72);
    EXPECT_TRUE(doc->IsModified());
    SetTransitionLibraryPresent(true);
  }
  {  // OK: the effect transition's picture and name.
    ScriptedUser user;
    user.OnDialog(kApplyEffectsTemplate, [](CDialog& dlg) { dlg.PostMessage(WM_COMMAND, IDOK, 0); });
    user.ExpectBox(kNoTransparency, IDOK);
    Send(ID_TRANSITION_EFFECTS);
    // The same confirmation with the library present completes the change: id, picture and title
    // now follow the list.
    EXPECT_EQ(fx->transitionId, 999);
    EXPECT_NE(fx->iconBitmap, nullptr);
    EXPECT_EQ(TextBlockString(fx->title), TransitionString(174));
  }
}

}  // namespace
