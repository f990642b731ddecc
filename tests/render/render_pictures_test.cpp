#include "render/render_pictures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "imaging/rgb_dib.h"
#include "platform/imagelib/imagelib.h"
#include "platform/win/global_memory.h"

namespace {

struct Layout {
  const char* name;
  int width, height;        // as the header says (a negative height is stored top-down)
  DWORD headerBytes;        // biSize
  DWORD colours;            // biClrUsed (a table of that many entries follows the header)
  std::size_t extraBytes;   // bytes of the block past the rows
  bool adopted;
};

// A packed 24-bit DIB in a locked block, every byte (padding and header fields included) set to
// something non-zero so that whatever the adoption must clear shows.
BYTE* MakeFrame(const Layout& l) {
  const int rows = l.height < 0 ? -l.height : l.height;
  const std::size_t stride = DibStride(l.width, 24);
  const std::size_t bytes = l.headerBytes + l.colours * 4 + stride * rows + l.extraBytes;
  BYTE* p = AllocPicture(bytes);
  for (std::size_t i = 0; i < bytes; ++i) p[i] = static_cast<BYTE>(i * 7 + 3);
  BITMAPINFOHEADER h{};
  h.biSize = l.headerBytes;
  h.biWidth = l.width;
  h.biHeight = l.height;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biCompression = BI_RGB;
  h.biSizeImage = 12345;
  h.biXPelsPerMeter = 2835;
  h.biYPelsPerMeter = 2835;
  h.biClrUsed = l.colours;
  h.biClrImportant = l.colours;
  std::memcpy(p, &h, sizeof h);
  return p;
}

// What the renderer made of such a frame before: the imaging library's round trip.
std::vector<BYTE> RoundTrip(const BYTE* frame, int width, int height) {
  const IMGHANDLE image = ImgFromDib(frame, GlobalSize(GlobalHandle(frame)));
  EXPECT_GE(image, 0);
  const HGLOBAL dib = ImgGetDib(image, nullptr, nullptr, nullptr);
  ImgFree(image);
  const auto* bytes = static_cast<const BYTE*>(GlobalLock(dib));
  std::vector<BYTE> out(bytes, bytes + Dib24Bytes(width, height));
  GlobalUnlock(dib);
  GlobalFree(dib);
  reinterpret_cast<BITMAPINFOHEADER*>(out.data())->biClrUsed = 0;
  return out;
}

TEST(AdoptAsPicture24, GivesTheImagingRoundTripOrLeavesTheFrameAlone) {
  const Layout cases[] = {
      {"rows without padding", 8, 3, 40, 0, 0, true},
      {"padded rows", 5, 4, 40, 0, 0, true},
      {"one pixel", 1, 1, 40, 0, 0, true},
      {"top-down rows", 5, -4, 40, 0, 0, false},
      {"a longer header", 5, 4, 44, 0, 0, false},
      {"a colour table", 5, 4, 40, 2, 0, false},
      {"a block larger than the picture", 5, 4, 40, 0, 8, false},
  };
  for (const Layout& l : cases) {
    SCOPED_TRACE(l.name);
    const int rows = l.height < 0 ? -l.height : l.height;
    BYTE* frame = MakeFrame(l);
    const std::size_t bytes = GlobalSize(GlobalHandle(frame));
    const std::vector<BYTE> before(frame, frame + bytes);
    const std::vector<BYTE> expected = RoundTrip(frame, l.width, rows);
    ASSERT_EQ(AdoptAsPicture24(frame, l.width, rows), l.adopted);
    if (l.adopted) {
      EXPECT_EQ(std::vector<BYTE>(frame, frame + bytes), expected);
    } else {
      EXPECT_EQ(std::vector<BYTE>(frame, frame + bytes), before);
    }
    FreePicture(frame);
  }
}

TEST(AdoptAsPicture24, RefusesAnotherSizeOrDepth) {
  BYTE* frame = MakeFrame({"", 6, 4, 40, 0, 0, true});
  EXPECT_FALSE(AdoptAsPicture24(frame, 6, 5));
  EXPECT_FALSE(AdoptAsPicture24(frame, 7, 4));
  reinterpret_cast<BITMAPINFOHEADER*>(frame)->biBitCount = 32;
  EXPECT_FALSE(AdoptAsPicture24(frame, 6, 4));
  FreePicture(frame);
  std::vector<BYTE> loose(Dib24Bytes(6, 4));
  WriteDib24Header(loose.data(), 6, 4);
  EXPECT_FALSE(AdoptAsPicture24(loose.data(), 6, 4)) << "not in a block of its own";
  EXPECT_FALSE(AdoptAsPicture24(nullptr, 6, 4));
}

}  // namespace
