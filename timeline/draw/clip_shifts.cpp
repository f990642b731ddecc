// Where the clipboard clip would land, and the shifts of the clips of one track or of every
// track that make room for a placed clip or open a gap.
#include <vector>

#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/overlay_effect.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/view_services.h"
#include "platform/win/message_box.h"
#include "platform/win/string_table.h"
#include "timeline/draw/hit_tests.h"
#include "timeline/draw/place_clip.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"

namespace {

// The clip starts of a track in track order.
std::vector<TimelineEvent*> TrackClips(TimelineEvent* trackHead) {
  std::vector<TimelineEvent*> clips;
  for (TimelineEvent* e = trackHead != nullptr ? trackHead->trackNext : nullptr; e != nullptr && e->kind != kEventTrackEnd;
       e = e->trackNext) {
    if (e->kind == kEventClipStart) clips.push_back(e);
  }
  return clips;
}

// Moves one clip by delta on its own track, with its index record and its selection entry. 0
// (after the message) when it plays an intermediate movie that now contains itself.
int ShiftOneClip(CTLEView* view, TimelineEvent* clip, std::int32_t delta) {
  CTestDoc* doc = view->GetDocument();
  TimelineEvent* clipEnd = ClipEndOf(clip);
  if (clipEnd == nullptr) return 1;
  const std::int32_t oldStart = clip->time;
  const std::int8_t track = clip->trackNumber;
  MoveClip(doc->eventList, delta, track, clip, clipEnd, kEventClipStart, clip->trackType);
  doc->MoveClipIndexRecord(clip, oldStart, track, clip->time, track);
  SelectedClip* entry = nullptr;
  if (doc->FindSelectedClip(clip, &entry) && entry != nullptr) {
    CDC* dc = view->IsCreated() ? view->GetDC() : nullptr;
    ComputeClipRectInView(doc, dc, clip, nullptr, nullptr);
    if (dc != nullptr) view->ReleaseDC(dc);
    clip->viewRect.top = static_cast<std::int16_t>(clip->viewRect.top - view->vPixelOffset);
    clip->viewRect.bottom = static_cast<std::int16_t>(clip->viewRect.bottom - view->vPixelOffset);
    RefreshSelectedClip(entry, view);
  }
  if (clip->movieRange != nullptr) {
    const int loop = doc->check_cycle(clip);
    doc->FreeCyclePath();
    if (loop != 0) {
      AfxMessageBox(LoadStringText(kShiftMovieLoopString));
      return 0;
    }
  }
  return 1;
}

// Moves the clips with a negative delta in track order, else from the last one back, so that no
// clip passes its neighbour.
int ShiftClips(CTLEView* view, const std::vector<TimelineEvent*>& clips, std::int32_t delta) {
  if (delta < 0) {
    for (TimelineEvent* clip : clips) {
      if (!ShiftOneClip(view, clip, delta)) return 0;
    }
  } else {
    for (auto it = clips.rbegin(); it != clips.rend(); ++it) {
      if (!ShiftOneClip(view, *it, delta)) return 0;
    }
  }
  return 1;
}

}  // namespace

int ShiftTrackClips(TimelineEvent* clip, std::int32_t delta, CTLEView* view) {
  if (clip == nullptr || clip->kind != kEventClipStart) return 1;
  std::vector<TimelineEvent*> clips = TrackClips(FindTrackHead(view->GetDocument()->eventList, clip->trackNumber));
  std::vector<TimelineEvent*> moved;
  bool reached = false;
  for (TimelineEvent* c : clips) {
    if (c == clip) reached = true;
    // Earlier: the clips up to and including this one; later: this one and those after it.
    if (delta < 0 ? !reached || c == clip : reached) moved.push_back(c);
  }
  if (!reached) return 1;
  if (!ShiftClips(view, moved, delta)) return 0;
  if (delta >= 0) FitTimelineLength(view);
  return 1;
}

int ShiftTrackClipsAfter(TimelineEvent* trackHead, std::int32_t time, std::int32_t delta, CTLEView* view) {
  std::vector<TimelineEvent*> moved;
  for (TimelineEvent* c : TrackClips(trackHead)) {
    const TimelineEvent* end = ClipEndOf(c);
    if (!moved.empty() || (end != nullptr && end->time > time)) moved.push_back(c);
  }
  if (moved.empty()) return 1;
  // No clip goes below 0: the first one moved stops there, and the others by as much.
  if (delta < 0 && moved.front()->time + delta < 0) delta = -moved.front()->time;
  return ShiftClips(view, moved, delta);
}

int ShiftAllTracks(std::int32_t time, std::int32_t delta, CTLEView* view) {
  CTestDoc* doc = view->GetDocument();
  TimelineEvent* list = doc->eventList;
  const auto locked = [&](int number) {
    const TimelineEvent* head = FindTrackHead(list, number);
    return head != nullptr && head->mediaType != 0;
  };
  const bool transitionsStay = locked(1) || locked(3);
  std::vector<TimelineEvent*> heads;
  for (TimelineEvent* e = list; e != nullptr; e = e->timeNext) {
    if (e->kind == kEventTrackHead) heads.push_back(e);
  }
  for (TimelineEvent* head : heads) {
    if (head->mediaType != 0) continue;
    if (head->trackType == kTrackTransition && transitionsStay) continue;
    if (!ShiftTrackClipsAfter(head, time, delta, view)) return 0;
  }
  FitTimelineLength(view);
  return 1;
}

int FindClipRoom(char trackKind, int trackNumber, std::int32_t start, TimelineEvent** first, TimelineEvent** second,
                 CTLEView* view) {
  const TimelineEvent* clip = view->GetDocument()->clipboardClip;
  if (clip == nullptr || clip->trackType != trackKind) return kRoomRefused;
  if (clip->trackType == kTrackVideo && clip->trackNumber > 3 && trackNumber >= 1 && trackNumber <= 3 &&
      HasOverlayEffect(clip->filterList)) {
    return kRoomRefused;
  }
  const TimelineEvent* clipEnd = ClipEndOf(clip);
  const std::int32_t end = start + (clipEnd != nullptr ? clipEnd->time - clip->time : 0);
  TimelineEvent* a = nullptr;
  TimelineEvent* b = nullptr;
  if (FindAdjacentPair(view, trackKind, trackNumber, start, end, &a, &b)) {
    *first = a;
    *second = b;
    return kRoomBetweenPair;
  }
  const int relation = FindTrackOverlap(view, trackKind, trackNumber, start, end, &a, &b);
  if (relation != kTrackFree) {
    *first = a;
    *second = b;
    return kRoomRefused;
  }
  return kRoomFree;
}
