// What the timeline tells about the place under the mouse: the region or dragged times in the
// status bar, the small time box drawn on the view, and the frame under the razor, clip-index or
// trim cursor in the toolbar's tip window.
#pragma once

#include <cstdint>

#include <string>

#include "platform/gdi/gdi_defs.h"

class CTestDoc;
class CTLEView;
struct TimelineEvent;

// The status text for the view point: the dragged times during a mark or clip-move drag, else
// the region under the point ("" where nothing is said).
std::string RegionTipText(CTLEView* view, POINT point);
// Puts RegionTipText into the status bar's first pane; without a status bar nothing happens.
void GetRegionTipText(CTLEView* view, POINT point);

// Draws a pale-yellow box with the text onto the view; the point is the box's top centre. The
// box is kept in the view's TimeTip rectangle when remember is non-zero, else that is zeroed.
void DrawTimeTip(CTLEView* view, const char* text, POINT point, long remember);

// The source frame of the clip under the x (razor, clip-index, index-mark or trim in progress):
// kept in the document's ClipFrame and shown as a time code in the toolbar's tip window, with a
// miniature of the frame when the document shows miniatures.
void ShowTimeAtPoint(CTLEView* view, POINT point, TimelineEvent* clip);
// The clip's frames per second: a video's stream rate over its scale (rounded), an image
// sequence's own rate, else the document's time base (also for a zero from the file).
std::int16_t ClipFrameRate(const TimelineEvent* clip, const CTestDoc* doc);
