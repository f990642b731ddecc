// The still-image library: pictures loaded from and saved to files, converted between depths,
// resized and exchanged as packed device-independent bitmaps. An image is a 16-bit handle into
// the library's table; a negative handle (or result) means failure.
//
// Images hold either 8 bits per pixel with a 256-entry colour table (pictures with a palette of
// their own, and the result of ImgReduceTo8) or 24 bits per pixel. Packed bitmaps are
// BITMAPINFOHEADER, then the colour table (256 entries for 8 bits), then rows bottom-up padded
// to 4 bytes, in one global memory block.
#pragma once

#include <string>

#include "platform/win/win_types.h"

using IMGHANDLE = SHORT;

// Results of the operations: 0 (or a handle) on success, a negative code on failure.
constexpr int kImgOk = 0;
constexpr int kImgBadHandle = -1;
constexpr int kImgBadFile = -2;       // missing, unreadable, damaged or of a format not handled
constexpr int kImgNoMemory = -3;      // a block could not be allocated or a limit was reached
constexpr int kImgBadArgument = -4;   // a size, depth or bitmap the library does not take
constexpr int kImgWriteFailed = -5;

// Save codes (the option word of ImgSave): -1 follows the file's extension with the format's
// default form; the others choose the uncompressed or the compressed form of BMP and TIF.
constexpr int kImgSaveByExtension = -1;
constexpr int kImgSaveTifPlain = 0;
constexpr int kImgSaveBmpPlain = 1;
constexpr int kImgSaveTifCompressed = 9;   // LZW
constexpr int kImgSaveBmpCompressed = 12;  // run-length for 8-bit images; 24-bit BMP has no such form

// Loads a picture file (BMP/DIB, GIF, JPEG, PCX, TGA, TIFF, WPG, PICT, PCD and PNG, recognised by
// their contents; TGA and PICT, which have no signature, by the extension ".TGA" / ".PCT").
IMGHANDLE ImgLoad(const std::string& path);
// Frees an image; its handle is no longer valid. Unknown handles are ignored.
void ImgFree(IMGHANDLE image);
// A packed bitmap of the image in a new global block that the caller frees; 0 on failure. The
// out-values (each may be null) receive the width, height and bits per pixel.
HGLOBAL ImgGetDib(IMGHANDLE image, LONG* width, LONG* height, WORD* bitCount);
// An image from a packed bitmap in memory (1, 4, 8, 16 (5-5-5), 24 or 32 bits, uncompressed;
// rows bottom-up, or top-down with a negative height). When the pointer is the start of a global
// block, the bitmap must fit that block. Negative on failure.
IMGHANDLE ImgFromDib(const void* packedDib);
// The same with the bytes available at packedDib given.
IMGHANDLE ImgFromDib(const void* packedDib, std::size_t bytes);
// Converts the image to 24 bits per pixel (nothing to do for a 24-bit image).
int ImgPromoteTo24(IMGHANDLE image);
// Reduces the image to 8 bits per pixel with an optimized palette of at most `colours` entries
// (1 to 256). bits must be 8; the two reserved arguments are ignored.
int ImgReduceTo8(IMGHANDLE image, int bits, int reserved1, int reserved2, int colours);
// The image's colour table as a logical palette (8-bit images: the 256 entries of the packed
// bitmap's colour table, in order). Negative for a 24-bit image.
int ImgGetPalette(IMGHANDLE image, LOGPALETTE* palette);
// Resizes the image to width x height pixels (filtered); the result has 24 bits per pixel.
int ImgResize(IMGHANDLE image, LONG width, LONG height);
// The JPEG quality (1 to 100, clamped; 75 at start) for the JPEG saves that follow.
void ImgSetJpegQuality(int quality);
// Saves the image to path in the format of its extension (".BMP", ".DIB", ".GIF", ".PCX", ".TGA",
// ".TIF", ".TIFF", ".JPG", ".JPEG", ".PCT", ".PICT"; without one of these the save code's format,
// BMP or TIF). The file is written whole or not at all.
int ImgSave(IMGHANDLE image, const std::string& path, int saveCode);
// Width, height and bit count of a picture file without decoding its pixels (biSize 40, one
// plane, biSizeImage of the 24-bit or 8-bit form the library would give). Negative when the
// file cannot be read as a picture.
int ImgFileInfo(const std::string& path, BITMAPINFOHEADER* info);

// Width, height and bits per pixel (8 or 24) of an image; each out-value may be null.
// kImgBadHandle for an unknown handle.
int ImgGetInfo(IMGHANDLE image, LONG* width, LONG* height, WORD* bitCount);

// Image handles in use (for tests and leak checks).
int ImgLiveImages();
