/*
 * Forwards the model's drawing requests to the view through one shared table of function pointers.
 * Each wrapper tests its hook at the moment of the call, so a hook filled later takes effect at
 * once. An empty hook gives a fixed fallback, except that two wrappers derive theirs from the
 * clip.
 */
#include "model/view_services.h"

#include "model/timeline_event.h"

TimelineViewServices& ViewServices() {
  // Built on the first call, so hooks can be filled even while other static objects are still
  // being initialised.
  static TimelineViewServices services;
  return services;
}

SmallRect ClipRectInView(CTestDoc* doc, CDC* dc, TimelineEvent* clip, std::int16_t* leftInside,
                         std::int16_t* rightInside) {
  if (ViewServices().clipRectInView != nullptr) {
    return ViewServices().clipRectInView(doc, dc, clip, leftInside, rightInside);
  }
  // Without the hook both ends count as outside the window, and the rectangle last stored in the
  // clip is returned unchanged.
  if (leftInside != nullptr) *leftInside = 0;
  if (rightInside != nullptr) *rightInside = 0;
  return clip != nullptr ? clip->viewRect : SmallRect{};
}

int AviStripRect(CTestDoc* doc, CDC* dc, TimelineEvent* clip) {
  return ViewServices().aviStripRect != nullptr ? ViewServices().aviStripRect(doc, dc, clip) : 0;
}
int FlicStripRect(CTestDoc* doc, CDC* dc, TimelineEvent* clip) {
  return ViewServices().flicStripRect != nullptr ? ViewServices().flicStripRect(doc, dc, clip) : 0;
}
int SequenceStripRect(CTestDoc* doc, CDC* dc, TimelineEvent* clip) {
  return ViewServices().sequenceStripRect != nullptr ? ViewServices().sequenceStripRect(doc, dc, clip) : 0;
}
int LoadTransitionIcon(CTestDoc* doc, CDC* dc, TimelineEvent* clip) {
  if (ViewServices().loadTransitionIcon != nullptr) return ViewServices().loadTransitionIcon(doc, dc, clip);
  // Keeps the hook's convention without loading an icon: 0 for a clip with a movieRange, 1 for
  // others and for a null clip.
  return clip != nullptr && clip->movieRange != nullptr ? 0 : 1;
}
int DrawClipWaveform(CTestDoc* doc, CDC* dc, TimelineEvent* clip, int channel) {
  return ViewServices().drawClipWaveform != nullptr ? ViewServices().drawClipWaveform(doc, dc, clip, channel) : 0;
}
std::shared_ptr<CBitmap> DuplicateBitmap(CTLEView* view, const std::shared_ptr<CBitmap>& bitmap) {
  return ViewServices().duplicateBitmap != nullptr ? ViewServices().duplicateBitmap(view, bitmap) : nullptr;
}
void FitTimelineLength(CTLEView* view) {
  if (ViewServices().fitTimelineLength != nullptr) ViewServices().fitTimelineLength(view);
}
