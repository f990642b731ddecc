#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/gdi/dib.h"
#include "platform/gdi/draw_dib.h"
#include "platform/win/global_memory.h"
#include "tests/platform/gdi/pixels.h"

namespace {

const COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kGreen = RGB(0, 255, 0);
const std::map<COLORREF, char> kNames{{kRed, 'r'}, {kBlue, 'b'}, {kGreen, 'g'}};

// A packed 8-bit DIB, 3 x 2, with a four-colour table; top row "rgb", bottom row "b#r".
std::vector<BYTE> PackedDib8(bool topDown) {
  BITMAPINFOHEADER h;
  h.biSize = 40;
  h.biWidth = 3;
  h.biHeight = topDown ? -2 : 2;
  h.biPlanes = 1;
  h.biBitCount = 8;
  h.biClrUsed = 4;
  std::vector<BYTE> dib(40 + 4 * 4 + 2 * 4);
  std::memcpy(dib.data(), &h, 40);
  const BYTE table[4][4] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {0, 0, 0, 0}};  // B, G, R, 0
  std::memcpy(dib.data() + 40, table, sizeof table);
  const BYTE top[4] = {0, 1, 2, 0}, bottom[4] = {2, 3, 0, 0};
  BYTE* rows = dib.data() + 56;
  std::memcpy(rows, topDown ? top : bottom, 4);
  std::memcpy(rows + 4, topDown ? bottom : top, 4);
  return dib;
}

TEST(Dibs, Packed8BitWithColourTableStretchedTwice) {
  for (bool topDown : {false, true}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    const std::vector<BYTE> dib = PackedDib8(topDown);
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
    Canvas c(7, 5);
    EXPECT_EQ(c.dc.StretchDIBits(0, 0, 6, 4, 0, 0, 3, 2, dib.data() + 56, info, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(c.Art(kNames), Picture({"rrggbb.", "rrggbb.", "bb##rr.", "bb##rr.", "......."}));
  }
}

TEST(Dibs, SourceRectangleCountsFromTheBottomRow) {
  const std::vector<BYTE> dib = PackedDib8(false);
  const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
  Canvas c(3, 1);
  // ySrc 1 with height 1 is the picture's top row in a bottom-up DIB.
  c.dc.StretchDIBits(0, 0, 3, 1, 0, 1, 3, 1, dib.data() + 56, info, DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(c.Art(kNames), "rgb\n");
  Canvas d(3, 2);
  EXPECT_EQ(d.dc.SetDIBitsToDevice(0, 0, 3, 2, 0, 0, 0, 2, dib.data() + 56, info, DIB_RGB_COLORS), 2);
  EXPECT_EQ(d.Art(kNames), Picture({"rgb", "b#r"}));
  // Only the bottom band of the rows is given: it lands where the picture's bottom row goes.
  Canvas e(3, 2);
  const BYTE band[4] = {2, 3, 0, 0};
  e.dc.SetDIBitsToDevice(0, 0, 3, 2, 0, 0, 0, 1, band, info, DIB_RGB_COLORS);
  EXPECT_EQ(e.Art(kNames), Picture({"...", "b#r"}));
}

TEST(Dibs, TwentyFourBitRowsArePaddedAndBgr) {
  BITMAPINFOHEADER h;
  h.biSize = 40;
  h.biWidth = 1;
  h.biHeight = 2;
  h.biPlanes = 1;
  h.biBitCount = 24;
  std::vector<BYTE> dib(40 + 8);
  std::memcpy(dib.data(), &h, 40);
  const BYTE rows[8] = {255, 0, 0, 0, 0, 0, 255, 0};  // bottom blue, top red
  std::memcpy(dib.data() + 40, rows, 8);
  const QImage pic = DecodePackedDib(dib.data(), dib.size());
  ASSERT_FALSE(pic.isNull());
  EXPECT_EQ(PixelToColor(pic.pixel(0, 0)), kRed);
  EXPECT_EQ(PixelToColor(pic.pixel(0, 1)), kBlue);
  // A block too short for its rows, or a header that lies, is refused.
  EXPECT_TRUE(DecodePackedDib(dib.data(), dib.size() - 1).isNull());
  BITMAPINFOHEADER bad = h;
  bad.biBitCount = 7;
  std::memcpy(dib.data(), &bad, 40);
  EXPECT_TRUE(DecodePackedDib(dib.data(), dib.size()).isNull());
  bad = h;
  bad.biWidth = -3;
  std::memcpy(dib.data(), &bad, 40);
  EXPECT_TRUE(DecodePackedDib(dib.data(), dib.size()).isNull());
  Canvas c(2, 2);
  EXPECT_EQ(c.dc.StretchDIBits(0, 0, 2, 2, 0, 0, 1, 2, dib.data() + 40, reinterpret_cast<BITMAPINFO*>(dib.data()),
                               DIB_RGB_COLORS, SRCCOPY),
            0);
}

// Every pixel of 24-bit rows of each width, padded or not, in both row orders: blue, green, red
// bytes, with the padding (set to a marker) never showing. The block ends right after the last
// row so a read past it shows under the address checker.
TEST(Dibs, TwentyFourBitPixelsOfEveryWidthAndOrder) {
  // Widths past 6 take the four-pixel steps, with every count of pixels left after them.
  for (int width = 1; width <= 13; ++width) {
    for (const bool topDown : {false, true}) {
      SCOPED_TRACE(testing::Message() << "width " << width << (topDown ? " top-down" : " bottom-up"));
      const int height = 3;
      const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~std::size_t{3};
      BITMAPINFOHEADER h{};
      h.biSize = 40;
      h.biWidth = width;
      h.biHeight = topDown ? -height : height;
      h.biPlanes = 1;
      h.biBitCount = 24;
      std::vector<BYTE> dib(40 + stride * height, 0xEE);
      std::memcpy(dib.data(), &h, 40);
      const auto byteAt = [&](int x, int y, int c) { return static_cast<BYTE>(y * 61 + x * 7 + c * 3 + 1); };
      for (int y = 0; y < height; ++y) {
        BYTE* row = dib.data() + 40 + stride * static_cast<std::size_t>(topDown ? y : height - 1 - y);
        for (int x = 0; x < width; ++x) {
          for (int c = 0; c < 3; ++c) row[x * 3 + c] = byteAt(x, y, c);
        }
      }
      const QImage pic = DecodePackedDib(dib.data(), dib.size());
      ASSERT_EQ(pic.size(), QSize(width, height));
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const std::uint32_t want = 0xFF000000u | (std::uint32_t{byteAt(x, y, 2)} << 16) |
                                     (std::uint32_t{byteAt(x, y, 1)} << 8) | byteAt(x, y, 0);
          EXPECT_EQ(pic.pixel(x, y), want) << x << "," << y;
        }
      }
    }
  }
}

TEST(Dibs, DrawDibDrawsThroughTheSameRoutine) {
  const std::vector<BYTE> dib = PackedDib8(false);
  const auto* header = reinterpret_cast<const BITMAPINFOHEADER*>(dib.data());
  HDRAWDIB dd = DrawDibOpen();
  ASSERT_NE(dd, nullptr);
  Canvas c(7, 5);
  ASSERT_TRUE(DrawDibBegin(dd, &c.dc, 6, 4, header, 3, 2, 0));
  // Bits null: the pixels follow the colour table.
  ASSERT_TRUE(DrawDibDraw(dd, &c.dc, 0, 0, 6, 4, header, nullptr, 0, 0, -1, -1, DDF_SAME_DRAW));
  EXPECT_EQ(c.Art(kNames), Picture({"rrggbb.", "rrggbb.", "bb##rr.", "bb##rr.", "......."}));
  DrawDibEnd(dd);
  // Halftone scaling mixes neighbours: a smooth enlargement has colours between red and green.
  Canvas s(12, 4);
  ASSERT_TRUE(DrawDibDraw(dd, &s.dc, 0, 0, 12, 4, header, nullptr, 0, 0, 3, 2, DDF_HALFTONE));
  bool mixed = false;
  for (int x = 0; x < 12; ++x) {
    const COLORREF p = s.At(x, 0);
    mixed |= GetRValue(p) > 0 && GetGValue(p) > 0;
  }
  EXPECT_TRUE(mixed);
  EXPECT_TRUE(DrawDibClose(dd));
}

}  // namespace

namespace {

TEST(Dibs, DeviceBitmapsRoundTripThroughDibs) {
  const std::vector<BYTE> dib = PackedDib8(false);
  const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
  HBITMAP bm = CreateDIBitmap(nullptr, &info->bmiHeader, CBM_INIT, dib.data() + 56, info, DIB_RGB_COLORS);
  ASSERT_NE(bm, 0u);
  BITMAPINFO query{};
  ASSERT_EQ(GetDIBits(nullptr, bm, 0, 2, nullptr, &query, DIB_RGB_COLORS), 1);
  EXPECT_EQ(query.bmiHeader.biWidth, 3);
  EXPECT_EQ(query.bmiHeader.biHeight, 2);
  // Read back as a bottom-up 24-bit DIB: rows padded to 12 bytes, bottom row first.
  BITMAPINFO out{};
  out.bmiHeader.biSize = 40;
  out.bmiHeader.biWidth = 3;
  out.bmiHeader.biHeight = 2;
  out.bmiHeader.biPlanes = 1;
  out.bmiHeader.biBitCount = 24;
  std::vector<BYTE> rows(24);
  ASSERT_EQ(GetDIBits(nullptr, bm, 0, 2, rows.data(), &out, DIB_RGB_COLORS), 2);
  const std::vector<BYTE> expected{255, 0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0,    // b # r
                                   0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0};  // r g b
  EXPECT_EQ(rows, expected);
  EXPECT_EQ(GetDIBits(nullptr, 12345, 0, 2, rows.data(), &out, DIB_RGB_COLORS), 0);
  DeleteObject(bm);
}

}  // namespace

namespace {

// A packed DIB copied into a memory block of `size` bytes (what fits of it).
HGLOBAL InBlock(const std::vector<BYTE>& dib, std::size_t size) {
  HGLOBAL h = GlobalAlloc(GHND, static_cast<DWORD>(size));
  GlobalLockGuard lock(h);
  std::memcpy(lock.get(), dib.data(), std::min(size, dib.size()));
  return h;
}

// Every drawing call refuses a DIB whose header, colour table or rows run past the end of the
// memory block that holds them, and draws nothing.
TEST(Dibs, BlocksShorterThanTheirHeaderSaysAreRefused) {
  std::vector<BYTE> wide = PackedDib8(false);
  wide[32] = 0;  // biClrUsed 0: a full table of 256 colours that the block does not hold
  struct Case {
    const char* name;
    std::vector<BYTE> dib;
    std::size_t size;
    bool draws;
  };
  const Case cases[] = {
      {"whole", PackedDib8(false), 64, true},
      {"last row without its padding", PackedDib8(false), 63, true},
      {"last row short", PackedDib8(false), 62, false},
      {"no rows", PackedDib8(false), 56, false},
      {"table cut", PackedDib8(false), 50, false},
      {"header cut", PackedDib8(false), 20, false},
      {"table larger than the block", wide, 64, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    HGLOBAL block = InBlock(k.dib, k.size);
    ASSERT_NE(block, 0u);
    {
      GlobalLockGuard lock(block);
      const auto* info = lock.as<const BITMAPINFO>();
      const auto* header = lock.as<const BITMAPINFOHEADER>();
      const BYTE* bits = lock.as<const BYTE>() + 56;
      Canvas a(3, 2), b(3, 2), c(3, 2);
      EXPECT_EQ(a.dc.StretchDIBits(0, 0, 3, 2, 0, 0, 3, 2, bits, info, DIB_RGB_COLORS, SRCCOPY), k.draws ? 2 : 0);
      EXPECT_EQ(b.dc.SetDIBitsToDevice(0, 0, 3, 2, 0, 0, 0, 2, bits, info, DIB_RGB_COLORS), k.draws ? 2 : 0);
      HDRAWDIB dd = DrawDibOpen();
      EXPECT_EQ(DrawDibBegin(dd, &c.dc, 3, 2, header, 3, 2, 0), k.size >= 40);
      EXPECT_EQ(DrawDibDraw(dd, &c.dc, 0, 0, 3, 2, header, nullptr, 0, 0, -1, -1, 0), k.draws);
      DrawDibClose(dd);
      const std::string drawn = Picture({"rgb", "b#r"}), blank = Picture({"...", "..."});
      EXPECT_EQ(a.Art(kNames), k.draws ? drawn : blank);
      EXPECT_EQ(b.Art(kNames), k.draws ? drawn : blank);
      EXPECT_EQ(c.Art(kNames), k.draws ? drawn : blank);
      EXPECT_EQ(DecodeDib(info, bits, DIB_RGB_COLORS, {}).isNull(), !k.draws);
    }
    GlobalFree(block);
  }
  // Pixels in a block of their own are held to that block's size.
  const std::vector<BYTE> dib = PackedDib8(false);
  const std::vector<BYTE> rows(dib.begin() + 56, dib.end());
  HGLOBAL shortRows = InBlock(rows, 5), fullRows = InBlock(rows, 8);
  {
    GlobalLockGuard s(shortRows), f(fullRows);
    const auto* info = reinterpret_cast<const BITMAPINFO*>(dib.data());
    Canvas c(3, 2);
    EXPECT_EQ(c.dc.StretchDIBits(0, 0, 3, 2, 0, 0, 3, 2, s.get(), info, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(c.dc.StretchDIBits(0, 0, 3, 2, 0, 0, 3, 2, f.get(), info, DIB_RGB_COLORS, SRCCOPY), 2);
    EXPECT_EQ(c.Art(kNames), Picture({"rgb", "b#r"}));
  }
  GlobalFree(shortRows);
  GlobalFree(fullRows);
}

// The colour masks of a longer header sit inside it, at offset 40.
TEST(Dibs, BitfieldMasksOfALongerHeader) {
  BITMAPINFOHEADER h;
  h.biSize = 108;
  h.biWidth = 1;
  h.biHeight = 1;
  h.biPlanes = 1;
  h.biBitCount = 32;
  h.biCompression = BI_BITFIELDS;
  std::vector<BYTE> dib(108 + 4);
  std::memcpy(dib.data(), &h, 40);
  const DWORD masks[3] = {0x000000FF, 0x0000FF00, 0x00FF0000};  // red in the low byte
  std::memcpy(dib.data() + 40, masks, sizeof masks);
  const BYTE pixel[4] = {0xFF, 0, 0, 0};
  std::memcpy(dib.data() + 108, pixel, 4);
  const QImage pic = DecodePackedDib(dib.data(), dib.size());
  ASSERT_FALSE(pic.isNull());
  EXPECT_EQ(PixelToColor(pic.pixel(0, 0)), kRed);
}

}  // namespace
