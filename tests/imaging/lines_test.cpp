/*
 * Checks line drawing, line clipping, the step-by-step line walker and picture stretching against
 * pixels listed by hand. Drawing tests start from a fresh image and collect its non-black pixels
 * with Lit, so they compare which pixels were set but not in what order. Stretch tests paint the
 * source with a pattern that identifies each pixel, then look up which source pixel arrived at
 * each destination. Error cases compare return codes, and the refused stretches also compare the
 * destination bytes before and after.
 */
#include "imaging/lines.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "image_fixtures.h"

namespace {

using namespace imaging_test;

using Points = std::set<std::pair<int, int>>;

// The pixels of a picture that are not black.
Points Lit(CRgbDib& image) {
  // Works as a record of what was drawn only if the image started black and the drawing colour is
  // not black.
  Points lit;
  const SIZE s = image.GetSize();
  for (int y = 0; y < s.cy; ++y) {
    for (int x = 0; x < s.cx; ++x) {
      if (!(PixelAt(image, x, y) == Bgr{0, 0, 0})) lit.insert({x, y});
    }
  }
  return lit;
}

// Ends may lie outside the picture, whose valid coordinates are 0 to 9. The minor coordinate is
// rounded to the nearest pixel: on the line from (0, 0) to (3, 1), y is 0.33 at x = 1 and 0.67 at
// x = 2, which gives rows 0 and 1.
TEST(Lines, DrawLineClipsAndWalks) {
  struct Case {
    const char* what;
    POINT from, to;
    Points expected;
  };
  const Case cases[] = {
      {"horizontal", MakePoint(2, 5), MakePoint(6, 5), {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}}},
      {"clipped on the left", MakePoint(-5, 0), MakePoint(5, 0), {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}},
      {"outside", MakePoint(-5, -1), MakePoint(20, -1), {}},
      {"outside, crossing no edge", MakePoint(12, 0), MakePoint(30, 9), {}},
      {"shallow", MakePoint(0, 0), MakePoint(3, 1), {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {"shallow, reversed", MakePoint(3, 1), MakePoint(0, 0), {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
      {"steep", MakePoint(0, 0), MakePoint(1, 3), {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
      {"vertical", MakePoint(3, 8), MakePoint(3, 6), {{3, 6}, {3, 7}, {3, 8}}},
      {"one point", MakePoint(9, 9), MakePoint(9, 9), {{9, 9}}},
      {"one point outside", MakePoint(10, 9), MakePoint(10, 9), {}},
      {"through two corners", MakePoint(-2, -2), MakePoint(12, 12),
       {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}}},
  };
  for (const Case& c : cases) {
    OwnedImage img(10, 10);
    // A line wholly outside the picture is no error: it also returns 0 and draws nothing.
    EXPECT_EQ(img.image.DrawLine(c.from, c.to, RGB(200, 100, 50)), 0) << c.what;
    EXPECT_EQ(Lit(img.image), c.expected) << c.what;
    for (const auto& [x, y] : c.expected) EXPECT_EQ(PixelAt(img.image, x, y), (Bgr{50, 100, 200})) << c.what;
    EXPECT_EQ(GlobalFlags(img.handle) & 0xFF, 0u) << c.what << ": unlocked again";
  }
  // Two different states: this image is bound to a handle variable that holds 0, while the next
  // one has no handle variable at all.
  OwnedImage none;
  EXPECT_EQ(none.image.DrawLine(MakePoint(0, 0), MakePoint(1, 1), 0), kDibNoBlock);
  CRgbDib unbound;
  EXPECT_EQ(unbound.DrawLine(MakePoint(0, 0), MakePoint(1, 1), 0), kDibNotBound);
}

// Rectangle edges belong to the visible part, and the rectangle's corners may come in either
// order. The ends keep their order, so a line given from right to left stays so after clipping. A
// line that misses the rectangle keeps its ends as they were.
TEST(Lines, ClipLineToRectMovesTheEnds) {
  struct Case {
    POINT p0, p1;
    DibRect rect;
    int visible;
    POINT q0, q1;
  };
  const Case cases[] = {
      {MakePoint(0, 0), MakePoint(10, 3), MakeRect(0, 0, 5, 9), 1, MakePoint(0, 0), MakePoint(5, 2)},  // 1.5 rounds up
      {MakePoint(10, 3), MakePoint(0, 0), MakeRect(5, 9, 0, 0), 1, MakePoint(5, 2), MakePoint(0, 0)},
      {MakePoint(-4, -1), MakePoint(4, 1), MakeRect(0, -5, 9, 5), 1, MakePoint(0, 0), MakePoint(4, 1)},
      {MakePoint(4, -9), MakePoint(4, 9), MakeRect(0, 0, 9, 3), 1, MakePoint(4, 0), MakePoint(4, 3)},
      {MakePoint(-3, 2), MakePoint(-1, 2), MakeRect(0, 0, 9, 9), 0, MakePoint(-3, 2), MakePoint(-1, 2)},
  };
  for (const Case& c : cases) {
    POINT p0 = c.p0, p1 = c.p1;
    // A start value that is neither 0 nor 1 shows that the function writes the result in both
    // outcomes.
    int visible = -1;
    ClipLineToRect(&p0, &p1, &visible, c.rect);
    EXPECT_EQ(visible, c.visible) << c.p0.x << "," << c.p0.y;
    EXPECT_EQ(p0, c.q0) << c.p0.x << "," << c.p0.y;
    EXPECT_EQ(p1, c.q1) << c.p0.x << "," << c.p0.y;
  }
  // The slope is 2 / 8 = 0.25, so the cut at x = 0 gives y = 1 + 2 x 0.25 = 1.5 and the cut at x =
  // 4 gives 2.5.
  RealPoint r0{-2.0f, 1.0f}, r1{6.0f, 3.0f};
  int visible = 0;
  ClipLineToRectReal(&r0, &r1, &visible, MakeRect(0, 0, 4, 9));
  EXPECT_EQ(visible, 1);
  EXPECT_FLOAT_EQ(r0.x, 0.0f);
  EXPECT_FLOAT_EQ(r0.y, 1.5f) << "real ends are not rounded";
  EXPECT_FLOAT_EQ(r1.x, 4.0f);
  EXPECT_FLOAT_EQ(r1.y, 2.5f);
}

TEST(Lines, StepperVariants) {
  auto walk = [](POINT from, POINT to, void (CLineStepper::*step)()) {
    std::vector<std::pair<int, int>> path;
    CLineStepper s;
    s.Start(from, to);
    // The walker becomes finished by a step taken from the last point, not by reaching it;
    // otherwise the end point would be missing from the path.
    while (!s.finished()) {
      path.push_back({s.current().x, s.current().y});
      (s.*step)();
    }
    return path;
  };
  using Path = std::vector<std::pair<int, int>>;
  EXPECT_EQ(walk(MakePoint(0, 0), MakePoint(2, 2), &CLineStepper::Step), (Path{{0, 0}, {1, 1}, {2, 2}}));
  // Step4 splits a diagonal move into two, y before x, so that consecutive points share an edge.
  EXPECT_EQ(walk(MakePoint(0, 0), MakePoint(2, 2), &CLineStepper::Step4),
            (Path{{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}}));

  CLineStepper s;
  s.Start(MakePoint(0, 0), MakePoint(6, 2));  // (0,0) (1,0) (2,1) (3,1) (4,1) (5,2) (6,2)
  // The argument 1 selects y as the coordinate to watch. The walk stops on the first point with a
  // new y, whereas RunEnd stops one point earlier.
  s.StepUntilChange(1);
  EXPECT_EQ(s.current(), MakePoint(2, 1));
  s.Start(MakePoint(0, 0), MakePoint(6, 2));
  s.RunEnd(1);
  EXPECT_EQ(s.current(), MakePoint(1, 0)) << "the last point of the run at y = 0";
  s.StartReversed(MakePoint(0, 0), MakePoint(6, 2));
  EXPECT_EQ(s.current(), MakePoint(6, 2));
  s.Start(MakePoint(0, 0), MakePoint(2, 0));
  s.StepUntilChange(1);  // y never changes: walks to the end
  EXPECT_TRUE(s.finished());
  // Even when finished, the walker still reports the last point rather than one beyond it.
  EXPECT_EQ(s.current(), MakePoint(2, 0));
}

TEST(Lines, FillRectByLines) {
  OwnedImage img(4, 4);
  // The corners are given bottom left and top right, and both belong to the filled area: columns 1
  // to 2, rows 2 to 3.
  ASSERT_EQ(img.image.FillRectByLines(MakePoint(1, 3), MakePoint(2, 2), RGB(1, 1, 1)), 0);
  EXPECT_EQ(Lit(img.image), (Points{{1, 2}, {2, 2}, {1, 3}, {2, 3}}));
}

TEST(Stretch, NearestNeighbourColumnsAndRows) {
  struct Case {
    const char* what;
    int sw, sh;
    DibRect srcRect;
    int dw, dh;
    // The ends map to the ends and the rest is spread evenly: for 2 to 4 columns the source
    // positions are 0, 0.33, 0.67 and 1, rounded to 0, 0, 1, 1. Swapped corners do not mirror the
    // picture, as the shrink case shows.
    std::vector<int> columns, rows;  // source column and row of each destination column and row
  };
  const Case cases[] = {
      {"2 to 4 columns", 2, 1, MakeRect(0, 0, 1, 0), 4, 1, {0, 0, 1, 1}, {0}},
      {"one row high repeats it", 3, 3, MakeRect(0, 1, 2, 1), 3, 3, {0, 1, 2}, {1, 1, 1}},
      {"2 to 3 rows: a half rounds up", 2, 2, MakeRect(0, 0, 1, 1), 2, 3, {0, 1}, {0, 1, 1}},
      {"4 to 2 rows", 2, 4, MakeRect(0, 0, 1, 3), 2, 2, {0, 1}, {0, 3}},
      {"shrink", 7, 1, MakeRect(6, 0, 0, 0), 4, 1, {0, 2, 4, 6}, {0}},
      {"clamped", 3, 2, MakeRect(-9, -9, 40, 40), 3, 2, {0, 1, 2}, {0, 1}},
  };
  for (const Case& c : cases) {
    OwnedImage src(c.sw, c.sh), dst(c.dw, c.dh);
    Paint(src.image, Tag);
    ASSERT_EQ(dst.image.StretchRect(MakeRect(-3, -3, 99, 99), src.image, c.srcRect, 0), 0) << c.what;
    for (int y = 0; y < c.dh; ++y) {
      for (int x = 0; x < c.dw; ++x) {
        EXPECT_EQ(PixelAt(dst.image, x, y), Tag(c.columns[x], c.rows[y])) << c.what << " at " << x << "," << y;
      }
    }
  }
}

// A width of one pixel is refused on either side, although a source one row high is accepted in
// the test above. None of these calls may touch the destination.
TEST(Stretch, RefusalsAndErrors) {
  OwnedImage src(4, 4), dst(4, 4), none;
  Paint(src.image, Tag);
  const std::vector<BYTE> before = RowBytes(dst.handle);
  EXPECT_EQ(dst.image.StretchRect(MakeRect(0, 0, 3, 3), src.image, MakeRect(2, 0, 2, 3), 0), kDibBadSize)
      << "a source one pixel wide";
  EXPECT_EQ(dst.image.StretchRect(MakeRect(1, 0, 1, 3), src.image, MakeRect(0, 0, 3, 3), 0), kDibBadSize)
      << "a destination one pixel wide";
  EXPECT_EQ(dst.image.StretchRect(MakeRect(0, 0, 3, 3), none.image, MakeRect(0, 0, 3, 3), 7), kDibNoBlock);
  EXPECT_EQ(none.image.StretchRect(MakeRect(0, 0, 3, 3), src.image, MakeRect(0, 0, 3, 3), 0), kDibNoBlock);
  CRgbDib unbound;
  EXPECT_EQ(unbound.StretchRect(MakeRect(0, 0, 3, 3), src.image, MakeRect(0, 0, 3, 3), 0), kDibNotBound);
  EXPECT_EQ(RowBytes(dst.handle), before);
}

// Destination rectangles reaching outside the image are clamped in both paths: the part inside
// is written and nothing else.
TEST(Stretch, DestinationClampedInBothPaths) {
  for (int filter : {0, 3, 7}) {
    OwnedImage src(4, 4), dst(5, 3);
    // With a source of one colour, each of the filters must give the same value, so one
    // expectation serves both paths.
    src.image.FillColour(RGB(0, 0, 90));
    dst.image.FillColour(RGB(0, 9, 0));
    // The destination corners span columns 2 to 9 and rows -4 to 8; within a 5 x 3 picture that
    // leaves columns 2 to 4 of each row.
    ASSERT_EQ(dst.image.StretchPoints(MakePoint(9, -4), MakePoint(2, 8), src.image, MakePoint(-1, -1),
                                      MakePoint(8, 8), filter),
              0)
        << filter;
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < 5; ++x) {
        EXPECT_EQ(PixelAt(dst.image, x, y), x >= 2 ? (Bgr{90, 0, 0}) : (Bgr{0, 9, 0}))
            << "filter " << filter << " at " << x << "," << y;
      }
    }
  }
}

}  // namespace
