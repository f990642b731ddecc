// Go To and Find Clip from the view: the dialogs they open and where the view ends up.
#include "timeline/ui/time_commands.h"

#include <gtest/gtest.h>

#include <fstream>

#include "model/event_store.h"
#include "platform/maker/media_headers.h"
#include "model/test_doc.h"
#include "platform/framework/controls.h"
#include "tests/model/event_chain_check.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/ui/find_clip_dlg.h"
#include "timeline/ui/time_entry_dlg.h"

namespace {

// Each test sends an edit command to the view while a ScriptedUser answers the box or dialog it
// opens. SetUp gives them nine tracks and no clips, so a test that needs clips adds its own.
class TimeCommandsTest : public TimelineViewTest {
 protected:
  void SetUp() override {
    TimelineViewTest::SetUp();
    doc = MakeDoc("VXVAVVVVV");
    view = OpenView(doc, 640, 400);
  }
  CTestDoc* doc = nullptr;
  CTLEView* view = nullptr;
};

// Only the box is scripted: with nothing to list, the command must end without opening the dialog.
TEST_F(TimeCommandsTest, FindClipWithoutClipsSaysSo) {
  ScriptedUser user;
  user.ExpectBox("No Clips are on the Timeline Window !");
  view->SendMessage(WM_COMMAND, ID_EDIT_FIND_CLIP, 0);
}

TEST_F(TimeCommandsTest, FindClipPutsTheClipsTrackOnTopInBothViews) {
  CTLEView* other = OpenView(doc, 640, 400);
  // Clips of files that exist, with headers of their own, so that a repaint keeps them.
  TempDir dir;
  for (const char* name : {"a.avi", "b.avi"}) std::ofstream(dir.file(name)) << "x";
  for (TimelineEvent* clip : {AddTestClip(doc->eventList, 1, 0, 1000, dir.file("a.avi").c_str()),
                              AddTestClip(doc->eventList, 7, 2000, 3000, dir.file("b.avi").c_str())}) {
    const VideoFileHeader header{};
    SetMediaHeader(clip, &header, sizeof header);
  }
  ScriptedUser user;
  user.OnDialog(kFindClipTemplate, [](CDialog& dlg) {
    // Row 1 is the second entry of the list, the clip on track 7.
    dynamic_cast<CListBox*>(dlg.GetDlgItem(319))->SetCurSel(1);
    dlg.SendMessage(WM_COMMAND, IDOK, 0);
  });
  view->SendMessage(WM_COMMAND, ID_EDIT_FIND_CLIP, 0);
  EXPECT_EQ(view->firstVisibleTrack, 7);
  EXPECT_EQ(other->firstVisibleTrack, 7);
  // The offset index counts from 0, so 6 is the top of track 7. The view that did not get the
  // command must end at the same position.
  EXPECT_EQ(view->vPixelOffset, TrackYOffset(doc, 6));
  EXPECT_EQ(other->vScrollPos, view->vScrollPos);
}

TEST_F(TimeCommandsTest, GoToOffersTheTimelineToItsEnd) {
  ScriptedUser user;
  user.ExpectBox("Time is Out of Range");
  user.OnDialog(kGoToTemplate, [&](CDialog& dlg) {
    EXPECT_EQ(dlg.GetWindowText(), "Go To");
    auto& go = dynamic_cast<CGoToDlg&>(dlg);
    EXPECT_EQ(go.upperLimit, doc->duration);
    EXPECT_EQ(go.frameRate, doc->timeBase);
    // Field 311 holds the hours.
    TypeText(dlg, 311, "10");
    dlg.SendMessage(WM_COMMAND, IDOK, 0);  // ten hours is past the end
    // The refused OK leaves the dialog open, so the script has to cancel it or the modal loop
    // would not end.
    dlg.SendMessage(WM_COMMAND, IDCANCEL, 0);
  });
  view->SendMessage(WM_COMMAND, ID_EDIT_GOTO, 0);
}

}  // namespace
