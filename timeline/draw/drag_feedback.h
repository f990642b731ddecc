// Feedback drawn straight onto a timeline view while the user drags: outlines of moved clips,
// the band of a trimmed edge, the band of a range or gap, and the volume edit line. Most of it
// inverts what it covers, so drawing the same feedback again removes it. Each routine takes its
// own device context of the view and leaves no clip region behind.
#pragma once

#include "platform/gdi/gdi_defs.h"

class CDC;
class CTLEView;
struct TimelineEvent;

// The body colour of a clip of a track type: audio, video, the FX track; white for anything else.
COLORREF ClipKindColor(char trackType);

// The volume edit line of a clip's audio row (-1 the first, 1 the second; both show the first
// envelope), toggled with R2_NOT on the painter's device context inside the row, narrowed to
// the track area and the timeline's right end. A clip without a track head is queued as
// "wrong in DispAudioEditLine" for after the paint.
void DispAudioEditLine(CDC* dc, CTLEView* view, TimelineEvent* clip, int row);
// The same on the view's own device context while a point is dragged; the handles are kept to
// the dragged row's stored rectangle.
void DrawEditLineDrag(CTLEView* view, int row, TimelineEvent* clip);

// Outlines of the dragged clips (or of every selected clip in a gap drag), the range lines and
// the lines of a split clip's other part.
void DrawDragOutline(CTLEView* view);
// The band between a trimmed edge's previous and current position.
void DrawTrimFeedback(CTLEView* view);
// The band of a range selection (inverted) or a gap (inverted with yellow).
void DrawBandFeedback(CTLEView* view);
