// The double click of the timeline view: which editor each place opens, what the edits leave for
// Undo, and the play range the player gives back to a clip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/clip_operations.h"
#include "model/effect_records.h"
#include "model/event_store.h"
#include "model/movie_ranges.h"
#include "model/selected_clip.h"
#include "platform/framework/message_pump.h"
#include "platform/maker/fx/transition_dialogs.h"
#include "platform/maker/ui/play_pane.h"
#include "tests/model/event_chain_check.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"
#include "tests/timeline/ui/command_fixture.h"
#include "timeline/draw/envelope_geometry.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/transitions.h"
#include "timeline/ui/mark_dialogs.h"
#include "timeline/ui/track_dialogs.h"

namespace {

// Opens a document with tracks 1 video, 2 FX, 3 video and 4 audio for each test. Places are worked
// out from the same geometry the view draws with, so the tests hold no fixed coordinates.
class DoubleClickTest : public CommandViewTest {
 protected:
  void SetUp() override {
    CommandViewTest::SetUp();
    OpenDocument("VXVA");
  }
  POINT Middle(const TimelineEvent* clip) {
    // Uses the stored rectangle, so a clip or transition whose layout has changed needs
    // ComputeClipRectInView before it is aimed at.
    const SmallRect r = GetClipRect(clip, view);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  // The middle of a track's header.
  POINT Header(int track) {
    return POINT{(doc->margin + TrackAreaLeft(doc)) / 2,
                 TrackAreaTop(doc) + TrackYOffset(doc, track - 1) + RowHeight(doc) / 2 - view->vPixelOffset};
  }
  // The message is sent, not posted, so any dialog it opens has run and closed when this returns;
  // answers must be scripted beforehand.
  void DoubleClick(POINT p) { view->SendMessage(WM_LBUTTONDBLCLK, 0, MakePointParam(p.x, p.y)); }
};

TEST_F(DoubleClickTest, PlacesWithoutAnEditorOpenNothing) {
  // Cleared before the list is freed, so it cannot be left pointing at a freed snapshot.
  doc->currentSnapshot = nullptr;
  FreeSnapshotList(&doc->snapshots);
  for (std::int32_t t : {1000, 5000, 9000, 13000}) {
    SnapshotRecord* s = NewSnapshot(t);
    // Each snapshot goes to the front, so the list runs from 13000 down to 1000.
    s->next = doc->snapshots;
    doc->snapshots = s;
  }
  TimelineEvent* movie = Clip(3, 2000, 4000);
  // The range makes this a clip that plays an intermediate movie, for which the double click opens
  // no player.
  movie->movieRange = NewMovieRange(0, 2000, "inner");
  // The unscripted user fails the test on any dialog.
  DoubleClick(POINT{static_cast<LONG>(doc->TimeToX(3000)), doc->margin + doc->barHeight / 2});  // a fifth snapshot
  DoubleClick(Header(2));                                                                       // the FX track
  DoubleClick(Middle(movie));
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(view->canUndo, 0);
  // A mark still opens its dialog.
  ScriptedUser user;
  user.OnDialog(kEditSnapshotTemplate, [](CDialog& dlg) { dlg.PostMessage(WM_COMMAND, IDCANCEL, 0); });
  // Two pixels left of the mark still hit it, so a mark need not be clicked exactly.
  DoubleClick(POINT{static_cast<LONG>(doc->TimeToX(5000)) - 2, doc->margin + doc->barHeight / 2});
}

TEST_F(DoubleClickTest, IntermediateBarRenamesEveryClipOfTheMovieAndLeavesUndoAsItSays) {
  IntermediateMovieRange* range = NewMovieRange(10000, 20000, "inner");
  // The document keeps this very object, so the test can later look for the pointer in the list
  // and read the new name through it.
  doc->InsertIntermediateMovieRange(range);
  std::vector<TimelineEvent*> players;
  for (int track : {1, 3}) {
    TimelineEvent* clip = Clip(track, 30000, 40000);
    // Each clip holds its own copy of the range, so renaming the document's range alone would
    // leave these names at "inner".
    clip->movieRange = CopyMovieRange(range);
    players.push_back(clip);
  }
  // The middle of the movie in time and of the second bar in height, one barHeight below the row
  // where the snapshots are clicked.
  const POINT onBar{static_cast<LONG>(doc->TimeToX(15000)), doc->margin + doc->barHeight + doc->barHeight / 2};
  {  // Cancel: no snapshot.
    ScriptedUser user;
    user.OnDialog(kIntermediateMovieTemplate, [](CDialog& dlg) { dlg.PostMessage(WM_COMMAND, IDCANCEL, 0); });
    DoubleClick(onBar);
    EXPECT_EQ(view->canUndo, 0);
  }
  {  // Delete, then No: the snapshot is taken all the same, nothing is deleted.
    ScriptedUser user;
    user.OnDialog(kIntermediateMovieTemplate, [](CDialog& dlg) { ClickButton(dlg, 222); });
    user.ExpectBox("Deleting intermediate movie. Do you want to continue ?", IDNO);
    DoubleClick(onBar);
    EXPECT_EQ(view->canUndo, 1);
    bool kept = false;
    // Compares pointers, not names, so a range deleted and made anew would not pass as kept.
    for (const IntermediateMovieRange* r = doc->movieRanges; r != nullptr; r = r->next) kept = kept || r == range;
    EXPECT_TRUE(kept);
  }
  {  // A new name reaches every clip that plays the movie.
    ScriptedUser user;
    user.OnDialog(kIntermediateMovieTemplate, [](CDialog& dlg) {
      TypeText(dlg, 182, "outer");
      dlg.PostMessage(WM_COMMAND, IDOK, 0);
    });
    DoubleClick(onBar);
    EXPECT_STREQ(range->name, "outer");
    for (const TimelineEvent* clip : players) EXPECT_STREQ(clip->movieRange->name, "outer");
    EXPECT_TRUE(doc->IsModified());
  }
}

TEST_F(DoubleClickTest, TrackHeaderSetsTheAudioRowsAsOneUndoableEdit) {
  ScriptedUser user;
  user.OnDialog(kVideoTrackOptionsTemplate, [](CDialog& dlg) {
    ClickButton(dlg, 197);  // Stereo
    dlg.PostMessage(WM_COMMAND, IDOK, 0);
  });
  const int before = GetTracksHeight(view);
  DoubleClick(Header(3));
  // The row setting is stored in the track's head event, which is fetched again after the edit.
  EXPECT_EQ(FindTrackHead(doc->eventList, 3)->viewStatus, 3);
  EXPECT_GT(GetTracksHeight(view), before);
  // The document stores the height of all tracks; it must be brought up to date when the rows of
  // one track grow.
  EXPECT_EQ(doc->tracksHeight, GetTracksHeight(view));
  EXPECT_EQ(view->canUndo, 1);
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(DoubleClickTest, AConfirmedTransitionSetUpIsUndoable) {
  Clip(1, 0, 4000);
  Clip(3, 2000, 6000);
  // The clips overlap at 2000..4000 on the two video tracks, which gives the FX track between them
  // a transition.
  ASSERT_EQ(RevalidateTransitions(view), 1);
  TimelineEvent* fx = FindTrackHead(doc->eventList, 2)->trackNext;
  ComputeClipRectInView(doc, nullptr, fx, nullptr, nullptr);
  // Cancel comes first, because OK leaves the document modified and the value at 60, and a later
  // Cancel could no longer be told apart from it.
  for (bool ok : {false, true}) {
    ScriptedUser user;
    user.OnDialog(kWipeSetupTemplate, [ok](CDialog& dlg) {
      TypeText(dlg, kWipeEnd, "60");
      dlg.PostMessage(WM_COMMAND, ok ? IDOK : IDCANCEL, 0);
    });
    DoubleClick(Middle(fx));
    EXPECT_EQ(doc->IsModified() != FALSE, ok);
    EXPECT_EQ(fx->filterList->paramList->extra->values[9], ok ? 60 : 100);
  }
  EXPECT_EQ(view->canUndo, 1);
  view->SendMessage(WM_COMMAND, 57643, 0);  // Undo
  // Fetched again, because Undo may put other events into the list than the ones fx pointed to.
  fx = FindTrackHead(doc->eventList, 2)->trackNext;
  EXPECT_EQ(fx->filterList->paramList->extra->values[9], 100);
}

TEST_F(DoubleClickTest, TheEndsOfAVolumeLineAreResetNotRemoved) {
  FindTrackHead(doc->eventList, 4)->viewStatus = 2;  // mono rows
  TimelineEvent* clip = Clip(4, 1000, 9000);
  clip->mediaType = kMediaWav;
  auto* wave = MediaHeaderOf<WaveFileHeader>(clip);
  wave->format.nAvgBytesPerSec = 11025;
  // 8 seconds of data at 11025 bytes a second, as long as the clip at 1000..9000. The fixture's
  // header is all zeros, so both fields have to be filled in.
  wave->dataSize = 11025 * 8;
  clip->playOut = 8000;
  clip->leftVolume = NewDefaultEnvelope();
  // Computed again after the header and the envelope are set, since the points are placed within
  // this rectangle.
  ComputeClipRectInView(doc, nullptr, clip, nullptr, nullptr);
  SelectOnly(clip);
  // The first pass takes the first point and the second pass the last one; the envelope is read
  // from the clip again each time.
  for (bool last : {false, true}) {
    VolumePoint* point = clip->leftVolume;
    ASSERT_NE(point, nullptr);
    if (last) {
      while (point->next != nullptr) point = point->next;
    }
    // Moved off 10000 so that the reset can be seen, and before tle_TransForm, because the level
    // decides how high the point lies.
    point->level = 5000;
    POINT at;
    ASSERT_EQ(tle_TransForm(&at, clip, point, kFirstAudioRow, view), 1);
    at.x += last ? -1 : 1;  // the first point is hit from its right, the last from its left
    DoubleClick(at);
    EXPECT_EQ(point->level, 10000) << (last ? "last" : "first");
  }
  int points = 0;
  for (const VolumePoint* p = clip->leftVolume; p != nullptr; p = p->next) ++points;
  // Neither double click may remove an end point or add a new one.
  EXPECT_EQ(points, 2);
  EXPECT_EQ(view->canUndo, 1);
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(DoubleClickTest, ThePlayersRangeMovesAndTrimsTheClip) {
  if (std::system("command -v ffmpeg >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg missing";
  const std::string avi = dir.path() + "/play.avi";
  const std::string make = "ffmpeg -loglevel error -y -f lavfi -i testsrc=s=32x24:r=10:d=3 -c:v mjpeg '" + avi +
                           "' >/dev/null 2>&1";
  // The film is made on the spot: 3 seconds at 10 frames a second, longer than the furthest mark
  // at 2500.
  ASSERT_EQ(std::system(make.c_str()), 0);
  SetPlayPaneSoundEnabled(false);
  struct Case {
    const char* name;
    std::int16_t speed;
    std::int32_t start, end, playIn, playOut;
    LONG in, out;                    // what the player marks
    std::int32_t neighbour;          // start of a clip after it on the track, 0 for none
    std::int32_t newStart, newEnd;   // the clip after the edit
    std::int32_t newIn, newOut;
    const char* message;             // expected box, or null
  };
  // The new start is start + (in - playIn) * 100 / speed. At half speed, 200 ms of source move it
  // by 400, to 1400, and 800 ms of source last 1600, to 3000. At double speed, 200 + (400 - 1000)
  // / 2 = -100 is before 0, so the start becomes 0, the in point rises by the lost 200 ms of
  // source to 600, and the end is (2000 - 600) / 2 = 700. In the fourth row, 8000 + 2500 passes
  // the document's end at 10000, so the out point is cut to 2000.
  const Case cases[] = {
      {"normal speed", 100, 1000, 3000, 0, 2000, 500, 1500, 0, 1500, 2500, 500, 1500, nullptr},
      {"half speed", 50, 1000, 3000, 0, 1000, 200, 1000, 0, 1400, 3000, 200, 1000, nullptr},
      {"before 0 at double speed", 200, 200, 700, 1000, 2000, 400, 2000, 0, 0, 700, 600, 2000, nullptr},
      {"past the end", 100, 8000, 9000, 0, 1000, 0, 2500, 0, 8000, 10000, 0, 2000, nullptr},
      {"an empty range", 100, 1000, 3000, 0, 2000, 800, 800, 0, 1000, 3000, 0, 2000,
       "PlayOut must be greater than PlayIn !"},
      {"17 ms into the next", 100, 1000, 2000, 0, 1000, 0, 1500, 2483, 1000, 2500, 0, 1500, nullptr},
      {"18 ms into the next", 100, 1000, 2000, 0, 1000, 0, 1500, 2482, 1000, 2000, 0, 1000, "Clips are overlapping !"},
  };


  for (const Case& c : cases) {
    OpenDocument("VXVA", 10000);  // all of it in the view
    TimelineEvent* clip = Clip(1, c.start, c.end, avi);
    clip->mediaType = kMediaAvi;
    // A clip with a given path gets no header from the fixture, so the real one is loaded before
    // the player opens.
    ASSERT_EQ(LoadMediaHeader(clip), 1) << c.name;
    clip->speed = c.speed;
    // Replaces the fixture's range, which fits speed 100 only: at speed 50 a clip of 2000 ms plays
    // 1000 ms of source.
    clip->playIn = c.playIn;
    clip->playOut = c.playOut;
    if (c.neighbour != 0) Clip(1, c.neighbour, c.neighbour + 1000);
    ScriptedUser user;
    user.OnDialog(kPlayPaneTemplateId, [&](CDialog& d) {
      auto& pane = static_cast<CPlayPane&>(d);
      // The buttons mark the position the player is at, so each click follows its seek and is
      // handled before the next seek moves on.
      pane.SeekTo(c.in);
      ClickButton(d, kSetInButton);
      PumpWaitingMessages();
      pane.SeekTo(c.out);
      ClickButton(d, kSetOutButton);
      PumpWaitingMessages();
      ClickButton(d, IDOK);
    });
    if (c.message != nullptr) user.ExpectBox(c.message);
    DoubleClick(Middle(clip));
    // Read from the track again after the edit. The edited clip is the first one in every case,
    // since a neighbour starts later.
    const TimelineEvent* after = FindTrackHead(doc->eventList, 1)->trackNext;
    ASSERT_EQ(after->kind, kEventClipStart) << c.name;
    EXPECT_EQ(after->time, c.newStart) << c.name;
    // At 17 ms of overlap the clip keeps its full end of 2500 and is not trimmed to the neighbour
    // at 2483; at 18 ms the whole edit is refused and the old range stays.
    EXPECT_EQ(ClipEndOf(after)->time, c.newEnd) << c.name;
    EXPECT_EQ(after->playIn, c.newIn) << c.name;
    EXPECT_EQ(after->playOut, c.newOut) << c.name;
    EXPECT_TRUE(CheckEventChains(doc->eventList)) << c.name;
  }
}

}  // namespace
