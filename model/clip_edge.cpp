#include <algorithm>

#include "model/app_state.h"
#include "model/clip_moves.h"
#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/time_code.h"
#include "model/view_services.h"

namespace {

// The selected clip's entry takes the moved edge's time and the clip's rectangle, extended over
// the audio rows its track shows.
void RefreshSelectionEntry(TimelineEvent* list, TimelineEvent* clip, TimelineEvent* edge) {
  CTestDoc* doc = CurrentTimelineDoc();
  if (doc == nullptr) return;
  SelectedClip* entry = nullptr;
  if (!doc->FindSelectedClip(clip, &entry)) return;
  if (edge->kind == kEventClipStart) {
    entry->startTime = edge->time;
  } else {
    entry->endTime = edge->time;
  }
  // The view's drawing code works on a device context of its own.
  SmallRect rect = ClipRectInView(doc, nullptr, clip);
  const TimelineEvent* head = FindTrackHead(list, clip->trackNumber);
  if (head != nullptr) {
    const int size = std::clamp<int>(doc->trackSize, 0, kTrackSizeCount - 1);
    rect.bottom = static_cast<std::int16_t>(rect.bottom + TrackSubRows(head) * (doc->rowHeights[size] + 1));
  }
  entry->rect = rect;
}

}  // namespace

void MoveClipEdge(TimelineEvent* list, std::int32_t delta, int targetTrack, std::int32_t edgeTime, char kind,
                  char trackType, int trackNumber) {
  if (kind != kEventClipStart && kind != kEventClipEnd) return;
  TimelineEvent* edge = nullptr;
  if (!FindEvent(list, edgeTime, kind, trackType, trackNumber, &edge)) return;
  if (!HasTrack(list, trackType, targetTrack)) return;
  const std::int16_t fps = list->viewStatus;
  TimelineEvent* clip = kind == kEventClipStart ? edge : edge->trackPrev;
  if (clip == nullptr || clip->kind != kEventClipStart) return;
  // A clip end stays on the track of its start; a start moved onto another track takes its end along.
  TimelineEvent* clipEnd = kind == kEventClipStart ? ClipEndOf(clip) : edge;
  const bool endFollows = kind == kEventClipStart && clipEnd != nullptr && targetTrack != trackNumber;
  if (endFollows) UnlinkEvent(clipEnd);
  UnlinkEvent(edge);
  edge->time = SnapMsToFrame(ShiftedTime(edge->time, delta), fps);
  if (kind == kEventClipStart) {
    edge->trackNumber = static_cast<std::int8_t>(targetTrack);
    // Placed by the time it now has, so that it stays in order with its neighbours.
    TimelineEvent* trackPrev = nullptr;
    TimelineEvent* timePrev = nullptr;
    FindTrackInsertPos(list, edge->time, trackType, targetTrack, &trackPrev);
    FindTimeInsertPos(list, edge->time, trackType, targetTrack, &timePrev);
    LinkEvent(timePrev, trackPrev, edge);
    if (endFollows) {
      clipEnd->trackNumber = edge->trackNumber;
      LinkTrackEvent(edge, clipEnd);
    }
  } else {
    LinkTrackEvent(clip, edge);
  }
  RefreshSelectionEntry(list, clip, edge);
}
