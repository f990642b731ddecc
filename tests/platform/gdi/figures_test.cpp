/*
 * Draws closed figures, single pixels and fills on small canvases and checks them pixel by pixel,
 * mostly as text pictures with one letter per colour. The pen gives the outline, the brush the
 * inside, and the ROP2 mode decides how both mix with what is already there. Noise images and a
 * bitwise truth table cover the mixing, where a picture would show too little.
 */
#include <gtest/gtest.h>

#include "tests/platform/gdi/pixels.h"

namespace {

const COLORREF kRed = RGB(255, 0, 0);
const std::map<COLORREF, char> kNames{{kRed, 'r'}};

TEST(Figures, RectangleEdgesWithEachPenAndBrush) {
  struct Case {
    const char* name;
    int pen;    // stock pen or -1 for a red one
    int brush;  // stock brush or -1 for a red one
    std::string picture;
  };
  // Rectangle(1, 1, 5, 4) leaves out its right and bottom edges, so the outline runs over columns
  // 1 to 4 and rows 1 to 3. With a null pen the fill is one pixel smaller on those sides: columns
  // 1 to 3, rows 1 and 2.
  const Case cases[] = {
      {"black pen, red brush", BLACK_PEN, -1, Picture({"......", ".####.", ".#rr#.", ".####.", "......"})},
      {"black pen, hollow brush", BLACK_PEN, NULL_BRUSH, Picture({"......", ".####.", ".#..#.", ".####.", "......"})},
      {"null pen, red brush", NULL_PEN, -1, Picture({"......", ".rrr..", ".rrr..", "......", "......"})},
      {"red pen, black brush", -1, BLACK_BRUSH, Picture({"......", ".rrrr.", ".r##r.", ".rrrr.", "......"})},
      {"null pen, hollow brush", NULL_PEN, NULL_BRUSH, Picture({"......", "......", "......", "......", "......"})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Canvas c(6, 5);
    CPen red(PS_SOLID, 1, kRed);
    CBrush redBrush(kRed);
    if (k.pen < 0) c.dc.SelectObject(&red); else c.dc.SelectStockObject(k.pen);
    if (k.brush < 0) c.dc.SelectObject(&redBrush); else c.dc.SelectStockObject(k.brush);
    c.dc.Rectangle(1, 1, 5, 4);
    EXPECT_EQ(c.Art(kNames), k.picture);
  }
}

TEST(Figures, FillRectAndFrameRectExcludeRightAndBottom) {
  Canvas c(5, 4);
  CBrush red(kRed);
  CRect r(1, 1, 4, 3);
  c.dc.SetROP2(R2_NOT);  // fills ignore the mix mode
  c.dc.FillRect(&r, &red);
  EXPECT_EQ(c.Art(kNames), Picture({".....", ".rrr.", ".rrr.", "....."}));
  Canvas f(5, 5);
  CBrush black(RGB(0, 0, 0));
  // Bottom 4 is excluded, so the lower edge lies in row 3 and row 4 stays white.
  CRect fr(0, 0, 5, 4);
  f.dc.FrameRect(&fr, &black);
  EXPECT_EQ(f.Art(), Picture({"#####", "#...#", "#...#", "#####", "....."}));
}

TEST(Figures, EllipseStaysInsideItsBoxAndIsSymmetric) {
  Canvas c(12, 10);
  CBrush red(kRed);
  c.dc.SelectObject(&red);
  c.dc.Ellipse(1, 1, 11, 9);
  const std::string art = c.Art(kNames);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 12; ++x) {
      // A row of the text is 12 letters and a line break, hence 13: pixel (1, 4) is at index 53.
      // The box is centred on the canvas, so x mirrors to 11 - x and y to 9 - y.
      const char ch = art[static_cast<std::size_t>(y * 13 + x)];
      if (x < 1 || x > 10 || y < 1 || y > 8) {
        EXPECT_EQ(ch, '.') << x << "," << y;
      }
      EXPECT_EQ(ch, art[static_cast<std::size_t>(y * 13 + (11 - x))]) << "mirror " << x << "," << y;
      EXPECT_EQ(ch, art[static_cast<std::size_t>((9 - y) * 13 + x)]) << "flip " << x << "," << y;
    }
  EXPECT_EQ(c.At(1, 4), RGB(0, 0, 0));   // outline touches the left edge
  EXPECT_EQ(c.At(10, 4), RGB(0, 0, 0));  // and the right one (right - 1)
  EXPECT_EQ(c.At(5, 4), kRed);           // filled inside
  EXPECT_EQ(c.At(1, 1), RGB(255, 255, 255));
}

TEST(Figures, PolygonFillsATriangleUnderItsOutline) {
  // The index-mark triangle pointing down: corners (x - 4, 0), (x, 5), (x + 4, 0).
  Canvas c(11, 7);
  CBrush yellow(RGB(255, 255, 0));
  c.dc.SelectObject(&yellow);
  // The first corner is not repeated; Polygon draws the closing edge itself.
  const POINT tri[] = {{1, 0}, {5, 5}, {9, 0}};
  c.dc.Polygon(tri, 3);
  EXPECT_EQ(c.Art({{RGB(255, 255, 0), 'y'}}), Picture({".#########.", "..#yyyyy#..", "...#yyy#...",
                                                       "...#yyy#...", "....#y#....", ".....#.....", "..........."}));
}

// Drawing a figure twice in an inverting mode gives back every pixel of the picture.
TEST(Figures, InvertingModesDrawnTwiceRestoreTheImage) {
  struct Mode {
    int rop2;
    COLORREF pen;
  };
  // Each mode undoes itself when applied again with the same pen. With R2_XORPEN and pen red 12, a
  // pixel of 5 becomes 5 ^ 12 = 9, then 9 ^ 12 = 5.
  const Mode modes[] = {{R2_NOT, RGB(0, 0, 0)}, {R2_NOTXORPEN, RGB(255, 0, 0)}, {R2_XORPEN, RGB(12, 200, 77)}};
  for (const Mode& m : modes) {
    SCOPED_TRACE(testing::Message() << "rop2 " << m.rop2);
    Canvas c(24, 20);
    FillNoise(c.image);
    const QImage before = c.image.copy();
    CPen pen(PS_SOLID, 1, m.pen);
    CPen wide(PS_SOLID, 2, m.pen);
    CBrush brush(m.pen);
    c.dc.SelectObject(&brush);
    c.dc.SetROP2(m.rop2);
    const POINT tri[] = {{3, 2}, {20, 9}, {6, 18}};
    // Overlapping figures do no harm: a pixel touched three times in a pass is touched six times
    // in two, and an even count cancels out. It holds only if both passes cover exactly the same
    // pixels.
    for (int pass = 0; pass < 2; ++pass) {
      c.dc.SelectObject(&pen);
      c.dc.MoveTo(0, 0);
      c.dc.LineTo(23, 17);
      c.dc.Rectangle(2, 3, 15, 12);
      c.dc.Ellipse(5, 5, 22, 19);
      c.dc.Polygon(tri, 3);
      c.dc.SelectObject(&wide);
      c.dc.MoveTo(1, 18);
      c.dc.LineTo(22, 1);
      // Without this, figures that drew nothing would pass the final comparison.
      if (pass == 0) {
        EXPECT_NE(c.image, before);
      }
    }
    EXPECT_EQ(c.image, before);
  }
}

TEST(Figures, EveryBinaryRasterOperationFollowsItsTruthTable) {
  // Pen 1100 and destination 1010 in the low bits give the operation's table in those bits.
  const COLORREF pen = RGB(0x0C, 0xF0, 0x33), dst = RGB(0x0A, 0xCC, 0x55);
  for (int code = R2_BLACK; code <= R2_WHITE; ++code) {
    SCOPED_TRACE(code);
    Canvas c(1, 1, dst);
    CPen p(PS_SOLID, 1, pen);
    c.dc.SelectObject(&p);
    c.dc.SetROP2(code);
    c.dc.MoveTo(0, 0);
    // The end pixel is left out, so this line draws just (0, 0).
    c.dc.LineTo(1, 0);
    const COLORREF got = c.At(0, 0);
    // The codes run from 1 to 16, so code - 1 is the four-bit table, indexed by pen bit * 2 +
    // destination bit. R2_MASKPEN is 9, table 1000: only index 3, both bits set, gives 1.
    const unsigned table = static_cast<unsigned>(code - 1);
    for (int bit = 0; bit < 24; ++bit) {
      const unsigned pb = (pen >> bit) & 1u, db = (dst >> bit) & 1u;
      EXPECT_EQ((got >> bit) & 1u, (table >> (pb * 2 + db)) & 1u) << "bit " << bit;
    }
  }
  EXPECT_EQ(gdi::ApplyRop2(R2_MASKPEN, pen, dst), pen & dst);
  EXPECT_EQ(gdi::ApplyRop2(R2_MERGEPEN, pen, dst), pen | dst);
  EXPECT_EQ(gdi::ApplyRop2(R2_COPYPEN, pen, dst), pen);
}

TEST(Figures, PixelsAndSolidFills) {
  Canvas c(4, 3);
  EXPECT_EQ(c.dc.SetPixel(1, 1, kRed), kRed);
  EXPECT_EQ(c.dc.GetPixel(1, 1), kRed);
  EXPECT_EQ(c.dc.SetPixel(9, 9, kRed), CLR_INVALID);
  EXPECT_EQ(c.dc.GetPixel(-1, 0), CLR_INVALID);
  Canvas d(5, 5);
  // The second colour owns the right and bottom edges, including the top-right and bottom-left
  // corners.
  d.dc.Draw3dRect(0, 0, 5, 5, RGB(0, 0, 0), kRed);
  EXPECT_EQ(d.Art(kNames), Picture({"####r", "#...r", "#...r", "#...r", "rrrrr"}));
}

}  // namespace
