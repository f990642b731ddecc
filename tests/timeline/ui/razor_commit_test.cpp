// Releasing the razor: the selected clip cut in two at the frame under the cursor.
#include <gtest/gtest.h>

#include "model/event_store.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "platform/maker/media_headers.h"
#include "platform/win/global_memory.h"
#include "tests/model/event_chain_check.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/undo_state.h"

namespace {

class RazorCommitTest : public TimelineViewTest {
 protected:
  // A 30 fps movie on track 1 from 2000 to 5000 playing 5000..8000 of its source.
  TimelineEvent* Movie(CTestDoc* doc, CTLEView* view) {
    TimelineEvent* clip = AddTestClip(doc->eventList, 1, 2000, 5000, dir.write("m.avi", "x").c_str());
    clip->playIn = 5000;
    clip->playOut = 8000;
    clip->speed = 100;
    clip->mediaType = 101;
    VideoFileHeader h;
    h.main.scale = h.video.scale = 1;
    h.main.rate = h.video.rate = 30;
    h.main.length = h.video.length = 600;
    SetMediaHeader(clip, &h, sizeof h);
    SelectedClip* entry = NewSelectedClip(clip);
    entry->rect = GetClipRect(clip, view);
    doc->AddSelectedClip(entry);
    doc->selectedCount = 1;
    return clip;
  }
  TempDir dir;
};

TEST_F(RazorCommitTest, TheCutMeetsAtTheSourceFrameUnderTheCursor) {
  struct Case {
    std::int32_t frame;  // ClipFrame, a frame of the source
    std::int32_t cut;    // where the parts meet on the timeline
    std::int32_t meet;   // and in the source
  };
  // Frame 180 is 6000 ms of source, 1000 ms into the clip; frame 150 is its very start, which
  // leaves a first part of one frame.
  const Case cases[] = {{180, 3000, 6000}, {150, 2033, 5033}};
  for (const Case& c : cases) {
    CTestDoc* doc = MakeDoc("VXVA");
    CTLEView* view = OpenView(doc);
    TimelineEvent* clip = Movie(doc, view);
    doc->ClipFrame = c.frame;
    view->drags.RazorCutDrag = 1;
    view->OnLButtonUp(0, POINT{400, 80});
    EXPECT_EQ(ClipEndOf(clip)->time, c.cut) << c.frame;
    EXPECT_EQ(clip->playOut, c.meet) << c.frame;
    TimelineEvent* second = nullptr;
    ASSERT_EQ(FindEvent(doc->eventList, c.cut, kEventClipStart, kTrackVideo, 1, &second), 1) << c.frame;
    EXPECT_NE(second, clip);
    EXPECT_EQ(ClipEndOf(second)->time, 5000);
    EXPECT_EQ(second->playIn, c.meet);
    EXPECT_EQ(second->playOut, 8000);
    EXPECT_TRUE(CheckEventChains(doc->eventList)) << c.frame;
    EXPECT_EQ(view->canUndo, 1);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_FALSE(view->drags.Any());
    doc->ClearSelection();
    CloseView(view);
  }
}

TEST_F(RazorCommitTest, NothingIsCutWithoutASelectedClip) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  AddTestClip(doc->eventList, 1, 2000, 5000, dir.write("s.bmp", "BM").c_str());
  doc->ClipFrame = 10;
  view->drags.RazorCutDrag = 1;
  view->OnLButtonUp(0, POINT{400, 80});
  int clips = 0;
  for (const TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) clips += e->kind == kEventClipStart;
  EXPECT_EQ(clips, 1);
  EXPECT_FALSE(doc->IsModified());
}

// A cut the timeline refuses (it is longer than ten hours already) leaves one clip and frees the
// copy it made.
TEST_F(RazorCommitTest, AnAbandonedCutLeavesNoBlockBehind) {
  ScriptedUser user;
  user.ExpectBox("\"Timeline Duration can not exceed 10 hours\"");
  user.ExpectBox("\"Timeline Duration can not exceed 10 hours\"");
  CTestDoc* doc = MakeDoc("VXVA", 36100000);
  CTLEView* view = OpenView(doc);
  Movie(doc, view);
  doc->ClipFrame = 180;
  // One undo snapshot first, so that the cut's own snapshot only replaces it.
  SaveUndoState(-1, view);
  const std::size_t blocks = memtest::LiveBlocks();
  view->drags.RazorCutDrag = 1;
  view->OnLButtonUp(0, POINT{400, 80});
  int clips = 0;
  for (const TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) clips += e->kind == kEventClipStart;
  EXPECT_EQ(clips, 1);
  // The restored list drops the selection and its entry's block; the cut's copy is freed too.
  EXPECT_EQ(doc->selection, nullptr);
  EXPECT_EQ(memtest::LiveBlocks(), blocks - 1);
  EXPECT_TRUE(CheckEventChains(doc->eventList));
  doc->ClearSelection();
}

}  // namespace
