/*
 * Reads, creates, fills, copies and scales uncompressed bitmaps held in global memory blocks:
 * header, colour table at 8 bits or fewer, then the rows. The object works through handle_, a
 * pointer to a handle variable kept elsewhere, so Attach and Free change that variable. Refresh
 * checks the header and refills the cached geometry on which pixel access relies. GetBits
 * refreshes, then locks, and its caller unlocks. When Copy or Resize needs a new block, it is
 * filled apart and handed to Attach last, so a failure before that leaves the old picture in
 * place.
 */
#include "imaging/rgb_dib.h"

#include <cstdint>
#include <cstring>

namespace {

constexpr DWORD kHeaderBytes = 40;
constexpr DWORD kColourTableBytes = 256 * 4;

DWORD ColourTableBytes(WORD bitCount) { return bitCount <= 8 ? kColourTableBytes : 0; }

}  // namespace

DWORD DibStride(int width, int bitCount) {
  const std::uint64_t bits = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bitCount);
  // Rounds a row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
  // words, so 16 bytes with one of padding.
  return static_cast<DWORD>((bits + 31) / 32 * 4);
}

void CRgbDib::ClearCache() const {
  width_ = 0;
  height_ = 0;
  last_ = MakePoint(-1, -1);
  headerSize_ = 0;
  stride_ = 0;
  bitsOffset_ = 0;
}

int CRgbDib::Bind(HGLOBAL& owner) {
  handle_ = &owner;
  lockedBits_ = nullptr;
  return Refresh();
}

int CRgbDib::Refresh() const {
  // Clearing first means that a failure below leaves a 0 x 0 picture, for which the range tests of
  // the pixel methods reject every point.
  ClearCache();
  if (handle_ == nullptr) return kDibNotBound;
  const HGLOBAL h = *handle_;
  if (h == 0) return kDibNoBlock;
  GlobalLockGuard lock(h);
  if (!lock) return kDibNoMemory;
  const DWORD blockBytes = GlobalSize(h);
  if (blockBytes < kHeaderBytes) return kDibBadSize;
  BITMAPINFOHEADER header;
  std::memcpy(&header, lock.get(), sizeof header);
  // Top-down (negative height), compressed and empty pictures are refused, and so is any header
  // that claims more rows than its block holds.
  if (header.biSize < kHeaderBytes || header.biSize > blockBytes) return kDibBadSize;
  if (header.biWidth <= 0 || header.biWidth > kDibMaxSide) return kDibBadSize;
  if (header.biHeight <= 0 || header.biHeight > kDibMaxSide) return kDibBadSize;
  if (header.biBitCount != bitCount_ || header.biCompression != BI_RGB) return kDibBadSize;
  const DWORD stride = DibStride(header.biWidth, header.biBitCount);
  const std::uint64_t offset = static_cast<std::uint64_t>(header.biSize) + ColourTableBytes(header.biBitCount);
  // Added up in 64 bits so that a large header field cannot wrap the sum and pass the test. A 5 x
  // 2 picture of 24 bits with a 40-byte header needs 40 + 2 x 16 = 72 bytes; a larger block is
  // accepted, since GlobalSize may exceed the size asked for.
  if (offset + static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(header.biHeight) > blockBytes) {
    return kDibBadSize;
  }
  width_ = header.biWidth;
  height_ = header.biHeight;
  last_ = MakePoint(width_ - 1, height_ - 1);
  headerSize_ = static_cast<WORD>(header.biSize > 0xFFFF ? 0xFFFF : header.biSize);
  stride_ = stride;
  bitsOffset_ = static_cast<DWORD>(offset);
  return kDibOk;
}

int CRgbDib::Create(SIZE size) { return CreateFormat(size, bitCount_); }

int CRgbDib::CreateFormat(SIZE size, WORD bitCount) {
  if (handle_ == nullptr) return kDibNotBound;
  if (size.cx <= 0 || size.cy <= 0 || size.cx > kDibMaxSide || size.cy > kDibMaxSide) return kDibBadSize;
  // A valid picture of the right size keeps its block: Fill clears the rows but leaves the header
  // and colour table, whereas a new block starts zeroed throughout.
  if (Refresh() == kDibOk && width_ == size.cx && height_ == size.cy) return Fill(0);
  // The old block goes before the new one is requested, so a failed allocation leaves no picture
  // behind.
  Free();
  const DWORD stride = DibStride(size.cx, bitCount);
  const std::uint64_t bytes = kHeaderBytes + ColourTableBytes(bitCount) + static_cast<std::uint64_t>(stride) * size.cy;
  if (bytes > 0xFFFFFFFFu) return kDibNoMemory;
  const HGLOBAL block = GlobalAlloc(GHND, static_cast<DWORD>(bytes));
  if (block == 0) return kDibNoMemory;
  void* p = GlobalLock(block);
  if (p == nullptr) {
    GlobalFree(block);
    return kDibNoMemory;
  }
  BITMAPINFOHEADER header;
  header.biSize = kHeaderBytes;
  header.biWidth = size.cx;
  header.biHeight = size.cy;
  header.biPlanes = 1;
  header.biBitCount = bitCount;
  header.biCompression = BI_RGB;
  header.biSizeImage = stride * static_cast<DWORD>(size.cy);
  header.biXPelsPerMeter = kDibPelsPerMeter;
  header.biYPelsPerMeter = kDibPelsPerMeter;
  std::memcpy(p, &header, sizeof header);
  GlobalUnlock(block);
  return Attach(block);
}

int CRgbDib::Attach(HGLOBAL block) {
  if (handle_ == nullptr) return kDibNotBound;
  // Without this test, attaching the block already held would free it and then store its dead
  // handle.
  if (block != *handle_) {
    Free();
    *handle_ = block;
  }
  return Refresh();
}

void CRgbDib::Free() {
  if (handle_ == nullptr) return;
  if (*handle_ != 0) *handle_ = GlobalFree(*handle_);
  lockedBits_ = nullptr;
  ClearCache();
}

SIZE CRgbDib::GetSize() const {
  Refresh();
  SIZE s;
  s.cx = width_;
  s.cy = height_;
  return s;
}

POINT CRgbDib::GetLast() const {
  Refresh();
  return last_;
}

DWORD CRgbDib::GetStride() const {
  Refresh();
  return stride_;
}

// A non-null result leaves one lock on the block, which the caller must release with GlobalUnlock;
// null leaves none. The address is that of the first stored row, past the header and colour table.
BYTE* CRgbDib::GetBits() {
  if (Refresh() != kDibOk) return nullptr;
  auto* p = static_cast<BYTE*>(GlobalLock(*handle_));
  return p != nullptr ? p + bitsOffset_ : nullptr;
}

int CRgbDib::LockBits() {
  // Refresh is called ahead of GetBits to get the exact error code, since GetBits can only answer
  // null.
  const int r = Refresh();
  if (r != kDibOk) return r;
  BYTE* bits = GetBits();
  if (bits == nullptr) return kDibNoMemory;
  lockedBits_ = bits;
  return kDibOk;
}

void CRgbDib::UnlockBits() {
  if (handle_ == nullptr || *handle_ == 0) {
    lockedBits_ = nullptr;
    return;
  }
  // GlobalUnlock returns nonzero while other locks remain, so after nested LockBits calls the
  // address lasts until the final unlock.
  if (!GlobalUnlock(*handle_)) lockedBits_ = nullptr;
}

DWORD CRgbDib::PixelOffset(POINT p) const {
  // Counted from the first row, not from the start of the block: with 24 bits and stride 16, point
  // (2, 1) lies at 16 + 2 x 3 = 22. Callers check the range of p first, as a negative coordinate
  // would turn into a huge offset.
  return static_cast<DWORD>(p.y) * stride_ + static_cast<DWORD>(p.x) * (bitCount_ / 8u);
}

void CRgbDib::SetPixelLocked(POINT p, const BYTE* pixel) {
  if (lockedBits_ == nullptr || p.x < 0 || p.y < 0 || p.x >= width_ || p.y >= height_) return;
  std::memcpy(lockedBits_ + PixelOffset(p), pixel, 3);
}

COLORREF CRgbDib::GetPixelLocked(POINT p) const {
  if (lockedBits_ == nullptr || p.x < 0 || p.y < 0 || p.x >= width_ || p.y >= height_) return 0;
  return PixelToColour(lockedBits_ + PixelOffset(p));
}

COLORREF CRgbDib::GetPixel(POINT p) {
  BYTE* bits = GetBits();
  if (bits == nullptr) return 0;
  COLORREF c = 0;
  // The range is tested after GetBits because that call refreshes width_ and height_. A point
  // outside gives 0, the same value as black.
  if (p.x >= 0 && p.y >= 0 && p.x < width_ && p.y < height_) c = PixelToColour(bits + PixelOffset(p));
  GlobalUnlock(*handle_);
  return c;
}

void CRgbDib::SetPixel(POINT p, COLORREF colour) {
  BYTE pixel[3];
  ColourToPixel(colour, pixel);
  SetPixelBytes(p, pixel);
}

void CRgbDib::SetPixelBytes(POINT p, const BYTE* pixel) {
  BYTE* bits = GetBits();
  if (bits == nullptr) return;
  if (p.x >= 0 && p.y >= 0 && p.x < width_ && p.y < height_) std::memcpy(bits + PixelOffset(p), pixel, 3);
  GlobalUnlock(*handle_);
}

int CRgbDib::Fill(BYTE value) {
  BYTE* bits = GetBits();
  if (bits == nullptr) {
    // GetBits tells no cause, so Refresh is asked again; if it succeeds, the lock was what failed.
    const int r = Refresh();
    return r != kDibOk ? r : kDibNoMemory;
  }
  std::memset(bits, value, static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_));
  GlobalUnlock(*handle_);
  return kDibOk;
}

void CRgbDib::FillColour(COLORREF colour) {
  BYTE pixel[3];
  ColourToPixel(colour, pixel);
  FillPixel(pixel);
}

void CRgbDib::FillPixel(const BYTE* pixel) {
  BYTE* bits = GetBits();
  if (bits == nullptr) return;
  for (int y = 0; y < height_; ++y) {
    BYTE* row = bits + static_cast<std::size_t>(y) * stride_;
    for (int x = 0; x < width_; ++x) std::memcpy(row + 3 * x, pixel, 3);
  }
  GlobalUnlock(*handle_);
}

int CRgbDib::FillRectByLines(POINT from, POINT to, COLORREF colour) {
  const int y0 = Min(from.y, to.y), y1 = Max(from.y, to.y);
  // Both end rows are drawn. The first error stops the loop with the earlier rows already painted.
  for (int y = y0; y <= y1; ++y) {
    const int r = DrawLine(MakePoint(from.x, y), MakePoint(to.x, y), colour);
    if (r != kDibOk) return r;
  }
  return kDibOk;
}

int CRgbDib::Copy(CRgbDib source) {
  if (handle_ == nullptr) return kDibNotBound;
  const int sr = source.Refresh();
  if (sr == kDibNoBlock || sr == kDibNotBound) {
    Attach(0);
    return kDibOk;
  }
  if (sr != kDibOk) return sr;
  if (source.Handle() == Handle()) return kDibOk;  // the same block
  const std::size_t total =
      source.bitsOffset_ + static_cast<std::size_t>(source.stride_) * static_cast<std::size_t>(source.height_);
  GlobalLockGuard from(source.Handle());
  if (!from) return kDibNoMemory;
  // Equal sides alone do not allow reuse of the block: a source header longer than this one's
  // makes total larger, hence the GlobalSize test.
  if (Refresh() == kDibOk && width_ == source.width_ && height_ == source.height_ &&
      GlobalSize(*handle_) >= total) {
    GlobalLockGuard to(*handle_);
    if (!to) return kDibNoMemory;
    std::memcpy(to.get(), from.get(), total);
    // The copied header may differ in length from the old one, so bitsOffset_ has to be worked out
    // again.
    return Refresh();
  }
  const HGLOBAL block = GlobalAlloc(GHND, static_cast<DWORD>(total));
  if (block == 0) return kDibNoMemory;
  {
    // The guard's scope ends before Attach, so the new block is unlocked when it is handed over.
    GlobalLockGuard to(block);
    if (!to) {
      GlobalFree(block);
      return kDibNoMemory;
    }
    std::memcpy(to.get(), from.get(), total);
  }
  return Attach(block);
}

namespace {

// Nearest-neighbour scaling of the rows of one picture onto another of the same bit count.
// Rows are picked by the ratio of the heights; across a row a Bresenham walk maps the end columns
// onto each other. A destination one pixel wide takes source column 0 in every row.
void NearestResize(const BYTE* src, DWORD srcStride, int sW, int sH, BYTE* dst, DWORD dstStride, int dW,
                   int dH, int bytesPerPixel) {
  const float ratio = static_cast<float>(sH) / static_cast<float>(dH);
  for (int r = 0; r < dH; ++r) {
    // With 4 source rows and 8 output rows the ratio is 0.5, so output row 5 gives 2.5 and takes
    // source row 2. The clamp keeps float rounding from reaching row sH.
    const int sr = Clamp(static_cast<int>(static_cast<float>(r) * ratio), 0, sH - 1);
    const BYTE* s = src + static_cast<std::size_t>(sr) * srcStride;
    BYTE* d = dst + static_cast<std::size_t>(r) * dstStride;
    // Handled apart because the walk below subtracts 2 x (dW - 1), which is 0 here, so its inner
    // loop would never end.
    if (dW == 1) {
      std::memcpy(d, s, bytesPerPixel);
      continue;
    }
    // From 5 columns to 3, error starts at 8 - 2 = 6, the inner loop steps sx twice per output
    // pixel, and source columns 0, 2 and 4 are taken. From 2 to 4 the columns are 0, 0, 1, 1.
    long error = 2L * (sW - 1) - (dW - 1);
    int sx = 0;
    for (int dx = 0; dx < dW; ++dx) {
      std::memcpy(d + static_cast<std::size_t>(dx) * bytesPerPixel,
                  s + static_cast<std::size_t>(Min(sx, sW - 1)) * bytesPerPixel, bytesPerPixel);
      while (error >= 0) {
        ++sx;
        error -= 2L * (dW - 1);
      }
      error += 2L * (sW - 1);
    }
  }
}

}  // namespace

int CRgbDib::Resize(SIZE size, int filter) {
  if (handle_ == nullptr) return kDibNotBound;
  const int current = Refresh();
  if (current == kDibOk && width_ == size.cx && height_ == size.cy) return kDibOk;
  HGLOBAL block = 0;
  CRgbDib fresh;
  // The depth must be set before CreateFormat, whose closing Refresh refuses a header with another
  // bit count. Bind then ties fresh to the local variable, so CreateFormat stores the new handle
  // in block and fresh.Free() resets it.
  fresh.bitCount_ = bitCount_;
  fresh.Bind(block);
  const int cr = fresh.CreateFormat(size, bitCount_);
  if (cr != kDibOk) return cr;
  // With no picture to scale, the zeroed one of the new size becomes the result.
  if (current == kDibNoBlock) return Attach(block);
  if (current != kDibOk) {
    fresh.Free();
    return current;
  }
  if (filter == 0) {
    GlobalLockGuard from(*handle_);
    GlobalLockGuard to(block);
    if (!from || !to) {
      fresh.Free();
      return kDibNoMemory;
    }
    auto* s = from.as<BYTE>();
    auto* d = to.as<BYTE>();
    // CreateFormat writes a 40-byte header, so the table goes right behind that, even when the
    // source header is longer.
    if (bitCount_ <= 8) std::memcpy(d + kHeaderBytes, s + headerSize_, kColourTableBytes);
    NearestResize(s + bitsOffset_, stride_, width_, height_, d + fresh.bitsOffset_, fresh.stride_, size.cx, size.cy,
                  bitCount_ / 8);
  } else {
    // Rectangle corners are inclusive, hence the - 1 on each side.
    const int r = fresh.StretchRect(MakeRect(0, 0, size.cx - 1, size.cy - 1), *this,
                                    MakeRect(0, 0, width_ - 1, height_ - 1), filter);
    if (r != kDibOk) {
      fresh.Free();
      return r;
    }
  }
  // Frees the old block and stores the new one; the guards of the filter 0 branch have released
  // both by now.
  return Attach(block);
}

int CRgbDib::ResizeLike(CRgbDib other) {
  // Whatever error other has, the caller sees kDibNoBlock.
  if (other.Refresh() != kDibOk) return kDibNoBlock;
  return Resize(other.GetSize(), 0);
}

int CRgbDib::StretchPoints(POINT destP, POINT destQ, CRgbDib source, POINT sourceP, POINT sourceQ, int filter) {
  // The corners go on in the order given, since RectFromCorners does not sort them.
  return StretchRect(RectFromCorners(destP, destQ), source, RectFromCorners(sourceP, sourceQ), filter);
}
