// The timeline of the press and drag tests of the timeline view, with its clips and marks, and
// helpers that read the drag words.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/movie_ranges.h"
#include "model/selected_clip.h"
#include "model/timeline_event.h"
#include "platform/framework/cursors.h"
#include "platform/framework/messages.h"
#include "tests/model/event_chain_check.h"
#include "tests/model/media_fixtures.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/timeline_geometry.h"

inline constexpr int kLastDragWord = static_cast<int>(DragWord::GalleryDrop);

// The words that are set, as names of the release order.
inline std::vector<int> SetWords(CTLEView* view) {
  std::vector<int> set;
  for (int w = 0; w <= kLastDragWord; ++w) {
    if (view->drags.Word(static_cast<DragWord>(w)) != 0) set.push_back(w);
  }
  return set;
}

inline bool PressToolsClear(const CTLEView* v) {
  const TimelineTools& t = v->tools;
  return t.PasteTool == 0 && t.RazorTool == 0 && t.SpeedTool == 0 && t.GapTool == 0 && t.IntermediateMovieTool == 0 &&
         t.ClipIndexTool == 0;
}

// The default timeline of the press tests (tracks V1, FX, V2, A1 at scale 3: 40 pixels a
// second from x 70): IM1 from 1 s to 3 s (x 110..190), a snapshot at 3 s, Play In/Out at 1 s and
// 3 s, a timeline index entry at 1 s; a still on V2 from 5 s to 9 s (x 270..430) with a clip
// index mark at its second second (x 310), a split AVI on V1 (12 s to 16 s, x 550..710, its audio
// row shown) whose audio part lies on A1 from 20 s, and a transition on the FX track (13 s to
// 15 s) between the AVI and a second still. Two views of the document; presses go to the
// second, which lies on top.
class PressFixture : public TimelineViewTest {
 protected:
  void SetUp() override {
    TimelineViewTest::SetUp();
    doc = MakeDoc("VXVA");
    doc->showMiniatures = 0;
    doc->currentTime = 4000;
    // A new document has IM1 and the snapshot already.
    range = doc->movieRanges;
    ASSERT_NE(range, nullptr);
    ASSERT_NE(doc->snapshots, nullptr);
    doc->AddTimelineIndexEntry(1000, "1", "");
    ASSERT_EQ(mediafix::WriteAvi(dir.file("movie.avi"), 8, 8, 150, 30, 1), "");

    still = AddTestClip(doc->eventList, 3, 5000, 9000, dir.write("still.bmp", "BM").c_str());
    still->mediaType = kMediaBmp;
    Play(still, 0, 4000);
    doc->AddClipIndexMark(still->fileInfo.path, still->time, still->trackNumber, "1", 1000, "");

    avi = AviClip(1, 12000, 16000, 0);
    aviAudio = AviClip(4, 20000, 24000, 0);
    avi->transitionId = aviAudio->transitionId = 7;
    // The transition needs clips on both sides of it, or the paint's check removes it.
    still2 = AddTestClip(doc->eventList, 3, 12000, 16000, dir.file("still.bmp").c_str());
    still2->mediaType = kMediaBmp;
    Play(still2, 0, 4000);
    fx = AddTestClip(doc->eventList, 2, 13000, 15000, "");
    fx->speed = 100;
    // V1 shows the audio row under its clips.
    FindTrackHead(doc->eventList, 1)->viewStatus = 1;

    // The pressed view is opened last, so it lies on top.
    other = OpenView(doc);
    view = OpenView(doc);
    // The views' timers would make the selection frames crawl between two pictures of a test.
    for (CTLEView* v : {other, view}) v->KillTimer(v->timerId);
    view->UpdateWindow();
    for (TimelineEvent* c : {still, still2, avi, aviAudio, fx}) {
      c->viewRect.left = static_cast<std::int16_t>(ClipEdgeX(doc, c->time));
      c->viewRect.right = static_cast<std::int16_t>(ClipEdgeX(doc, ClipEndOf(c)->time));
    }
  }
  void TearDown() override {
    ReleaseCapture();
    ClipCursor(nullptr);
    TimelineViewTest::TearDown();
  }

  static void Play(TimelineEvent* c, std::int32_t in, std::int32_t out) {
    c->playIn = in;
    c->playOut = out;
    c->speed = 100;
  }
  // An AVI clip of movie.avi with a header that tells of mono audio, playing from its start.
  TimelineEvent* AviClip(int track, std::int32_t start, std::int32_t end, std::int32_t playIn) {
    TimelineEvent* c = AddTestClip(doc->eventList, track, start, end, dir.file("movie.avi").c_str());
    c->mediaType = kMediaAvi;
    auto* v = static_cast<VideoFileHeader*>(NewMediaHeader(c, sizeof(VideoFileHeader)));
    v->main.streams = 2;
    v->main.scale = v->video.scale = 1;
    v->main.rate = v->video.rate = 30;
    v->main.length = v->video.length = 150;
    v->audio.hasAudio = 1;
    v->audioFormat.nChannels = 1;
    c->leftVolume = NewDefaultEnvelope();
    Play(c, playIn, playIn + (end - start));
    return c;
  }
  int TrackTop(int track) const {
    return TrackAreaTop(doc) - view->vPixelOffset + TrackYOffset(doc, track - 1);
  }
  int RowMiddle(int track) const { return TrackTop(track) + RowHeight(doc) / 2; }
  void SelectOnly(TimelineEvent* c) {
    doc->ClearSelection();
    SelectedClip* e = nullptr;
    ASSERT_EQ(MakeSelectedClip(view, &e, c), 1);
    doc->AddSelectedClip(e);
    doc->selectedCount = 1;
  }
  // Back to rest between presses.
  void Reset() {
    ReleaseCapture();
    ClipCursor(nullptr);
    for (CTLEView* v : {view, other}) {
      v->tools = TimelineTools{};
      v->drags = TimelineDrags{};
      v->drag = TimelineDragData{};
      v->drag.SplitMiddleX = -1;
    }
    doc->currentMark = nullptr;
    doc->currentIndexEntry = nullptr;
    doc->currentRange = nullptr;
    doc->currentSnapshot = nullptr;
    SetCursor(nullptr);
  }
  void Press(POINT p, UINT keys = 0) { user.MousePress(view, p, keys); }
  // A move with the button held unless told otherwise.
  void Move(POINT p, UINT keys = MK_LBUTTON) { user.MouseMove(view, p, keys); }
  QImage Backing() const { return view->BackingImage()->copy(); }

  TempDir dir;
  ScriptedUser user;
  CTestDoc* doc = nullptr;
  CTLEView* view = nullptr;
  CTLEView* other = nullptr;
  IntermediateMovieRange* range = nullptr;
  TimelineEvent* still = nullptr;
  TimelineEvent* avi = nullptr;
  TimelineEvent* aviAudio = nullptr;
  TimelineEvent* still2 = nullptr;
  TimelineEvent* fx = nullptr;
};

