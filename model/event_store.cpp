/*
 * Creates, links, searches and frees the events of a timeline. An event can stand in two doubly
 * linked chains: the time chain, which runs through all tracks, and the chain of its own track. A
 * clip's end event hangs in the track chain alone, behind its start, so code that walks the time
 * chain reaches it through the start. The two insert-position searches yield the predecessors that
 * NewEvent and LinkEvent take. The linked flag tells FreeEvent whether the neighbours still have
 * to be joined. NewDefaultEventList lays down the heads and ends that the searches rely on.
 */
#include "model/event_store.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "model/effect_records.h"
#include "model/model_alloc.h"
#include "model/text_block.h"
#include "platform/win/global_memory.h"

namespace {

// The block is movable but stays locked for the event's whole life, which keeps pointers to the
// event valid. The handle is kept in the event for FreeEvent.
TimelineEvent* AllocateEvent() {
  const HGLOBAL h = GlobalAlloc(GHND, sizeof(TimelineEvent));
  if (h == 0) return nullptr;
  void* p = GlobalLock(h);
  if (p == nullptr) {
    GlobalFree(h);
    return nullptr;
  }
  auto* event = new (p) TimelineEvent;
  event->handle = h;
  return event;
}

// p must be the address GlobalLock returned for the block, because the handle is looked up from
// it.
void FreeLockedBlock(void* p) {
  if (p == nullptr) return;
  const HGLOBAL h = GlobalHandle(p);
  GlobalUnlock(h);
  GlobalFree(h);
}

void FreeVolumePoints(VolumePoint*& first) {
  for (VolumePoint* p = first; p != nullptr;) {
    VolumePoint* next = p->next;
    delete p;
    p = next;
  }
  first = nullptr;
}

void FreeText(HGLOBAL& h) { FreeTextBlock(h); }

bool IsTrackHeadOf(const TimelineEvent* e, char trackType, int trackNumber) {
  return e->kind == kEventTrackHead && e->trackType == trackType && e->trackNumber == trackNumber;
}

// Walks forward in time from list, so a head in front of that event is not found.
TimelineEvent* FindTrackHeadOfType(TimelineEvent* list, char trackType, int trackNumber) {
  for (TimelineEvent* e = list; e != nullptr; e = e->timeNext) {
    if (IsTrackHeadOf(e, trackType, trackNumber)) return e;
  }
  return nullptr;
}

}  // namespace

// The fields are nulled so that a later FreeEvent does not free the blocks again.
void FreeClipPictures(TimelineEvent* clip) {
  FreeLockedBlock(clip->firstThumbnail);
  FreeLockedBlock(clip->lastThumbnail);
  clip->firstThumbnail = nullptr;
  clip->lastThumbnail = nullptr;
}

std::uint32_t MediaHeaderSizeForType(std::int16_t mediaType) {
  // The video types are tested as a range, so a type numbered between the two counts as video. A
  // type that none of the tests names gets the size of an image header.
  if (mediaType >= kMediaAvi && mediaType <= kMediaFli) return kVideoFileHeaderBytes;
  if (mediaType == kMediaWav) return kWaveFileHeaderBytes;
  if (mediaType == kMediaImageSequence) return kImageSequenceHeaderBytes;
  return kImageFileHeaderBytes;
}

void* NewMediaHeader(TimelineEvent* clip, std::uint32_t size) {
  // A size of 0 still allocates one byte, so that nullptr can mean nothing but lack of memory;
  // mediaHeaderSize stays 0. The old header is freed only after this succeeds, so a failure leaves
  // the clip as it was.
  void* header = ModelCalloc(size == 0 ? 1 : size);
  if (header == nullptr) return nullptr;
  FreeMediaHeader(clip);
  clip->mediaHeader = header;
  clip->mediaHeaderSize = size;
  return header;
}

int SetMediaHeader(TimelineEvent* clip, const void* source, std::uint32_t size) {
  if (source == nullptr) {
    FreeMediaHeader(clip);
    return 1;
  }
  // The clip's own header is kept as it stands, and the size argument is not applied.
  if (source == clip->mediaHeader) return 1;
  void* header = ModelCalloc(size == 0 ? 1 : size);
  if (header == nullptr) return 0;
  // Copying before FreeMediaHeader keeps a source that lies inside the old header readable.
  std::memcpy(header, source, size);
  FreeMediaHeader(clip);
  clip->mediaHeader = header;
  clip->mediaHeaderSize = size;
  return 1;
}

void FreeMediaHeader(TimelineEvent* clip) {
  ModelFree(clip->mediaHeader);
  clip->mediaHeader = nullptr;
  clip->mediaHeaderSize = 0;
}

// The event is in the chains before its kind, time and track are set, so the caller has to fill
// them in before the chains are searched. out is written on success only.
int NewEvent(TimelineEvent* timePrev, TimelineEvent* trackPrev, TimelineEvent** out) {
  TimelineEvent* event = AllocateEvent();
  if (event == nullptr) return 0;
  LinkEvent(timePrev, trackPrev, event);
  *out = event;
  return 1;
}

// For an event that belongs to the track chain alone, such as a clip end; its time links are left
// as constructed.
int NewTrackEvent(TimelineEvent* trackPrev, TimelineEvent** out) {
  TimelineEvent* event = AllocateEvent();
  if (event == nullptr) return 0;
  LinkTrackEvent(trackPrev, event);
  *out = event;
  return 1;
}

void LinkEvent(TimelineEvent* timePrev, TimelineEvent* trackPrev, TimelineEvent* event) {
  if (timePrev != nullptr) {
    // The event takes over the old successor before timePrev is pointed at it; the other way
    // round, the rest of the chain would be lost.
    event->timeNext = timePrev->timeNext;
    if (event->timeNext != nullptr) event->timeNext->timePrev = event;
    timePrev->timeNext = event;
  }
  event->timePrev = timePrev;
  LinkTrackEvent(trackPrev, event);
}

void LinkTrackEvent(TimelineEvent* trackPrev, TimelineEvent* event) {
  if (trackPrev != nullptr) {
    event->trackNext = trackPrev->trackNext;
    if (event->trackNext != nullptr) event->trackNext->trackPrev = event;
    trackPrev->trackNext = event;
  }
  event->trackPrev = trackPrev;
  // Set also without a track predecessor: a track head starts its track chain but can still have
  // neighbours in time, which FreeEvent must join.
  event->linked = true;
}

// Joins the neighbours and leaves the event's own links as they are. The kind decides whether the
// time chain is touched, so it must be right by now.
void UnlinkEvent(TimelineEvent* event) {
  if (event->trackPrev != nullptr) event->trackPrev->trackNext = event->trackNext;
  if (event->trackNext != nullptr) event->trackNext->trackPrev = event->trackPrev;
  if (event->kind != kEventClipEnd) {
    if (event->timePrev != nullptr) event->timePrev->timeNext = event->timeNext;
    if (event->timeNext != nullptr) event->timeNext->timePrev = event->timePrev;
  }
  event->linked = false;
}

// Takes a clip out as a pair: a track chain of head, start, end, next becomes head, next. The
// start still leads to its end, so the clip can be linked in elsewhere or freed with
// FreeClipEvents.
void UnlinkClipStart(TimelineEvent* clipStart, TimelineEvent* clipEnd) {
  if (clipStart->timePrev != nullptr) clipStart->timePrev->timeNext = clipStart->timeNext;
  if (clipStart->timeNext != nullptr) clipStart->timeNext->timePrev = clipStart->timePrev;
  clipStart->timeNext = nullptr;
  clipStart->timePrev = nullptr;
  TimelineEvent* before = clipStart->trackPrev;
  TimelineEvent* after = clipEnd->trackNext;
  if (before != nullptr) before->trackNext = after;
  if (after != nullptr) after->trackPrev = before;
  // The pair stays joined to itself, apart from the chains.
  clipStart->trackPrev = nullptr;
  clipEnd->trackNext = nullptr;
  // With the flags off, FreeEvent no longer follows the links of either event.
  clipStart->linked = false;
  clipEnd->linked = false;
}

void FreeEvent(TimelineEvent* event) {
  if (event == nullptr) return;
  // Read now, because the destructor ends the event's life before its memory is unlocked and
  // freed.
  const HGLOBAL handle = event->handle;
  if (event->linked) UnlinkEvent(event);
  event->filmStrip.reset();
  event->iconBitmap.reset();
  event->leftWave.reset();
  event->rightWave.reset();
  FreeMediaHeader(event);
  FreeVolumePoints(event->leftVolume);
  FreeVolumePoints(event->rightVolume);
  FreeFilterList(event->filterList);
  event->filterList = nullptr;
  FreeLockedBlock(event->firstThumbnail);
  FreeLockedBlock(event->lastThumbnail);
  event->firstThumbnail = nullptr;
  event->lastThumbnail = nullptr;
  FreeMovieRange(event->movieRange);
  event->movieRange = nullptr;
  FreeText(event->title);
  FreeText(event->description);
  FreeText(event->extraText);
  // The event was built in place inside a global block, so its destructor is called by hand and
  // the block is freed separately.
  event->~TimelineEvent();
  if (handle != 0) {
    GlobalUnlock(handle);
    GlobalFree(handle);
  }
}

void FreeClipEvents(TimelineEvent* clipStart) {
  if (clipStart == nullptr) return;
  // The end goes first, since it is found through the start. FreeEvent accepts nullptr when there
  // is none.
  FreeEvent(ClipEndOf(clipStart));
  FreeEvent(clipStart);
}

void FreeEventList(TimelineEvent** list) {
  TimelineEvent* e = *list;
  while (e != nullptr) {
    // Saved before anything is freed. It stays valid when the clip end goes, because a clip end is
    // not in the time chain.
    TimelineEvent* next = e->timeNext;
    if (e->kind == kEventClipStart) {
      if (TimelineEvent* end = ClipEndOf(e)) FreeEvent(end);
    }
    FreeEvent(e);
    e = next;
  }
  *list = nullptr;
}

// Yields the event after which a new one goes in the track chain, or list when the track has no
// head. An event at about the same time is preferred, even a slightly later one: with a clip end
// at 2000, time 1990 gives that end. If several match, the last one wins.
void FindTrackInsertPos(TimelineEvent* list, std::int32_t time, char trackType, int trackNumber,
                        TimelineEvent** out) {
  *out = list;
  TimelineEvent* head = FindTrackHeadOfType(list, trackType, trackNumber);
  if (head == nullptr) return;
  TimelineEvent* near = nullptr;
  for (TimelineEvent* e = head; e != nullptr; e = e->trackNext) {
    // Never after the track end, also when the time lies within 17 ms of it.
    if (e->kind != kEventTrackEnd && SameTime(e->time, time)) near = e;
  }
  if (near != nullptr) {
    *out = near;
    return;
  }
  TimelineEvent* e = head;
  // Needs the track chain sorted by time. For time 2500, with a clip from 1000 to 2000 and the
  // next start at 3000, it stops at the clip end at 2000.
  while (e->trackNext != nullptr && e->trackNext->kind != kEventTrackEnd && e->trackNext->time <= time) {
    e = e->trackNext;
  }
  *out = e;
}

// Yields the predecessor in the time chain. Clip starts of about the same time are kept in order
// of track number: with starts at 1000 on tracks 2 and 5, a new one at 1000 on track 3 passes
// track 2, meets track 5 and gets the event in front of it, the start on track 2.
void FindTimeInsertPos(TimelineEvent* list, std::int32_t time, char /*trackType*/, int trackNumber,
                       TimelineEvent** out) {
  *out = list;
  // A successor "later than the time" is one the new start goes before: a later event, except
  // a clip start within 17 ms on a lower track, which keeps its place in front.
  auto goesBefore = [&](const TimelineEvent* next) {
    if (next == nullptr || next->time <= time) return false;
    return !(next->kind == kEventClipStart && SameTime(next->time, time) && next->trackNumber < trackNumber);
  };
  // Kept for the case that no place is found in the walk. With no clips and a time beyond the
  // track ends, the result is the last track head, so the new start still precedes all track ends.
  TimelineEvent* firstTrackEnd = nullptr;
  for (TimelineEvent* e = list; e != nullptr; e = e->timeNext) {
    const TimelineEvent* next = e->timeNext;
    if (e->kind == kEventTrackEnd && firstTrackEnd == nullptr) firstTrackEnd = e;
    if (e->kind == kEventTrackHead) {
      if (goesBefore(next)) {
        *out = e;
        return;
      }
    } else if (e->kind == kEventClipStart) {
      if (SameTime(e->time, time)) {
        if (e->trackNumber >= trackNumber) {
          *out = e->timePrev;
          return;
        }
        if (goesBefore(next)) {
          *out = e;
          return;
        }
      } else if (e->time < time && goesBefore(next)) {
        *out = e;
        return;
      }
    }
  }
  // At or past every event: after the last clip start, before the first track end.
  if (firstTrackEnd != nullptr && firstTrackEnd->timePrev != nullptr) *out = firstTrackEnd->timePrev;
}

// The time must match exactly here, without the tolerance of the insert searches. Kind 0 accepts
// every kind. The last event of the track chain is not compared.
int FindEvent(TimelineEvent* from, std::int32_t time, char kind, char trackType, int trackNumber,
              TimelineEvent** out) {
  *out = nullptr;
  TimelineEvent* head = FindTrackHeadOfType(from, trackType, trackNumber);
  if (head == nullptr) return 0;
  for (TimelineEvent* e = head; e != nullptr && e->trackNext != nullptr; e = e->trackNext) {
    if (e->trackType == trackType && e->trackNumber == trackNumber && e->time == time &&
        (kind == 0 || e->kind == kind)) {
      *out = e;
      return 1;
    }
  }
  return 0;
}

// Both edges belong to the clip, and the earlier clip wins at a join: with clips from 1000 to 2000
// and 2000 to 3000, time 2000 gives the first. A time in a gap gives 0 as soon as a later start is
// met.
int FindClipAtTime(TimelineEvent* list, std::int32_t time, char trackType, int trackNumber, TimelineEvent** out) {
  *out = nullptr;
  TimelineEvent* head = FindTrackHeadOfType(list, trackType, trackNumber);
  if (head == nullptr) return 0;
  // From clip start to clip start.
  for (TimelineEvent* e = head->trackNext; e != nullptr && e->kind == kEventClipStart;) {
    if (e->time > time) return 0;
    TimelineEvent* end = e->trackNext;
    if (end == nullptr) return 0;
    if (end->time >= time) {
      *out = e;
      return 1;
    }
    // Relies on start and end alternating in the track chain; the track end is no clip start and
    // stops the loop.
    e = end->trackNext;
  }
  return 0;
}

TimelineEvent* FindTrackHead(TimelineEvent* from, int trackNumber) {
  for (TimelineEvent* e = from; e != nullptr; e = e->timeNext) {
    if (e->kind == kEventTrackHead && e->trackNumber == trackNumber) return e;
  }
  return nullptr;
}

// Goes back to the event's track head, then counts the earlier heads of the same type with a lower
// number. On the default tracks VXVVVAAAA, an event on track 4 gives 3, as tracks 1 and 3 are
// video too.
int TrackIndexInType(const TimelineEvent* event) {
  const TimelineEvent* head = event;
  while (head->kind != kEventTrackHead && head->trackPrev != nullptr) head = head->trackPrev;
  int index = 1;
  for (const TimelineEvent* e = head->timePrev; e != nullptr; e = e->timePrev) {
    if (e->kind == kEventTrackHead && e->trackType == head->trackType && e->trackNumber < head->trackNumber) {
      ++index;
    }
  }
  return index;
}

// A video track has 0 rows at view status 0, 2 at status 3 and 1 otherwise; an audio track has 1
// at status 3 and else 0.
int TrackSubRows(const TimelineEvent* trackHead) {
  int rows = 0;
  if (trackHead->trackType == kTrackVideo && trackHead->viewStatus != 0) ++rows;
  if ((trackHead->trackType == kTrackVideo || trackHead->trackType == kTrackAudio) && trackHead->viewStatus == 3) {
    ++rows;
  }
  return rows;
}

// The named track's own height is included, so the result is its lower edge. With row height 20,
// two tracks without sub-rows and then a video track at view status 3 give 20 + 20 + (20 + 2 x 21)
// = 102. An unknown track number gives the height of all tracks.
int TrackYOffsetForRowHeight(const TimelineEvent* list, int rowHeight, int trackNumber) {
  if (trackNumber <= 0 || list == nullptr) return 0;
  int y = 0;
  for (const TimelineEvent* e = list->timeNext; e != nullptr && e->kind == kEventTrackHead; e = e->timeNext) {
    y += rowHeight + TrackSubRows(e) * (rowHeight + 1);
    if (e->trackNumber == trackNumber) break;
  }
  return y;
}

void GetNextEventInTime(const TimelineEvent* event, TimelineEvent** out) { *out = event->timeNext; }

void CopyLongValue(const std::int32_t* source, std::int32_t* destination) { *destination = *source; }

TimelineEvent* NewDefaultEventList(std::int32_t duration, std::int16_t timeBase) {
  // One letter per track: position i is track i + 1. The string and kDefaultTrackCount must change
  // together.
  static constexpr char kTracks[kDefaultTrackCount + 1] = "VXVVVAAAA";
  TimelineEvent* list = nullptr;
  TimelineEvent* end = nullptr;
  if (!NewEvent(nullptr, nullptr, &list)) return nullptr;
  if (!NewEvent(list, list, &end)) {
    FreeEvent(list);
    return nullptr;
  }
  list->kind = kEventListHead;
  list->trackType = kTrackNone;
  // The list head has no view of its own; its viewStatus carries the time base.
  list->viewStatus = timeBase;
  end->kind = kEventListEnd;
  end->trackType = kTrackNone;
  end->time = duration;
  TimelineEvent* previous = list;
  for (int i = 0; i < kDefaultTrackCount; ++i) {
    TimelineEvent* head = nullptr;
    TimelineEvent* trackEnd = nullptr;
    // The head goes in behind the previous head, in front of the track ends made so far. The time
    // chain thus becomes list head, heads 1 to 9, ends 9 to 1, list end. TrackYOffsetForRowHeight
    // needs the heads in one run.
    if (!NewEvent(previous, nullptr, &head) || !NewEvent(head, head, &trackEnd)) {
      // FreeEvent also unlinks the head, so FreeEventList does not meet it again.
      if (head != nullptr) FreeEvent(head);
      FreeEventList(&list);
      return nullptr;
    }
    head->kind = kEventTrackHead;
    head->trackType = kTracks[i];
    head->trackNumber = static_cast<std::int8_t>(i + 1);
    head->renderMark = 1;
    // Audio tracks start at 1, for which TrackSubRows adds no row, so every default track is one
    // row high.
    head->viewStatus = head->trackType == kTrackAudio ? 1 : 0;
    trackEnd->kind = kEventTrackEnd;
    trackEnd->trackType = head->trackType;
    trackEnd->trackNumber = head->trackNumber;
    trackEnd->time = duration;
    previous = head;
  }
  return list;
}
