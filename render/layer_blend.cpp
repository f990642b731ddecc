/*
 * Blends a layer into a frame in place, pixel by pixel through a mask, and turns 24-bit masks into
 * 8-bit ones. ViewOf reads size and row length from a picture's header, and BlendRows does the
 * blending for both mask formats, which differ only in the accessor passed to it.
 */
#include "render/layer_blend.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "imaging/rgb_dib.h"

namespace {

struct DibView {
  int width = 0;
  int height = 0;
  std::size_t stride = 0;
};

DibView ViewOf(const BYTE* dib) {
  // Copying the header out means the byte pointer needs no particular alignment.
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, sizeof h);
  DibView v;
  v.width = std::max<LONG>(h.biWidth, 0);
  // The sign is dropped and rows are paired in stored order, so the pictures must agree on being
  // top-down or bottom-up.
  v.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  v.stride = DibStride(v.width, h.biBitCount);
  return v;
}

inline BYTE Weighted(unsigned m, BYTE layer, BYTE frame) {
  // With m = 64, layer 200 and frame 100 this is (12800 + 6400) >> 7 = 150. The weights add up to
  // 128, so the result fits a byte.
  return static_cast<BYTE>((m * layer + (128 - m) * frame) >> 7);
}

template <typename MaskAt>
void BlendRows(const BYTE* layer, BYTE* frame, const DibView& mask, MaskAt maskAt) {
  const DibView l = ViewOf(layer);
  const DibView f = ViewOf(frame);
  // Only the area common to the three pictures is blended; nothing is scaled and the rest of the
  // frame stays.
  const int width = std::min({l.width, f.width, mask.width});
  const int height = std::min({l.height, f.height, mask.height});
  const BYTE* lrows = layer + sizeof(BITMAPINFOHEADER);
  BYTE* frows = frame + sizeof(BITMAPINFOHEADER);
  for (int y = 0; y < height; ++y) {
    const BYTE* lp = lrows + static_cast<std::size_t>(y) * l.stride;
    BYTE* fp = frows + static_cast<std::size_t>(y) * f.stride;
    for (int x = 0; x < width; ++x, lp += 3, fp += 3) {
      // Without the limit, 128 - m would wrap around as an unsigned number.
      const unsigned m = std::min<unsigned>(maskAt(x, y), 128);
      fp[0] = Weighted(m, lp[0], fp[0]);
      fp[1] = Weighted(m, lp[1], fp[1]);
      fp[2] = Weighted(m, lp[2], fp[2]);
    }
  }
}

}  // namespace

int BlendWithMask(const BYTE* layer, BYTE* frame, const BYTE* mask) {
  if (layer == nullptr || frame == nullptr) return 0;
  if (mask == nullptr) {
    const DibView l = ViewOf(layer);
    // The size comes from the layer, so the frame's block must be at least as large.
    std::memcpy(frame, layer, sizeof(BITMAPINFOHEADER) + l.stride * static_cast<std::size_t>(l.height));
    return 0;
  }
  const DibView m = ViewOf(mask);
  const BYTE* rows = mask + kMaskHeaderBytes;
  BlendRows(layer, frame, m, [&](int x, int y) { return rows[static_cast<std::size_t>(y) * m.stride + x]; });
  return 0;
}

int BlendWithRgbMask(const BYTE* layer, BYTE* frame, const BYTE* mask) {
  if (layer == nullptr || frame == nullptr || mask == nullptr) return 0;
  const DibView m = ViewOf(mask);
  const BYTE* rows = mask + sizeof(BITMAPINFOHEADER);
  BlendRows(
      layer, frame, m, [&](int x, int y) { return rows[static_cast<std::size_t>(y) * m.stride + 3 * x]; });
  return 0;
}

void WriteGreyTable(BYTE* mask8) {
  BYTE* table = mask8 + sizeof(BITMAPINFOHEADER);
  for (int i = 0; i < 256; ++i) {
    table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = static_cast<BYTE>(i);
    table[4 * i + 3] = 0;
  }
}

int MaskTo8Bit(const BYTE* mask24, BYTE* mask8) {
  if (mask24 == nullptr || mask8 == nullptr) return 0;
  WriteGreyTable(mask8);
  const DibView from = ViewOf(mask24);
  const DibView to = ViewOf(mask8);
  // Pixels of the 8-bit mask outside the common area keep their old values.
  const int width = std::min(from.width, to.width);
  const int height = std::min(from.height, to.height);
  const BYTE* src = mask24 + sizeof(BITMAPINFOHEADER);
  BYTE* dst = mask8 + kMaskHeaderBytes;
  for (int y = 0; y < height; ++y) {
    const BYTE* s = src + static_cast<std::size_t>(y) * from.stride;
    BYTE* d = dst + static_cast<std::size_t>(y) * to.stride;
    for (int x = 0; x < width; ++x) d[x] = s[3 * x];
  }
  return 0;
}
