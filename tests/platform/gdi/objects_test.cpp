/*
 * Exercises the life of drawing objects: creating them, selecting them into a context, describing
 * them and deleting them, through both raw handles and the wrapper classes. The live object count
 * is compared before and after to show that nothing is left behind. Palettes, device capabilities
 * and scaled mapping are checked here too.
 */
#include <gtest/gtest.h>

#include "tests/platform/gdi/pixels.h"

namespace {

TEST(Objects, SelectObjectReturnsThePreviousObject) {
  Canvas c(4, 4);
  CPen red(PS_SOLID, 1, RGB(255, 0, 0));
  CPen* stock = c.dc.SelectObject(&red);
  ASSERT_NE(stock, nullptr);
  // The previous pen comes back as a wrapper, so the handle inside is what can be compared with
  // the stock pen.
  EXPECT_EQ(stock->m_hObject, GetStockObject(BLACK_PEN));
  EXPECT_EQ(c.dc.SelectObject(stock), &red);
  CBrush b(RGB(1, 2, 3));
  CBrush* oldBrush = c.dc.SelectObject(&b);
  EXPECT_EQ(oldBrush->m_hObject, GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(c.dc.GetCurrentBrush(), &b);
  // The brush is declared after the canvas and destroyed before it, so the old one goes back
  // first.
  c.dc.SelectObject(oldBrush);
}

TEST(Objects, HandlesAreCheckedAndDeletedObjectsStillDrawWhileSelected) {
  const std::size_t live = GdiLiveObjectCount();
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
  ASSERT_NE(pen, 0u);
  EXPECT_EQ(GetObjectType(pen), OBJ_PEN);
  Canvas c(3, 1);
  HGDIOBJ old = c.dc.SelectObject(pen);
  // Deletion kills the handle at once, yet the context goes on drawing red with the pen it has
  // selected.
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_FALSE(DeleteObject(pen));  // stale
  EXPECT_EQ(GetObjectType(pen), 0u);
  c.dc.MoveTo(0, 0);
  c.dc.LineTo(3, 0);
  EXPECT_EQ(c.At(1, 0), RGB(255, 0, 0));
  c.dc.SelectObject(old);
  EXPECT_EQ(c.dc.SelectObject(pen), 0u);  // a stale handle is refused
  DeleteObject(GetStockObject(BLACK_PEN));  // stock objects survive deletion
  EXPECT_EQ(GetObjectType(GetStockObject(BLACK_PEN)), OBJ_PEN);
  // The canvas is alive here but was not when the count was taken, so a context adds nothing to
  // it.
  EXPECT_EQ(GdiLiveObjectCount(), live);
  {
    CBrush b(RGB(0, 0, 0));
    CFont f;
    LOGFONT lf;
    f.CreateFontIndirect(&lf);
    EXPECT_EQ(GdiLiveObjectCount(), live + 2);
  }
  EXPECT_EQ(GdiLiveObjectCount(), live);  // the classes delete what they made
}

TEST(Objects, GetObjectDescribesEachKind) {
  CBitmap bm;
  bm.CreateBitmap(9, 5, 1, 1, nullptr);
  BITMAP info;
  ASSERT_EQ(bm.GetBitmap(&info), static_cast<int>(sizeof info));
  EXPECT_EQ(info.bmWidth, 9);
  EXPECT_EQ(info.bmHeight, 5);
  EXPECT_EQ(info.bmBitsPixel, 1);
  CPen pen(PS_DOT, 1, RGB(192, 192, 192));
  LOGPEN lp;
  pen.GetLogPen(&lp);
  EXPECT_EQ(lp.lopnStyle, static_cast<UINT>(PS_DOT));
  EXPECT_EQ(lp.lopnColor, RGB(192, 192, 192));
  LOGPALETTE lpal;
  lpal.palNumEntries = 3;
  CPalette pal;
  ASSERT_TRUE(pal.CreatePalette(&lpal));
  EXPECT_EQ(pal.GetEntryCount(), 3);
  EXPECT_FALSE(CreatePalette(nullptr));
  EXPECT_EQ(CreateBitmap(4, 4, 1, 8, nullptr), 0u);  // depths other than 1 and 32 are refused
}

TEST(Objects, PalettesSelectAndRealizeWithoutChangingColours) {
  Canvas c(2, 1);
  LOGPALETTE lp;
  lp.palNumEntries = 1;
  lp.palPalEntry[0] = PALETTEENTRY{10, 20, 30, 0};
  CPalette pal;
  pal.CreatePalette(&lp);
  CPalette* old = c.dc.SelectPalette(&pal, FALSE);
  ASSERT_NE(old, nullptr);
  // No entry is remapped, and the colour set next comes back unchanged although the palette does
  // not contain it.
  EXPECT_EQ(c.dc.RealizePalette(), 0u);
  c.dc.SetPixel(0, 0, RGB(200, 100, 50));
  EXPECT_EQ(c.dc.GetPixel(0, 0), RGB(200, 100, 50));
  c.dc.SelectPalette(old, FALSE);
}

TEST(Objects, DeviceCapsOfDisplayAndPrinter) {
  // These metrics outlive the test, so they are put back at the end. The checks between are
  // EXPECTs, which carry on after a failure; a failing ASSERT would return early and skip the
  // restore.
  DisplayMetrics saved = GetDisplayMetrics();
  SetDisplayMetrics(DisplayMetrics{640, 480, 96, 96});
  Canvas c(10, 10);
  // The figures are those of the display, not of the 10 x 10 canvas; a memory context reports them
  // as well.
  EXPECT_EQ(c.dc.GetDeviceCaps(HORZRES), 640);
  EXPECT_EQ(c.dc.GetDeviceCaps(VERTRES), 480);
  EXPECT_EQ(c.dc.GetDeviceCaps(BITSPIXEL), 32);
  EXPECT_EQ(c.dc.GetDeviceCaps(LOGPIXELSX), 96);
  EXPECT_EQ(c.dc.GetDeviceCaps(RASTERCAPS) & RC_PALETTE, 0);
  CDC mem;
  mem.CreateCompatibleDC(&c.dc);
  EXPECT_EQ(mem.GetDeviceCaps(HORZRES), 640);
  QImage page(2400, 3300, QImage::Format_RGB32);
  CDC printer(&page, DeviceKind::Printer);
  printer.SetPrinterResolution(300, 300);
  // A printer context reports its page image's size instead.
  EXPECT_EQ(printer.GetDeviceCaps(HORZRES), 2400);
  EXPECT_EQ(printer.GetDeviceCaps(VERTRES), 3300);
  EXPECT_EQ(printer.GetDeviceCaps(LOGPIXELSY), 300);
  SetDisplayMetrics(saved);
}

TEST(Objects, AnisotropicMappingScalesFigures) {
  Canvas c(8, 8);
  c.dc.SetMapMode(MM_ANISOTROPIC);
  // The mapping mode must be set before the extents, which Windows ignores in fixed modes such as
  // MM_TEXT.
  c.dc.SetWindowExt(100, 100);
  c.dc.SetViewportExt(8, 8);
  c.dc.SetViewportOrg(0, 0);
  // The scale is 8 / 100, so 50 x 25 logical units become 4 x 2 pixels.
  c.dc.PatBlt(0, 0, 50, 25, BLACKNESS);
  EXPECT_EQ(c.Art(), Picture({"####....", "####....", "........", "........", "........", "........",
                              "........", "........"}));
  POINT p{50, 100};
  c.dc.LPtoDP(&p);
  EXPECT_EQ(CPoint(p), CPoint(4, 8));
  c.dc.DPtoLP(&p);
  EXPECT_EQ(CPoint(p), CPoint(50, 100));
}

}  // namespace

namespace {

// Making an object into a wrapper that already holds one fails, keeps the one it holds and
// leaves no new object behind.
TEST(Objects, CreatingIntoAFullWrapperLeavesNoObjectBehind) {
  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  CPen pen(PS_SOLID, 1, RGB(1, 2, 3));
  CBrush brush(RGB(1, 2, 3));
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.LoadBitmap(163u));
  CRgn region;
  ASSERT_TRUE(region.CreateRectRgn(0, 0, 2, 2));
  CFont font;
  LOGFONT lf;
  ASSERT_TRUE(font.CreateFontIndirect(&lf));
  const HGDIOBJ held[] = {pen.m_hObject, brush.m_hObject, bitmap.m_hObject, region.m_hObject, font.m_hObject};
  // Taken once the five wrappers are full, so any rise comes from the failed calls below. A call
  // that makes its object before finding the wrapper full has to delete it again.
  const std::size_t live = GdiLiveObjectCount();
  EXPECT_FALSE(pen.CreatePen(PS_DOT, 1, 0));
  EXPECT_FALSE(brush.CreateSolidBrush(0));
  EXPECT_FALSE(bitmap.LoadBitmap(164u));
  EXPECT_FALSE(bitmap.CreateCompatibleBitmap(&mem, 4, 4));
  EXPECT_FALSE(region.CreateRectRgn(0, 0, 1, 1));
  EXPECT_FALSE(font.CreateFontIndirect(&lf));
  EXPECT_EQ(GdiLiveObjectCount(), live);
  const HGDIOBJ now[] = {pen.m_hObject, brush.m_hObject, bitmap.m_hObject, region.m_hObject, font.m_hObject};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(now[i], held[i]) << i;
  // Still the first bitmap's size, not the 4 x 4 just refused.
  EXPECT_EQ(bitmap.GetSize(), CSize(5, 9));
}

}  // namespace
