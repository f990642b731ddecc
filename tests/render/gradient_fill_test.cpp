/*
 * Checks gradient colours, the pixel layout of each gradient style, and that a waveform drawn into
 * a DC matches one drawn into a picture. GradientStep is first tested against numbers worked by
 * hand; the style tests then use it to compute the colours they expect, so they rely on that first
 * test. Painted fills, paints and reselects its bitmap on construction, so its pixels can be read
 * at once.
 */
#include "render/gradient_fill.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "imaging/rgb_dib.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "render/waveform_peaks.h"

namespace {

// From kA to kB red rises while green and blue fall, so rounding is tested for positive and
// negative differences.
constexpr COLORREF kA = RGB(10, 100, 200);
constexpr COLORREF kB = RGB(250, 0, 50);
constexpr COLORREF kUntouched = RGB(1, 2, 3);
constexpr int kW = 9, kH = 6;

// A 9 x 6 bitmap filled with kUntouched, painted by the gradient, read back.
struct Painted {
  explicit Painted(int style, RECT r = {0, 0, kW, kH}) {
    mem.CreateCompatibleDC(nullptr);
    bitmap.CreateCompatibleBitmap(&mem, kW, kH);
    CBitmap* old = mem.SelectObject(&bitmap);
    mem.FillSolidRect(0, 0, kW, kH, kUntouched);
    // A bitmap can be selected into only one DC at a time, so it is taken out before GradientFill
    // receives it and selected again afterwards for GetPixel.
    mem.SelectObject(old);
    GradientFill(&mem, &bitmap, kA, kB, r.left, r.top, r.right, r.bottom, style);
    mem.SelectObject(&bitmap);
  }
  COLORREF at(int x, int y) { return mem.GetPixel(x, y); }
  CDC mem;
  CBitmap bitmap;
};

TEST(GradientStep, RoundsHalvesAwayFromZero) {
  // Of n steps, step 0 is the first colour and step n - 1 the last. A single step gives the first
  // colour whatever the index.
  EXPECT_EQ(GradientStep(kA, kB, 0, 5), kA);
  EXPECT_EQ(GradientStep(kA, kB, 4, 5), kB);
  EXPECT_EQ(GradientStep(kA, kB, 7, 1), kA);
  // red 10 + 240 / 4 = 70, green 100 - 100 / 4 = 75, blue 200 + round(-37.5) = 200 - 38 = 162
  EXPECT_EQ(GradientStep(kA, kB, 1, 5), RGB(70, 75, 162));
  EXPECT_EQ(GradientStep(RGB(0, 0, 0), RGB(3, 0, 0), 1, 3), RGB(2, 0, 0));  // 1.5 -> 2
}

TEST(GradientFill, Styles) {
  struct Case {
    int style;
    std::function<COLORREF(int x, int y)> want;  // nullptr entries: checked below
  };
  const auto rows = [](int y) { return GradientStep(kA, kB, y, kH); };
  // Style 2 mirrors the six rows into steps 0, 1, 2, 2, 1, 0. Style 3 blends only rows 2 and 3,
  // and with two steps these are exactly kA and kB. Style 4 runs over x + y, 0 to 13, in 14 steps.
  // Styles 5 to 8 take the larger distance from one corner, in 9 steps for the longer side.
  const Case cases[] = {
      {0, [](int, int) { return kB; }},
      {1, [&](int, int y) { return rows(y); }},
      {2, [](int, int y) { return GradientStep(kA, kB, std::min(y, kH - 1 - y), (kH + 1) / 2); }},
      {3, [](int, int y) { return y < 2 ? kA : y >= 4 ? kB : GradientStep(kA, kB, y - 2, 2); }},
      {4, [](int x, int y) { return GradientStep(kA, kB, x + y, kW + kH - 1); }},
      {5, [](int x, int y) { return GradientStep(kA, kB, std::max(x, y), 9); }},
      {6, [](int x, int y) { return GradientStep(kA, kB, std::max(kW - 1 - x, y), 9); }},
      {7, [](int x, int y) { return GradientStep(kA, kB, std::max(x, kH - 1 - y), 9); }},
      {8, [](int x, int y) { return GradientStep(kA, kB, std::max(kW - 1 - x, kH - 1 - y), 9); }},
      {9, [](int x, int) { return GradientStep(kA, kB, x, kW); }},
      {10, [](int x, int) { return GradientStep(kA, kB, std::min(x, kW - 1 - x), (kW + 1) / 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    Painted p(c.style);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) EXPECT_EQ(p.at(x, y), c.want(x, y)) << x << ", " << y;
    }
  }
  // Checks the ends against the plain colours, without going through GradientStep.
  Painted row(1);
  EXPECT_EQ(row.at(0, 0), kA);
  EXPECT_EQ(row.at(0, kH - 1), kB);
  Painted diagonal(4);
  EXPECT_EQ(diagonal.at(0, 0), kA);
  EXPECT_EQ(diagonal.at(kW - 1, kH - 1), kB);
  Painted corner(8);
  EXPECT_EQ(corner.at(kW - 1, kH - 1), kA);
  EXPECT_EQ(corner.at(0, 0), kB);
  Painted ellipses(11);
  // The ellipses start with kA in the middle; the corners outside them turn white and do not keep
  // the old background.
  EXPECT_EQ(ellipses.at(4, 3), kA);
  for (POINT c : {POINT{0, 0}, POINT{kW - 1, 0}, POINT{0, kH - 1}, POINT{kW - 1, kH - 1}}) {
    EXPECT_EQ(ellipses.at(c.x, c.y), RGB(255, 255, 255));
  }
}

TEST(GradientFill, ClipsAndRefusesEmptyRectangles) {
  Painted half(1, RECT{4, 3, 14, 9});
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      if (x < 4 || y < 3) {
        EXPECT_EQ(half.at(x, y), kUntouched) << x << ", " << y;
      } else {
        // Steps count from the rectangle's own top and over its full height of 6, although only
        // three rows lie on the bitmap: rows 3 to 5 get steps 0 to 2.
        EXPECT_EQ(half.at(x, y), GradientStep(kA, kB, y - 3, 6)) << x << ", " << y;
      }
    }
  }
  // The first rectangle ends left of its start, the second has no height.
  for (RECT r : {RECT{5, 0, 4, 6}, RECT{0, 3, 9, 3}}) {
    Painted none(1, r);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) EXPECT_EQ(none.at(x, y), kUntouched);
    }
  }
}

TEST(DrawWaveform, SamePixelsAsThePicture) {
  const int w = 30, h = 40;
  std::vector<WORD> peaks(w);
  // Peaks rise from 0 to 145, so a shifted column would show.
  for (int i = 0; i < w; ++i) peaks[static_cast<std::size_t>(i)] = static_cast<WORD>(i * 5);
  HGLOBAL picture = 0;
  CRgbDib dib(picture);
  ASSERT_EQ(dib.Create(SIZE{w, h}), kDibOk);
  ASSERT_EQ(DrawPeaks(picture, w, peaks.data(), w, h), kDibOk);

  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&mem, w + 10, h + 10);
  mem.SelectObject(&bitmap);
  mem.FillSolidRect(0, 0, w + 10, h + 10, kUntouched);
  CPen frame(PS_SOLID, 1, RGB(0, 128, 0));
  mem.SelectObject(&frame);
  DrawWaveform(&mem, w, 5, 5, peaks.data(), w, h);
  // The frame in the DC's pen, the inside as the picture.
  EXPECT_EQ(mem.GetPixel(5, 5), RGB(0, 128, 0));
  EXPECT_EQ(mem.GetPixel(5 + w - 1, 5 + h - 1), RGB(0, 128, 0));
  EXPECT_EQ(mem.GetPixel(4, 4), kUntouched);
  // Skips the outermost pixels, where the frame is drawn in the DC's pen.
  for (int y = 1; y < h - 1; ++y) {
    for (int x = 1; x < w - 1; ++x) {
      EXPECT_EQ(mem.GetPixel(5 + x, 5 + y), dib.GetPixel(POINT{x, y})) << x << ", " << y;
    }
  }
  GlobalFree(picture);
}

}  // namespace
