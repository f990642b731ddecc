// The tool dialogs as the application installs them: the settings dialog behind Movie Settings
// and the cut-out mask's options behind Make Cut-out Mask.
#include "timeline/ui/tool_pane_dialogs.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "model/app_state.h"
#include "model/effect_records.h"
#include "model/event_store.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "platform/maker/media_headers.h"
#include "platform/maker/ui/settings_pane.h"
#include "render/effect_options_dialogs.h"
#include "tests/model/event_chain_check.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/ui/settings_commands.h"

namespace {

// Tests the tool dialogs at two levels. The cut-out mask tests pass a hand-built filter chain to
// the dialog functions and check where the 1600 record ends up, while the fixture's tests send
// view commands that reach the same dialogs through the installed handler. Chain and Ids convert
// between id lists and filter chains, so expected orders can be written as plain lists. The
// handler and the application settings are global, so the fixture puts the previous handler back
// after each test.
FilterNode* Chain(const std::vector<std::int16_t>& ids) {
  FilterNode* head = nullptr;
  // Points at the link to be filled next, so the first record needs no special case and an empty
  // id list returns null.
  FilterNode** tail = &head;
  for (std::int16_t id : ids) {
    *tail = new FilterNode;
    (*tail)->id = id;
    tail = &(*tail)->next;
  }
  return head;
}

// The reverse of Chain: reads the ids in order, and gives an empty vector for a null list.
std::vector<std::int16_t> Ids(const FilterNode* n) {
  std::vector<std::int16_t> out;
  for (; n != nullptr; n = n->next) out.push_back(n->id);
  return out;
}

// Closes the options dialog without touching its controls, so OK takes whatever values the dialog
// starts with.
void AnswerOptions(ScriptedUser& user, bool ok) {
  user.OnDialog(kWideOptionsTemplate, [ok](CDialog& dlg) { dlg.PostMessage(WM_COMMAND, ok ? IDOK : IDCANCEL, 0); });
}

// The new record goes to the end of the chain, or just before a 9000 record if that is the last
// one. Cancel has to leave the chain as it was, even when it was empty.
TEST(CutOutMaskOptions, NewRecordJoinsBeforeATrailingEffectOnlyWhenConfirmed) {
  struct Case {
    std::vector<std::int16_t> before;
    bool ok;
    std::vector<std::int16_t> after;
  };
  const Case cases[] = {
      {{}, true, {1600}},
      {{}, false, {}},
      {{1101}, true, {1101, 1600}},
      {{1101, 9000}, true, {1101, 1600, 9000}},
      {{9000}, true, {1600, 9000}},
      {{9000, 1101}, true, {9000, 1101, 1600}},  // only a trailing one at the end counts
      {{1101, 9000}, false, {1101, 9000}},
  };
  for (const Case& c : cases) {
    FilterNode* list = Chain(c.before);
    ScriptedUser user;
    AnswerOptions(user, c.ok);
    // Neither of the two valid results, so a call that never writes its answer is noticed.
    WORD result = 7;
    // The list is passed by address because its head can change: {9000} becomes {1600, 9000}.
    RunToolPaneDialog(ToolPaneCall{nullptr, nullptr, kToolPaneCutOutMask, &result, &list, 160, 120, nullptr});
    EXPECT_EQ(result, c.ok ? 1 : 0);
    EXPECT_EQ(Ids(list), c.after);
    for (const FilterNode* n = list; n != nullptr; n = n->next) {
      // Reads as "a 1600 record has parameters"; other records pass whatever they hold.
      EXPECT_TRUE(n->id != 1600 || n->paramList != nullptr);  // the dialog gave its values
    }
    FreeFilterList(list);
  }
}

TEST(CutOutMaskOptions, AnExistingRecordIsEditedInPlace) {
  for (bool ok : {true, false}) {
    FilterNode* list = Chain({1101, 1600, 9000});
    // Kept to show that the same node is edited, not replaced by a new one with the same id.
    FilterNode* mask = list->next;
    ScriptedUser user;
    AnswerOptions(user, ok);
    WORD result = 0;
    RunCutOutMaskOptions(ToolPaneCall{nullptr, nullptr, kToolPaneCutOutMask, &result, &list, 160, 120, nullptr});
    EXPECT_EQ(result, ok ? 1 : 0);
    EXPECT_EQ(Ids(list), (std::vector<std::int16_t>{1101, 1600, 9000}));  // the chain is whole again
    EXPECT_EQ(list->next, mask);
    // Chain makes records without parameters, so they may be present only after OK.
    EXPECT_EQ(mask->paramList != nullptr, ok);
    FreeFilterList(list);
  }
}

class InstalledToolPaneTest : public TimelineViewTest {
 protected:
  void SetUp() override {
    TimelineViewTest::SetUp();
    // Setting null returns the handler in force until now, which has to be saved before the
    // installation replaces it.
    old_ = SetToolPaneHandler(nullptr);
    InstallToolPaneDialogs();
    doc = MakeDoc("VXVA");
    view = OpenView(doc, 640, 400);
    // Cleared last, so that a modified flag seen later can only come from the command under test.
    doc->SetModifiedFlag(FALSE);
  }
  void TearDown() override {
    // The handler is global and would otherwise stay in place for later tests.
    SetToolPaneHandler(old_);
    TimelineViewTest::TearDown();
  }
  CTestDoc* doc = nullptr;
  CTLEView* view = nullptr;

 private:
  ToolPaneHandler old_ = nullptr;
};

TEST_F(InstalledToolPaneTest, MovieSettingsTurnsTheTemporalSwitchOnAndCancelKeepsIt) {
  App().Temporal = 0;
  // Not touched in the dialog, so it has to come back unchanged after OK.
  App().makeMovie.ABitsPerSample = 16;
  {
    ScriptedUser user;
    user.OnDialog(kSettingsPaneTemplate, [](CDialog& dlg) {
      EXPECT_EQ(dlg.GetDlgItemText(kSettingsBlockSwitch), "Copy unchanged video clips");
      EXPECT_EQ(dlg.IsDlgButtonChecked(kSettingsBlockSwitch), 0u);
      ClickButton(dlg, kSettingsBlockSwitch);
      TypeText(dlg, kSettingsWidth, "720");
      dlg.PostMessage(WM_COMMAND, IDOK, 0);
    });
    view->SendMessage(WM_COMMAND, ID_MOVIE_SETTINGS, 0);
  }
  EXPECT_EQ(App().Temporal, 1);
  EXPECT_EQ(App().makeMovie.ABitsPerSample, 16);
  EXPECT_EQ(App().makeMovie.VResWidth, 720);
  EXPECT_TRUE(doc->IsModified());
  // Reset so that the second pass can show that Cancel doesn't mark the document.
  doc->SetModifiedFlag(FALSE);
  {
    ScriptedUser user;
    user.OnDialog(kSettingsPaneTemplate, [](CDialog& dlg) {
      EXPECT_EQ(dlg.IsDlgButtonChecked(kSettingsBlockSwitch), 1u);  // the dialog shows the state
      // Switches the box off in the dialog only; the stored switch has to stay 1 after Cancel.
      ClickButton(dlg, kSettingsBlockSwitch);
      dlg.PostMessage(WM_COMMAND, IDCANCEL, 0);
    });
    view->SendMessage(WM_COMMAND, ID_MOVIE_SETTINGS, 0);
  }
  EXPECT_EQ(App().Temporal, 1);
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(InstalledToolPaneTest, CutOutMaskConfirmedGoesBeforeTheTrailingEffect) {
  TempDir dir;
  const std::string path = dir.write("a.avi", "x");
  TimelineEvent* clip = AddTestClip(doc->eventList, 1, 0, 1000, path.c_str());
  const VideoFileHeader header{};
  SetMediaHeader(clip, &header, sizeof header);
  clip->filterList = Chain({9000});
  doc->AddSelectedClip(NewSelectedClip(clip));
  doc->selectedCount = 1;
  ScriptedUser user;
  AnswerOptions(user, true);
  // Takes the full path from the view command through the installed handler to the options dialog.
  // The clip's only record is the trailing one, so the mask becomes the new head of its list.
  view->SendMessage(WM_COMMAND, ID_MAKE_CUTOUT_MASK, 0);
  EXPECT_EQ(Ids(clip->filterList), (std::vector<std::int16_t>{1600, 9000}));
  EXPECT_TRUE(doc->IsModified());
}

}  // namespace
