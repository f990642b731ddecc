// The audio rows of clips, envelope points in view pixels and hits on the edit line.
#include <gtest/gtest.h>

#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/selected_clip.h"
#include "tests/model/event_chain_check.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/envelope_geometry.h"
#include "timeline/draw/timeline_geometry.h"

namespace {

// Fixture for geometry worked out from a document and an attached view, with no painting. Tests
// add clips, set the display mode on a track head, then compare row rectangles, point positions
// and hits with values built from h and ClipEdgeX. Modes move the tracks below, so track tops have
// to be read after the mode is set.
class EnvelopeGeometryTest : public TimelineViewTest {
 protected:
  void SetUp() override {
    TimelineViewTest::SetUp();
    doc = MakeDoc("VXVA", 120000);
    view = new CTLEView;
    AttachViewToDocument(view, doc);
    // The distance from one row's top to the next, used to build expected tops: in mode 3 the
    // second audio row of a video track starts at 2 * h + 2.
    h = RowHeight(doc) + 1;
  }
  // The fixture created the view and owns it, so it is deleted here, before the base class tears
  // down.
  void TearDown() override {
    delete view;
    TimelineViewTest::TearDown();
  }
  // A WAV clip of `sourceMs` ms (1000 bytes a second) on the audio track, played from playIn.
  TimelineEvent* Wav(std::int32_t start, std::int32_t end, std::int32_t sourceMs, std::int32_t playIn = 0,
                     int channels = 1) {
    TimelineEvent* c = AddTestClip(doc->eventList, 4, start, end, "/media/x.wav");
    c->mediaType = kMediaWav;
    auto* w = static_cast<WaveFileHeader*>(NewMediaHeader(c, sizeof(WaveFileHeader)));
    w->format.nAvgBytesPerSec = 1000;
    w->format.nChannels = static_cast<WORD>(channels);
    // At 1000 bytes a second, bytes and milliseconds are the same number: 8000 means 8 s.
    w->dataSize = static_cast<DWORD>(sourceMs);
    c->playIn = playIn;
    c->speed = 100;
    c->leftVolume = NewDefaultEnvelope();
    ComputeClipRectInView(doc, nullptr, c, nullptr, nullptr);
    return c;
  }
  // An AVI clip with (streams 2) or without audio on V1.
  TimelineEvent* Avi(std::int32_t start, std::int32_t end, int streams, int channels) {
    TimelineEvent* c = AddTestClip(doc->eventList, 1, start, end, "/media/x.avi");
    c->mediaType = kMediaAvi;
    auto* v = static_cast<VideoFileHeader*>(NewMediaHeader(c, sizeof(VideoFileHeader)));
    v->main.streams = static_cast<DWORD>(streams);
    v->video.scale = 1;
    v->video.rate = 30;
    // Length in frames at rate / scale = 30 a second, so a 10000 ms clip gets 300 frames and the
    // source is as long as the clip. Multiplying before dividing keeps the fraction from being
    // lost early.
    v->video.length = static_cast<DWORD>((end - start) * 30 / 1000);
    v->audioFormat.nChannels = static_cast<WORD>(channels);
    c->speed = 100;
    c->leftVolume = NewDefaultEnvelope();
    ComputeClipRectInView(doc, nullptr, c, nullptr, nullptr);
    return c;
  }
  // The head of a track carries state for the whole track: viewStatus is the mode that decides
  // which audio rows show, and a mediaType of 1 locks it.
  TimelineEvent* Head(int track) { return FindTrackHead(doc->eventList, track); }
  void Select(TimelineEvent* c) { doc->AddSelectedClip(NewSelectedClip(c)); }
  // Takes a track number counted from 1 and is worked out afresh on each call, because a mode
  // change on one track shifts those below.
  int TrackTop(int track) const { return TrackAreaTop(doc) + TrackYOffset(doc, track - 1); }

  CTestDoc* doc = nullptr;
  CTLEView* view = nullptr;
  int h = 0;
};

// Zero can stand for "no row" in the table because real rows start at least 2 pixels below the
// track's top.
TEST_F(EnvelopeGeometryTest, RowRectanglesByTrackKindAndMode) {
  TimelineEvent* wav = Wav(10000, 20000, 10000);
  TimelineEvent* avi = Avi(10000, 20000, 2, 2);
  struct Case {
    const char* what;
    TimelineEvent* clip;
    int track;
    std::int16_t mode;
    int first;        // 0 no row, else the first row's top relative to the track's top
    int second;       // the same for the second row
  };
  const Case cases[] = {
      {"video, mode 0", avi, 1, 0, 0, 0},
      {"video, mode 1", avi, 1, 1, h + 2, 0},
      {"video, mode 2", avi, 1, 2, h + 2, 0},
      {"video, mode 3", avi, 1, 3, h + 2, 2 * h + 2},
      {"audio, mode 0", wav, 4, 0, 2, 0},
      {"audio, mode 2", wav, 4, 2, 2, 0},
      {"audio, mode 3", wav, 4, 3, 2, h + 2},
  };
  for (const Case& c : cases) {
    // Set before TrackTop is read. The video cases leave track 1 in mode 3, and the audio cases
    // that follow are measured from the track top this gives.
    Head(c.track)->viewStatus = c.mode;
    const int top = TrackTop(c.track);
    RECT r{};
    ASSERT_EQ(EditLineRowRect(c.clip, &r, view), c.first != 0 ? 1 : 0) << c.what;
    if (c.first != 0) {
      EXPECT_EQ(r.top, top + c.first) << c.what;
      // A row is inset by 2 pixels at top and bottom: on an audio track it runs from 2 to h - 2,
      // which is h - 4 high.
      EXPECT_EQ(r.bottom, r.top + h - 4) << c.what;
      EXPECT_EQ(r.left, ClipEdgeX(doc, 10000)) << c.what;
      EXPECT_EQ(r.right, ClipEdgeX(doc, 20000)) << c.what;
    }
    ASSERT_EQ(EditLineSecondRowRect(c.clip, &r, view), c.second != 0 ? 1 : 0) << c.what;
    if (c.second != 0) {
      EXPECT_EQ(r.top, top + c.second) << c.what;
      EXPECT_EQ(r.bottom, r.top + h - 4) << c.what;
    }
  }
}

TEST_F(EnvelopeGeometryTest, LevelsAndPositionsInViewPixels) {
  // The clip plays the middle half of an 8 s source: the source's start lies 2 s (a quarter of
  // its length) left of the clip.
  TimelineEvent* clip = Wav(10000, 14000, 8000, 2000);
  RECT row{};
  ASSERT_EQ(EditLineRowRect(clip, &row, view), 1);
  EXPECT_EQ(row.top, TrackTop(4) + 2);
  EXPECT_EQ(row.bottom, TrackTop(4) + h - 2);
  // The source's ends on the timeline: 10000 less the 2000 skipped is 8000, and 8000 of source
  // later is 16000. Points are placed along this span, not along the visible clip.
  const LONG x0 = ClipEdgeX(doc, 8000);
  const LONG x1 = ClipEdgeX(doc, 16000);
  // A narrower span could round the quarter and half positions onto nearly the same pixel and make
  // the cases below meaningless.
  ASSERT_GT(x1 - x0, 100);
  struct Case {
    std::int16_t level, position;
    LONG x, y;
  };
  // Level 20000 is the row's top and 0 its bottom; position 10000 is the end of the source. So
  // 2500 lies a quarter along, rounded to the nearest pixel.
  const Case cases[] = {
      {20000, 0, x0, row.top},
      {0, 10000, x1, row.bottom},
      {10000, 5000, x0 + (x1 - x0 + 1) / 2, row.top + (row.bottom - row.top + 1) / 2},
      {10000, 2500, x0 + static_cast<LONG>((x1 - x0) * 0.25 + 0.5), row.top + (row.bottom - row.top + 1) / 2},
  };
  for (const Case& c : cases) {
    VolumePoint p;
    p.level = c.level;
    p.position = c.position;
    POINT out{};
    ASSERT_EQ(tle_TransForm(&out, clip, &p, kFirstAudioRow, view), 1);
    EXPECT_EQ(out.x, c.x) << c.level << " at " << c.position;
    EXPECT_EQ(out.y, c.y) << c.level << " at " << c.position;
  }
  EXPECT_EQ(ClipEdgeX(doc, 10000), x0 + static_cast<LONG>((x1 - x0) * 0.25 + 0.5))
      << "the played part starts a quarter of the source in";

  VolumePoint p;
  // Starts at 1, 1 so that the zeros checked below prove that the failing call cleared the point.
  POINT out{1, 1};
  EXPECT_EQ(tle_TransForm(&out, clip, &p, kSecondAudioRow, view), 0) << "mono track mode";
  EXPECT_EQ(out.x, 0);
  EXPECT_EQ(out.y, 0);
  EXPECT_EQ(tle_TransForm(&out, clip, &p, 0, view), 0) << "no such row";
}

TEST_F(EnvelopeGeometryTest, UnusableHeadersHaveNoLine) {
  TimelineEvent* wav = Wav(10000, 14000, 8000);
  TimelineEvent* avi = Avi(30000, 40000, 2, 1);
  // A video track in mode 0 has no audio row, and the row check in the loop would fail for the AVI
  // clip.
  Head(1)->viewStatus = 2;
  // Both clips are selected so that the missing hits come from the headers, since an unselected
  // clip gives 0 anyway.
  Select(wav);
  Select(avi);
  // A zero byte rate or frame rate leaves no way to turn size into time, so the source length is 0
  // and points cannot be placed. The row rectangle still exists.
  MediaHeaderOf<WaveFileHeader>(wav)->format.nAvgBytesPerSec = 0;
  MediaHeaderOf<VideoFileHeader>(avi)->video.rate = 0;
  for (TimelineEvent* c : {wav, avi}) {
    EXPECT_EQ(EnvelopeSourceLengthMs(c), 0);
    VolumePoint p;
    POINT out{};
    EXPECT_EQ(tle_TransForm(&out, c, &p, kFirstAudioRow, view), 0);
    RECT row{};
    ASSERT_EQ(EditLineRowRect(c, &row, view), 1);
    EXPECT_EQ(HitEditLine(POINT{row.left + 1, (row.top + row.bottom) / 2}, c, kFirstAudioRow, view), 0);
  }
}

TEST_F(EnvelopeGeometryTest, HitsOnPointsAndSegments) {
  TimelineEvent* clip = Wav(10000, 20000, 10000);
  VolumePoint* inner = nullptr;
  ASSERT_EQ(InsertVolumePoint(clip, 5000, 5000, &inner), 1);
  POINT f{}, l{}, m{};
  // The inserted point sits between the two of the default envelope, so its successor is the last
  // point.
  VolumePoint* last = inner->next;
  ASSERT_EQ(tle_TransForm(&f, clip, clip->leftVolume, kFirstAudioRow, view), 1);
  ASSERT_EQ(tle_TransForm(&l, clip, last, kFirstAudioRow, view), 1);
  ASSERT_EQ(tle_TransForm(&m, clip, inner, kFirstAudioRow, view), 1);

  EXPECT_EQ(HitEditLine(f, clip, kFirstAudioRow, view), 0) << "an unselected clip never hits";
  Select(clip);

  struct Case {
    const char* what;
    POINT at;
    int hit;
    VolumePoint* point;  // recorded point, or nullptr
    int onSegment;
  };
  // End points catch inwards only: the first up to 3 pixels to its right, the last up to 3 to its
  // left. One pixel outside, the point is missed but its segment still hits. The inner point also
  // catches 3 pixels off diagonally.
  const Case cases[] = {
      {"first point", f, 1, clip->leftVolume, 0},
      {"3 px right of the first", {f.x + 3, f.y}, 1, clip->leftVolume, 0},
      {"4 px right of the first: its segment", {f.x + 4, f.y}, 1, nullptr, 1},
      {"4 px right, 3 below the first", {f.x + 4, f.y + 3}, 1, nullptr, 1},
      {"1 px left of the first: not the point, only its segment", {f.x - 1, f.y}, 1, nullptr, 1},
      {"4 px left of the first", {f.x - 4, f.y}, 0, nullptr, 0},
      {"3 px left of the last", {l.x - 3, l.y}, 1, last, 0},
      {"1 px right of the last: only its segment", {l.x + 1, l.y}, 1, nullptr, 1},
      {"4 px right of the last", {l.x + 4, l.y}, 0, nullptr, 0},
      {"inner point, 3 px off", {m.x + 3, m.y - 3}, 1, inner, 0},
      {"inner point, 4 px below", {m.x, m.y + 4}, 0, nullptr, 0},
      {"middle of a segment", {(f.x + m.x) / 2, (f.y + m.y) / 2 + 2}, 1, nullptr, 1},
      {"far from the line", {(f.x + m.x) / 2, (f.y + m.y) / 2 + 12}, 0, nullptr, 0},
  };
  for (const Case& c : cases) {
    // Both fields are primed so that leftovers cannot pass. The 7 is neither expected value, so it
    // shows that OnSegment is written on misses too.
    view->drag.EnvelopePoint = nullptr;
    view->drag.OnSegment = 7;
    EXPECT_EQ(HitEditLine(c.at, clip, kFirstAudioRow, view), c.hit) << c.what;
    EXPECT_EQ(view->drag.EnvelopePoint, c.point) << c.what;
    EXPECT_EQ(view->drag.OnSegment, c.onSegment) << c.what;
  }
}

TEST_F(EnvelopeGeometryTest, RowUnderThePointByKindModeAndChannels) {
  TimelineEvent* avi = Avi(10000, 20000, 2, 2);
  TimelineEvent* silentAvi = Avi(30000, 40000, 1, 0);
  TimelineEvent* mono = Wav(10000, 20000, 10000, 0, 1);
  TimelineEvent* stereo = Wav(30000, 40000, 10000, 0, 2);
  // All four are selected because an unselected clip gives 0, as the last check shows.
  for (TimelineEvent* c : {avi, silentAvi, mono, stereo}) Select(c);
  const int x = ClipEdgeX(doc, 15000);
  const int x2 = ClipEdgeX(doc, 35000);
  // The point's y is given from its track's top, which moves with the audio rows above it.
  struct Case {
    const char* what;
    TimelineEvent* clip;
    int track;
    std::int16_t mode;
    int x, dy;
    int row;
  };
  // The result is -1 for the first audio row, 1 for the second and 0 for neither. A dy of h / 2
  // falls in the main row of a video track but in the first audio row of an audio track, which has
  // no main row above it. The last case, dy 1, lies just above a row that starts at 2.
  const Case cases[] = {
      {"video main row", avi, 1, 1, x, h / 2, 0},
      {"video first row", avi, 1, 1, x, h + h / 2, -1},
      {"video mode 0", avi, 1, 0, x, h + h / 2, 0},
      {"video second row, stereo", avi, 1, 3, x, 2 * h + h / 2, 1},
      {"video without audio", silentAvi, 1, 3, x2, h + h / 2, 0},
      {"audio mono, first row", mono, 4, 3, x, h / 2, -1},
      {"audio mono, second row", mono, 4, 3, x, h + h / 2, 0},
      {"audio stereo, second row", stereo, 4, 3, x2, h + h / 2, 1},
      {"audio stereo, mode 2", stereo, 4, 2, x2, h + h / 2, 0},
      {"audio, on the row's border", mono, 4, 2, x, 1, 0},
  };
  for (const Case& c : cases) {
    Head(c.track)->viewStatus = c.mode;
    const POINT at{c.x, TrackTop(c.track) + c.dy};
    RECT r{};
    EXPECT_EQ(HitEditLineRow(view, at, c.clip, &r), c.row) << c.what;
    // The rectangle is checked when a row was hit; its top belongs to the row and its bottom does
    // not.
    if (c.row != 0) {
      EXPECT_TRUE(at.y >= r.top && at.y < r.bottom) << c.what;
    }
  }
  const int a = TrackTop(4);
  // Same point, clip and mode as "audio mono, first row", which gave -1, so the 0 below comes from
  // the lock.
  Head(4)->viewStatus = 3;
  Head(4)->mediaType = 1;  // locked
  RECT r{};
  EXPECT_EQ(HitEditLineRow(view, POINT{x, a + h / 2}, mono, &r), 0) << "locked track";
  // Unlocked again, so that the last 0 is due to the cleared selection alone.
  Head(4)->mediaType = 0;
  doc->ClearSelection();
  EXPECT_EQ(HitEditLineRow(view, POINT{x, a + h / 2}, mono, &r), 0) << "not selected";
}

}  // namespace
