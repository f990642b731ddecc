#include "platform/gdi/dib.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/gdi/dc.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/win/global_memory.h"

namespace {

constexpr LONG kMaxDimension = 32767;
constexpr std::size_t kUnbounded = SIZE_MAX;

// How many bytes may be read from p on. A DIB handed to the drawing calls usually sits in a
// memory block (its header at the block's start, its pixels after the colour table, or in a
// block of their own): p inside the block that starts at `base`, or p starting a block, is
// limited by that block's size. Memory that is no block of ours is taken as it comes.
std::size_t BlockBytesFrom(const void* base, const void* p) {
  const auto at = reinterpret_cast<std::uintptr_t>(p);
  if (base != nullptr) {
    if (const HGLOBAL h = GlobalHandle(base)) {
      const auto start = reinterpret_cast<std::uintptr_t>(base);
      const std::uintptr_t end = start + GlobalSize(h);
      if (at >= start && at <= end) return static_cast<std::size_t>(end - at);
    }
  }
  if (const HGLOBAL h = GlobalHandle(p)) return GlobalSize(h);
  return kUnbounded;
}

// Bytes of header and colour table (2-byte palette indexes with DIB_PAL_COLORS) or masks.
std::size_t DibTableBytes(const BITMAPINFOHEADER& h, UINT usage) {
  if (usage != DIB_PAL_COLORS) return DibHeaderBytes(h);
  std::size_t n = h.biSize + static_cast<std::size_t>(DibColorCount(h)) * 2;
  if (h.biCompression == BI_BITFIELDS) n = std::max<std::size_t>(n, 52);
  return n;
}

// Pixel bytes that rows [firstRow, firstRow + rowCount) of the picture (counted from its top)
// read: up to the end of the last of them as stored.
std::size_t DibRowsBytes(const BITMAPINFOHEADER& h, int firstRow, int rowCount) {
  const int height = std::abs(h.biHeight);
  const std::size_t lastStored =
      static_cast<std::size_t>(h.biHeight > 0 ? height - 1 - firstRow : firstRow + rowCount - 1);
  const std::size_t used = (static_cast<std::size_t>(h.biWidth) * h.biBitCount + 7) / 8;
  return lastStored * DibRowBytes(h.biWidth, h.biBitCount) + used;
}

int MaskShift(DWORD mask) {
  int s = 0;
  while (mask != 0 && !(mask & 1u)) {
    mask >>= 1;
    ++s;
  }
  return s;
}
int MaskBits(DWORD mask) {
  mask >>= MaskShift(mask);
  int n = 0;
  while (mask & 1u) {
    mask >>= 1;
    ++n;
  }
  return n;
}
std::uint32_t Expand(DWORD v, DWORD mask) {
  if (mask == 0) return 0;
  const int bits = MaskBits(mask);
  v = (v & mask) >> MaskShift(mask);
  if (bits >= 8) return v >> (bits - 8);
  std::uint32_t out = v << (8 - bits);
  return out | (out >> bits);
}

}  // namespace

std::size_t DibRowBytes(LONG width, WORD bitCount) {
  return ((static_cast<std::size_t>(std::max<LONG>(width, 0)) * bitCount + 31) / 32) * 4;
}

DWORD DibColorCount(const BITMAPINFOHEADER& h) {
  if (h.biBitCount > 8) return 0;
  const DWORD full = 1u << h.biBitCount;
  return h.biClrUsed == 0 ? full : std::min(h.biClrUsed, full);
}

std::size_t DibHeaderBytes(const BITMAPINFOHEADER& h) {
  std::size_t n = h.biSize + static_cast<std::size_t>(DibColorCount(h)) * 4;
  // The three masks sit at offset 40: after a plain header, inside a longer one.
  if (h.biCompression == BI_BITFIELDS) n = std::max<std::size_t>(n, 52);
  return n;
}

bool ReadDibHeader(const void* info, BITMAPINFOHEADER* header) {
  if (info == nullptr || header == nullptr || BlockBytesFrom(nullptr, info) < sizeof(BITMAPINFOHEADER)) return false;
  std::memcpy(static_cast<void*>(header), info, sizeof *header);
  return true;
}

std::size_t DibImageBytes(const BITMAPINFOHEADER& h) {
  return DibRowBytes(h.biWidth, h.biBitCount) * static_cast<std::size_t>(std::abs(h.biHeight));
}

bool DibHeaderValid(const BITMAPINFOHEADER& h) {
  if (h.biSize < 40 || h.biSize > 4096 || h.biWidth <= 0 || h.biWidth > kMaxDimension || h.biHeight == 0 ||
      h.biHeight > kMaxDimension || h.biHeight < -kMaxDimension) {
    return false;
  }
  switch (h.biBitCount) {
    case 1:
    case 4:
    case 8:
    case 24: return h.biCompression == BI_RGB;
    case 16:
    case 32: return h.biCompression == BI_RGB || h.biCompression == BI_BITFIELDS;
    default: return false;
  }
}

namespace {

// 24-bit pixels (blue, green, red) to opaque RGB32. Four bytes at a time hold blue, green, red
// and the next pixel's blue, which the alpha byte covers; the last pixel is read byte by byte so
// that no read passes the row's pixels.
void Rows24Plain(const BYTE* src, std::uint32_t* dst, int width) {
  static_assert(std::endian::native == std::endian::little);
  const int whole = width - 1;
  for (int x = 0; x < whole; ++x) {
    std::uint32_t v;
    std::memcpy(&v, src + x * 3, 4);
    dst[x] = 0xFF000000u | v;
  }
  dst[whole] = 0xFF000000u | (static_cast<std::uint32_t>(src[whole * 3 + 2]) << 16) |
               (static_cast<std::uint32_t>(src[whole * 3 + 1]) << 8) | src[whole * 3];
}

#if defined(__x86_64__)
// Four pixels per step with one byte shuffle; a step reads 16 bytes, so the last five pixels or
// fewer are left to the plain loop.
__attribute__((target("ssse3"))) void Rows24Ssse3(const BYTE* src, std::uint32_t* dst, int width) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int x = 0;
  for (; x + 6 <= width; x += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x * 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_or_si128(_mm_shuffle_epi8(v, spread), alpha));
  }
  if (x < width) Rows24Plain(src + x * 3, dst + x, width - x);
}
#endif

void Rows24ToRgb32(const BYTE* src, std::uint32_t* dst, int width) {
#if defined(__x86_64__)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) {
    Rows24Ssse3(src, dst, width);
    return;
  }
#endif
  Rows24Plain(src, dst, width);
}

// DecodeDib, with `block` the pointer whose memory block may also hold the pixels (the caller's
// own header when `info` is a copy of it).
QImage DecodeRows(const BITMAPINFO* info, const void* block, const void* bits, UINT usage,
                  const std::vector<PALETTEENTRY>& palette, int firstRow, int rowCount) {
  if (info == nullptr || bits == nullptr) return QImage();
  BITMAPINFOHEADER h;
  if (!ReadDibHeader(info, &h) || !DibHeaderValid(h)) return QImage();
  const int width = h.biWidth, height = std::abs(h.biHeight);
  const bool bottomUp = h.biHeight > 0;
  if (rowCount < 0) rowCount = height - firstRow;
  if (firstRow < 0 || rowCount <= 0 || firstRow + rowCount > height) return QImage();
  // A header, colour table or rows that run past the end of their memory block are refused.
  if (DibTableBytes(h, usage) > BlockBytesFrom(nullptr, info) ||
      DibRowsBytes(h, firstRow, rowCount) > BlockBytesFrom(block, bits)) {
    return QImage();
  }
  const auto* base = reinterpret_cast<const BYTE*>(info);
  const BYTE* table = base + h.biSize;

  std::uint32_t colors[256] = {};
  const DWORD ncolors = DibColorCount(h);
  for (DWORD i = 0; i < ncolors; ++i) {
    if (usage == DIB_PAL_COLORS) {
      WORD index;
      std::memcpy(&index, table + i * 2, 2);
      std::vector<PALETTEENTRY> stock;
      const std::vector<PALETTEENTRY>* pal = &palette;
      if (pal->empty()) {
        PALETTEENTRY e[20];
        const UINT n = GetPaletteEntries(GetStockObject(DEFAULT_PALETTE), 0, 20, e);
        stock.assign(e, e + n);
        pal = &stock;
      }
      const PALETTEENTRY& e = (*pal)[index % pal->size()];
      colors[i] = ColorToPixel(RGB(e.peRed, e.peGreen, e.peBlue));
    } else {
      colors[i] = 0xFF000000u | (static_cast<std::uint32_t>(table[i * 4 + 2]) << 16) |
                  (static_cast<std::uint32_t>(table[i * 4 + 1]) << 8) | table[i * 4];
    }
  }
  DWORD rMask = 0x7C00, gMask = 0x03E0, bMask = 0x001F;
  if (h.biBitCount == 32) rMask = 0xFF0000, gMask = 0xFF00, bMask = 0xFF;
  if (h.biCompression == BI_BITFIELDS) {
    std::memcpy(&rMask, base + 40, 4);
    std::memcpy(&gMask, base + 44, 4);
    std::memcpy(&bMask, base + 48, 4);
  }

  QImage out(width, rowCount, QImage::Format_RGB32);
  if (out.isNull()) return out;
  const std::size_t rowBytes = DibRowBytes(width, h.biBitCount);
  const auto* pixels = static_cast<const BYTE*>(bits);
  for (int j = 0; j < rowCount; ++j) {
    const int topRow = firstRow + j;
    const int stored = bottomUp ? height - 1 - topRow : topRow;
    const BYTE* src = pixels + static_cast<std::size_t>(stored) * rowBytes;
    auto* dst = reinterpret_cast<std::uint32_t*>(out.scanLine(j));
    switch (h.biBitCount) {
      case 1:
        for (int x = 0; x < width; ++x) dst[x] = colors[(src[x / 8] >> (7 - x % 8)) & 1];
        break;
      case 4:
        for (int x = 0; x < width; ++x) dst[x] = colors[(x % 2 == 0 ? src[x / 2] >> 4 : src[x / 2]) & 15];
        break;
      case 8:
        for (int x = 0; x < width; ++x) dst[x] = colors[src[x]];
        break;
      case 16:
        for (int x = 0; x < width; ++x) {
          const DWORD v = src[x * 2] | (static_cast<DWORD>(src[x * 2 + 1]) << 8);
          dst[x] = 0xFF000000u | (Expand(v, rMask) << 16) | (Expand(v, gMask) << 8) | Expand(v, bMask);
        }
        break;
      case 24:
        Rows24ToRgb32(src, dst, width);
        break;
      case 32:
        for (int x = 0; x < width; ++x) {
          DWORD v;
          std::memcpy(&v, src + x * 4, 4);
          dst[x] = 0xFF000000u | (Expand(v, rMask) << 16) | (Expand(v, gMask) << 8) | Expand(v, bMask);
        }
        break;
    }
  }
  return out;
}

}  // namespace

QImage DecodeDib(const BITMAPINFO* info, const void* bits, UINT usage, const std::vector<PALETTEENTRY>& palette,
                 int firstRow, int rowCount) {
  return DecodeRows(info, info, bits, usage, palette, firstRow, rowCount);
}

QImage DecodePackedDib(const void* packed, std::size_t size) {
  if (packed == nullptr || size < sizeof(BITMAPINFOHEADER)) return QImage();
  BITMAPINFOHEADER h;
  std::memcpy(&h, packed, sizeof h);
  if (!DibHeaderValid(h)) return QImage();
  const std::size_t head = DibHeaderBytes(h);
  if (head > size || DibImageBytes(h) > size - head) return QImage();
  return DecodeDib(static_cast<const BITMAPINFO*>(packed), static_cast<const BYTE*>(packed) + head, DIB_RGB_COLORS, {});
}

// ---- the device context's DIB calls ----

namespace {

// Decodes the rows a DIB call was given: scanLines rows from startScan on (counted as the DIB
// counts them), a picture of those rows of its own. Clamps scanLines to the picture; a null
// image on a bad header or when no row is left.
QImage DecodeBand(const BITMAPINFO* info, const void* bits, UINT usage, const std::vector<PALETTEENTRY>& palette,
                  UINT startScan, UINT* scanLines, BITMAPINFOHEADER* header) {
  if (info == nullptr || bits == nullptr || *scanLines == 0) return QImage();
  BITMAPINFOHEADER& h = *header;
  if (!ReadDibHeader(info, &h) || !DibHeaderValid(h)) return QImage();
  const long long H = std::abs(h.biHeight);
  if (startScan >= H) return QImage();
  *scanLines = static_cast<UINT>(std::min<long long>(*scanLines, H - startScan));
  BITMAPINFOHEADER band = h;
  band.biHeight = h.biHeight > 0 ? static_cast<LONG>(*scanLines) : -static_cast<LONG>(*scanLines);
  std::vector<BYTE> head(DibTableBytes(h, usage));
  if (head.size() > BlockBytesFrom(nullptr, info)) return QImage();
  std::memcpy(head.data(), info, head.size());
  std::memcpy(head.data(), &band, sizeof band);
  return DecodeRows(reinterpret_cast<const BITMAPINFO*>(head.data()), info, bits, usage, palette, 0, -1);
}

std::vector<PALETTEENTRY> PaletteOf(HPALETTE pal) {
  std::vector<PALETTEENTRY> out(256);
  const UINT n = GetPaletteEntries(pal, 0, 256, out.data());
  out.resize(n);
  return out;
}
}  // namespace

int CDC::StretchDIBits(int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth, int srcHeight,
                       const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop) {
  if (info == nullptr || bits == nullptr) return 0;
  BITMAPINFOHEADER h;
  if (!ReadDibHeader(info, &h) || !DibHeaderValid(h)) return 0;
  const int H = std::abs(h.biHeight);
  // Source rows as the picture shows them, top first.
  int top = h.biHeight > 0 ? H - ySrc - srcHeight : ySrc;
  int rows = srcHeight;
  if (rows < 0) {
    top += rows;
    rows = -rows;
  }
  const int first = std::clamp(top, 0, H), last = std::clamp(top + rows, 0, H);
  if (last <= first) return 0;
  const QImage picture = DecodeDib(info, bits, usage, PaletteOf(state_.palette), first, last - first);
  if (picture.isNull()) return 0;
  const int sy = (srcHeight < 0) ? (top - first) + rows - 1 : top - first;
  const int sh = (srcHeight < 0) ? -rows : rows;
  DrawImage(x, y, width, height, picture, xSrc, sy, srcWidth, sh, rop,
            state_.stretchMode == HALFTONE);
  return rows;
}

int CDC::SetDIBitsToDevice(int x, int y, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan,
                           UINT scanLines, const void* bits, const BITMAPINFO* info, UINT usage) {
  BITMAPINFOHEADER h;
  const QImage picture = DecodeBand(info, bits, usage, PaletteOf(state_.palette), startScan, &scanLines, &h);
  if (picture.isNull()) return 0;
  // The source rectangle's top row within the band; rows the band does not hold stay untouched.
  const long long top = h.biHeight > 0 ? static_cast<long long>(startScan) + scanLines - ySrc - static_cast<long long>(height)
                                       : static_cast<long long>(ySrc) - startScan;
  const long long first = std::max<long long>(top, 0);
  const long long last = std::min<long long>(top + static_cast<long long>(height), scanLines);
  if (last <= first) return static_cast<int>(scanLines);
  DrawImage(x, y + static_cast<int>(first - top), static_cast<int>(width), static_cast<int>(last - first), picture,
            xSrc, static_cast<int>(first), static_cast<int>(width), static_cast<int>(last - first), SRCCOPY, false);
  return static_cast<int>(scanLines);
}

// ---- device bitmaps and DIBs ----

HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage) {
  BITMAPINFOHEADER hd;
  if (!ReadDibHeader(header, &hd) || hd.biWidth <= 0 || hd.biHeight == 0) return 0;
  HBITMAP bm = CreateCompatibleBitmap(dc, hd.biWidth, std::abs(hd.biHeight));
  if (bm == 0 || !(init & CBM_INIT)) return bm;
  const LONG h = std::abs(hd.biHeight);
  if (SetDIBits(dc, bm, 0, static_cast<UINT>(h), bits, info, usage) == 0) {
    DeleteObject(bm);
    return 0;
  }
  return bm;
}

int SetDIBits(HDC /*dc*/, HBITMAP bitmap, UINT startScan, UINT scanLines, const void* bits, const BITMAPINFO* info,
              UINT usage) {
  QImage* target = BitmapImage(bitmap);
  if (target == nullptr || target->isNull()) return 0;
  BITMAPINFOHEADER h;
  const QImage picture = DecodeBand(info, bits, usage, {}, startScan, &scanLines, &h);
  if (picture.isNull()) return 0;
  const long long H = std::abs(h.biHeight);
  // The band's first picture row in the whole picture, top first.
  const long long top = h.biHeight > 0 ? H - startScan - scanLines : startScan;
  for (int j = 0; j < picture.height(); ++j) {
    const long long y = top + j;
    if (y < 0 || y >= target->height()) continue;
    const int n = std::min(picture.width(), target->width());
    std::memcpy(target->scanLine(static_cast<int>(y)), picture.constScanLine(j), static_cast<std::size_t>(n) * 4);
  }
  return static_cast<int>(scanLines);
}

int GetDIBits(HDC /*dc*/, HBITMAP bitmap, UINT startScan, UINT scanLines, void* bits, BITMAPINFO* info, UINT /*usage*/) {
  QImage* source = BitmapImage(bitmap);
  if (source == nullptr || info == nullptr) return 0;
  BITMAPINFOHEADER h;
  std::memcpy(static_cast<void*>(&h), info, sizeof h);
  if (bits == nullptr || h.biBitCount == 0) {
    h.biSize = 40;
    h.biWidth = source->width();
    h.biHeight = source->height();
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(DibImageBytes(h));
    std::memcpy(static_cast<void*>(info), &h, sizeof h);
    return bits == nullptr ? 1 : 0;
  }
  if ((h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != BI_RGB || h.biWidth <= 0 || h.biHeight == 0) {
    return 0;
  }
  const long long H = std::abs(h.biHeight);
  if (startScan >= H) return 0;
  scanLines = static_cast<UINT>(std::min<long long>(scanLines, H - startScan));
  const std::size_t rowBytes = DibRowBytes(h.biWidth, h.biBitCount);
  auto* out = static_cast<BYTE*>(bits);
  for (UINT j = 0; j < scanLines; ++j) {
    // Row j of the output band is DIB row startScan + j, counted as the DIB counts rows.
    const long long dibRow = static_cast<long long>(startScan) + j;
    const long long y = h.biHeight > 0 ? H - 1 - dibRow : dibRow;
    BYTE* dst = out + j * rowBytes;
    std::memset(dst, 0, rowBytes);
    if (y < 0 || y >= source->height()) continue;
    const auto* src = reinterpret_cast<const std::uint32_t*>(source->constScanLine(static_cast<int>(y)));
    const int n = std::min<int>(h.biWidth, source->width());
    for (int x = 0; x < n; ++x) {
      const std::uint32_t p = src[x];
      BYTE* q = dst + static_cast<std::size_t>(x) * (h.biBitCount / 8);
      q[0] = static_cast<BYTE>(p & 0xFF);
      q[1] = static_cast<BYTE>((p >> 8) & 0xFF);
      q[2] = static_cast<BYTE>((p >> 16) & 0xFF);
      if (h.biBitCount == 32) q[3] = 0;
    }
  }
  return static_cast<int>(scanLines);
}
