// Painting, read back from the view's backing image.
#include <gtest/gtest.h>

#include <array>

#include "model/event_store.h"
#include "model/movie_ranges.h"
#include "platform/gdi/resources.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/timeline_geometry.h"

namespace {

// Opens a view on a built timeline, lets it paint, and compares single pixels of its backing image
// with fixed colours and with the program's own pictures. MakeRowsDoc settles the layout before a
// view is opened; the tests then set marks, times or ranges on the document and call Repaint,
// since a changed field shows in the image after a paint. Expected positions come from the
// document's layout values or, at scale 3, from 40 pixels per second with time zero at x 70.
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGrey = RGB(192, 192, 192);

// QRgb and COLORREF hold red and blue in opposite bytes, so the channels are taken apart and put
// together again; alpha is dropped.
COLORREF ImagePixel(const QImage& image, int x, int y) {
  const QRgb p = image.pixel(x, y);
  return RGB(qRed(p), qGreen(p), qBlue(p));
}

QImage ResourcePicture(ResourceType type, UINT id) {
  ResourceImage image;
  // A failed lookup is recorded with its id and the test goes on. ASSERT_TRUE can't stand here, as
  // it returns without a value.
  EXPECT_TRUE(FindProgramImage(type, id, nullptr, &image)) << id;
  return image.image;
}

class TimelinePaintTest : public TimelineViewTest {
 protected:
  // V1 in stereo (two sub-rows), the FX track, V2 without waveforms (one), A1 in stereo (one).
  CTestDoc* MakeRowsDoc(int scale, int size) {
    CTestDoc* doc = MakeDoc("VXVA", 36000000);  // ten hours: wider than the view at every scale
    FindTrackHead(doc->eventList, 1)->viewStatus = 3;
    FindTrackHead(doc->eventList, 3)->viewStatus = 1;
    FindTrackHead(doc->eventList, 4)->viewStatus = 3;
    doc->timeScale = static_cast<WORD>(scale);
    doc->trackSize = static_cast<WORD>(size);
    doc->currentTime = 0;  // no current-time line over the ruler
    doc->playIn = doc->playOut = 0;
    // Has to follow the assignments above, because the layout values that painting and the tests
    // read are computed from them.
    doc->UpdateLayoutValues();
    return doc;
  }

  // Both bounds are included: dx 12 scans 25 columns, enough to catch a time code wherever its
  // glyphs fall, and dx 2 scans 5 around the tick.
  bool InkNear(CTLEView* view, int x, int y0, int y1, int dx) {
    for (int y = y0; y <= y1; ++y) {
      for (int px = x - dx; px <= x + dx; ++px) {
        if (Pixel(view, px, y) != kWhite) return true;
      }
    }
    return false;
  }
};

TEST_F(TimelinePaintTest, RulerRowsAndHeadersAtEveryScaleAndTrackSize) {
  const QImage thumb = ResourcePicture(ResourceType::Bitmap, 164);
  const QImage lock = ResourcePicture(ResourceType::Icon, 323);
  for (int size = 0; size < 4; ++size) {
    for (int scale = 0; scale < 12; ++scale) {
      SCOPED_TRACE(testing::Message() << "scale " << scale << " size " << size);
      CTestDoc* doc = MakeRowsDoc(scale, size);
      FindTrackHead(doc->eventList, 3)->mediaType = 1;  // V2 locked
      CTLEView* view = OpenView(doc);
      ASSERT_NE(view, nullptr);
      Repaint(view);
      RECT client;
      view->GetClientRect(&client);
      const int uw = doc->unitWidth;
      const int tpu = doc->ticksPerUnit;
      const int every = size == 3 ? 4 : 2;
      // Stops 40 pixels short of the right edge, so that no label is cut off, and covers at most
      // three label intervals: units 0 to 6, or 0 to 12 at size 3.
      for (int i = 0; 70 + i * uw < client.right - 40 && i <= 3 * every; ++i) {
        const int x = 70 + i * uw;
        EXPECT_EQ(Pixel(view, x, 36), kBlack) << "major tick " << i;
        EXPECT_EQ(Pixel(view, x, 41), kBlack) << "major tick " << i;
        if (i % every == 0) {
          EXPECT_TRUE(InkNear(view, x, 43, 51, 12)) << "time code under unit " << i;
        } else if (i % every == every / 2) {
          // Halfway between two time codes, at unit 1 of 2 or unit 2 of 4, the tick ends at y 41
          // and the space below stays empty.
          EXPECT_EQ(Pixel(view, x, 42), kWhite) << "tick end of unit " << i;
          EXPECT_FALSE(InkNear(view, x, 43, 51, 2)) << "no time code under unit " << i;
          if (tpu == 1) {
            EXPECT_EQ(Pixel(view, x + uw / 2, 37), kWhite) << "no minor ticks";
          }
        }
        for (int j = 1; j < tpu; ++j) {
          // The division comes first and drops its remainder, as the expected spacing does: a unit
          // of 50 pixels with 4 ticks would have them at 12, 24 and 36, not at 12, 25 and 37.
          const int tx = x + (uw / tpu) * j;
          EXPECT_EQ(Pixel(view, tx, 36), kBlack) << "minor tick " << i << "." << j;
          EXPECT_EQ(Pixel(view, tx, 38), kBlack) << "minor tick " << i << "." << j;
        }
      }
      const int tx = 6 + 5 * scale;
      for (int y = 0; y < thumb.height(); ++y) {
        for (int x = 0; x < thumb.width(); ++x) {
          // ASSERT ends the test at the first wrong pixel; a thumb in the wrong place would
          // otherwise report nearly its whole area.
          ASSERT_EQ(Pixel(view, tx + x, 13 + y), ImagePixel(thumb, x, y)) << "thumb " << x << "," << y;
        }
      }
      // Rows: V1 with two grey separators, then its black bottom line.
      const int rh = RowHeight(doc);
      EXPECT_EQ(Pixel(view, 500, 52), kBlack) << "top of track 1";
      EXPECT_EQ(Pixel(view, 500, 52 + rh), kGrey);
      EXPECT_EQ(Pixel(view, 500, 52 + 2 * rh + 1), kGrey);
      // Three rows with their lines: with a row height of 20 the separators lie at 72 and 93 and
      // the bottom line at 114.
      const int v1Bottom = 52 + 3 * rh + 2;
      EXPECT_EQ(Pixel(view, 500, v1Bottom), kBlack);
      EXPECT_EQ(Pixel(view, 500, v1Bottom + rh), kBlack) << "bottom of the FX track";
      const int v2Top = 52 + TrackYOffset(doc, 2);
      EXPECT_EQ(Pixel(view, 500, v2Top + rh), kGrey);
      // Tall rows can push this line below the client area, where there is no pixel to read.
      if (v2Top + 2 * rh + 1 < client.bottom) {
        EXPECT_EQ(Pixel(view, 500, v2Top + 2 * rh + 1), kBlack);
      }
      EXPECT_EQ(Pixel(view, 500, 60), kWhite) << "inside a row";
      // Header column: background picture, frame and lock icon.
      const QImage header = ResourcePicture(ResourceType::Bitmap, std::array<UINT, 4>{217, 220, 223, 226}[size]);
      // The picture's corner is at 6, 53, just inside the frame line at x 5 and the track's top
      // line at y 52.
      EXPECT_EQ(Pixel(view, 6 + 30, 52 + 1 + 5), ImagePixel(header, 30, 5));
      EXPECT_EQ(Pixel(view, 5, 52 + rh / 2), kBlack);
      EXPECT_EQ(Pixel(view, 70, 52 + rh / 2), kBlack);
      const int v2Height = (rh + 1) * 2;
      // Centres the 16-pixel icon in the two rows of V2: with a row height of 20 the track is 42
      // high and the icon starts 14 below its top.
      const int iconY = v2Top + (v2Height - 16) / 2 + 1;
      int compared = 0;
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
          const QRgb p = lock.pixel(x, y);
          // Where the icon isn't opaque the header picture shows through, so those pixels can't be
          // compared with the icon.
          if (qAlpha(p) != 255) continue;
          EXPECT_EQ(Pixel(view, 42 + x, iconY + y), RGB(qRed(p), qGreen(p), qBlue(p)));
          ++compared;
        }
      }
      // Without this an icon that had no opaque pixel would pass with nothing compared.
      EXPECT_GT(compared, 0);
      CloseView(view);
    }
  }
}

TEST_F(TimelinePaintTest, BarsAndMarks) {
  CTestDoc* doc = MakeRowsDoc(3, 2);
  // Nodes already in the lists are freed before the pointers are overwritten, or they would leak.
  FreeSnapshotList(&doc->snapshots);
  FreeMovieRangeList(&doc->movieRanges);
  doc->snapshots = NewSnapshot(0);
  doc->movieRanges = NewMovieRange(1000, 5000, "mov");  // x 110 .. 270
  doc->playIn = 10000;   // x 470
  doc->playOut = 20000;  // x 870
  doc->AddTimelineIndexEntry(30000, "7", "");  // x 1270 is past the client; use 25 s
  doc->AddTimelineIndexEntry(25000, "3", "");  // x 1070
  CTLEView* view = OpenView(doc);
  Repaint(view);
  const QImage snapshot = ResourcePicture(ResourceType::Bitmap, 163);
  EXPECT_EQ(Pixel(view, 66 + 2, 6 + 4), ImagePixel(snapshot, 2, 4)) << "snapshot mark 4 pixels left of its time";
  const QImage rangeStart = ResourcePicture(ResourceType::Bitmap, 159);
  EXPECT_EQ(Pixel(view, 110 + 1, 16 + 1), ImagePixel(rangeStart, 1, 1));
  const QImage rangeEnd = ResourcePicture(ResourceType::Bitmap, 160);
  // The end mark starts 4 pixels before the range's end, while the start mark begins right at its
  // time.
  EXPECT_EQ(Pixel(view, 270 - 4 + 1, 16 + 1), ImagePixel(rangeEnd, 1, 1));
  EXPECT_EQ(Pixel(view, 130, 17), RGB(125, 255, 255)) << "range fill";
  bool redLabel = false;
  // The exact glyph pixels depend on the font, so one red pixel near the bar's middle, x 190, is
  // enough; the movie bar below is searched the same way around x 670.
  for (int x = 150; x < 230; ++x) {
    for (int y = 16; y < 26; ++y) redLabel |= Pixel(view, x, y) == kRed;
  }
  EXPECT_TRUE(redLabel) << "the range's name in red";
  EXPECT_EQ(Pixel(view, 500, 27), RGB(255, 255, 0)) << "movie bar";
  bool movieLabel = false;
  for (int x = 600; x < 740; ++x) {
    for (int y = 26; y < 36; ++y) movieLabel |= Pixel(view, x, y) == kRed;
  }
  EXPECT_TRUE(movieLabel);
  EXPECT_EQ(Pixel(view, 1070, 49), RGB(255, 255, 0)) << "index triangle";
  EXPECT_EQ(Pixel(view, 1070 - 4, 46), kBlack) << "its outline";
  bool numberInk = false;
  for (int x = 1063; x < 1078; ++x) {
    for (int y = 36; y < 46; ++y) numberInk |= Pixel(view, x, y) == kRed;
  }
  EXPECT_TRUE(numberInk) << "the entry's number";
  EXPECT_EQ(Pixel(view, 1070 - 7, 37), kWhite) << "the number's box";
}

TEST_F(TimelinePaintTest, AWideRangeIsClampedAndATimelineWithoutTrackOneHasNoRuler) {
  CTestDoc* doc = MakeRowsDoc(0, 0);  // 120 pixels per frame
  FreeMovieRangeList(&doc->movieRanges);
  // Even at one frame per second these 600 seconds would be 72000 pixels wide, far past the client
  // area.
  doc->movieRanges = NewMovieRange(0, 600000, "long");
  CTLEView* view = OpenView(doc);
  Repaint(view);
  RECT client;
  view->GetClientRect(&client);
  EXPECT_EQ(Pixel(view, client.right - 5, 20), RGB(125, 255, 255)) << "the bar still reaches the edge";
  CloseView(view);

  CTestDoc* none = MakeDoc("VA");
  // Renumber so that no track 1 exists.
  for (TimelineEvent* e = none->eventList; e != nullptr; e = e->timeNext) {
    // Heads and ends are renumbered together so that each track keeps a matching pair; the tracks
    // become 2 and 3.
    if (e->kind == kEventTrackHead || e->kind == kEventTrackEnd) e->trackNumber = static_cast<std::int8_t>(e->trackNumber + 1);
  }
  CTLEView* bare = OpenView(none);
  Repaint(bare);
  EXPECT_NE(Pixel(bare, 30, 20), RGB(192, 192, 192)) << "no scale corner";
  EXPECT_NE(Pixel(bare, 500, 35), kBlack) << "no ruler line";
}

TEST_F(TimelinePaintTest, CurrentTimeLinePreviewRangeAndTheSpaceAroundTheTimeline) {
  CTestDoc* doc = MakeRowsDoc(3, 2);
  doc->currentTime = 1000;  // x 110
  CTLEView* view = OpenView(doc);
  Repaint(view);
  EXPECT_EQ(Pixel(view, 110, 100), kRed);
  // Not-xor gives the inverse of pen xor ground: a red pen leaves red on white, but on black it
  // turns red off and green and blue on.
  EXPECT_EQ(Pixel(view, 110, 35), RGB(0, 255, 255)) << "not-xor over the black ruler line";

  doc->previewRangeOn = 1;
  doc->previewRangeStart = 2000;  // x 150
  doc->previewRangeEnd = 4000;    // x 230
  Repaint(view);
  EXPECT_EQ(Pixel(view, 110, 100), kWhite) << "no line with a preview range";
  EXPECT_EQ(Pixel(view, 160, 100), kBlack) << "the range is inverted";
  EXPECT_EQ(Pixel(view, 229, 100), kBlack);
  // The range covers x 150 to 229; its end is exclusive.
  EXPECT_EQ(Pixel(view, 230, 100), kWhite);
  EXPECT_EQ(Pixel(view, 149, 100), kWhite);

  // Five seconds before zero would be x -130, so the start has to be clamped. Were column 70
  // inverted too, its black line would turn white.
  doc->previewRangeStart = -5000;
  Repaint(view);
  EXPECT_EQ(Pixel(view, 70, 100), kBlack) << "the track area's left line is not inverted";
  EXPECT_EQ(Pixel(view, 71, 100), kBlack) << "the range starts at 71";
  EXPECT_EQ(Pixel(view, 100, 100), kBlack);

  doc->previewRangeStart = 4000;
  doc->previewRangeEnd = 2000;
  Repaint(view);
  EXPECT_EQ(Pixel(view, 160, 100), kWhite) << "an end before the start inverts nothing";
  CloseView(view);

  CTestDoc* shortDoc = MakeRowsDoc(3, 2);
  shortDoc->duration = 20000;
  // The duration changed after MakeRowsDoc had computed the layout, so the width has to be
  // computed again: 70 + 20 * 40 = 870.
  shortDoc->UpdateLayoutValues();
  ASSERT_EQ(shortDoc->timelineWidth, 870);
  CTLEView* shortView = OpenView(shortDoc);
  Repaint(shortView);
  EXPECT_EQ(Pixel(shortView, 870, 60), kBlack) << "the timeline's right end";
  EXPECT_EQ(Pixel(shortView, 871, 60), kWhite);
  EXPECT_EQ(Pixel(shortView, 1000, 36), kWhite) << "no ruler right of the end";
  const int bottom = 52 + GetTracksHeight(shortView);
  EXPECT_EQ(Pixel(shortView, 300, bottom + 2), kWhite) << "white below the tracks";
}

TEST_F(TimelinePaintTest, APartialRepaintEqualsAFullOne) {
  CTestDoc* doc = MakeRowsDoc(3, 2);
  doc->currentTime = 4000;  // x 230
  CTLEView* view = OpenView(doc);
  Repaint(view);
  // A deep copy, so that the next paint can't change the picture it is compared with.
  const QImage full = view->BackingImage()->copy();
  // The line at x 230 lies inside the band. Inverting it a second time without first redrawing the
  // ground would erase it.
  RECT band{200, 0, 260, 400};
  view->InvalidateRect(&band, TRUE);
  // Paints at once; otherwise the comparison would read the old image and pass without a repaint.
  view->UpdateWindow();
  EXPECT_EQ(*view->BackingImage(), full) << "the inverting line is drawn once";

  doc->previewRangeOn = 1;
  doc->previewRangeStart = 2000;
  doc->previewRangeEnd = 8000;
  Repaint(view);
  const QImage withRange = view->BackingImage()->copy();
  // Spans the range's full width, x 150 to 390, but cuts it at y 300, so inverted pixels inside
  // and outside the band have to join.
  RECT across{100, 30, 400, 300};
  view->InvalidateRect(&across, TRUE);
  view->UpdateWindow();
  EXPECT_EQ(*view->BackingImage(), withRange) << "the inverted range";
}

}  // namespace
