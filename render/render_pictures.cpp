/*
 * Makes, measures and frees the packed bitmaps the renderer works on. Callers hold just the
 * address, and FreePicture gets the handle back from it. Sizes and headers are worked out from the
 * same row stride, DibStride. A size beyond 32 bits or a failed allocation or lock comes back as
 * nullptr, with nothing left allocated.
 */
#include "render/render_pictures.h"

#include <cstring>
#include <limits>

#include "imaging/rgb_dib.h"
#include "platform/win/global_memory.h"
#include "render/layer_blend.h"

BYTE* AllocPicture(std::size_t bytes) {
  // GlobalAlloc takes a 32-bit size; without this test the cast would drop the high bits and give
  // a block that is too small.
  if (bytes > std::numeric_limits<DWORD>::max()) return nullptr;
  const HGLOBAL h = GlobalAlloc(GHND, static_cast<DWORD>(bytes));
  if (h == 0) return nullptr;
  auto* p = static_cast<BYTE*>(GlobalLock(h));
  if (p == nullptr) GlobalFree(h);
  return p;
}

BYTE* CopyToPicture(const void* from, std::size_t bytes) {
  if (bytes > std::numeric_limits<DWORD>::max()) return nullptr;
  const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes));
  if (h == 0) return nullptr;
  auto* p = static_cast<BYTE*>(GlobalLock(h));
  if (p == nullptr) {
    GlobalFree(h);
    return nullptr;
  }
  if (bytes != 0) std::memcpy(p, from, bytes);
  return p;
}

void FreePicture(void* picture) {
  if (picture == nullptr) return;
  const HGLOBAL h = GlobalHandle(picture);
  if (h == 0) return;
  // GlobalUnlock returns non-zero while locks remain, so the loop drops them all before the block
  // is freed.
  while (GlobalUnlock(h)) {
  }
  GlobalFree(h);
}

std::size_t Dib24Bytes(int width, int height) {
  if (width < 0 || height < 0) return 0;
  // 5 x 2 gives 40 + 16 * 2 = 72, as 15 bytes of pixels pad to 16.
  return sizeof(BITMAPINFOHEADER) + static_cast<std::size_t>(DibStride(width, 24)) * static_cast<std::size_t>(height);
}

std::size_t Mask8Bytes(int width, int height) {
  if (width < 0 || height < 0) return 0;
  return kMaskHeaderBytes + static_cast<std::size_t>(DibStride(width, 8)) * static_cast<std::size_t>(height);
}

namespace {

void WriteHeader(BYTE* dib, int width, int height, WORD bits) {
  BITMAPINFOHEADER h;
  h.biSize = sizeof h;
  h.biWidth = width;
  h.biHeight = height;
  h.biPlanes = 1;
  h.biBitCount = bits;
  h.biCompression = BI_RGB;
  h.biSizeImage = DibStride(width, bits) * static_cast<DWORD>(height);
  h.biClrUsed = bits == 8 ? 256 : 0;
  std::memcpy(dib, &h, sizeof h);
}

}  // namespace

void WriteDib24Header(BYTE* dib, int width, int height) { WriteHeader(dib, width, height, 24); }

bool AdoptAsPicture24(BYTE* dib, int width, int height) {
  if (dib == nullptr || width <= 0 || height <= 0) return false;
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, sizeof h);
  // A top-down DIB has a negative height and fails here. The tests end before the first write,
  // which is what keeps a refused DIB unchanged.
  if (h.biSize != sizeof h || h.biWidth != width || h.biHeight != height || h.biBitCount != 24 ||
      h.biCompression != BI_RGB || h.biClrUsed != 0) {
    return false;
  }
  const HGLOBAL block = GlobalHandle(dib);
  if (block == 0 || GlobalSize(block) != Dib24Bytes(width, height)) return false;
  WriteHeader(dib, width, height, 24);
  const std::size_t used = static_cast<std::size_t>(width) * 3, stride = DibStride(width, 24);
  // At width 5 each row has 15 used bytes and 1 of padding to clear; at width 4 the 12 bytes fill
  // the row.
  if (used != stride) {
    BYTE* rows = dib + sizeof h;
    for (int y = 0; y < height; ++y) std::memset(rows + stride * static_cast<std::size_t>(y) + used, 0, stride - used);
  }
  return true;
}

BYTE* NewDib24(int width, int height) {
  BYTE* dib = AllocPicture(Dib24Bytes(width, height));
  if (dib != nullptr) WriteHeader(dib, width, height, 24);
  return dib;
}

BYTE* NewMask8(int width, int height) {
  BYTE* mask = AllocPicture(Mask8Bytes(width, height));
  if (mask == nullptr) return nullptr;
  WriteHeader(mask, width, height, 8);
  WriteGreyTable(mask);
  return mask;
}

int DibWidth(const BYTE* dib) {
  if (dib == nullptr) return 0;
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, sizeof h);
  return h.biWidth;
}

int DibHeight(const BYTE* dib) {
  if (dib == nullptr) return 0;
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, sizeof h);
  return h.biHeight;
}
