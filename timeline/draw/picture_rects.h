// Where a clip's picture goes in its row, and what a scroll leaves stale on the screen.
#pragma once

#include "platform/gdi/gdi_defs.h"

class CTLEView;
struct TimelineEvent;

// 1 and the rectangle of the clip's picture (a transition's icon, a video-track clip's
// placeholder), fitted into its row within the track area; 0 when it has no visible picture.
int GetClipPictureRect(const TimelineEvent* clip, RECT* rect, CTLEView* view);
// Invalidates the preview picture, the clips' pictures, the range bars and the index marks.
void InvalidateMarksAndPictures(CTLEView* view);
// Invalidates the picture of every transition and video-track clip.
void InvalidateClipPictures(CTLEView* view);
