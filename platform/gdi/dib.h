// Device-independent bitmaps: decoding a BITMAPINFO and its pixel rows into a picture the device
// contexts draw.
#pragma once

#include <QImage>
#include <cstddef>
#include <vector>

#include "platform/gdi/gdi_defs.h"

// Row size in bytes of a DIB of this width and depth (rows are padded to 4 bytes).
std::size_t DibRowBytes(LONG width, WORD bitCount);
// Number of colour-table entries that follow the header (0 for 16, 24 and 32 bits).
DWORD DibColorCount(const BITMAPINFOHEADER& h);
// Bytes of header and colour table (or masks) before the pixels of a packed DIB.
std::size_t DibHeaderBytes(const BITMAPINFOHEADER& h);
// Pixel bytes of the picture (height rows of DibRowBytes).
std::size_t DibImageBytes(const BITMAPINFOHEADER& h);
// Copies the header at `info`; false when `info` is null or starts a memory block (global_memory.h)
// too small to hold one.
bool ReadDibHeader(const void* info, BITMAPINFOHEADER* header);
// Whether the header describes a picture this layer can draw: 1, 4, 8, 16, 24 or 32 bits,
// uncompressed (BI_RGB, or BI_BITFIELDS for 16 and 32 bits), sizes within limits.
bool DibHeaderValid(const BITMAPINFOHEADER& h);

// Decodes rows [firstRow, firstRow + rowCount) of the DIB, counted from the top of the picture,
// into an RGB32 image, top row first. `info` holds the header and colour table, `bits` the pixel
// rows as stored (bottom-up when biHeight > 0). With DIB_PAL_COLORS the colour table holds 16-bit
// indexes into `palette` (the stock palette when empty). A null image on a bad header, and when
// the header, its colour table or the rows read would run past the end of the memory block that
// holds them (the header's block, or the block that `bits` starts).
QImage DecodeDib(const BITMAPINFO* info, const void* bits, UINT usage, const std::vector<PALETTEENTRY>& palette,
                 int firstRow = 0, int rowCount = -1);
// The same for a packed DIB (header, colour table, pixels in one block of `size` bytes); the sizes
// are checked against the block.
QImage DecodePackedDib(const void* packed, std::size_t size);

// Device bitmaps from and to DIBs.
constexpr DWORD CBM_INIT = 4;
// A device bitmap of the header's size; with CBM_INIT its pixels come from `bits` and `info`.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* info,
                       UINT usage);
// Copies rows [startScan, startScan + scanLines) of the DIB (counted as the DIB counts them:
// from the bottom for a bottom-up DIB) into the bitmap; the number of rows copied.
int SetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, const void* bits, const BITMAPINFO* info,
              UINT usage);
// Reads rows of the bitmap as a 24- or 32-bit DIB described by `info` (its width, height and bit
// count; with 0 bits per pixel, or null `bits`, only the header is filled in: 32 bits, the size
// and the image size). The number of rows read, 0 on failure.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT startScan, UINT scanLines, void* bits, BITMAPINFO* info, UINT usage);
