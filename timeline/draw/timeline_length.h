// The timeline's length and horizontal geometry, kept consistent with its content.
#pragma once

#include <cstdint>

class CTLEView;

// Sets the duration (at most ten hours, whole units when that is longer), the width, the units,
// the scroll positions (rescaled), the scroll bar of this view and the copies of the other view,
// and the times of the track ends and the list end.
void SetTimelineLength(CTLEView* view, std::int32_t time);
// Grows the timeline so that one unit of empty time follows the last clip; never shrinks it.
void FitTimelineLengthOf(CTLEView* view);
// After a change of scale or track size: ticks, unit width, width and units again, the scroll
// positions rescaled around the zoom anchor when one is set.
void RecalcTimeScale(CTLEView* view);
