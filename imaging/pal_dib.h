// CPalDib: the 8-bit twin of CRgbDib. Its block is the 40-byte header, a 256-entry colour table
// (blue, green, red, 0; zero when created) and one byte per pixel, rows padded to 4 bytes; the
// pixel rows start at biSize + 1024. Every CRgbDib operation works on it with that layout:
// Create, Fill (the rows), Copy (header, colour table and rows), GetBits, PixelOffset (y x stride + x).
#pragma once

#include "imaging/rgb_dib.h"

class CPalDib : public CRgbDib {
 public:
  CPalDib() { bitCount_ = 8; }
  explicit CPalDib(HGLOBAL& owner) {
    bitCount_ = 8;
    Bind(owner);
  }
  // Bytes from the start of the block to the pixel rows (header + colour table), as of the last
  // Refresh.
  DWORD GetBitsOffset() const { return bitsOffset_; }
};
