// Helpers of the timeline view's mouse press and release: the clips a gap drag shifts, and
// whether a point lies outside the active document window.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi_defs.h"

class CTLEView;

// Selects every clip ending after t on the tracks that take part (unlocked ones; the FX track
// only while tracks 1 and 3 are unlocked) and sets the drag's earliest and latest times, its drop
// length (the end of the clip in front of the nearest gap, else the duration) and the entry of
// that gap. The selected count.
int ScanDragRange(CTLEView* view, std::int32_t t);
// True when the point of the view, in screen coordinates, lies outside the active MDI child's
// window, or there is no active MDI child.
bool IsOutsideActiveChild(CTLEView* view, POINT point);
