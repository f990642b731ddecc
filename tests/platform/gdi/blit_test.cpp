/*
 * Checks block transfers at two levels: through device contexts that draw into small in-memory
 * canvases, and directly on the raster functions beneath them. Most tests prepare a few known
 * pixels, run one operation and compare the result with colours worked out by hand or by a
 * separate bit-by-bit model. The pixels just outside the target are often read too, so that a
 * transfer that is too wide is noticed. Objects selected into a memory context are swapped out
 * again where the bitmap would otherwise be destroyed first.
 */
#include <gtest/gtest.h>

#include "platform/gdi/raster.h"
#include "tests/platform/gdi/pixels.h"

namespace {

// One pixel of each: pattern, source and destination colours chosen so that their bits cover
// every combination (pattern 11110000, source 11001100, destination 10101010 in the red byte).
const COLORREF kPat = RGB(0xF0, 0x0F, 0x3C);
const COLORREF kSrc = RGB(0xCC, 0x33, 0x5A);
const COLORREF kDst = RGB(0xAA, 0x55, 0x66);

// Works out a raster operation one bit at a time: the pattern, source and destination bits form an
// index from 0 to 7 that picks a bit of the table. With pattern 1, source 1 and destination 0 the
// index is 6, and bit 6 of 0xCC (SRCCOPY) is 1, the source bit. With the three colours above, the
// red byte of the result equals the table itself.
COLORREF Expected(unsigned table, COLORREF p, COLORREF s, COLORREF d) {
  COLORREF r = 0;
  for (int bit = 0; bit < 24; ++bit) {
    const unsigned i = ((p >> bit) & 1u) * 4 + ((s >> bit) & 1u) * 2 + ((d >> bit) & 1u);
    r |= ((table >> i) & 1u) << bit;
  }
  return r;
}

TEST(Blits, EveryTernaryCodeInUseFollowsItsTruthTable) {
  const DWORD codes[] = {SRCCOPY, SRCAND,   SRCPAINT,  SRCINVERT, NOTSRCCOPY, DSTINVERT, PATCOPY,
                         PATINVERT, WHITENESS, BLACKNESS, MERGECOPY, MERGEPAINT, SRCERASE, PATPAINT};
  for (DWORD rop : codes) {
    SCOPED_TRACE(testing::Message() << std::hex << rop);
    // The source colour goes through a memory bitmap first, so each code is tested with the usual
    // memory-to-screen transfer.
    Canvas src(3, 2, kSrc);
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    CBitmap bm;
    bm.CreateCompatibleBitmap(&mem, 3, 2);
    CBitmap* old = mem.SelectObject(&bm);
    ASSERT_NE(old, nullptr);
    mem.BitBlt(0, 0, 3, 2, &src.dc, 0, 0, SRCCOPY);
    Canvas dst(5, 4, kDst);
    CBrush brush(kPat);
    dst.dc.SelectObject(&brush);
    // Covers columns 1 to 3 and rows 1 and 2, so (4, 1) is the first pixel past the right edge.
    ASSERT_TRUE(dst.dc.BitBlt(1, 1, 3, 2, &mem, 0, 0, rop));
    // Bits 16 to 23 of a raster code are its truth table: SRCCOPY, 0x00CC0020, gives 0xCC.
    const unsigned table = (rop >> 16) & 0xFF;
    EXPECT_EQ(dst.At(2, 2), Expected(table, kPat, kSrc, kDst));
    EXPECT_EQ(dst.At(0, 0), kDst);  // outside the rectangle
    EXPECT_EQ(dst.At(4, 1), kDst);
    EXPECT_EQ(gdi::ApplyRop3(rop, kPat, kSrc, kDst), Expected(table, kPat, kSrc, kDst));
    // bm is destroyed before mem, so it has to be deselected first.
    mem.SelectObject(old);
  }
  // Beyond the codes in use: the evaluator knows all 256.
  for (unsigned t = 0; t < 256; ++t) {
    // Only the table byte is set here, so the evaluator may not depend on the low word that the
    // named codes carry.
    EXPECT_EQ(gdi::ApplyRop3(t << 16, kPat, kSrc, kDst), Expected(t, kPat, kSrc, kDst)) << t;
  }
}

TEST(Blits, PatInvertWithYellowAndDstInvertTwiceRestore) {
  Canvas c(16, 12);
  FillNoise(c.image);
  const QImage before = c.image.copy();
  CBrush yellow(RGB(255, 255, 0));
  c.dc.SelectObject(&yellow);
  c.dc.PatBlt(3, 2, 9, 7, PATINVERT);
  // Yellow has no blue, so only red and green flip. The alpha byte is set on the expected value
  // because the image's pixels read as opaque.
  EXPECT_EQ(c.image.pixel(5, 5), (before.pixel(5, 5) ^ 0x00FFFF00u) | 0xFF000000u);
  EXPECT_EQ(c.image.pixel(12, 5), before.pixel(12, 5));
  // Inverting with the same pattern twice cancels out, which also proves that the first call
  // changed nothing it could not undo.
  c.dc.PatBlt(3, 2, 9, 7, PATINVERT);
  EXPECT_EQ(c.image, before);
  CRect r(2, 1, 10, 8);
  c.dc.PatBlt(r.left, r.top, r.Width(), r.Height(), DSTINVERT);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      const bool inside = r.PtInRect(CPoint(x, y));
      // The complement flips alpha too, so it is set back to opaque. PtInRect leaves out column 10
      // and row 8, as the fill does.
      EXPECT_EQ(c.image.pixel(x, y), inside ? (~before.pixel(x, y) | 0xFF000000u) : before.pixel(x, y));
    }
  // InvertRect must do the same as DSTINVERT, so it undoes the fill above.
  c.dc.InvertRect(&r);
  EXPECT_EQ(c.image, before);
}

TEST(Blits, StretchBltDoublesEachPixel) {
  Canvas src(2, 2);
  src.dc.SetPixel(0, 0, RGB(0, 0, 0));
  src.dc.SetPixel(1, 1, RGB(255, 0, 0));
  Canvas dst(4, 4);
  dst.dc.StretchBlt(0, 0, 4, 4, &src.dc, 0, 0, 2, 2, SRCCOPY);
  EXPECT_EQ(dst.Art({{RGB(255, 0, 0), 'r'}}), Picture({"##..", "##..", "..rr", "..rr"}));
  // Halving keeps one of each pair.
  Canvas half(1, 1);
  // The 2 x 2 source block is all black, so the result does not depend on which pixel of a pair is
  // kept.
  half.dc.StretchBlt(0, 0, 1, 1, &dst.dc, 0, 0, 2, 2, SRCCOPY);
  EXPECT_EQ(half.At(0, 0), RGB(0, 0, 0));
}

TEST(Blits, CopyWithinOneImageOverlapsSafely) {
  Canvas c(6, 1);
  for (int x = 0; x < 6; ++x) c.dc.SetPixel(x, 0, RGB(x * 10, 0, 0));
  // Source and target share five pixels less one. A plain left-to-right copy would read pixels it
  // had just written and spread the 0 to the end; instead column 5 must get the old value of
  // column 4, 40.
  c.dc.BitBlt(1, 0, 5, 1, &c.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(c.At(1, 0), RGB(0, 0, 0));
  EXPECT_EQ(c.At(5, 0), RGB(40, 0, 0));
}

TEST(Blits, PatternBrushTilesFromTheBrushOrigin) {
  // A 2 x 1 pattern, black then white; moving the origin by one swaps them.
  const std::uint32_t bits[] = {0xFF000000u, 0xFFFFFFFFu};
  CBitmap tile;
  tile.CreateBitmap(2, 1, 1, 32, bits);
  CBrush pattern(&tile);
  for (int org : {0, 1}) {
    Canvas c(6, 1, RGB(1, 2, 3));
    c.dc.SelectObject(&pattern);
    c.dc.SetBrushOrg(org, 0);
    c.dc.PatBlt(0, 0, 6, 1, PATCOPY);
    // Column x takes tile pixel x minus the origin, modulo 2. With origin 1, column 0 takes pixel
    // 1, the white one.
    EXPECT_EQ(c.Art(), org == 0 ? "#.#.#.\n" : ".#.#.#\n");
  }
}

TEST(Blits, MemoryContextDrawsIntoItsBitmap) {
  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  CBitmap bm;
  ASSERT_TRUE(bm.CreateCompatibleBitmap(&mem, 7, 3));
  EXPECT_EQ(bm.GetSize(), CSize(7, 3));
  mem.SelectObject(&bm);
  mem.PatBlt(0, 0, 7, 3, WHITENESS);
  mem.MoveTo(0, 1);
  // LineTo leaves out its end point, so the line must aim at 7 to reach column 6, the last one.
  mem.LineTo(7, 1);
  QImage* img = BitmapImage(bm.m_hObject);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->pixel(6, 1), 0xFF000000u);
  EXPECT_EQ(img->pixel(6, 0), 0xFFFFFFFFu);
  // A window context cannot select a bitmap.
  Canvas c(2, 2);
  EXPECT_EQ(c.dc.SelectObject(&bm), nullptr);
}

}  // namespace

namespace {

TEST(Blits, ScrollDCMovesPixelsAndReportsWhatItUncovered) {
  Canvas c(6, 3);
  for (int x = 0; x < 6; ++x) c.dc.SetPixel(x, 1, x % 2 ? RGB(0, 0, 0) : RGB(255, 0, 0));
  CRgn update;
  update.CreateRectRgn(0, 0, 0, 0);
  CRect scroll(0, 0, 6, 3), uncovered;
  // Columns 2 to 5 move to 0 to 3. Columns 4 and 5 are only reported as uncovered, not erased, so
  // they keep their old pixels in the picture below.
  ASSERT_TRUE(c.dc.ScrollDC(-2, 0, &scroll, &scroll, &update, &uncovered));
  EXPECT_EQ(c.Art({{RGB(255, 0, 0), 'r'}}), Picture({"......", "r#r#r#", "......"}));
  EXPECT_EQ(uncovered, CRect(4, 0, 6, 3));
  EXPECT_TRUE(update.PtInRegion(5, 1));
  EXPECT_FALSE(update.PtInRegion(3, 1));
}

}  // namespace

namespace {

// The transparent-copy technique: a monochrome mask made from a picture's background colour,
// then the mask and the picture combined onto the destination.
TEST(Blits, MonochromeMasksFollowTheBackgroundAndTextColours) {
  const COLORREF key = RGB(0, 255, 0), red = RGB(255, 0, 0), bg = RGB(0, 0, 200);
  Canvas picture(3, 1, key);
  picture.dc.SetPixel(1, 0, red);
  CDC maskDc;
  maskDc.CreateCompatibleDC(nullptr);
  CBitmap mask;
  mask.CreateBitmap(3, 1, 1, 1, nullptr);
  CBitmap* old = maskDc.SelectObject(&mask);
  // Must be set on the source before the copy: in a transfer to one bit per pixel, source pixels
  // of this colour become white and the others black.
  picture.dc.SetBkColor(key);
  maskDc.BitBlt(0, 0, 3, 1, &picture.dc, 0, 0, SRCCOPY);
  EXPECT_EQ(maskDc.GetPixel(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(maskDc.GetPixel(1, 0), RGB(0, 0, 0));
  Canvas screen(3, 1, bg);
  screen.dc.BitBlt(0, 0, 3, 1, &maskDc, 0, 0, SRCAND);  // white keeps, black clears
  picture.dc.SetPixel(0, 0, RGB(0, 0, 0));              // background of the picture made black
  picture.dc.SetPixel(2, 0, RGB(0, 0, 0));
  // Black adds nothing in an OR, so the destination shows through at both ends. In the middle the
  // mask has already cleared it, and the red arrives unmixed.
  screen.dc.BitBlt(0, 0, 3, 1, &picture.dc, 0, 0, SRCPAINT);
  EXPECT_EQ(screen.At(0, 0), bg);
  EXPECT_EQ(screen.At(1, 0), red);
  EXPECT_EQ(screen.At(2, 0), bg);
  maskDc.SelectObject(old);
}

}  // namespace

namespace {

// A smoothed stretch of a whole picture gives what the same picture gives as a part of a larger one.
TEST(Blits, SmoothStretchOfAWholePictureEqualsThatOfThePart) {
  QImage whole(40, 30, QImage::Format_RGB32);
  for (int y = 0; y < whole.height(); ++y) {
    for (int x = 0; x < whole.width(); ++x) whole.setPixel(x, y, qRgb(x * 6, y * 8, (x * y) & 0xFF));
  }
  QImage larger(50, 36, QImage::Format_RGB32);
  // A colour far from the picture's own, so that any neighbour read from outside the part would
  // show in the result.
  larger.fill(qRgb(255, 0, 255));
  for (int y = 0; y < whole.height(); ++y) {
    for (int x = 0; x < whole.width(); ++x) larger.setPixel(x + 7, y + 3, whole.pixel(x, y));
  }
  const struct {
    int w, h;
  } sizes[] = {{10, 7}, {80, 60}, {40, 15}};
  // The sizes shrink both ways, enlarge both ways, and halve the height alone.
  for (const auto& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.w << "x" << size.h);
    QImage a(size.w, size.h, QImage::Format_RGB32), b(size.w, size.h, QImage::Format_RGB32);
    a.fill(0);
    b.fill(0);
    raster::Blit(raster::Surface(&a, {a.rect()}), 0, 0, size.w, size.h, &whole, 0, 0, 40, 30, 0xCC, raster::Fill{},
                 raster::Scaling::Smooth);
    // The same 40 x 30 pixels, now starting at (7, 3). Smoothing mixes neighbours, so at the edges
    // it must stop at the source rectangle and not at the image's border, or a and b would differ.
    raster::Blit(raster::Surface(&b, {b.rect()}), 0, 0, size.w, size.h, &larger, 7, 3, 40, 30, 0xCC, raster::Fill{},
                 raster::Scaling::Smooth);
    EXPECT_EQ(a, b);
    EXPECT_NE(a.pixel(size.w - 1, size.h - 1), qRgb(255, 0, 255));
  }
}

}  // namespace
