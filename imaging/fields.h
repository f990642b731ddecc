// Line shuffling between the two fields of interlaced frames. Each routine takes the locked
// addresses of 24-bit packed DIB blocks (header first, as GlobalLock returns them); sizes and
// strides are read from the blocks. Line 0 is the first row in memory; even lines are rows
// 0, 2, 4, ..., odd lines rows 1, 3, 5, .... Rows are copied whole, padding included. Blocks that
// are not usable pictures of the sizes a routine needs are left untouched.
#pragma once

#include "platform/win/win_types.h"

// Lines of one frame onto the lines of another frame of the same size: type 0 odd onto odd,
// 1 even onto even, 2 odd onto even, 3 even onto odd, 4 the whole block.
void CopyFieldLines(BYTE* dst, const BYTE* src, int type);
// The even (even non-zero) or odd lines of the source into consecutive rows of the destination,
// which has the source's width; a destination with fewer rows than the field has lines receives
// the first lines that fit.
void ExtractField(BYTE* dst, const BYTE* src, int even);
// A and B become line-doubled images of the even and the odd lines of S (all of S's size).
void SplitFields(BYTE* evenField, BYTE* oddField, const BYTE* src);
// The inverse of SplitFields: D's even rows from A, its odd rows from the row above in B.
void WeaveFields(BYTE* dst, const BYTE* evenField, const BYTE* oddField);
