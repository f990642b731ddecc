// Selection entries of the timeline view and the repaint hint that a view passes to the other
// views of its document.
#pragma once

#include "platform/framework/core/cmd_target.h"
#include "platform/gdi/gdi_defs.h"
#include "platform/maker/media_headers.h"

class CTLEView;
struct SelectedClip;
struct TimelineEvent;

// The repaint rectangle of UpdateViewsRect: exactly four words, left, top, right, bottom, in the
// sender's view pixels. The receiver knows it by its type.
class RectHint : public CWordArray {};

// Appends a word and returns its index.
int AppendHintWord(CWordArray* array, WORD word);

// A new entry for the clip: times and mark state from the model, the rectangle from the clip's
// drawing window with the view's vertical offset taken off (from the clip's stored rectangle
// too) and the track's sub-rows added. 1 and *out, or 0 when memory runs out (nothing stored).
int MakeSelectedClip(CTLEView* view, SelectedClip** out, TimelineEvent* clip);
// Times and rectangle again from the clip (GetClipRect and its sub-rows); the mark state stays.
void RefreshSelectedClip(SelectedClip* entry, CTLEView* view);
// Adds the track's sub-rows to the bottom, then widens the rectangle by 2 on every side.
void ExtendRectToTrackRows(RECT* rect, int trackNumber, CTLEView* view);
// Erases the selection frames of every entry on this view and on the other view.
void InvalidateSelectionMarks(CTLEView* view);
// The selection becomes the clip alone (its frames erased first; nothing selected when memory
// runs out).
void SelectOnlyClip(CTLEView* view, TimelineEvent* clip);
// Passes the rectangle to the other view of the document when there are two views.
void UpdateViewsRect(CTLEView* view, RECT rect);
