/*
 * Removes clips from a timeline and brings its events back into time order. Events hang in two
 * chains at once, timeNext for the whole timeline and trackNext for one track.
 * ValidateTimelineQuietly first checks the length, then repairs each track from its head, and last
 * evens out the time chain, so that the last walk sees the times the track repair has set.
 * ValidateTimeline runs the same steps and adds a message when the timeline is too long.
 */
#include <cstdio>
#include <cstring>
#include <utility>

#include "model/app_state.h"
#include "model/clip_operations.h"
#include "model/event_store.h"
#include "platform/win/message_box.h"

namespace {

constexpr UINT kTimelineTooLongString = 61430;

// Takes a clip start and its clip end out of both chains and frees each of them once.
void FreeClip(TimelineEvent* clipStart) {
  TimelineEvent* clipEnd = ClipEndOf(clipStart);
  // A start without an end is freed alone.
  if (clipEnd != nullptr) {
    UnlinkClipStart(clipStart, clipEnd);
    FreeEvent(clipEnd);
  }
  FreeEvent(clipStart);
}

bool SameMovieName(const IntermediateMovieRange* a, const IntermediateMovieRange* b) {
  return std::strncmp(a->name, b->name, kMovieRangeNameBytes) == 0;
}

const TimelineEvent* ListEndOf(const TimelineEvent* list) {
  for (const TimelineEvent* e = list; e != nullptr; e = e->timeNext) {
    if (e->kind == kEventListEnd) return e;
  }
  // With no list end in the chain, the length check is passed over.
  return nullptr;
}

}  // namespace

void DeleteClipAt(TimelineEvent* list, std::int32_t time, char trackType, int trackNumber) {
  TimelineEvent* clip = nullptr;
  if (FindEvent(list, time, kEventClipStart, trackType, trackNumber, &clip)) FreeClip(clip);
}

void DeleteIntermediateMovieClips(TimelineEvent* list, const IntermediateMovieRange* range) {
  if (range == nullptr) return;
  for (TimelineEvent* e = list; e != nullptr;) {
    TimelineEvent* next = e->timeNext;
    if (e->kind == kEventClipStart && e->movieRange != nullptr && SameMovieName(e->movieRange, range)) {
      FreeClip(e);
    }
    e = next;
  }
}

int RepairTrackOrder(std::int16_t /*unusedTimeBase*/, TimelineEvent* trackHead) {
  for (TimelineEvent* s = trackHead; s != nullptr; s = s->trackNext) {
    if (s->kind != kEventClipStart) continue;
    TimelineEvent* b = s->trackNext;
    if (b != nullptr && b->kind == kEventClipStart) {
      // Two starts in a row: the second one and the end after it change places.
      TimelineEvent* e = b->trackNext;
      // Nothing of this pair has been touched yet, but swaps made earlier on the track stay.
      if (e == nullptr || e->kind != kEventClipEnd) return 1;
      // With s at 0, b at 500 and e at 800, e gets 500 and b gets 800, so the relinked track s, e,
      // b runs 0, 500, 800.
      std::swap(b->time, e->time);
      TimelineEvent* after = e->trackNext;
      s->trackNext = e;
      e->trackPrev = s;
      e->trackNext = b;
      b->trackPrev = e;
      b->trackNext = after;
      if (after != nullptr) after->trackPrev = b;
    }
    TimelineEvent* end = s->trackNext;
    // An end before its start is moved up to it, which leaves a clip of no length; a gap of
    // kSameTimeMs or less is let be.
    if (end != nullptr && end->kind == kEventClipEnd && s->time - end->time > kSameTimeMs) end->time = s->time;
  }
  return 0;
}

int ValidateTimeline(TimelineEvent* list) {
  bool tooLong = false;
  const int result = ValidateTimelineQuietly(list, &tooLong);
  // A failed track repair also gives 1, but shows no message.
  if (tooLong) AfxMessageBox(kTimelineTooLongString);
  return result;
}

int ValidateTimelineQuietly(TimelineEvent* list, bool* tooLong) {
  if (tooLong != nullptr) *tooLong = false;
  const TimelineEvent* listEnd = ListEndOf(list);
  if (listEnd != nullptr && listEnd->time > kMaxTimelineMs) {
    if (tooLong != nullptr) *tooLong = true;
    return 1;
  }
  for (TimelineEvent* e = list; e != nullptr; e = e->timeNext) {
    if (e->kind == kEventTrackHead && RepairTrackOrder(list->viewStatus, e) != 0) return 1;
  }
  for (TimelineEvent* e = list; e != nullptr && e->timeNext != nullptr; e = e->timeNext) {
    const TimelineEvent* next = e->timeNext;
    if (e->time - next->time > kSameTimeMs) {
      // The edits keep the time chain in order; an event out of place here is a fault upstream.
      char text[120];
      std::snprintf(text, sizeof text, "ValidateTimeline: '%c' on track %d at %ld ms moved to %ld ms", e->kind,
                    static_cast<int>(e->trackNumber), static_cast<long>(e->time), static_cast<long>(next->time));
      LogTrace(text, 0);
      e->time = next->time;
    }
  }
  return 0;
}
