// Whole-picture operations of CRgbDib used by the effects.
#include <cmath>
#include <cstring>

#include "imaging/dib_rows.h"
#include "imaging/rgb_dib.h"

namespace {

// The fraction is dropped, not rounded: 125.9 gives 125. Values from 255 up give 255; zero,
// negatives and NaN, which fails both comparisons, give 0.
BYTE TruncateByte(float v) { return v >= 255.0f ? 255 : (v > 0.0f ? static_cast<BYTE>(v) : 0); }

// Builds a new picture of the size pixel by pixel from the current one (write(from, x, y, out)),
// then attaches it in place of the old block.
template <typename Write>
int Rebuild(CRgbDib& self, SIZE size, Write write) {
  // Refresh comes first so that an image without a usable block returns its own result before
  // anything is allocated.
  const int r = self.Refresh();
  if (r != kDibOk) return r;
  HGLOBAL block = 0;
  // Create stores the new handle in `block` through this binding. The fresh picture is zeroed, so
  // a pixel that `write` skips stays black.
  CRgbDib fresh(block);
  const int cr = fresh.Create(size);
  if (cr != kDibOk) return cr;
  {
    // The inner scope ends both row objects before Attach frees the block that `from` reads.
    DibRows from(self);
    DibRows to(fresh);
    if (!from || !to) {
      fresh.Free();
      return kDibNoMemory;
    }
    for (int y = 0; y < to.height(); ++y) {
      for (int x = 0; x < to.width(); ++x) write(from, x, y, to.pixel(x, y));
    }
  }
  return self.Attach(block);
}

SIZE MakeSize(int cx, int cy) {
  SIZE s;
  s.cx = cx;
  s.cy = cy;
  return s;
}

}  // namespace

// On return `sized` is either `other` itself, with `*block` 0, or a scaled copy whose handle is in
// `*block` and which the caller must free. A failure leaves `*block` 0, so callers can test it for
// nonzero in either case.
int CRgbDib::SameSizeAs(CRgbDib other, HGLOBAL* block, CRgbDib* sized) {
  *block = 0;
  const int r = other.Refresh();
  if (r != kDibOk) return r;
  const SIZE mine = GetSize();
  if (other.width_ == mine.cx && other.height_ == mine.cy) {
    *sized = other;
    return kDibOk;
  }
  sized->Bind(*block);
  int c = sized->Copy(other);
  // Filter 0 takes whole source pixels and blends none, so the exact colour comparison in
  // StampKeyColour still works on a scaled image.
  if (c == kDibOk) c = sized->Resize(mine, 0);
  if (c != kDibOk) sized->Free();
  return c;
}

int CRgbDib::Mix(float alpha, CRgbDib a, CRgbDib b) {
  if (handle_ == nullptr) return kDibNotBound;
  if (a.Refresh() != kDibOk || b.Refresh() != kDibOk) return kDibNoBlock;
  // A is brought to B's size in a copy of its own: this image may be A itself.
  HGLOBAL copyBlock = 0;
  CRgbDib sizedA;
  int r = b.SameSizeAs(a, &copyBlock, &sizedA);
  // If this image is A and the sizes differ, A's pixels are already in the copy; if they agree,
  // Resize changes nothing. Either way sizedA still holds A when the rows are read.
  if (r == kDibOk) r = Resize(b.GetSize(), 0);
  if (r == kDibOk) {
    DibRows out(*this);
    DibRows pa(sizedA);
    DibRows pb(b);
    if (!out || !pa || !pb || pa.bytes() != out.bytes() || pb.bytes() != out.bytes()) {
      r = kDibNoMemory;
    } else {
      const float rest = 1.0f - alpha;
      // Runs over whole rows, padding included. With alpha 0.25, a byte of 200 in A and 100 in B
      // gives 50 + 75 = 125. Each result depends on its own index alone, so this image may share a
      // block with A or B.
      for (std::size_t i = 0; i < out.bytes(); ++i) {
        out.bits()[i] = TruncateByte(alpha * static_cast<float>(pa.bits()[i]) + rest * static_cast<float>(pb.bits()[i]));
      }
    }
  }
  if (copyBlock != 0) GlobalFree(copyBlock);
  return r;
}

int CRgbDib::Grayscale() {
  DibRows rows(*this);
  if (!rows) return DibFailure(*this);
  for (int y = 0; y < rows.height(); ++y) {
    for (int x = 0; x < rows.width(); ++x) {
      BYTE* p = rows.pixel(x, y);
      const BYTE lum = static_cast<BYTE>(Luminance(p));
      p[0] = p[1] = p[2] = lum;
    }
  }
  return kDibOk;
}

int CRgbDib::Blur() {
  const SIZE size = GetSize();
  const int r = Rebuild(*this, size, [&](const DibRows& from, int x, int y, BYTE* out) {
    // Edge pixels lack some of the eight neighbours; they stay black here until CopyBorders fills
    // them.
    if (x < 1 || y < 1 || x > size.cx - 2 || y > size.cy - 2) return;
    for (int i = 0; i < 3; ++i) {
      int sum = 0;
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          if (dx != 0 || dy != 0) sum += from.pixel(x + dx, y + dy)[i];
        }
      }
      // The centre is left out, so eight values are summed and the shift divides by 8. The largest
      // sum, 8 x 255 = 2040, gives 255 and fits the byte.
      out[i] = static_cast<BYTE>(sum >> 3);
    }
  });
  if (r != kDibOk) return r;
  return CopyBorders();
}

int CRgbDib::CopyBorders() {
  DibRows rows(*this);
  if (!rows) return DibFailure(*this);
  const int w = rows.width(), h = rows.height();
  // With two columns or rows or fewer, there is no inner pixel to copy from.
  if (w <= 2 || h <= 2) return kDibOk;
  std::memcpy(rows.row(0), rows.row(1), rows.stride());
  std::memcpy(rows.row(h - 1), rows.row(h - 2), rows.stride());
  // Rows 0 and h - 1 are already replaced, so the corners follow: (0, 0) takes (1, 0), which by
  // now holds (1, 1).
  for (int y = 0; y < h; ++y) {
    std::memcpy(rows.pixel(0, y), rows.pixel(1, y), 3);
    std::memcpy(rows.pixel(w - 1, y), rows.pixel(w - 2, y), 3);
  }
  return kDibOk;
}

// Changes this image in place and only reads the other, which is scaled in a temporary copy when
// the sizes differ. When `other` is this same image, both pointers given to `each` address the
// same pixel.
template <typename Each>
int CRgbDib::ForEachPixelWith(CRgbDib other, Each each) {
  const int r0 = Refresh();
  if (r0 != kDibOk) return r0;
  HGLOBAL copyBlock = 0;
  CRgbDib sized;
  int r = SameSizeAs(other, &copyBlock, &sized);
  if (r == kDibOk) {
    DibRows mine(*this);
    DibRows theirs(sized);
    if (!mine || !theirs) {
      r = kDibNoMemory;
    } else {
      for (int y = 0; y < mine.height(); ++y) {
        for (int x = 0; x < mine.width(); ++x) each(mine.pixel(x, y), theirs.pixel(x, y));
      }
    }
  }
  if (copyBlock != 0) GlobalFree(copyBlock);
  return r;
}

int CRgbDib::StampKeyColour(COLORREF key, CRgbDib other) {
  BYTE keyPixel[3];
  ColourToPixel(key, keyPixel);
  return ForEachPixelWith(other, [&](BYTE* mine, const BYTE* theirs) {
    if (PixelsEqual(theirs, keyPixel)) std::memcpy(mine, keyPixel, 3);
  });
}

// `table` is indexed by a pixel byte and so needs 256 entries. Mode 3 maps all three colours; any
// other mode maps blue alone.
int CRgbDib::ApplyTable(const BYTE* table, int mode) {
  DibRows rows(*this);
  if (!rows) return DibFailure(*this);
  for (int y = 0; y < rows.height(); ++y) {
    BYTE* row = rows.row(y);
    if (mode == 3) {
      for (int i = 0; i < 3 * rows.width(); ++i) row[i] = table[row[i]];
    } else {
      for (int x = 0; x < rows.width(); ++x) row[3 * x] = table[row[3 * x]];
    }
  }
  return kDibOk;
}

// A quarter turn clockwise as displayed, row 0 being the bottom line. A 4 x 2 picture becomes 2 x
// 4: new (0, 0) takes old (3, 0), and new (1, 3) takes old (0, 1).
int CRgbDib::Rotate90() {
  const SIZE size = GetSize();
  return Rebuild(*this, MakeSize(size.cy, size.cx), [&](const DibRows& from, int i, int j, BYTE* out) {
    std::memcpy(out, from.pixel(size.cx - 1 - j, i), 3);
  });
}

// The opposite turn, counterclockwise as displayed: from a 4 x 2 picture, new (1, 0) takes old (0,
// 0).
int CRgbDib::Rotate270() {
  const SIZE size = GetSize();
  return Rebuild(*this, MakeSize(size.cy, size.cx), [&](const DibRows& from, int i, int j, BYTE* out) {
    std::memcpy(out, from.pixel(j, size.cy - 1 - i), 3);
  });
}

int CRgbDib::Rotate180() {
  const SIZE size = GetSize();
  return Rebuild(*this, size, [&](const DibRows& from, int x, int y, BYTE* out) {
    std::memcpy(out, from.pixel(size.cx - 1 - x, size.cy - 1 - y), 3);
  });
}

int CRgbDib::Dome(float scale) {
  DibRows rows(*this);
  if (!rows) return DibFailure(*this);
  const float radius = scale * static_cast<float>(Min(rows.width(), rows.height())) * 0.5f;
  // Written as a negation so that NaN also leaves here, before the division by radius.
  if (!(radius > 0.0f)) return kDibOk;
  const int cx = rows.width() / 2, cy = rows.height() / 2;
  const float r2 = radius * radius;
  for (int y = 0; y < rows.height(); ++y) {
    for (int x = 0; x < rows.width(); ++x) {
      const float dx = static_cast<float>(x - cx), dy = static_cast<float>(y - cy);
      const float rest = r2 - dx * dx - dy * dy;
      if (rest < 0.0f) continue;  // outside the dome: left as it is
      BYTE* p = rows.pixel(x, y);
      // Blue receives the height of a half sphere, 255 at the centre and 0 at the rim. With radius
      // 50 and a pixel 30 columns from the centre, the root of 2500 - 900 is 40, giving 204.
      p[0] = static_cast<BYTE>(Clamp(Round(255.0f / radius * std::sqrt(rest)), 0, 255));
      p[1] = 0;
      p[2] = 0;
    }
  }
  return kDibOk;
}

int CRgbDib::AddImage(CRgbDib other) {
  return ForEachPixelWith(other, [](BYTE* mine, const BYTE* theirs) { AddPixelsSaturated(mine, mine, theirs); });
}

int CRgbDib::Emboss(float factor, int pivot, CRgbDib other) {
  return ForEachPixelWith(other, [&](BYTE* mine, const BYTE* theirs) {
    // Luminance above the pivot raises the pixel and below it lowers it: 148 with pivot 128 and
    // factor 0.5 adds 10.
    AddToPixel(mine, Round(static_cast<float>(Luminance(theirs) - pivot) * factor));
  });
}
