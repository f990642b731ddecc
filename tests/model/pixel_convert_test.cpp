/*
 * Checks two pixel helpers: Rgb555ToRgb24, which widens packed 15-bit pixels to 24-bit ones stored
 * blue, green, red, and FillHuge, which sets a run of bytes. Sentinel bytes next to the output
 * reveal a write beyond the requested size.
 */
#include "model/pixel_convert.h"

#include <gtest/gtest.h>

#include <vector>

TEST(Rgb555ToRgb24, ConvertsEachPixelBlueGreenRed) {
  struct Case {
    WORD pixel;
    BYTE blue, green, red;
  };
  // A 5-bit channel becomes its value times 8, with the low bits left zero: 0x2D6B holds 11 in all
  // three channels, giving 88 (0x58). Bit 15 is ignored, so 0x8000 is black and 0xFFFF equals
  // 0x7FFF.
  const Case cases[] = {
      {0x7FFF, 0xF8, 0xF8, 0xF8}, {0x001F, 0xF8, 0x00, 0x00}, {0x03E0, 0x00, 0xF8, 0x00},
      {0x7C00, 0x00, 0x00, 0xF8}, {0x8000, 0x00, 0x00, 0x00}, {0xFFFF, 0xF8, 0xF8, 0xF8},
      {0x0421, 0x08, 0x08, 0x08}, {0x2D6B, 0x58, 0x58, 0x58},
  };
  for (const Case& c : cases) {
    const BYTE in[2] = {static_cast<BYTE>(c.pixel & 0xFF), static_cast<BYTE>(c.pixel >> 8)};
    // Nonzero starting bytes, so an expected 0 must really have been written.
    BYTE out[3] = {1, 2, 3};
    Rgb555ToRgb24(in, out, 1, 1);
    EXPECT_EQ(out[0], c.blue) << std::hex << c.pixel;
    EXPECT_EQ(out[1], c.green) << std::hex << c.pixel;
    EXPECT_EQ(out[2], c.red) << std::hex << c.pixel;
  }
}

TEST(Rgb555ToRgb24, ConvertsContiguousRowsAndNothingForEmptySizes) {
  // 60 x 3 pixels: pixel i holds blue = i % 32, red = (i / 32) % 32.
  const int width = 60, rows = 3;
  std::vector<BYTE> in(2 * width * rows);
  for (int i = 0; i < width * rows; ++i) {
    const unsigned w = (i % 32) | (((i / 32) % 32) << 10);
    in[2 * i] = static_cast<BYTE>(w & 0xFF);
    in[2 * i + 1] = static_cast<BYTE>(w >> 8);
  }
  std::vector<BYTE> out(3 * width * rows + 3, 0xAA);
  Rgb555ToRgb24(in.data(), out.data(), width, rows);
  for (int i = 0; i < width * rows; ++i) {
    ASSERT_EQ(out[3 * i], (i % 32) * 8) << i;
    ASSERT_EQ(out[3 * i + 1], 0) << i;
    ASSERT_EQ(out[3 * i + 2], ((i / 32) % 32) * 8) << i;
  }
  EXPECT_EQ(out[3 * width * rows], 0xAA);  // nothing past the last row

  std::vector<BYTE> untouched(9, 0x55);
  Rgb555ToRgb24(in.data(), untouched.data(), 0, 3);
  Rgb555ToRgb24(in.data(), untouched.data(), 3, -1);
  EXPECT_EQ(untouched, std::vector<BYTE>(9, 0x55));
}

TEST(FillHuge, FillsExactlyCountBytesAcrossPieces) {
  // The larger counts sit around 64000 bytes: one less, exact, one more, exactly twice, and 200017
  // = 3 x 64000 + 8017.
  const DWORD counts[] = {0, 1, 63999, 64000, 64001, 128000, 200017};
  for (const DWORD count : counts) {
    std::vector<BYTE> block(count + 2, 0x11);
    FillHuge(block.data() + 1, 0xE7, count);
    EXPECT_EQ(block.front(), 0x11) << count;
    EXPECT_EQ(block.back(), 0x11) << count;
    for (DWORD i = 0; i < count; ++i) ASSERT_EQ(block[i + 1], 0xE7) << count << " at " << i;
  }
}
