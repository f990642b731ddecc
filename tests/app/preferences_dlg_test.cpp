// The Preferences dialog on a timeline view: its check boxes and time base, the re-timing of a
// new time base, the AVI field defaults of OK and what marks the document modified.
#include "app/preferences_dlg.h"

#include <gtest/gtest.h>

#include "model/app_state.h"
#include "model/clip_index.h"
#include "model/event_store.h"
#include "model/field_handling.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "platform/framework/message_pump.h"
#include "platform/win/settings.h"
#include "tests/model/event_chain_check.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/transitions.h"

namespace {

// Opens a view on a fresh document for each test and runs the real command against it. The tests
// change the document directly, let a scripted step work the dialog, then read the results from
// the document, its event list and the view.
class PreferencesTest : public TimelineViewTest {
 protected:
  void SetUp() override {
    TimelineViewTest::SetUp();
    doc = MakeDoc("VXVA");
    view = OpenView(doc);
  }
  // Adds a clip of 1000 ms with a video header of its own. The first four characters of code
  // become the handler, which the field defaults are looked up by, and mode is the field option
  // the clip starts with.
  TimelineEvent* Avi(int track, std::int32_t start, const char code[5], DWORD mode) {
    TimelineEvent* clip = AddTestClip(doc->eventList, track, start, start + 1000, "/media/a.avi");
    clip->mediaType = kMediaAvi;
    auto* h = static_cast<VideoFileHeader*>(NewMediaHeader(clip, sizeof(VideoFileHeader)));
    h->video.handler = mmioFOURCC(code[0], code[1], code[2], code[3]);
    h->main.fieldOption = mode;
    return clip;
  }
  static DWORD Mode(const TimelineEvent* clip) { return MediaHeaderOf<VideoFileHeader>(clip)->main.fieldOption; }
  // Runs the command with a step for the dialog.
  void Run(ScriptedUser::DialogStep step) {
    // The step has to be registered first: the dialog opens inside RunPreferences, and the step is
    // what presses OK or Cancel to end it.
    user.OnDialog(kPreferencesTemplate, std::move(step));
    RunPreferences(view);
  }
  static void Ok(CDialog& d) { ClickButton(d, IDOK); }

  ScopedSettingsFolder settings;
  ScriptedUser user;
  CTestDoc* doc = nullptr;
  CTLEView* view = nullptr;
};

TEST_F(PreferencesTest, ANewTimeBaseRetimesEveryClipAndTurnsUndoOff) {
  TimelineEvent* clip = AddTestClip(doc->eventList, 1, 1033, 2066);
  clip->playIn = 33;
  clip->playOut = 1066;
  ASSERT_EQ(doc->AddTimelineIndexEntry(1033, "1", ""), 1);
  // Kept from before the command, to show that the document's own play range and current time do
  // not move with the clips.
  const LONG playIn = doc->playIn, playOut = doc->playOut, current = doc->currentTime;
  view->canUndo = 1;
  doc->SetModifiedFlag(FALSE);
  Run([](CDialog& d) {
    EXPECT_EQ(d.GetComboBox(kPrefTimeBase)->GetCurSel(), 0);
    d.GetComboBox(kPrefTimeBase)->SetCurSel(1);
    Ok(d);
  });
  EXPECT_EQ(doc->timeBase, 25);
  // The head of the event list carries the time base too, in viewStatus, so the two must change
  // together.
  EXPECT_EQ(doc->eventList->viewStatus, 25);
  // At 25 frames a second a frame lasts 40 ms, and clip times land on whole frames: 1033 goes to
  // 26 * 40 = 1040 and 2066 to 52 * 40 = 2080. The clip's play range follows the same rule, 33 to
  // 40 and 1066 to 27 * 40 = 1080.
  EXPECT_EQ(clip->time, 1040);
  EXPECT_EQ(ClipEndOf(clip)->time, 2080);
  EXPECT_EQ(clip->playIn, 40);
  EXPECT_EQ(clip->playOut, 1080);
  EXPECT_TRUE(CheckEventChains(doc->eventList));
  EXPECT_EQ(doc->timelineIndex->time, 1033) << "markers stay";
  EXPECT_EQ(doc->playIn, playIn);
  EXPECT_EQ(doc->playOut, playOut);
  EXPECT_EQ(doc->currentTime, current);
  EXPECT_TRUE(doc->IsModified());
  // Was set to 1 before the command, so the 0 comes from the change of time base.
  EXPECT_EQ(view->canUndo, 0);
  EXPECT_EQ(view->canRedo, 0);
}

TEST_F(PreferencesTest, TransitionsFollowTheRetimedOverlaps) {
  AddTestClip(doc->eventList, 1, 0, 1033);
  AddTestClip(doc->eventList, 3, 1000, 3000);
  // The clips on tracks 1 and 3 overlap from 1000 to 1033, which gives one transition on track 2.
  ASSERT_EQ(RevalidateTransitions(view), 1);
  TimelineEvent* fx = FindTrackHead(doc->eventList, 2)->trackNext;
  ASSERT_EQ(fx->kind, kEventClipStart);
  EXPECT_EQ(ClipEndOf(fx)->time, 1033);
  Run([](CDialog& d) {
    d.GetComboBox(kPrefTimeBase)->SetCurSel(1);
    Ok(d);
  });
  // Looked up again instead of reusing the old pointer, so the test does not depend on the
  // transition event surviving the command. Its start at 1000 is already a multiple of 40, while
  // its end follows the first clip from 1033 to 1040.
  fx = FindTrackHead(doc->eventList, 2)->trackNext;
  ASSERT_EQ(fx->kind, kEventClipStart);
  EXPECT_EQ(fx->time, 1000);
  EXPECT_EQ(ClipEndOf(fx)->time, 1040);
  EXPECT_TRUE(CheckEventChains(doc->eventList));
}

TEST_F(PreferencesTest, OkAppliesTheFieldDefaultsAndMarksOnlyChanges) {
  // ABCD has a malformed entry before its good one, and DPSC follows a lower case entry with
  // another mode. The clips must end with 3 and 1, the values of the later entries.
  const char* entries[] = {"ABCD(x", "dpsc(2)", "DPSC(1)", "ABCD(3)"};
  for (int i = 0; i < 4; ++i) WriteProfileText(kAviFieldInfoSection, FieldHandlingEntryKey(i), entries[i]);
  TimelineEvent* dpsc = Avi(1, 0, "DPSC", 0);
  TimelineEvent* abcd = Avi(3, 0, "ABCD", 0);
  TimelineEvent* other = Avi(1, 2000, "XYZW", 2);
  TimelineEvent* audio = Avi(4, 0, "DPSC", 4);  // the audio part of a split clip keeps its mode
  doc->SetModifiedFlag(FALSE);
  Run(Ok);
  EXPECT_EQ(Mode(dpsc), 1u);
  EXPECT_EQ(Mode(abcd), 3u) << "a malformed entry is skipped";
  EXPECT_EQ(Mode(other), 0u) << "an unlisted code";
  EXPECT_EQ(Mode(audio), 4u);
  EXPECT_TRUE(doc->IsModified());
  doc->SetModifiedFlag(FALSE);
  // The modes already equal the defaults after the first OK, so applying them again is no change
  // and must not set the modified flag.
  Run(Ok);
  EXPECT_FALSE(doc->IsModified()) << "nothing changed the second time";
  // With the switch off nothing is applied.
  App().makeMovie.UseAviFieldDefaults = 0;
  other->mediaType = kMediaAvi;
  // With the switch on, OK would turn this 2 into 0, as it did for the unlisted code above.
  MediaHeaderOf<VideoFileHeader>(other)->main.fieldOption = 2;
  Run(Ok);
  EXPECT_EQ(Mode(other), 2u);
  EXPECT_FALSE(doc->IsModified());
}

TEST_F(PreferencesTest, CheckBoxesTimeBasesHelpAndCancel) {
  doc->snapToClipEdge = 2;  // checked: nonzero
  doc->saveBeforeMovie = 2;  // not checked: only 1 is
  doc->warnTransitionDelete = 1;
  doc->showMiniatures = 0;
  doc->timeBase = 24;
  Run([](CDialog& d) {
    EXPECT_EQ(d.IsDlgButtonChecked(kPrefSnapToEdge), 1u);
    EXPECT_EQ(d.IsDlgButtonChecked(kPrefSaveBeforeMovie), 0u);
    EXPECT_EQ(d.IsDlgButtonChecked(kPrefWarnTransitions), 1u);
    EXPECT_EQ(d.IsDlgButtonChecked(kPrefShowMiniatures), 0u);
    // Item 2 is time base 24, as item 1 is 25 in the re-timing tests.
    EXPECT_EQ(d.GetComboBox(kPrefTimeBase)->GetCurSel(), 2);
    EXPECT_FALSE(d.GetDlgItem(kPrefFieldDefaults)->IsWindowVisible());
    EXPECT_FALSE(d.GetDlgItem(kPrefFieldSettings)->IsWindowVisible());
    // Help leaves the dialog open, so the same step still has to cancel it.
    ClickButton(d, kPrefHelp);
    ClickButton(d, IDCANCEL);
  });
  ASSERT_EQ(user.helpCalls().size(), 1u);
  EXPECT_EQ(user.helpCalls()[0].data, kPreferencesHelpContext);
  EXPECT_EQ(user.helpCalls()[0].file, "qnwin.hlp>secwin");
  // A click sets 1 from 0 and 0 from anything else.
  Run([](CDialog& d) {
    for (int id : {kPrefSnapToEdge, kPrefSaveBeforeMovie, kPrefShowMiniatures, kPrefWarnTransitions}) ClickButton(d, id);
    PumpWaitingMessages();
    EXPECT_EQ(d.IsDlgButtonChecked(kPrefSnapToEdge), 0u);
    // The stored value was 2, which shows as not checked. The click works on that value, not on
    // what the box shows, so it gives 0 and the box stays clear.
    EXPECT_EQ(d.IsDlgButtonChecked(kPrefSaveBeforeMovie), 0u);
    EXPECT_EQ(d.IsDlgButtonChecked(kPrefShowMiniatures), 1u);
    Ok(d);
  });
  EXPECT_EQ(doc->snapToClipEdge, 0);
  EXPECT_EQ(doc->saveBeforeMovie, 0);
  EXPECT_EQ(doc->showMiniatures, 1);
  EXPECT_EQ(doc->warnTransitionDelete, 0);
  EXPECT_EQ(doc->timeBase, 24);
  // A time base of none of the three selects nothing and OK keeps it.
  doc->timeBase = 15;
  Run([](CDialog& d) {
    EXPECT_EQ(d.GetComboBox(kPrefTimeBase)->GetCurSel(), -1);
    Ok(d);
  });
  EXPECT_EQ(doc->timeBase, 15);
}

}  // namespace
