// Putting a layer on the frame through its mask. Pictures are packed DIBs: a 40-byte header,
// then the rows (24-bit pictures), or a 256-entry grey colour table and then the rows (8-bit
// masks, rows from offset 1064). Mask values run from 0 (the layer is invisible) to 128 (the
// layer covers the frame); larger values count as 128.
#pragma once

#include "platform/win/win_types.h"

constexpr DWORD kMaskColourTableBytes = 256 * 4;
constexpr DWORD kMaskHeaderBytes = 40 + kMaskColourTableBytes;  // the rows of an 8-bit mask start here

// Each channel of the frame becomes (m x layer + (128 - m) x frame) >> 7 (m 0 keeps the frame,
// m 128 takes the layer). Without a mask the whole layer block (header and rows) is copied over
// the frame. Returns 0.
int BlendWithMask(const BYTE* layer, BYTE* frame, const BYTE* mask);
// The same through a 24-bit mask, read from the first byte of each of its pixels; always the
// weighted formula (which gives the same at 0 and 128). Returns 0.
int BlendWithRgbMask(const BYTE* layer, BYTE* frame, const BYTE* mask);
// The grey colour table after an 8-bit mask's header: entry i = i, i, i, 0.
void WriteGreyTable(BYTE* mask8);
// Writes the grey colour table of an 8-bit mask whose header is set and copies the first byte
// of every pixel of the 24-bit mask into it. Returns 0.
int MaskTo8Bit(const BYTE* mask24, BYTE* mask8);
