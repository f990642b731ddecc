// The Edit commands of the timeline view: their enabling, Cut and Delete with the transitions
// they take along, Undo and Cancel Undo, Copy and Paste, Split Audio/Video, and Trim Clip and
// Move Selected Clip To through their time dialogs.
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
#include "tests/timeline/ui/command_fixture.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/timeline_length.h"
#include "timeline/draw/track_operations.h"
#include "timeline/draw/transitions.h"
#include "timeline/draw/undo_state.h"
#include "timeline/ui/time_commands.h"
#include "timeline/ui/time_entry_dlg.h"

namespace {

// Sends the Edit menu's commands to a view and reads the result from the document's event list,
// its selection, clipboard and undo state. Most tests place clips on a "VXVA" document, select
// some, ask whether the command is enabled, send it, and collect a track's clips again through
// ClipsOf, which follows the track chain from its head to its end marker. Commands with dialogs or
// message boxes need a ScriptedUser prepared before the command is sent. After Undo or a delete
// the tests take clips from the list again, because earlier pointers need not belong to it any
// longer.
std::vector<TimelineEvent*> ClipsOf(TimelineEvent* list, int track) {
  std::vector<TimelineEvent*> out;
  for (TimelineEvent* e = FindTrackHead(list, track)->trackNext; e->kind != kEventTrackEnd; e = e->trackNext) {
    if (e->kind == kEventClipStart) out.push_back(e);
  }
  return out;
}

// Walks the time chain to its end marker, whose time is the timeline's length; the list has to be
// terminated.
std::int32_t ListEndTime(const TimelineEvent* list) {
  while (list->kind != kEventListEnd) list = list->timeNext;
  return list->time;
}

const std::string kWarning = "Warning: Transitions will be deleted due to this operation. Use Undo to restore !";

// Each test starts on four tracks: 1 and 3 are video, 2 holds effects and transitions, and 4 is
// audio.
class EditCommandsTest : public CommandViewTest {
 protected:
  void SetUp() override {
    CommandViewTest::SetUp();
    OpenDocument("VXVA");
  }
};

// Cut and Copy share one condition: exactly one selected clip that is neither an FX clip nor an
// intermediate movie. Delete also takes several clips and intermediate movies, but no FX clip.
// Paste looks at the clipboard's clip alone and refuses the same two kinds.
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
    for (TimelineEvent* clip : c.selected) AddToSelection(clip);
    // Written after the clips are added, since it replaces the count they produced. The gallery
    // row needs a count of 1 with no entry, which shows that the count by itself does not enable
    // Cut or Delete.
    doc->selectedCount = c.count;
    FreeClipEvents(doc->clipboardClip);
    doc->clipboardClip = nullptr;
    if (c.clipboard != nullptr) {
      ASSERT_EQ(CopyClipEvent(c.clipboard, &doc->clipboardClip), 1);
    }
    // The range is given to the copy directly, so this row surely has an intermediate movie on the
    // clipboard.
    if (c.clipboard == movie) doc->clipboardClip->movieRange = NewMovieRange(0, 1000, "inner");
    EXPECT_EQ(Enabled(ID_EDIT_CUT), c.cut) << c.name;
    EXPECT_EQ(Enabled(ID_EDIT_COPY), c.cut) << c.name;
    EXPECT_EQ(Enabled(ID_EDIT_PASTE), c.paste) << c.name;
    EXPECT_EQ(Enabled(ID_EDIT_DELETE_CLIP), c.del) << c.name;
  }
  // All four combinations are tried, since each command has to follow its own flag and ignore the
  // other.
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
  AddToSelection(fx);
  Send(ID_EDIT_CUT);
  Send(ID_EDIT_DELETE_CLIP);
  EXPECT_EQ(ClipsOf(doc->eventList, 2).size(), 1u);
  EXPECT_FALSE(doc->IsModified());
}

// A clip of track 1 under a transition with a clip of track 3.
class TransitionEditTest : public EditCommandsTest {
 protected:
  // The clips overlap from 2000 to 4000 on the two video tracks, and RevalidateTransitions puts
  // one transition for that overlap on track 2. The tests rely on it being there, so its absence
  // stops them here.
  void SetUp() override {
    EditCommandsTest::SetUp();
    a = Clip(1, 0, 4000);
    b = Clip(3, 2000, 6000);
    ASSERT_EQ(RevalidateTransitions(view), 1);
    ASSERT_EQ(ClipsOf(doc->eventList, 2).size(), 1u);
    doc->warnTransitionDelete = 1;
    AddToSelection(a);
  }
  TimelineEvent* a = nullptr;
  TimelineEvent* b = nullptr;
};

// Cut removes the clip and its transition together, while the clipboard keeps a copy with the
// original times. Undo and Cancel Undo then swap between two states, and after each one just the
// opposite command is enabled.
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
  // The duration is kept apart from the list, so it has to be brought in line with the end of the
  // list that Undo put back.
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

// Two rounds, with the warning and without it, have the same effect on the timeline; the
// preference decides about the box alone. The second round works on the clip that the first
// round's Undo restored.
TEST_F(TransitionEditTest, DeleteWarnsOnlyWithThePreferenceAndUndoBringsTheIndexesBack) {
  for (WORD warn : {WORD{1}, WORD{0}}) {
    doc->warnTransitionDelete = warn;
    ASSERT_EQ(doc->AddClipIndexMark(a->fileInfo.path, a->time, a->trackNumber, "1", 500, "mark"), 1);
    ASSERT_EQ(doc->AddTimelineIndexEntry(700, "1", "entry"), 1);
    // Created anew in each round, so that the count of shown boxes starts at zero.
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
    // The deleted event is no longer in the list, so the pointer is renewed before its path and
    // time are used.
    a = ClipsOf(doc->eventList, 1)[0];
    int marks = 0;
    EXPECT_NE(doc->GetClipIndexMarks(a->fileInfo.path, a->time, a->trackNumber, &marks), nullptr);
    ASSERT_NE(doc->timelineIndex, nullptr);
    EXPECT_EQ(doc->timelineIndex->time, 700);
    // The next round deletes the restored clip.
    doc->DeleteClipIndexMark(a->fileInfo.path, a->time, a->trackNumber, 500);
    doc->DeleteTimelineIndexEntry(700);
    AddToSelection(a);
  }
}

TEST_F(EditCommandsTest, UndoCountsTheTracksWithTheirRowsAndResetsAViewBelowTheLast) {
  // Ten tracks now, nine in the undo copy; stereo rows on the audio track.
  CTLEView* second = OpenView(doc, 900, 400);
  ASSERT_EQ(SaveUndoState(-1, view), 1);
  ASSERT_NE(InsertTrack(kTrackVideo, 6, view), nullptr);
  // A count that does not match the list: the 4 expected after Undo therefore has to come from
  // counting the tracks of the restored list.
  doc->trackCount = 10;
  SaveUndoState(0, view);
  // Set in the undo copy, not in the current list, so the second audio row becomes visible only
  // through the Undo and has to enter the new height and scroll range.
  FindTrackHead(doc->undoList, 4)->viewStatus = 3;
  view->firstVisibleTrack = 2;
  // Track 10 does not exist after the Undo, so this view has to go back to track 1 with its scroll
  // positions at 0. The first view stands at track 2, which still exists, and keeps its place.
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

// Copy leaves the timeline and the modified flag alone. Paste does not insert anything yet: it
// arms the tool in both views, drops the selection and confines the cursor to the track area,
// where the place is then chosen.
TEST_F(EditCommandsTest, CopyKeepsTheClipAndPasteArmsBothViewsWithTheCursorOverTheTracks) {
  CTLEView* second = OpenView(doc, 900, 400);
  TimelineEvent* a = Clip(1, 1000, 3000);
  AddToSelection(a);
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
  // The area ends at the window's edge or at the timeline's end, whichever comes first.
  expected.right = std::min<LONG>(client.right, doc->timelineWidth - doc->scrollOffset);
  expected.bottom = TrackAreaTop(doc) + GetTracksHeight(view) - view->vPixelOffset;
  // GetClipCursor answers in screen coordinates, so the expected rectangle is converted as well.
  view->ClientToScreen(&expected);
  ASSERT_TRUE(GetClipCursor(&confined));
  EXPECT_EQ(confined.left, expected.left);
  EXPECT_EQ(confined.top, expected.top);
  EXPECT_EQ(confined.right, expected.right);
  EXPECT_EQ(confined.bottom, expected.bottom);
  // Confinement holds for the whole desktop, so it is lifted before the test ends.
  ClipCursor(nullptr);
}

// Ids under 1000 are ignored, so {72, 999} still gives 1000. The first free number counts, not the
// highest plus one: with 1002 and 1000 taken the answer is 1001, whatever the order of the clips.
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
      // Clips of 500 ms placed every 1000 ms do not overlap, so each one keeps a place of its own
      // on the track.
      AddTestClip(list, 1, t, t + 500)->transitionId = id;
      t += 1000;
    }
    EXPECT_EQ(NewSplitLinkId(list), c.expected);
    FreeEventList(&list);
  }
}

// Split puts the sound on a free audio track over the same time, gives both halves one link id and
// clears the video's audio flag. The same command sent for either half joins them again; here it
// is sent for the audio half. A real file is needed, because the header is loaded from it.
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
  // A copy of the whole header, because Split changes it in place; after the rejoin every byte has
  // to match again.
  std::memcpy(before, header, sizeof before);
  // With 1000 in use, the pair has to get 1001.
  Clip(3, 0, 100)->transitionId = 1000;  // a link id already taken
  AddToSelection(video);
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

  // Cleared so that the check at the end sees the change made by the rejoin and not the one left
  // by the split.
  doc->SetModifiedFlag(FALSE);
  doc->ClearSelection();
  AddToSelection(audio);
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
  AddToSelection(video);
  EXPECT_FALSE(Enabled(ID_SPLIT_AUDIO_VIDEO));
}

// Types a time into a row of fields (hours, minutes, seconds, frames).
void TypeTime(CDialog& dlg, const int (&ids)[4], int h, int m, int sec, int f) {
  // The values follow the order of the ids in the row, and are typed as text into the dialog's
  // fields.
  const int values[4] = {h, m, sec, f};
  for (int i = 0; i < 4; ++i) TypeText(dlg, ids[i], std::to_string(values[i]));
}
constexpr int kInRow[4] = {187, 188, 189, 190};
constexpr int kOutRow[4] = {337, 183, 185, 186};
// The frames field has the lowest id of this row, so the ids cannot be taken as a running series.
constexpr int kGoToRow[4] = {311, 312, 313, 310};

struct Span {
  std::int32_t start, end;
  // The defaulted comparison lets spans, and vectors of them, be compared as a whole in the
  // expectations.
  bool operator==(const Span&) const = default;
};
Span SpanOf(const TimelineEvent* clip) { return {clip->time, ClipEndOf(clip)->time}; }

// For movies the dialog takes source times, which the speed converts into timeline times; for
// stills it takes the start and end on the timeline.
TEST_F(EditCommandsTest, TrimClipSetsInAndOutThroughTheClipsSpeed) {
  struct Case {
    const char* name;
    const char* ext;
    std::int16_t speed;
    Span span;
    std::int32_t playIn, playOut;
    int in[4], out[4];
    Span after;
    std::int32_t inAfter, outAfter;
  };
  // At 200 % an in point moved from 2000 to 3000 shifts the start by 500, to 10500. In the second
  // row it moves back by 2000, so the start would be 200 - 1000 = -800; it is held at 0 and the in
  // point becomes 800 * 2 = 1600. Frame 15 is half a second, so 4 s and 15 frames are 4500, and
  // the end is 1000 + 4500 = 5500. The still's play-out is its new length, 3000.
  const Case cases[] = {
      {"in point 1000 later at 200 %", "avi", 200, {10000, 12000}, 2000, 6000, {0, 0, 3, 0}, {0, 0, 6, 0},
       {10500, 12000}, 3000, 6000},
      {"a start below 0 pulls the in point back by twice the start", "avi", 200, {200, 2200}, 2000, 6000,
       {0, 0, 0, 0}, {0, 0, 6, 0}, {0, 2200}, 1600, 6000},
      {"out point at normal speed", "avi", 100, {1000, 3000}, 0, 2000, {0, 0, 0, 0}, {0, 0, 4, 15},
       {1000, 5500}, 0, 4500},
      {"a still takes start and end", "bmp", 100, {1000, 2000}, 0, 1000, {0, 0, 2, 0}, {0, 0, 5, 0},
       {2000, 5000}, 0, 3000},
  };
  for (const Case& c : cases) {
    const std::string path = dir.write(std::string("trim.") + c.ext, "x");
    TimelineEvent* clip = AddTestClip(doc->eventList, 1, c.span.start, c.span.end, path.c_str());
    VideoFileHeader header{};
    header.video.rate = 30;
    header.video.scale = 1;
    // 3000 frames at 30 fps are 100 s of source, so none of the out points meets the source's end.
    header.video.length = 3000;
    if (std::string(c.ext) == "avi") {
      SetMediaHeader(clip, &header, sizeof header);
    } else {
      const ImageFileHeader still{};
      SetMediaHeader(clip, &still, sizeof still);
    }
    clip->speed = c.speed;
    clip->playIn = c.playIn;
    clip->playOut = c.playOut;
    ASSERT_EQ(doc->AddClipIndexMark(path, clip->time, 1, "1", 100, ""), 1);
    doc->ClearSelection();
    AddToSelection(clip);
    ASSERT_TRUE(Enabled(ID_EDIT_TRIM_CLIP)) << c.name;
    ScriptedUser user;
    user.OnDialog(kInOutTimeTemplate, [&](CDialog& dlg) {
      TypeTime(dlg, kInRow, c.in[0], c.in[1], c.in[2], c.in[3]);
      TypeTime(dlg, kOutRow, c.out[0], c.out[1], c.out[2], c.out[3]);
      // Posted rather than sent, so OK is handled after this function has returned with the fields
      // filled.
      dlg.PostMessage(WM_COMMAND, IDOK, 0);
    });
    Send(ID_EDIT_TRIM_CLIP);
    const auto clips = ClipsOf(doc->eventList, 1);
    ASSERT_EQ(clips.size(), 1u) << c.name;
    EXPECT_EQ(SpanOf(clips[0]), c.after) << c.name;
    EXPECT_EQ(clips[0]->playIn, c.inAfter) << c.name;
    EXPECT_EQ(clips[0]->playOut, c.outAfter) << c.name;
    int marks = 0;
    // Marks are found by path, start time and track, so a changed start has to be written into
    // them too.
    EXPECT_NE(doc->GetClipIndexMarks(path, c.after.start, 1, &marks), nullptr) << c.name << ": the marks follow";
    EXPECT_TRUE(CheckEventChains(doc->eventList)) << c.name;
    // The selection is dropped before its clip is freed, and track 1 is empty again for the next
    // row.
    doc->ClearSelection();
    FreeClipEvents(clips[0]);
  }
}

// Half a frame at 30 fps is about 17 ms, and an overlap up to that size is accepted. Each limit is
// tested with 17 and 18 ms, at both ends for moves and at the end for trims.
TEST_F(EditCommandsTest, TrimAndMoveRefuseMoreThanSeventeenMillisecondsOfOverlap) {
  struct Case {
    const char* name;
    bool trim;
    Span before, after;  // the neighbours
    int time[4];         // the new start (move) or the new out point (trim)
    bool accepted;
  };
  // The clip lies at [20000, 21000] (trim: play-in 0, play-out 1000); moves keep its length.
  const Case cases[] = {
      {"move onto two clips", false, {0, 1000}, {4000, 5000}, {0, 0, 0, 29}, false},
      {"move: 17 ms at the end of the one before", false, {0, 1017}, {9000, 9500}, {0, 0, 1, 0}, true},
      {"move: 18 ms at the end of the one before", false, {0, 1018}, {9000, 9500}, {0, 0, 1, 0}, false},
      {"move: 17 ms at the start of the one after", false, {0, 500}, {1983, 3000}, {0, 0, 1, 0}, true},
      {"move: 18 ms at the start of the one after", false, {0, 500}, {1982, 3000}, {0, 0, 1, 0}, false},
      {"move: over the whole of the one after", false, {0, 500}, {1200, 1300}, {0, 0, 1, 0}, false},
      {"move: ends where the next starts", false, {0, 500}, {2000, 3000}, {0, 0, 1, 0}, true},
      {"trim: 17 ms into the next", true, {0, 500}, {21983, 23000}, {0, 0, 2, 0}, true},
      {"trim: 18 ms into the next", true, {0, 500}, {21982, 23000}, {0, 0, 2, 0}, false},
      {"trim: past the next one", true, {0, 500}, {21500, 22500}, {0, 0, 3, 0}, false},
  };
  for (const Case& c : cases) {
    // A new document for each row, so that the undo and modified flags tell about this row's
    // command alone.
    OpenDocument("VXVA");
    TimelineEvent* clip = Clip(1, 20000, 21000);
    clip->speed = 100;
    clip->playOut = 1000;
    auto* header = MediaHeaderOf<VideoFileHeader>(clip);
    header->video.rate = 30;
    header->video.scale = 1;
    header->video.length = 3000;
    Clip(1, c.before.start, c.before.end);
    Clip(1, c.after.start, c.after.end);
    AddToSelection(clip);
    // Taken in track order, so a refused command has to leave all three clips with both their
    // times and their order.
    const std::vector<Span> before = {SpanOf(ClipsOf(doc->eventList, 1)[0]), SpanOf(ClipsOf(doc->eventList, 1)[1]),
                                      SpanOf(ClipsOf(doc->eventList, 1)[2])};
    ScriptedUser user;
    // The box is expected for refused rows alone.
    if (!c.accepted) user.ExpectBox("Clips are overlapping !");
    user.OnDialog(c.trim ? kInOutTimeTemplate : kGoToTemplate, [&](CDialog& dlg) {
      TypeTime(dlg, c.trim ? kOutRow : kGoToRow, c.time[0], c.time[1], c.time[2], c.time[3]);
      dlg.PostMessage(WM_COMMAND, IDOK, 0);
    });
    Send(c.trim ? ID_EDIT_TRIM_CLIP : ID_EDIT_MOVE_CLIP_TO);
    const auto clips = ClipsOf(doc->eventList, 1);
    ASSERT_EQ(clips.size(), 3u) << c.name;
    if (c.accepted) {
      EXPECT_TRUE(doc->IsModified()) << c.name;
      EXPECT_TRUE(CheckEventChains(doc->eventList)) << c.name;
      EXPECT_NE(SpanOf(clip), (Span{20000, 21000})) << c.name;
    } else {
      const std::vector<Span> now = {SpanOf(clips[0]), SpanOf(clips[1]), SpanOf(clips[2])};
      EXPECT_EQ(now, before) << c.name;
      EXPECT_FALSE(Enabled(ID_EDIT_UNDO)) << c.name;
    }
  }
}

// The clip is 3100 ms long. From 59 s it would end at 62100, so it is set back to end at the
// timeline's 60000, starting at 56900 with its length kept. The selection entry and the index mark
// have to take over the new start as well, since both hold a start time of their own.
TEST_F(EditCommandsTest, MoveClipToPastTheEndLandsAtTheEnd) {
  TimelineEvent* clip = Clip(3, 1000, 4100);
  ASSERT_EQ(doc->AddClipIndexMark(clip->fileInfo.path, 1000, 3, "1", 1200, ""), 1);
  AddToSelection(clip);
  ScriptedUser user;
  user.OnDialog(kGoToTemplate, [](CDialog& dlg) {
    EXPECT_EQ(dlg.GetWindowText(), "Move Clip To");
    TypeTime(dlg, kGoToRow, 0, 0, 59, 0);
    dlg.PostMessage(WM_COMMAND, IDOK, 0);
  });
  Send(ID_EDIT_MOVE_CLIP_TO);
  EXPECT_EQ(SpanOf(clip), (Span{56900, 60000}));
  EXPECT_EQ(doc->selection->startTime, 56900);
  int marks = 0;
  EXPECT_NE(doc->GetClipIndexMarks(clip->fileInfo.path, 56900, 3, &marks), nullptr);
  EXPECT_TRUE(Enabled(ID_EDIT_UNDO));
  // Two clips selected: Trim Clip is off, Move Selected Clip To still takes the first.
  AddToSelection(Clip(1, 0, 500));
  EXPECT_FALSE(Enabled(ID_EDIT_TRIM_CLIP));
  EXPECT_TRUE(Enabled(ID_EDIT_MOVE_CLIP_TO));
}

}  // namespace
