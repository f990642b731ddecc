// Drawing of device-independent bitmaps into device contexts through a drawing handle, with
// smooth scaling on request (DDF_HALFTONE). The handle remembers the flags of its last Begin.
#pragma once

#include "platform/gdi/dc.h"

struct DrawDibState;
using HDRAWDIB = DrawDibState*;

constexpr UINT DDF_UPDATE = 0x0002;
constexpr UINT DDF_SAME_HDC = 0x0004;
constexpr UINT DDF_SAME_DRAW = 0x0008;
constexpr UINT DDF_DONTDRAW = 0x0010;
constexpr UINT DDF_ANIMATE = 0x0020;
constexpr UINT DDF_BUFFER = 0x0040;
constexpr UINT DDF_JUSTDRAWIT = 0x0080;
constexpr UINT DDF_FULLSCREEN = 0x0100;
constexpr UINT DDF_BACKGROUNDPAL = 0x0200;
constexpr UINT DDF_NOTKEYFRAME = 0x0400;
constexpr UINT DDF_HURRYUP = 0x0800;
constexpr UINT DDF_HALFTONE = 0x1000;

HDRAWDIB DrawDibOpen();
BOOL DrawDibClose(HDRAWDIB dd);
BOOL DrawDibBegin(HDRAWDIB dd, HDC dc, int dxDst, int dyDst, const BITMAPINFOHEADER* header, int dxSrc, int dySrc,
                  UINT flags);
BOOL DrawDibEnd(HDRAWDIB dd);
// Draws the source rectangle (DIB pixels, y from the top of the picture; -1 sizes take the whole
// picture) into the destination rectangle (-1 sizes take the source size). `bits` null means the
// pixels follow the header and its colour table.
BOOL DrawDibDraw(HDRAWDIB dd, HDC dc, int xDst, int yDst, int dxDst, int dyDst, const BITMAPINFOHEADER* header,
                 const void* bits, int xSrc, int ySrc, int dxSrc, int dySrc, UINT flags);
// Palettes change nothing on true-colour surfaces.
UINT DrawDibRealize(HDRAWDIB dd, HDC dc, BOOL background);
BOOL DrawDibSetPalette(HDRAWDIB dd, HPALETTE palette);
