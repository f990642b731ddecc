/*
 * Paints black through clipped device contexts and compares the result with a text picture, or
 * asks for the clip's box directly. Clips come from an attached area, system rectangles, a
 * selected region and logical rectangles, and a pixel must pass those in force to change. Region
 * arithmetic is tested separately, without a context.
 */
#include <gtest/gtest.h>

#include "tests/platform/gdi/pixels.h"

namespace {

// A window's part of a larger image: device (0, 0) is the area's top-left corner, drawing stays
// inside the area and inside the paint's invalid rectangles.
TEST(Clipping, WindowAreaAndSystemRectangles) {
  QImage screen(12, 8, QImage::Format_RGB32);
  screen.fill(0xFFFFFFFFu);
  CDC dc;
  RECT area{2, 1, 10, 7};
  dc.AttachImage(&screen, &area);
  // Both count from the area's corner, so (2, 1) is added to reach the image: the first covers
  // columns 2 to 4 and rows 1 to 6, the second columns 7 to 9 and rows 3 and 4.
  dc.SetSystemClip({RECT{0, 0, 3, 6}, RECT{5, 2, 8, 4}});
  dc.PatBlt(-5, -5, 50, 50, BLACKNESS);
  Canvas view(12, 8);
  view.image = screen;
  EXPECT_EQ(view.Art(), Picture({"............", "..###.......", "..###.......", "..###..###..", "..###..###..",
                                 "..###.......", "..###.......", "............"}));
  RECT box;
  EXPECT_EQ(dc.GetClipBox(&box), COMPLEXREGION);
  EXPECT_EQ(CRect(box), CRect(0, 0, 8, 6));
  EXPECT_TRUE(dc.PtVisible(6, 3));
  EXPECT_FALSE(dc.PtVisible(4, 3));
}

TEST(Clipping, ClipRegionRectanglesAndRestore) {
  Canvas c(8, 4);
  CRgn rgn;
  rgn.CreateRectRgn(1, 0, 7, 4);
  EXPECT_EQ(c.dc.SelectClipRgn(&rgn), SIMPLEREGION);
  c.dc.ExcludeClipRect(3, 1, 5, 3);
  const int saved = c.dc.SaveDC();
  // Keeps only rows 0 and 1 of the ring. RestoreDC brings back the ring with its hole, because
  // SaveDC came after ExcludeClipRect.
  c.dc.IntersectClipRect(0, 0, 8, 2);
  c.dc.PatBlt(0, 0, 8, 4, BLACKNESS);
  EXPECT_EQ(c.Art(), Picture({".######.", ".##..##.", "........", "........"}));
  c.dc.RestoreDC(saved);
  c.dc.PatBlt(0, 0, 8, 4, BLACKNESS);
  EXPECT_EQ(c.Art(), Picture({".######.", ".##..##.", ".##..##.", ".######."}));
  c.dc.SelectClipRgn(static_cast<CRgn*>(nullptr));
  c.dc.PatBlt(0, 0, 8, 4, BLACKNESS);
  EXPECT_EQ(c.Art(), Picture({"########", "########", "########", "########"}));
  // The region object stays the caller's: changing it later changes no clip.
  rgn.SetRectRgn(0, 0, 1, 1);
}

TEST(Clipping, ClipRegionIsInDeviceUnitsAndFiguresInLogicalOnes) {
  Canvas c(8, 3);
  c.dc.SetViewportOrg(2, 0);
  c.dc.IntersectClipRect(0, 0, 3, 3);  // logical: device 2..5
  // Logical -2 to 6 is device 0 to 8, so only the clip narrows this fill.
  c.dc.PatBlt(-2, 0, 8, 3, BLACKNESS);
  EXPECT_EQ(c.Art(), Picture({"..###...", "..###...", "..###..."}));
  RECT box;
  c.dc.GetClipBox(&box);
  EXPECT_EQ(CRect(box), CRect(0, 0, 3, 3));
}

TEST(Clipping, RegionsCombine) {
  CRgn a, b, out;
  a.CreateRectRgn(0, 0, 4, 4);
  b.CreateRectRgn(2, 2, 6, 6);
  out.CreateRectRgn(0, 0, 0, 0);
  struct Case {
    int mode;
    int result;
    CRect box;
    bool corner;  // whether (0, 0) is inside
    bool middle;  // whether (3, 3) is inside
  };
  // XOR drops the shared square from 2 to 4, so (3, 3) falls outside; DIFF leaves an L whose box
  // is still that of a.
  const Case cases[] = {{RGN_AND, SIMPLEREGION, CRect(2, 2, 4, 4), false, true},
                        {RGN_OR, COMPLEXREGION, CRect(0, 0, 6, 6), true, true},
                        {RGN_XOR, COMPLEXREGION, CRect(0, 0, 6, 6), true, false},
                        {RGN_DIFF, COMPLEXREGION, CRect(0, 0, 4, 4), true, false},
                        {RGN_COPY, SIMPLEREGION, CRect(0, 0, 4, 4), true, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.mode);
    EXPECT_EQ(out.CombineRgn(&a, &b, k.mode), k.result);
    RECT box;
    out.GetRgnBox(&box);
    EXPECT_EQ(CRect(box), k.box);
    EXPECT_EQ(out.PtInRegion(0, 0) != 0, k.corner);
    EXPECT_EQ(out.PtInRegion(3, 3) != 0, k.middle);
  }
  EXPECT_EQ(out.CombineRgn(&a, nullptr, RGN_AND), RGN_ERROR);
}

}  // namespace

namespace {

TEST(Clipping, AnImageResizedUnderALiveContextIsDrawnWithinItsNewSize) {
  QImage backing(20, 10, QImage::Format_RGB32);
  backing.fill(0xFFFFFFFFu);
  CDC dc(&backing);
  dc.PatBlt(0, 0, 20, 10, BLACKNESS);
  // Assignment changes the same QImage object that the context was given, so drawing must use its
  // present size; the old 20 x 10 would reach past the new rows.
  backing = QImage(6, 4, QImage::Format_RGB32);  // the window shrank
  backing.fill(0xFFFFFFFFu);
  dc.PatBlt(0, 0, 20, 10, BLACKNESS);
  dc.MoveTo(0, 3);
  dc.LineTo(50, 3);
  EXPECT_EQ(backing.pixel(5, 3), 0xFF000000u);
  RECT box;
  dc.GetClipBox(&box);
  EXPECT_EQ(CRect(box), CRect(0, 0, 6, 4));
}

}  // namespace
