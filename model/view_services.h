// What the model calls of the timeline view's drawing code. The view library fills these hooks
// at start-up; until then each call does nothing and returns its "nothing done" value.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/maker/media_headers.h"

class CBitmap;
class CDC;
class CTestDoc;
class CTLEView;
struct TimelineEvent;

struct TimelineViewServices {
  // The clip's rectangle in view pixels (left and right from its times, limited to a window of
  // 2400 pixels around the visible part and to 32760; top and bottom from its track's row),
  // stored in the clip's viewRect; its `reverse` word becomes 1 when both ends lie inside that
  // window, else 0. The flags (may be nullptr) tell whether the left and right ends do.
  SmallRect (*clipRectInView)(CTestDoc* doc, CDC* dc, TimelineEvent* clip, std::int16_t* leftInside,
                              std::int16_t* rightInside) = nullptr;
  // The rectangles of an AVI, FLI/FLC and image-sequence clip, stored as clipRectInView does.
  int (*aviStripRect)(CTestDoc* doc, CDC* dc, TimelineEvent* clip) = nullptr;
  int (*flicStripRect)(CTestDoc* doc, CDC* dc, TimelineEvent* clip) = nullptr;
  int (*sequenceStripRect)(CTestDoc* doc, CDC* dc, TimelineEvent* clip) = nullptr;
  // Stores the rectangle and, for a transition clip, loads its icon; 0 for a clip that plays
  // an intermediate movie, else 1.
  int (*loadTransitionIcon)(CTestDoc* doc, CDC* dc, TimelineEvent* clip) = nullptr;
  // Builds the waveform picture of one channel (0 left, 1 right) of a clip from its cache file.
  int (*drawClipWaveform)(CTestDoc* doc, CDC* dc, TimelineEvent* clip, int channel) = nullptr;
  // A copy of a clip's picture, or none.
  std::shared_ptr<CBitmap> (*duplicateBitmap)(CTLEView* view, const std::shared_ptr<CBitmap>& bitmap) = nullptr;
  // Fits the timeline length to its last clip, updates the scroll ranges and redraws.
  void (*fitTimelineLength)(CTLEView* view) = nullptr;
  // A device context of the main window for preparing clips outside a paint, and its release.
  // Without them nothing is prepared.
  CDC* (*getMainWindowDC)() = nullptr;
  void (*releaseMainWindowDC)(CDC* dc) = nullptr;
};

// The hooks, filled by the view library.
TimelineViewServices& ViewServices();

SmallRect ClipRectInView(CTestDoc* doc, CDC* dc, TimelineEvent* clip, std::int16_t* leftInside = nullptr,
                         std::int16_t* rightInside = nullptr);
int AviStripRect(CTestDoc* doc, CDC* dc, TimelineEvent* clip);
int FlicStripRect(CTestDoc* doc, CDC* dc, TimelineEvent* clip);
int SequenceStripRect(CTestDoc* doc, CDC* dc, TimelineEvent* clip);
int LoadTransitionIcon(CTestDoc* doc, CDC* dc, TimelineEvent* clip);
int DrawClipWaveform(CTestDoc* doc, CDC* dc, TimelineEvent* clip, int channel);
std::shared_ptr<CBitmap> DuplicateBitmap(CTLEView* view, const std::shared_ptr<CBitmap>& bitmap);
void FitTimelineLength(CTLEView* view);
