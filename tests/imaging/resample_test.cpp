#include "imaging/resample.h"

#include <gtest/gtest.h>

#include <vector>

#include "image_fixtures.h"

namespace {

using namespace imaging_test;

// A line of grey pixels (all three bytes equal) and back.
std::vector<BYTE> GreyLine(const std::vector<int>& values) {
  std::vector<BYTE> line;
  for (int v : values) line.insert(line.end(), 3, static_cast<BYTE>(v));
  return line;
}

std::vector<int> Resampled(const std::vector<int>& source, int dstLen, int type) {
  ContributorLists lists;
  EXPECT_EQ(BuildContributors(&lists, dstLen, static_cast<int>(source.size()), type), 0);
  const std::vector<BYTE> src = GreyLine(source);
  std::vector<BYTE> dst(3 * static_cast<std::size_t>(dstLen), 0xEE);
  ApplyContributors(dst.data(), src.data(), dstLen, lists);
  std::vector<int> out;
  for (int i = 0; i < dstLen; ++i) {
    EXPECT_TRUE(dst[3 * i] == dst[3 * i + 1] && dst[3 * i] == dst[3 * i + 2]) << i;
    out.push_back(dst[3 * i]);
  }
  return out;
}

TEST(Resample, EqualSizesMitchellWindows) {
  ContributorLists lists;
  ASSERT_EQ(BuildContributors(&lists, 6, 6, 7), 0);
  ASSERT_EQ(lists.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    const auto& items = lists[i].items;
    ASSERT_EQ(items.size(), 5u) << i;
    int fixedSum = 0;
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(items[k].index, Clamp(i - 2 + k, 0, 5)) << i << "," << k;
      fixedSum += items[k].fixedWeight;
    }
    EXPECT_EQ(items.back().weight, 0.0f) << i;
    // Mitchell weights 1/18, 16/18, 1/18 in units of 1/16384.
    EXPECT_EQ(items[1].fixedWeight, 910) << i;
    EXPECT_EQ(items[2].fixedWeight, 14564) << i;
    EXPECT_EQ(items[3].fixedWeight, 910) << i;
    EXPECT_EQ(fixedSum, 16384) << i;
  }
}

TEST(Resample, LinesThroughTheShortcuts) {
  struct Case {
    const char* what;
    std::vector<int> source;
    std::vector<int> expected;
  };
  const Case cases[] = {
      // Every pixel within 1 of its neighbours: output i is source min(i + 2, n - 1).
      {"flat", {100, 101, 100, 101, 101, 100}, {100, 101, 101, 100, 100, 100}},
      // The window of output 2 first varies; from there on sums are formed.
      {"step", {0, 0, 0, 0, 200, 200, 200, 200}, {0, 0, 0, 11, 188, 200, 200, 200}},
      // 28 lies within 4 of the window's last pixel 30, which is written instead.
      {"snap", {0, 0, 0, 0, 30, 30, 30, 30}, {0, 0, 0, 1, 30, 30, 30, 30}},
      // Output 1 clears the flag while it still copies 255; the dip is then summed.
      {"dip", {255, 255, 255, 0, 0, 0, 255, 255}, {255, 255, 240, 14, 0, 14, 240, 255}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Resampled(c.source, static_cast<int>(c.source.size()), 7), c.expected) << c.what;
  }
}

TEST(Resample, UniformLinesStayUniform) {
  for (int type : {0, 1, 2, 3, 4, 5, 6, 7, 12, -1}) {
    for (const auto& [from, to] : {std::pair{5, 5}, {7, 3}, {3, 11}, {640, 320}, {160, 640}, {1, 9}, {9, 1}}) {
      const std::vector<int> out = Resampled(std::vector<int>(from, 77), to, type);
      EXPECT_EQ(out, std::vector<int>(to, 77)) << "type " << type << ", " << from << " -> " << to;
    }
  }
}

TEST(Resample, ShrinkingByHalfSpansNineSources) {
  ContributorLists lists;
  ASSERT_EQ(BuildContributors(&lists, 320, 640, 7), 0);
  for (int i : {10, 100, 200}) {
    const auto& items = lists[i].items;
    ASSERT_EQ(items.size(), 9u) << i;
    EXPECT_EQ(items.front().index, 2 * i - 3);
    EXPECT_EQ(items.back().index, 2 * i + 5);
  }
  EXPECT_EQ(lists[0].items.front().index, 0) << "indices clamped into the line";
  EXPECT_EQ(lists[319].items.back().index, 639);
}

TEST(Resample, FloorScaledRoundsThroughSinglePrecision) {
  EXPECT_EQ(FloorScaled(-1.5f, 5), -2);
  EXPECT_EQ(FloorScaled(2.5f, 5), 2);
  // 31 / 7 x 7 comes back as 30.999998 in single precision.
  EXPECT_EQ(FloorScaled(31.0f, 7), 30);
  EXPECT_EQ(FloorScaled(13.0f, 11), 12);
  EXPECT_EQ(FloorScaled(12.0f, 11), 12);
}

TEST(Resample, KernelsAndSupports) {
  struct Case {
    int type;
    float support;
    float at0, atHalf, at1;
  };
  const Case cases[] = {
      {0, 1.0f, 1.0f, 0.5f, 0.0f},      {1, 1.0f, 1.0f, 0.5f, 0.0f},        {2, 0.5f, 1.0f, 1.0f, 0.0f},
      {3, 1.0f, 1.0f, 0.5f, 0.0f},      {4, 1.5f, 0.75f, 0.5f, 0.125f},     {5, 2.0f, 2.0f / 3.0f, 23.0f / 48.0f, 1.0f / 6.0f},
      {6, 3.0f, 1.0f, 0.6079271f, 0.0f}, {7, 2.0f, 16.0f / 18.0f, 0.5347222f, 1.0f / 18.0f}, {9, 1.0f, 1.0f, 0.5f, 0.0f},
  };
  for (const Case& c : cases) {
    const FilterKernel k = FilterKernelFor(c.type);
    EXPECT_EQ(FilterSupport(c.type), c.support) << c.type;
    EXPECT_NEAR(k(0.0f), c.at0, 1e-6) << c.type;
    EXPECT_NEAR(k(0.5f), c.atHalf, 1e-6) << c.type;
    EXPECT_NEAR(k(-0.5f), c.type == 2 ? 0.0f : c.atHalf, 1e-6) << c.type << ": box is open on the left";
    EXPECT_NEAR(k(1.0f), c.at1, 1e-6) << c.type;
    EXPECT_EQ(k(c.support + 0.01f), 0.0f) << c.type;
  }
}

TEST(Resample, RectanglesAreClampedAndTheRestUntouched) {
  OwnedImage src(4, 4);
  Paint(src.image, [](int x, int) { return Bgr{static_cast<BYTE>(x < 2 ? 0 : (x == 2 ? 100 : 200)), 0, 0}; });
  OwnedImage dst(6, 5);
  dst.image.FillColour(RGB(0, 9, 0));  // green 9 marks untouched pixels
  // The source rectangle reaches past the right edge: only columns 2 and 3 are read. The
  // triangle filter keeps every output within the values it mixes.
  ASSERT_EQ(ResampleRect(dst.image, src.image, MakeRect(1, 1, 4, 3), MakeRect(10, 3, 2, 0), 3), 0);
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 6; ++x) {
      const Bgr p = PixelAt(dst.image, x, y);
      if (x >= 1 && x <= 4 && y >= 1 && y <= 3) {
        EXPECT_EQ(p.g, 0) << x << "," << y;
        EXPECT_GE(p.b, 100) << x << "," << y << ": columns 0 and 1 are never read";
      } else {
        EXPECT_EQ(p, (Bgr{0, 9, 0})) << x << "," << y;
      }
    }
  }
  EXPECT_EQ(PixelAt(dst.image, 1, 2).b, 100) << "the left edge repeats column 2";
  EXPECT_EQ(PixelAt(dst.image, 4, 2).b, 200);
}

TEST(Resample, FailuresLeaveTheDestinationAlone) {
  OwnedImage src(8, 8), dst(4, 4);
  src.image.FillColour(RGB(50, 50, 50));
  const std::vector<BYTE> before = RowBytes(dst.handle);
  const std::size_t live = memtest::LiveBlocks();
  memtest::FailNthAllocation(1);
  EXPECT_EQ(ResampleRect(dst.image, src.image, MakeRect(0, 0, 3, 3), MakeRect(0, 0, 7, 7), 7), kDibNoMemory);
  memtest::ResetFailures();
  EXPECT_EQ(RowBytes(dst.handle), before);
  EXPECT_EQ(memtest::LiveBlocks(), live);
  OwnedImage none;
  EXPECT_EQ(ResampleRect(dst.image, none.image, MakeRect(0, 0, 3, 3), MakeRect(0, 0, 7, 7), 7), kDibNoBlock);
}

TEST(Resample, ResizeWithAFilterGoesThroughTheResampler) {
  OwnedImage img(160, 120);
  Paint(img.image, [](int x, int y) { return Bgr{static_cast<BYTE>(x), static_cast<BYTE>(y), 40}; });
  ASSERT_EQ(img.image.Resize(Size(640, 480), 7), 0);
  ASSERT_EQ(img.image.GetSize(), Size(640, 480));
  // Smooth ramps stay ramps: each output lies near its source position's value.
  for (const POINT p : {MakePoint(40, 40), MakePoint(320, 240), MakePoint(600, 400)}) {
    const Bgr v = PixelAt(img.image, p.x, p.y);
    EXPECT_NEAR(v.b, p.x / 4, 2) << p.x;
    EXPECT_NEAR(v.g, p.y / 4, 2) << p.y;
    EXPECT_EQ(v.r, 40);
  }
}

}  // namespace
