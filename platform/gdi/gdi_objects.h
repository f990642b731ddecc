// Drawing objects: pens, brushes, fonts, device bitmaps, regions and palettes, known by handle, and
// the object classes over them. A handle stays valid until DeleteObject; a device context that still
// has a deleted object selected keeps drawing with it, so deleting in the wrong order cannot crash.
#pragma once

#include <QImage>
#include <QRegion>
#include <map>
#include <memory>
#include <vector>

#include "platform/gdi/gdi_defs.h"

// ---- the objects behind the handles ----

enum class GdiKind { Pen, Brush, Font, Bitmap, Region, Palette };

struct GdiObjectData {
  explicit GdiObjectData(GdiKind k) : kind(k) {}
  virtual ~GdiObjectData() = default;
  GdiKind kind;
};

struct PenData : GdiObjectData {
  PenData() : GdiObjectData(GdiKind::Pen) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

struct BrushData : GdiObjectData {
  BrushData() : GdiObjectData(GdiKind::Brush) {}
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  QImage pattern;  // BS_PATTERN and BS_HATCHED: the tile, RGB32
};

struct ResolvedFont;
struct FontData : GdiObjectData {
  FontData() : GdiObjectData(GdiKind::Font) {}
  LOGFONT logFont;
  std::map<int, std::shared_ptr<ResolvedFont>> resolved;  // by device height (see fonts.h)
};

struct BitmapData : GdiObjectData {
  BitmapData() : GdiObjectData(GdiKind::Bitmap) {}
  QImage image;  // RGB32; a null image for a bitmap without pixels
  int bitsPixel = 32;  // as created (1 for monochrome bitmaps, which are kept as black and white)
};

struct RegionData : GdiObjectData {
  RegionData() : GdiObjectData(GdiKind::Region) {}
  QRegion region;
};

struct PaletteData : GdiObjectData {
  PaletteData() : GdiObjectData(GdiKind::Palette) {}
  std::vector<PALETTEENTRY> entries;
};

// The object of a handle, or null when the handle is 0, stale or of another kind.
std::shared_ptr<GdiObjectData> GdiLookup(HGDIOBJ h);
template <class T>
std::shared_ptr<T> GdiLookupAs(HGDIOBJ h, GdiKind kind) {
  auto p = GdiLookup(h);
  if (!p || p->kind != kind) return nullptr;
  return std::static_pointer_cast<T>(p);
}
HGDIOBJ GdiAddObject(std::shared_ptr<GdiObjectData> object);
// Number of live objects made by the program (stock objects not counted); for tests.
std::size_t GdiLiveObjectCount();

// Converts a colour to the RGB32 pixel value of a device surface (alpha byte 0xFF). Palette-relative
// colours are taken as their RGB part.
std::uint32_t ColorToPixel(COLORREF c);
COLORREF PixelToColor(std::uint32_t pixel);

// ---- handle functions ----

HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* lp);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bitmap);
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);
HFONT CreateFontIndirect(const LOGFONT* lf);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                 DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, const char* face);
// A bitmap of the given size; bits (rows of planes x bitsPerPixel bits, each row padded to 16 bits)
// may be null. 1 and 32 bits per pixel are kept; other depths are refused.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP CreateBitmapFromImage(const QImage& image);  // converted to RGB32
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreateRectRgnIndirect(const RECT* r);
HPALETTE CreatePalette(const LOGPALETTE* lp);
BOOL DeleteObject(HGDIOBJ h);
HGDIOBJ GetStockObject(int index);
DWORD GetObjectType(HGDIOBJ h);
// Fills BITMAP, LOGPEN, LOGBRUSH, LOGFONT or a WORD entry count (palette); returns bytes written.
int GetObject(HGDIOBJ h, int size, void* out);
// The pixels of a bitmap object, or null; for code of this layer and its tests.
QImage* BitmapImage(HBITMAP h);

// Regions, in whatever coordinates the caller uses.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
int OffsetRgn(HRGN rgn, int dx, int dy);
int GetRgnBox(HRGN rgn, RECT* box);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT* r);
BOOL EqualRgn(HRGN a, HRGN b);
// The region's rectangles (non-overlapping, in bands from top to bottom).
std::vector<RECT> RegionRects(HRGN rgn);
int RegionComplexity(const QRegion& r);

// Palettes: on the true-colour surfaces of this program selecting and realizing change nothing.
UINT GetPaletteEntries(HPALETTE pal, UINT start, UINT count, PALETTEENTRY* out);
UINT SetPaletteEntries(HPALETTE pal, UINT start, UINT count, const PALETTEENTRY* in);
UINT GetNearestPaletteIndex(HPALETTE pal, COLORREF c);

// ---- the object classes ----

class CGdiObject {
 public:
  CGdiObject() = default;
  virtual ~CGdiObject();
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  HGDIOBJ m_hObject = 0;

  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  operator HGDIOBJ() const { return m_hObject; }
  // Attaches a handle (which this object then owns and deletes); fails when one is attached.
  BOOL Attach(HGDIOBJ h);
  HGDIOBJ Detach();
  BOOL DeleteObject();
  int GetObject(int size, void* out) const;
  UINT GetObjectType() const;
  BOOL CreateStockObject(int index);
  BOOL UnrealizeObject() { return m_hObject != 0; }

  // The object for a handle: the one it is attached to, else a lasting wrapper of the right class
  // that does not own the handle. Null for 0.
  static CGdiObject* FromHandle(HGDIOBJ h);

 protected:
  // Attaches an object just made for this one; when one is attached already (or h is 0) the
  // new object is deleted again and the result is FALSE.
  BOOL AttachMade(HGDIOBJ h);
  bool owns_ = true;
  friend struct GdiWrapperFactory;
};

class CPen : public CGdiObject {
 public:
  CPen() = default;
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  BOOL CreatePen(int style, int width, COLORREF color);
  BOOL CreatePenIndirect(const LOGPEN* lp);
  int GetLogPen(LOGPEN* lp) const { return GetObject(sizeof(LOGPEN), lp); }
  static CPen* FromHandle(HPEN h) { return static_cast<CPen*>(CGdiObject::FromHandle(h)); }
};

class CBrush : public CGdiObject {
 public:
  CBrush() = default;
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  CBrush(int hatch, COLORREF color) { CreateHatchBrush(hatch, color); }
  explicit CBrush(class CBitmap* pattern) { CreatePatternBrush(pattern); }
  BOOL CreateSolidBrush(COLORREF color);
  BOOL CreateHatchBrush(int hatch, COLORREF color);
  BOOL CreatePatternBrush(class CBitmap* pattern);
  BOOL CreateBrushIndirect(const LOGBRUSH* lb);
  BOOL CreateStockObject(int index) { return CGdiObject::CreateStockObject(index); }
  int GetLogBrush(LOGBRUSH* lb) const { return GetObject(sizeof(LOGBRUSH), lb); }
  static CBrush* FromHandle(HBRUSH h) { return static_cast<CBrush*>(CGdiObject::FromHandle(h)); }
};

class CFont : public CGdiObject {
 public:
  BOOL CreateFontIndirect(const LOGFONT* lf);
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                  BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                  BYTE quality, BYTE pitchAndFamily, const char* face);
  int GetLogFont(LOGFONT* lf) const { return GetObject(sizeof(LOGFONT), lf); }
  static CFont* FromHandle(HFONT h) { return static_cast<CFont*>(CGdiObject::FromHandle(h)); }
};

class CDC;

class CBitmap : public CGdiObject {
 public:
  // From the program's resources (resources.h): by number, or by name.
  BOOL LoadBitmap(UINT resourceId);
  BOOL LoadBitmap(const char* resourceName);
  BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  BOOL CreateDiscardableBitmap(CDC* dc, int width, int height) { return CreateCompatibleBitmap(dc, width, height); }
  int GetBitmap(BITMAP* bm) const { return GetObject(sizeof(BITMAP), bm); }
  // The size as GetBitmap reports it; (0, 0) without a bitmap.
  SIZE GetSize() const;
  static CBitmap* FromHandle(HBITMAP h) { return static_cast<CBitmap*>(CGdiObject::FromHandle(h)); }
};

class CRgn : public CGdiObject {
 public:
  BOOL CreateRectRgn(int left, int top, int right, int bottom);
  BOOL CreateRectRgnIndirect(const RECT* r);
  void SetRectRgn(int left, int top, int right, int bottom);
  void SetRectRgn(const RECT* r) { SetRectRgn(r->left, r->top, r->right, r->bottom); }
  int CombineRgn(const CRgn* a, const CRgn* b, int mode);
  int CopyRgn(const CRgn* src) { return CombineRgn(src, nullptr, RGN_COPY); }
  int OffsetRgn(int dx, int dy);
  int GetRgnBox(RECT* box) const;
  BOOL PtInRegion(int x, int y) const;
  BOOL PtInRegion(POINT p) const { return PtInRegion(p.x, p.y); }
  BOOL RectInRegion(const RECT* r) const;
  BOOL EqualRgn(const CRgn* other) const;
  static CRgn* FromHandle(HRGN h) { return static_cast<CRgn*>(CGdiObject::FromHandle(h)); }
};

class CPalette : public CGdiObject {
 public:
  BOOL CreatePalette(const LOGPALETTE* lp);
  UINT GetPaletteEntries(UINT start, UINT count, PALETTEENTRY* out) const;
  UINT SetPaletteEntries(UINT start, UINT count, const PALETTEENTRY* in);
  UINT GetNearestPaletteIndex(COLORREF c) const;
  int GetEntryCount() const;
  BOOL AnimatePalette(UINT start, UINT count, const PALETTEENTRY* in) { return SetPaletteEntries(start, count, in) != 0; }
  static CPalette* FromHandle(HPALETTE h) { return static_cast<CPalette*>(CGdiObject::FromHandle(h)); }
};
