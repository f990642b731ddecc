/*
 * Draws GDI-style lines, figures, fills and blits into a QImage, which is either attached from
 * outside or, for a memory context, the selected bitmap. Logical coordinates pass through ToImage
 * or ImageRect to image pixels, the pen and brush become raster fills, and a cached
 * raster::Surface, holding the image and its clip rectangles, writes the pixels. Code that changes
 * the image, the area or a clip has to call InvalidateSurface, or drawing goes on with the old
 * clip. SaveDC and RestoreDC copy state_ as a whole; the attached image, its area and the system
 * clip lie outside it and are not restored.
 */
#include "platform/gdi/dc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "platform/gdi/raster.h"
#include "platform/gdi/resources.h"

namespace {

// A function-local static is built on first use, so the metrics can be set or read during another
// file's static initialisation.
std::mutex& MetricsMutex() {
  static std::mutex m;
  return m;
}
DisplayMetrics& Metrics() {
  static DisplayMetrics m;
  return m;
}

// RECT edges on the right and bottom are exclusive, while QRect::right() and bottom() are
// inclusive: a RECT of 2, 3, 5, 7 has width 3 and right() 4.
QRect FromRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

// Dash patterns of styled one-pixel pens, in pixels: on, off, on, off ...
const std::vector<int>& DashPattern(int style) {
  static const std::vector<int> dash{18, 6}, dot{3, 3}, dashDot{9, 6, 3, 6}, dashDotDot{9, 3, 3, 3, 3, 3}, none;
  switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashDot;
    case PS_DASHDOTDOT: return dashDotDot;
    // An empty pattern stands for a solid line; callers test for it with empty().
    default: return none;
  }
}

// Which pixels a figure covers, for figures whose parts could overlap: each pixel is then drawn
// once, with the pen where the outline covers it and with the brush elsewhere.
class Coverage {
 public:
  // Mark relies on this order: a brush mark fills only an untouched cell, while a pen mark
  // replaces whatever is there.
  enum : std::uint8_t { kNone = 0, kBrush = 1, kPen = 2, kGap = 3 };
  // A box with a negative side gets no cells, and the product is formed in size_t so that a large
  // box does not overflow int.
  explicit Coverage(const QRect& box) : box_(box), cells_(static_cast<std::size_t>(std::max(0, box.width())) * std::max(0, box.height()), kNone) {}
  void Mark(int x, int y, std::uint8_t v) {
    if (!box_.contains(x, y)) return;
    auto& c = cells_[static_cast<std::size_t>(y - box_.top()) * box_.width() + (x - box_.left())];
    if (v > c || v == kPen) c = v;
  }
  // Takes the half-open span [x0, x1) and cuts it to the box before looping, so a very long span
  // costs no more than the box is wide.
  void MarkSpan(int y, int x0, int x1, std::uint8_t v) {
    for (int x = std::max(x0, box_.left()); x < std::min(x1, box_.left() + box_.width()); ++x) Mark(x, y, v);
  }
  // Joins equal neighbours of a row into one Span call. Since no cell is written twice, an XOR
  // mode cannot undo its own pixels where parts of the figure overlap.
  void Apply(const raster::Surface& s, int rop2, const raster::Fill& pen, const raster::Fill& brush,
             const raster::Fill& gap) const {
    for (int y = 0; y < box_.height(); ++y) {
      int x = 0;
      while (x < box_.width()) {
        const std::uint8_t v = cells_[static_cast<std::size_t>(y) * box_.width() + x];
        int end = x + 1;
        while (end < box_.width() && cells_[static_cast<std::size_t>(y) * box_.width() + end] == v) ++end;
        if (v != kNone) {
          const raster::Fill& f = v == kPen ? pen : v == kBrush ? brush : gap;
          s.Span(box_.top() + y, box_.left() + x, box_.left() + end, rop2, f);
        }
        x = end;
      }
    }
  }

 private:
  QRect box_;
  std::vector<std::uint8_t> cells_;
};

// Visits the pixels of a line from a to b with the Bresenham rule; the last pixel is left out
// unless asked for. Only the steps whose coordinate along the line's longer axis lies within
// `keep` are walked, each as if the walk had come all the way from a, so that a line far longer
// than the image costs no more than its part over the image. plot(x, y, i) gets the step number
// (the last pixel counts as the step after the others).
template <class F>
void WalkLine(CPoint a, CPoint b, bool lastPixel, const QRect& keep, F&& plot) {
  using i64 = long long;
  // The difference of two int coordinates can exceed int, hence the 64-bit arithmetic.
  const i64 dx = std::llabs(static_cast<i64>(b.x) - a.x), dy = std::llabs(static_cast<i64>(b.y) - a.y);
  const i64 sx = b.x >= a.x ? 1 : -1, sy = b.y >= a.y ? 1 : -1;
  const bool xMajor = dx >= dy;
  const i64 major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
  const i64 stepMajor = xMajor ? sx : sy, stepMinor = xMajor ? sy : sx;
  const i64 startMajor = xMajor ? a.x : a.y, startMinor = xMajor ? a.y : a.x;
  const i64 lo = xMajor ? keep.left() : keep.top(), hi = xMajor ? keep.right() : keep.bottom();
  // Steps needed before the longer axis enters keep. From x = -100 to x = 1000 with keep covering
  // 0 to 99, first is 100 and last is 199.
  const i64 first = std::max<i64>(stepMajor > 0 ? lo - startMajor : startMajor - hi, 0);
  const i64 last = std::min<i64>(stepMajor > 0 ? hi - startMajor : startMajor - lo, major - 1);
  // A tie moves the shorter axis only when the longer one runs backwards.
  const bool tie = stepMajor < 0;
  // When a equals b, major is 0 and last is at most -1, so this test also keeps the division below
  // from dividing by zero.
  if (first <= last) {
    // The shorter-axis steps taken before step `first`, and the error term there (the products
    // need more than 64 bits for the longest lines).
    using i128 = __int128;
    // With major 10, minor 3 and first 2, k is (12 + 10 - 1) / 20 = 1 and err is 18 - 10 - 20 =
    // -12, the same values a walk from step 0 has on reaching step 2.
    const i128 k = (2 * static_cast<i128>(minor) * first + major - (tie ? 0 : 1)) / (2 * static_cast<i128>(major));
    i64 err = static_cast<i64>(2 * static_cast<i128>(minor) * (first + 1) - major - 2 * static_cast<i128>(major) * k);
    i64 u = startMajor + stepMajor * first, v = startMinor + stepMinor * static_cast<i64>(k);
    for (i64 i = first; i <= last; ++i) {
      if (xMajor) {
        plot(static_cast<int>(u), static_cast<int>(v), i);
      } else {
        plot(static_cast<int>(v), static_cast<int>(u), i);
      }
      // The tie rule makes a line cover the same pixels in both directions: (0,0) to (2,1) and
      // (2,1) to (0,0) both pass through (1,0).
      if (err > 0 || (err == 0 && tie)) {
        v += stepMinor;
        err -= 2 * major;
      }
      err += 2 * minor;
      u += stepMajor;
    }
  }
  // The end pixel is not tested against keep, and the loop limits only the longer axis, so plot
  // has to cope with points outside keep.
  if (lastPixel) plot(b.x, b.y, major);
}

// The pixel span [x0, x1) of an ellipse inscribed in the box on row y; empty when the row misses.
bool EllipseSpan(const QRect& box, int y, int* x0, int* x1) {
  // QRect::bottom() is the last row inside the box, hence the strict comparison.
  if (box.width() <= 0 || box.height() <= 0 || y < box.top() || y > box.bottom()) return false;
  const double cx = box.left() + box.width() / 2.0, cy = box.top() + box.height() / 2.0;
  const double rx = box.width() / 2.0, ry = box.height() / 2.0;
  // Rows and columns are sampled at pixel centres. For a 10 by 10 box at the origin, row 0 gives t
  // = -0.9 and half about 2.18, so the span is [3, 7).
  const double t = (y + 0.5 - cy) / ry;
  const double q = 1.0 - t * t;
  if (q < 0) return false;
  const double half = rx * std::sqrt(q);
  *x0 = static_cast<int>(std::ceil(cx - half - 0.5));
  *x1 = static_cast<int>(std::floor(cx + half - 0.5)) + 1;
  if (*x1 <= *x0) {  // a thin row still shows its middle pixel
    *x0 = static_cast<int>(std::floor(cx));
    *x1 = *x0 + 1;
    if (box.width() % 2 == 0 && box.width() > 0) *x0 = *x1 - 1;
  }
  return true;
}

}  // namespace

// Setting and getting copy the whole structure under one lock, so a reader on another thread
// cannot see a half-written mix of size and resolution.
void SetDisplayMetrics(const DisplayMetrics& m) {
  std::lock_guard<std::mutex> lock(MetricsMutex());
  Metrics() = m;
}

DisplayMetrics GetDisplayMetrics() {
  std::lock_guard<std::mutex> lock(MetricsMutex());
  return Metrics();
}

// ---- construction and surface ----

CDC::CDC() { ResetState(); }

// The order matters: AttachImage comes last because it makes this a non-memory context and clears
// the selected bitmap.
CDC::CDC(QImage* image, DeviceKind kind) {
  ResetState();
  AttachImage(image, nullptr, kind);
}

CDC::~CDC() = default;

// Brings the drawing state and the save stack back to their defaults. The new State has to come
// first because SetDefaultObjects writes into it; the attached image and the system clip are left
// alone.
void CDC::ResetState() {
  state_ = State{};
  saved_.clear();
  SetDefaultObjects();
  InvalidateSurface();
}

// Goes through SelectObject so that handle and data are set together. The palette has only a
// handle, so it is stored directly, and a bitmap is selected only for a memory context, since
// SelectObject refuses it elsewhere.
void CDC::SetDefaultObjects() {
  SelectObject(GetStockObject(BLACK_PEN));
  SelectObject(GetStockObject(WHITE_BRUSH));
  SelectObject(GetStockObject(SYSTEM_FONT));
  state_.palette = GetStockObject(DEFAULT_PALETTE);
  if (memory_) SelectObject(GetStockObject(DEFAULT_BITMAP));
}

// Draws into an image the caller keeps alive; only the pointer is held. Without an area the whole
// image is used and its size is read afresh later, so a resize is followed. With one, the area's
// top left corner becomes device point (0,0).
void CDC::AttachImage(QImage* image, const RECT* area, DeviceKind kind) {
  memory_ = false;
  kind_ = kind;
  external_ = image;
  state_.bitmap = 0;
  state_.bitmapData.reset();
  wholeImage_ = image != nullptr && area == nullptr;
  if (wholeImage_) {
    area_ = RECT{0, 0, image->width(), image->height()};
  } else if (area != nullptr) {
    area_ = *area;
  } else {
    area_ = RECT{};
  }
  InvalidateSurface();
}

// Leaves the pen, brush, mapping and system clip as they are; only the target and its area go.
void CDC::DetachImage() {
  external_ = nullptr;
  wholeImage_ = false;
  area_ = RECT{};
  InvalidateSurface();
}

// Takes device coordinates. Empty and reversed rectangles are dropped, and a list with nothing
// left hides everything, since hasSystemClip_ is set even for an empty region. Use ClearSystemClip
// to lift the limit.
void CDC::SetSystemClip(const std::vector<RECT>& deviceRects) {
  QRegion r;
  for (const RECT& rc : deviceRects) {
    if (rc.right > rc.left && rc.bottom > rc.top) r += FromRect(rc);
  }
  systemClip_ = r;
  hasSystemClip_ = true;
  InvalidateSurface();
}

// Copies the region, so later changes to the region object do not reach the clip. A handle that is
// not a region gives an empty clip, which hides all drawing.
void CDC::SetSystemClipRegion(HRGN deviceRegion) {
  auto d = GdiLookupAs<RegionData>(deviceRegion, GdiKind::Region);
  systemClip_ = d ? d->region : QRegion();
  hasSystemClip_ = true;
  InvalidateSurface();
}

void CDC::ClearSystemClip() {
  hasSystemClip_ = false;
  systemClip_ = QRegion();
  InvalidateSurface();
}

// Can be null: a memory context without bitmap data, or another context with no image attached,
// has nothing to draw on.
QImage* CDC::Target() const {
  if (memory_) return state_.bitmapData ? &state_.bitmapData->image : nullptr;
  return external_;
}

QImage* CDC::GetImage() const { return Target(); }

// For a bitmap or a whole image the size is read from the image on each call, so it stays right
// after a resize; an explicit area is returned as it was given.
RECT CDC::GetDeviceArea() const {
  if (memory_ || wholeImage_) {
    QImage* t = Target();
    return t ? RECT{0, 0, t->width(), t->height()} : RECT{};
  }
  return area_;
}

// At least 1, because GetDeviceCaps divides by the resolution to work out the size in millimetres.
void CDC::SetPrinterResolution(int logPixelsX, int logPixelsY) {
  printerDpiX_ = std::max(1, logPixelsX);
  printerDpiY_ = std::max(1, logPixelsY);
}

// The outermost clip in device coordinates, which start at the area's corner: an area of 10, 20,
// 110, 70 gives a limit of 100 by 50 at (0,0).
QRegion CDC::DeviceClipLimit() const {
  const RECT a = GetDeviceArea();
  QRegion limit(0, 0, std::max(0, a.right - a.left), std::max(0, a.bottom - a.top));
  if (hasSystemClip_) limit &= systemClip_;
  return limit;
}

// Returns the cached surface, rebuilding it when it is marked dirty or the image size has changed.
// A rebuild destroys the old one, so a reference must not be kept across a call that changes the
// clip or target and then draws.
const raster::Surface& CDC::Surface() const {
  // The image may have been resized (a window's backing image) since the clip was worked out.
  QImage* target = Target();
  const QSize size = target ? target->size() : QSize();
  if (surfaceDirty_ || !surface_ || size != surfaceImageSize_) {
    surfaceImageSize_ = size;
    QRegion r = DeviceClipLimit();
    if (state_.hasClip) r &= state_.clip;
    const RECT a = GetDeviceArea();
    // The clips are kept in device coordinates; the surface wants image coordinates, so the region
    // moves by the area's corner.
    r.translate(a.left, a.top);
    std::vector<QRect> rects(r.begin(), r.end());
    surface_ = std::make_unique<raster::Surface>(Target(), std::move(rects));
    surfaceDirty_ = false;
  }
  return *surface_;
}

// memory_ has to be set before ResetState, which selects the default bitmap only for a memory
// context. The given context is not consulted.
BOOL CDC::CreateCompatibleDC(CDC* /*dc*/) {
  memory_ = true;
  kind_ = DeviceKind::Memory;
  external_ = nullptr;
  hasSystemClip_ = false;
  ResetState();
  return TRUE;
}

// Clearing memory_ before ResetState keeps the default bitmap from being selected, so the context
// ends up with no target.
BOOL CDC::DeleteDC() {
  memory_ = false;
  external_ = nullptr;
  area_ = RECT{};
  ResetState();
  return TRUE;
}

// Returns the level for RestoreDC, the first being 1. The copy shares the selected objects' data
// and so keeps it alive until the level is dropped.
int CDC::SaveDC() {
  saved_.push_back(state_);
  return static_cast<int>(saved_.size());
}

BOOL CDC::RestoreDC(int saved) {
  // A negative level counts back from the newest: with three saved states, -1 becomes 3 + 1 - 1 =
  // 3.
  if (saved < 0) saved = static_cast<int>(saved_.size()) + 1 + saved;
  if (saved <= 0 || saved > static_cast<int>(saved_.size())) return FALSE;
  state_ = saved_[static_cast<std::size_t>(saved - 1)];
  // Drops the restored level and those above it: restoring level 2 of 3 leaves one saved state.
  saved_.resize(static_cast<std::size_t>(saved - 1));
  InvalidateSurface();
  return TRUE;
}

// ---- objects ----

HGDIOBJ CDC::SelectObject(HGDIOBJ object) {
  // An unknown handle changes nothing and returns 0.
  auto data = GdiLookup(object);
  if (!data) return 0;
  HGDIOBJ old = 0;
  switch (data->kind) {
    case GdiKind::Pen:
      old = state_.pen;
      state_.pen = object;
      // The handle is kept to be returned by the next selection, the shared data to draw with; the
      // shared pointer keeps that data alive as long as it is selected.
      state_.penData = std::static_pointer_cast<PenData>(data);
      break;
    case GdiKind::Brush:
      old = state_.brush;
      state_.brush = object;
      state_.brushData = std::static_pointer_cast<BrushData>(data);
      break;
    case GdiKind::Font:
      old = state_.font;
      state_.font = object;
      state_.fontData = std::static_pointer_cast<FontData>(data);
      break;
    case GdiKind::Bitmap:
      if (!memory_) return 0;  // only memory contexts take bitmaps
      old = state_.bitmap;
      state_.bitmap = object;
      state_.bitmapData = std::static_pointer_cast<BitmapData>(data);
      // The bitmap is the drawing target of a memory context, so the cached surface no longer
      // fits.
      InvalidateSurface();
      break;
    case GdiKind::Region:
      // A region is not held as a selected object: its shape is copied into the clip, and the
      // result is a complexity code rather than the previous handle.
      return static_cast<HGDIOBJ>(SelectClipRgn(object));
    case GdiKind::Palette:
      old = state_.palette;
      state_.palette = object;
      break;
  }
  return old;
}

// The typed overloads select by handle and wrap the handle selected before, so that the caller can
// put it back. Null selects nothing and returns null.
CPen* CDC::SelectObject(CPen* pen) {
  if (pen == nullptr) return nullptr;
  return CPen::FromHandle(SelectObject(pen->m_hObject));
}
CBrush* CDC::SelectObject(CBrush* brush) {
  if (brush == nullptr) return nullptr;
  return CBrush::FromHandle(SelectObject(brush->m_hObject));
}
CFont* CDC::SelectObject(CFont* font) {
  if (font == nullptr) return nullptr;
  return CFont::FromHandle(SelectObject(font->m_hObject));
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  if (bitmap == nullptr) return nullptr;
  return CBitmap::FromHandle(SelectObject(bitmap->m_hObject));
}
CGdiObject* CDC::SelectObject(CGdiObject* object) {
  if (object == nullptr) return nullptr;
  // Regions are handled apart because their result is a complexity code, which FromHandle must not
  // take for a handle.
  if (object->GetObjectType() == OBJ_REGION) {
    SelectClipRgn(object->m_hObject);
    return nullptr;
  }
  return CGdiObject::FromHandle(SelectObject(object->m_hObject));
}
CGdiObject* CDC::SelectStockObject(int index) { return CGdiObject::FromHandle(SelectObject(GetStockObject(index))); }
CPen* CDC::GetCurrentPen() const { return CPen::FromHandle(state_.pen); }
CBrush* CDC::GetCurrentBrush() const { return CBrush::FromHandle(state_.brush); }
CFont* CDC::GetCurrentFont() const { return CFont::FromHandle(state_.font); }
CBitmap* CDC::GetCurrentBitmap() const { return CBitmap::FromHandle(state_.bitmap); }

// Keeps the handle alone, without data as for a pen or brush. A handle that is not a palette
// returns 0 and leaves the current one selected.
HPALETTE CDC::SelectPalette(HPALETTE palette, BOOL /*forceBackground*/) {
  if (GetObjectType(palette) != OBJ_PAL) return 0;
  HPALETTE old = state_.palette;
  state_.palette = palette;
  return old;
}

CPalette* CDC::SelectPalette(CPalette* palette, BOOL forceBackground) {
  if (palette == nullptr) return nullptr;
  return CPalette::FromHandle(SelectPalette(palette->m_hObject, forceBackground));
}

// ---- attributes ----

COLORREF CDC::SetTextColor(COLORREF c) { return std::exchange(state_.textColor, c); }
// Besides text backgrounds, this colour fills the gaps of dashed lines in OPAQUE mode and decides
// how StretchBlt converts between colour and monochrome.
COLORREF CDC::SetBkColor(COLORREF c) { return std::exchange(state_.bkColor, c); }
// Here and in the other checked setters, 0 means the value was refused and the old one stays in
// force.
int CDC::SetBkMode(int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return std::exchange(state_.bkMode, mode);
}
int CDC::SetROP2(int mode) {
  if (mode < R2_BLACK || mode > R2_WHITE) return 0;
  return std::exchange(state_.rop2, mode);
}
UINT CDC::SetTextAlign(UINT align) { return std::exchange(state_.textAlign, align); }
// StretchBlt scales smoothly for HALFTONE and takes the nearest pixel for the other modes.
int CDC::SetStretchBltMode(int mode) {
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return std::exchange(state_.stretchMode, mode);
}
int CDC::SetPolyFillMode(int mode) {
  if (mode != ALTERNATE && mode != WINDING) return 0;
  return std::exchange(state_.polyFillMode, mode);
}
// Taken in device units, not logical ones: BrushFill adds only the corner of the device area to
// it.
CPoint CDC::SetBrushOrg(int x, int y) { return std::exchange(state_.brushOrg, CPoint(x, y)); }

// ---- mapping ----

int CDC::SetMapMode(int mode) {
  // Other mapping modes are refused with 0, leaving the current one.
  if (mode != MM_TEXT && mode != MM_ISOTROPIC && mode != MM_ANISOTROPIC) return 0;
  return std::exchange(state_.mapMode, mode);
}
CPoint CDC::SetWindowOrg(int x, int y) { return std::exchange(state_.windowOrg, CPoint(x, y)); }
CPoint CDC::OffsetWindowOrg(int dx, int dy) {
  return SetWindowOrg(state_.windowOrg.x + dx, state_.windowOrg.y + dy);
}
CPoint CDC::SetViewportOrg(int x, int y) { return std::exchange(state_.viewportOrg, CPoint(x, y)); }
CPoint CDC::OffsetViewportOrg(int dx, int dy) {
  return SetViewportOrg(state_.viewportOrg.x + dx, state_.viewportOrg.y + dy);
}
// Zero is refused because the extents are divisors, the window's in ScaleX and ScaleY and the
// viewport's in DPtoLP. In MM_TEXT the call changes nothing; either way the current extent is
// returned.
CSize CDC::SetWindowExt(int cx, int cy) {
  if (state_.mapMode == MM_TEXT || cx == 0 || cy == 0) return state_.windowExt;
  return std::exchange(state_.windowExt, CSize(cx, cy));
}
CSize CDC::SetViewportExt(int cx, int cy) {
  if (state_.mapMode == MM_TEXT || cx == 0 || cy == 0) return state_.viewportExt;
  return std::exchange(state_.viewportExt, CSize(cx, cy));
}

// Scales a length without applying an origin: with a window extent of 100 and a viewport extent of
// 200, 15 becomes 30.
int CDC::ScaleX(int dx) const {
  if (state_.mapMode == MM_TEXT) return dx;
  return MulDiv(dx, state_.viewportExt.cx, state_.windowExt.cx);
}
int CDC::ScaleY(int dy) const {
  if (state_.mapMode == MM_TEXT) return dy;
  return MulDiv(dy, state_.viewportExt.cy, state_.windowExt.cy);
}

// Window origin off, scale, viewport origin on. With window origin 10, extents 100 to 200 and
// viewport origin 5, x = 25 goes to 15, then 30, then 35.
void CDC::LPtoDP(POINT* points, int count) const {
  for (int i = 0; i < count; ++i) {
    points[i].x = ScaleX(points[i].x - state_.windowOrg.x) + state_.viewportOrg.x;
    points[i].y = ScaleY(points[i].y - state_.windowOrg.y) + state_.viewportOrg.y;
  }
}
// Treats the rectangle as its two corner points, which relies on RECT being laid out as left, top,
// right, bottom. A negative extent can leave left greater than right.
void CDC::LPtoDP(RECT* r) const { LPtoDP(reinterpret_cast<POINT*>(r), 2); }
// A size has no position, so only the scale applies.
void CDC::LPtoDP(SIZE* s) const {
  s->cx = ScaleX(s->cx);
  s->cy = ScaleY(s->cy);
}
// Undoes LPtoDP in the opposite order: with the same settings, 35 goes back to 30, 15 and 25,
// apart from what scaling has rounded away.
void CDC::DPtoLP(POINT* points, int count) const {
  for (int i = 0; i < count; ++i) {
    int x = points[i].x - state_.viewportOrg.x, y = points[i].y - state_.viewportOrg.y;
    if (state_.mapMode != MM_TEXT) {
      x = MulDiv(x, state_.windowExt.cx, state_.viewportExt.cx);
      y = MulDiv(y, state_.windowExt.cy, state_.viewportExt.cy);
    }
    points[i].x = x + state_.windowOrg.x;
    points[i].y = y + state_.windowOrg.y;
  }
}
void CDC::DPtoLP(RECT* r) const { DPtoLP(reinterpret_cast<POINT*>(r), 2); }
void CDC::DPtoLP(SIZE* s) const {
  if (state_.mapMode == MM_TEXT) return;
  s->cx = MulDiv(s->cx, state_.windowExt.cx, state_.viewportExt.cx);
  s->cy = MulDiv(s->cy, state_.windowExt.cy, state_.viewportExt.cy);
}

// Logical to device to image coordinates; the last step adds the area's corner, which is (0,0)
// when the whole image is used.
CPoint CDC::ToImage(int x, int y) const {
  POINT p{x, y};
  LPtoDP(&p);
  const RECT a = GetDeviceArea();
  return CPoint(p.x + a.left, p.y + a.top);
}

// Maps the two corners and sorts them, so reversed corners or a mirrored mapping still give a
// proper rectangle. Draw3dRect depends on this for its negative sizes. The right and bottom edges
// stay exclusive.
QRect CDC::ImageRect(int left, int top, int right, int bottom) const {
  CPoint a = ToImage(left, top), b = ToImage(right, bottom);
  if (b.x < a.x) std::swap(a.x, b.x);
  if (b.y < a.y) std::swap(a.y, b.y);
  return QRect(a.x, a.y, b.x - a.x, b.y - a.y);
}

// A printer context answers from its own area and resolution. The others, memory contexts
// included, answer with the display's metrics and not with the size of their bitmap.
int CDC::GetDeviceCaps(int index) const {
  const DisplayMetrics m = GetDisplayMetrics();
  const bool printer = kind_ == DeviceKind::Printer;
  const RECT a = GetDeviceArea();
  const int dpiX = printer ? printerDpiX_ : m.logPixelsX, dpiY = printer ? printerDpiY_ : m.logPixelsY;
  const int w = printer ? a.right - a.left : m.width, h = printer ? a.bottom - a.top : m.height;
  switch (index) {
    case DRIVERVERSION: return 0x30A;
    case TECHNOLOGY: return printer ? DT_RASPRINTER : DT_RASDISPLAY;
    case HORZRES: return w;
    case VERTRES: return h;
    // An inch is 25.4 mm, written as 254 / 10 to stay in integers: 1920 pixels at 96 per inch give
    // 1920 * 254 / 960 = 508 mm.
    case HORZSIZE: return MulDiv(w, 254, dpiX * 10);
    case VERTSIZE: return MulDiv(h, 254, dpiY * 10);
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case LOGPIXELSX: return dpiX;
    case LOGPIXELSY: return dpiY;
    case SIZEPALETTE: return 0;
    case NUMRESERVED: return 0;
    case COLORRES: return 24;
    case RASTERCAPS: return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    default: return 0;
  }
}

// ---- clipping ----

int CDC::SelectClipRgn(HRGN region) {
  // Handle 0 removes the program's clip; the device area and the system clip still apply. The
  // region is taken in device coordinates, whereas the clip rectangle functions below map logical
  // ones.
  if (region == 0) {
    state_.hasClip = false;
    state_.clip = QRegion();
  } else {
    auto d = GdiLookupAs<RegionData>(region, GdiKind::Region);
    // A bad handle leaves the present clip untouched.
    if (!d) return RGN_ERROR;
    state_.hasClip = true;
    state_.clip = d->region;
  }
  InvalidateSurface();
  // The result describes what is really visible, so a region wholly outside the device area counts
  // as empty.
  return RegionComplexity(DeviceClipLimit() & (state_.hasClip ? state_.clip : DeviceClipLimit()));
}

int CDC::SelectClipRgn(CRgn* region) { return SelectClipRgn(region ? region->m_hObject : 0); }

int CDC::IntersectClipRect(int left, int top, int right, int bottom) {
  RECT r{left, top, right, bottom};
  LPtoDP(&r);
  // Mapping with a negative extent can turn the rectangle round, so its corner and size are taken
  // from the smaller edges and absolute differences.
  QRect q(std::min(r.left, r.right), std::min(r.top, r.bottom), std::abs(r.right - r.left), std::abs(r.bottom - r.top));
  // With no clip set yet, the whole visible area is the starting point.
  QRegion base = state_.hasClip ? state_.clip : DeviceClipLimit();
  state_.clip = base & QRegion(q);
  state_.hasClip = true;
  InvalidateSurface();
  return RegionComplexity(state_.clip & DeviceClipLimit());
}

int CDC::ExcludeClipRect(int left, int top, int right, int bottom) {
  RECT r{left, top, right, bottom};
  LPtoDP(&r);
  QRect q(std::min(r.left, r.right), std::min(r.top, r.bottom), std::abs(r.right - r.left), std::abs(r.bottom - r.top));
  // Subtracting needs a finite region to start from, so an unset clip is replaced by the visible
  // area.
  QRegion base = state_.hasClip ? state_.clip : DeviceClipLimit();
  state_.clip = base.subtracted(QRegion(q));
  state_.hasClip = true;
  InvalidateSurface();
  return RegionComplexity(state_.clip & DeviceClipLimit());
}

// Moves only the program's clip; the system clip stays put. The distance is scaled but no origin
// is added, as it is an offset and not a position.
int CDC::OffsetClipRgn(int dx, int dy) {
  if (!state_.hasClip) return SIMPLEREGION;
  state_.clip.translate(ScaleX(dx), ScaleY(dy));
  InvalidateSurface();
  return RegionComplexity(state_.clip);
}

// Gives the bounds of the visible area in logical coordinates, and the complexity in device terms.
// A null rectangle asks for the complexity alone.
int CDC::GetClipBox(RECT* r) const {
  QRegion visible = DeviceClipLimit();
  if (state_.hasClip) visible &= state_.clip;
  if (r == nullptr) return RegionComplexity(visible);
  if (visible.isEmpty()) {
    *r = RECT{};
  } else {
    // The right edge is left plus width because QRect::right() names the last pixel, one short of
    // a RECT's edge.
    QRect b = visible.boundingRect();
    *r = RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
    DPtoLP(r);
  }
  return RegionComplexity(visible);
}

// Tests against the surface's clip list, which is in image coordinates and already combines the
// device area, system clip and program clip.
BOOL CDC::PtVisible(int x, int y) const {
  CPoint p = ToImage(x, y);
  for (const QRect& c : Surface().clip()) {
    if (c.contains(p.x, p.y)) return TRUE;
  }
  return FALSE;
}

// True as soon as part of the rectangle meets one clip rectangle; it need not be wholly visible.
BOOL CDC::RectVisible(const RECT* r) const {
  if (r == nullptr) return FALSE;
  QRect q = ImageRect(r->left, r->top, r->right, r->bottom);
  for (const QRect& c : Surface().clip()) {
    if (c.intersects(q)) return TRUE;
  }
  return FALSE;
}

// ---- pens and brushes as fills ----

bool CDC::IsMonochrome() const { return memory_ && state_.bitmapData && state_.bitmapData->bitsPixel == 1; }

// Also the guard that lets the drawing functions read penData without a null test of their own.
bool CDC::PenVisible() const { return state_.penData && state_.penData->style != PS_NULL; }

// Scaled by the horizontal extents only, for lines in either direction. Never below 1, so a pen of
// width 0 still draws one pixel.
int CDC::PenWidth() const {
  if (!state_.penData) return 1;
  return std::max(1, ScaleX(state_.penData->width));
}

raster::Fill CDC::PenFill() const {
  raster::Fill f;
  f.color = ColorToPixel(state_.penData ? state_.penData->color : 0);
  return f;
}

bool CDC::BrushVisible(const BrushData* brush) const { return brush != nullptr && brush->style != BS_NULL; }

// The fill points into the brush's pattern instead of copying it, so the brush data must outlive
// the fill. A pattern or hatch brush without an image falls back to its plain colour.
raster::Fill CDC::BrushFill(const BrushData* brush) const {
  raster::Fill f;
  if (brush == nullptr) return f;
  f.color = ColorToPixel(brush->color);
  if ((brush->style == BS_PATTERN || brush->style == BS_HATCHED) && !brush->pattern.isNull()) {
    f.pattern = &brush->pattern;
    const RECT a = GetDeviceArea();
    // Anchors the pattern to the device origin, so it does not shift against the drawing when the
    // device area starts elsewhere in the image.
    f.originX = a.left + state_.brushOrg.x;
    f.originY = a.top + state_.brushOrg.y;
  }
  return f;
}

// ---- lines and figures ----

CPoint CDC::MoveTo(int x, int y) { return std::exchange(state_.currentPos, CPoint(x, y)); }

// Draws between two image points, already mapped, with the selected pen. One-pixel pens plot
// directly, with a dash pattern if the style has one; wider pens collect their pixels in a
// Coverage first.
void CDC::DrawLineSegment(CPoint a, CPoint b, bool lastPixel) {
  if (!PenVisible()) return;
  const raster::Surface& s = Surface();
  if (s.empty()) return;
  const raster::Fill pen = PenFill();
  const int width = PenWidth();
  const int rop = state_.rop2;
  if (width <= 1) {
    const std::vector<int>& dash = DashPattern(state_.penData->style);
    if (dash.empty()) {
      WalkLine(a, b, lastPixel, s.bounds(), [&](int x, int y, long long) { s.Pixel(x, y, rop, pen); });
      return;
    }
    raster::Fill gap;
    gap.color = ColorToPixel(state_.bkColor);
    const bool opaque = state_.bkMode == OPAQUE;
    std::vector<bool> on;  // the pattern pixel by pixel
    // Even parts are on, odd ones off: the pattern 3, 3 becomes three true and three false
    // entries, read by step number modulo 6.
    for (std::size_t part = 0; part < dash.size(); ++part) on.insert(on.end(), dash[part], part % 2 == 0);
    // The step number counts from a even when the start is clipped away, so the dashes stay in
    // place whichever part of the line is redrawn.
    WalkLine(a, b, lastPixel, s.bounds(), [&](int x, int y, long long i) {
      if (on[static_cast<std::size_t>(i % static_cast<long long>(on.size()))]) {
        s.Pixel(x, y, rop, pen);
      } else if (opaque) {
        s.Pixel(x, y, rop, gap);
      }
    });
    return;
  }
  // A wide pen: a square of the pen's width at every pixel of the line, each pixel drawn once.
  const int lo = width / 2;
  // The line's box within the surface, worked out wide enough for any coordinates.
  const QRect& all = s.bounds();
  // A pen of width 4 has lo = 2 and covers x - 2 to x + 1, which is why the far edges add width -
  // 1. Cutting to the surface keeps the Coverage small however long the line is.
  const long long left = std::max<long long>(static_cast<long long>(std::min(a.x, b.x)) - lo, all.left());
  const long long top = std::max<long long>(static_cast<long long>(std::min(a.y, b.y)) - lo, all.top());
  const long long right = std::min<long long>(static_cast<long long>(std::max(a.x, b.x)) - lo + width - 1, all.right());
  const long long bottom = std::min<long long>(static_cast<long long>(std::max(a.y, b.y)) - lo + width - 1, all.bottom());
  if (left > right || top > bottom) return;
  const QRect box(QPoint(static_cast<int>(left), static_cast<int>(top)), QPoint(static_cast<int>(right), static_cast<int>(bottom)));
  Coverage cov(box);
  // The walk reaches one pen width beyond the box, since a pixel of the line outside it can still
  // have part of its square inside.
  WalkLine(a, b, lastPixel, box.adjusted(-width, -width, width, width), [&](int x, int y, long long) {
    for (int yy = y - lo; yy < y - lo + width; ++yy) cov.MarkSpan(yy, x - lo, x - lo + width, Coverage::kPen);
  });
  cov.Apply(s, rop, pen, pen, pen);
}

// Leaves out the end pixel, so the next LineTo draws it once as its start. The position is stored
// in logical units and mapped again when used, so a change of mapping in between affects it.
BOOL CDC::LineTo(int x, int y) {
  DrawLineSegment(ToImage(state_.currentPos.x, state_.currentPos.y), ToImage(x, y), false);
  state_.currentPos = CPoint(x, y);
  return TRUE;
}

// Neither uses nor moves the current position. Each segment leaves out its end, so joints are
// drawn once by one-pixel pens and the final point stays undrawn; dashes restart at each point.
BOOL CDC::Polyline(const POINT* points, int count) {
  if (points == nullptr || count < 2) return FALSE;
  for (int i = 1; i < count; ++i) {
    DrawLineSegment(ToImage(points[i - 1].x, points[i - 1].y), ToImage(points[i].x, points[i].y), false);
  }
  return TRUE;
}

// Marks the brush's and the pen's pixels in one Coverage and applies it at the end. The figure
// closes itself, as the edge after the last point leads back to the first.
BOOL CDC::Polygon(const POINT* points, int count) {
  if (points == nullptr || count < 2) return FALSE;
  const raster::Surface& s = Surface();
  if (s.empty()) return TRUE;
  std::vector<CPoint> p;
  p.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) p.push_back(ToImage(points[i].x, points[i].y));
  int minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
  for (const CPoint& q : p) {
    minX = std::min<int>(minX, q.x), maxX = std::max<int>(maxX, q.x);
    minY = std::min<int>(minY, q.y), maxY = std::max<int>(maxY, q.y);
  }
  const int w = PenVisible() ? PenWidth() : 0;
  // The margin of one pen width holds the outline's overhang; cutting to the surface bounds the
  // memory by the visible part.
  QRect box = QRect(QPoint(minX - w, minY - w), QPoint(maxX + w, maxY + w)).intersected(s.bounds());
  if (box.isEmpty()) return TRUE;
  Coverage cov(box);
  const BrushData* brush = state_.brushData.get();
  if (BrushVisible(brush)) {
    // Scanline fill sampled at integer rows; a pixel is in when x lies in [ceil(left), ceil(right)).
    std::vector<std::pair<double, int>> xs;
    // Stops before maxY: like the crossings below, the rows of the fill are half-open, and the
    // outline covers the bottom edge when there is a pen.
    for (int y = std::max(minY, box.top()); y < std::min(maxY, box.bottom() + 1); ++y) {
      xs.clear();
      for (int i = 0; i < count; ++i) {
        const CPoint& a = p[static_cast<std::size_t>(i)];
        const CPoint& b = p[static_cast<std::size_t>((i + 1) % count)];
        // A horizontal edge has no single crossing with a row and would divide by zero below.
        if (a.y == b.y) continue;
        const bool down = b.y > a.y;
        const CPoint& top = down ? a : b;
        const CPoint& bot = down ? b : a;
        // Counting the upper end but not the lower one makes a corner shared by two descending
        // edges count once: with edges from row 0 to 5 and 5 to 9, row 5 crosses only the second.
        if (y < top.y || y >= bot.y) continue;
        const double x = top.x + static_cast<double>(y - top.y) * (bot.x - top.x) / (bot.y - top.y);
        xs.emplace_back(x, down ? 1 : -1);
      }
      std::sort(xs.begin(), xs.end());
      int winding = 0;
      for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
        winding += xs[i].second;
        // For crossings with directions +1, +1, -1, -1, WINDING fills from the first to the last,
        // while ALTERNATE fills the first and third gaps and leaves a hole in the middle.
        const bool inside = state_.polyFillMode == WINDING ? winding != 0 : (i % 2 == 0);
        if (!inside) continue;
        const int x0 = static_cast<int>(std::ceil(xs[i].first));
        const int x1 = static_cast<int>(std::ceil(xs[i + 1].first));
        cov.MarkSpan(y, x0, x1, Coverage::kBrush);
      }
    }
  }
  if (PenVisible()) {
    const int lo = w / 2;
    for (int i = 0; i < count; ++i) {
      const CPoint& a = p[static_cast<std::size_t>(i)];
      const CPoint& b = p[static_cast<std::size_t>((i + 1) % count)];
      // Each edge omits its end pixel, which the next edge draws as its start.
      WalkLine(a, b, false, box.adjusted(-w, -w, w, w), [&](int x, int y, long long) {
        for (int yy = y - lo; yy < y - lo + w; ++yy) cov.MarkSpan(yy, x - lo, x - lo + w, Coverage::kPen);
      });
    }
  }
  cov.Apply(s, state_.rop2, PenFill(), BrushFill(brush), PenFill());
  return TRUE;
}

// Splits the figure into an inner part for the brush and a frame for the pen that do not overlap,
// so raster modes that read the destination act once on each pixel.
BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
  const raster::Surface& s = Surface();
  QRect r = ImageRect(left, top, right, bottom);
  if (s.empty() || r.isEmpty()) return TRUE;
  const BrushData* brush = state_.brushData.get();
  const int rop = state_.rop2;
  if (!PenVisible()) {
    // Without an outline the figure is one pixel smaller to the right and below: 0, 0, 10, 10
    // fills 9 by 9 pixels.
    if (BrushVisible(brush)) s.Rect(QRect(r.left(), r.top(), r.width() - 1, r.height() - 1), rop, BrushFill(brush));
    return TRUE;
  }
  const int w = PenWidth();
  const bool styled = w == 1 && !DashPattern(state_.penData->style).empty();
  QRect outer, inner;
  // This style keeps the whole pen width inside the rectangle instead of centring it on the edge.
  if (state_.penData->style == PS_INSIDEFRAME) {
    outer = r;
    inner = r.adjusted(w, w, -w, -w);
  } else {
    // Centres the pen on the edge pixels. For pixels 10 to 19 and width 3, outer runs from 9 to 20
    // and inner from 12 to 17, leaving strips 9 to 11 and 18 to 20.
    const int lo = w / 2, hi = w - 1 - lo;
    outer = r.adjusted(-lo, -lo, hi, hi);
    inner = QRect(QPoint(r.left() - lo + w, r.top() - lo + w), QPoint(r.right() - 1 - lo, r.bottom() - 1 - lo));
  }
  if (BrushVisible(brush) && inner.width() > 0 && inner.height() > 0) s.Rect(inner, rop, BrushFill(brush));
  // DrawLineSegment takes image points, which these corners already are. Going round with each end
  // left out draws every corner once.
  if (styled) {
    const CPoint a(r.left(), r.top()), b(r.right(), r.top()), c(r.right(), r.bottom()), d(r.left(), r.bottom());
    DrawLineSegment(a, b, false);
    DrawLineSegment(b, c, false);
    DrawLineSegment(c, d, false);
    DrawLineSegment(d, a, false);
    return TRUE;
  }
  const raster::Fill pen = PenFill();
  // The pen is so wide that no interior is left, so the whole outer box takes the pen's colour.
  if (inner.width() <= 0 || inner.height() <= 0) {
    s.Rect(outer, rop, pen);
    return TRUE;
  }
  // Top and bottom strips run the full width and the side strips only between them, so the corners
  // are not drawn twice.
  s.Rect(QRect(QPoint(outer.left(), outer.top()), QPoint(outer.right(), inner.top() - 1)), rop, pen);
  s.Rect(QRect(QPoint(outer.left(), inner.bottom() + 1), QPoint(outer.right(), outer.bottom())), rop, pen);
  s.Rect(QRect(QPoint(outer.left(), inner.top()), QPoint(inner.left() - 1, inner.bottom())), rop, pen);
  s.Rect(QRect(QPoint(inner.right() + 1, inner.top()), QPoint(outer.right(), inner.bottom())), rop, pen);
  return TRUE;
}

// Works row by row: the outer ellipse gives the full span, the inner one, smaller by the pen width
// on each side, the brush's part, and the pen fills what is left at both ends.
BOOL CDC::Ellipse(int left, int top, int right, int bottom) {
  const raster::Surface& s = Surface();
  QRect r = ImageRect(left, top, right, bottom);
  if (s.empty() || r.isEmpty()) return TRUE;
  const BrushData* brush = state_.brushData.get();
  const bool pen = PenVisible();
  // As with Rectangle, a figure without an outline loses its last column and row.
  if (!pen) r = QRect(r.left(), r.top(), r.width() - 1, r.height() - 1);
  const int w = pen ? PenWidth() : 0;
  const QRect inner = r.adjusted(w, w, -w, -w);
  const bool fill = BrushVisible(brush);
  const raster::Fill penFill = PenFill(), brushFill = BrushFill(brush);
  for (int y = r.top(); y <= r.bottom(); ++y) {
    int o0, o1;
    if (!EllipseSpan(r, y, &o0, &o1)) continue;
    int i0 = o0, i1 = o1;
    const bool hasInner = w == 0 || EllipseSpan(inner, y, &i0, &i1);
    // The row crosses only the outline, at the top or bottom of the figure, or everywhere when the
    // pen leaves no inner box.
    if (!hasInner) {
      if (pen) s.Span(y, o0, o1, state_.rop2, penFill);
      continue;
    }
    // Rounding could let the inner span stick out of the outer one; the clamp keeps the brush
    // inside the outline.
    i0 = std::max(i0, o0), i1 = std::min(i1, o1);
    if (pen) {
      s.Span(y, o0, i0, state_.rop2, penFill);
      // Starting at the greater of i0 and i1 keeps the second pen span from repeating pixels of
      // the first when the clamp has emptied the inner span.
      s.Span(y, std::max(i1, i0), o1, state_.rop2, penFill);
    }
    if (fill) s.Span(y, i0, i1, state_.rop2, brushFill);
  }
  return TRUE;
}

// Uses the brush given, not the selected one, and ignores the ROP2 mode: 0xF0 is the table of
// PATCOPY. The local pointer b keeps the pattern alive while the fill refers to it.
void CDC::FillRect(const RECT* r, HBRUSH brush) {
  auto b = GdiLookupAs<BrushData>(brush, GdiKind::Brush);
  if (r == nullptr || !b || !BrushVisible(b.get())) return;
  Surface().PatRect(ImageRect(r->left, r->top, r->right, r->bottom), 0xF0, BrushFill(b.get()));
}

void CDC::FillRect(const RECT* r, CBrush* brush) { FillRect(r, brush ? brush->m_hObject : 0); }

// A frame one pixel thick whatever the mapping, as the rectangle is mapped first. The size tests
// keep a frame of one row or column from drawing the same edge twice.
void CDC::FrameRect(const RECT* r, HBRUSH brush) {
  auto b = GdiLookupAs<BrushData>(brush, GdiKind::Brush);
  if (r == nullptr || !b || !BrushVisible(b.get())) return;
  QRect q = ImageRect(r->left, r->top, r->right, r->bottom);
  if (q.isEmpty()) return;
  const raster::Fill f = BrushFill(b.get());
  const raster::Surface& s = Surface();
  s.PatRect(QRect(q.left(), q.top(), q.width(), 1), 0xF0, f);
  if (q.height() > 1) s.PatRect(QRect(q.left(), q.bottom(), q.width(), 1), 0xF0, f);
  if (q.height() > 2) {
    s.PatRect(QRect(q.left(), q.top() + 1, 1, q.height() - 2), 0xF0, f);
    if (q.width() > 1) s.PatRect(QRect(q.right(), q.top() + 1, 1, q.height() - 2), 0xF0, f);
  }
}

void CDC::FrameRect(const RECT* r, CBrush* brush) { FrameRect(r, brush ? brush->m_hObject : 0); }

// 0x55 is the table of DSTINVERT, which reads only the destination, so the fill's content does not
// matter and a second call restores the picture.
void CDC::InvertRect(const RECT* r) {
  if (r == nullptr) return;
  Surface().PatRect(ImageRect(r->left, r->top, r->right, r->bottom), 0x55, raster::Fill{});
}

void CDC::DrawFocusRect(const RECT* r) {
  if (r == nullptr) return;
  QRect q = ImageRect(r->left, r->top, r->right, r->bottom);
  if (q.isEmpty()) return;
  // Every other pixel of the frame inverted: drawing it twice removes it.
  const raster::Surface& s = Surface();
  raster::Fill white;
  white.color = 0xFFFFFFFFu;
  auto dot = [&](int x, int y) {
    // Which pixels are hit depends on their place in the image, so the same rectangle must be
    // given again to remove the frame.
    if (((x + y) & 1) == 0) s.Pixel(x, y, R2_XORPEN, white);
  };
  for (int x = q.left(); x <= q.right(); ++x) {
    dot(x, q.top());
    if (q.height() > 1) dot(x, q.bottom());
  }
  // Runs strictly between the top and bottom rows, because inverting a corner twice would make its
  // dot vanish.
  for (int y = q.top() + 1; y < q.bottom(); ++y) {
    dot(q.left(), y);
    if (q.width() > 1) dot(q.right(), y);
  }
}

// Leaves the colour behind as the new background colour, which callers relying on SetBkColor have
// to expect.
void CDC::FillSolidRect(const RECT* r, COLORREF c) {
  if (r == nullptr) return;
  SetBkColor(c);
  raster::Fill f;
  f.color = ColorToPixel(c);
  Surface().PatRect(ImageRect(r->left, r->top, r->right, r->bottom), 0xF0, f);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF c) {
  RECT r{x, y, x + cx, y + cy};
  FillSolidRect(&r, c);
}

// The negative sizes name the strip before the edge: with x = 0 and cx = 10 the right side runs
// from 10 back to 9, which is column 9. The top and left edges stop one short, so the top right
// and bottom left corners take bottomRight.
void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
  FillSolidRect(x, y, cx - 1, 1, topLeft);
  FillSolidRect(x, y, 1, cy - 1, topLeft);
  FillSolidRect(x + cx, y, -1, cy, bottomRight);
  FillSolidRect(x, y + cy, cx, -1, bottomRight);
}

void CDC::Draw3dRect(const RECT* r, COLORREF topLeft, COLORREF bottomRight) {
  if (r == nullptr) return;
  Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, topLeft, bottomRight);
}

// Writes the colour as it is, whatever the ROP2 mode. A point outside the clip is not drawn and
// gives CLR_INVALID.
COLORREF CDC::SetPixel(int x, int y, COLORREF c) {
  CPoint p = ToImage(x, y);
  const raster::Surface& s = Surface();
  bool inside = false;
  for (const QRect& q : s.clip()) inside = inside || q.contains(p.x, p.y);
  if (!inside) return CLR_INVALID;
  raster::Fill f;
  f.color = ColorToPixel(c);
  s.Pixel(p.x, p.y, R2_COPYPEN, f);
  return c & 0x00FFFFFFu;
}

// A point outside the clip gives CLR_INVALID without the image being read; inside it, the row is
// read as 32-bit pixels.
COLORREF CDC::GetPixel(int x, int y) const {
  CPoint p = ToImage(x, y);
  const raster::Surface& s = Surface();
  for (const QRect& q : s.clip()) {
    if (q.contains(p.x, p.y)) return PixelToColor(reinterpret_cast<const std::uint32_t*>(s.image()->constScanLine(p.y))[p.x]);
  }
  return CLR_INVALID;
}

// ---- blits ----

BOOL CDC::PatBlt(int x, int y, int width, int height, DWORD rop) {
  const raster::Surface& s = Surface();
  if (s.empty()) return TRUE;
  const unsigned t = raster::Rop3Table(rop);
  // An operation that reads a source cannot be done here and fails, though an empty surface has
  // already returned TRUE above.
  if (raster::Rop3UsesSource(t)) return FALSE;
  const BrushData* brush = state_.brushData.get();
  raster::Fill f = BrushFill(brush);
  // Only operations that read the brush are skipped; one such as DSTINVERT still runs with a
  // hollow brush.
  if (!BrushVisible(brush) && raster::Rop3UsesPattern(t)) return TRUE;  // a hollow brush paints nothing
  s.PatRect(ImageRect(x, y, x + width, y + height), t, f);
  return TRUE;
}

// A copy of equal logical size, which still scales when the two contexts map lengths differently.
BOOL CDC::BitBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, DWORD rop) {
  if (src == nullptr) return PatBlt(x, y, width, height, rop);
  return StretchBlt(x, y, width, height, src, xSrc, ySrc, width, height, rop);
}

BOOL CDC::StretchBlt(int x, int y, int width, int height, CDC* src, int xSrc, int ySrc, int srcWidth, int srcHeight,
                     DWORD rop) {
  const unsigned t = raster::Rop3Table(rop);
  // An operation without a source goes to PatBlt even when a source context was given.
  if (!raster::Rop3UsesSource(t)) return PatBlt(x, y, width, height, rop);
  if (src == nullptr || src->Target() == nullptr) return FALSE;
  const raster::Surface& s = Surface();
  if (s.empty()) return TRUE;
  CPoint d = ToImage(x, y);
  // The source position goes through the source context's own mapping and device area.
  CPoint sp = src->ToImage(xSrc, ySrc);
  const BrushData* brush = state_.brushData.get();
  // Between a monochrome bitmap and colour: colour to monochrome makes the source's background
  // colour white and every other colour black; monochrome to colour makes white the
  // destination's background colour and black its text colour.
  const QImage* from = src->Target();
  QImage converted;
  const bool srcMono = src->IsMonochrome(), dstMono = IsMonochrome();
  if (srcMono != dstMono) {
    // Works on a copy so that the source bitmap keeps its pixels. The entire source image is
    // converted, not just the part being drawn.
    converted = from->copy();
    const std::uint32_t key = ColorToPixel(src->state_.bkColor);
    const std::uint32_t white = ColorToPixel(state_.bkColor), black = ColorToPixel(state_.textColor);
    for (int yy = 0; yy < converted.height(); ++yy) {
      auto* row = reinterpret_cast<std::uint32_t*>(converted.scanLine(yy));
      for (int xx = 0; xx < converted.width(); ++xx) {
        // Sets the alpha bits first, so that leftovers in them cannot spoil the comparison of
        // colours.
        const std::uint32_t p = row[xx] | raster::kAlpha;
        if (dstMono) {
          // With the source's background colour set to red, red pixels turn white and the rest
          // black, which is how a mask is made from a coloured picture.
          row[xx] = p == key ? 0xFFFFFFFFu : 0xFF000000u;
        } else {
          row[xx] = p == 0xFFFFFFFFu ? white : black;
        }
      }
    }
    from = &converted;
  }
  // Passes lengths instead of sorted corners, so the sign of a negative width or height is still
  // there for Blit.
  raster::Blit(s, d.x, d.y, ScaleX(width), ScaleY(height), from, sp.x, sp.y, src->ScaleX(srcWidth),
               src->ScaleY(srcHeight), t, BrushFill(brush),
               state_.stretchMode == HALFTONE ? raster::Scaling::Smooth : raster::Scaling::Nearest);
  return TRUE;
}

// The destination is in logical units, but the source rectangle is in the picture's own pixels and
// is not mapped.
BOOL CDC::DrawImage(int x, int y, int width, int height, const QImage& picture, int xSrc, int ySrc, int srcWidth,
                    int srcHeight, DWORD rop, bool smooth) {
  if (picture.isNull()) return FALSE;
  const raster::Surface& s = Surface();
  if (s.empty()) return TRUE;
  const QImage* from = &picture;
  QImage converted;
  // The picture is brought to 32-bit RGB first; converted is declared outside this block because
  // from still points to it in the call below.
  if (picture.format() != QImage::Format_RGB32) {
    converted = picture.convertToFormat(QImage::Format_RGB32);
    from = &converted;
  }
  CPoint d = ToImage(x, y);
  raster::Blit(s, d.x, d.y, ScaleX(width), ScaleY(height), from, xSrc, ySrc, srcWidth, srcHeight,
               raster::Rop3Table(rop), BrushFill(state_.brushData.get()),
               smooth ? raster::Scaling::Smooth : raster::Scaling::Nearest);
  return TRUE;
}

// Moves the picture inside the area by (dx, dy) and reports the part the move left without
// content, in logical coordinates. Nothing is painted or erased there; that is up to the caller.
BOOL CDC::ScrollDC(int dx, int dy, const RECT* scroll, const RECT* clip, CRgn* update, RECT* updateRect) {
  RECT area;
  if (scroll != nullptr) {
    area = *scroll;
  } else {
    GetClipBox(&area);
  }
  // A clip that misses the area empties it, so nothing moves and the update region comes out
  // empty.
  if (clip != nullptr && !IntersectRect(&area, &area, clip)) SetRectEmpty(&area);
  QRegion uncovered;
  if (!IsRectEmpty(&area)) {
    RECT moved = area;
    OffsetRect(&moved, dx, dy);
    RECT dest;
    // The clip set for the move is temporary; RestoreDC below takes it back.
    const int saved = SaveDC();
    IntersectClipRect(area.left, area.top, area.right, area.bottom);
    // For an area from 0 to 100 and dx = 10, dest is 10 to 100, copied from 0 to 90, and 0 to 10
    // is uncovered. The context is both source and destination, and the two parts can overlap.
    if (IntersectRect(&dest, &moved, &area)) {
      BitBlt(dest.left, dest.top, dest.right - dest.left, dest.bottom - dest.top, this, dest.left - dx, dest.top - dy,
             SRCCOPY);
    } else {
      // Scrolled further than the area is wide or high: nothing is copied and the whole area is
      // uncovered.
      SetRectEmpty(&dest);
    }
    RestoreDC(saved);
    uncovered = QRegion(FromRect(area));
    if (!IsRectEmpty(&dest)) uncovered -= QRegion(FromRect(dest));
  }
  if (update != nullptr && update->m_hObject != 0) {
    auto d = GdiLookupAs<RegionData>(update->m_hObject, GdiKind::Region);
    // Replaces the shape inside the caller's region object, which must already exist; its handle
    // stays the same.
    if (d) d->region = uncovered;
  }
  if (updateRect != nullptr) {
    const QRect b = uncovered.boundingRect();
    *updateRect = uncovered.isEmpty() ? RECT{} : RECT{b.left(), b.top(), b.left() + b.width(), b.top() + b.height()};
  }
  return TRUE;
}

// Draws the icon at its own pixel size, without scaling it by the mapping, and writes the pixels
// itself instead of going through the surface's fills.
BOOL CDC::DrawIcon(int x, int y, HICON icon) {
  if (icon == nullptr || icon->image.isNull()) return FALSE;
  const raster::Surface& s = Surface();
  if (s.empty()) return TRUE;
  const QImage img = icon->image.convertToFormat(QImage::Format_ARGB32);
  CPoint d = ToImage(x, y);
  const QRect r(d.x, d.y, img.width(), img.height());
  for (const QRect& c : s.clip()) {
    // Since the rows are written directly, each clip rectangle is cut against the icon here;
    // nothing later would stop a write outside.
    const QRect a = r.intersected(c);
    for (int yy = a.top(); yy <= a.bottom() && !a.isEmpty(); ++yy) {
      const auto* srow = reinterpret_cast<const std::uint32_t*>(img.constScanLine(yy - d.y));
      auto* drow = reinterpret_cast<std::uint32_t*>(s.image()->scanLine(yy));
      for (int xx = a.left(); xx <= a.right(); ++xx) {
        const std::uint32_t p = srow[xx - d.x];
        // Alpha serves as a mask without blending: 0x80 and above copies the pixel as opaque, 0x7F
        // and below leaves the destination.
        if ((p >> 24) >= 0x80) drow[xx] = p | raster::kAlpha;
      }
    }
  }
  return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC /*dc*/, int width, int height) {
  // Negative sizes give 0. The bitmap has 32 bits per pixel whatever context is passed.
  if (width < 0 || height < 0) return 0;
  return CreateBitmap(width, height, 1, 32, nullptr);
}

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  return AttachMade(::CreateCompatibleBitmap(dc, width, height));
}

namespace gdi {
// Applies a raster operation to single colours with the same functions the surfaces work from,
// converting to pixel order and back.
COLORREF ApplyRop2(int rop2, COLORREF pen, COLORREF dst) {
  return PixelToColor(raster::Rop2(rop2, ColorToPixel(pen), ColorToPixel(dst)));
}
COLORREF ApplyRop3(DWORD rop, COLORREF pat, COLORREF src, COLORREF dst) {
  return PixelToColor(raster::Rop3(raster::Rop3Table(rop), ColorToPixel(pat), ColorToPixel(src), ColorToPixel(dst)));
}
}  // namespace gdi
