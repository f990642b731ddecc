// The keys of a timeline view: clip and edge nudges, the stepping of the razor, volume points,
// deletion and the hidden debugging sequences.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/app_state.h"
#include "model/clip_operations.h"
#include "model/effect_records.h"
#include "model/event_store.h"
#include "model/movie_ranges.h"
#include "model/selected_clip.h"
#include "model/time_code.h"
#include "model/timeline_event.h"
#include "platform/framework/cursors.h"
#include "platform/framework/message_pump.h"
#include "platform/framework/messages.h"
#include "platform/framework/window_widget.h"
#include "platform/win/string_table.h"
#include "tests/model/event_chain_check.h"
#include "tests/model/media_fixtures.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/transitions.h"
#include "timeline/draw/view_hooks.h"

namespace {

// Drives the timeline view through its keyboard handling and checks the clips, selection, undo
// state and messages that result. The fixture opens a one-minute document, lets tests build and
// select clips, and sends keys through the input queue rather than calling handlers. What arrow
// keys do depends on view state set beforehand: an edge target, an armed razor or a volume point
// replaces the plain nudge of the selection. Tips are recorded through a draw hook, and message
// boxes must be announced to the scripted user before the key that raises them. The hook table is
// shared, so each test saves and restores it.
struct ShownTip {
  POINT at;
  std::string text;
  WORD mode;
};
// The hook that fills this list is a lambda without captures, so the list lives outside the
// fixture and is emptied in SetUp.
std::vector<ShownTip> tips;

class KeyEditingTest : public TimelineViewTest {
 protected:
  void SetUp() override {
    TimelineViewTest::SetUp();
    savedHooks = DrawHooks();
    tips.clear();
    DrawHooks().showTipWindow = [](POINT at, const char* text, WORD mode) {
      tips.push_back({at, text, mode});
      return at;
    };
    doc = MakeDoc("VXVA", 60000);
    view = OpenView(doc);
    // The first paint happens before any clip exists, so later keys meet a view that is already
    // laid out.
    view->UpdateWindow();
    // This application-wide word is what the debugging sequences write, and it would otherwise
    // carry over from one test to the next.
    App().makeMovie.ACompressionType = 0;
  }
  void TearDown() override {
    DrawHooks() = savedHooks;
    TimelineViewTest::TearDown();
  }
  // A clip of a file in the test's folder (the paint removes clips whose files are missing); a
  // name with a '/' is used as it is.
  TimelineEvent* Clip(int track, std::int32_t start, std::int32_t end, std::int16_t type = kMediaBmp,
                      const std::string& name = "still.bmp") {
    const std::string path = name.empty() || name.find('/') != std::string::npos ? name : dir.write(name, "BM");
    TimelineEvent* clip = AddTestClip(doc->eventList, track, start, end, path.c_str());
    clip->mediaType = type;
    clip->speed = 100;
    // At speed 100 with a play-in of 0, the play-out has to equal the clip's length on the
    // timeline.
    clip->playOut = end - start;
    Store(clip);
    return clip;
  }
  // Works out the clip's pixel rectangle from its times and track, as edge nudges and the razor
  // rely on it. It must be called again if a test changes the times and needs the rectangle to
  // follow.
  void Store(TimelineEvent* clip) {
    clip->viewRect.left = static_cast<std::int16_t>(doc->TimeToX(clip->time));
    clip->viewRect.right = static_cast<std::int16_t>(doc->TimeToX(ClipEndOf(clip)->time));
    clip->viewRect.top = static_cast<std::int16_t>(TrackAreaTop(doc) + TrackYOffset(doc, clip->trackNumber - 1));
    clip->viewRect.bottom = static_cast<std::int16_t>(clip->viewRect.top + RowHeight(doc));
  }
  void Select(TimelineEvent* clip) {
    SelectedClip* entry = NewSelectedClip(clip);
    ASSERT_NE(entry, nullptr);
    doc->AddSelectedClip(entry);
    // The count is kept apart from the selection list, so both have to be updated together.
    ++doc->selectedCount;
  }
  // A key-down as the keyboard gives it, with Shift held or not.
  void Key(UINT key, bool shift = false) {
    // The Shift state travels with the queued key, and pumping handles the key before the call
    // returns, so a test can check results at once.
    framework_detail::QueueInputWithState(view, WM_KEYDOWN, key, 1, 0, shift ? KS_SHIFT : 0);
    PumpWaitingMessages();
  }
  int ClipsOnTrack(int track) const {
    int n = 0;
    // Follows the track chain from one clip's start, over its end, to the next start, and stops at
    // the first event that is not a clip start.
    for (TimelineEvent* e = FindTrackHead(doc->eventList, track)->trackNext; e->kind == kEventClipStart;
         e = ClipEndOf(e)->trackNext)
      ++n;
    return n;
  }

  TimelineDrawHooks savedHooks;
  CTestDoc* doc = nullptr;
  CTLEView* view = nullptr;
  TempDir dir;
  ScriptedUser user;
};

TEST_F(KeyEditingTest, ClipNudges) {
  struct Case {
    const char* what;
    std::int32_t start, end;
    UINT key;
    std::int32_t startAfter;
  };
  // A frame is 33.3 ms. From 3000 (frame 90) left goes to frame 89, 2966.67 ms, which is stored as
  // 2966. Where a neighbour, time 0 or the 60000 ms duration blocks the move, the clip stays put
  // instead of moving partway.
  const Case cases[] = {
      {"right by a frame", 3000, 4000, VK_RIGHT, 3033},
      {"left by a frame (snapped)", 3000, 4000, VK_LEFT, 2966},
      {"at 0 it stays", 0, 1000, VK_LEFT, 0},
      {"touching the previous clip", 10000, 11000, VK_LEFT, 10000},
      {"touching the next clip", 19000, 20000, VK_RIGHT, 19000},
      {"the end stops at the duration", 59000, 60000, VK_RIGHT, 59000},
  };
  Clip(1, 9000, 10000);
  Clip(1, 20000, 21000);
  for (const Case& c : cases) {
    TimelineEvent* clip = Clip(1, c.start, c.end);
    Select(clip);
    // Cleared for each case, because even a blocked nudge is expected to mark the document
    // modified and leave one undo step.
    doc->SetModifiedFlag(FALSE);
    view->canUndo = 0;
    tips.clear();
    Key(c.key);
    EXPECT_EQ(clip->time, c.startAfter) << c.what;
    EXPECT_EQ(ClipEndOf(clip)->time - clip->time, c.end - c.start) << c.what;
    EXPECT_TRUE(doc->IsModified()) << c.what;
    EXPECT_EQ(view->canUndo, 1) << c.what << ": one undo step";
    ASSERT_EQ(tips.size(), 1u) << c.what;
    char expected[64];
    // Both time codes are formatted within one call, so each needs its own buffer.
    char a[16], b[16];
    std::snprintf(expected, sizeof expected, "%s        %s", MsToTimeCodeText(clip->time, 30, a),
                  MsToTimeCodeText(ClipEndOf(clip)->time, 30, b));
    EXPECT_EQ(tips[0].text, expected) << c.what;
    EXPECT_TRUE(CheckEventChains(doc->eventList)) << c.what;
    // The selection refers to the clip, so it is emptied before the clip's events are freed.
    doc->ClearSelection();
    FreeClipEvents(clip);
  }
}

TEST_F(KeyEditingTest, TransitionsAreNotNudgedOrDeletedAndAFinishedOverlapWarns) {
  TimelineEvent* a = Clip(1, 1000, 3000);
  // The clips on tracks 1 and 3 overlap by 33 ms, from 2967 to 3000: one frame, just enough for a
  // transition on track 2 between them.
  TimelineEvent* b = Clip(3, 2967, 5000);
  ASSERT_EQ(RevalidateTransitions(view), 1);
  ASSERT_EQ(CountTransitionClips(doc), 1);
  TimelineEvent* fx = FindTrackHead(doc->eventList, 2)->trackNext;
  Select(fx);
  Key(VK_RIGHT);
  Key(VK_DELETE);
  EXPECT_EQ(fx->time, 2967);
  EXPECT_EQ(CountTransitionClips(doc), 1);
  doc->ClearSelection();
  // Moving a right ends the overlap: the transition goes, with the warning.
  doc->warnTransitionDelete = 1;
  Select(b);
  user.ExpectBox(LoadStringText(kTransitionsDeletedString));
  Key(VK_RIGHT);
  // One frame right takes b from 2967 to 3000, exactly a's end, so nothing overlaps any more.
  EXPECT_EQ(b->time, 3000);
  EXPECT_EQ(CountTransitionClips(doc), 0);
  EXPECT_EQ(user.messages().pending(), 0u);
  (void)a;
}

TEST_F(KeyEditingTest, AnIntermediateMovieNudgedIntoItselfIsRefused) {
  // The range ends at 10020 and the clip showing it starts just after, at 10033. One frame left
  // would put it at 10000, inside its own range.
  doc->movieRanges = NewMovieRange(0, 10020, "loop");
  TimelineEvent* movie = Clip(1, 10033, 12000, 0, "");
  // The clip gets a separate range with equal values, not the document's object, so each has its
  // own owner.
  movie->movieRange = NewMovieRange(0, 10020, "loop");
  Clip(3, 20000, 21000);
  // An index entry and a clip mark are added because the refusal must bring these back along with
  // the clips.
  ASSERT_EQ(doc->AddTimelineIndexEntry(5000, "1", ""), 1);
  ASSERT_EQ(doc->AddClipIndexMark(movie->fileInfo.path, 10033, 1, "1", 500, ""), 1);
  const LONG duration = doc->duration;
  Select(movie);
  user.ExpectBox(LoadStringText(61297));
  Key(VK_LEFT);
  EXPECT_EQ(user.messages().pending(), 0u);
  // The clip is looked up afresh from its track, because restoring the list may have replaced the
  // events that the earlier pointer named.
  TimelineEvent* again = FindTrackHead(doc->eventList, 1)->trackNext;
  ASSERT_EQ(again->kind, kEventClipStart);
  EXPECT_EQ(again->time, 10033) << "the list is as it was";
  EXPECT_TRUE(CheckEventChains(doc->eventList));
  EXPECT_EQ(doc->selection, nullptr);
  ASSERT_NE(doc->timelineIndex, nullptr);
  EXPECT_EQ(doc->timelineIndex->time, 5000);
  int marks = 0;
  EXPECT_NE(doc->GetClipIndexMarks(again->fileInfo.path, 10033, 1, &marks), nullptr) << "the clip's marks stay with it";
  EXPECT_EQ(marks, 1);
  EXPECT_EQ(doc->duration, duration);
}

TEST_F(KeyEditingTest, EdgeNudgesAfterATrim) {
  const std::string path = dir.file("clip25.avi");
  // Fifty frames at 25 per second make a 2000 ms source with 40 ms frames, so edges step by 40 and
  // not by the timeline's 33.
  ASSERT_EQ(mediafix::WriteAvi(path, 8, 8, 50, 25, 1), "");
  TimelineEvent* clip = Clip(3, 10000, 12000, kMediaAvi, path);
  ASSERT_EQ(LoadMediaHeader(clip), 1);
  clip->playIn = 80;
  clip->playOut = 1000;
  Select(clip);
  // Target 1 is the clip's start edge and target 2 its end edge; EdgeClip names the clip they
  // belong to.
  view->drag.NudgeTarget = 1;
  view->drag.EdgeClip = clip;
  Key(VK_LEFT);
  EXPECT_EQ(clip->playIn, 40);
  // The play-in moves by a source frame while the start must land on the timeline's 30-per-second
  // grid, so 10000 - 40 is snapped.
  EXPECT_EQ(clip->time, SnapMsToFrame(9960, 30));
  Key(VK_LEFT);
  // From 40 the first of these two presses reaches 0 and the second has nothing left to take.
  Key(VK_LEFT);
  EXPECT_EQ(clip->playIn, 0) << "never below the source's start";
  const std::int32_t start = clip->time;
  Key(VK_LEFT);
  EXPECT_EQ(clip->playIn, 0);
  EXPECT_EQ(clip->time, start) << "at play in 0 nothing moves";

  // The end: never past the source (2 s), never within a frame of the play in.
  view->drag.NudgeTarget = 2;
  // Twenty-five steps of 40 ms lead from 1000 to 2000; the remaining presses push against the
  // limit.
  for (int i = 0; i < 40; ++i) Key(VK_RIGHT);
  EXPECT_EQ(clip->playOut, 2000);
  // About fifty steps would use up the whole source, so eighty are sure to reach the lower limit.
  for (int i = 0; i < 80; ++i) Key(VK_LEFT);
  EXPECT_GE(clip->playOut, clip->playIn + 40);
  EXPECT_TRUE(CheckEventChains(doc->eventList));

  // An edge scrolled out of sight does nothing and takes no snapshot.
  view->drag.NudgeTarget = 1;
  // Places the left edge five pixels outside the track area, as scrolling would.
  clip->viewRect.left = static_cast<std::int16_t>(TrackAreaLeft(doc) - 5);
  view->canUndo = 0;
  const std::int32_t in = clip->playIn;
  Key(VK_RIGHT);
  EXPECT_EQ(clip->playIn, in);
  EXPECT_EQ(view->canUndo, 0);
}

TEST_F(KeyEditingTest, RazorStepsWithinThePlayRangeAndOtherKeysDisarmIt) {
  TimelineEvent* clip = Clip(1, 0, 2000, kMediaBmp + 100);  // a clip of the time base's frames
  clip->mediaType = 0;
  clip->playIn = 333;   // frame 10
  clip->playOut = 667;  // frame 20
  Select(clip);
  view->tools.RazorTool = 1;
  doc->ClipFrame = 15;
  // The grab point sits midway along the clip and just below its top, so that the later release
  // lands on this clip.
  view->drag.GrabOffset[0] = static_cast<std::int16_t>((clip->viewRect.left + clip->viewRect.right) / 2);
  view->drag.GrabOffset[1] = static_cast<std::int16_t>(clip->viewRect.top + 2);
  const int x0 = view->drag.GrabOffset[0];
  Key(VK_LEFT);
  EXPECT_EQ(doc->ClipFrame, 14);
  const int step = x0 - view->drag.GrabOffset[0];
  EXPECT_GE(step, 1);
  POINT cursor;
  GetCursorPos(&cursor);
  view->ScreenToClient(&cursor);
  EXPECT_EQ(cursor.x, view->drag.GrabOffset[0]) << "the pointer follows";
  // From 14, ten presses stop at 11: the razor stays strictly between the play-in frame 10 and the
  // play-out frame 20, so both halves keep at least one frame. The upper limit, 19, follows the
  // same rule.
  for (int i = 0; i < 10; ++i) Key(VK_LEFT);
  EXPECT_EQ(doc->ClipFrame, 11);
  for (int i = 0; i < 20; ++i) Key(VK_RIGHT);
  EXPECT_EQ(doc->ClipFrame, 19);
  EXPECT_EQ(view->keyStepMode, 1);
  // Enter: the release at the grab point commits the cut.
  Key(VK_RETURN);
  EXPECT_EQ(view->tools.RazorTool, 0);
  EXPECT_EQ(view->drags.RazorCutDrag, 0) << "the release took the cut";
  EXPECT_EQ(ClipsOnTrack(1), 2);
  // Frame 19 less the play-in frame 10 is 9 frames, 300 ms at 30 per second, counted from the
  // clip's start at 0.
  EXPECT_EQ(ClipEndOf(clip)->time, 300) << "cut at frame 19 of the source, 10 frames after the play in";
  EXPECT_TRUE(CheckEventChains(doc->eventList));

  RECT confine{0, 0, 400, 400};
  // Enter has put the razor away, so it is armed again, with the pointer confined as during a cut.
  // Another key must both disarm it and lift the confinement.
  view->tools.RazorTool = 1;
  ClipCursor(&confine);
  Key('A');
  EXPECT_EQ(view->tools.RazorTool, 0);
  RECT now;
  GetClipCursor(&now);
  EXPECT_NE(now.right, 400);
}

TEST_F(KeyEditingTest, VolumeLevelsClamp) {
  TimelineEvent* clip = Clip(4, 0, 2000, kMediaWav, "a.wav");
  VolumePoint point;
  // With both the clip and the point set, Up and Down change the point's level instead of acting
  // on the selection.
  view->drag.EnvelopeClip = clip;
  view->drag.EnvelopePoint = &point;
  struct Case {
    std::int16_t level;
    UINT key;
    std::int16_t after;
    const char* tip;
  };
  // Levels are hundredths of a percent and a key changes them by 100, one percent. 19950 + 100
  // would pass the 200% ceiling and is held at 20000; 50 - 100 would fall below zero and is held
  // at 0.
  const Case cases[] = {
      {19950, VK_UP, 20000, "Current Vol Pct: 200%"},
      {10000, VK_UP, 10100, "Current Vol Pct: 101%"},
      {50, VK_DOWN, 0, "Current Vol Pct: 000%"},
  };
  for (const Case& c : cases) {
    point.level = c.level;
    doc->SetModifiedFlag(FALSE);
    Key(c.key);
    EXPECT_EQ(point.level, c.after) << c.tip;
    EXPECT_TRUE(doc->IsModified()) << c.tip;
    EXPECT_LT(view->TimeTip.left, view->TimeTip.right) << c.tip;
  }
  view->drag.EnvelopeClip = nullptr;
  // The point is a local variable, so the view must let go of it before the test returns.
  view->drag.EnvelopePoint = nullptr;
}

TEST_F(KeyEditingTest, DeleteRemovesTheSelectedClips) {
  TimelineEvent* a = Clip(1, 1000, 2000);
  TimelineEvent* b = Clip(4, 3000, 4000, kMediaWav, "a.wav");
  // This clip shares track 1 with a but is not selected, so it must survive and leave the count
  // there at one.
  Clip(1, 5000, 6000);
  Select(a);
  Select(b);
  Key(VK_DELETE);
  EXPECT_EQ(ClipsOnTrack(1), 1);
  EXPECT_EQ(ClipsOnTrack(4), 0);
  EXPECT_EQ(doc->selection, nullptr);
  EXPECT_EQ(doc->selectedCount, 0);
  EXPECT_TRUE(CheckEventChains(doc->eventList));
}

TEST_F(KeyEditingTest, DebugSequences) {
  struct Case {
    const char* what;
    std::vector<std::pair<UINT, bool>> keys;  // key, Shift held
    int answer;                               // 0: no box
    std::int16_t word;
  };
  // Shift+4 arms the sequence and F7 completes it by asking the question. OK stores 1 and Cancel
  // 8642, while F9 stores -1 without a box. Any row with a broken sequence leaves the word at 0.
  const Case cases[] = {
      {"Shift+4, F7, OK", {{'4', true}, {VK_F7, false}}, IDOK, 1},
      {"Shift+4, F7, Cancel", {{'4', true}, {VK_F7, false}}, IDCANCEL, 8642},
      {"4 without Shift", {{'4', false}, {VK_F7, false}}, 0, 0},
      {"F7 alone", {{VK_F7, false}}, 0, 0},
      {"a letter between", {{'4', true}, {'B', false}, {VK_F7, false}}, 0, 0},
      {"F9", {{VK_F9, false}}, 0, -1},
  };
  for (const Case& c : cases) {
    App().makeMovie.ACompressionType = 0;
    // A box is announced only where one is due, and the pending check below proves that it really
    // appeared.
    if (c.answer != 0) user.ExpectBox("Turn on log File", c.answer);
    for (const auto& [key, shift] : c.keys) Key(key, shift);
    EXPECT_EQ(static_cast<std::int16_t>(App().makeMovie.ACompressionType), c.word) << c.what;
    EXPECT_EQ(user.messages().pending(), 0u) << c.what;
  }
  // A nudge between the keys keeps the sequence.
  TimelineEvent* clip = Clip(1, 3000, 4000);
  Select(clip);
  App().makeMovie.ACompressionType = 0;
  Key('4', true);
  Key(VK_RIGHT);
  user.ExpectBox("Turn on log File", IDOK);
  Key(VK_F7);
  EXPECT_EQ(App().makeMovie.ACompressionType, 1);
  // Shift+= then F8: the free-memory display.
  bool shown = false;
  // The hook's lambda captures nothing, so it reaches the local flag through this static pointer.
  // TearDown restores the hooks, so the lambda is not called after the flag is gone.
  static bool* shownFlag = nullptr;
  shownFlag = &shown;
  DrawHooks().showFreeMemory = [] { *shownFlag = true; };
  Key(VK_OEM_PLUS, true);
  user.ExpectBox("Turn on showing free MM", IDOK);
  Key(VK_F8);
  EXPECT_TRUE(shown);
  // The word was 1 after the log question above; completing the memory display sequence leaves it
  // at 0.
  EXPECT_EQ(App().makeMovie.ACompressionType, 0);
}

}  // namespace
