/*
 * Runs the whole-picture operations of CRgbDib on images a few pixels wide and compares the
 * results with values worked out by hand. Tables of cases drive the rotations and the per-pixel
 * operations, while resizing of a second image, blur and dome are traced through single pixels. An
 * operation changes the image it is called on and returns 0 on success, after which PixelAt reads
 * the result back. Block counts taken before and after show that replaced blocks and temporary
 * copies are freed.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "image_fixtures.h"
#include "imaging/rgb_dib.h"

namespace {

using namespace imaging_test;

TEST(RgbDibOperations, RotationsMapPixels) {
  struct Case {
    const char* what;
    int (CRgbDib::*op)();
    SIZE size;
    std::function<POINT(int x, int y)> source;  // old pixel shown at new (x, y)
  };
  // Both must stay const with constant initialisers: the lambdas in the table read them without
  // capturing them.
  const int w = 4, h = 3;
  const Case cases[] = {
      {"90", &CRgbDib::Rotate90, Size(h, w), [](int i, int j) { return MakePoint(w - 1 - j, i); }},
      {"270", &CRgbDib::Rotate270, Size(h, w), [](int i, int j) { return MakePoint(j, h - 1 - i); }},
      {"180", &CRgbDib::Rotate180, Size(w, h), [](int x, int y) { return MakePoint(w - 1 - x, h - 1 - y); }},
  };
  for (const Case& c : cases) {
    OwnedImage img(w, h);
    Paint(img.image, Tag);
    const std::size_t live = memtest::LiveBlocks();
    ASSERT_EQ((img.image.*c.op)(), 0) << c.what;
    EXPECT_EQ(memtest::LiveBlocks(), live) << c.what << ": the old block is freed";
    ASSERT_EQ(img.image.GetSize(), c.size) << c.what;
    for (int y = 0; y < c.size.cy; ++y) {
      for (int x = 0; x < c.size.cx; ++x) {
        // For Rotate90 the new picture is 3 x 4, and its (0, 0) shows old (4 - 1 - 0, 0) = (3, 0).
        const POINT s = c.source(x, y);
        EXPECT_EQ(PixelAt(img.image, x, y), Tag(s.x, s.y)) << c.what << " at " << x << "," << y;
      }
    }
  }
  OwnedImage none;
  EXPECT_EQ(none.image.Rotate90(), kDibNoBlock);
}

TEST(RgbDibOperations, PerPixelOperations) {
  struct Case {
    const char* what;
    std::function<int(CRgbDib&, CRgbDib&)> op;  // on (this, other)
    // Bytes run blue, green, red, while RGB() takes red first: RGB(3, 2, 1) is the pixel {1, 2,
    // 3}.
    Bgr mine, theirs, expected;
  };
  BYTE table[256];
  for (int i = 0; i < 256; ++i) table[i] = static_cast<BYTE>(255 - i);
  // In the mix row the factor weighs the first source: blue is 200 x 0.25 + 0 x 0.75 = 50. That
  // source is also the image written to, so the row covers overwriting an input as well.
  const Case cases[] = {
      {"grayscale", [](CRgbDib& a, CRgbDib&) { return a.Grayscale(); }, {100, 150, 200}, {}, {159, 159, 159}},
      {"table, all bytes", [&](CRgbDib& a, CRgbDib&) { return a.ApplyTable(table, 3); }, {0, 1, 2}, {}, {255, 254, 253}},
      {"table, blue only", [&](CRgbDib& a, CRgbDib&) { return a.ApplyTable(table, 1); }, {0, 1, 2}, {}, {255, 1, 2}},
      {"add image", [](CRgbDib& a, CRgbDib& b) { return a.AddImage(b); }, {100, 200, 0}, {100, 100, 7}, {200, 255, 7}},
      {"key stamped", [](CRgbDib& a, CRgbDib& b) { return a.StampKeyColour(RGB(3, 2, 1), b); }, {9, 9, 9}, {1, 2, 3},
       {1, 2, 3}},
      {"key absent", [](CRgbDib& a, CRgbDib& b) { return a.StampKeyColour(RGB(3, 2, 2), b); }, {9, 9, 9}, {1, 2, 3},
       {9, 9, 9}},
      // Luminance of (0, 0, 200) is 60: (60 - 50) x 2 = 20 added to each byte.
      {"emboss", [](CRgbDib& a, CRgbDib& b) { return a.Emboss(2.0f, 50, b); }, {10, 250, 0}, {0, 0, 200}, {30, 255, 20}},
      {"mix", [](CRgbDib& a, CRgbDib& b) { return a.Mix(0.25f, a, b); }, {200, 0, 40}, {0, 200, 40}, {50, 150, 40}},
  };
  for (const Case& c : cases) {
    OwnedImage a(3, 2), b(3, 2);
    Paint(a.image, [&](int, int) { return c.mine; });
    Paint(b.image, [&](int, int) { return c.theirs; });
    ASSERT_EQ(c.op(a.image, b.image), 0) << c.what;
    // Three pixels fill 9 of the 12 bytes in a row, so the last pixel comes out right only if the
    // padding after the first row is stepped over.
    EXPECT_EQ(PixelAt(a.image, 2, 1), c.expected) << c.what;
    EXPECT_EQ(PixelAt(a.image, 0, 0), c.expected) << c.what;
  }
}

TEST(RgbDibOperations, OtherImagesOfAnotherSizeAreBroughtToThisSize) {
  OwnedImage a(4, 2), b(2, 1);
  Paint(b.image, [](int x, int) { return Bgr{static_cast<BYTE>(10 * (x + 1)), 0, 0}; });
  const std::size_t live = memtest::LiveBlocks();
  ASSERT_EQ(a.image.AddImage(b.image), 0);
  EXPECT_EQ(b.image.GetSize(), Size(2, 1)) << "the other image is left as it is";
  EXPECT_EQ(memtest::LiveBlocks(), live) << "its resized copy is freed";
  // Image a starts black, so the sums are the resized copy itself: two source columns spread over
  // four.
  const std::vector<int> blues = {10, 10, 20, 20};
  for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelAt(a.image, x, 1).b, blues[x]) << x;

  // Mix brings A to B's size in a copy and this image to B's size.
  OwnedImage out(1, 1), big(4, 4);
  Paint(big.image, [](int, int) { return Bgr{100, 100, 100}; });
  const std::size_t beforeMix = memtest::LiveBlocks();
  ASSERT_EQ(out.image.Mix(0.5f, b.image, big.image), 0);
  EXPECT_EQ(out.image.GetSize(), Size(4, 4));
  // Column 3 takes blue 20 from b, giving (20 + 100) / 2 = 60; green and red are (0 + 100) / 2 =
  // 50.
  EXPECT_EQ(PixelAt(out.image, 3, 3), (Bgr{60, 50, 50}));
  EXPECT_EQ(memtest::LiveBlocks(), beforeMix);
  OwnedImage none;
  EXPECT_EQ(out.image.Mix(0.5f, none.image, big.image), kDibNoBlock);
}

TEST(RgbDibOperations, BlurAveragesNeighboursAndRepeatsBorders) {
  OwnedImage img(4, 4);
  img.image.SetPixel(MakePoint(1, 1), RGB(0, 0, 80));
  ASSERT_EQ(img.image.Blur(), 0);
  // Interior: (2, 2) and (2, 1) see the pixel as one of eight neighbours; (1, 1) excludes itself.
  EXPECT_EQ(PixelAt(img.image, 2, 2).b, 10);
  EXPECT_EQ(PixelAt(img.image, 1, 1).b, 0);
  // Borders copied from the row and column inside them.
  EXPECT_EQ(PixelAt(img.image, 2, 0).b, 10);
  EXPECT_EQ(PixelAt(img.image, 3, 3).b, 10);
  EXPECT_EQ(PixelAt(img.image, 0, 0).b, 0);
}

TEST(RgbDibOperations, DomeLightsADisc) {
  OwnedImage img(5, 5);
  img.image.FillColour(RGB(1, 1, 1));
  ASSERT_EQ(img.image.Dome(1.0f), 0);  // R = 2.5 around (2, 2)
  EXPECT_EQ(PixelAt(img.image, 2, 2), (Bgr{255, 0, 0}));
  // The light follows the height of a half sphere: at distance 2 it is sqrt(2.5 x 2.5 - 2 x 2) =
  // 1.5, hence 255 x 1.5 / 2.5 = 153.
  EXPECT_EQ(PixelAt(img.image, 4, 2).b, Round(255.0f / 2.5f * 1.5f));
  EXPECT_EQ(PixelAt(img.image, 0, 0), (Bgr{1, 1, 1})) << "outside the dome: unchanged";
}

}  // namespace
