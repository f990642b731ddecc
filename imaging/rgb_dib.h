// CRgbDib: a 24-bit packed DIB (40-byte header, then the pixel rows) in one movable memory block,
// seen through a small object bound to the owner's handle variable.
//
// The object never owns the block: the handle lives in a variable of whoever made the image, and
// every operation that replaces the block frees the old one and stores the new handle back into
// that variable. Copies of the object share the variable. The destructor frees nothing.
//
// Pixel (x, y) is column x of row y, row 0 being the first row in memory (the bottom line of a
// bottom-up picture); its bytes are blue, green, red at y x stride + 3x from the start of the rows.
// Every operation reads the block's header before it reads or writes pixels, so an object whose
// copy replaced or resized the block never works from an out-of-date size.
#pragma once

#include "imaging/pixel_helpers.h"
#include "platform/win/global_memory.h"
#include "platform/win/win_types.h"

// Results of the image operations.
constexpr int kDibOk = 0;
constexpr int kDibNoMemory = -1;  // allocation or lock failed
constexpr int kDibNoBlock = -2;   // the owner's variable holds 0
constexpr int kDibNotBound = -3;  // no variable
constexpr int kDibBadSize = -4;   // bad size, or a block that is not a bottom-up DIB of this kind

constexpr int kDibMaxSide = 32767;
constexpr LONG kDibPelsPerMeter = 3780;

// The row stride of a picture: width x bits per pixel rounded up to whole 32-bit words.
DWORD DibStride(int width, int bitCount);

class CRgbDib {
 public:
  CRgbDib() = default;
  explicit CRgbDib(HGLOBAL& owner) { Bind(owner); }

  // Stores the variable's address, then Refresh.
  int Bind(HGLOBAL& owner);
  // Rereads width, height, header size and stride from the block: -3 not bound, -2 no block,
  // -1 lock failed, -4 when the block is not a bottom-up uncompressed DIB of this bit count that
  // fits in its block.
  int Refresh() const;
  // A zeroed picture of the size; a block of that size already there is cleared and kept.
  int Create(SIZE size);
  // Frees the current block, stores the new handle in the owner's variable, then Refresh.
  int Attach(HGLOBAL block);
  // Frees the owner's block; the variable receives 0.
  void Free();
  // 0 when bound to a variable holding a usable block, else the Refresh result.
  int IsValid() const { return Refresh(); }
  bool IsBound() const { return handle_ != nullptr; }
  HGLOBAL Handle() const { return handle_ != nullptr ? *handle_ : 0; }

  // Sizes as the block holds them now (0 when there is no usable block).
  SIZE GetSize() const;
  POINT GetLast() const;
  DWORD GetStride() const;

  // The pixel rows, left locked: the caller calls UnlockBits. nullptr when there is no usable block.
  BYTE* GetBits();
  // GetBits kept in the object for the *Locked operations.
  int LockBits();
  void UnlockBits();
  BYTE* GetLockedBits() const { return lockedBits_; }
  BYTE* GetLockedHeader() const { return lockedBits_ != nullptr ? lockedBits_ - bitsOffset_ : nullptr; }

  // y x stride + 3x, from the size read at the last Refresh; no check against the size.
  DWORD PixelOffset(POINT p) const;
  // Through the pointer kept by LockBits; points outside the picture are ignored (0 when read).
  void SetPixelLocked(POINT p, const BYTE* pixel);
  COLORREF GetPixelLocked(POINT p) const;
  COLORREF GetPixel(POINT p);
  void SetPixel(POINT p, COLORREF colour);
  void SetPixelBytes(POINT p, const BYTE* pixel);

  // Every byte of the rows (padding included) becomes the value.
  int Fill(BYTE value);
  void FillColour(COLORREF colour);
  // Every pixel becomes the bytes; padding untouched.
  void FillPixel(const BYTE* pixel);
  // For each row y1..y2, DrawLine from (x1, y) to (x2, y); stops at the first failure.
  int FillRectByLines(POINT from, POINT to, COLORREF colour);

  // Header and rows of the source over this image: in place when the sizes agree, else in a new
  // block. A source without a block leaves this image without one.
  int Copy(CRgbDib source);
  // To the size: filter 0 nearest neighbour, any other the filtered resampler. The current size
  // changes nothing; an image without a block becomes black.
  int Resize(SIZE size, int filter);
  int ResizeLike(CRgbDib other);

  // Line and rectangle stretching (lines.cpp).
  int DrawLine(POINT from, POINT to, COLORREF colour);
  int StretchRect(DibRect destRect, CRgbDib source, DibRect sourceRect, int filter);
  int StretchPoints(POINT destP, POINT destQ, CRgbDib source, POINT sourceP, POINT sourceQ, int filter);

  // Whole-picture operations (rgb_dib_operations.cpp).
  int Mix(float alpha, CRgbDib a, CRgbDib b);
  int Grayscale();
  int Blur();
  int CopyBorders();
  int StampKeyColour(COLORREF key, CRgbDib other);
  int ApplyTable(const BYTE* table, int mode);
  int Rotate90();
  int Rotate270();
  int Rotate180();
  int Dome(float scale);
  int AddImage(CRgbDib other);
  int Emboss(float factor, int pivot, CRgbDib other);

 protected:
  // A zeroed picture of the size and bit count (24, or 8 with a 256-entry colour table).
  int CreateFormat(SIZE size, WORD bitCount);
  // The bit count this object accepts.
  WORD bitCount_ = 24;

  HGLOBAL* handle_ = nullptr;
  mutable int width_ = 0;
  mutable int height_ = 0;
  mutable POINT last_;
  mutable WORD headerSize_ = 0;
  mutable DWORD stride_ = 0;
  mutable DWORD bitsOffset_ = 0;  // header and colour table
  BYTE* lockedBits_ = nullptr;

 private:
  void ClearCache() const;
  // Another image brought to this size (a copy in a block of its own when the sizes differ):
  // `block` receives the copy's handle (0 when the image itself is used).
  int SameSizeAs(CRgbDib other, HGLOBAL* block, CRgbDib* sized);
  // each(mine, theirs) for every pixel, the other image brought to this size.
  template <typename Each>
  int ForEachPixelWith(CRgbDib other, Each each);
};
