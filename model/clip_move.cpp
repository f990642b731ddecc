#include <algorithm>
#include <limits>

#include "model/clip_moves.h"
#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/time_code.h"

std::int32_t ShiftedTime(std::int32_t time, std::int32_t delta) {
  const std::int64_t moved = static_cast<std::int64_t>(time) + delta;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(moved, 0, std::numeric_limits<std::int32_t>::max()));
}

std::int32_t NextFrameTime(std::int32_t time, std::int16_t fps) {
  constexpr std::int32_t kLast = std::numeric_limits<std::int32_t>::max();
  if (time == kLast) return kLast;
  if (fps <= 0) return time + 1;
  // Somewhat more than a frame later: the nearest frame is the next one.
  const std::int32_t next = SnapMsToFrame(ShiftedTime(SnapMsToFrame(time, fps), 1000 / fps + 1), fps);
  return next > time ? next : time + 1;
}

bool HasTrack(TimelineEvent* list, char trackType, int trackNumber) {
  const TimelineEvent* head = FindTrackHead(list, trackNumber);
  return head != nullptr && head->trackType == trackType;
}

void MoveClip(TimelineEvent* list, std::int32_t delta, int targetTrack, TimelineEvent* clipStart,
              TimelineEvent* clipEnd, char /*unusedKind*/, char trackType) {
  if (!HasTrack(list, trackType, targetTrack)) return;
  const std::int16_t fps = list->viewStatus;
  UnlinkClipStart(clipStart, clipEnd);
  // Clamped before it is snapped: a negative time never reaches the snapping.
  clipStart->time = SnapMsToFrame(ShiftedTime(clipStart->time, delta), fps);
  clipStart->trackNumber = static_cast<std::int8_t>(targetTrack);
  TimelineEvent* timePrev = nullptr;
  TimelineEvent* trackPrev = nullptr;
  FindTimeInsertPos(list, clipStart->time, trackType, targetTrack, &timePrev);
  FindTrackInsertPos(list, clipStart->time, trackType, targetTrack, &trackPrev);
  LinkEvent(timePrev, trackPrev, clipStart);

  // The end moves by the same amount, but stays at least one frame after the start.
  const std::int32_t end = SnapMsToFrame(ShiftedTime(clipEnd->time, delta), fps);
  clipEnd->time = std::max(end, NextFrameTime(clipStart->time, fps));
  clipEnd->trackNumber = static_cast<std::int8_t>(targetTrack);
  LinkTrackEvent(clipStart, clipEnd);
}
