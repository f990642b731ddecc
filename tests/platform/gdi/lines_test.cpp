#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/platform/gdi/pixels.h"

namespace {

struct Octant {
  int x, y;
};

// A line leaves out its last pixel in every direction, and covers one pixel per step of its
// longer axis, each next to the one before.
TEST(Lines, LastPixelLeftOutInEveryDirection) {
  const Octant ends[] = {{9, 7}, {7, 9}, {3, 9}, {1, 7}, {1, 3}, {3, 1}, {7, 1}, {9, 3},
                         {9, 5}, {5, 9}, {1, 5}, {5, 1}, {9, 9}, {1, 1}, {9, 1}, {1, 9}};
  for (const Octant& e : ends) {
    SCOPED_TRACE(testing::Message() << "to " << e.x << "," << e.y);
    Canvas c(11, 11);
    c.dc.MoveTo(5, 5);
    c.dc.LineTo(e.x, e.y);
    EXPECT_EQ(c.At(5, 5), RGB(0, 0, 0)) << "first pixel";
    EXPECT_EQ(c.At(e.x, e.y), RGB(255, 255, 255)) << "last pixel";
    int drawn = 0;
    for (int y = 0; y < 11; ++y)
      for (int x = 0; x < 11; ++x) drawn += c.At(x, y) == RGB(0, 0, 0);
    EXPECT_EQ(drawn, std::max(std::abs(e.x - 5), std::abs(e.y - 5)));
    // The pixel one step before the end is drawn.
    const int sx = (e.x > 5) - (e.x < 5), sy = (e.y > 5) - (e.y < 5);
    const int n = std::max(std::abs(e.x - 5), std::abs(e.y - 5));
    bool nearEnd = false;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int x = e.x - sx + dx, y = e.y - sy + dy;
        if (x >= 0 && y >= 0 && x < 11 && y < 11 && (dx || dy || n == 1)) nearEnd |= c.At(x, y) == RGB(0, 0, 0);
      }
    EXPECT_TRUE(nearEnd);
    EXPECT_EQ(c.dc.GetCurrentPosition(), CPoint(e.x, e.y));
  }
}

TEST(Lines, ShallowLinePixelsAndPolylineJoins) {
  Canvas c(6, 4);
  c.dc.MoveTo(0, 0);
  c.dc.LineTo(4, 2);
  EXPECT_EQ(c.Art(), Picture({"##....", "..##..", "......", "......"}));

  Canvas p(5, 5);
  const POINT pts[] = {{0, 0}, {4, 0}, {4, 4}, {0, 4}, {0, 0}};
  p.dc.Polyline(pts, 5);
  // Each corner is drawn exactly once: the frame closes without a gap and without a doubled pixel.
  EXPECT_EQ(p.Art(), Picture({"#####", "#...#", "#...#", "#...#", "#####"}));
}

TEST(Lines, DottedPenGapsFollowTheBackgroundMode) {
  CPen dot(PS_DOT, 1, RGB(0, 0, 0));
  const COLORREF grey = RGB(100, 100, 100);
  for (int mode : {OPAQUE, TRANSPARENT}) {
    Canvas c(12, 1, grey);
    c.dc.SelectObject(&dot);
    c.dc.SetBkMode(mode);
    c.dc.MoveTo(0, 0);
    c.dc.LineTo(12, 0);
    const std::map<COLORREF, char> names{{grey, 'g'}};
    EXPECT_EQ(c.Art(names), mode == OPAQUE ? "###...###...\n" : "###ggg###ggg\n");
  }
}

TEST(Lines, WidePenCoversItsWidthOnce) {
  CPen wide(PS_SOLID, 3, RGB(0, 0, 0));
  Canvas c(10, 7);
  FillNoise(c.image);
  const QImage before = c.image.copy();
  c.dc.SelectObject(&wide);
  c.dc.SetROP2(R2_NOT);
  c.dc.MoveTo(1, 3);
  c.dc.LineTo(8, 3);
  // Every covered pixel is inverted once (not twice, which would leave it as it was).
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 10; ++x) {
      const bool covered = y >= 2 && y <= 4 && x <= 8;
      EXPECT_EQ(c.image.pixel(x, y), covered ? (~before.pixel(x, y) | 0xFF000000u) : before.pixel(x, y))
          << x << "," << y;
    }
}

TEST(Lines, NullPenDrawsNothingButMoves) {
  Canvas c(5, 5);
  c.dc.SelectStockObject(NULL_PEN);
  c.dc.MoveTo(0, 0);
  c.dc.LineTo(4, 4);
  EXPECT_EQ(c.Art(), Picture({".....", ".....", ".....", ".....", "....."}));
  EXPECT_EQ(c.dc.GetCurrentPosition(), CPoint(4, 4));
}

// A line that runs far outside the image draws, over the image, exactly the pixels that the same
// line drawn whole gives there: with every pen, in both directions.
TEST(Lines, PartOfALongLineOverTheImageIsThePartOfTheWholeLine) {
  const POINT lines[][2] = {{{-397, -211}, {389, 233}}, {{300, -350}, {-280, 310}}, {{-5, -390}, {7, 395}},
                            {{395, 2}, {-398, 5}},      {{-350, 350}, {355, -349}}, {{-300, -300}, {300, 300}},
                            {{-400, 1}, {400, 5}},      {{3, -400}, {5, 400}}};
  CPen solid(PS_SOLID, 1, RGB(0, 0, 0)), dotted(PS_DOT, 1, RGB(0, 0, 0)), wide(PS_SOLID, 3, RGB(0, 0, 0));
  CPen* pens[] = {&solid, &dotted, &wide};
  const COLORREF grey = RGB(100, 100, 100);
  for (const auto& line : lines) {
    for (bool reversed : {false, true}) {
      const POINT from = line[reversed ? 1 : 0], to = line[reversed ? 0 : 1];
      for (CPen* pen : pens) {
        SCOPED_TRACE(testing::Message() << from.x << "," << from.y << " to " << to.x << "," << to.y << " pen "
                                        << (pen == &solid ? "solid" : pen == &dotted ? "dotted" : "wide"));
        Canvas whole(820, 820), part(9, 7);
        whole.dc.SetViewportOrg(410, 410);
        for (Canvas* c : {&whole, &part}) {
          c->dc.SetBkColor(grey);
          c->dc.SelectObject(pen);
          c->dc.MoveTo(from.x, from.y);
          c->dc.LineTo(to.x, to.y);
        }
        for (int y = 0; y < 7; ++y)
          for (int x = 0; x < 9; ++x) EXPECT_EQ(part.At(x, y), whole.At(410 + x, 410 + y)) << x << "," << y;
      }
    }
  }
  // Ends beyond any 32-bit difference: the part over the image is still there.
  Canvas c(10, 4);
  c.dc.MoveTo(-2000000000, 1);
  c.dc.LineTo(2000000000, 3);
  EXPECT_EQ(c.Art(), Picture({"..........", "..........", "##########", ".........."}));
  Canvas d(10, 4);
  d.dc.MoveTo(-2000000000, -2000000000);
  d.dc.LineTo(2000000000, 2000000000);
  EXPECT_EQ(d.Art(), Picture({"#.........", ".#........", "..#.......", "...#......"}));
}

}  // namespace
