/*
 * Checks text drawing on small images: font choice and metrics, alignment, clipping, opaque
 * backgrounds and DrawText layout. A typical test selects a 14-pixel Arial, draws a short string,
 * takes the bounding box of the changed pixels with Ink and compares it with a cell worked out
 * from the text extent or metrics. Transparent mode is used where the glyphs are measured, and a
 * coloured opaque background where the whole cell has to show.
 */
#include <gtest/gtest.h>

#include "tests/platform/gdi/pixels.h"

namespace {

const COLORREF kRed = RGB(255, 0, 0);

// The bounding box of the pixels that are not the background.
QRect Ink(const QImage& image, QRgb background) {
  // A default QRect is empty and united() with it gives the other rectangle, so the first
  // differing pixel starts the box. An image of pure background returns the empty rectangle.
  QRect r;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) != background) r = r.united(QRect(x, y, 1, 1));
  return r;
}

LOGFONT Arial(int height) {
  LOGFONT lf;
  lf.lfHeight = height;
  std::strcpy(lf.lfFaceName, "Arial");
  return lf;
}

// Makes the Arial font of that height and selects it.
void UseArial(CDC& dc, CFont& font, int height) {
  LOGFONT lf = Arial(height);
  ASSERT_TRUE(font.CreateFontIndirect(&lf));
  dc.SelectObject(&font);
}

TEST(Text, ArialResolvesToItsMetricTwinAtTheCellHeightAsked) {
  EXPECT_EQ(MapFontFace("Arial", 0), "Liberation Sans");
  EXPECT_EQ(MapFontFace("MS Serif", 0), "Liberation Serif");
  for (int h : {11, 12, 14, 56}) {
    SCOPED_TRACE(h);
    Canvas c(10, 10);
    CFont f;
    LOGFONT lf = Arial(h);
    ASSERT_TRUE(f.CreateFontIndirect(&lf));
    c.dc.SelectObject(&f);
    TEXTMETRIC tm;
    ASSERT_TRUE(c.dc.GetTextMetrics(&tm));
    EXPECT_EQ(tm.tmHeight, h);
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, h);
    EXPECT_GT(tm.tmAveCharWidth, 0);
    const CSize ext = c.dc.GetTextExtent("Movie");
    // The extent gives the cell height, not the ink height, so it is h although "Movie" has no
    // descender.
    EXPECT_EQ(ext.cy, h);
    EXPECT_GT(ext.cx, c.dc.GetTextExtent("Mov").cx);
  }
}

TEST(Text, BottomCentreAlignmentPlacesTheCellBottomAtY) {
  Canvas c(80, 40);
  CFont f;
  UseArial(c.dc, f, 14);
  c.dc.SetTextColor(kRed);
  c.dc.SetBkMode(TRANSPARENT);
  c.dc.SetTextAlign(TA_BOTTOM | TA_CENTER);
  c.dc.TextOut(40, 30, "Hg");
  const QRect ink = Ink(c.image, 0xFFFFFFFFu);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_LT(ink.bottom(), 30);      // nothing at or below y
  EXPECT_GE(ink.bottom(), 30 - 3);  // the descender reaches close to it
  EXPECT_GE(ink.top(), 30 - 14);    // and the cell is 14 high
  const CSize ext = c.dc.GetTextExtent("Hg");
  // Half the width is allowed on either side of x = 40, plus one pixel for rounding an odd width.
  EXPECT_GE(ink.left(), 40 - ext.cx / 2 - 1);
  EXPECT_LE(ink.right(), 40 + ext.cx / 2 + 1);
  // QRect::right() is the last pixel inside, so 1 is added to get the edge: ink from 32 to 47
  // gives (32 + 47 + 1) / 2 = 40.
  EXPECT_LE(std::abs((ink.left() + ink.right() + 1) / 2 - 40), 2);
  // Only the text colour is drawn: no smoothing mixes it with the background.
  for (int y = ink.top(); y <= ink.bottom(); ++y)
    for (int x = ink.left(); x <= ink.right(); ++x) {
      const COLORREF p = c.At(x, y);
      EXPECT_TRUE(p == kRed || p == RGB(255, 255, 255));
    }
}

TEST(Text, AlignmentsPlaceTopBaselineAndRight) {
  CFont f;
  LOGFONT lf = Arial(14);
  f.CreateFontIndirect(&lf);
  struct Case {
    UINT align;
    int minTop, maxBottom, maxRight;
  };
  // The baseline case needs the ascent and descent before the table is built; one pixel is enough
  // to measure on.
  Canvas probe(1, 1);
  probe.dc.SelectObject(&f);
  TEXTMETRIC tm;
  probe.dc.GetTextMetrics(&tm);
  // Limits are inclusive pixels. A 14-high cell at y = 10 ends at 23, and text right-aligned at 50
  // may reach 49. The 79 is just the last column of the canvas.
  const Case cases[] = {{TA_TOP | TA_LEFT, 10, 10 + 14 - 1, 79},
                        {TA_BASELINE | TA_LEFT, 20 - tm.tmAscent, 20 + tm.tmDescent - 1, 79},
                        {TA_TOP | TA_RIGHT, 10, 10 + 14 - 1, 49}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.align);
    Canvas c(80, 40);
    c.dc.SelectObject(&f);
    c.dc.SetBkMode(TRANSPARENT);
    c.dc.SetTextAlign(k.align);
    // TA_CENTER contains the TA_RIGHT bit, so this choice of x holds only while no case is
    // centred.
    c.dc.TextOut(k.align & TA_RIGHT ? 50 : 5, k.align == (TA_BASELINE | TA_LEFT) ? 20 : 10, "Hg");
    const QRect ink = Ink(c.image, 0xFFFFFFFFu);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GE(ink.top(), k.minTop);
    EXPECT_LE(ink.bottom(), k.maxBottom);
    EXPECT_LE(ink.right(), k.maxRight);
  }
}

TEST(Text, ClippedTextStaysInsideItsRectangle) {
  Canvas c(60, 30);
  CFont f;
  UseArial(c.dc, f, 14);
  c.dc.SetBkMode(TRANSPARENT);
  // The right and bottom edges are exclusive: 10 to 22 by 8 to 18 is 12 x 10 pixels. The text
  // starts outside it at (5, 5) and runs past its right edge.
  CRect r(10, 8, 22, 18);
  c.dc.ExtTextOut(5, 5, ETO_CLIPPED, &r, "WWWWWWWW");
  const QRect ink = Ink(c.image, 0xFFFFFFFFu);
  ASSERT_FALSE(ink.isEmpty());
  EXPECT_TRUE(QRect(10, 8, 12, 10).contains(ink)) << ink.x() << "," << ink.y() << " " << ink.width() << "x" << ink.height();
  // Opaque: the rectangle takes the background colour, the text the text colour.
  Canvas o(60, 30);
  o.dc.SelectObject(&f);
  o.dc.SetBkColor(kRed);
  // With an empty string no glyph can hide the fill, so just the rectangle's own painting is
  // tested.
  o.dc.ExtTextOut(12, 8, ETO_OPAQUE | ETO_CLIPPED, &r, "");
  EXPECT_EQ(o.At(10, 8), kRed);
  EXPECT_EQ(o.At(21, 17), kRed);
  EXPECT_EQ(o.At(22, 17), RGB(255, 255, 255));
}

TEST(Text, OpaqueBackgroundFillsTheTextCell) {
  Canvas c(60, 20);
  CFont f;
  UseArial(c.dc, f, 14);
  c.dc.SetBkColor(kRed);
  c.dc.TextOut(3, 2, "ab");
  const CSize ext = c.dc.GetTextExtent("ab");
  EXPECT_EQ(c.At(3, 2), kRed);
  // The cell starts at y = 2 and is 14 high, so row 15 is its last and row 16 is already outside.
  EXPECT_EQ(c.At(3 + ext.cx - 1, 2 + 13), kRed);
  EXPECT_EQ(c.At(3 + ext.cx, 2), RGB(255, 255, 255));
  EXPECT_EQ(c.At(3, 2 + 14), RGB(255, 255, 255));
}

TEST(Text, DrawTextFlags) {
  Canvas c(100, 60);
  CFont f;
  UseArial(c.dc, f, 14);
  c.dc.SetBkMode(TRANSPARENT);
  const CSize ext = c.dc.GetTextExtent("Scale");

  CRect calc(0, 0, 0, 0);
  EXPECT_EQ(c.dc.DrawText("Scale", &calc, DT_SINGLELINE | DT_CALCRECT), 14);
  EXPECT_EQ(calc, CRect(0, 0, ext.cx, 14));
  EXPECT_EQ(Ink(c.image, 0xFFFFFFFFu), QRect());  // measuring draws nothing

  // Four pixels more than one word leave no room for a second, so the three words take three
  // lines.
  CRect words(0, 0, ext.cx + 4, 0);
  EXPECT_EQ(c.dc.DrawText("Scale Scale Scale", &words, DT_WORDBREAK | DT_CALCRECT), 3 * 14);
  EXPECT_EQ(words, CRect(0, 0, ext.cx + 4, 3 * 14));  // the width stays

  struct Case {
    UINT format;
    int left, top;  // where the text cell starts
  };
  // The box is 80 x 40. A 14-high line centred in it starts at 10 + (40 - 14) / 2 = 23, and one at
  // the bottom starts at 50 - 14 = 36.
  const CRect box(10, 10, 90, 50);
  const Case cases[] = {{DT_SINGLELINE | DT_LEFT, 10, 10},
                        {DT_SINGLELINE | DT_CENTER | DT_VCENTER, 10 + (80 - ext.cx) / 2, 10 + (40 - 14) / 2},
                        {DT_SINGLELINE | DT_RIGHT | DT_BOTTOM, 90 - ext.cx, 50 - 14}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.format);
    Canvas t(100, 60);
    t.dc.SelectObject(&f);
    t.dc.SetBkColor(kRed);  // opaque: the cell shows where the line went
    // DrawText takes a pointer it may write through, so it gets a copy and the shared box stays as
    // it is.
    CRect r = box;
    t.dc.DrawText("Scale", &r, k.format);
    const QRect ink = Ink(t.image, 0xFFFFFFFFu);
    EXPECT_EQ(ink, QRect(k.left, k.top, ext.cx, 14));
  }
  // "&&" shows one ampersand and a single '&' marks a mnemonic; DT_NOPREFIX keeps both.
  EXPECT_LT(c.dc.GetTextExtent("A&B").cx, c.dc.GetTextExtent("A&&B").cx);
  CRect a(0, 0, 0, 0), b(0, 0, 0, 0);
  c.dc.DrawText("A&&B", &a, DT_SINGLELINE | DT_CALCRECT);
  c.dc.DrawText("A&&B", &b, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
  // GetTextExtent counts '&' as an ordinary character, so the extent of "A&B" is the width that
  // "A&&B" has once its prefix is handled.
  EXPECT_EQ(a.Width(), c.dc.GetTextExtent("A&B").cx);
  EXPECT_EQ(b.Width(), c.dc.GetTextExtent("A&&B").cx);
}

}  // namespace
