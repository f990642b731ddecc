/*
 * Runs the effects dialog under a scripted user and checks which buttons it enables, what it lists
 * and which filter chain it hands back. The fixture supplies a current timeline and swaps the
 * options dialogs for lambdas that record their arguments and answer according to confirm_. A test
 * passes its chain in through clipEffects; the dialog edits workingEffects while it is open, and
 * clipEffects points at the edited chain after OK but still at the original after Cancel. Handlers
 * and expected messages are queued before DoModal, which returns only when the dialog has ended.
 */
#include "render/apply_effects_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "model/app_state.h"
#include "model/effect_records.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/tle_effects.h"
#include "platform/framework/controls.h"
#include "platform/framework/message_pump.h"
#include "render/effect_list_edit.h"
#include "render/effect_macro.h"
#include "render/effect_options.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"

namespace {

// The node and its parameter record are on the heap and next is linked, not copied, so one
// FreeFilterList on the head releases a whole chain.
FilterNode* Node(int code, FilterNode* next = nullptr) {
  auto* n = new FilterNode;
  n->id = static_cast<std::int16_t>(code);
  n->paramList = new FilterParam;
  n->paramList->shortValues[0] = 1;
  n->next = next;
  return n;
}

FilterNode* Chain(const std::vector<int>& codes) {
  FilterNode* head = nullptr;
  // Built from back to front, so each new node can take the chain so far as its next: for {1307,
  // 1950} the 1950 node is made first and 1307 is put ahead of it.
  for (auto it = codes.rbegin(); it != codes.rend(); ++it) head = Node(*it, head);
  return head;
}

std::vector<int> Codes(const FilterNode* n) {
  std::vector<int> v;
  for (; n != nullptr; n = n->next) v.push_back(n->id);
  return v;
}

std::vector<std::string> Items(CDialog& d, int id) {
  std::vector<std::string> v;
  CListBox* list = d.GetListBox(id);
  for (int i = 0; i < list->GetCount(); ++i) v.push_back(list->GetText(i));
  return v;
}

// As the user does it, then what the dialog does about it.
void Click(CDialog& d, int id) {
  ClickButton(d, id);
  PumpWaitingMessages();
}
// Button states and the description are read right after this, so the dialog has to handle the
// change of selection before it returns.
void Pick(CDialog& d, int listId, int index) {
  d.GetListBox(listId)->Choose(index);
  PumpWaitingMessages();
}

bool Enabled(CDialog& d, int id) { return d.GetDlgItem(id)->IsWindowEnabled() != FALSE; }

CTestDoc* g_doc = nullptr;

// A current timeline whose selection is one clip on a track, and recording options dialogs.
class ApplyEffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_doc = &doc_;
    app_->hooks.documentOfView = [](CTLEView*) { return g_doc; };
    // Serves only as a non-null view: the hook above ignores its argument and returns g_doc. The
    // pointer really addresses a CTestDoc, so it must not be used as a view.
    app_->currentTimelineView = reinterpret_cast<CTLEView*>(&doc_);
    EffectOptionsCalls calls;
    calls.wide = [this](TimelineEvent*, TimelineEvent* clip, int code, FilterNode* node, WORD* result, FilterNode* list,
                        int width, int height, int) {
      // Stores the codes and not the list pointer, because the dialog may change or free the nodes
      // before the test looks at them.
      wideCalls_.push_back({code, Codes(list), clip, width, height});
      if (node->paramList == nullptr) node->paramList = new FilterParam;
      node->paramList->shortValues[0] = 1;
      // Marks the node with the number of the call that filled it, so a test can later tell which
      // call a node in the result came from.
      node->paramList->shortValues[1] = static_cast<std::int16_t>(wideCalls_.size());
      // Has to be read during the call: the dialog sets this value of the 999 node back to 0 once
      // the options dialog is done.
      if (list != nullptr && list->id == 999 && list->paramList != nullptr) wizardFlags_.push_back(list->paramList->shortValues[3]);
      *result = confirm_ ? 1 : 0;
      // The return value is 0 for both answers; whether the user confirmed goes out through
      // result.
      return 0;
    };
    calls.screenAnimation = [this](TimelineEvent*, TimelineEvent*, FilterNode* node, FilterNode*) {
      // This call has no result pointer, so the answer is the return value. The entry keeps only
      // the code and leaves the list, clip and size empty.
      wideCalls_.push_back({node->id, {}, nullptr, 0, 0});
      return confirm_ ? 1 : 0;
    };
    calls.celAnimation = calls.screenAnimation;
    // The lambdas capture this, so TearDown has to put the previous calls back before the fixture
    // is destroyed.
    previous_ = SetEffectOptionsCalls(calls);
  }
  void TearDown() override {
    SetEffectOptionsCalls(previous_);
    // The macro test's hook refers to that test's local variables, so it must not stay installed
    // after the test.
    SetMacroFileDialogHook(nullptr);
    g_doc = nullptr;
  }

  // The selection points at clip_ itself, so a test can change the clip's track afterwards without
  // selecting it again.
  void SelectClipOnTrack(int track) {
    clip_.trackNumber = static_cast<std::int8_t>(track);
    doc_.AddSelectedClip(NewSelectedClip(&clip_));
  }

  struct WideCall {
    int code;
    std::vector<int> list;
    TimelineEvent* clip;
    int width, height;
  };
  CTestDoc doc_;
  ScopedAppState app_;
  TimelineEvent clip_;
  std::vector<WideCall> wideCalls_;
  std::vector<int> wizardFlags_;
  bool confirm_ = true;
  EffectOptionsCalls previous_;
};

TEST_F(ApplyEffectsTest, EffectButtonsFollowTrackOpenerAndList) {
  struct Case {
    int track;
    int opener;
    std::vector<int> list;
    // 304, 305, 306, 307, 308, 311, 312
    std::vector<bool> enabled;
  };
  // Button 304 is enabled in every row and 308 needs a list that is not empty. 311 and 312 follow
  // the track: they are on for track 4, and for track 2 only with opener 1. 307 goes off with
  // 1500, 1510 or 1550 in the list but not with 4020, and in the 1550 row 305 and 306 are off as
  // well.
  const std::vector<Case> cases = {
      {4, 0, {}, {true, true, true, true, false, true, true}},
      {1, 0, {}, {true, false, false, true, false, false, false}},
      {3, 1, {}, {true, false, false, true, false, false, false}},
      {2, 0, {}, {true, false, false, true, false, false, false}},
      {2, 1, {}, {true, true, true, true, false, true, true}},
      {4, 0, {1510}, {true, true, true, false, true, true, true}},
      {4, 0, {1500}, {true, true, true, false, true, true, true}},
      {4, 1, {1550}, {true, false, false, false, false, true, true}},
      {4, 0, {4020}, {true, true, true, true, true, true, true}},
      {1, 0, {1510}, {true, false, false, false, true, false, false}},
  };
  SelectClipOnTrack(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "track " << c.track << " opener " << c.opener << " list " << c.list.size());
    clip_.trackNumber = static_cast<std::int8_t>(c.track);
    // Declared before the dialog, so it is destroyed after it. Each run ends in Cancel, which
    // leaves the chain with the test.
    std::unique_ptr<FilterNode, int (*)(FilterNode*)> list(Chain(c.list), FreeFilterList);
    ScriptedUser user;
    CApplyEffectsDlg dlg;
    dlg.opener = static_cast<WORD>(c.opener);
    dlg.clipEffects = list.get();
    user.OnDialog(kApplyEffectsTemplate, [&](CDialog& d) {
      const int ids[] = {304, 305, 306, 307, 308, 311, 312};
      for (int i = 0; i < 7; ++i) EXPECT_EQ(Enabled(d, ids[i]), c.enabled[static_cast<std::size_t>(i)]) << ids[i];
      Click(d, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  }
}

TEST_F(ApplyEffectsTest, AddOptionsAndDeleteWorkOnTheNodeShown) {
  SelectClipOnTrack(4);
  FilterNode* clipList = Chain({1307, 1950, 3100});
  ScriptedUser user;
  CApplyEffectsDlg dlg;
  dlg.clipEffects = clipList;
  dlg.movieWidth = 320;
  dlg.movieHeight = 240;
  user.OnDialog(kApplyEffectsTemplate, [&](CDialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Apply Effects");
    // A code without a known name is listed as the word Effect and its number.
    EXPECT_EQ(Items(d, kApplySelectedList), (std::vector<std::string>{"Emboss", "Effect 1950", "Hue/Saturation"}));
    EXPECT_EQ(Items(d, kApplyAvailableList).size(), 10u);
    // Nothing is picked in the available list yet, so there is nothing to add.
    EXPECT_FALSE(Enabled(d, kApplyAddButton));
    // Add Emboss from the available list.
    CListBox* available = d.GetListBox(kApplyAvailableList);
    Pick(d, kApplyAvailableList, available->FindStringExact(-1, "Emboss"));
    EXPECT_EQ(d.GetDlgItemText(kApplyDescription), "Raised relief effect.  Adjustable direction and amount of offset.");
    EXPECT_TRUE(Enabled(d, kApplyAddButton));
    Click(d, kApplyAddButton);
    ASSERT_EQ(wideCalls_.size(), 1u);
    EXPECT_EQ(wideCalls_[0].code, 1307);
    // The new node is not in the chain yet when its options are asked for; the call gets the
    // effects that will come before it, here all three.
    EXPECT_EQ(wideCalls_[0].list, (std::vector<int>{1307, 1950, 3100}));
    EXPECT_EQ(wideCalls_[0].clip, &clip_);
    EXPECT_EQ(wideCalls_[0].width, 320);
    // Options on the second node gets the first only.
    Pick(d, kApplySelectedList, 1);
    EXPECT_TRUE(Enabled(d, kApplyDeleteButton));
    confirm_ = false;
    Click(d, kApplyOptionsButton);  // 1950 has no row: nothing runs
    EXPECT_EQ(wideCalls_.size(), 1u);
    Pick(d, kApplySelectedList, 2);
    confirm_ = true;
    Click(d, kApplyOptionsButton);
    ASSERT_EQ(wideCalls_.size(), 2u);
    // The third node gets the two nodes ahead of it and not itself.
    EXPECT_EQ(wideCalls_[1].list, (std::vector<int>{1307, 1950}));
    // Delete the third item: the node of the third item goes.
    Click(d, kApplyDeleteButton);
    // The 3100 node is gone and the Emboss added earlier has moved up into its place.
    EXPECT_EQ(Items(d, kApplySelectedList), (std::vector<std::string>{"Emboss", "Effect 1950", "Emboss"}));
    Click(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // The dialog works on a copy, so OK hands back a different chain and the one passed in keeps its
  // three nodes.
  EXPECT_NE(dlg.clipEffects, clipList);
  EXPECT_EQ(Codes(dlg.clipEffects), (std::vector<int>{1307, 1950, 1307}));
  // The mark 1 is from the first recorded call, the one for the added Emboss. The second call
  // marked the 3100 node with 2, and that node was deleted.
  EXPECT_EQ(dlg.clipEffects->next->next->paramList->shortValues[1], 1);
  EXPECT_EQ(Codes(clipList), (std::vector<int>{1307, 1950, 3100}));  // still readable
  FilterNode* result = dlg.clipEffects;
  // Only the returned chain is freed here; the one passed in goes with the dialog, and freeing it
  // as well would delete it twice.
  FreeFilterList(result);
}

TEST_F(ApplyEffectsTest, AnimationButtonsNeedAClip) {
  ScriptedUser user;
  CApplyEffectsDlg dlg;
  // With no clip selected the button must stop at this message: no options call is recorded and
  // the list stays empty.
  user.messages().Expect("No Clip Selected.");
  user.OnDialog(kApplyEffectsTemplate, [&](CDialog& d) {
    Click(d, kApplyScreenAnimationButton);
    EXPECT_TRUE(wideCalls_.empty());
    EXPECT_TRUE(Items(d, kApplySelectedList).empty());
    Click(d, IDCANCEL);
  });
  dlg.DoModal();
  SelectClipOnTrack(4);
  ScriptedUser again;
  CApplyEffectsDlg second;
  again.OnDialog(kApplyEffectsTemplate, [&](CDialog& d) {
    Click(d, kApplyScreenAnimationButton);
    ASSERT_EQ(wideCalls_.size(), 1u);
    EXPECT_EQ(wideCalls_[0].code, 1510);
    EXPECT_EQ(Items(d, kApplySelectedList), std::vector<std::string>{"Video Screen Animation"});
    // The buttons follow the list while the dialog is open: adding the animation turns the chroma
    // key button off at once and leaves the border button on.
    EXPECT_FALSE(Enabled(d, kApplyChromaKeyButton));
    EXPECT_TRUE(Enabled(d, kApplyBorderButton));
    Click(d, IDOK);
  });
  EXPECT_EQ(second.DoModal(), IDOK);
  EXPECT_EQ(Codes(second.clipEffects), std::vector<int>{1510});
  FreeFilterList(second.clipEffects);
}

TEST_F(ApplyEffectsTest, UnavailablePluginNodeStaysListed) {
  SelectClipOnTrack(4);
  FilterNode* list = Chain({1307, 9999});
  // The name holds a full path, but the list shows only its last part, followed by a note that the
  // filter is not available.
  std::strcpy(list->next->name, "/opt/old/filters.8bf");
  list->next->pluginRecord = NewPluginRecord();
  ScriptedUser user;
  CApplyEffectsDlg dlg;
  dlg.clipEffects = list;
  user.OnDialog(kApplyEffectsTemplate, [&](CDialog& d) {
    EXPECT_EQ(Items(d, kApplySelectedList), (std::vector<std::string>{"Emboss", "filters.8bf (not available)"}));
    Pick(d, kApplySelectedList, 1);
    Click(d, kApplyOptionsButton);
    Click(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(Codes(dlg.clipEffects), (std::vector<int>{1307, 9999}));
  // The copy shares the plug-in record with the chain it was made from. That older chain can still
  // be read here because dlg has not been destroyed yet.
  EXPECT_EQ(dlg.clipEffects->next->pluginRecord, list->next->pluginRecord);
  FreeFilterList(dlg.clipEffects);  // the old list goes with the dialog
}

TEST_F(ApplyEffectsTest, TransitionWizardEditsTheTransitionsOwnEffects) {
  SelectClipOnTrack(2);
  FilterNode* list = Chain({999, 1101, 1111, 1207, 9000});
  // Says that two nodes after the 999 belong to the transition, 1101 and 1111. The 1207 then
  // counts as the clip's own effect, and 9000 stays at the end of the chain without being listed.
  list->paramList->shortValues[2] = 2;
  {
    ScriptedUser user;
    CApplyEffectsDlg dlg;
    dlg.clipEffects = list;
    user.OnDialog(kApplyEffectsTemplate, [&](CDialog& d) {
      // With opener 0 the transition and its two nodes are skipped, which leaves only 1207 to
      // show.
      EXPECT_EQ(Items(d, kApplySelectedList), (std::vector<std::string>{"Invert"}));
      Click(d, kApplyHelpButton);
      Click(d, IDCANCEL);
    });
    dlg.DoModal();
    ASSERT_EQ(user.helpCalls().size(), 1u);
    EXPECT_EQ(user.helpCalls()[0].data, 500u);
  }
  ScriptedUser user;
  CApplyEffectsDlg dlg;
  dlg.clipEffects = list;
  dlg.opener = 1;
  // The messages are taken in this order: the first OK is asked and cancelled, the Cancel is asked
  // and answered No, and the second OK is asked and confirmed.
  user.messages().Expect("The Selected Filters Do Not Generate Transparency", IDCANCEL);
  user.messages().Expect("All changes made to the effects list will be lost, OK?", IDNO);
  user.messages().Expect("The Selected Filters Do Not Generate Transparency", IDOK);
  user.OnDialog(kApplyEffectsTemplate, [&](CDialog& d) {
    EXPECT_EQ(d.GetWindowText(), "Transition Wizard");
    EXPECT_EQ(Items(d, kApplySelectedList), (std::vector<std::string>{"Color To Gray", "Flip"}));
    CListBox* available = d.GetListBox(kApplyAvailableList);
    Pick(d, kApplyAvailableList, available->FindStringExact(-1, "Emboss"));
    Click(d, kApplyAddButton);
    ASSERT_EQ(wideCalls_.size(), 1u);
    // The call gets the 999 node and the transition's own effects, and stops before the clip's
    // 1207.
    EXPECT_EQ(wideCalls_[0].list, (std::vector<int>{999, 1101, 1111}));
    // The value is -1 while the options dialog runs and back to 0 afterwards, as the check on
    // workingEffects below shows.
    EXPECT_EQ(wizardFlags_, std::vector<int>{-1});
    auto* self = static_cast<CApplyEffectsDlg*>(&d);
    // The new node goes in behind the transition's last own effect, not at the end of the chain,
    // and the count rises from 2 to 3 with it. Count and position have to change together, or 1207
    // would be taken for one of the transition's effects.
    EXPECT_EQ(Codes(self->workingEffects), (std::vector<int>{999, 1101, 1111, 1307, 1207, 9000}));
    EXPECT_EQ(self->workingEffects->paramList->shortValues[2], 3);
    EXPECT_EQ(self->workingEffects->paramList->shortValues[3], 0);
    Pick(d, kApplySelectedList, 0);
    // The 999 node is not listed, so item 0 is 1101, the second node of the chain. Deleting it
    // brings the count back to 2.
    Click(d, kApplyDeleteButton);
    EXPECT_EQ(self->workingEffects->paramList->shortValues[2], 2);
    Click(d, kApplyHelpButton);
    Click(d, IDOK);  // asked: Cancel keeps the dialog
    EXPECT_FALSE(d.IsEnded());
    Click(d, IDCANCEL);  // modified: asked, No keeps the dialog
    EXPECT_FALSE(d.IsEnded());
    Click(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  ASSERT_EQ(user.helpCalls().size(), 1u);
  // The help topic depends on the opener: 501 here, 500 in the run with opener 0.
  EXPECT_EQ(user.helpCalls()[0].data, 501u);
  EXPECT_EQ(Codes(dlg.clipEffects), (std::vector<int>{999, 1111, 1307, 1207, 9000}));
  FreeFilterList(dlg.clipEffects);  // the old list goes with the dialog

  // A 999 node without records opens without harm.
  FilterNode* bare = Chain({999, 1101});
  // Chain gives every node a record, so it is taken away by hand. The pointer must be null
  // afterwards, because FreeFilterList visits this node again at the end.
  FreeFilterParamContents(bare->paramList);
  delete bare->paramList;
  bare->paramList = nullptr;
  ScriptedUser third;
  CApplyEffectsDlg wizard;
  wizard.clipEffects = bare;
  wizard.opener = 1;
  third.OnDialog(kApplyEffectsTemplate, [&](CDialog& d) {
    // Without the record there is no count of own effects, so 1101 is not listed even though it
    // follows the 999.
    EXPECT_TRUE(Items(d, kApplySelectedList).empty());
    Click(d, IDCANCEL);
  });
  wizard.DoModal();
  FreeFilterList(bare);
}

TEST_F(ApplyEffectsTest, MacrosSaveAndLoadThroughTheFileDialogHook) {
  SelectClipOnTrack(4);
  TempDir dir;
  std::vector<MacroFileRequest> requests;
  std::string path = dir.file("look.flt");
  // The hook refers to path, so assigning to path later in the test decides which file the next
  // save or load gets.
  SetMacroFileDialogHook([&](const MacroFileRequest& r, CWnd*) {
    requests.push_back(r);
    return MacroFileChoice{true, path, "My look"};
  });
  FilterNode* list = Chain({5, 1307, 3100, 9000});
  ScriptedUser user;
  CApplyEffectsDlg dlg;
  dlg.clipEffects = list;
  // Expected in the order of the steps: the missing file, the refused second key, then one
  // question for each of the two Cancels.
  user.messages().Expect("Unable to Load Selected File");
  user.messages().Expect("Unable to Load Macro, Only One Chroma/Luma Key Allowed");
  user.messages().Expect("All changes made to the effects list will be lost, OK?", IDNO);
  user.messages().Expect("All changes made to the effects list will be lost, OK?", IDYES);
  user.OnDialog(kApplyEffectsTemplate, [&](CDialog& d) {
    auto* self = static_cast<CApplyEffectsDlg*>(&d);
    Click(d, kApplySaveButton);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].open);
    EXPECT_EQ(requests[0].mode, 2);
    EXPECT_EQ(requests[0].title, "Save Effects As Macro File");
    EXPECT_EQ(requests[0].defaultExtension, "flt");
    const std::string bytes = ReadFileBytes(path);
    EXPECT_EQ(EffectMacroTitle(bytes), "My look");
    // Parsing builds a new chain that the test owns and has to free.
    FilterNode* saved = nullptr;
    ASSERT_EQ(ParseEffectMacro(bytes, &saved), MacroLoad::kLoaded);
    EXPECT_EQ(Codes(saved), (std::vector<int>{1307, 3100}));  // no transition, no trailing effect
    FreeFilterList(saved);
    // Load it back: inserted after the shown nodes, before the trailing effect.
    Click(d, kApplyLoadButton);
    EXPECT_EQ(requests[1].mode, 1);
    EXPECT_EQ(requests[1].title, "Load Effects From Macro File");
    EXPECT_EQ(Codes(self->workingEffects), (std::vector<int>{5, 1307, 3100, 1307, 3100, 9000}));
    // Only the four effects in between are shown; the leading 5 and the trailing 9000 are in the
    // chain but not in the list.
    EXPECT_EQ(Items(d, kApplySelectedList).size(), 4u);
    // A missing file and a refused one leave the list as it is.
    path = dir.file("missing.flt");
    Click(d, kApplyLoadButton);
    std::unique_ptr<FilterNode, int (*)(FilterNode*)> keyed(Chain({1550}), FreeFilterList);
    path = dir.file("key.flt");
    ASSERT_TRUE(SaveEffectMacroFile(path, "", keyed.get()));
    // Turns the first effect into a key by hand, so that the chain already holds one and the file
    // with another 1550 has to be refused.
    self->workingEffects->next->id = 1550;
    Click(d, kApplyLoadButton);
    EXPECT_EQ(Codes(self->workingEffects), (std::vector<int>{5, 1550, 3100, 1307, 3100, 9000}));
    // The successful load changed the list, so Cancel asks first. The answer No keeps the dialog
    // open and the second Cancel gets Yes.
    Click(d, IDCANCEL);
    EXPECT_FALSE(d.IsEnded());
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // After Cancel the original chain is still in clipEffects and stays with the test, which frees
  // it.
  EXPECT_EQ(dlg.clipEffects, list);
  FreeFilterList(list);
}

}  // namespace
