/*
 * Checks the filtered resize at three levels: the kernels and the weight lists built from them,
 * single lines, and whole pictures. BuildContributors lists for each output pixel the source
 * pixels and weights that form it, and ApplyContributors applies such lists to a line of 3-byte
 * pixels. ReferenceResample chains these two into a horizontal and then a vertical pass, and
 * ResampleRect must match its bytes exactly for several thread settings. Exact results matter
 * because the line code has shortcuts and drops fractions, so a change in the order of work can
 * alter the output.
 */
#include "imaging/resample.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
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
  // The 0xEE filling exposes output pixels that are never written.
  std::vector<BYTE> dst(3 * static_cast<std::size_t>(dstLen), 0xEE);
  ApplyContributors(dst.data(), src.data(), dstLen, lists);
  std::vector<int> out;
  for (int i = 0; i < dstLen; ++i) {
    EXPECT_TRUE(dst[3 * i] == dst[3 * i + 1] && dst[3 * i] == dst[3 * i + 2]) << i;
    out.push_back(dst[3 * i]);
  }
  return out;
}

// At equal sizes the window of output i runs from i - 2 to i + 2. Indices past an end are clamped,
// not dropped, so output 0 lists the sources 0, 0, 0, 1, 2 and the number of items stays five.
TEST(Resample, EqualSizesMitchellWindows) {
  ContributorLists lists;
  ASSERT_EQ(BuildContributors(&lists, 6, 6, 7), 0);
  ASSERT_EQ(lists.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    const auto& items = lists[i].items;
    ASSERT_EQ(items.size(), 5u) << i;
    // 16384 stands for a weight of 1. The rounded weights 910 + 14564 + 910 hit it exactly, so a
    // line of one value is neither darkened nor brightened.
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
  // Sums lose their fraction. In the step case output 3 is 910 x 200 / 16384 = 11.1, written as
  // 11, and output 4 is 15474 x 200 / 16384 = 188.9, written as 188. That 188 stays because it is
  // 12 away from the window's last pixel, too far to be replaced by it.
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
  // 12 and -1 lie outside the filter numbers used elsewhere here and must still give a working
  // filter.
  for (int type : {0, 1, 2, 3, 4, 5, 6, 7, 12, -1}) {
    for (const auto& [from, to] : {std::pair{5, 5}, {7, 3}, {3, 11}, {640, 320}, {160, 640}, {1, 9}, {9, 1}}) {
      const std::vector<int> out = Resampled(std::vector<int>(from, 77), to, type);
      EXPECT_EQ(out, std::vector<int>(to, 77)) << "type " << type << ", " << from << " -> " << to;
    }
  }
}

// Halving the size doubles the filter's reach from 2 to 4 source pixels on each side, hence 2 x 4
// + 1 = 9 items. The outputs checked in the loop lie far enough inside that no index is clamped;
// output 10 reads sources 17 to 25.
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
  // Rounding goes downwards, not towards zero, which would give -1.
  EXPECT_EQ(FloorScaled(-1.5f, 5), -2);
  EXPECT_EQ(FloorScaled(2.5f, 5), 2);
  // 31 / 7 x 7 comes back as 30.999998 in single precision.
  EXPECT_EQ(FloorScaled(31.0f, 7), 30);
  // The same loss as for 31 happens here, while 12 survives. A plain floor would give 13 and shift
  // the window by one source pixel.
  EXPECT_EQ(FloorScaled(13.0f, 11), 12);
  EXPECT_EQ(FloorScaled(12.0f, 11), 12);
}

// The values at 0 and 1 for type 7 are the 16/18 and 1/18 seen in the equal-size windows. Type 9
// behaves like the triangle of type 3.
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
    // The box counts +0.5 but not -0.5, so a source pixel exactly halfway between two positions is
    // not counted for both.
    EXPECT_NEAR(k(-0.5f), c.type == 2 ? 0.0f : c.atHalf, 1e-6) << c.type << ": box is open on the left";
    EXPECT_NEAR(k(1.0f), c.at1, 1e-6) << c.type;
    EXPECT_EQ(k(c.support + 0.01f), 0.0f) << c.type;
  }
}

TEST(Resample, RectanglesAreClampedAndTheRestUntouched) {
  OwnedImage src(4, 4);
  // Columns 0 and 1 are black, so reading them by mistake would pull blue below 100, the lowest
  // value inside the source rectangle.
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
        // The source has no green, so a 0 here means the pixel was overwritten, while 9 would mean
        // it was skipped.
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
  // Counted once both pictures exist, so the comparison after the failed call covers just what the
  // resize itself allocates.
  const std::size_t live = memtest::LiveBlocks();
  // The next allocation fails. The setting is reset right after the call so that it cannot affect
  // later steps.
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
  // Blue follows x and green follows y, so a mix-up of the two axes shows. At four times the size,
  // output column 600 should hold about 150.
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

// The resize as two plain passes of ApplyContributors (the first into rows of dW x sH, the second
// down each column), on copies of the images' bytes: what ResampleRect must write, byte for byte.
std::vector<BYTE> ReferenceResample(CRgbDib& dst, CRgbDib& src, DibRect dstRect, DibRect srcRect, int type) {
  // Afterwards p0 holds the larger coordinates and p1 the smaller ones, both inside the picture.
  // This is why widths below are p0 - p1 + 1 and copying starts at p1.
  NormalizeRect(&srcRect, src.GetLast());
  NormalizeRect(&dstRect, dst.GetLast());
  const int sW = srcRect.p0.x - srcRect.p1.x + 1, sH = srcRect.p0.y - srcRect.p1.y + 1;
  const int dW = dstRect.p0.x - dstRect.p1.x + 1, dH = dstRect.p0.y - dstRect.p1.y + 1;
  ContributorLists across, down;
  EXPECT_EQ(BuildContributors(&across, dW, sW, type), 0);
  EXPECT_EQ(BuildContributors(&down, dH, sH, type), 0);
  const DWORD srcStride = src.GetStride(), dstStride = dst.GetStride();
  const BYTE* from = src.GetBits();
  // The intermediate rows are packed without padding, so the row step is 3 x dW and not a stride.
  std::vector<BYTE> mid(3 * static_cast<std::size_t>(dW) * sH);
  for (int y = 0; y < sH; ++y) {
    ApplyContributors(&mid[3 * static_cast<std::size_t>(dW) * y], from + (srcRect.p1.y + y) * srcStride + 3 * srcRect.p1.x,
                      dW, across);
  }
  src.UnlockBits();
  // The expected bytes start as a copy of the whole destination, so pixels outside the rectangle
  // and row padding must stay unchanged too. GetBits is called twice in this line and each call
  // locks, hence the two unlocks below.
  std::vector<BYTE> out(dst.GetBits(), dst.GetBits() + static_cast<std::size_t>(dstStride) * dst.GetSize().cy);
  dst.UnlockBits();
  dst.UnlockBits();
  std::vector<BYTE> column(3 * static_cast<std::size_t>(sH)), scaled(3 * static_cast<std::size_t>(dH));
  for (int x = 0; x < dW; ++x) {
    // ApplyContributors expects neighbouring pixels 3 bytes apart, so a column is gathered into a
    // line first and spread out again afterwards.
    for (int y = 0; y < sH; ++y) std::memcpy(&column[3 * y], &mid[3 * (static_cast<std::size_t>(dW) * y + x)], 3);
    ApplyContributors(scaled.data(), column.data(), dH, down);
    for (int y = 0; y < dH; ++y) {
      std::memcpy(&out[(dstRect.p1.y + y) * dstStride + 3 * (dstRect.p1.x + x)], &scaled[3 * y], 3);
    }
  }
  return out;
}

// A picture with every case of the passes: flat bands (within 1), bands within the snapping
// distance of each other, smooth ramps, hard edges and noise.
void PaintMixed(CRgbDib& image, unsigned seed) {
  const SIZE size = image.GetSize();
  BYTE* bits = image.GetBits();
  for (int y = 0; y < size.cy; ++y) {
    for (int x = 0; x < size.cx; ++x) {
      // The noise is computed from position and seed alone, so a failing picture can be made
      // again; unsigned arithmetic wraps without harm.
      unsigned h = (static_cast<unsigned>(x) * 73856093u) ^ (static_cast<unsigned>(y) * 19349663u) ^ seed;
      h = (h ^ (h >> 13)) * 0x5bd1e995u;
      // Five horizontal bands, shifted by one for each third of the width. In a 640 x 480 picture,
      // pixel (320, 240) gets 2 + 1 = 3, the hard edges.
      const int band = (y * 5 / std::max<int>(1, size.cy) + x * 3 / std::max<int>(1, size.cx)) % 5;
      BYTE* p = bits + static_cast<std::size_t>(y) * image.GetStride() + 3 * x;
      for (int c = 0; c < 3; ++c) {
        const unsigned noise = (h >> (8 * c)) & 0xFF;
        switch (band) {
          case 0: p[c] = static_cast<BYTE>(120 + (noise & 1)); break;
          case 1: p[c] = static_cast<BYTE>(x % 7 < 3 ? 60 : 63); break;
          case 2: p[c] = static_cast<BYTE>((x + 2 * y + 40 * c) & 0xFF); break;
          // The offset of 40 for each channel keeps the three channels different, so using the
          // wrong one changes the result.
          case 3: p[c] = static_cast<BYTE>((x / 5 + y / 3) % 2 ? 255 : 0); break;
          default: p[c] = static_cast<BYTE>(noise); break;
        }
      }
    }
  }
  image.UnlockBits();
}

TEST(Resample, RectanglesComeOutAsThePlainPassesWriteThem) {
  struct Case {
    int sw, sh, dw, dh;
    DibRect srcRect, dstRect;
  };
  const Case cases[] = {
      {640, 480, 320, 240, MakeRect(0, 0, 639, 479), MakeRect(0, 0, 319, 239)},
      {160, 120, 640, 480, MakeRect(0, 0, 159, 119), MakeRect(0, 0, 639, 479)},
      {353, 287, 353, 287, MakeRect(0, 0, 352, 286), MakeRect(0, 0, 352, 286)},
      // Parts of both pictures, one rectangle given corner first, one reaching past the edge.
      {300, 200, 260, 250, MakeRect(290, 190, 13, 7), MakeRect(5, 9, 250, 400)},
      {97, 1, 1, 61, MakeRect(0, 0, 96, 0), MakeRect(0, 0, 0, 60)},
      {2, 3, 211, 67, MakeRect(0, 0, 1, 2), MakeRect(3, 2, 200, 66)},
  };
  for (int type = 0; type <= 8; ++type) {
    for (const Case& c : cases) {
      OwnedImage src(c.sw, c.sh);
      // The seed varies with filter and source width, so the runs do not share the same noise.
      PaintMixed(src.image, static_cast<unsigned>(type * 31 + c.sw));
      for (int threads : {1, 0, 3}) {
        OwnedImage dst(c.dw, c.dh);
        dst.image.FillColour(RGB(1, 2, 3));
        // Must come before ResampleRect, because the expected bytes are built on the destination
        // as it is now.
        const std::vector<BYTE> expected = ReferenceResample(dst.image, src.image, c.dstRect, c.srcRect, type);
        const int previous = SetResampleThreads(threads);
        const int r = ResampleRect(dst.image, src.image, c.dstRect, c.srcRect, type);
        // Restored before the assertion, which leaves the test on failure and would otherwise keep
        // the changed setting for later tests.
        SetResampleThreads(previous);
        ASSERT_EQ(r, 0);
        const BYTE* bits = dst.image.GetBits();
        // Compares whole rows including padding. Keeping the answer in a bool lets the bits be
        // unlocked before the check and makes a failure print one line instead of up to 921600
        // bytes.
        const bool same = std::equal(expected.begin(), expected.end(), bits);
        dst.image.UnlockBits();
        EXPECT_TRUE(same) << "type " << type << ", " << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh
                          << ", threads " << threads;
      }
    }
  }
}

}  // namespace
