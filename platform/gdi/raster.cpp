/*
 * Draws into 32-bit images through a list of clip rectangles. Surface trims that list to the image
 * once, and the drawing methods then cut each request to each clip rectangle before they touch raw
 * rows, so the inner loops need no bounds checks on the destination. Blit hands operations that
 * ignore the source to PatRect; for the others it settles which source to read, tabulates the
 * source columns and combines pixels row by row. Written pixels get a full alpha byte.
 */
#include "platform/gdi/raster.h"

#include <algorithm>
#include <cstring>

namespace raster {

// With no image or a null one the clip list stays empty, and the drawing methods then do nothing.
// Overlaps in the list are not removed: the caller must pass disjoint rectangles, or an inverting
// operation would run twice on the shared pixels and cancel out.
Surface::Surface(QImage* image, std::vector<QRect> clip) : image_(image) {
  if (image_ == nullptr || image_->isNull()) return;
  const QRect all(0, 0, image_->width(), image_->height());
  for (const QRect& r : clip) {
    QRect c = r.intersected(all);
    if (!c.isEmpty()) clip_.push_back(c);
  }
  for (const QRect& r : clip_) bounds_ = bounds_.united(r);
}

namespace {

// The non-const scanLine detaches an image whose pixels are shared, so writing here cannot alter
// other QImage copies. The cast requires a 32-bit format.
inline std::uint32_t* Row(QImage* image, int y) { return reinterpret_cast<std::uint32_t*>(image->scanLine(y)); }

// Does no clipping: x0 to x1 (exclusive) must already lie inside the row. Solid fills get short
// cuts for common codes, while a tile is looked up pixel by pixel.
void SpanRaw(std::uint32_t* row, int y, int x0, int x1, int rop2, const Fill& fill) {
  if (fill.pattern == nullptr) {
    const std::uint32_t p = fill.color;
    switch (rop2) {
      case 13:  // R2_COPYPEN
        std::fill(row + x0, row + x1, p | kAlpha);
        return;
      case 6:  // R2_NOT
        // Inverting also clears the alpha byte, so it is set again: 0xFF0000FF becomes 0x00FFFF00,
        // then 0xFFFFFF00.
        for (int x = x0; x < x1; ++x) row[x] = ~row[x] | kAlpha;
        return;
      case 11:  // R2_NOP
        return;
      default:
        // Code 7, for example, gives the table 6 (binary 0110), which keeps bits set in just one
        // of pen and destination: an exclusive or.
        for (int x = x0; x < x1; ++x) row[x] = Rop2(rop2, p, row[x]);
        return;
    }
  }
  for (int x = x0; x < x1; ++x) row[x] = Rop2(rop2, fill.At(x, y), row[x]);
}

}  // namespace

void Surface::Span(int y, int x0, int x1, int rop2, const Fill& fill) const {
  // An empty surface has default bounds with top 0 and bottom -1, so this test turns away any y.
  if (x1 <= x0 || y < bounds_.top() || y > bounds_.bottom()) return;
  std::uint32_t* row = nullptr;
  for (const QRect& c : clip_) {
    if (y < c.top() || y > c.bottom()) continue;
    // QRect::right() is the last pixel inside, hence the + 1 for an exclusive end: a clip 10 wide
    // from 0 has right() 9 and ends at 10.
    const int a = std::max(x0, c.left()), b = std::min(x1, c.right() + 1);
    if (a >= b) continue;
    if (row == nullptr) row = Row(image_, y);
    SpanRaw(row, y, a, b, rop2, fill);
  }
}

void Surface::Rect(const QRect& r, int rop2, const Fill& fill) const {
  for (const QRect& c : clip_) {
    const QRect a = r.intersected(c);
    if (a.isEmpty()) continue;
    for (int y = a.top(); y <= a.bottom(); ++y) SpanRaw(Row(image_, y), y, a.left(), a.right() + 1, rop2, fill);
  }
}

void Surface::PatRect(const QRect& r, unsigned rop3, const Fill& pattern) const {
  for (const QRect& c : clip_) {
    const QRect a = r.intersected(c);
    if (a.isEmpty()) continue;
    for (int y = a.top(); y <= a.bottom(); ++y) {
      std::uint32_t* row = Row(image_, y);
      const int x0 = a.left(), x1 = a.right() + 1;
      // The short cuts cover the pattern, black, white and inverted destination; other codes go
      // through the evaluator, with 0 for the source they are taken not to use.
      switch (rop3) {
        case 0xF0:  // PATCOPY
          if (pattern.pattern == nullptr) {
            std::fill(row + x0, row + x1, pattern.color | kAlpha);
          } else {
            for (int x = x0; x < x1; ++x) row[x] = pattern.At(x, y) | kAlpha;
          }
          break;
        case 0x00: std::fill(row + x0, row + x1, kAlpha); break;
        case 0xFF: std::fill(row + x0, row + x1, 0xFFFFFFFFu); break;
        case 0x55:
          for (int x = x0; x < x1; ++x) row[x] = ~row[x] | kAlpha;
          break;
        default: {
          // Table 0x5A, for example, yields the destination where the pattern bit is 0 and its
          // inverse where it is 1, so the two are XORed.
          const Rop3Eval eval(rop3);
          if (pattern.pattern == nullptr) {
            for (int x = x0; x < x1; ++x) row[x] = eval(pattern.color, 0, row[x]);
          } else {
            for (int x = x0; x < x1; ++x) row[x] = eval(pattern.At(x, y), 0, row[x]);
          }
          break;
        }
      }
    }
  }
}

std::uint32_t Surface::Get(int x, int y) const {
  for (const QRect& c : clip_) {
    if (c.contains(x, y)) return Row(image_, y)[x];
  }
  // A white pixel inside the clip reads the same, so this value alone does not prove that the
  // point was outside.
  return 0xFFFFFFFFu;
}

namespace {

// The pixel range [first, first + count) that an origin and a signed extent cover: a negative
// extent runs leftwards from the origin, the origin included.
void Normalize(int origin, int extent, int* first, int* count) {
  // Origin 10 with extent -4 gives first 7 and count 4, the pixels 7 to 10.
  if (extent >= 0) {
    *first = origin;
    *count = extent;
  } else {
    *first = origin + extent + 1;
    *count = -extent;
  }
}

}  // namespace

void Blit(const Surface& dst, int dx, int dy, int dw, int dh, const QImage* src, int sx, int sy, int sw, int sh,
          unsigned rop3, const Fill& pattern, Scaling scaling) {
  if (dst.empty() || dw == 0 || dh == 0) return;
  // Such operations may come with a null source, so they must branch off before the source is
  // checked. Table 0xF0 ignores the source, 0xCC does not.
  const bool usesSource = Rop3UsesSource(rop3);
  if (!usesSource) {
    int x0, w, y0, h;
    Normalize(dx, dw, &x0, &w);
    Normalize(dy, dh, &y0, &h);
    dst.PatRect(QRect(x0, y0, w, h), rop3, pattern);
    return;
  }
  if (src == nullptr || src->isNull() || sw == 0 || sh == 0) return;
  // Normalize drops the signs, so the direction is kept here. Two negative extents cancel out and
  // do not mirror.
  const bool mirrorX = (dw < 0) != (sw < 0);
  const bool mirrorY = (dh < 0) != (sh < 0);
  int DX, DW, DY, DH, SX, SW, SY, SH;
  Normalize(dx, dw, &DX, &DW);
  Normalize(dy, dh, &DY, &DH);
  Normalize(sx, sw, &SX, &SW);
  Normalize(sy, sh, &SY, &SH);
  const QRect destRect(DX, DY, DW, DH);
  // Leaves before the costly copying and scaling when nothing could be visible.
  if (!destRect.intersects(dst.bounds())) return;

  // Work from a private copy when the source overlaps the destination or must be smoothed first.
  QImage local;
  const QImage* from = src;
  int fromX = SX, fromY = SY, fromW = SW, fromH = SH;
  const bool stretched = DW != SW || DH != SH;
  if (scaling == Scaling::Smooth && stretched) {
    // A source used whole is shared, not copied, on its way to the scaler.
    const bool whole = SX == 0 && SY == 0 && SW == src->width() && SH == src->height();
    QImage part = (whole ? *src : src->copy(SX, SY, SW, SH)).convertToFormat(QImage::Format_RGB32);
    // The scaled image has exactly the destination's size, so the column and row mapping below
    // becomes one to one and only mirroring is left to do.
    local = part.scaled(DW, DH, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (local.format() != QImage::Format_RGB32) local = local.convertToFormat(QImage::Format_RGB32);
    from = &local;
    fromX = 0;
    fromY = 0;
    fromW = DW;
    fromH = DH;
  } else if (src->constBits() == dst.image()->constBits()) {
    // Both images share one pixel buffer. Without the copy, a move down by one row would overwrite
    // row 1 with row 0 before row 1 had been read.
    local = src->copy(SX, SY, SW, SH);
    from = &local;
    fromX = 0;
    fromY = 0;
  }

  // Source column of each destination column, by the centre of the destination pixel.
  std::vector<int> columns(static_cast<std::size_t>(DW));
  // Stretching 2 columns to 4 gives 0, 0, 1, 1, or 1, 1, 0, 0 when mirrored; shrinking 4 to 2
  // picks 1 and 3. Equal widths give i itself. The 64-bit product avoids overflow with large
  // sizes.
  for (int i = 0; i < DW; ++i) {
    long long c = (static_cast<long long>(2 * i + 1) * fromW) / (2LL * DW);
    if (mirrorX) c = fromW - 1 - c;
    columns[static_cast<std::size_t>(i)] = fromX + static_cast<int>(c);
  }
  const int fw = from->width(), fh = from->height();
  const bool plainCopy = rop3 == 0xCC && !mirrorX && DW == fromW;
  const Rop3Eval eval(rop3);

  for (const QRect& c : dst.clip()) {
    const QRect a = destRect.intersected(c);
    if (a.isEmpty()) continue;
    for (int y = a.top(); y <= a.bottom(); ++y) {
      const int j = y - DY;
      long long r = (static_cast<long long>(2 * j + 1) * fromH) / (2LL * DH);
      if (mirrorY) r = fromH - 1 - r;
      const int srcY = fromY + static_cast<int>(r);
      std::uint32_t* row = reinterpret_cast<std::uint32_t*>(dst.image()->scanLine(y));
      const bool rowInside = srcY >= 0 && srcY < fh;
      const std::uint32_t* srow =
          rowInside ? reinterpret_cast<const std::uint32_t*>(from->constScanLine(srcY)) : nullptr;
      const int x0 = a.left(), x1 = a.right() + 1;
      const bool solid = pattern.pattern == nullptr;
      // With equal widths and no mirroring the source columns rise by one, so a single pointer can
      // walk the row, and checking the first and last column covers those between. A row that
      // reaches past the image's sides falls through to the loop below.
      if (rowInside && !mirrorX && DW == fromW) {
        const int first = columns[static_cast<std::size_t>(x0 - DX)];
        const int last = columns[static_cast<std::size_t>(x1 - 1 - DX)];
        if (first >= 0 && last < fw) {
          const std::uint32_t* sp = srow + first;
          if (plainCopy) {
            for (int x = x0; x < x1; ++x) row[x] = sp[x - x0] | kAlpha;
          } else if (solid) {
            for (int x = x0; x < x1; ++x) row[x] = eval(pattern.color, sp[x - x0], row[x]);
          } else {
            for (int x = x0; x < x1; ++x) row[x] = eval(pattern.At(x, y), sp[x - x0], row[x]);
          }
          continue;
        }
      }
      for (int x = x0; x < x1; ++x) {
        const int cx = columns[static_cast<std::size_t>(x - DX)];
        // Opaque black stands in for source pixels outside the image, decided per pixel so that a
        // partly outside row still shows its valid part.
        const std::uint32_t s = (srow != nullptr && cx >= 0 && cx < fw) ? srow[cx] : kAlpha;
        if (rop3 == 0xCC) {
          row[x] = s | kAlpha;
        } else {
          row[x] = eval(solid ? pattern.color : pattern.At(x, y), s, row[x]);
        }
      }
    }
  }
}

}  // namespace raster
