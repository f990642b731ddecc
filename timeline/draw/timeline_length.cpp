// The document keeps the horizontal scroll state in three values: scrollOffset (pixels the time
// axis is scrolled left), scrollExtent (the scroll position in pixels) and scrollPos (the thumb,
// in page steps of scrollStep pixels).
#include "timeline/draw/timeline_length.h"

#include <algorithm>

#include "model/event_store.h"
#include "model/test_doc.h"
#include "model/view_services.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"

namespace {

constexpr std::int64_t kMaxDurationMs = 36000000;

// Adding half the divisor first rounds halves up: 7 / 2 becomes (14 + 2) / 4 = 4. A zero or
// negative divisor gives 0 instead of a division fault, so callers need no check of their own.
std::int64_t RoundDiv(std::int64_t num, std::int64_t den) { return den <= 0 ? 0 : (2 * num + den) / (2 * den); }

int ScaleOf(const CTestDoc* doc) { return std::clamp<int>(doc->timeScale, 0, kTimeScaleCount - 1); }
// A time base of 0 counts as 30 frames per second, which also keeps this value usable as a
// divisor.
std::int64_t FpsOf(const CTestDoc* doc) { return doc->timeBase == 0 ? 30 : doc->timeBase; }

// round(v * newArea / oldArea), 0 when the old area is empty.
std::int64_t Rescale(std::int64_t v, std::int64_t newArea, std::int64_t oldArea) {
  return oldArea <= 0 ? 0 : RoundDiv(v * newArea, oldArea);
}

// Copies the document's horizontal values into the view and the other view.
void CopyScrollState(CTLEView* view) {
  CTestDoc* doc = view->GetDocument();
  view->hDrawOffset = doc->scrollOffset;
  // The view's hScrollPos takes the pixel position scrollExtent, not the thumb scrollPos.
  // hPrevScrollPos has no copy in the document, so callers rescale it in the view before they call
  // this.
  view->hScrollPos = doc->scrollExtent;
  if (CTLEView* other = OtherView(view)) {
    other->hDrawOffset = doc->scrollOffset;
    other->hScrollPos = doc->scrollExtent;
    other->hPrevScrollPos = view->hPrevScrollPos;
  }
}

void SetHorizontalBar(CTLEView* view) {
  if (!view->IsCreated()) return;
  CTestDoc* doc = view->GetDocument();
  view->SetScrollRange(SB_HORZ, 0, doc->scrollRange, TRUE);
  view->SetScrollPos(SB_HORZ, doc->scrollPos, TRUE);
}

// Width, duration and units for a requested time, the scroll values rescaled; `raiseToZero`
// keeps the positions from going negative.
void ApplyLength(CTLEView* view, std::int64_t time, bool raiseToZero) {
  CTestDoc* doc = view->GetDocument();
  const int scale = ScaleOf(doc);
  const std::int64_t uw = std::max<int>(1, doc->unitWidth);
  const std::int64_t units = std::max<std::int64_t>(1, doc->scaleUnits[scale]);
  std::int64_t pixels = 0;
  if (scale > kLastFrameScale) {
    // Above the frame scales a unit is a number of milliseconds. With 50 pixels and 1000 ms per
    // unit, 2500 ms gives 125 pixels, which the rounding below turns into 3 units, a width of 150
    // plus the header area and a duration of 3000.
    pixels = uw * time / units;
  } else {
    const std::int64_t ticks = std::max<int>(1, doc->ticksPerUnit);
    // On the frame scales a unit is a number of frames, and the time snaps to the nearest tick
    // before it becomes pixels. With 2 frames, 2 ticks and 40 pixels per unit at 30 fps, 1000 ms
    // is 30 ticks of 20 pixels: 600 pixels or 15 units.
    pixels = (uw / ticks) * RoundDiv(ticks * time * FpsOf(doc), units * 1000);
  }
  const std::int64_t unitCount = RoundDiv(pixels, uw);
  const std::int64_t area = TrackAreaLeft(doc);
  // The old width has to be read before timelineWidth is overwritten below, since every scroll
  // position is rescaled by new area / old area.
  const std::int64_t oldArea = static_cast<std::int64_t>(doc->timelineWidth) - area;
  const std::int64_t width = unitCount * uw + area;
  std::int64_t duration = scale > kLastFrameScale ? unitCount * units : RoundDiv(unitCount * units * 1000, FpsOf(doc));
  // Rounding to whole units can land below the requested time: 2400 ms at 1000 ms per unit rounds
  // to 2 units. The duration then stays at 2400 while the width covers 2000.
  if (duration < time) duration = time;
  doc->timelineWidth = static_cast<LONG>(width);
  doc->duration = static_cast<LONG>(duration);
  doc->unitCount = static_cast<LONG>(unitCount);
  const std::int64_t newArea = width - area;
  auto fit = [&](std::int64_t v) {
    // An offset of 300 in an area that shrinks from 1000 to 500 pixels becomes 150; the new width
    // is the upper limit.
    v = std::min(Rescale(v, newArea, oldArea), width);
    return raiseToZero ? std::max<std::int64_t>(v, 0) : v;
  };
  doc->scrollOffset = static_cast<LONG>(fit(doc->scrollOffset));
  doc->scrollExtent = static_cast<LONG>(fit(doc->scrollExtent));
  view->hPrevScrollPos = static_cast<std::int32_t>(fit(view->hPrevScrollPos));
  const std::int64_t oldRange = doc->scrollRange;
  doc->scrollRange = doc->CalcHScrollRange();
  // The thumb keeps its share of the range, so the old range is saved before CalcHScrollRange
  // replaces it. An old range of 0 puts the thumb at 0.
  const std::int64_t thumb = oldRange <= 0 ? 0 : RoundDiv(static_cast<std::int64_t>(doc->scrollPos) * doc->scrollRange, oldRange);
  doc->scrollPos = static_cast<WORD>(std::clamp<std::int64_t>(thumb, 0, doc->scrollRange));
  SetHorizontalBar(view);
  CopyScrollState(view);
  // The ends follow the new duration; clips that are not selected get their rectangles again.
  CDC* dc = view->IsCreated() ? view->GetDC() : nullptr;
  for (TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) {
    if (e->kind == kEventTrackEnd || e->kind == kEventListEnd) {
      e->time = doc->duration;
    } else if (e->kind == kEventClipStart && !doc->IsClipSelected(e)) {
      ComputeClipRectInView(doc, dc, e, nullptr, nullptr);
      // The computed rectangle is stored without the vertical offset, so the offset is taken off
      // here to bring it into view coordinates. Selected clips keep the rectangle they have.
      e->viewRect.top = static_cast<std::int16_t>(e->viewRect.top - view->vPixelOffset);
      e->viewRect.bottom = static_cast<std::int16_t>(e->viewRect.bottom - view->vPixelOffset);
    }
  }
  if (dc != nullptr) view->ReleaseDC(dc);
}

}  // namespace

void SetTimelineLength(CTLEView* view, std::int32_t time) {
  if (view == nullptr || view->GetDocument() == nullptr) return;
  // Negative times count as 0. The scroll positions are not raised to zero on this path, unlike in
  // FitTimelineLengthOf.
  ApplyLength(view, std::min<std::int64_t>(std::max<std::int32_t>(time, 0), kMaxDurationMs), false);
}

void FitTimelineLengthOf(CTLEView* view) {
  if (view == nullptr || view->GetDocument() == nullptr) return;
  CTestDoc* doc = view->GetDocument();
  const double unit = doc->UnitLengthMs();
  // Only clips that end within the last unit or later matter. With a duration of 10000 and a unit
  // of 1000, an end at 8000 already leaves enough room and nothing changes, while an end at 9500
  // requests 10500.
  const double from = doc->duration - unit;
  std::int64_t latest = -1;
  for (const TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) {
    if (e->kind != kEventClipStart) continue;
    if (const TimelineEvent* end = ClipEndOf(e); end != nullptr && end->time >= from) {
      latest = std::max<std::int64_t>(latest, end->time);
    }
  }
  if (latest < 0) return;
  const auto length = static_cast<std::int64_t>(latest + unit + 0.5);
  ApplyLength(view, std::min(length, kMaxDurationMs), true);
}

void RecalcTimeScale(CTLEView* view) {
  if (view == nullptr || view->GetDocument() == nullptr) return;
  CTestDoc* doc = view->GetDocument();
  const std::int64_t area = TrackAreaLeft(doc);
  // Taken before UpdateLayoutValues, which replaces the width that the rescaling needs as its
  // divisor.
  const std::int64_t oldArea = static_cast<std::int64_t>(doc->timelineWidth) - area;
  const std::int64_t oldRange = doc->scrollRange;
  doc->UpdateLayoutValues();  // ticks, unit width, width, units and the scroll range
  // The old range is put back until the offsets are rescaled; CalcHScrollRange sets the new one
  // after that.
  doc->scrollRange = static_cast<WORD>(oldRange);
  const std::int64_t width = doc->timelineWidth;
  const std::int64_t newArea = width - area;
  const std::int64_t anchor = view->zoomAnchorX;
  auto fit = [&](std::int64_t v) {
    // The anchor keeps the time under it at the same x. With offset 100, anchor 50 and an area
    // that doubles from 1000 to 2000, 150 scales to 300 and the offset becomes 250; without an
    // anchor it would be 200.
    const std::int64_t scaled = anchor != 0 ? Rescale(v + anchor, newArea, oldArea) - anchor : Rescale(v, newArea, oldArea);
    return std::clamp<std::int64_t>(scaled, 0, width);
  };
  doc->scrollOffset = static_cast<LONG>(fit(doc->scrollOffset));
  doc->scrollExtent = static_cast<LONG>(fit(doc->scrollExtent));
  view->hPrevScrollPos = static_cast<std::int32_t>(fit(view->hPrevScrollPos));
  CopyScrollState(view);
  doc->scrollRange = doc->CalcHScrollRange();
  std::int64_t thumb = 0;
  if (anchor != 0) {
    // With an anchor the thumb follows from the new offset: 250 pixels in steps of 100 round to 3.
    // Without one it keeps its share of the old range.
    thumb = RoundDiv(doc->scrollOffset, std::max<int>(1, doc->scrollStep));
  } else if (oldRange > 0) {
    thumb = static_cast<std::int64_t>(doc->scrollPos) * doc->scrollRange / oldRange;
  }
  doc->scrollPos = static_cast<WORD>(std::clamp<std::int64_t>(thumb, 0, doc->scrollRange));
  SetHorizontalBar(view);
  if (view->IsCreated()) view->UpdateWindow();
}
