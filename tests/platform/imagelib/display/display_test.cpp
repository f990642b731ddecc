/*
 * Checks turning a library image into a screen bitmap and drawing that bitmap with the display
 * effects. A test packs a DIB from the Colour formula, loads it with ImgFromDib, makes a bitmap
 * with ImgScreenBitmap and then compares pixels with the same formula. The effect tests watch
 * progress through a step hook that looks at the target while drawing is still going on. The hook
 * and the manual clock are shared state, which the fixture resets after each test. Bitmaps and
 * image handles belong to the test, which releases them itself.
 */
#include "platform/imagelib/display/display.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstring>
#include <vector>

#include "platform/gdi/gdi_objects.h"
#include "platform/win/clocks.h"

namespace {

// A packed 24-bit DIB of w x h whose pixel (x, y) (counted from the top) has the colour Colour(x, y).
COLORREF Colour(int x, int y) { return RGB((x * 37) & 255, (y * 53) & 255, ((x + y) * 11) & 255); }

// The result is a 40-byte header followed directly by the rows. Rows are padded to a multiple of 4
// bytes: 7 pixels take 21 bytes, so the stride is 24.
std::vector<std::uint8_t> PackedDib(int w, int h) {
  const int stride = ((w * 3) + 3) & ~3;
  std::vector<std::uint8_t> out(40 + static_cast<std::size_t>(stride) * h);
  BITMAPINFOHEADER bi{};
  bi.biSize = 40;
  bi.biWidth = w;
  bi.biHeight = h;
  bi.biPlanes = 1;
  bi.biBitCount = 24;
  bi.biSizeImage = static_cast<DWORD>(stride * h);
  std::memcpy(out.data(), &bi, 40);
  for (int y = 0; y < h; ++y) {
    // A positive biHeight means the bottom row is stored first, so the top row y = 0 goes to the
    // last place, h - 1.
    std::uint8_t* row = out.data() + 40 + static_cast<std::size_t>(stride) * (h - 1 - y);
    for (int x = 0; x < w; ++x) {
      const COLORREF c = Colour(x, y);
      // DIB pixels are stored as blue, green, red.
      row[x * 3] = GetBValue(c);
      row[x * 3 + 1] = GetGValue(c);
      row[x * 3 + 2] = GetRValue(c);
    }
  }
  return out;
}

// An image with a device context drawing into it. The image is declared first so that it exists
// before dc is built on it and outlives it.
struct Surface {
  QImage image;
  CDC dc;
  Surface(int w, int h) : image(w, h, QImage::Format_RGB32), dc(&image) { image.fill(0xFFFFFFFFu); }
};

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override { clocktest::UseManualClock(true); }
  void TearDown() override {
    // The hooks capture locals of a test by reference, so none may stay installed once that test
    // has returned, even when an ASSERT ended it early.
    SetDisplayEffectStepHook({});
    clocktest::UseManualClock(false);
  }
};

TEST_F(DisplayTest, ScreenBitmapHoldsTheImageAtItsOwnSize) {
  const auto dib = PackedDib(7, 5);
  const IMGHANDLE image = ImgFromDib(dib.data(), dib.size());
  ASSERT_GT(image, 0);
  Surface screen(16, 16);
  const HBITMAP bitmap = ImgScreenBitmap(image, &screen.dc);
  ASSERT_NE(bitmap, 0);
  BITMAP bm;
  ASSERT_NE(GetObject(bitmap, sizeof(bm), &bm), 0);
  EXPECT_EQ(bm.bmWidth, 7);
  EXPECT_EQ(bm.bmHeight, 5);
  CDC memory;
  ASSERT_TRUE(memory.CreateCompatibleDC(&screen.dc));
  CBitmap* old = memory.SelectObject(CBitmap::FromHandle(bitmap));
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 7; ++x) EXPECT_EQ(memory.GetPixel(x, y), Colour(x, y)) << x << "," << y;
  }
  // GDI wants a bitmap out of every device context before it is deleted, so the old one is
  // selected back first.
  memory.SelectObject(old);
  EXPECT_TRUE(DeleteObject(bitmap));
  ImgFree(image);
}

TEST_F(DisplayTest, ScreenBitmapOfAnEightBitImageGoesThroughItsColourTable) {
  const auto dib = PackedDib(6, 4);
  const IMGHANDLE image = ImgFromDib(dib.data(), dib.size());
  ASSERT_GT(image, 0);
  // The reduction changes the image behind the same handle, so the bitmap made below comes from
  // the 8-bit form.
  ASSERT_GE(ImgReduceTo8(image, 8, 0, 0, 256), 0);
  WORD bits = 0;
  ASSERT_EQ(ImgGetInfo(image, nullptr, nullptr, &bits), kImgOk);
  EXPECT_EQ(bits, 8);
  Surface screen(8, 8);
  const HBITMAP bitmap = ImgScreenBitmap(image, &screen.dc);
  ASSERT_NE(bitmap, 0);
  CDC memory;
  ASSERT_TRUE(memory.CreateCompatibleDC(&screen.dc));
  CBitmap* old = memory.SelectObject(CBitmap::FromHandle(bitmap));
  // 24 colours fit a 256-entry table exactly.
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) EXPECT_EQ(memory.GetPixel(x, y), Colour(x, y)) << x << "," << y;
  }
  memory.SelectObject(old);
  DeleteObject(bitmap);
  ImgFree(image);
}

TEST_F(DisplayTest, BadImagesGiveNoBitmap) {
  Surface screen(4, 4);
  EXPECT_EQ(ImgScreenBitmap(-1, &screen.dc), 0);
  EXPECT_EQ(ImgScreenBitmap(4000, &screen.dc), 0);
  LONG w = 0;
  EXPECT_EQ(ImgGetInfo(4000, &w, nullptr, nullptr), kImgBadHandle);
}

// Pixels of the target that already show the picture drawn at (ox, oy).
int Shown(const QImage& image, int ox, int oy, int w, int h) {
  int n = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const QRgb p = image.pixel(ox + x, oy + y);
      // QRgb and COLORREF keep red and blue in opposite places, so the pixel is repacked before
      // comparing. White background is not counted by accident: Colour first gives a red of 255 at
      // x = 83, beyond the pictures used here.
      if (RGB(qRed(p), qGreen(p), qBlue(p)) == Colour(x, y)) ++n;
    }
  }
  return n;
}

TEST_F(DisplayTest, EveryEffectUncoversThePictureStepByStepAndEndsWithAllOfIt) {
  // The surface is 6 wider and 4 higher than the picture, which leaves a border of 3 columns and 2
  // rows on each side to catch stray drawing.
  const int w = 37, h = 23, ox = 3, oy = 2;
  const auto dib = PackedDib(w, h);
  const IMGHANDLE image = ImgFromDib(dib.data(), dib.size());
  ASSERT_GT(image, 0);
  for (int effect = 0; effect <= 11; ++effect) {
    SCOPED_TRACE(effect);
    Surface screen(w + 6, h + 4);
    const HBITMAP bitmap = ImgScreenBitmap(image, &screen.dc);
    ASSERT_NE(bitmap, 0);
    std::vector<int> steps, shown;
    // The hook refers to this pass's screen and vectors; the next pass installs its own before it
    // draws.
    SetDisplayEffectStepHook([&](CDC* dc, int step) {
      EXPECT_EQ(dc, &screen.dc);
      steps.push_back(step);
      shown.push_back(Shown(screen.image, ox, oy, w, h));
    });
    ASSERT_EQ(ImgDrawEffect(bitmap, &screen.dc, ox, oy, effect), kImgOk);
    // Effects 0 and 11 lie outside the stepped range and draw at once, with a single hook call
    // that carries the final step number.
    const bool stepped = effect >= 1 && effect <= 10;
    ASSERT_EQ(steps.size(), stepped ? std::size_t{kDisplayEffectSteps} : std::size_t{1});
    EXPECT_EQ(steps.back(), kDisplayEffectSteps);
    EXPECT_EQ(shown.back(), w * h);
    if (stepped) {
      // With 37 * 23 = 851 pixels, the first step must show fewer than 212. The last step but one
      // must still be incomplete, and no step may cover again what was shown.
      EXPECT_LT(shown.front(), w * h / 4);
      EXPECT_LT(shown[kDisplayEffectSteps - 2], w * h);
      for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_GE(shown[i], shown[i - 1]);
    }
    // Nothing outside the picture's place is touched.
    for (int y = 0; y < h + 4; ++y) {
      for (int x = 0; x < w + 6; ++x) {
        if (x >= ox && x < ox + w && y >= oy && y < oy + h) continue;
        ASSERT_EQ(screen.image.pixel(x, y), 0xFFFFFFFFu) << x << "," << y;
      }
    }
    DeleteObject(bitmap);
  }
  ImgFree(image);
}

TEST_F(DisplayTest, WipeFromTheTopShowsTheUpperRowsFirst) {
  const int w = 8, h = 16;
  const auto dib = PackedDib(w, h);
  const IMGHANDLE image = ImgFromDib(dib.data(), dib.size());
  Surface screen(w, h);
  const HBITMAP bitmap = ImgScreenBitmap(image, &screen.dc);
  int checked = 0;
  SetDisplayEffectStepHook([&](CDC*, int step) {
    // After step 4 the rows 0 to 3 must be complete and row 4 still untouched.
    if (step != 4) return;
    ++checked;
    EXPECT_EQ(Shown(screen.image, 0, 0, w, 4), w * 4);
    EXPECT_EQ(Shown(screen.image, 0, 4, w, 1), 0);
  });
  ImgDrawEffect(bitmap, &screen.dc, 0, 0, kEffectWipeFromTop);
  // The checks sit inside the hook and would be skipped silently if step 4 were not reported, so
  // the count proves they ran.
  EXPECT_EQ(checked, 1);
  DeleteObject(bitmap);
  ImgFree(image);
}

TEST_F(DisplayTest, ABitmapThatIsNotOneDrawsNothing) {
  Surface screen(4, 4);
  EXPECT_EQ(ImgDrawEffect(0, &screen.dc, 0, 0, 3), kImgBadArgument);
  CPen pen;
  pen.CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  // A pen is a live GDI object of the wrong kind, so a check for a non-zero handle is not enough.
  EXPECT_EQ(ImgDrawEffect(pen.m_hObject, &screen.dc, 0, 0, 3), kImgBadArgument);
  EXPECT_EQ(ImgDrawEffect(0, nullptr, 0, 0, 3), kImgBadArgument);
}

}  // namespace
