/*
 * Works on pixels byte by byte, on points and rectangles, and on global memory blocks. Pixel
 * results are worked out in int or float and limited to 0..255 before they are stored, so bytes
 * saturate instead of wrapping. The three rounding functions share one limiting conversion to 16
 * bits. Nothing here keeps state, and pointers are used untested, so callers must pass valid ones.
 * A block from AllocZeroed comes back locked, and UnlockFree undoes that one lock.
 */
#include "imaging/pixel_helpers.h"

#include <cmath>

namespace {

BYTE SaturateByte(int v) { return static_cast<BYTE>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

// A real to the 16-bit range, so that the conversion never overflows.
short ToShort(float v) {
  if (!(v >= -32768.0f)) return -32768;  // also NaN
  if (v > 32767.0f) return 32767;
  return static_cast<short>(v);
}

}  // namespace

int Luminance(const BYTE* pixel) {
  // The weights add up to 256, so white gives 256 x 255 = 65280, which still fits a WORD and comes
  // out as exactly 255.
  const unsigned sum = 77u * pixel[2] + 150u * pixel[1] + 29u * pixel[0];
  return static_cast<int>(static_cast<WORD>(sum) / 256u);
}

void AddPixelsSaturated(BYTE* out, const BYTE* p, const BYTE* q) {
  for (int i = 0; i < 3; ++i) out[i] = SaturateByte(p[i] + q[i]);
}

void ScalePixelSaturated(BYTE* out, const BYTE* p, float factor) {
  for (int i = 0; i < 3; ++i) {
    const float v = static_cast<float>(p[i]) * factor;
    // The limits are tested before the cast, since converting an out-of-range float to BYTE is
    // undefined; NaN fails both tests and gives 0.
    out[i] = v >= 255.0f ? 255 : (v > 0.0f ? static_cast<BYTE>(v) : 0);
  }
}

void AddToPixel(BYTE* pixel, int v) {
  for (int i = 0; i < 3; ++i) pixel[i] = SaturateByte(pixel[i] + v);
}

void BlendPixels(BYTE* out, const BYTE* p, const BYTE* q, float a) {
  const float keep = 1.0f - a;
  for (int i = 0; i < 3; ++i) {
    const float v = keep * static_cast<float>(p[i]) + a * static_cast<float>(q[i]);
    out[i] = v >= 255.0f ? 255 : (v > 0.0f ? static_cast<BYTE>(v) : 0);
  }
}

bool PixelsEqual(const BYTE* p, const BYTE* q) { return p[0] == q[0] && p[1] == q[1] && p[2] == q[2]; }

void ScalePixelToLuminance(BYTE* pixel, int target) {
  const int lum = Luminance(pixel);
  if (lum == 0) return;
  // Saturation can leave the result short of target: bytes 0, 0, 200 have luminance 60, and target
  // 120 doubles them to 0, 0, 255, luminance 76.
  ScalePixelSaturated(pixel, pixel, static_cast<float>(target) / static_cast<float>(lum));
}

void ColourToPixel(COLORREF colour, BYTE* pixel) {
  pixel[0] = GetBValue(colour);
  pixel[1] = GetGValue(colour);
  pixel[2] = GetRValue(colour);
}

COLORREF PixelToColour(const BYTE* pixel) { return RGB(pixel[2], pixel[1], pixel[0]); }

short Floor(float x) { return ToShort(std::floor(x)); }
short Ceil(float x) { return ToShort(std::ceil(x)); }
// Halves go up: 2.5 gives 3, -2.5 gives -2.
short Round(float x) { return Floor(x + 0.5f); }

POINT MakePoint(int x, int y) {
  POINT p;
  p.x = x;
  p.y = y;
  return p;
}

DibRect MakeRect(int x0, int y0, int x1, int y1) { return DibRect{MakePoint(x0, y0), MakePoint(x1, y1)}; }

DibRect RectFromCorners(POINT p, POINT q) { return DibRect{p, q}; }

POINT SubPoint(POINT a, POINT b) { return MakePoint(a.x - b.x, a.y - b.y); }
POINT AddPoint(POINT a, POINT b) { return MakePoint(a.x + b.x, a.y + b.y); }
bool PointsEqual(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

bool PointInRect(POINT p, const DibRect& r) {
  const int xl = Min(r.p0.x, r.p1.x), xh = Max(r.p0.x, r.p1.x);
  const int yl = Min(r.p0.y, r.p1.y), yh = Max(r.p0.y, r.p1.y);
  return p.x >= xl && p.x <= xh && p.y >= yl && p.y <= yh;
}

void SetRectCorners(DibRect* r, POINT p, POINT q) {
  r->p0 = p;
  r->p1 = q;
}

void NormalizeRect(DibRect* r, POINT last) {
  // Clamping comes before ordering, so a rectangle wholly outside shrinks to an edge line, not to
  // nothing: x 120..150 with last.x 99 becomes 99..99, one pixel wide.
  const int x0 = Clamp(r->p0.x, 0, last.x), x1 = Clamp(r->p1.x, 0, last.x);
  const int y0 = Clamp(r->p0.y, 0, last.y), y1 = Clamp(r->p1.y, 0, last.y);
  r->p0 = MakePoint(Max(x0, x1), Max(y0, y1));
  r->p1 = MakePoint(Min(x0, x1), Min(y0, y1));
}

int ScaleCoord(int c, int a, int b) {
  if (b == 0) return 0;
  return static_cast<int>(static_cast<long long>(c) * a / b);
}

int ScaleCoordEnd(int c, int a, int b) {
  if (b == 0) return 0;
  // Maps an inclusive end; here a is the coordinate and c / b the scale. End 99 scaled by 50 / 100
  // gives 100 x 50 / 100 - 1 = 49.
  return static_cast<int>((static_cast<long long>(a) + 1) * c / b - 1);
}

void SwapShorts(short* a, short* b) {
  const short t = *a;
  *a = *b;
  *b = t;
}

void SwapLongs(LONG* a, LONG* b) {
  const LONG t = *a;
  *a = *b;
  *b = t;
}

HGLOBAL AllocZeroed(DWORD bytes, void** locked) {
  *locked = nullptr;
  HGLOBAL h = GlobalAlloc(GHND, bytes);
  if (h == 0) return 0;
  *locked = GlobalLock(h);
  if (*locked == nullptr) {
    GlobalFree(h);
    return 0;
  }
  return h;
}

void UnlockFree(HGLOBAL* h) {
  if (*h == 0) return;
  GlobalUnlock(*h);
  *h = GlobalFree(*h);
}
