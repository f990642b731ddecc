// A 3-D frame of one-pixel lines on a rectangle's edges (both right and bottom edges drawn).
#pragma once

#include "platform/gdi/dc.h"

// Style 0 raised: white left and top, grey RGB(128,128,128) right and bottom; any other style
// sunken (the colours exchanged). The context's pen is restored.
void Draw3DFrame(CDC* dc, const RECT& rect, int style);
