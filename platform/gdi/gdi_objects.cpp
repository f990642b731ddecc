/*
 * Keeps the drawing objects behind integer handles and gives them both as free functions and as
 * wrapper classes. A create function checks its arguments, fills a data record and passes it to
 * GdiAddObject, which files it under a new handle; later calls look the handle up again and check
 * its kind. Lookups hand out shared pointers, so a record in use outlives its deletion from the
 * table. The wrapper classes forward to the free functions and add ownership, with a second table
 * leading from a handle back to its wrapper. Each table has its own mutex, which guards the map
 * and not the contents of the records.
 */
#include "platform/gdi/gdi_objects.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/gdi/fonts.h"
#include "platform/gdi/resources.h"

namespace {

// Stock objects have the handles 1 .. kStockCount; made objects count up from kFirstMadeHandle.
constexpr HGDIOBJ kStockCount = 18;
// Made handles start well above the stock range, so a comparison with kStockCount is enough to
// tell the two kinds apart.
constexpr HGDIOBJ kFirstMadeHandle = 0x100;

// The mutex covers `objects` and `next`. `stock` is indexed by handle, so slot 0 stays empty, and
// it is read without the lock because it is filled before the table is first handed out and not
// reassigned here afterwards.
struct HandleTable {
  std::mutex mutex;
  std::unordered_map<HGDIOBJ, std::shared_ptr<GdiObjectData>> objects;
  HGDIOBJ next = kFirstMadeHandle;
  std::shared_ptr<GdiObjectData> stock[kStockCount + 1];
};

std::shared_ptr<PenData> MakePen(int style, int width, COLORREF color) {
  auto p = std::make_shared<PenData>();
  p->style = style;
  p->width = width;
  p->color = color;
  return p;
}

std::shared_ptr<BrushData> MakeBrush(UINT style, COLORREF color) {
  auto b = std::make_shared<BrushData>();
  b->style = style;
  b->color = color;
  return b;
}

// The heights passed here are positive and so mean cell heights. Copying at most LF_FACESIZE - 1
// characters leaves the zeroed last byte of the face name as its terminator.
std::shared_ptr<FontData> MakeStockFont(const char* face, int height, int weight) {
  auto f = std::make_shared<FontData>();
  f->logFont.lfHeight = height;
  f->logFont.lfWeight = weight;
  std::strncpy(f->logFont.lfFaceName, face, LF_FACESIZE - 1);
  return f;
}

// Builds the table on first use; the initialisation of a function-local static is thread-safe. The
// table is never freed, so wrappers destroyed during program exit can still reach it.
HandleTable& Table() {
  static HandleTable* table = [] {
    auto* t = new HandleTable;
    auto& s = t->stock;
    // A stock object's handle is its index plus one, which keeps 0 free for "none": WHITE_BRUSH
    // (0) has handle 1 and DEFAULT_BITMAP (17) has handle 18, equal to kStockCount. Index 9 has no
    // constant, so slot 10 stays null.
    s[WHITE_BRUSH + 1] = MakeBrush(BS_SOLID, RGB(255, 255, 255));
    s[LTGRAY_BRUSH + 1] = MakeBrush(BS_SOLID, RGB(192, 192, 192));
    s[GRAY_BRUSH + 1] = MakeBrush(BS_SOLID, RGB(128, 128, 128));
    s[DKGRAY_BRUSH + 1] = MakeBrush(BS_SOLID, RGB(64, 64, 64));
    s[BLACK_BRUSH + 1] = MakeBrush(BS_SOLID, RGB(0, 0, 0));
    s[NULL_BRUSH + 1] = MakeBrush(BS_NULL, 0);
    s[WHITE_PEN + 1] = MakePen(PS_SOLID, 1, RGB(255, 255, 255));
    s[BLACK_PEN + 1] = MakePen(PS_SOLID, 1, RGB(0, 0, 0));
    s[NULL_PEN + 1] = MakePen(PS_NULL, 1, 0);
    s[OEM_FIXED_FONT + 1] = MakeStockFont("Courier New", 12, FW_NORMAL);
    s[ANSI_FIXED_FONT + 1] = MakeStockFont("Courier New", 13, FW_NORMAL);
    s[ANSI_VAR_FONT + 1] = MakeStockFont("MS Sans Serif", 13, FW_NORMAL);
    s[SYSTEM_FONT + 1] = MakeStockFont("System", 16, FW_BOLD);
    s[DEVICE_DEFAULT_FONT + 1] = MakeStockFont("System", 16, FW_BOLD);
    auto pal = std::make_shared<PaletteData>();
    // The twenty static colours.
    static const BYTE kStatic[20][3] = {{0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},
                                        {0, 0, 128},     {128, 0, 128},   {0, 128, 128},   {192, 192, 192},
                                        {192, 220, 192}, {166, 202, 240}, {255, 251, 240}, {160, 160, 164},
                                        {128, 128, 128}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
                                        {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    for (const auto& c : kStatic) pal->entries.push_back(PALETTEENTRY{c[0], c[1], c[2], 0});
    s[DEFAULT_PALETTE + 1] = pal;
    s[SYSTEM_FIXED_FONT + 1] = MakeStockFont("Courier New", 16, FW_NORMAL);
    // The bitmap a new memory context starts with: one white monochrome pixel.
    auto bm = std::make_shared<BitmapData>();
    bm->bitsPixel = 1;
    bm->image = QImage(1, 1, QImage::Format_RGB32);
    bm->image.fill(0xFFFFFFFFu);
    s[DEFAULT_BITMAP + 1] = bm;
    return t;
  }();
  return *table;
}

}  // namespace

// Returns null for 0, for an unfilled stock slot and for a handle that was deleted or never made.
// The returned pointer shares ownership, so the caller may go on using the record after the lock
// is gone, even if another thread deletes the handle.
std::shared_ptr<GdiObjectData> GdiLookup(HGDIOBJ h) {
  HandleTable& t = Table();
  if (h == 0) return nullptr;
  if (h <= kStockCount) return t.stock[h];
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.objects.find(h);
  return it == t.objects.end() ? nullptr : it->second;
}

// Takes shared ownership of the record and returns its handle, or 0 for a null record, so a create
// function can pass its result straight through.
HGDIOBJ GdiAddObject(std::shared_ptr<GdiObjectData> object) {
  if (!object) return 0;
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  HGDIOBJ h = t.next++;
  // When the 32-bit counter runs over, numbering restarts above the stock range, so that neither 0
  // nor a stock handle is given out.
  if (t.next == 0) t.next = kFirstMadeHandle;
  t.objects[h] = std::move(object);
  return h;
}

// Counts made objects that are still in the table; stock objects are not included.
std::size_t GdiLiveObjectCount() {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.objects.size();
}

// A COLORREF has red in its low byte, while a 32-bit pixel has blue there, so the channels are
// swapped and the alpha byte is set to opaque. RGB(128, 0, 64) is 0x00400080 and becomes
// 0xFF800040. Flag bits in the top byte of the COLORREF are dropped.
std::uint32_t ColorToPixel(COLORREF c) {
  return 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
         (static_cast<std::uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

// The reverse of ColorToPixel; the alpha byte is discarded.
COLORREF PixelToColor(std::uint32_t pixel) { return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF); }

// An unknown style gives handle 0, but a negative width is accepted and stored as 0.
HPEN CreatePen(int style, int width, COLORREF color) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME) return 0;
  return GdiAddObject(MakePen(style, std::max(width, 0), color));
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
  if (lp == nullptr) return 0;
  return CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF color) { return GdiAddObject(MakeBrush(BS_SOLID, color)); }

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return 0;
  auto b = MakeBrush(BS_HATCHED, color);
  b->hatch = hatch;
  b->pattern = QImage(8, 8, QImage::Format_RGB32);
  b->pattern.fill(0xFFFFFFFFu);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      bool on = false;
      switch (hatch) {
        case HS_HORIZONTAL: on = y == 7; break;
        case HS_VERTICAL: on = x == 7; break;
        // With y counted downwards, x == y runs from top left to bottom right, and x == 7 - y from
        // bottom left to top right.
        case HS_FDIAGONAL: on = x == y; break;
        case HS_BDIAGONAL: on = x == 7 - y; break;
        case HS_CROSS: on = x == 7 || y == 7; break;
        default: on = x == y || x == 7 - y; break;
      }
      if (on) b->pattern.setPixel(x, y, ColorToPixel(color));
    }
  }
  return GdiAddObject(b);
}

// Refuses a handle that is not a bitmap, and a bitmap of zero width or height, whose image is
// null.
HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  auto bm = GdiLookupAs<BitmapData>(bitmap, GdiKind::Bitmap);
  if (!bm || bm->image.isNull()) return 0;
  auto b = MakeBrush(BS_PATTERN, 0);
  // The brush keeps its own copy: the bitmap may be deleted while the brush lives.
  b->pattern = bm->image.copy();
  return GdiAddObject(b);
}

// The meaning of lbHatch depends on the style: a hatch number for BS_HATCHED, a bitmap handle for
// BS_PATTERN, and ignored otherwise.
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (lb == nullptr) return 0;
  switch (lb->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(lb->lbColor);
    case BS_NULL: return GdiAddObject(MakeBrush(BS_NULL, 0));
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    case BS_PATTERN: return CreatePatternBrush(static_cast<HBITMAP>(lb->lbHatch));
    default: return 0;
  }
}

HFONT CreateFontIndirect(const LOGFONT* lf) {
  if (lf == nullptr) return 0;
  auto f = std::make_shared<FontData>();
  f->logFont = *lf;
  // The caller's face name may fill all 32 bytes with no terminator, so the last byte is forced to
  // zero before the name is read as a string.
  f->logFont.lfFaceName[LF_FACESIZE - 1] = '\0';
  return GdiAddObject(f);
}

// Packs the arguments into a LOGFONT, narrowing the DWORD ones to their low byte. A null face
// leaves the name empty.
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                 DWORD quality, DWORD pitchAndFamily, const char* face) {
  LOGFONT lf;
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  if (face != nullptr) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirect(&lf);
}

// Makes a bitmap of one plane with 1 or 32 bits per pixel; both are held as a 32-bit image, and
// bitsPixel remembers the asked depth. A zero width or height still gives a valid handle, with a
// null image. When `bits` is given, it must hold `height` full rows, top row first.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (width < 0 || height < 0 || planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) return 0;
  // The product is taken in 64 bits, because two large int sizes would overflow. The limit is 2^28
  // pixels: 16384 x 16384 is just accepted.
  if (static_cast<long long>(width) * height > (1LL << 28)) return 0;
  auto bm = std::make_shared<BitmapData>();
  bm->bitsPixel = static_cast<int>(bitsPerPixel);
  if (width > 0 && height > 0) {
    bm->image = QImage(width, height, QImage::Format_RGB32);
    if (bm->image.isNull()) return 0;
    // Without source bits a monochrome bitmap starts white and a colour one black.
    bm->image.fill(bitsPerPixel == 1 ? 0xFFFFFFFFu : 0xFF000000u);
    if (bits != nullptr) {
      const auto* src = static_cast<const BYTE*>(bits);
      if (bitsPerPixel == 1) {
        // Monochrome source rows are padded to whole 16-bit words: a width of 16 takes 2 bytes and
        // a width of 17 takes 4.
        const int rowBytes = ((width + 15) / 16) * 2;
        for (int y = 0; y < height; ++y) {
          auto* row = reinterpret_cast<std::uint32_t*>(bm->image.scanLine(y));
          for (int x = 0; x < width; ++x) {
            // The highest bit of a byte is its leftmost pixel, and a set bit is white. For x = 10
            // the bit is in byte 1 of the row, shifted down by 5.
            bool white = (src[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
            row[x] = white ? 0xFFFFFFFFu : 0xFF000000u;
          }
        }
      } else {
        for (int y = 0; y < height; ++y) {
          auto* row = reinterpret_cast<std::uint32_t*>(bm->image.scanLine(y));
          std::memcpy(row, src + static_cast<std::size_t>(y) * width * 4, static_cast<std::size_t>(width) * 4);
          // Format_RGB32 expects an alpha byte of 0xFF, while the caller's fourth byte may hold
          // anything.
          for (int x = 0; x < width; ++x) row[x] |= 0xFF000000u;
        }
      }
    }
  }
  return GdiAddObject(bm);
}

// Converts to the one pixel format used for bitmaps here, so that code which writes rows as 32-bit
// values can rely on it.
HBITMAP CreateBitmapFromImage(const QImage& image) {
  if (image.isNull()) return 0;
  auto bm = std::make_shared<BitmapData>();
  bm->image = image.convertToFormat(QImage::Format_RGB32);
  return GdiAddObject(bm);
}

// Corners may come in either order. Right and bottom are exclusive: left 2 and right 5 cover
// columns 2 to 4. A rectangle with no area still yields a valid handle, to an empty region that
// can serve as a destination for CombineRgn.
HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto r = std::make_shared<RegionData>();
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  if (right > left && bottom > top) r->region = QRegion(left, top, right - left, bottom - top);
  return GdiAddObject(r);
}

HRGN CreateRectRgnIndirect(const RECT* r) {
  if (r == nullptr) return 0;
  return CreateRectRgn(r->left, r->top, r->right, r->bottom);
}

// Accepts 1 to 256 entries; palPalEntry must really hold palNumEntries of them, since they are
// copied from there.
HPALETTE CreatePalette(const LOGPALETTE* lp) {
  if (lp == nullptr || lp->palNumEntries == 0 || lp->palNumEntries > 256) return 0;
  auto p = std::make_shared<PaletteData>();
  p->entries.assign(lp->palPalEntry, lp->palPalEntry + lp->palNumEntries);
  return GdiAddObject(p);
}

// Removes the handle from the table; the record itself goes when its last holder lets go. Stock
// handles report success with nothing removed, 0 and unknown handles report FALSE, and so does a
// second deletion of the same handle.
BOOL DeleteObject(HGDIOBJ h) {
  if (h == 0 || h <= kStockCount) return h != 0;  // stock objects are never deleted
  HandleTable& t = Table();
  // Declared before the inner block so that it outlives the lock: if this was the last reference,
  // the record's destructor runs without holding up other threads.
  std::shared_ptr<GdiObjectData> doomed;  // released outside the lock
  {
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.objects.find(h);
    if (it == t.objects.end()) return FALSE;
    doomed = std::move(it->second);
    t.objects.erase(it);
  }
  return TRUE;
}

// The range check keeps the index inside the array; the slot check turns the unused index 9 into
// 0.
HGDIOBJ GetStockObject(int index) {
  if (index < 0 || static_cast<HGDIOBJ>(index) + 1 > kStockCount) return 0;
  HGDIOBJ h = static_cast<HGDIOBJ>(index) + 1;
  return Table().stock[h] ? h : 0;
}

DWORD GetObjectType(HGDIOBJ h) {
  auto p = GdiLookup(h);
  if (!p) return 0;
  switch (p->kind) {
    case GdiKind::Pen: return OBJ_PEN;
    case GdiKind::Brush: return OBJ_BRUSH;
    case GdiKind::Font: return OBJ_FONT;
    case GdiKind::Bitmap: return OBJ_BITMAP;
    case GdiKind::Region: return OBJ_REGION;
    case GdiKind::Palette: return OBJ_PAL;
  }
  return 0;
}

// Returns the number of bytes written, or 0 on failure. A buffer smaller than the record is
// refused rather than partly filled. Each record is built in a local and copied bytewise, so `out`
// needs no particular alignment.
int GetObject(HGDIOBJ h, int size, void* out) {
  auto p = GdiLookup(h);
  if (!p || out == nullptr || size <= 0) return 0;
  switch (p->kind) {
    case GdiKind::Pen: {
      if (size < static_cast<int>(sizeof(LOGPEN))) return 0;
      auto* pen = static_cast<PenData*>(p.get());
      LOGPEN lp;
      lp.lopnStyle = static_cast<UINT>(pen->style);
      lp.lopnWidth.x = pen->width;
      lp.lopnColor = pen->color;
      std::memcpy(out, &lp, sizeof lp);
      return sizeof lp;
    }
    case GdiKind::Brush: {
      if (size < static_cast<int>(sizeof(LOGBRUSH))) return 0;
      auto* brush = static_cast<BrushData*>(p.get());
      LOGBRUSH lb;
      lb.lbStyle = brush->style;
      lb.lbColor = brush->color;
      lb.lbHatch = brush->hatch;
      std::memcpy(out, &lb, sizeof lb);
      return sizeof lb;
    }
    case GdiKind::Font: {
      if (size < static_cast<int>(sizeof(LOGFONT))) return 0;
      std::memcpy(out, &static_cast<FontData*>(p.get())->logFont, sizeof(LOGFONT));
      return sizeof(LOGFONT);
    }
    case GdiKind::Bitmap: {
      if (size < static_cast<int>(sizeof(BITMAP))) return 0;
      auto* bm = static_cast<BitmapData*>(p.get());
      BITMAP b;
      b.bmWidth = bm->image.width();
      b.bmHeight = bm->image.height();
      b.bmBitsPixel = static_cast<WORD>(bm->bitsPixel);
      // Reports the row size for the asked depth, not for the 32-bit image behind it: a monochrome
      // bitmap 1 pixel wide has 2 bytes per row, a colour one has 4.
      b.bmWidthBytes = bm->bitsPixel == 1 ? ((b.bmWidth + 15) / 16) * 2 : b.bmWidth * 4;
      std::memcpy(out, &b, sizeof b);
      return sizeof b;
    }
    // For a palette the result is just its entry count, as a 16-bit value; the entries come from
    // GetPaletteEntries.
    case GdiKind::Palette: {
      if (size < 2) return 0;
      WORD n = static_cast<WORD>(static_cast<PaletteData*>(p.get())->entries.size());
      std::memcpy(out, &n, 2);
      return 2;
    }
    case GdiKind::Region: return 0;
  }
  return 0;
}

// The pointer leads into the bitmap's record and does not keep it alive, so it must not be used
// after the bitmap is deleted. A zero-sized bitmap gives a pointer to a null image, not a null
// pointer.
QImage* BitmapImage(HBITMAP h) {
  auto bm = GdiLookupAs<BitmapData>(h, GdiKind::Bitmap);
  return bm ? &bm->image : nullptr;
}

// ---- regions ----

int RegionComplexity(const QRegion& r) {
  if (r.isEmpty()) return NULLREGION;
  return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// The destination must already be a region. It may be the same as `a` or `b`, because each result
// is computed in full before it is assigned. On an error the destination is left unchanged.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  auto d = GdiLookupAs<RegionData>(dst, GdiKind::Region);
  auto ra = GdiLookupAs<RegionData>(a, GdiKind::Region);
  if (!d || !ra) return RGN_ERROR;
  // Copying uses `a` alone, so it is handled before `b` is looked up, and `b` may be 0.
  if (mode == RGN_COPY) {
    d->region = ra->region;
    return RegionComplexity(d->region);
  }
  auto rb = GdiLookupAs<RegionData>(b, GdiKind::Region);
  if (!rb) return RGN_ERROR;
  switch (mode) {
    case RGN_AND: d->region = ra->region.intersected(rb->region); break;
    case RGN_OR: d->region = ra->region.united(rb->region); break;
    case RGN_XOR: d->region = ra->region.xored(rb->region); break;
    case RGN_DIFF: d->region = ra->region.subtracted(rb->region); break;
    default: return RGN_ERROR;
  }
  return RegionComplexity(d->region);
}

// Follows the corner rules of CreateRectRgn, but must assign an empty region explicitly, since the
// old contents would otherwise remain.
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
  auto d = GdiLookupAs<RegionData>(rgn, GdiKind::Region);
  if (!d) return FALSE;
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  d->region = (right > left && bottom > top) ? QRegion(left, top, right - left, bottom - top) : QRegion();
  return TRUE;
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
  auto d = GdiLookupAs<RegionData>(rgn, GdiKind::Region);
  if (!d) return RGN_ERROR;
  d->region.translate(dx, dy);
  return RegionComplexity(d->region);
}

int GetRgnBox(HRGN rgn, RECT* box) {
  auto d = GdiLookupAs<RegionData>(rgn, GdiKind::Region);
  if (!d || box == nullptr) return RGN_ERROR;
  QRect b = d->region.boundingRect();
  if (d->region.isEmpty()) {
    *box = RECT{};
  } else {
    *box = RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
  }
  return RegionComplexity(d->region);
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
  auto d = GdiLookupAs<RegionData>(rgn, GdiKind::Region);
  return d && d->region.contains(QPoint(x, y));
}

// True when the rectangle overlaps the region at all, not only when it lies inside. Unlike in
// CreateRectRgn, reversed corners are not exchanged but give FALSE.
BOOL RectInRegion(HRGN rgn, const RECT* r) {
  auto d = GdiLookupAs<RegionData>(rgn, GdiKind::Region);
  if (!d || r == nullptr || r->right <= r->left || r->bottom <= r->top) return FALSE;
  return d->region.intersects(QRect(r->left, r->top, r->right - r->left, r->bottom - r->top));
}

// Compares the areas covered, not the handles; an invalid handle is equal to nothing, not even to
// itself.
BOOL EqualRgn(HRGN a, HRGN b) {
  auto ra = GdiLookupAs<RegionData>(a, GdiKind::Region);
  auto rb = GdiLookupAs<RegionData>(b, GdiKind::Region);
  return ra && rb && ra->region == rb->region;
}

// Gives the region as rectangles that do not overlap, with exclusive right and bottom edges; an
// empty region and an invalid handle both give an empty list.
std::vector<RECT> RegionRects(HRGN rgn) {
  std::vector<RECT> out;
  auto d = GdiLookupAs<RegionData>(rgn, GdiKind::Region);
  if (!d) return out;
  for (const QRect& q : d->region) out.push_back(RECT{q.left(), q.top(), q.left() + q.width(), q.top() + q.height()});
  return out;
}

// ---- palettes ----

UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* out) {
  auto p = GdiLookupAs<PaletteData>(pal, GdiKind::Palette);
  if (!p) return 0;
  const UINT n = static_cast<UINT>(p->entries.size());
  if (out == nullptr) return n;
  if (start >= n) return 0;
  count = std::min(count, n - start);
  std::copy_n(p->entries.begin() + start, count, out);
  return count;
}

UINT SetPaletteEntries(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY* in) {
  auto p = GdiLookupAs<PaletteData>(pal, GdiKind::Palette);
  // The stock palette is shared by all its users, so it is refused here and keeps its colours.
  if (!p || in == nullptr || GetStockObject(DEFAULT_PALETTE) == pal) return 0;
  const UINT n = static_cast<UINT>(p->entries.size());
  if (start >= n) return 0;
  count = std::min(count, n - start);
  std::copy_n(in, count, p->entries.begin() + start);
  return count;
}

// Finds the entry with the smallest squared distance in RGB. The strict comparison lets the lowest
// index win a tie. In the default palette RGB(130, 120, 128) gives index 12, grey (128, 128, 128),
// at 4 + 64 + 0 = 68. Failure returns CLR_INVALID, which must be tested before the result is used
// as an index.
UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF c) {
  auto p = GdiLookupAs<PaletteData>(pal, GdiKind::Palette);
  if (!p || p->entries.empty()) return CLR_INVALID;
  UINT best = 0;
  long bestDist = -1;
  for (UINT i = 0; i < p->entries.size(); ++i) {
    const auto& e = p->entries[i];
    long dr = e.peRed - GetRValue(c), dg = e.peGreen - GetGValue(c), db = e.peBlue - GetBValue(c);
    long d = dr * dr + dg * dg + db * db;
    if (bestDist < 0 || d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  return best;
}

// ---- the object classes ----

namespace {
// `attached` points to wrappers owned elsewhere, which remove themselves on detaching; `borrowed`
// owns the wrappers FromHandle makes for handles that have none.
struct WrapperMaps {
  std::mutex mutex;
  std::unordered_map<HGDIOBJ, CGdiObject*> attached;
  std::unordered_map<HGDIOBJ, std::unique_ptr<CGdiObject>> borrowed;
};
WrapperMaps& Wrappers() {
  static WrapperMaps* maps = new WrapperMaps;
  return *maps;
}
void RegisterWrapper(HGDIOBJ h, CGdiObject* w) {
  if (h == 0) return;
  std::lock_guard<std::mutex> lock(Wrappers().mutex);
  Wrappers().attached[h] = w;
}
// The entry is erased only if it still names this wrapper: if a second wrapper has attached the
// same handle since, its registration must survive the first one's departure.
void UnregisterWrapper(HGDIOBJ h, CGdiObject* w) {
  if (h == 0) return;
  std::lock_guard<std::mutex> lock(Wrappers().mutex);
  auto it = Wrappers().attached.find(h);
  if (it != Wrappers().attached.end() && it->second == w) Wrappers().attached.erase(it);
}
}  // namespace

// Makes a wrapper of the class that fits the object's kind, or a plain CGdiObject if the handle is
// unknown.
struct GdiWrapperFactory {
  static std::unique_ptr<CGdiObject> Make(HGDIOBJ h) {
    std::unique_ptr<CGdiObject> w;
    switch (GetObjectType(h)) {
      case OBJ_PEN: w = std::make_unique<CPen>(); break;
      case OBJ_BRUSH: w = std::make_unique<CBrush>(); break;
      case OBJ_FONT: w = std::make_unique<CFont>(); break;
      case OBJ_BITMAP: w = std::make_unique<CBitmap>(); break;
      case OBJ_REGION: w = std::make_unique<CRgn>(); break;
      case OBJ_PAL: w = std::make_unique<CPalette>(); break;
      default: w = std::make_unique<CGdiObject>(); break;
    }
    // The members are set directly instead of through Attach, which would take ownership and lock
    // the wrapper mutex that FromHandle already holds, causing a deadlock.
    w->m_hObject = h;
    w->owns_ = false;
    return w;
  }
};

// Wrappers of stock or borrowed handles leave the object alone; only an owned one is deleted.
CGdiObject::~CGdiObject() {
  if (owns_ && m_hObject != 0) DeleteObject();
}

// The common end of the Create and Load methods. If the wrapper already holds an object, that one
// stays and the newly made one is deleted, since nobody else would know its handle.
BOOL CGdiObject::AttachMade(HGDIOBJ h) {
  if (Attach(h)) return TRUE;
  if (h != 0) ::DeleteObject(h);
  return FALSE;
}

BOOL CGdiObject::Attach(HGDIOBJ h) {
  if (m_hObject != 0 || h == 0) return FALSE;
  m_hObject = h;
  owns_ = true;
  RegisterWrapper(h, this);
  return TRUE;
}

// Gives the handle up without deleting the object, so the caller becomes responsible for it.
// Detaching an empty wrapper returns 0.
HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  UnregisterWrapper(h, this);
  m_hObject = 0;
  return h;
}

// Detaching first empties the wrapper and its map entry, so that FromHandle no longer finds it and
// the destructor does not delete again. Ownership is not consulted: a borrowed object is deleted
// too.
BOOL CGdiObject::DeleteObject() {
  if (m_hObject == 0) return FALSE;
  HGDIOBJ h = Detach();
  return ::DeleteObject(h);
}

int CGdiObject::GetObject(int size, void* out) const { return ::GetObject(m_hObject, size, out); }

UINT CGdiObject::GetObjectType() const { return ::GetObjectType(m_hObject); }

// The wrapper is not registered, because several may hold the same stock handle at once;
// FromHandle gives a borrowed wrapper for it instead.
BOOL CGdiObject::CreateStockObject(int index) {
  HGDIOBJ h = GetStockObject(index);
  if (h == 0 || m_hObject != 0) return FALSE;
  m_hObject = h;
  owns_ = false;
  return TRUE;
}

// Prefers the wrapper that attached the handle; otherwise it makes a borrowed one and keeps it, so
// repeated calls return the same pointer. The caller must not delete the result. The table mutex
// is taken inside this lock, so code holding the table mutex must not call here.
CGdiObject* CGdiObject::FromHandle(HGDIOBJ h) {
  if (h == 0) return nullptr;
  WrapperMaps& m = Wrappers();
  std::lock_guard<std::mutex> lock(m.mutex);
  auto it = m.attached.find(h);
  if (it != m.attached.end()) return it->second;
  auto& slot = m.borrowed[h];
  if (!slot) slot = GdiWrapperFactory::Make(h);
  return slot.get();
}

BOOL CPen::CreatePen(int style, int width, COLORREF color) { return AttachMade(::CreatePen(style, width, color)); }
BOOL CPen::CreatePenIndirect(const LOGPEN* lp) { return AttachMade(::CreatePenIndirect(lp)); }

BOOL CBrush::CreateSolidBrush(COLORREF color) { return AttachMade(::CreateSolidBrush(color)); }
BOOL CBrush::CreateHatchBrush(int hatch, COLORREF color) { return AttachMade(::CreateHatchBrush(hatch, color)); }
BOOL CBrush::CreatePatternBrush(CBitmap* pattern) {
  return pattern != nullptr && AttachMade(::CreatePatternBrush(pattern->m_hObject));
}
BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* lb) { return AttachMade(::CreateBrushIndirect(lb)); }

BOOL CFont::CreateFontIndirect(const LOGFONT* lf) { return AttachMade(::CreateFontIndirect(lf)); }
BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, const char* face) {
  return AttachMade(::CreateFont(height, width, escapement, orientation, weight, italic, underline, strikeOut,
                             charSet, outPrecision, clipPrecision, quality, pitchAndFamily, face));
}

BOOL CBitmap::LoadBitmap(UINT resourceId) { return AttachMade(::LoadBitmap(resourceId)); }
BOOL CBitmap::LoadBitmap(const char* resourceName) { return AttachMade(::LoadBitmap(resourceName)); }
BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  return AttachMade(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
}

// An empty wrapper gives a size of 0 x 0, the same as a zero-sized bitmap.
SIZE CBitmap::GetSize() const {
  BITMAP bm;
  if (GetBitmap(&bm) == 0) return SIZE{};
  return SIZE{bm.bmWidth, bm.bmHeight};
}

BOOL CRgn::CreateRectRgn(int left, int top, int right, int bottom) {
  return AttachMade(::CreateRectRgn(left, top, right, bottom));
}
BOOL CRgn::CreateRectRgnIndirect(const RECT* r) { return AttachMade(::CreateRectRgnIndirect(r)); }
void CRgn::SetRectRgn(int left, int top, int right, int bottom) { ::SetRectRgn(m_hObject, left, top, right, bottom); }
// The wrapper must already hold a region, which receives the result. A null operand becomes handle
// 0, which is an error except for `b` with RGN_COPY.
int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode) {
  return ::CombineRgn(m_hObject, a ? a->m_hObject : 0, b ? b->m_hObject : 0, mode);
}
int CRgn::OffsetRgn(int dx, int dy) { return ::OffsetRgn(m_hObject, dx, dy); }
int CRgn::GetRgnBox(RECT* box) const { return ::GetRgnBox(m_hObject, box); }
BOOL CRgn::PtInRegion(int x, int y) const { return ::PtInRegion(m_hObject, x, y); }
BOOL CRgn::RectInRegion(const RECT* r) const { return ::RectInRegion(m_hObject, r); }
BOOL CRgn::EqualRgn(const CRgn* other) const { return other != nullptr && ::EqualRgn(m_hObject, other->m_hObject); }

BOOL CPalette::CreatePalette(const LOGPALETTE* lp) { return AttachMade(::CreatePalette(lp)); }
UINT CPalette::GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* out) const {
  return ::GetPaletteEntries(m_hObject, start, count, out);
}
UINT CPalette::SetPaletteEntries(UINT start, UINT count, const PALETTEENTRY* in) {
  return ::SetPaletteEntries(m_hObject, start, count, in);
}
UINT CPalette::GetNearestPaletteIndex(COLORREF c) const { return ::GetNearestPaletteIndex(m_hObject, c); }
// Relies on GetObject writing a 16-bit count for palettes; an empty wrapper counts as 0 entries.
int CPalette::GetEntryCount() const {
  WORD n = 0;
  return GetObject(sizeof n, &n) ? n : 0;
}
