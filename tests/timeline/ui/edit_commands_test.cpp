// The Edit commands of the timeline view: their enabling, Cut and Delete with the transitions
// they take along, Undo and Cancel Undo, Copy and Paste, and Split Audio/Video.
#include "timeline/ui/edit_commands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/movie_ranges.h"
#include "model/selected_clip.h"
#include "platform/framework/cursors.h"
#include "platform/framework/menu.h"
#include "platform/win/string_table.h"
#include "tests/model/event_chain_check.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/timeline_length.h"
#include "timeline/draw/track_operations.h"
#include "timeline/draw/transitions.h"
#include "timeline/draw/undo_state.h"

namespace {

std::vector<TimelineEvent*> ClipsOf(TimelineEvent* list, int track) {
  std::vector<TimelineEvent*> out;
  for (TimelineEvent* e = FindTrackHead(list, track)->trackNext; e->kind != kEventTrackEnd; e = e->trackNext) {
    if (e->kind == kEventClipStart) out.push_back(e);
  }
  return out;
}

std::int32_t ListEndTime(const TimelineEvent* list) {
  while (list->kind != kEventListEnd) list = list->timeNext;
  return list->time;
}

const std::string kWarning = "Warning: Transitions will be deleted due to this operation. Use Undo to restore !";

class EditCommandsTest : public TimelineViewTest {
 protected:
  void SetUp() override {
    TimelineViewTest::SetUp();
    doc = MakeDoc("VXVA", 60000);
    view = OpenView(doc, 900, 400);
    doc->SetModifiedFlag(FALSE);
  }
  // A clip of a file that exists, with a header, so that a repaint keeps it.
  TimelineEvent* Clip(int track, std::int32_t start, std::int32_t end) {
    const std::string path = dir.write("c" + std::to_string(++files) + (track == 4 ? ".wav" : ".avi"), "x");
    TimelineEvent* clip = AddTestClip(doc->eventList, track, start, end, path.c_str());
    if (track == 4) {
      const WaveFileHeader wave{};
      SetMediaHeader(clip, &wave, sizeof wave);
    } else {
      const VideoFileHeader header{};
      SetMediaHeader(clip, &header, sizeof header);
    }
    return clip;
  }
  void Select(TimelineEvent* clip) {
    doc->AddSelectedClip(NewSelectedClip(clip));
    ++doc->selectedCount;
  }
  bool Enabled(UINT id) {
    CCmdUI ui;
    ui.m_nID = id;
    EXPECT_TRUE(ui.DoUpdate(view, TRUE)) << id;
    return ui.m_bEnabled != FALSE;
  }
  void Send(UINT id) { view->SendMessage(WM_COMMAND, id, 0); }

  TempDir dir;
  int files = 0;
  CTestDoc* doc = nullptr;
  CTLEView* view = nullptr;
};

TEST_F(EditCommandsTest, EnablingFollowsTheSelectionClipboardAndUndoState) {
  TimelineEvent* a = Clip(1, 0, 4000);
  TimelineEvent* b = Clip(3, 8000, 9000);
  TimelineEvent* fx = Clip(2, 10000, 11000);
  TimelineEvent* movie = Clip(3, 20000, 21000);
  movie->movieRange = NewMovieRange(0, 1000, "inner");
  struct Case {
    const char* name;
    std::vector<TimelineEvent*> selected;
    WORD count;  // the selected count (a gallery drag counts 1 without an entry)
    TimelineEvent* clipboard;
    bool cut, paste, del;
  };
  const Case cases[] = {
      {"nothing", {}, 0, nullptr, false, false, false},
      {"one clip", {a}, 1, nullptr, true, false, true},
      {"two clips", {a, b}, 2, nullptr, false, false, true},
      {"an FX clip", {fx}, 1, nullptr, false, false, false},
      {"an intermediate-movie clip", {movie}, 1, nullptr, false, false, true},
      {"a gallery drag", {}, 1, nullptr, false, false, false},
      {"a clip on the clipboard", {}, 0, a, false, true, false},
      {"an FX clip on the clipboard", {}, 0, fx, false, false, false},
      {"an intermediate movie on the clipboard", {}, 0, movie, false, false, false},
  };
  for (const Case& c : cases) {
    doc->ClearSelection();
    for (TimelineEvent* clip : c.selected) Select(clip);
    doc->selectedCount = c.count;
    FreeClipEvents(doc->clipboardClip);
    doc->clipboardClip = nullptr;
    if (c.clipboard != nullptr) {
      ASSERT_EQ(CopyClipEvent(c.clipboard, &doc->clipboardClip), 1);
    }
    if (c.clipboard == movie) doc->clipboardClip->movieRange = NewMovieRange(0, 1000, "inner");
    EXPECT_EQ(Enabled(ID_EDIT_CUT), c.cut) << c.name;
    EXPECT_EQ(Enabled(ID_EDIT_COPY), c.cut) << c.name;
    EXPECT_EQ(Enabled(ID_EDIT_PASTE), c.paste) << c.name;
    EXPECT_EQ(Enabled(ID_EDIT_DELETE_CLIP), c.del) << c.name;
  }
  for (int undo : {0, 1}) {
    for (int redo : {0, 1}) {
      view->canUndo = static_cast<std::int16_t>(undo);
      view->canRedo = static_cast<std::int16_t>(redo);
      EXPECT_EQ(Enabled(ID_EDIT_UNDO), undo == 1);
      EXPECT_EQ(Enabled(ID_EDIT_CANCEL_UNDO), redo == 1);
    }
  }
  // A disabled command sent anyway (an accelerator) does nothing.
  doc->ClearSelection();
  Select(fx);
  Send(ID_EDIT_CUT);
  Send(ID_EDIT_DELETE_CLIP);
  EXPECT_EQ(ClipsOf(doc->eventList, 2).size(), 1u);
  EXPECT_FALSE(doc->IsModified());
}

// A clip of track 1 under a transition with a clip of track 3.
class TransitionEditTest : public EditCommandsTest {
 protected:
  void SetUp() override {
    EditCommandsTest::SetUp();
    a = Clip(1, 0, 4000);
    b = Clip(3, 2000, 6000);
    ASSERT_EQ(RevalidateTransitions(view), 1);
    ASSERT_EQ(ClipsOf(doc->eventList, 2).size(), 1u);
    doc->warnTransitionDelete = 1;
    Select(a);
  }
  TimelineEvent* a = nullptr;
  TimelineEvent* b = nullptr;
};

TEST_F(TransitionEditTest, CutTakesTheTransitionAndUndoAndCancelUndoAlternate) {
  ScriptedUser user;
  user.ExpectBox(kWarning);
  Send(ID_EDIT_CUT);
  EXPECT_TRUE(ClipsOf(doc->eventList, 1).empty());
  EXPECT_TRUE(ClipsOf(doc->eventList, 2).empty());
  ASSERT_NE(doc->clipboardClip, nullptr);
  EXPECT_EQ(doc->clipboardClip->time, 0);
  EXPECT_EQ(ClipEndOf(doc->clipboardClip)->time, 4000);
  EXPECT_EQ(doc->selection, nullptr);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(Enabled(ID_EDIT_UNDO));
  EXPECT_TRUE(Enabled(ID_EDIT_PASTE));
  // The cut state gets longer before the Undo: Cancel Undo must bring that length back.
  SetTimelineLength(view, 90000);
  ASSERT_EQ(ListEndTime(doc->eventList), 90000);

  Send(ID_EDIT_UNDO);
  EXPECT_EQ(ClipsOf(doc->eventList, 1).size(), 1u);
  EXPECT_EQ(ClipsOf(doc->eventList, 2).size(), 1u);
  EXPECT_TRUE(CheckEventChains(doc->eventList));
  EXPECT_EQ(doc->duration, ListEndTime(doc->eventList));
  EXPECT_FALSE(Enabled(ID_EDIT_UNDO));
  EXPECT_TRUE(Enabled(ID_EDIT_CANCEL_UNDO));

  Send(ID_EDIT_CANCEL_UNDO);
  EXPECT_TRUE(ClipsOf(doc->eventList, 1).empty());
  EXPECT_TRUE(ClipsOf(doc->eventList, 2).empty());
  EXPECT_EQ(ListEndTime(doc->eventList), 90000);
  EXPECT_EQ(doc->duration, 90000);
  EXPECT_TRUE(Enabled(ID_EDIT_UNDO));
  EXPECT_FALSE(Enabled(ID_EDIT_CANCEL_UNDO));
}

TEST_F(TransitionEditTest, DeleteWarnsOnlyWithThePreferenceAndUndoBringsTheIndexesBack) {
  for (WORD warn : {WORD{1}, WORD{0}}) {
    doc->warnTransitionDelete = warn;
    ASSERT_EQ(doc->AddClipIndexMark(a->fileInfo.path, a->time, a->trackNumber, "1", 500, "mark"), 1);
    ASSERT_EQ(doc->AddTimelineIndexEntry(700, "1", "entry"), 1);
    ScriptedUser user;
    if (warn != 0) user.ExpectBox(kWarning);
    Send(ID_EDIT_DELETE_CLIP);
    EXPECT_TRUE(ClipsOf(doc->eventList, 1).empty());
    EXPECT_TRUE(ClipsOf(doc->eventList, 2).empty());
    EXPECT_EQ(user.messages().shown().size(), warn != 0 ? 1u : 0u);
    // Undo brings the clip, its transition and the index lists of before the delete.
    doc->DeleteTimelineIndexEntry(700);
    Send(ID_EDIT_UNDO);
    ASSERT_EQ(ClipsOf(doc->eventList, 1).size(), 1u);
    EXPECT_EQ(ClipsOf(doc->eventList, 2).size(), 1u);
    a = ClipsOf(doc->eventList, 1)[0];
    int marks = 0;
    EXPECT_NE(doc->GetClipIndexMarks(a->fileInfo.path, a->time, a->trackNumber, &marks), nullptr);
    ASSERT_NE(doc->timelineIndex, nullptr);
    EXPECT_EQ(doc->timelineIndex->time, 700);
    // The next round deletes the restored clip.
    doc->DeleteClipIndexMark(a->fileInfo.path, a->time, a->trackNumber, 500);
    doc->DeleteTimelineIndexEntry(700);
    Select(a);
  }
}

TEST_F(EditCommandsTest, UndoCountsTheTracksWithTheirRowsAndResetsAViewBelowTheLast) {
  // Ten tracks now, nine in the undo copy; stereo rows on the audio track.
  CTLEView* second = OpenView(doc, 900, 400);
  ASSERT_EQ(SaveUndoState(-1, view), 1);
  ASSERT_NE(InsertTrack(kTrackVideo, 6, view), nullptr);
  doc->trackCount = 10;
  SaveUndoState(0, view);
  FindTrackHead(doc->undoList, 4)->viewStatus = 3;
  view->firstVisibleTrack = 2;
  second->firstVisibleTrack = 10;
  second->vScrollPos = second->vPixelOffset = 300;
  Send(ID_EDIT_UNDO);
  EXPECT_EQ(doc->trackCount, 4);
  EXPECT_EQ(doc->tracksHeight, GetTracksHeight(view));
  int low = 0, high = 0;
  view->GetScrollRange(SB_VERT, &low, &high);
  EXPECT_EQ(high, GetTracksHeight(view));
  EXPECT_GT(GetTracksHeight(view), 4 * RowHeight(doc));  // the stereo track's second row counts
  EXPECT_EQ(view->firstVisibleTrack, 2);  // each view against its own first track
  EXPECT_EQ(second->firstVisibleTrack, 1);
  EXPECT_EQ(second->vScrollPos, 0);
  EXPECT_EQ(second->vPixelOffset, 0);
}

TEST_F(EditCommandsTest, CopyKeepsTheClipAndPasteArmsBothViewsWithTheCursorOverTheTracks) {
  CTLEView* second = OpenView(doc, 900, 400);
  TimelineEvent* a = Clip(1, 1000, 3000);
  Select(a);
  Send(ID_EDIT_PASTE);  // an empty clipboard: nothing
  EXPECT_EQ(view->tools.PasteTool, 0);
  Send(ID_EDIT_COPY);
  ASSERT_NE(doc->clipboardClip, nullptr);
  EXPECT_NE(doc->clipboardClip, a);
  EXPECT_EQ(ClipsOf(doc->eventList, 1).size(), 1u);
  EXPECT_FALSE(doc->IsModified());
  Send(ID_EDIT_PASTE);
  EXPECT_EQ(view->tools.PasteTool, 1);
  EXPECT_EQ(second->tools.PasteTool, 1);
  EXPECT_EQ(view->drag.FirstFeedback, 1);
  EXPECT_EQ(doc->selection, nullptr);
  RECT client, confined, expected{TrackAreaLeft(doc) + 1, TrackAreaTop(doc), 0, 0};
  view->GetClientRect(&client);
  expected.right = std::min<LONG>(client.right, doc->timelineWidth - doc->scrollOffset);
  expected.bottom = TrackAreaTop(doc) + GetTracksHeight(view) - view->vPixelOffset;
  view->ClientToScreen(&expected);
  ASSERT_TRUE(GetClipCursor(&confined));
  EXPECT_EQ(confined.left, expected.left);
  EXPECT_EQ(confined.top, expected.top);
  EXPECT_EQ(confined.right, expected.right);
  EXPECT_EQ(confined.bottom, expected.bottom);
  ClipCursor(nullptr);
}

TEST(SplitLinkId, SmallestFreeFromAThousand) {
  struct Case {
    std::vector<std::int16_t> ids;
    std::int16_t expected;
  };
  const Case cases[] = {{{}, 1000}, {{72, 999}, 1000}, {{1000, 1001}, 1002}, {{1002, 1000}, 1001}};
  for (const Case& c : cases) {
    TimelineEvent* list = MakeTestTimeline("VXVA", 60000);
    std::int32_t t = 0;
    for (std::int16_t id : c.ids) {
      AddTestClip(list, 1, t, t + 500)->transitionId = id;
      t += 1000;
    }
    EXPECT_EQ(NewSplitLinkId(list), c.expected);
    FreeEventList(&list);
  }
}

TEST_F(EditCommandsTest, SplitAndRejoinAnAviWithAudio) {
  const std::string avi = dir.path() + "/talk.avi";
  const std::string make = "ffmpeg -loglevel error -y -f lavfi -i testsrc=s=64x48:r=10:d=1 -f lavfi -i "
                           "sine=r=11025:d=1 -c:v mjpeg -c:a pcm_u8 -shortest '" + avi + "' >/dev/null 2>&1";
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg missing";
  ASSERT_EQ(std::system(make.c_str()), 0);
  TimelineEvent* video = AddTestClip(doc->eventList, 1, 2000, 3000, avi.c_str());
  video->mediaType = kMediaAvi;
  ASSERT_EQ(LoadMediaHeader(video), 1);
  const auto* header = MediaHeaderOf<VideoFileHeader>(video);
  ASSERT_NE(header, nullptr);
  ASSERT_NE(header->audio.hasAudio, 0);
  unsigned char before[sizeof(VideoFileHeader)];
  std::memcpy(before, header, sizeof before);
  Clip(3, 0, 100)->transitionId = 1000;  // a link id already taken
  Select(video);
  EXPECT_TRUE(Enabled(ID_SPLIT_AUDIO_VIDEO));
  Send(ID_SPLIT_AUDIO_VIDEO);
  const auto audioClips = ClipsOf(doc->eventList, 4);
  ASSERT_EQ(audioClips.size(), 1u);
  TimelineEvent* audio = audioClips[0];
  EXPECT_EQ(audio->time, 2000);
  EXPECT_EQ(ClipEndOf(audio)->time, 3000);
  EXPECT_EQ(audio->transitionId, 1001);
  EXPECT_EQ(video->transitionId, 1001);
  EXPECT_EQ(MediaHeaderOf<VideoFileHeader>(video)->audio.hasAudio, 0);
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(CheckEventChains(doc->eventList));

  doc->SetModifiedFlag(FALSE);
  doc->ClearSelection();
  Select(audio);
  EXPECT_TRUE(Enabled(ID_SPLIT_AUDIO_VIDEO));
  Send(ID_SPLIT_AUDIO_VIDEO);
  EXPECT_TRUE(ClipsOf(doc->eventList, 4).empty());
  ASSERT_EQ(ClipsOf(doc->eventList, 1).size(), 1u);
  video = ClipsOf(doc->eventList, 1)[0];
  EXPECT_EQ(video->transitionId, 0);
  EXPECT_EQ(std::memcmp(MediaHeaderOf<VideoFileHeader>(video), before, sizeof before), 0);
  EXPECT_TRUE(doc->IsModified());

  // With no audio track free over its time, a video clip cannot be split.
  Clip(4, 2500, 2600);
  doc->ClearSelection();
  Select(video);
  EXPECT_FALSE(Enabled(ID_SPLIT_AUDIO_VIDEO));
}

}  // namespace
