// The scanline routines under the device contexts: raster operations on RGB32 pixels, spans and
// rectangles limited to a list of clip rectangles, and the one blit routine behind every copy and
// stretch. Coordinates here are pixels of the target image.
#pragma once

#include <QImage>
#include <QRect>
#include <cstdint>
#include <vector>

#include "platform/win/win_types.h"

namespace raster {

constexpr std::uint32_t kAlpha = 0xFF000000u;

// A binary raster operation (R2_BLACK .. R2_WHITE): its code minus one is the truth table over the
// pen (bit 2) and destination (bit 1) of each colour bit.
inline std::uint32_t Rop2(int code, std::uint32_t pen, std::uint32_t dst) {
  const unsigned t = static_cast<unsigned>(code - 1) & 15u;
  std::uint32_t r = 0;
  if (t & 1u) r |= ~pen & ~dst;
  if (t & 2u) r |= ~pen & dst;
  if (t & 4u) r |= pen & ~dst;
  if (t & 8u) r |= pen & dst;
  return r | kAlpha;
}

// A ternary raster operation given by its truth-table byte (bits 16..23 of the raster code): bit
// p * 4 + s * 2 + d of the byte is the result for pattern bit p, source bit s, destination bit d.
// The evaluator splits the table by the pattern bit into two functions of source and destination
// and picks between them bit by bit, without branches.
class Rop3Eval {
 public:
  explicit Rop3Eval(unsigned table) {
    for (unsigned i = 0; i < 4; ++i) {
      lo_[i] = ((table >> i) & 1u) ? 0xFFFFFFFFu : 0u;
      hi_[i] = ((table >> (i + 4)) & 1u) ? 0xFFFFFFFFu : 0u;
    }
  }
  std::uint32_t operator()(std::uint32_t pat, std::uint32_t src, std::uint32_t dst) const {
    const std::uint32_t ns = ~src, nd = ~dst;
    const std::uint32_t m0 = ns & nd, m1 = ns & dst, m2 = src & nd, m3 = src & dst;
    const std::uint32_t f0 = (lo_[0] & m0) | (lo_[1] & m1) | (lo_[2] & m2) | (lo_[3] & m3);
    const std::uint32_t f1 = (hi_[0] & m0) | (hi_[1] & m1) | (hi_[2] & m2) | (hi_[3] & m3);
    return (f0 ^ ((f0 ^ f1) & pat)) | kAlpha;
  }

 private:
  std::uint32_t lo_[4];
  std::uint32_t hi_[4];
};

inline std::uint32_t Rop3(unsigned table, std::uint32_t pat, std::uint32_t src, std::uint32_t dst) {
  return Rop3Eval(table)(pat, src, dst);
}

inline unsigned Rop3Table(DWORD rop) { return (rop >> 16) & 0xFFu; }
// Whether a ternary operation reads the source, the pattern, the destination.
inline bool Rop3UsesSource(unsigned t) { return ((t >> 2) & 0x33u) != (t & 0x33u); }
inline bool Rop3UsesPattern(unsigned t) { return ((t >> 4) & 0x0Fu) != (t & 0x0Fu); }
inline bool Rop3UsesDest(unsigned t) { return ((t >> 1) & 0x55u) != (t & 0x55u); }

// A brush or pen colour as it fills: a solid pixel value or a tile anchored at an image point.
struct Fill {
  std::uint32_t color = kAlpha;
  const QImage* pattern = nullptr;  // RGB32 tile, or null for a solid colour
  int originX = 0;
  int originY = 0;

  std::uint32_t At(int x, int y) const {
    if (pattern == nullptr) return color;
    const int w = pattern->width(), h = pattern->height();
    int px = (x - originX) % w, py = (y - originY) % h;
    if (px < 0) px += w;
    if (py < 0) py += h;
    return reinterpret_cast<const std::uint32_t*>(pattern->constScanLine(py))[px];
  }
};

// The pixels a device context may touch: its image and its clip rectangles (non-overlapping, in
// image pixels, inside the image).
class Surface {
 public:
  Surface() = default;
  Surface(QImage* image, std::vector<QRect> clip);

  QImage* image() const { return image_; }
  const std::vector<QRect>& clip() const { return clip_; }
  const QRect& bounds() const { return bounds_; }
  bool empty() const { return clip_.empty(); }

  // One row from x0 to x1 (exclusive) with a binary raster operation.
  void Span(int y, int x0, int x1, int rop2, const Fill& fill) const;
  void Pixel(int x, int y, int rop2, const Fill& fill) const { Span(y, x, x + 1, rop2, fill); }
  // A rectangle (right and bottom exclusive) with a binary raster operation.
  void Rect(const QRect& r, int rop2, const Fill& fill) const;
  // A rectangle with a ternary raster operation and no source (PatBlt).
  void PatRect(const QRect& r, unsigned rop3, const Fill& pattern) const;
  // The pixel at a point, or 0xFFFFFFFF outside the clip.
  std::uint32_t Get(int x, int y) const;

 private:
  QImage* image_ = nullptr;
  std::vector<QRect> clip_;
  QRect bounds_;
};

// How a blit maps source pixels onto destination pixels.
enum class Scaling { Nearest, Smooth };

// Copies the source rectangle (sx, sy, sw, sh in source pixels; a negative size mirrors) onto the
// destination rectangle (dx, dy, dw, dh in image pixels; a negative size mirrors) through a ternary
// raster operation, stretching when the sizes differ. The source may be the destination image
// itself. Source pixels outside the source image read as black.
void Blit(const Surface& dst, int dx, int dy, int dw, int dh, const QImage* src, int sx, int sy, int sw, int sh,
          unsigned rop3, const Fill& pattern, Scaling scaling);

}  // namespace raster
