// The renderer's pictures: packed DIBs in zero-filled movable blocks that stay locked while the
// renderer holds their address. 24-bit pictures are a 40-byte header and bottom-up rows padded
// to 4 bytes; 8-bit masks a header, a 256-entry grey colour table and rows padded to 4 bytes.
#pragma once

#include <cstddef>

#include "platform/win/win_types.h"

// A zero-filled locked block of `bytes` bytes, or nullptr when memory runs out.
BYTE* AllocPicture(std::size_t bytes);
// A locked block holding a copy of `bytes` bytes from `from` (not zero-filled first, since every
// byte is written), or nullptr when memory runs out.
BYTE* CopyToPicture(const void* from, std::size_t bytes);
// Unlocks and frees a block AllocPicture (or any other maker of locked blocks) gave; nullptr is
// allowed.
void FreePicture(void* picture);
// Bytes of a 24-bit picture (header and rows) and of an 8-bit mask (header, table and rows).
std::size_t Dib24Bytes(int width, int height);
std::size_t Mask8Bytes(int width, int height);
// Writes the header of a 24-bit picture of the size (image size set, colours used 0).
void WriteDib24Header(BYTE* dib, int width, int height);
// Turns a packed 24-bit DIB of exactly width x height, stored bottom-up with a 40-byte header and
// no colour table in a locked block of exactly Dib24Bytes(width, height), into the picture the
// imaging library's round trip would give (header rewritten, row padding zeroed), in place.
// False, leaving the DIB as it was, for any other layout.
bool AdoptAsPicture24(BYTE* dib, int width, int height);
// A black 24-bit picture with its header; nullptr when memory runs out.
BYTE* NewDib24(int width, int height);
// A fully transparent 8-bit mask (all 0) with its header (colours used 256) and grey table.
BYTE* NewMask8(int width, int height);
// Width and height from a packed DIB's header (0 x 0 for nullptr).
int DibWidth(const BYTE* dib);
int DibHeight(const BYTE* dib);
