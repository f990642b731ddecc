// Small helpers on three-byte pixels (blue, green, red), coordinates and rectangles of the image
// routines. Each pixel byte is handled on its own.
#pragma once

#include "platform/win/global_memory.h"
#include "platform/win/win_types.h"

// A rectangle of the image routines: two inclusive corner points in either order. NormalizeRect
// orders them so that p0 holds the larger x and y, p1 the smaller.
struct DibRect {
  POINT p0;
  POINT p1;
};

// (77 R + 150 G + 29 B) / 256, truncated.
int Luminance(const BYTE* pixel);
// out = min(p + q, 255) per byte.
void AddPixelsSaturated(BYTE* out, const BYTE* p, const BYTE* q);
// out = min(truncate(p x factor), 255) per byte (a negative product gives 0).
void ScalePixelSaturated(BYTE* out, const BYTE* p, float factor);
// pixel = max(0, min(pixel + v, 255)) per byte.
void AddToPixel(BYTE* pixel, int v);
// out = truncate((1 - a) p + a q) per byte, a in 0..1.
void BlendPixels(BYTE* out, const BYTE* p, const BYTE* q, float a);
bool PixelsEqual(const BYTE* p, const BYTE* q);
// Scales the pixel by target / Luminance; a pixel of luminance 0 is left as it is.
void ScalePixelToLuminance(BYTE* pixel, int target);

// COLORREF 0x00BBGGRR to the pixel bytes blue, green, red, and back.
void ColourToPixel(COLORREF colour, BYTE* pixel);
COLORREF PixelToColour(const BYTE* pixel);

// value limited to [low, high]; low is tested first.
inline int Clamp(int value, int low, int high) {
  if (value < low) return low;
  if (value > high) return high;
  return value;
}
inline int Min(int a, int b) { return a < b ? a : b; }
inline int Max(int a, int b) { return a > b ? a : b; }

// Reals to 16-bit integers; Round(x) = Floor(x + 0.5).
short Floor(float x);
short Ceil(float x);
short Round(float x);

POINT MakePoint(int x, int y);
DibRect MakeRect(int x0, int y0, int x1, int y1);
DibRect RectFromCorners(POINT p, POINT q);
POINT SubPoint(POINT a, POINT b);
POINT AddPoint(POINT a, POINT b);
bool PointsEqual(POINT a, POINT b);
// True when p lies inside the rectangle, edges included (corners in either order).
bool PointInRect(POINT p, const DibRect& r);
void SetRectCorners(DibRect* r, POINT p, POINT q);
// Clamps both corners into 0..last (x and y) and orders them: p0 the larger, p1 the smaller.
void NormalizeRect(DibRect* r, POINT last);
// c x a / b, and (a + 1) x c / b - 1; 0 when b is 0.
int ScaleCoord(int c, int a, int b);
int ScaleCoordEnd(int c, int a, int b);
void SwapShorts(short* a, short* b);
void SwapLongs(LONG* a, LONG* b);

// A movable zero-filled block and its locked address; 0 and nullptr on failure.
HGLOBAL AllocZeroed(DWORD bytes, void** locked);
// Unlocks and frees a block; the variable receives 0.
void UnlockFree(HGLOBAL* h);
