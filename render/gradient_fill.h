// Gradient backgrounds painted into a bitmap, and the waveform of a peak list drawn on a device
// context.
#pragma once

#include "platform/win/win_types.h"

class CBitmap;
class CDC;

// Paints the rectangle of the bitmap (selected into a memory DC compatible with dc) with colours
// stepping from a to b, one solid pen or brush per step. Style 0 all b; 1 rows top to bottom; 2
// rows from both edges to the middle; 3 a top third of a, a middle third stepping, a bottom third
// of b; 4 diagonal lines from the top-left corner; 5 to 8 lines spreading from the top-left,
// top-right, bottom-left and bottom-right corner; 9 and 10 as 1 and 2 on columns; 11 and above
// concentric ellipses from a at the centre to b outermost on white. The bitmap's edges clip; a
// width or height of 0 or less paints nothing.
void GradientFill(CDC* dc, CBitmap* bitmap, COLORREF a, COLORREF b, int left, int top, int right, int bottom,
                  int style);
// Step i of n between a and b: per channel a + round((b - a) x i / (n - 1)), halves away from
// zero; n of 1 gives a.
COLORREF GradientStep(COLORREF a, COLORREF b, long i, long n);

// The waveform of count peaks on a device context: the frame Rectangle(x, y, x + width,
// y + height) with the light background brush and the DC's pen, a blue bar for each peak around
// the middle row, and the red middle line.
void DrawWaveform(CDC* dc, int count, int x, int y, const WORD* peaks, int width, int height);
