// Copying one of the view's bitmaps onto a device context.
#pragma once

class CBitmap;
class CDC;

// Copies the bitmap to (x, y): its whole size, or width x height of it when given (from its top
// left). A bitmap without a handle draws nothing.
void BlitBitmap(CDC* dc, int x, int y, const CBitmap& bitmap, int width = -1, int height = -1);
