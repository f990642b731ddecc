/*
 * Adds empty tracks to the document's events and searches those events for tracks, split partners
 * and clips of an intermediate movie. The events hang in two chains: timeNext runs through the
 * whole document, trackNext through one track. InsertTrack makes its events first, then renumbers,
 * then links; RefreshIntermediateClips changes clips in place, and the other functions only
 * search. The view gives access to the document and supplies the scroll values used for visible
 * tracks and stored rectangles.
 */
#include "timeline/draw/track_operations.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/clip_index.h"
#include "model/event_store.h"
#include "model/movie_ranges.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "timeline/draw/hit_tests.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"

namespace {

// The timeline moment at which source time 0 of the clip would play, so that clips with different
// play-ins can be compared. A clip at 5000 with play-in 2000 and speed 200 gives 5000 - 2000 * 100
// / 200 = 4000. A speed of zero or less counts as 100.
std::int32_t SourceStart(const TimelineEvent* clip) {
  const std::int32_t speed = clip->speed > 0 ? clip->speed : 100;
  return clip->time - clip->playIn * 100 / speed;
}

}  // namespace

TimelineEvent* InsertTrack(char type, int count, CTLEView* view) {
  CTestDoc* doc = view->GetDocument();
  TimelineEvent* list = doc->eventList;
  if (list == nullptr || count <= 0) return nullptr;
  TimelineEvent* lastHead = list;        // the head the new ones follow in the time chain
  TimelineEvent* firstAudio = nullptr;
  TimelineEvent* lastClip = nullptr;
  for (TimelineEvent* e = list->timeNext; e != nullptr; e = e->timeNext) {
    if (e->kind == kEventTrackHead) {
      if (e->trackType == kTrackAudio && firstAudio == nullptr) firstAudio = e;
      // firstAudio is set before this test, so for other types lastHead stays at the last head in
      // front of the audio tracks; for audio it runs on to the last head.
      if (firstAudio == nullptr || type == kTrackAudio) lastHead = e;
    } else if (e->kind == kEventClipStart) {
      lastClip = e;
    }
  }
  const bool inFront = type != kTrackAudio && firstAudio != nullptr;
  // With audio tracks 4 and 5 behind three others, two new video tracks get base 4 and the audio
  // tracks become 6 and 7; two new audio tracks get base 6.
  const int base = inFront ? firstAudio->trackNumber : (lastHead == list ? 1 : lastHead->trackNumber + 1);

  // Make every new event first, so that running out of memory changes nothing.
  std::vector<TimelineEvent*> heads;
  std::vector<TimelineEvent*> ends;
  for (int i = 0; i < count; ++i) {
    TimelineEvent* head = nullptr;
    TimelineEvent* end = nullptr;
    if (!NewEvent(nullptr, nullptr, &head) || !NewEvent(nullptr, head, &end)) {
      if (head != nullptr) head->trackNext = nullptr;
      FreeEvent(head);
      for (std::size_t k = 0; k < heads.size(); ++k) {
        heads[k]->trackNext = nullptr;
        FreeEvent(ends[k]);
        FreeEvent(heads[k]);
      }
      return nullptr;
    }
    head->kind = kEventTrackHead;
    end->kind = kEventTrackEnd;
    head->trackType = end->trackType = type;
    head->trackNumber = end->trackNumber = static_cast<std::int8_t>(base + i);
    head->viewStatus = type == kTrackAudio ? 1 : 0;
    end->time = doc->duration;
    heads.push_back(head);
    ends.push_back(end);
  }
  // Renumbering must come before linking: the new events already carry base and up, and this walk
  // would shift them as well.
  if (inFront) {
    for (TimelineEvent* e = list; e != nullptr; e = e->timeNext) {
      if (e->trackNumber >= base) e->trackNumber = static_cast<std::int8_t>(e->trackNumber + count);
      if (e->kind == kEventClipStart) {
        // The end copies its start's number instead of adding count itself.
        if (TimelineEvent* clipEnd = ClipEndOf(e)) clipEnd->trackNumber = e->trackNumber;
      }
    }
    for (MarkerRecord* m = doc->clipIndex; m != nullptr; m = m->next) {
      if (m->track >= base) m->track = static_cast<std::int8_t>(m->track + count);
    }
    for (MarkerRecord* m = doc->clipIndexUndo; m != nullptr; m = m->next) {
      if (m->track >= base) m->track = static_cast<std::int8_t>(m->track + count);
    }
  }
  // Heads after the last head before them; ends where the descending order of the track ends
  // wants them: after the last end of a higher number, else after the last clip (or the heads).
  TimelineEvent* at = lastHead;
  for (TimelineEvent* head : heads) {
    LinkEvent(at, nullptr, head);
    at = head;
  }
  TimelineEvent* endAt = lastClip != nullptr ? lastClip : at;
  for (TimelineEvent* e = list; e != nullptr; e = e->timeNext) {
    if (e->kind == kEventTrackEnd && e->trackNumber > base + count - 1) endAt = e;
  }
  // Going from the highest number down keeps the ends descending: behind ends 7 and 6 come 5, then
  // 4. Only the time links are set here, since NewEvent already received the head as the end's
  // track neighbour.
  for (int i = count - 1; i >= 0; --i) {
    ends[i]->timePrev = nullptr;
    ends[i]->timeNext = nullptr;
    TimelineEvent* next = endAt->timeNext;
    ends[i]->timeNext = next;
    if (next != nullptr) next->timePrev = ends[i];
    endAt->timeNext = ends[i];
    ends[i]->timePrev = endAt;
    endAt = ends[i];
  }
  return heads.back();
}

int FirstVisibleTrackOfType(char type, CTLEView* view) {
  int position = 0;
  for (const TimelineEvent* e = view->GetDocument()->eventList; e != nullptr; e = e->timeNext) {
    if (e->kind != kEventTrackHead) continue;
    // Every head counts, whatever its type or lock: with video 1, transition 2, video 3 and first
    // visible track 2, a search for video gives 3.
    ++position;
    if (e->mediaType == 0 && e->trackType == type && e->trackNumber >= view->firstVisibleTrack) return position;
  }
  return 0;
}

int FindFreeAudioTrack(std::int32_t start, std::int32_t end, CTLEView* view) {
  for (const TimelineEvent* e = view->GetDocument()->eventList; e != nullptr; e = e->timeNext) {
    if (e->kind != kEventTrackHead || e->trackType != kTrackAudio) continue;
    TimelineEvent* first = nullptr;
    TimelineEvent* second = nullptr;
    if (FindTrackOverlap(view, kTrackAudio, e->trackNumber, start, end, &first, &second) == kTrackFree) {
      return e->trackNumber;
    }
  }
  return 0;
}

TimelineEvent* FindSplitPartner(const TimelineEvent* clip, CTLEView* view) {
  if (clip == nullptr || clip->mediaType != kMediaAvi || clip->transitionId == 0) return nullptr;
  for (TimelineEvent* e = view->GetDocument()->eventList; e != nullptr; e = e->timeNext) {
    // On the transition track this field holds an effect id instead of a split link, so those
    // clips are passed over even when the numbers are equal.
    if (e != clip && e->kind == kEventClipStart && e->trackType != kTrackTransition && e->transitionId == clip->transitionId) {
      return e;
    }
  }
  return nullptr;
}

TimelineEvent* FindSyncedPartner(const TimelineEvent* clip, CTLEView* view) {
  TimelineEvent* partner = FindSplitPartner(clip, view);
  if (partner == nullptr) return nullptr;
  // Starts of 4000 and 4016 still count as synced, 4000 and 4017 do not.
  return std::abs(SourceStart(clip) - SourceStart(partner)) <= 16 ? partner : nullptr;
}

int RefreshIntermediateClips(CTLEView* view, const IntermediateMovieRange* range) {
  CTestDoc* doc = view->GetDocument();
  const std::int32_t length = range->end - range->start;
  int changed = 0;
  for (TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) {
    if (e->kind != kEventClipStart || e->movieRange == nullptr) continue;
    // Clips are matched by the range's name, not by pointer.
    if (std::strncmp(e->movieRange->name, range->name, sizeof range->name) != 0) continue;
    TimelineEvent* end = ClipEndOf(e);
    // A clip plays source time play-in..play-out of the range: it changes when that passes the
    // new end (for a clip placed whole at normal speed, when its length is longer).
    if (end == nullptr || e->playOut <= length) continue;
    e->movieRange->start = range->start;
    e->movieRange->end = range->end;
    // The play range stays inside the new length, and the clip keeps its speed over it.
    const std::int32_t speed = e->speed > 0 ? e->speed : 100;
    e->playOut = std::min(e->playOut, length);
    // For a new length of 6000, a clip at 2000 with play-in 1000, play-out 8000 and speed 200 gets
    // play-out 6000 and ends at 2000 + 5000 * 100 / 200 = 4500. The 64-bit product keeps long play
    // ranges from overflowing.
    end->time = e->time + static_cast<std::int32_t>(static_cast<std::int64_t>(e->playOut - e->playIn) * 100 / speed);
    CDC* dc = view->IsCreated() ? view->GetDC() : nullptr;
    ComputeClipRectInView(doc, dc, e, nullptr, nullptr);
    if (dc != nullptr) view->ReleaseDC(dc);
    e->viewRect.top = static_cast<std::int16_t>(e->viewRect.top - view->vPixelOffset);
    e->viewRect.bottom = static_cast<std::int16_t>(e->viewRect.bottom - view->vPixelOffset);
    SelectedClip* entry = nullptr;
    if (doc->FindSelectedClip(e, &entry) && entry != nullptr) {
      entry->startTime = e->time;
      entry->endTime = end->time;
    }
    changed = 1;
  }
  return changed;
}
