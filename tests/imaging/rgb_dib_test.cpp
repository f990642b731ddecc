/*
 * Checks how CRgbDib creates, reads, copies, resizes and fills a 24-bit picture held in one global
 * memory block, a 40-byte header followed by padded rows. The object is bound to a handle variable
 * that belongs to the caller, so creating, copying or resizing may put a new handle into that
 * variable, and several objects can share it. The tests therefore watch the variable, the number
 * of live blocks and the raw row bytes as well as the result codes. Forced allocation failures
 * show which operations keep the old block. The last test covers the free functions for pixels,
 * coordinates and rectangles.
 */
#include "imaging/rgb_dib.h"

#include <gtest/gtest.h>

#include <vector>

#include "image_fixtures.h"

namespace {

using namespace imaging_test;

// Disarms forced allocation failures after each test, so that a test which leaves one armed cannot
// disturb the next.
class RgbDibTest : public ::testing::Test {
 protected:
  void TearDown() override { memtest::ResetFailures(); }
};

TEST_F(RgbDibTest, CreateWritesTheHeaderAndZeroRows) {
  struct Case {
    int w, h;
    // Bytes per row, rounded up to a multiple of 4: a width of 5 needs 15 bytes and gets 16, a
    // width of 7 needs 21 and gets 24.
    DWORD stride;
  };
  for (const Case& c : {Case{5, 3, 16}, Case{4, 2, 12}, Case{1, 1, 4}, Case{7, 2, 24}}) {
    OwnedImage img;
    ASSERT_EQ(img.image.Create(Size(c.w, c.h)), 0) << c.w;
    ASSERT_NE(img.handle, 0u);
    const BITMAPINFOHEADER h = HeaderOf(img.handle);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, c.w);
    EXPECT_EQ(h.biHeight, c.h);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biCompression, 0u);
    EXPECT_EQ(h.biSizeImage, c.stride * c.h);
    EXPECT_EQ(h.biXPelsPerMeter, 3780);
    EXPECT_EQ(h.biYPelsPerMeter, 3780);
    EXPECT_EQ(h.biClrUsed, 0u);
    EXPECT_EQ(GlobalSize(img.handle), 40 + c.stride * c.h);
    EXPECT_EQ(img.image.GetStride(), c.stride);
    EXPECT_EQ(img.image.GetSize(), Size(c.w, c.h));
    EXPECT_EQ(img.image.GetLast(), MakePoint(c.w - 1, c.h - 1));
    EXPECT_EQ(RowBytes(img.handle), std::vector<BYTE>(c.stride * c.h, 0));
    // One full row plus 2 x 3 bytes. The offset is plain arithmetic without a bounds check: for
    // the 1 x 1 picture it is still 4 + 6 = 10, although (2, 1) lies outside.
    EXPECT_EQ(img.image.PixelOffset(MakePoint(2, 1)), c.stride + 6);
  }
}

TEST_F(RgbDibTest, CreateRefusesBadSizesAndUnboundImages) {
  OwnedImage img(3, 3);
  const HGLOBAL before = img.handle;
  // Zero and negative sides are refused, and so are sides from 32768 up, one more than a signed
  // 16-bit value holds. The check comes before the old block is touched.
  for (const SIZE s : {Size(0, 5), Size(5, 0), Size(-4, 5), Size(5, -1), Size(32768, 1), Size(1, 40000)}) {
    EXPECT_EQ(img.image.Create(s), kDibBadSize) << s.cx << "x" << s.cy;
    EXPECT_EQ(img.handle, before) << "the owner's variable is untouched";
    EXPECT_TRUE(GlobalIsValid(before));
  }
  // Without a handle variable there is nowhere to store a block. This gives kDibNotBound, which
  // differs from kDibNoBlock, the result when a variable is bound but holds 0.
  CRgbDib unbound;
  EXPECT_EQ(unbound.Create(Size(2, 2)), kDibNotBound);
  EXPECT_EQ(unbound.Refresh(), kDibNotBound);
  EXPECT_EQ(unbound.Resize(Size(2, 2), 0), kDibNotBound);
  EXPECT_EQ(unbound.Copy(img.image), kDibNotBound);
  EXPECT_EQ(unbound.Fill(0), kDibNotBound);
}

TEST_F(RgbDibTest, RecreateKeepsOrReplacesTheBlock) {
  OwnedImage img(5, 4);
  // Colours the rows first, so that the zeros expected after Create prove that a kept block is
  // cleared.
  img.image.FillColour(RGB(1, 2, 3));
  const HGLOBAL first = img.handle;
  const std::size_t live = memtest::LiveBlocks();

  ASSERT_EQ(img.image.Create(Size(5, 4)), 0);
  EXPECT_EQ(img.handle, first) << "same size: the block is kept";
  EXPECT_EQ(RowBytes(img.handle), std::vector<BYTE>(16 * 4, 0)) << "and cleared";

  ASSERT_EQ(img.image.Create(Size(6, 4)), 0);
  EXPECT_NE(img.handle, first);
  EXPECT_FALSE(GlobalIsValid(first)) << "the old block is freed";
  EXPECT_EQ(memtest::LiveBlocks(), live);
}

TEST_F(RgbDibTest, CreateWithoutMemoryLeavesNoBlock) {
  OwnedImage img(2, 2);
  // Armed after the 2 x 2 image exists, so the failing allocation is the one inside Create.
  memtest::FailNthAllocation(1);
  EXPECT_EQ(img.image.Create(Size(3, 3)), kDibNoMemory);
  // Create gives up the old block even when it fails, so the caller loses the picture. Copy and
  // Resize differ: they keep the old block when memory runs out.
  EXPECT_EQ(img.handle, 0u);
  // IsValid returns a result code, not a truth value, so a nonzero answer means there is no usable
  // picture.
  EXPECT_EQ(img.image.IsValid(), kDibNoBlock);
}

TEST_F(RgbDibTest, RefreshChecksTheBlockItReads) {
  auto header = [](LONG w, LONG h) {
    BITMAPINFOHEADER b;
    b.biSize = 40;
    b.biWidth = w;
    b.biHeight = h;
    b.biPlanes = 1;
    b.biBitCount = 24;
    return b;
  };
  struct Case {
    const char* what;
    BITMAPINFOHEADER header;
    // Bytes that follow the header in the block. A 5 x 2 picture needs 16 x 2 = 32; a 5 x 4
    // picture needs 64, so 63 is one too few and must be refused.
    DWORD rowBytes;
    int result;
    DWORD stride;
  };
  BITMAPINFOHEADER noSizeImage = header(5, 2);  // biSizeImage 0 is legal for uncompressed rows
  BITMAPINFOHEADER eightBit = header(4, 4);
  eightBit.biBitCount = 8;
  BITMAPINFOHEADER compressed = header(4, 4);
  compressed.biCompression = BI_RLE8;
  BITMAPINFOHEADER shortHeader = header(4, 4);
  shortHeader.biSize = 12;
  const Case cases[] = {
      {"biSizeImage 0", noSizeImage, 32, 0, 16},
      {"height 0", header(4, 0), 64, kDibBadSize, 0},
      {"top-down", header(4, -4), 64, kDibBadSize, 0},
      {"width 0", header(0, 4), 64, kDibBadSize, 0},
      {"rows beyond the block", header(5, 4), 63, kDibBadSize, 0},
      {"8 bits", eightBit, 64, kDibBadSize, 0},
      {"compressed", compressed, 64, kDibBadSize, 0},
      {"short header", shortHeader, 64, kDibBadSize, 0},
  };
  for (const Case& c : cases) {
    // The block is made outside CRgbDib, so its header can hold values that Create would not
    // write. The test owns it and frees it at the end of the loop.
    HGLOBAL h = MakeForeignBlock(c.header, c.rowBytes);
    CRgbDib image(h);
    EXPECT_EQ(image.Refresh(), c.result) << c.what;
    // A refused header leaves stride and size at 0, so nothing is left over from which a later
    // call could compute an address in the block.
    EXPECT_EQ(image.GetStride(), c.stride) << c.what;
    if (c.result != 0) {
      EXPECT_EQ(image.GetSize(), Size(0, 0)) << c.what;
      image.FillColour(RGB(9, 9, 9));  // writes nothing
      // Later operations report the same code as Refresh, because they read the block again before
      // acting on it.
      EXPECT_EQ(image.Fill(7), c.result) << c.what;
      EXPECT_EQ(image.Copy(image), c.result) << c.what;
      EXPECT_EQ(image.Resize(Size(2, 2), 0), c.result) << c.what;
      EXPECT_EQ(image.Handle(), h) << c.what << ": a block it cannot read is left alone";
    }
    GlobalFree(h);
  }
  // A named variable is needed, since the image keeps a reference to it and not a copy of its
  // value.
  HGLOBAL none = 0;
  EXPECT_EQ(CRgbDib(none).Refresh(), kDibNoBlock);
  HGLOBAL stale = GlobalAlloc(GHND, 100);
  GlobalFree(stale);
  EXPECT_EQ(CRgbDib(stale).Refresh(), kDibNoMemory) << "a stale handle does not lock";
}

TEST_F(RgbDibTest, CopyKeepsOrReplacesTheHandle) {
  OwnedImage src(3, 2);
  Paint(src.image, Tag);
  {
    OwnedImage dst(3, 2);
    const HGLOBAL kept = dst.handle;
    ASSERT_EQ(dst.image.Copy(src.image), 0);
    EXPECT_EQ(dst.handle, kept) << "equal sizes copy in place";
    EXPECT_EQ(RowBytes(dst.handle), RowBytes(src.handle));
  }
  {
    OwnedImage dst(7, 7);
    // Remembers the old handle, as Copy overwrites the variable when the sizes differ.
    const HGLOBAL old = dst.handle;
    const std::size_t live = memtest::LiveBlocks();
    ASSERT_EQ(dst.image.Copy(src.image), 0);
    EXPECT_NE(dst.handle, old);
    EXPECT_FALSE(GlobalIsValid(old));
    EXPECT_EQ(memtest::LiveBlocks(), live);
    EXPECT_EQ(dst.image.GetSize(), Size(3, 2));
    EXPECT_EQ(RowBytes(dst.handle), RowBytes(src.handle));
  }
  {
    OwnedImage dst(7, 7);
    const HGLOBAL old = dst.handle;
    memtest::FailNthAllocation(1);
    EXPECT_EQ(dst.image.Copy(src.image), kDibNoMemory);
    memtest::ResetFailures();
    // The new block has to be obtained before the old one is freed, otherwise a failure here would
    // cost the target its picture.
    EXPECT_EQ(dst.handle, old) << "unchanged when memory runs out";
    EXPECT_EQ(dst.image.GetSize(), Size(7, 7));
  }
  {
    OwnedImage dst(4, 4);
    OwnedImage empty;
    const std::size_t live = memtest::LiveBlocks();
    // Copying from an image without a block counts as success and frees the target's block, hence
    // one live block fewer.
    EXPECT_EQ(dst.image.Copy(empty.image), 0);
    EXPECT_EQ(dst.handle, 0u) << "a source without a block leaves none";
    EXPECT_EQ(memtest::LiveBlocks(), live - 1);
  }
}

TEST_F(RgbDibTest, NearestResizeMapsColumnsAndRows) {
  struct Case {
    int sw, sh, dw, dh;
    // The expected columns follow x * (sw - 1) / (dw - 1), rounded half up, so the last column
    // maps to the last one. From 4 to 7 columns, x = 3 gives 3 x 3 / 6 = 1.5 and takes column 2. A
    // new width of 1 would divide by zero and has its own rule.
    std::vector<int> columns;  // source column of each destination column
    // Rows follow y * sh / dh, cut down to a whole number: from 2 to 5 rows, y = 3 gives 6 / 5 and
    // takes row 1. Unlike the columns, the last row need not be reached: 4 rows to 2 take rows 0
    // and 2.
    std::vector<int> rows;     // source row of each destination row
  };
  const Case cases[] = {
      {4, 1, 7, 1, {0, 1, 1, 2, 2, 3, 3}, {0}},
      {7, 1, 4, 1, {0, 2, 4, 6}, {0}},
      {2, 4, 2, 2, {0, 1}, {0, 2}},
      {2, 2, 2, 5, {0, 1}, {0, 0, 0, 1, 1}},
      {1, 1, 3, 1, {0, 0, 0}, {0}},
      // A new width of 1 takes source column 0 of each row.
      {5, 3, 1, 3, {0}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    OwnedImage img(c.sw, c.sh);
    Paint(img.image, Tag);
    ASSERT_EQ(img.image.Resize(Size(c.dw, c.dh), 0), 0);
    ASSERT_EQ(img.image.GetSize(), Size(c.dw, c.dh));
    for (int y = 0; y < c.dh; ++y) {
      for (int x = 0; x < c.dw; ++x) {
        EXPECT_EQ(PixelAt(img.image, x, y), Tag(c.columns[x], c.rows[y]))
            << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " at " << x << "," << y;
      }
    }
  }
}

TEST_F(RgbDibTest, ResizeEdgeCases) {
  OwnedImage img(3, 3);
  Paint(img.image, Tag);
  const HGLOBAL h = img.handle;
  EXPECT_EQ(img.image.Resize(Size(3, 3), 0), 0);
  EXPECT_EQ(img.handle, h) << "the current size changes nothing";

  const std::size_t live = memtest::LiveBlocks();
  EXPECT_EQ(img.image.Resize(Size(0, 3), 0), kDibBadSize);
  EXPECT_EQ(img.handle, h);
  memtest::FailNthAllocation(1);
  EXPECT_EQ(img.image.Resize(Size(6, 6), 0), kDibNoMemory);
  memtest::ResetFailures();
  EXPECT_EQ(img.handle, h);
  // Neither the refused size nor the failed allocation leaves a block behind.
  EXPECT_EQ(memtest::LiveBlocks(), live);

  OwnedImage empty;
  // Resizing a bound image that has no block acts like Create and does not fail.
  ASSERT_EQ(empty.image.Resize(Size(2, 3), 0), 0);
  EXPECT_EQ(empty.image.GetSize(), Size(2, 3));
  EXPECT_EQ(RowBytes(empty.handle), std::vector<BYTE>(8 * 3, 0)) << "no block: a black picture";

  OwnedImage other(5, 1);
  EXPECT_EQ(img.image.ResizeLike(other.image), 0);
  EXPECT_EQ(img.image.GetSize(), Size(5, 1));
  OwnedImage none;
  // An image without a block has no size to follow, so ResizeLike reports an error where Copy from
  // such an image succeeds.
  EXPECT_EQ(img.image.ResizeLike(none.image), kDibNoBlock);
}

// Copies of an image share the owner's variable; a copy whose cached size is out of date must
// never write past the block another copy made smaller (the sanitizer run checks the bounds).
TEST_F(RgbDibTest, StaleCopiesWorkFromTheCurrentBlock) {
  OwnedImage img(64, 48);
  CRgbDib stale = img.image;  // caches 64 x 48
  // The block shrinks from 192 x 48 = 9216 row bytes to 12 x 2 = 24, so a fill that trusted the
  // cached size would run far past its end.
  ASSERT_EQ(img.image.Resize(Size(3, 2), 0), 0);

  stale.FillColour(RGB(10, 20, 30));
  EXPECT_EQ(PixelAt(img.image, 2, 1), (Bgr{30, 20, 10}));
  EXPECT_EQ(stale.Fill(0x55), 0);
  EXPECT_EQ(RowBytes(img.handle), std::vector<BYTE>(12 * 2, 0x55));
  stale.SetPixel(MakePoint(50, 40), RGB(1, 1, 1));  // outside the current picture: ignored
  EXPECT_EQ(stale.GetPixel(MakePoint(50, 40)), 0u);
  // The size matches the current block, not the one cached at first, so the block is cleared in
  // place.
  EXPECT_EQ(stale.Create(Size(3, 2)), 0);
  EXPECT_EQ(RowBytes(img.handle), std::vector<BYTE>(12 * 2, 0));

  CRgbDib stale2 = img.image;
  ASSERT_EQ(img.image.Create(Size(1, 1)), 0);
  OwnedImage big(64, 48);
  EXPECT_EQ(stale2.Copy(big.image), 0) << "sizes compared from the block, not the cache";
  // The block was replaced through stale2, yet img.image reports the new size because both share
  // one handle variable.
  EXPECT_EQ(img.image.GetSize(), Size(64, 48));
  EXPECT_EQ(stale2.LockBits(), 0);
  EXPECT_EQ(stale2.GetSize(), Size(64, 48));
  stale2.UnlockBits();
}

TEST_F(RgbDibTest, ObjectsNeverOwnTheBlock) {
  HGLOBAL h = 0;
  {
    CRgbDib image(h);
    ASSERT_EQ(image.Create(Size(2, 2)), 0);
  }
  EXPECT_TRUE(GlobalIsValid(h)) << "the destructor leaves the block to its owner";
  CRgbDib again(h);
  // Free releases the block and sets the owner's variable to 0, so the owner must not free it
  // again.
  again.Free();
  EXPECT_EQ(h, 0u);
  HGLOBAL other = 0;
  CRgbDib third(other);
  EXPECT_EQ(third.Attach(0), kDibNoBlock);
}

TEST_F(RgbDibTest, PixelAccessAndFills) {
  OwnedImage img(3, 2);  // stride 12: three padding bytes per row
  img.image.SetPixel(MakePoint(2, 1), RGB(0x11, 0x22, 0x33));
  EXPECT_EQ(PixelAt(img.image, 2, 1), (Bgr{0x33, 0x22, 0x11}));
  EXPECT_EQ(img.image.GetPixel(MakePoint(2, 1)), RGB(0x11, 0x22, 0x33));
  // One point just past each edge. Writes there are ignored and reads give 0, which is also the
  // value of a black pixel.
  for (const POINT p : {MakePoint(-1, 0), MakePoint(3, 0), MakePoint(0, 2), MakePoint(0, -1)}) {
    img.image.SetPixel(p, RGB(1, 2, 3));
    EXPECT_EQ(img.image.GetPixel(p), 0u);
  }
  ASSERT_EQ(img.image.LockBits(), 0);
  const BYTE pixel[3] = {7, 8, 9};
  img.image.SetPixelLocked(MakePoint(0, 0), pixel);
  // Outside the 3 x 2 picture: an unchecked write would land at byte 9 x 12 + 9 x 3 = 135 of only
  // 24.
  img.image.SetPixelLocked(MakePoint(9, 9), pixel);
  EXPECT_EQ(img.image.GetPixelLocked(MakePoint(0, 0)), RGB(9, 8, 7));
  EXPECT_EQ(img.image.GetLockedHeader() + 40, img.image.GetLockedBits());
  img.image.UnlockBits();
  // The low byte of GlobalFlags is the lock count. A value above 0 would mean that some call
  // locked the block and did not unlock it.
  EXPECT_EQ(GlobalFlags(img.handle) & 0xFF, 0u) << "locks balanced";

  img.image.FillColour(RGB(1, 2, 3));
  std::vector<BYTE> row = {3, 2, 1, 3, 2, 1, 3, 2, 1, 0, 0, 0};
  std::vector<BYTE> both = row;
  both.insert(both.end(), row.begin(), row.end());
  EXPECT_EQ(RowBytes(img.handle), both) << "FillPixel leaves the padding";
  img.image.Fill(0xAB);
  EXPECT_EQ(RowBytes(img.handle), std::vector<BYTE>(24, 0xAB)) << "Fill covers the padding";
}

TEST_F(RgbDibTest, PixelHelpers) {
  const BYTE white[3] = {255, 255, 255}, grey[3] = {100, 150, 200}, dark[3] = {10, 0, 250};
  BYTE out[3];
  // The weights 77, 150 and 29 add up to 256, so white keeps exactly 255.
  EXPECT_EQ(Luminance(white), 255);
  EXPECT_EQ(Luminance(grey), (77 * 200 + 150 * 150 + 29 * 100) / 256);
  EXPECT_EQ(Luminance(dark), (77 * 250 + 29 * 10) / 256);

  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas cannot capture and carry their input pixels
    // themselves.
    void (*op)(BYTE*);
    Bgr expected;
  };
  // In the blend row the factor weighs the second pixel, the reverse of CRgbDib::Mix: 0 x 0.75 +
  // 255 x 0.25 = 63.75, cut to 63. In the last row the luminance is 29 / 256 = 0, which cannot
  // serve as a divisor, so the pixel stays as it was.
  const Case cases[] = {
      {"add saturated", [](BYTE* o) { const BYTE p[3] = {100, 150, 200}, q[3] = {10, 0, 250}; AddPixelsSaturated(o, p, q); },
       {110, 150, 255}},
      {"scale saturated", [](BYTE* o) { const BYTE p[3] = {100, 150, 200}; ScalePixelSaturated(o, p, 1.5f); },
       {150, 225, 255}},
      {"scale truncates", [](BYTE* o) { const BYTE p[3] = {3, 5, 7}; ScalePixelSaturated(o, p, 0.5f); }, {1, 2, 3}},
      {"add value up", [](BYTE* o) { o[0] = 250, o[1] = 5, o[2] = 100; AddToPixel(o, 10); }, {255, 15, 110}},
      {"add value down", [](BYTE* o) { o[0] = 250, o[1] = 5, o[2] = 100; AddToPixel(o, -10); }, {240, 0, 90}},
      {"blend", [](BYTE* o) { const BYTE p[3] = {0, 100, 255}, q[3] = {255, 0, 255}; BlendPixels(o, p, q, 0.25f); },
       {63, 75, 255}},
      {"colour to pixel", [](BYTE* o) { ColourToPixel(RGB(1, 2, 3), o); }, {3, 2, 1}},
      {"to luminance", [](BYTE* o) { o[0] = 100, o[1] = 100, o[2] = 100; ScalePixelToLuminance(o, 50); }, {50, 50, 50}},
      {"luminance 0 kept", [](BYTE* o) { o[0] = 1, o[1] = 0, o[2] = 0; ScalePixelToLuminance(o, 200); }, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    out[0] = out[1] = out[2] = 0;
    c.op(out);
    EXPECT_EQ((Bgr{out[0], out[1], out[2]}), c.expected) << c.what;
  }
  EXPECT_EQ(PixelToColour(grey), RGB(200, 150, 100));
  EXPECT_TRUE(PixelsEqual(grey, grey));
  EXPECT_FALSE(PixelsEqual(grey, dark));
  EXPECT_EQ(Clamp(5, 0, 3), 3);
  EXPECT_EQ(Clamp(-1, 0, 3), 0);
  EXPECT_EQ(Clamp(1, 4, 2), 4) << "low is tested first";
  EXPECT_EQ(Floor(-0.5f), -1);
  EXPECT_EQ(Ceil(1.25f), 2);
  EXPECT_EQ(Round(2.5f), 3);
  // Halves go up, not away from zero: -2.5 + 0.5 = -2.
  EXPECT_EQ(Round(-2.5f), -2);
  // Results are limited to the largest signed 16-bit value.
  EXPECT_EQ(Floor(1e9f), 32767);
  EXPECT_EQ(ScaleCoord(10, 3, 4), 7);
  EXPECT_EQ(ScaleCoordEnd(10, 3, 4), 9);
  // A divisor of 0 gives 0 and does not trap.
  EXPECT_EQ(ScaleCoord(10, 3, 0), 0);

  DibRect r = MakeRect(9, -3, 2, 20);
  NormalizeRect(&r, MakePoint(4, 9));
  // Both corners are clipped to 0..4 and 0..9, then ordered so that p0 holds the larger values: y
  // runs from -3 to 20, becomes 0 and 9, and is swapped, while x 9 becomes 4 and stays in p0.
  EXPECT_EQ(r.p0, MakePoint(4, 9));
  EXPECT_EQ(r.p1, MakePoint(2, 0));
  EXPECT_TRUE(PointInRect(MakePoint(3, 3), MakeRect(4, 4, 0, 0)));
  EXPECT_FALSE(PointInRect(MakePoint(5, 3), MakeRect(4, 4, 0, 0)));
}

}  // namespace
