// Pictures made by the tests: an owner variable with its image, and patterned pixel rows.
#pragma once

#include <cstring>
#include <vector>

#include "imaging/rgb_dib.h"
#include "platform/win/global_memory.h"

namespace imaging_test {

inline SIZE Size(int cx, int cy) {
  SIZE s;
  s.cx = cx;
  s.cy = cy;
  return s;
}

// An owner of one picture: the handle variable and an image bound to it. The block is freed at
// the end of the test.
struct OwnedImage {
  HGLOBAL handle = 0;
  CRgbDib image;
  OwnedImage() { image.Bind(handle); }
  OwnedImage(int w, int h) : OwnedImage() { image.Create(Size(w, h)); }
  ~OwnedImage() {
    if (handle != 0) GlobalFree(handle);
  }
  OwnedImage(const OwnedImage&) = delete;
  OwnedImage& operator=(const OwnedImage&) = delete;
};

// The bytes of pixel (x, y) as blue, green, red.
struct Bgr {
  BYTE b, g, r;
  bool operator==(const Bgr&) const = default;
};

inline Bgr PixelAt(CRgbDib& image, int x, int y) {
  const BYTE* bits = image.GetBits();
  const DWORD stride = image.GetStride();
  const BYTE* p = bits + static_cast<std::size_t>(y) * stride + 3 * x;
  Bgr v{p[0], p[1], p[2]};
  image.UnlockBits();
  return v;
}

inline void SetPixelAt(CRgbDib& image, int x, int y, Bgr v) {
  const BYTE pixel[3] = {v.b, v.g, v.r};
  image.SetPixelBytes(MakePoint(x, y), pixel);
}

// Every pixel gets a value made from its position: f(x, y) -> Bgr.
template <typename F>
void Paint(CRgbDib& image, F f) {
  const SIZE s = image.GetSize();
  for (int y = 0; y < s.cy; ++y) {
    for (int x = 0; x < s.cx; ++x) SetPixelAt(image, x, y, f(x, y));
  }
}

// A pattern that tells every pixel of a picture up to 256 x 256 apart.
inline Bgr Tag(int x, int y) { return Bgr{static_cast<BYTE>(x), static_cast<BYTE>(y), static_cast<BYTE>(x ^ y)}; }

// The block's bytes after the 40-byte header.
inline std::vector<BYTE> RowBytes(HGLOBAL h) {
  GlobalLockGuard lock(h);
  const DWORD size = GlobalSize(h);
  const auto* p = lock.as<BYTE>();
  return std::vector<BYTE>(p + 40, p + size);
}

inline BITMAPINFOHEADER HeaderOf(HGLOBAL h) {
  BITMAPINFOHEADER header;
  GlobalLockGuard lock(h);
  std::memcpy(&header, lock.get(), sizeof header);
  return header;
}

// A block holding the header and `rowBytes` bytes of rows, as a foreign program might hand it.
inline HGLOBAL MakeForeignBlock(const BITMAPINFOHEADER& header, DWORD rowBytes) {
  HGLOBAL h = GlobalAlloc(GHND, 40 + rowBytes);
  GlobalLockGuard lock(h);
  std::memcpy(lock.get(), &header, sizeof header);
  return h;
}

}  // namespace imaging_test
