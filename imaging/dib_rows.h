// A scoped view of an image's pixel rows: locked while the view lives, with the size and stride
// read from the block when the view was made.
#pragma once

#include <cstddef>

#include "imaging/rgb_dib.h"

class DibRows {
 public:
  explicit DibRows(CRgbDib& image) : handle_(image.Handle()) {
    const SIZE size = image.GetSize();
    width_ = size.cx;
    height_ = size.cy;
    stride_ = image.GetStride();
    bits_ = image.GetBits();
    if (bits_ == nullptr) width_ = height_ = 0;
  }
  ~DibRows() {
    if (bits_ != nullptr) GlobalUnlock(handle_);
  }
  DibRows(const DibRows&) = delete;
  DibRows& operator=(const DibRows&) = delete;

  explicit operator bool() const { return bits_ != nullptr; }
  int width() const { return width_; }
  int height() const { return height_; }
  DWORD stride() const { return stride_; }
  std::size_t bytes() const { return static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_); }
  BYTE* bits() const { return bits_; }
  BYTE* row(int y) const { return bits_ + static_cast<std::size_t>(y) * stride_; }
  BYTE* pixel(int x, int y) const { return row(y) + 3 * static_cast<std::size_t>(x); }

 private:
  HGLOBAL handle_;
  int width_ = 0;
  int height_ = 0;
  DWORD stride_ = 0;
  BYTE* bits_ = nullptr;
};

// The error to report when an image's rows could not be had: its Refresh result, or -1 when the
// block was readable but would not lock.
inline int DibFailure(const CRgbDib& image) {
  const int r = image.Refresh();
  return r != kDibOk ? r : kDibNoMemory;
}
