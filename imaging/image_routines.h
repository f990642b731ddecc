// Stand-alone image routines: a 3 x 3 mask filter on 24-bit rows and the reader of a bitmap
// file's header and colour table.
#pragma once

#include "platform/win/win_types.h"

// Zeroes the work rows; unless flag is set, marks in them every interior pixel of the source
// (rows 1 to rows - 2, pixels from byte 3 on with both horizontal neighbours inside the row) whose
// bytes equal the key and whose eight neighbours sum (per channel, modulo 256) to at least that
// channel's threshold in any channel; then adds the work rows' bytes to the source's (modulo 256).
// Thresholds: channel 0 the low byte of thresholds01, channel 1 its high byte, channel 2 the low
// byte of threshold2. key and mark are three bytes in memory order; source and work hold rows
// rows of rowLength bytes each.
void MaskFilter3x3(int flag, int rows, int rowLength, WORD thresholds01, WORD threshold2, const BYTE* key,
                   const BYTE* mark, BYTE* source, BYTE* work);

// The header (in its 40-byte form, or longer as stored) and the colour table (4-byte entries) of
// the bitmap file at the file's position, in a new movable block; 0 when the file is no bitmap
// this reads (header sizes 12 and 40 or more), a read fails, or the header and table do not fit
// in the bytes left. With a "BM" file header the file is left at the pixel data.
HGLOBAL LoadBmpFile(HFILE file);
