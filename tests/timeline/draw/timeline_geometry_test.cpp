// Time scales and geometry: the three x formulas against the real-number formulas they stand
// for, the clip drawing window, and the track rows.
#include <gtest/gtest.h>

#include <cmath>

#include "model/event_store.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "tests/model/event_chain_check.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/timeline_geometry.h"

namespace {

// A document of 1,200,000 ms with its layout worked out for one time scale (0 to 11), track size
// (0 to 3) and frame rate. The tests compare its conversions with Reference, with numbers worked
// by hand, or with the windows and rows they lead to. Scroll offsets are set afterwards, on the
// finished document.
struct Doc {
  CTestDoc doc;
  Doc(int scale, int size, int fps, std::string_view tracks = "VXVA") {
    doc.eventList = MakeTestTimeline(tracks, 1200000, static_cast<std::int16_t>(fps));
    doc.timeBase = static_cast<WORD>(fps);
    doc.timeScale = static_cast<WORD>(scale);
    doc.trackSize = static_cast<WORD>(size);
    // This comes last because the unit width, ticks and timeline width depend on the fields set
    // above.
    doc.UpdateLayoutValues();
  }
};

// Pixels per ruler unit, indexed by track size.
const int kUnitWidths[4] = {120, 60, 40, 24};
// Ticks per unit, indexed by track size and then scale. Each entry divides its unit width exactly,
// so Reference can use the integer quotient uw / tpu as the pixels per tick.
const int kTicks[4][12] = {
    {1, 2, 4, 30, 2, 4, 10, 20, 60, 12, 24, 60},
    {1, 2, 4, 30, 2, 4, 10, 20, 30, 6, 12, 30},
    {1, 2, 4, 1, 2, 4, 10, 20, 5, 10, 20, 10},
    {1, 2, 4, 1, 2, 4, 2, 4, 6, 12, 2, 4},
};
// The first three entries count frames, the others milliseconds, which is why Reference branches
// at scale > 2.
const int kUnits[12] = {1, 2, 4, 1000, 2000, 4000, 10000, 20000, 60000, 120000, 240000, 600000};

struct Expected {
  double L;
  long timeToX, clipEdge, visible;
};

// The formulas as real numbers, with the frame scales' quotients formed as one division.
Expected Reference(int scale, int size, int fps, long t) {
  const int uw = kUnitWidths[size];
  const int tpu = kTicks[size][scale];
  const int units = kUnits[scale];
  Expected e{};
  // On millisecond scales only TimeToX rounds. With 40 pixels a second, 2515 ms is 100.6 pixels:
  // TimeToX gives 171, the other two 170.
  if (scale > 2) {
    e.L = units;
    e.timeToX = 70 + static_cast<long>(std::trunc(static_cast<double>(t) * uw / units + 0.5));
    e.clipEdge = 70 + static_cast<long>(std::trunc(static_cast<double>(t) * uw / units));
    e.visible = e.clipEdge;
  } else {
    e.L = units * 1000.0 / fps;
    const double ticks = static_cast<double>(t) * tpu * fps / (units * 1000.0);
    // On frame scales the time is rounded to a whole tick before it becomes pixels. At 30 fps, one
    // frame per 40-pixel unit, 33 ms is 0.99 ticks, which rounds to 1 and gives 110.
    e.timeToX = (uw / tpu) * static_cast<long>(std::trunc(ticks + 0.5)) + 70;
    e.clipEdge = e.timeToX;
    // Here the frame count is truncated first, so the same 33 ms is frame 0 and gives 70.
    e.visible = 70 + (uw * static_cast<long>(std::trunc(static_cast<double>(t) * fps / 1000.0))) / units;
  }
  return e;
}

TEST(TimelineScales, EveryScaleAndTrackSizeAgreesWithTheRealNumberFormulas) {
  struct Case {
    int scale, size, fps;
  };
  std::vector<Case> cases;
  for (int scale = 0; scale < 12; ++scale) {
    for (int size = 0; size < 4; ++size) cases.push_back({scale, size, 30});
  }
  // The frame rate enters the formulas only at scales 0 to 2, so other rates run there in full; a
  // single case at scale 3 checks that a millisecond scale ignores the rate.
  for (int fps : {24, 25}) {
    for (int scale = 0; scale < 3; ++scale) {
      for (int size = 0; size < 4; ++size) cases.push_back({scale, size, fps});
    }
    cases.push_back({3, 0, fps});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "scale " << c.scale << " size " << c.size << " fps " << c.fps);
    Doc d(c.scale, c.size, c.fps);
    const CTestDoc& doc = d.doc;
    EXPECT_EQ(doc.unitWidth, kUnitWidths[c.size]);
    EXPECT_EQ(doc.ticksPerUnit, kTicks[c.size][c.scale]);
    const double L = Reference(c.scale, c.size, c.fps, 0).L;
    // At 24 fps a frame is 41.666... ms, which has no exact binary value, so the lengths are
    // compared with a tolerance.
    EXPECT_NEAR(doc.UnitLengthMs(), L, 1e-9);
    EXPECT_EQ(doc.timelineWidth, 70 + static_cast<long>(std::trunc(kUnitWidths[c.size] * 1200000.0 / L + 0.5)));
    EXPECT_EQ(doc.unitCount, static_cast<long>(std::trunc(1200000.0 / L + 0.5)));
    // 33 ms falls just short of a frame at 30 fps; 2510 and 2515 lie on either side of a rounding
    // point at 40 pixels a second, 100.4 and 100.6.
    for (long t : {0L, 33L, 1000L, 2500L, 2510L, 2515L}) {
      const Expected e = Reference(c.scale, c.size, c.fps, t);
      EXPECT_EQ(doc.TimeToX(t), e.timeToX) << "TimeToX at " << t;
      EXPECT_EQ(ClipEdgeX(&doc, t), e.clipEdge) << "clip edge at " << t;
      EXPECT_EQ(VisibleX(&doc, t), e.visible) << "visibility x at " << t;
    }
  }
}

TEST(TimelineScales, WorkedValuesAndWhereTheThreeFormulasDiffer) {
  Doc d(3, 2, 30);
  EXPECT_EQ(d.doc.TimeToX(2500), 170);
  EXPECT_EQ(ClipEdgeX(&d.doc, 2500), 170);
  EXPECT_EQ(d.doc.TimeToX(2510), 170);
  EXPECT_EQ(ClipEdgeX(&d.doc, 2515), 170) << "a clip edge truncates";
  EXPECT_EQ(d.doc.TimeToX(2515), 171) << "an instant rounds";
  EXPECT_EQ(d.doc.timelineWidth, 48070);
  EXPECT_EQ(d.doc.unitCount, 1200);

  Doc two(1, 2, 30);
  // 1000 ms is 30 frames, or 15 units of two frames: 15 * 40 + 70 = 670.
  EXPECT_EQ(two.doc.TimeToX(1000), 670);

  Doc frame(0, 2, 30);
  EXPECT_EQ(frame.doc.TimeToX(33), 110) << "33 ms is the nearest tick of frame 1";
  EXPECT_EQ(ClipEdgeX(&frame.doc, 33), 110);
  EXPECT_EQ(VisibleX(&frame.doc, 33), 70) << "the painter counts whole frames only";

  for (int scale = 0; scale < 12; ++scale) {
    Doc s(scale, 2, 30);
    // All four functions subtract the offset when called and do not clip the result: time 0 ends
    // up at -430, left of the window.
    s.doc.scrollOffset = 500;
    EXPECT_EQ(s.doc.TimeToX(0), 70 - 500) << scale;
    EXPECT_EQ(ClipEdgeX(&s.doc, 0), 70 - 500) << scale;
    EXPECT_EQ(VisibleX(&s.doc, 0), 70 - 500) << scale;
    EXPECT_EQ(RulerUnitX(&s.doc, 0), 70 - 500) << scale;
  }
}

TEST(TimelineScales, RulerTicksSplitTheUnit) {
  Doc d(3, 0, 30);
  EXPECT_EQ(RulerUnitX(&d.doc, 2), 70 + 240);
  EXPECT_EQ(RulerTickX(&d.doc, 2, 1), 70 + 240 + 4) << "120 pixels over 30 ticks";
  EXPECT_EQ(RulerUnitTime(&d.doc, 7), 7000);
  Doc f(1, 2, 30);
  EXPECT_EQ(RulerUnitTime(&f.doc, 3), 200) << "three units of two frames at 30 fps";
}

// The drawing window of a clip, for screens of several widths.
TEST(ClipDrawingWindow, TheWindowAroundTheVisiblePartOfAClip) {
  struct Case {
    const char* what;
    int screen;
    LONG scrollOffset;
    std::int32_t start, end;  // ms at the default scale: x = 70 + t / 25 - offset
    int left, right;
    std::int16_t startIn, endIn, whole;
  };
  // A cut window is 2400 pixels wide, the screen plus 880 on each side, in the second and third
  // cases. In the fourth, 2400 back from the end at 1000 would pass the clip's start at -1000, so
  // the window begins there. In the last, x would be 40070, and both edges stop at 32760, within
  // the signed 16-bit range.
  const Case cases[] = {
      {"inside", 640, 0, 3250, 13250, 200, 600, 1, 1, 1},
      {"long to the right", 640, 0, 750, 248250, 100, 2500, 1, 0, 0},
      {"long both ways", 640, 10000, 123250, 323250, -880, 1520, 0, 0, 0},
      {"short enough to start at its start again", 640, 10000, 223250, 273250, -1000, 1000, 0, 1, 0},
      {"starting past the stored range", 640, 0, 1000000, 1010000, 32760, 32760, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Doc d(3, 2, 30);
    d.doc.scrollOffset = c.scrollOffset;
    TimelineEvent* clip = AddTestClip(d.doc.eventList, 1, c.start, c.end);
    ASSERT_NE(clip, nullptr);
    // The values start at -1 so that an output left unwritten matches neither 0 nor 1.
    std::int16_t startIn = -1, endIn = -1;
    const SmallRect r = ClipWindowForScreen(&d.doc, c.screen, clip, &startIn, &endIn);
    EXPECT_EQ(r.left, c.left);
    EXPECT_EQ(r.right, c.right);
    EXPECT_EQ(r.top, 52);
    EXPECT_EQ(r.bottom, 52 + 34 + 1);
    EXPECT_EQ(startIn, c.startIn);
    EXPECT_EQ(endIn, c.endIn);
    // The call also changes the clip: reverse becomes 1 only when both ends are inside the window,
    // and viewRect receives the same left and right edges as the result.
    EXPECT_EQ(clip->reverse, c.whole);
    EXPECT_EQ(clip->viewRect.left, r.left);
    EXPECT_EQ(clip->viewRect.right, r.right);
  }
}

TEST(ClipDrawingWindow, OnWideScreensTheWindowCoversTheWholeTrackArea) {
  for (int screen : {640, 1920, 2560, 3840}) {
    Doc d(0, 0, 30);  // one frame per 120 pixels: an hour is millions of pixels
    // The clip is 30,000 frames, 3.6 million pixels long, so at this offset both its ends are far
    // outside the screen and the window must span from the track area's left edge, 70, to the
    // screen's right edge.
    d.doc.scrollOffset = 1000000;
    TimelineEvent* clip = AddTestClip(d.doc.eventList, 1, 0, 1000000);
    const SmallRect r = ClipWindowForScreen(&d.doc, screen, clip, nullptr, nullptr);
    EXPECT_LE(r.left, 70) << screen;
    EXPECT_GE(r.right, screen) << screen;
    EXPECT_EQ(clip->reverse, 0);
  }
}

TEST(ClipDrawingWindow, ASelectedClipsEntryGetsItsSubRows) {
  Doc d(3, 2, 30, "VXVA");
  FindTrackHead(d.doc.eventList, 1)->viewStatus = 3;
  TimelineEvent* clip = AddTestClip(d.doc.eventList, 1, 1000, 2000);
  SelectedClip* entry = NewSelectedClip(clip);
  // The entry has to be in the document before the window is computed, since the call updates its
  // rectangle as a side effect.
  d.doc.AddSelectedClip(entry);
  const SmallRect r = ClipWindowForScreen(&d.doc, 640, clip, nullptr, nullptr);
  EXPECT_EQ(entry->rect.top, r.top);
  // Status 3 gives this video track two sub-rows of 35 pixels, so the entry reaches 70 pixels
  // lower than the returned window.
  EXPECT_EQ(entry->rect.bottom, r.bottom + 2 * (34 + 1));
  EXPECT_EQ(entry->rect.left, r.left);
}

class TrackRowsTest : public TimelineViewTest {};

TEST_F(TrackRowsTest, RowsHeadersAndTheirBoundaries) {
  CTestDoc* doc = MakeDoc("VXVA");
  FindTrackHead(doc->eventList, 1)->viewStatus = 3;  // two sub-rows
  FindTrackHead(doc->eventList, 3)->viewStatus = 1;  // one
  FindTrackHead(doc->eventList, 4)->viewStatus = 3;  // audio: one
  CTLEView* view = OpenView(doc);
  ASSERT_NE(view, nullptr);
  const int rh = 34;
  // The four tracks take 104, 34, 69 and 69 pixels, 276 in all.
  EXPECT_EQ(GetTracksHeight(view), (rh + 2 * (rh + 1)) + rh + (rh + rh + 1) + (rh + rh + 1));

  const int track2Top = rh + 2 * (rh + 1);
  char kind = 0;
  int number = 0;
  // Track 1 covers the rows above y = 104; that line itself answers 0, and track 2 begins at 105.
  EXPECT_EQ(TrackAtY(view, track2Top, &kind, &number), 0) << "a boundary belongs to no track";
  ASSERT_EQ(TrackAtY(view, track2Top + 1, &kind, &number), 1);
  EXPECT_EQ(kind, 'X');
  EXPECT_EQ(number, 2);
  ASSERT_EQ(TrackAtY(view, 1, &kind, &number), 1);
  EXPECT_EQ(number, 1);
  view->vPixelOffset = 10;
  // y = 99 would be in track 1, but with the offset it counts as 109, inside track 2.
  ASSERT_EQ(TrackAtY(view, track2Top - 5, &kind, &number), 1) << "the offset moves the rows up";
  EXPECT_EQ(number, 2);
  view->vPixelOffset = 0;

  // TrackHeaderAt takes window coordinates, with the first track starting at y = 52, whereas
  // TrackAtY counts from the top of the tracks.
  EXPECT_EQ(TrackHeaderAt(view, POINT{20, 52 + track2Top + 5}), nullptr) << "the FX track never answers";
  // Row 44 is past the 34-pixel main row and inside the first sub-row of track 1.
  TimelineEvent* head = TrackHeaderAt(view, POINT{20, 52 + rh + 10});
  ASSERT_NE(head, nullptr) << "a sub-row belongs to its track's header";
  EXPECT_EQ(head->trackNumber, 1);
  EXPECT_EQ(TrackHeaderAt(view, POINT{2, 60}), nullptr) << "left of the margin";
}

}  // namespace
