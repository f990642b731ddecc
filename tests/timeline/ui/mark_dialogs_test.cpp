// The dialogs of intermediate-movie ranges, snapshots and index marks, answered by the scripted
// user.
#include "timeline/ui/mark_dialogs.h"

#include <gtest/gtest.h>

#include <cstring>

#include "model/app_state.h"
#include "model/clip_index.h"
#include "model/movie_ranges.h"
#include "model/test_doc.h"
#include "model/text_block.h"
#include "model/timeline_index.h"
#include "platform/framework/special_controls.h"
#include "tests/support/scripted_user.h"
#include "tests/timeline/draw/view_fixture.h"

namespace {

// Runs each mark dialog through DoModal while a handler registered with ScriptedUser plays the
// user inside the modal loop. A test fills the dialog's public fields, queues the message boxes it
// expects, registers the handler under the dialog's template and then calls DoModal. The handler
// types, clicks and reads controls; after DoModal returns, the test checks the answer, the result
// fields and the model records. Boxes and handlers must be registered before DoModal, because they
// are used while it is still running.
class MarkDialogsTest : public TimelineViewTest {
 protected:
  // A document without the range a new timeline starts with.
  CTestDoc* EmptyDoc() {
    // The starting range has to go, because the tests count ranges and compare names: the attach
    // test expects exactly two lines in its list.
    CTestDoc* doc = MakeDoc("VXVA");
    FreeMovieRangeList(&doc->movieRanges);
    return doc;
  }
  // The returned pointer is the very record handed to the document, so a test can edit it through
  // a dialog or compare it with the dialog's choice. Times are in milliseconds.
  IntermediateMovieRange* AddRange(CTestDoc* doc, std::int32_t start, std::int32_t end, const char* name) {
    IntermediateMovieRange* r = NewMovieRange(start, end, name);
    doc->InsertIntermediateMovieRange(r);
    return r;
  }
  // SendMessage returns after the command has been handled, so a handler can read IsEnded right
  // after this call to learn whether OK was refused.
  static void Ok(CDialog& dlg) { dlg.SendMessage(WM_COMMAND, IDOK, 0); }
  static void Cancel(CDialog& dlg) { dlg.SendMessage(WM_COMMAND, IDCANCEL, 0); }
};

TEST_F(MarkDialogsTest, IntermediateMovieNameRules) {
  CTestDoc* doc = EmptyDoc();
  IntermediateMovieRange* own = AddRange(doc, 1000, 5000, "IM1");
  AddRange(doc, 8000, 9000, "Other");
  struct Case {
    const char* typed;
    const char* message;  // nullptr: accepted
  };
  // Nine characters are refused and eight accepted, which fixes the limit. "oTHER" clashes with
  // "Other", so the comparison ignores case. "IM1" passes although it is in the document, because
  // it is the name of the range being edited.
  const Case cases[] = {
      {"ABCDEFGHI", "Name can not be empty and can have at most 8 characters !"},
      {"", "Name can not be empty and can have at most 8 characters !"},
      {"A B", "Space can Not be in the name"},
      {"oTHER", "The name has already been used by other Intermediate Movie"},
      {"IM1", nullptr},
      {"ABCDEFGH", nullptr},
  };
  for (const Case& c : cases) {
    ScriptedUser user;
    // The box comes up inside Ok, while the handler is still running, so it has to be expected
    // before the dialog opens.
    if (c.message != nullptr) user.ExpectBox(c.message);
    bool stayedOpen = false;
    user.OnDialog(kIntermediateMovieTemplate, [&](CDialog& dlg) {
      TypeText(dlg, 182, c.typed);
      TypeText(dlg, 210, "a note");
      Ok(dlg);
      stayedOpen = !dlg.IsEnded();
      // A refused OK leaves the modal loop running, so the handler has to cancel or DoModal would
      // not return. That is why a refused case answers IDCANCEL.
      if (stayedOpen) Cancel(dlg);
    });
    CIntermediateMovieDlg dlg;
    dlg.document = doc;
    dlg.range = own;
    const int answer = dlg.DoModal();
    if (c.message != nullptr) {
      EXPECT_TRUE(stayedOpen) << c.typed;
      EXPECT_EQ(answer, IDCANCEL) << c.typed;
      EXPECT_EQ(own->note, 0u) << "a refused name stores no note";
    } else {
      EXPECT_EQ(answer, IDOK) << c.typed;
      // OK hands the two texts back by different ways: the name is read from the dialog, the note
      // from the range itself.
      EXPECT_EQ(dlg.name, c.typed);
      EXPECT_EQ(dlg.deleteFlag, 0);
      EXPECT_EQ(TextBlockString(own->note), "a note");
      FreeTextBlock(own->note);
    }
  }
}

TEST_F(MarkDialogsTest, IntermediateMovieShowsTheRangeAndDeleteEndsWithOk) {
  CTestDoc* doc = EmptyDoc();
  IntermediateMovieRange* own = AddRange(doc, 1500, 61000, "IM1");
  own->note = MakeTextBlock("old note");
  ScriptedUser user;
  user.OnDialog(kIntermediateMovieTemplate, [](CDialog& dlg) {
    EXPECT_EQ(dlg.GetDlgItemText(182), "IM1");
    EXPECT_EQ(dlg.GetDlgItemText(210), "old note");
    // The last field counts frames at 30 per second: 1500 ms is 1 s and 500 ms, which gives 15
    // frames. 61000 ms is 1 min 1 s with no frames left over.
    EXPECT_EQ(dlg.GetDlgItemText(296), "00:00:01:15");
    EXPECT_EQ(dlg.GetDlgItemText(338), "00:01:01:00");
    ClickButton(dlg, 222);
  });
  CIntermediateMovieDlg dlg;
  dlg.document = doc;
  dlg.range = own;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // Delete and OK both answer IDOK, so a caller has to look at deleteFlag to tell them apart.
  EXPECT_EQ(dlg.deleteFlag, 1);
  EXPECT_EQ(TextBlockString(own->note), "old note") << "Delete leaves the range to the caller";
}

TEST_F(MarkDialogsTest, AttachListsNamedRangesAndTakesTheChosenOne) {
  CTestDoc* doc = EmptyDoc();
  AddRange(doc, 0, 1000, "");
  IntermediateMovieRange* first = AddRange(doc, 2000, 3000, "IM1");
  IntermediateMovieRange* second = AddRange(doc, 4000, 5000, "IM2");
  struct Case {
    int line;  // -1: OK as opened
    IntermediateMovieRange* expected;
  };
  for (const Case& c : {Case{-1, first}, Case{1, second}}) {
    ScriptedUser user;
    user.OnDialog(kAttachIntMovieTemplate, [&](CDialog& dlg) {
      CListBox* list = dlg.GetListBox(235);
      ASSERT_NE(list, nullptr);
      EXPECT_EQ(list->GetCount(), 2) << "the unnamed range is not offered";
      EXPECT_EQ(list->GetCurSel(), 0);
      if (c.line >= 0) list->SetCurSel(c.line);
      Ok(dlg);
    });
    CAttachIntMovieDlg dlg;
    dlg.ranges = doc->movieRanges;
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.chosen, c.expected);
  }
  // Nothing to choose: the caller's value stays.
  ScriptedUser user;
  user.OnDialog(kAttachIntMovieTemplate, [](CDialog& dlg) { Ok(dlg); });
  CAttachIntMovieDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.chosen, nullptr);
}

TEST_F(MarkDialogsTest, EditSnapshotInsertsChangesAndDeletes) {
  CTestDoc* doc = EmptyDoc();
  SnapshotRecord* early = NewSnapshot(1000);
  SnapshotRecord* late = NewSnapshot(5000);
  early->next = late;
  doc->snapshots = early;
  // A null snapshot asks for a new one at the given time; otherwise the given record is edited.
  // The dialog object lives just for this call, so later checks look at the document's list.
  auto run = [&](SnapshotRecord* snapshot, std::int32_t time, const std::function<void(CDialog&)>& step) {
    ScriptedUser user;
    user.OnDialog(kEditSnapshotTemplate, step);
    CEditSnapshotDlg dlg;
    dlg.document = doc;
    dlg.snapshot = snapshot;
    dlg.time = time;
    return dlg.DoModal();
  };
  // A new snapshot at the time of an existing one goes after it, with its note.
  EXPECT_EQ(run(nullptr, 1000,
                [](CDialog& dlg) {
                  EXPECT_EQ(dlg.GetDlgItemText(339), "00:00:01:00");
                  TypeText(dlg, 182, "second");
                  Ok(dlg);
                }),
            IDOK);
  ASSERT_EQ(early->next->time, 1000);
  SnapshotRecord* added = early->next;
  EXPECT_EQ(added->next, late);
  EXPECT_EQ(TextBlockString(added->note), "second");
  EXPECT_TRUE(doc->IsModified());
  // The note of an existing one is replaced; an emptied note is none.
  EXPECT_EQ(run(added, added->time,
                [](CDialog& dlg) {
                  EXPECT_EQ(dlg.GetDlgItemText(182), "second");
                  TypeText(dlg, 182, "");
                  Ok(dlg);
                }),
            IDOK);
  // Zero stands for no note, so clearing the text does not leave an empty block behind.
  EXPECT_EQ(added->note, 0u);
  // Delete of a new snapshot only closes.
  doc->SetModifiedFlag(FALSE);
  EXPECT_EQ(run(nullptr, 7000, [](CDialog& dlg) { ClickButton(dlg, 3); }), IDOK);
  EXPECT_FALSE(doc->IsModified());
  // The three are early, added and late. A record inserted at 7000 would have made four.
  int count = 0;
  for (SnapshotRecord* s = doc->snapshots; s != nullptr; s = s->next) ++count;
  EXPECT_EQ(count, 3);
  // Deleting the current snapshot unlinks it and clears the document's pointer.
  doc->currentSnapshot = late;
  EXPECT_EQ(run(late, late->time, [](CDialog& dlg) { ClickButton(dlg, 3); }), IDOK);
  EXPECT_EQ(doc->currentSnapshot, nullptr);
  EXPECT_EQ(added->next, nullptr);
  // The flag was cleared before the previous step and found still clear after it, so it is this
  // deletion that sets it.
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(MarkDialogsTest, ClipIndexNewMarkSpinAndRangeCheck) {
  CTestDoc* doc = EmptyDoc();
  ScriptedUser user;
  // One box for each refused number, 0 and 1001.
  user.ExpectBox("Please enter an integer between 1 and 1000.");
  user.ExpectBox("Please enter an integer between 1 and 1000.");
  user.OnDialog(kClipIndexTemplate, [](CDialog& dlg) {
    EXPECT_EQ(dlg.GetWindowText(), "Clip Index");
    EXPECT_EQ(dlg.GetDlgItemText(1105), "1");
    EXPECT_EQ(dlg.GetDlgItemText(1104), "") << "a new mark starts without notes";
    // 62500 ms is 1 min 2 s and 500 ms, and 500 ms is 15 frames.
    EXPECT_EQ(dlg.GetDlgItemText(1023), "00:01:02:15");
    EXPECT_FALSE(dlg.GetDlgItem(222)->IsWindowEnabled());
    // The spin control reports through registered messages whose numbers are known only at run
    // time; wParam carries the control's id, 418.
    const UINT down = AfxRegisterVBXEvent("SPINDOWN");
    const UINT up = AfxRegisterVBXEvent("SPINUP");
    dlg.SendMessage(down, 418, 0);
    EXPECT_EQ(dlg.GetDlgItemText(1105), "1");
    // Starting at 999 the first step up reaches 1000 and the second has to stay there, just as the
    // step down stayed at 1 before.
    TypeText(dlg, 1105, "999");
    dlg.SendMessage(up, 418, 0);
    dlg.SendMessage(up, 418, 0);
    EXPECT_EQ(dlg.GetDlgItemText(1105), "1000");
    for (const char* bad : {"0", "1001"}) {
      TypeText(dlg, 1105, bad);
      Ok(dlg);
      EXPECT_FALSE(dlg.IsEnded()) << bad;
    }
    // Control 3 asks for help here, while in the snapshot dialog the same id deletes.
    ClickButton(dlg, 3);
    TypeText(dlg, 1105, "7");
    TypeText(dlg, 1104, "notes");
    // A sent OK would be handled ahead of the queued click and close the dialog before the help
    // call is made.
    dlg.PostMessage(WM_COMMAND, IDOK, 0);  // after the click's notification
  });
  CClipIndexDlg dlg;
  dlg.document = doc;
  dlg.time = 62500;
  // This number and the stale notes are there to be ignored: a new mark opens with 1 and no notes.
  dlg.number = 5;
  dlg.notes = "stale";
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.number, 7);
  EXPECT_EQ(dlg.notes, "notes");
  EXPECT_EQ(dlg.result, 0);
  // ASSERT stops the test here if no call was recorded, since the next lines index the first one.
  ASSERT_EQ(user.helpCalls().size(), 1u);
  EXPECT_EQ(user.helpCalls()[0].file, "qnwin.hlp>secwin");
  EXPECT_EQ(user.helpCalls()[0].data, kClipIndexHelpContext);
}

TEST_F(MarkDialogsTest, ClipIndexNumbersMustBeUnique) {
  CTestDoc* doc = EmptyDoc();
  MarkRecord* marks = nullptr;
  MarkRecord* one = NewMark("1", 500, "");
  MarkRecord* two = NewMark("2", 900, "");
  one->next = two;
  two->prev = one;
  marks = one;
  ASSERT_EQ(doc->AddTimelineIndexEntry(3000, "4", ""), 1);
  struct Case {
    WORD timelineFlag;
    WORD mode;
    bool editsSecondMark;  // the document's current mark or entry is the one edited
    const char* typed;
    const char* message;  // nullptr: accepted
  };
  const char* clipClash = "Select another number. Current number is already being used by another Index on this clip.";
  const char* lineClash = "Select another number. Current number is already being used by another Index on timeline.";
  // Clip marks hold 1 and 2, the timeline holds 4, and the two sets are checked apart: 4 is free
  // on the clip and 1 is free on the timeline. An edited record may keep its own number, as 2 and
  // the last 4 do, but not take a neighbour's.
  const Case cases[] = {
      {0, 0, false, "1", clipClash},  {0, 0, false, "4", nullptr},    {0, 1, true, "2", nullptr},
      {0, 1, true, "1", clipClash},   {1, 0, false, "4", lineClash},  {1, 0, false, "1", nullptr},
      {1, 1, true, "4", nullptr},
  };
  for (const Case& c : cases) {
    // In edit mode the dialog learns from the document's current record which number is its own.
    // At most one of the two pointers is set, the one matching timelineFlag.
    doc->currentMark = c.editsSecondMark && c.timelineFlag == 0 ? two : nullptr;
    doc->currentIndexEntry = c.editsSecondMark && c.timelineFlag != 0 ? doc->timelineIndex : nullptr;
    ScriptedUser user;
    if (c.message != nullptr) user.ExpectBox(c.message);
    bool stayedOpen = false;
    user.OnDialog(kClipIndexTemplate, [&](CDialog& dlg) {
      EXPECT_EQ(dlg.GetWindowText(), c.timelineFlag != 0 ? "Timeline Index" : "Clip Index");
      EXPECT_EQ(dlg.GetDlgItem(222)->IsWindowVisible() != 0, c.timelineFlag == 0);
      TypeText(dlg, 1105, c.typed);
      Ok(dlg);
      stayedOpen = !dlg.IsEnded();
      if (stayedOpen) Cancel(dlg);
    });
    CClipIndexDlg dlg;
    dlg.document = doc;
    dlg.timelineFlag = c.timelineFlag;
    dlg.mode = c.mode;
    dlg.number = 2;
    dlg.clipMarks = marks;
    const int answer = dlg.DoModal();
    EXPECT_EQ(answer, c.message != nullptr ? IDCANCEL : IDOK) << c.timelineFlag << c.mode << c.typed;
    EXPECT_EQ(stayedOpen, c.message != nullptr);
    if (c.message == nullptr) {
      // After OK, result repeats the mode: 0 for a new mark, 1 for an edited one. Deleting gives
      // 2, as checked below.
      EXPECT_EQ(dlg.result, c.mode);
    }
  }
  // Delete of an existing mark.
  ScriptedUser user;
  user.OnDialog(kClipIndexTemplate, [](CDialog& dlg) { ClickButton(dlg, 222); });
  CClipIndexDlg dlg;
  dlg.document = doc;
  dlg.mode = 1;
  dlg.clipMarks = marks;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.result, 2);
  doc->currentMark = nullptr;
  doc->currentIndexEntry = nullptr;
  // The clip marks were chained by hand and not put into the document, so the test frees them
  // itself.
  FreeMarkList(marks);
}

}  // namespace
