/*
 * Checks blending a layer into a frame through an 8-bit or 24-bit mask, and reducing a 24-bit mask
 * to 8 bits. The blends overwrite the frame in place, so the tests keep a copy and recompute each
 * byte from it as (m x layer + (128 - m) x frame) >> 7. Pattern supplies the pictures, with marked
 * padding that shows stray writes.
 */
#include "render/layer_blend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/render/render_fixtures.h"

using namespace rendertest;

namespace {

constexpr BYTE kPadding = 0xEE;

// A picture whose every byte differs, with its row padding marked.
std::vector<BYTE> Pattern(int width, int height, int seed) {
  std::vector<BYTE> dib = Dib(width, height);
  const std::size_t stride = DibStrideOf(dib);
  for (int y = 0; y < height; ++y) {
    // Pixel rows start after the 40-byte header.
    BYTE* row = dib.data() + 40 + y * stride;
    for (std::size_t i = 0; i < stride; ++i) {
      row[i] = i < static_cast<std::size_t>(width) * 3 ? static_cast<BYTE>(seed + 37 * y + 11 * i) : kPadding;
    }
  }
  return dib;
}

TEST(LayerBlendTest, MaskValuesAgainstTheFormula) {
  const BYTE values[] = {0, 1, 64, 127, 128, 200};
  // Both widths need row padding: 5 pixels take 15 of 16 bytes, 6 take 18 of 20.
  for (int width : {5, 6}) {
    SCOPED_TRACE(width);
    const int height = 6;
    std::vector<BYTE> layer = Pattern(width, height, 3);
    std::vector<BYTE> frame = Pattern(width, height, 101);
    const std::vector<BYTE> before = frame;
    std::vector<BYTE> mask = Dib(width, height, 8);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) *PixelOf(mask, x, y) = values[(x + y) % 6];
    }
    ASSERT_EQ(BlendWithMask(layer.data(), frame.data(), mask.data()), 0);
    const std::size_t stride = DibStrideOf(frame);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // Mask values above 128 count as 128, so 200 gives the full layer. At 64 both sides weigh
        // the same: layer 100 over frame 50 gives (6400 + 3200) >> 7 = 75.
        const unsigned m = std::min<unsigned>(values[(x + y) % 6], 128);
        for (int c = 0; c < 3; ++c) {
          const std::size_t at = 40 + y * stride + 3 * x + c;
          EXPECT_EQ(frame[at], (m * layer[at] + (128 - m) * before[at]) >> 7) << x << "," << y << " mask " << m;
        }
      }
      for (std::size_t i = width * 3; i < stride; ++i) EXPECT_EQ(frame[40 + y * stride + i], kPadding);
    }
  }
}

TEST(LayerBlendTest, WithoutAMaskTheLayerReplacesTheFrame) {
  std::vector<BYTE> layer = Pattern(5, 3, 9);
  std::vector<BYTE> frame = Dib(5, 3);
  ASSERT_EQ(BlendWithMask(layer.data(), frame.data(), nullptr), 0);
  // Compares whole buffers, so header and padding have to match as well.
  EXPECT_EQ(frame, layer);
}

TEST(LayerBlendTest, RgbMask) {
  for (BYTE m : {BYTE{128}, BYTE{64}, BYTE{0}}) {
    std::vector<BYTE> layer = Pattern(6, 2, 5);
    std::vector<BYTE> frame = Pattern(6, 2, 77);
    const std::vector<BYTE> before = frame;
    std::vector<BYTE> mask = Dib(6, 2);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 6; ++x) {
        BYTE* p = PixelOf(mask, x, y);
        p[0] = m;
        p[1] = p[2] = 255;  // only the first byte counts
      }
    }
    ASSERT_EQ(BlendWithRgbMask(layer.data(), frame.data(), mask.data()), 0);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 6; ++x) {
        for (int c = 0; c < 3; ++c) {
          const std::size_t at = 40 + y * DibStrideOf(frame) + 3 * x + c;
          EXPECT_EQ(frame[at], (m * layer[at] + (128 - m) * before[at]) >> 7);
        }
      }
    }
    // At 128 the frame's share is zero and the shift undoes the multiplication, so the layer comes
    // through exactly.
    if (m == 128) {
      for (int x = 0; x < 6; ++x) EXPECT_EQ(PixelOf(frame, x, 1)[2], PixelOf(layer, x, 1)[2]);
    }
  }
}

TEST(LayerBlendTest, MaskTo8BitTakesTheFirstByteAndWritesTheGreyTable) {
  for (int width : {5, 6}) {
    SCOPED_TRACE(width);
    std::vector<BYTE> mask24 = Pattern(width, 3, 1);
    std::vector<BYTE> mask8 = Dib(width, 3, 8);
    ASSERT_EQ(MaskTo8Bit(mask24.data(), mask8.data()), 0);
    for (int i = 0; i < 256; ++i) {
      // The colour table follows the header with 256 entries of four bytes, so the 8-bit pixels
      // start at 40 + 1024 = 1064.
      const BYTE* entry = mask8.data() + 40 + 4 * i;
      EXPECT_EQ(entry[0], i);
      EXPECT_EQ(entry[1], i);
      EXPECT_EQ(entry[2], i);
      EXPECT_EQ(entry[3], 0);
    }
    for (int y = 0; y < 3; ++y) {
      for (int x = 0; x < width; ++x) EXPECT_EQ(*PixelOf(mask8, x, y), PixelOf(mask24, x, y)[0]);
    }
  }
}

}  // namespace
