// The device context: draws into an RGB32 image that stands for a window's part of the screen, a
// device bitmap (memory contexts) or a printer page, with the Windows pixel rules: a line leaves out
// its last pixel, a rectangle's right and bottom edges are exclusive, and every binary and ternary
// raster operation is applied exactly, so that a figure drawn twice in an inverting mode restores
// every pixel. QPainter serves only for text and smooth scaling.
#pragma once

#include <QImage>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/gdi_defs.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/gdi/geometry.h"

namespace raster {
class Surface;
struct Fill;
}  // namespace raster

// What a device context stands for; GetDeviceCaps answers by it.
enum class DeviceKind { Display, Memory, Printer };

// The display's size and resolution as GetDeviceCaps reports them for display and memory contexts.
// The window layer sets them from the real screen; tests may set their own.
struct DisplayMetrics {
  int width = 1280;
  int height = 1024;
  int logPixelsX = 96;
  int logPixelsY = 96;
};
void SetDisplayMetrics(const DisplayMetrics& m);
DisplayMetrics GetDisplayMetrics();

class CDC {
 public:
  // A context with no surface yet: CreateCompatibleDC or AttachImage give it one.
  CDC();
  // A context over an image it does not own (the image must outlive it or be detached first).
  explicit CDC(QImage* image, DeviceKind kind = DeviceKind::Display);
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  // The handle of the context is the object itself.
  HDC m_hDC = this;
  HDC GetSafeHdc() { return this; }
  static CDC* FromHandle(HDC h) { return h; }

  // ---- the surface, for the window and printing layers ----
  // Draws into `image` (RGB32, not owned). `area` is the part of the image that device coordinate
  // (0, 0) starts at and that drawing is limited to; null for the whole image.
  void AttachImage(QImage* image, const RECT* area = nullptr, DeviceKind kind = DeviceKind::Display);
  void DetachImage();
  // Limits drawing to these rectangles, in device coordinates (the invalid region of a paint); an
  // empty list lets nothing through. The application's own clip region is intersected with it.
  void SetSystemClip(const std::vector<RECT>& deviceRects);
  void SetSystemClipRegion(HRGN deviceRegion);
  void ClearSystemClip();
  // The image drawn into (the selected bitmap's pixels for a memory context), or null.
  QImage* GetImage() const;
  RECT GetDeviceArea() const;  // in image pixels
  DeviceKind GetDeviceKind() const { return kind_; }
  // Printer pages: the resolution GetDeviceCaps reports (the page size is the area's size).
  void SetPrinterResolution(int logPixelsX, int logPixelsY);

  // ---- creation and state ----
  // A memory context like `dc` (or like the display when null), with a 1 x 1 monochrome bitmap
  // selected until the caller selects its own.
  BOOL CreateCompatibleDC(CDC* dc);
  BOOL DeleteDC();
  int SaveDC();
  // Restores a saved state: a positive number as SaveDC returned it, or -1 for the latest.
  BOOL RestoreDC(int saved);

  // ---- objects ----
  // Each returns the object selected before, or null when the new one could not be selected.
  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  CFont* SelectObject(CFont* font);
  CBitmap* SelectObject(CBitmap* bitmap);
  CGdiObject* SelectObject(CGdiObject* object);
  // A region is copied in as the clip region (device coordinates); the result is its complexity.
  int SelectObject(CRgn* region) { return SelectClipRgn(region); }
  HGDIOBJ SelectObject(HGDIOBJ object);
  CGdiObject* SelectStockObject(int index);
  CPen* GetCurrentPen() const;
  CBrush* GetCurrentBrush() const;
  CFont* GetCurrentFont() const;
  CBitmap* GetCurrentBitmap() const;
  CPalette* SelectPalette(CPalette* palette, BOOL forceBackground);
  HPALETTE SelectPalette(HPALETTE palette, BOOL forceBackground);
  UINT RealizePalette() { return 0; }  // true-colour surfaces map nothing

  // ---- attributes ----
  COLORREF SetTextColor(COLORREF c);
  COLORREF GetTextColor() const { return state_.textColor; }
  COLORREF SetBkColor(COLORREF c);
  COLORREF GetBkColor() const { return state_.bkColor; }
  int SetBkMode(int mode);
  int GetBkMode() const { return state_.bkMode; }
  int SetROP2(int mode);
  int GetROP2() const { return state_.rop2; }
  UINT SetTextAlign(UINT align);
  UINT GetTextAlign() const { return state_.textAlign; }
  int SetStretchBltMode(int mode);
  int GetStretchBltMode() const { return state_.stretchMode; }
  int SetPolyFillMode(int mode);
  int GetPolyFillMode() const { return state_.polyFillMode; }
  CPoint SetBrushOrg(int x, int y);
  CPoint SetBrushOrg(POINT p) { return SetBrushOrg(p.x, p.y); }
  CPoint GetBrushOrg() const { return state_.brushOrg; }
  COLORREF GetNearestColor(COLORREF c) const { return c & 0x00FFFFFFu; }

  // ---- mapping ----
  int SetMapMode(int mode);
  int GetMapMode() const { return state_.mapMode; }
  CPoint SetWindowOrg(int x, int y);
  CPoint SetWindowOrg(POINT p) { return SetWindowOrg(p.x, p.y); }
  CPoint GetWindowOrg() const { return state_.windowOrg; }
  CPoint OffsetWindowOrg(int dx, int dy);
  CPoint SetViewportOrg(int x, int y);
  CPoint SetViewportOrg(POINT p) { return SetViewportOrg(p.x, p.y); }
  CPoint GetViewportOrg() const { return state_.viewportOrg; }
  CPoint OffsetViewportOrg(int dx, int dy);
  CSize SetWindowExt(int cx, int cy);
  CSize SetWindowExt(SIZE s) { return SetWindowExt(s.cx, s.cy); }
  CSize GetWindowExt() const { return state_.windowExt; }
  CSize SetViewportExt(int cx, int cy);
  CSize SetViewportExt(SIZE s) { return SetViewportExt(s.cx, s.cy); }
  CSize GetViewportExt() const { return state_.viewportExt; }
  void LPtoDP(POINT* points, int count = 1) const;
  void LPtoDP(RECT* r) const;
  void LPtoDP(SIZE* s) const;
  void DPtoLP(POINT* points, int count = 1) const;
  void DPtoLP(RECT* r) const;
  void DPtoLP(SIZE* s) const;

  int GetDeviceCaps(int index) const;

  // ---- clipping ----
  // Copies the region in (device coordinates) as the clip region; null removes the clip region.
  int SelectClipRgn(CRgn* region);
  int SelectClipRgn(HRGN region);
  int IntersectClipRect(int left, int top, int right, int bottom);  // logical coordinates
  int IntersectClipRect(const RECT* r) { return IntersectClipRect(r->left, r->top, r->right, r->bottom); }
  int ExcludeClipRect(int left, int top, int right, int bottom);
  int ExcludeClipRect(const RECT* r) { return ExcludeClipRect(r->left, r->top, r->right, r->bottom); }
  int OffsetClipRgn(int dx, int dy);
  // The smallest rectangle around what may be drawn, in logical coordinates.
  int GetClipBox(RECT* r) const;
  BOOL PtVisible(int x, int y) const;
  BOOL PtVisible(POINT p) const { return PtVisible(p.x, p.y); }
  BOOL RectVisible(const RECT* r) const;

  // ---- lines and figures ----
  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  BOOL LineTo(int x, int y);
  BOOL LineTo(POINT p) { return LineTo(p.x, p.y); }
  CPoint GetCurrentPosition() const { return state_.currentPos; }
  BOOL Polyline(const POINT* points, int count);
  BOOL Polygon(const POINT* points, int count);
  BOOL Rectangle(int left, int top, int right, int bottom);
  BOOL Rectangle(const RECT* r) { return Rectangle(r->left, r->top, r->right, r->bottom); }
  BOOL Ellipse(int left, int top, int right, int bottom);
  BOOL Ellipse(const RECT* r) { return Ellipse(r->left, r->top, r->right, r->bottom); }
  void FillRect(const RECT* r, CBrush* brush);
  void FillRect(const RECT* r, HBRUSH brush);
  void FrameRect(const RECT* r, CBrush* brush);
  void FrameRect(const RECT* r, HBRUSH brush);
  void InvertRect(const RECT* r);
  void DrawFocusRect(const RECT* r);
  void FillSolidRect(const RECT* r, COLORREF c);
  void FillSolidRect(int x, int y, int cx, int cy, COLORREF c);
  // A frame one pixel wide: top and left edges in `topLeft`, bottom and right edges in `bottomRight`.
  void Draw3dRect(const RECT* r, COLORREF topLeft, COLORREF bottomRight);
  void Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight);
  COLORREF SetPixel(int x, int y, COLORREF c);
  COLORREF SetPixel(POINT p, COLORREF c) { return SetPixel(p.x, p.y, c); }
  COLORREF GetPixel(int x, int y) const;
  COLORREF GetPixel(POINT p) const { return GetPixel(p.x, p.y); }

  // ---- blits ----
  BOOL PatBlt(int x, int y, int width, int height, DWORD rop);
  BOOL BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop);
  BOOL StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth, int srcHeight,
                  DWORD rop);
  // Device-independent bitmaps: `info` is a BITMAPINFOHEADER followed by its colour table (or
  // its three masks for BI_BITFIELDS); `bits` the pixel rows. The source rectangle is in DIB
  // pixels with y counted from the bottom row of the picture, as the DIB calls count it. The
  // result is the number of scan lines drawn, 0 on failure.
  int StretchDIBits(int x, int y, int width, int height, int xSrc, int ySrc, int srcWidth, int srcHeight,
                    const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
  int SetDIBitsToDevice(int x, int y, DWORD width, DWORD height, int xSrc, int ySrc, UINT startScan, UINT scanLines,
                        const void* bits, const BITMAPINFO* info, UINT usage);
  // The routine under both and under DrawDib: draws a decoded picture (RGB32, top row first) from
  // the source rectangle (top-down pixels) into the destination rectangle (logical coordinates).
  BOOL DrawImage(int x, int y, int width, int height, const QImage& picture, int xSrc, int ySrc, int srcWidth,
                 int srcHeight, DWORD rop, bool smooth);
  // Moves the pixels of `scroll` (within `clip`) by dx, dy; what the move uncovered is returned
  // in `update` and `updateRect` (either may be null), logical coordinates.
  BOOL ScrollDC(int dx, int dy, const RECT* scroll, const RECT* clip, CRgn* update, RECT* updateRect);
  BOOL DrawIcon(int x, int y, HICON icon);
  BOOL DrawIcon(POINT p, HICON icon) { return DrawIcon(p.x, p.y, icon); }

  // ---- text (UTF-8; text that is not valid UTF-8 is read as Latin-1) ----
  BOOL TextOut(int x, int y, const char* text, int count);
  BOOL TextOut(int x, int y, std::string_view text) { return TextOut(x, y, text.data(), static_cast<int>(text.size())); }
  BOOL ExtTextOut(int x, int y, UINT options, const RECT* r, const char* text, UINT count, const int* dx = nullptr);
  BOOL ExtTextOut(int x, int y, UINT options, const RECT* r, std::string_view text, const int* dx = nullptr) {
    return ExtTextOut(x, y, options, r, text.data(), static_cast<UINT>(text.size()), dx);
  }
  // Returns the height of the text drawn (or measured, with DT_CALCRECT).
  int DrawText(const char* text, int count, RECT* r, UINT format);
  int DrawText(std::string_view text, RECT* r, UINT format) {
    return DrawText(text.data(), static_cast<int>(text.size()), r, format);
  }
  CSize GetTextExtent(const char* text, int count) const;
  CSize GetTextExtent(std::string_view text) const { return GetTextExtent(text.data(), static_cast<int>(text.size())); }
  BOOL GetTextMetrics(TEXTMETRIC* tm) const;
  int GetTextFace(int count, char* face) const;

 private:
  struct State {
    HGDIOBJ pen = 0, brush = 0, font = 0, bitmap = 0, palette = 0;
    std::shared_ptr<PenData> penData;
    std::shared_ptr<BrushData> brushData;
    std::shared_ptr<FontData> fontData;
    std::shared_ptr<BitmapData> bitmapData;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    UINT textAlign = TA_LEFT | TA_TOP;
    int stretchMode = BLACKONWHITE;
    int polyFillMode = ALTERNATE;
    CPoint brushOrg{0, 0};
    CPoint currentPos{0, 0};
    int mapMode = MM_TEXT;
    CPoint windowOrg{0, 0};
    CPoint viewportOrg{0, 0};
    CSize windowExt{1, 1};
    CSize viewportExt{1, 1};
    bool hasClip = false;
    QRegion clip;  // device coordinates
  };

  void ResetState();
  void SetDefaultObjects();
  void InvalidateSurface() { surfaceDirty_ = true; }
  const raster::Surface& Surface() const;
  CPoint ToImage(int x, int y) const;   // logical point -> image pixel
  int ScaleX(int dx) const;             // logical length -> device length
  int ScaleY(int dy) const;
  QRect ImageRect(int left, int top, int right, int bottom) const;  // normalised, right/bottom exclusive
  raster::Fill PenFill() const;
  raster::Fill BrushFill(const BrushData* brush) const;
  bool PenVisible() const;
  bool IsMonochrome() const;  // a memory context with a monochrome bitmap selected
  bool BrushVisible(const BrushData* brush) const;
  int PenWidth() const;
  void DrawLineSegment(CPoint a, CPoint b, bool lastPixel);
  QRegion DeviceClipLimit() const;      // area ∩ system clip, device coordinates
  QImage* Target() const;
  // Text helpers (dc_text.cpp).
  int DeviceFontHeight() const;
  void DrawTextLine(const QString& text, int imageX, int imageBaseline, const QRect* clipImage, const int* dx) const;

  QImage* external_ = nullptr;      // a window's or page's image
  RECT area_{};                     // device area in image pixels
  bool wholeImage_ = false;         // the area follows the image's size (it may be resized)
  mutable QSize surfaceImageSize_;  // the image size the cached surface was made for
  bool hasSystemClip_ = false;
  QRegion systemClip_;              // device coordinates
  DeviceKind kind_ = DeviceKind::Display;
  int printerDpiX_ = 300, printerDpiY_ = 300;
  bool memory_ = false;
  std::shared_ptr<BitmapData> defaultBitmap_;  // the 1 x 1 bitmap of a memory context
  State state_;
  std::vector<State> saved_;
  mutable bool surfaceDirty_ = true;
  mutable std::unique_ptr<raster::Surface> surface_;
};

// A device bitmap of the given size, black, for use with `dc` (any context: all are 32-bit).
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);

// Raster helpers for callers that need the raw rule (tests, benchmarks).
namespace gdi {
// The colour of `rop2` applied to pen colour p over destination d.
COLORREF ApplyRop2(int rop2, COLORREF pen, COLORREF dst);
// The colour of a ternary raster operation over pattern, source and destination colours.
COLORREF ApplyRop3(DWORD rop, COLORREF pat, COLORREF src, COLORREF dst);
}  // namespace gdi
