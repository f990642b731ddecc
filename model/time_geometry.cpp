// Timeline time and view pixels. All rounding is exact integer arithmetic with 64-bit products,
// so no position wraps within the ten-hour limit and frame positions never drift.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "model/event_store.h"
#include "model/test_doc.h"
#include "model/time_code.h"

namespace {

LONG Saturate(std::int64_t v) {
  return static_cast<LONG>(std::clamp<std::int64_t>(v, std::numeric_limits<LONG>::min(), std::numeric_limits<LONG>::max()));
}

// truncate(num / den + 0.5) for den > 0, as the rounding of the real quotient toward zero.
std::int64_t RoundHalfUpTrunc(std::int64_t num, std::int64_t den) { return (2 * num + den) / (2 * den); }

}  // namespace

LONG CTestDoc::TimeToX(LONG time) const {
  const int scale = std::clamp<int>(timeScale, 0, kTimeScaleCount - 1);
  const std::int64_t t = static_cast<std::int64_t>(time) - viewOrigin;
  const std::int64_t left = static_cast<std::int64_t>(margin) + headerWidth - scrollOffset;
  const std::int64_t units = scaleUnits[scale];
  if (unitWidth == 0 || units <= 0) return Saturate(left);
  if (scale > kLastFrameScale) {
    return Saturate(RoundHalfUpTrunc(t * unitWidth, units) + left);
  }
  // Frame scales: whole ticks. A unit of `units` frames lasts units * 1000 / fps ms.
  const std::int64_t fps = timeBase == 0 ? 30 : timeBase;
  const std::int64_t ticks = ticksPerUnit == 0 ? 1 : ticksPerUnit;
  const std::int64_t n = RoundHalfUpTrunc(t * ticks * fps, units * 1000);
  return Saturate((unitWidth / ticks) * n + left);
}

LONG CTestDoc::XToTime(LONG x) const {
  const int scale = std::clamp<int>(timeScale, 0, kTimeScaleCount - 1);
  const std::int64_t p = std::max<std::int64_t>(0, static_cast<std::int64_t>(x) - margin - headerWidth);
  const std::int64_t units = scaleUnits[scale];
  if (unitWidth == 0 || units <= 0) return 0;
  std::int64_t t = 0;
  if (scale > kLastFrameScale) {
    t = p * units / unitWidth;
  } else {
    // The nearest tick, then the snapped time of its frame.
    const std::int64_t ticks = ticksPerUnit == 0 ? 1 : ticksPerUnit;
    const std::int64_t n = RoundHalfUpTrunc(p * ticks, unitWidth);
    const std::int64_t frame = n * units / ticks;
    const std::int16_t fps = static_cast<std::int16_t>(timeBase == 0 ? 30 : timeBase);
    t = FrameStartMs(Saturate(frame), fps);
  }
  return Saturate(std::min<std::int64_t>(t, duration));
}

int TrackYOffset(const CTestDoc* doc, int trackNumber) {
  const int size = std::clamp<int>(doc->trackSize, 0, kTrackSizeCount - 1);
  return TrackYOffsetForRowHeight(doc->eventList, doc->rowHeights[size], trackNumber);
}
