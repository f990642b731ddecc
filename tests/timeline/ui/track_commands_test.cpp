// Add Track(s) from the view: the tracks added, the limit and the undo it leaves.
#include "timeline/ui/track_commands.h"

#include <gtest/gtest.h>

#include "model/event_store.h"
#include "model/test_doc.h"
#include "tests/support/scripted_user.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/ui/track_dialogs.h"

namespace {

// Sends the Add Tracks command to a view while a script fills in the dialog, then counts the track
// heads in the event list and compares them with the document's track count. One test adds tracks
// and expects an undo; the other exceeds the limit and expects no change.
class TrackCommandsTest : public TimelineViewTest {};

int TracksOfType(const CTestDoc* doc, char type) {
  int n = 0;
  for (const TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) {
    n += e->kind == kEventTrackHead && e->trackType == type ? 1 : 0;
  }
  return n;
}

TEST_F(TrackCommandsTest, AddsTheChosenTracksAndCanUndo) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc, 640, 400);
  doc->SetModifiedFlag(FALSE);
  ScriptedUser user;
  user.OnDialog(kAddTrackTemplate, [](CDialog& dlg) {
    TypeText(dlg, 221, "2");
    dlg.SendMessage(WM_COMMAND, IDOK, 0);
  });
  view->SendMessage(WM_COMMAND, ID_ADD_TRACKS, 0);
  // Two video tracks were there and two are added, so the total goes from 4 to 6.
  EXPECT_EQ(TracksOfType(doc, kTrackVideo), 4);
  EXPECT_EQ(doc->trackCount, 6);
  EXPECT_EQ(doc->tracksHeight, GetTracksHeight(view));
  EXPECT_EQ(view->canUndo, 1);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_NE(doc->undoList, nullptr);
}

TEST_F(TrackCommandsTest, PastTheHundredTracksNothingIsAdded) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc, 640, 400);
  // Only the counter is raised, with no tracks behind it: 98 + 3 is 101, one past the limit.
  doc->trackCount = 98;
  doc->SetModifiedFlag(FALSE);
  ScriptedUser user;
  user.ExpectBox("Total Tracks Can NOT more than 100");
  user.OnDialog(kAddTrackTemplate, [](CDialog& dlg) {
    TypeText(dlg, 221, "3");
    dlg.SendMessage(WM_COMMAND, IDOK, 0);
  });
  view->SendMessage(WM_COMMAND, ID_ADD_TRACKS, 0);
  EXPECT_EQ(TracksOfType(doc, kTrackVideo), 2);
  EXPECT_EQ(doc->trackCount, 98);
  EXPECT_FALSE(doc->IsModified());
}

}  // namespace
