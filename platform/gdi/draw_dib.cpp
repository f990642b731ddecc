/*
 * Draws DIBs through a heap-allocated handle that keeps only flags between calls. DrawDibDraw does
 * the work: it checks the header, has DecodeDib turn the needed source rows into a picture and
 * passes that to the device context's DrawImage. A Begin is optional; until End, its flags add to
 * those of each draw.
 */
#include "platform/gdi/draw_dib.h"

#include <cstring>

#include "platform/gdi/dib.h"

struct DrawDibState {
  UINT flags = 0;
  bool begun = false;
};

HDRAWDIB DrawDibOpen() { return new DrawDibState; }

BOOL DrawDibClose(HDRAWDIB dd) {
  if (dd == nullptr) return FALSE;
  delete dd;
  return TRUE;
}

BOOL DrawDibBegin(HDRAWDIB dd, HDC /*dc*/, int /*dxDst*/, int /*dyDst*/, const BITMAPINFOHEADER* header, int /*dxSrc*/,
                  int /*dySrc*/, UINT flags) {
  BITMAPINFOHEADER h;
  if (dd == nullptr || !ReadDibHeader(header, &h) || !DibHeaderValid(h)) return FALSE;
  dd->flags = flags;
  dd->begun = true;
  return TRUE;
}

BOOL DrawDibEnd(HDRAWDIB dd) {
  if (dd == nullptr) return FALSE;
  dd->begun = false;
  return TRUE;
}

BOOL DrawDibDraw(HDRAWDIB dd, HDC dc, int xDst, int yDst, int dxDst, int dyDst, const BITMAPINFOHEADER* header,
                 const void* bits, int xSrc, int ySrc, int dxSrc, int dySrc, UINT flags) {
  BITMAPINFOHEADER h;
  if (dd == nullptr || dc == nullptr || !ReadDibHeader(header, &h) || !DibHeaderValid(h)) return FALSE;
  if (flags & DDF_DONTDRAW) return TRUE;
  const int width = h.biWidth, height = std::abs(h.biHeight);
  // Source sizes come first because negative destination sizes copy them: a 320-pixel-wide DIB
  // with both widths -1 gets 320 for each.
  if (dxSrc < 0) dxSrc = width;
  if (dySrc < 0) dySrc = height;
  if (dxDst < 0) dxDst = dxSrc;
  if (dyDst < 0) dyDst = dySrc;
  if (bits == nullptr) bits = reinterpret_cast<const BYTE*>(header) + DibHeaderBytes(h);
  // Only the rows the source rectangle covers are decoded.
  const int first = std::clamp(ySrc, 0, height), last = std::clamp(ySrc + dySrc, 0, height);
  if (last <= first || dxDst == 0 || dyDst == 0) return TRUE;
  const QImage picture =
      DecodeDib(reinterpret_cast<const BITMAPINFO*>(header), bits, DIB_RGB_COLORS, {}, first, last - first);
  if (picture.isNull()) return FALSE;
  const bool smooth = ((flags | (dd->begun ? dd->flags : 0)) & DDF_HALFTONE) != 0;
  // The picture begins at row `first`, so the source y is made relative to it: ySrc 10 becomes 0,
  // while ySrc -5 clamps `first` to 0 and stays -5.
  return dc->DrawImage(xDst, yDst, dxDst, dyDst, picture, xSrc, ySrc - first, dxSrc, dySrc, SRCCOPY, smooth);
}

UINT DrawDibRealize(HDRAWDIB /*dd*/, HDC /*dc*/, BOOL /*background*/) { return 0; }

BOOL DrawDibSetPalette(HDRAWDIB dd, HPALETTE /*palette*/) { return dd != nullptr; }
