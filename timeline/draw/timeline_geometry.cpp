/*
 * Maps times and tracks of the timeline to pixels of a view and back. Scales up to kLastFrameScale
 * measure a unit in frames, the later ones directly in time, and both start from the same scrolled
 * axis origin. Long clips are cut to a window around the screen, which is stored in the clip's
 * viewRect; GetClipRect later reads its left and right from there, so the window must be computed
 * first. The last function hands these calculations and related drawing helpers to the model
 * through its service table.
 */
#include "timeline/draw/timeline_geometry.h"

#include <algorithm>
#include <limits>

#include "model/event_store.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/view_services.h"
#include "platform/gdi/dc.h"
#include "timeline/draw/clip_bitmaps.h"
#include "timeline/draw/timeline_length.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/transitions.h"
#include "timeline/draw/waveform_cache.h"

namespace {

// The clamp keeps the result a valid index into scaleUnits.
int ScaleOf(const CTestDoc* doc) { return std::clamp<int>(doc->timeScale, 0, kTimeScaleCount - 1); }
// A time base of 0 counts as 30, which also keeps the divisions by it defined.
std::int64_t FpsOf(const CTestDoc* doc) { return doc->timeBase == 0 ? 30 : doc->timeBase; }

// Sums are made in 64 bits and pinned here, so a far-off time lands at the limit instead of
// wrapping to the other side.
std::int32_t Clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The left end of the time axis on the view: 70 minus the scroll offset.
std::int64_t AxisLeft(const CTestDoc* doc) {
  return static_cast<std::int64_t>(doc->margin) + doc->headerWidth - doc->scrollOffset;
}

// trunc(t * unit width / L) on the second scales.
std::int64_t TruncatedPixels(const CTestDoc* doc, std::int64_t t) {
  const std::int64_t units = doc->scaleUnits[ScaleOf(doc)];
  if (units <= 0) return 0;
  // Multiplying before dividing keeps the fraction of a unit: t = 2500 with 60 pixels per 1000
  // gives 150, not 120.
  return t * doc->unitWidth / units;
}

// The highest track number, not the number of heads, so a gap in the numbering still counts; 0 for
// an empty list.
int TrackCount(const TimelineEvent* list) {
  int count = 0;
  for (const TimelineEvent* e = list; e != nullptr; e = e->timeNext) {
    if (e->kind == kEventTrackHead) count = std::max<int>(count, e->trackNumber);
  }
  return count;
}

}  // namespace

int TrackAreaLeft(const CTestDoc* doc) { return doc->margin + doc->headerWidth; }
int TrackAreaTop(const CTestDoc* doc) { return doc->margin + 3 * doc->barHeight + doc->rulerHeight; }
int RowHeight(const CTestDoc* doc) { return doc->rowHeights[std::clamp<int>(doc->trackSize, 0, kTrackSizeCount - 1)]; }

std::int32_t ClipEdgeX(const CTestDoc* doc, std::int32_t time) {
  if (ScaleOf(doc) <= kLastFrameScale) return doc->TimeToX(time);
  const std::int64_t t = static_cast<std::int64_t>(time) - doc->viewOrigin;
  return Clamp32(AxisLeft(doc) + TruncatedPixels(doc, t));
}

std::int32_t VisibleX(const CTestDoc* doc, std::int32_t time) {
  const std::int64_t t = static_cast<std::int64_t>(time) - doc->viewOrigin;
  const int scale = ScaleOf(doc);
  if (scale > kLastFrameScale) return Clamp32(AxisLeft(doc) + TruncatedPixels(doc, t));
  const std::int64_t framesPerUnit = std::max<std::int64_t>(1, doc->scaleUnits[scale]);
  // Time is cut to whole frames before it becomes pixels, so positions inside one frame share an
  // x. At 30 frames a second, 66 ms is frame 1 and 67 ms is frame 2; with 60 pixels per 10 frames
  // they lie at 6 and 12.
  const std::int64_t frames = t * FpsOf(doc) / 1000;
  return Clamp32(AxisLeft(doc) + doc->unitWidth * frames / framesPerUnit);
}

std::int32_t RulerUnitX(const CTestDoc* doc, std::int32_t unit) {
  return Clamp32(AxisLeft(doc) + static_cast<std::int64_t>(unit) * doc->unitWidth);
}

std::int32_t RulerTickX(const CTestDoc* doc, std::int32_t unit, int tick) {
  const int ticks = std::max<int>(1, doc->ticksPerUnit);
  // The tick width is rounded down first, which spaces ticks evenly and leaves the remainder after
  // the last one: 64 pixels with 10 ticks gives steps of 6, tick 9 at 54.
  return Clamp32(static_cast<std::int64_t>(RulerUnitX(doc, unit)) + (doc->unitWidth / ticks) * tick);
}

std::int32_t RulerUnitTime(const CTestDoc* doc, std::int32_t unit) {
  const int scale = ScaleOf(doc);
  const std::int64_t units = doc->scaleUnits[scale];
  if (scale > kLastFrameScale) return Clamp32(static_cast<std::int64_t>(unit) * units);
  // Frames become milliseconds, cut to a whole number: unit 2 of 10 frames at 30 per second is
  // 20000 / 30 = 666.
  return Clamp32(static_cast<std::int64_t>(unit) * units * 1000 / FpsOf(doc));
}

SmallRect GetClipRect(const TimelineEvent* clip, const CTLEView* view) {
  const CTestDoc* doc = view->GetDocument();
  SmallRect r;
  r.left = clip->viewRect.left;
  r.right = clip->viewRect.right;
  // The vertical position is worked out afresh with this view's scroll offset, so it is right for
  // either view even though the clip stores just one rectangle.
  const int top = TrackAreaTop(doc) - view->vPixelOffset + TrackYOffset(doc, clip->trackNumber - 1);
  r.top = static_cast<std::int16_t>(std::clamp(top, -32768, 32767));
  r.bottom = static_cast<std::int16_t>(std::clamp(top + RowHeight(doc) + 1, -32768, 32767));
  return r;
}

int GetTracksHeight(const CTLEView* view) {
  const CTestDoc* doc = view->GetDocument();
  return TrackYOffset(doc, TrackCount(doc->eventList));
}

int TrackAtY(const CTLEView* view, int y, char* kind, int* number) {
  const CTestDoc* doc = view->GetDocument();
  const int count = TrackCount(doc->eventList);
  for (int n = 1; n <= count; ++n) {
    const int top = TrackYOffset(doc, n - 1) - view->vPixelOffset;
    const int nextTop = TrackYOffset(doc, n) - view->vPixelOffset;
    // TrackAreaTop is not added, so y counts from the top of the track area, unlike the point in
    // TrackHeaderAt. Both comparisons are strict: a y exactly on a boundary belongs to no track,
    // and the outputs stay untouched.
    if (top < y && nextTop > y) {
      const TimelineEvent* head = FindTrackHead(doc->eventList, n);
      if (head == nullptr) return 0;
      if (kind != nullptr) *kind = head->trackType;
      if (number != nullptr) *number = n;
      return 1;
    }
  }
  return 0;
}

TimelineEvent* TrackHeaderAt(const CTLEView* view, POINT point) {
  const CTestDoc* doc = view->GetDocument();
  RECT client;
  view->GetClientRect(&client);
  const int right = static_cast<int>(std::min<std::int64_t>(static_cast<std::int64_t>(doc->timelineWidth) - doc->scrollOffset, client.right));
  const int rh = RowHeight(doc);
  for (TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) {
    if (e->kind != kEventTrackHead) continue;
    const int top = TrackAreaTop(doc) + TrackYOffset(doc, e->trackNumber - 1) - view->vPixelOffset;
    // The hit area includes the sub-rows: a row height of 30 with 2 sub-rows gives 30 + 62 = 92
    // pixels.
    const int bottom = top + rh + TrackSubRows(e) * (rh + 1);
    if (point.x >= doc->margin && point.x < right && point.y >= top && point.y < bottom) {
      if (e->trackType == kTrackTransition) continue;
      return e;
    }
  }
  return nullptr;
}

void GetTimelineRect(const CTLEView* view, RECT* rect) {
  view->GetClientRect(rect);
  const CTestDoc* doc = view->GetDocument();
  rect->left = doc->margin;
  rect->top = doc->margin;
}

SmallRect ClipWindowForScreen(CTestDoc* doc, int screenWidth, TimelineEvent* clip, std::int16_t* leftInside,
                              std::int16_t* rightInside) {
  const std::int64_t uw = std::max<int>(1, doc->unitWidth);
  const TimelineEvent* end = ClipEndOf(clip);
  const std::int64_t xs = ClipEdgeX(doc, clip->time);
  const std::int64_t xe = ClipEdgeX(doc, end != nullptr ? end->time : clip->time);
  const std::int64_t areaLeft = TrackAreaLeft(doc);
  // Half the window: 1200 pixels, or enough that a window around the middle of the track area
  // covers all of it on a wide screen.
  const std::int64_t half = std::max<std::int64_t>(1200, (screenWidth - areaLeft) / 2 + uw);
  // The leftmost x the window has to reach. With areaLeft 70, a 1024-pixel screen and 60-pixel
  // units, half is 1200 and c is 547 - 1200 = -653.
  const std::int64_t c = (areaLeft + screenWidth) / 2 - half;
  std::int64_t wl = xs;
  // The left end advances from the clip's start in whole units and stops at or before c.
  // Continuing the example, a clip from -5000 to 5000 moves 72 units to -680, and its window ends
  // at 1720.
  if (xs <= c) wl = xs + ((c - xs) / uw) * uw;
  const std::int16_t startIn = wl == xs ? 1 : 0;
  std::int64_t wr = 0;
  std::int16_t endIn = 0;
  if (wl + 2 * half >= xe) {
    wr = xe;
    endIn = 1;
    // A clip no wider than the window keeps its real start: -2000 to 300 is 2300 pixels, under
    // 2400, so nothing is cut.
    if (xe - 2 * half <= xs) wl = xs;
  } else {
    wr = wl + 2 * half;
  }
  // This field records that startIn and endIn are both 1; it is rewritten on every call.
  clip->reverse = startIn == 1 && endIn == 1 ? 1 : 0;
  // No vertical scroll is taken off here; MakeSelectedClip subtracts it from the result.
  const int top = TrackAreaTop(doc) + TrackYOffset(doc, clip->trackNumber - 1);
  SmallRect r;
  r.left = static_cast<std::int16_t>(std::clamp<std::int64_t>(wl, -32768, 32760));
  r.right = static_cast<std::int16_t>(std::clamp<std::int64_t>(wr, -32768, 32760));
  r.top = static_cast<std::int16_t>(std::clamp(top, -32768, 32767));
  r.bottom = static_cast<std::int16_t>(std::clamp(top + RowHeight(doc) + 1, -32768, 32767));
  clip->viewRect = r;
  // An existing selection entry follows the new window at once, with its bottom extended by the
  // sub-rows; the clip's own rectangle stays one row high.
  SelectedClip* entry = nullptr;
  if (doc->FindSelectedClip(clip, &entry) && entry != nullptr) {
    entry->rect = r;
    const TimelineEvent* head = FindTrackHead(doc->eventList, clip->trackNumber);
    if (head != nullptr) {
      const int bottom = r.bottom + TrackSubRows(head) * (RowHeight(doc) + 1);
      entry->rect.bottom = static_cast<std::int16_t>(std::clamp(bottom, -32768, 32767));
    }
  }
  if (leftInside != nullptr) *leftInside = startIn;
  if (rightInside != nullptr) *rightInside = endIn;
  return r;
}

SmallRect ComputeClipRectInView(CTestDoc* doc, CDC* dc, TimelineEvent* clip, std::int16_t* leftInside,
                                std::int16_t* rightInside) {
  // Without a device context a width of 640 is assumed. The window is at least 2400 pixels wide in
  // any case, so the guess matters little.
  const int screen = dc != nullptr ? dc->GetDeviceCaps(HORZRES) : 640;
  return ClipWindowForScreen(doc, screen, clip, leftInside, rightInside);
}

// Has to run before the model calls any of these services. It only assigns entries, so running it
// again installs the same functions.
void InstallTimelineViewServices() {
  ViewServices().clipRectInView = &ComputeClipRectInView;
  ViewServices().drawClipWaveform = &MakeClipWaveform;
  ViewServices().fitTimelineLength = &FitTimelineLengthOf;
  ViewServices().loadTransitionIcon = &LoadTransitionIconOf;
  ViewServices().aviStripRect = &StripRect;
  ViewServices().flicStripRect = &StripRect;
  ViewServices().sequenceStripRect = &StripRect;
  ViewServices().duplicateBitmap = [](CTLEView* view, const std::shared_ptr<CBitmap>& bitmap) {
    return DuplicateBitmapFor(view, bitmap);
  };
}
