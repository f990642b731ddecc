// Allocating, linking, finding and freeing the events of a timeline's event list.
// Positions and results are events; "none" is nullptr.
#pragma once

#include <cstdint>

#include "model/timeline_event.h"

class CTestDoc;

// A new zero-filled event linked after the given predecessors (each may be nullptr, which leaves
// that chain's previous link empty). 1 and *out set, or 0 when memory runs out (nothing stored).
int NewEvent(TimelineEvent* timePrev, TimelineEvent* trackPrev, TimelineEvent** out);
// The same for an event of the track chain only (clip ends).
int NewTrackEvent(TimelineEvent* trackPrev, TimelineEvent** out);
void LinkEvent(TimelineEvent* timePrev, TimelineEvent* trackPrev, TimelineEvent* event);
void LinkTrackEvent(TimelineEvent* trackPrev, TimelineEvent* event);
// Takes the event out of its track chain and, unless it is a clip end, out of the time chain;
// its own links stay as they were (a clip start still reaches its clip end through trackNext).
void UnlinkEvent(TimelineEvent* event);
// Takes a clip start out of the time chain and the pair out of the track chain.
void UnlinkClipStart(TimelineEvent* clipStart, TimelineEvent* clipEnd);
// Unlinks the event when it is linked and frees it with everything it owns.
void FreeEvent(TimelineEvent* event);
// Frees the pictures of a clip's first and last frames (the clip keeps none).
void FreeClipPictures(TimelineEvent* clip);
// Frees a clip start and its clip end, linked or not.
void FreeClipEvents(TimelineEvent* clipStart);
// Frees every event of the list (a clip start together with its clip end); *list = nullptr.
void FreeEventList(TimelineEvent** list);

// The event list of a new timeline: the list head (the time base in its viewStatus) and the list
// end, and nine tracks (1 video, 2 transitions, 3 to 5 video, 6 to 9 audio without waveform), every
// track head with its render mark 1; the ends at `duration`. nullptr when memory runs out.
TimelineEvent* NewDefaultEventList(std::int32_t duration, std::int16_t timeBase);
// Its track count.
constexpr int kDefaultTrackCount = 9;

// The track-chain predecessor of a new event at `time` on the track: the last event of the
// track within 17 ms, else the last event not later than the time; never the track end. The
// list head when the track does not exist.
void FindTrackInsertPos(TimelineEvent* list, std::int32_t time, char trackType, int trackNumber,
                        TimelineEvent** out);
// The time-chain predecessor of a new clip start at `time` on the track; starts within 17 ms of
// each other are ordered by track number. A time at or past every clip goes before the first
// track end.
void FindTimeInsertPos(TimelineEvent* list, std::int32_t time, char trackType, int trackNumber,
                       TimelineEvent** out);
// 1 and the event of the track at exactly that time (and of that kind unless kind is 0); never
// a track end. 0 and nullptr when there is none.
int FindEvent(TimelineEvent* from, std::int32_t time, char kind, char trackType, int trackNumber,
              TimelineEvent** out);
// 1 and the clip start of the track whose start..end covers the time (both ends included; where
// two clips meet, the earlier one). 0 and nullptr when none does.
int FindClipAtTime(TimelineEvent* list, std::int32_t time, char trackType, int trackNumber, TimelineEvent** out);
// The track head of that number, searched along the time chain from `from`; nullptr when none.
TimelineEvent* FindTrackHead(TimelineEvent* from, int trackNumber);
// The 1-based place of the event's track among the tracks of its type (track 3 is V2).
int TrackIndexInType(const TimelineEvent* event);
// Pixels from the top of track 1 to the bottom of track n, for rows of `rowHeight` pixels: each
// track one row, and each sub-row under it (video: one in audio views 1 and 2, two in view 3;
// audio: one in view 3) a row and one pixel. 0 for n of 0 or less.
int TrackYOffsetForRowHeight(const TimelineEvent* list, int rowHeight, int trackNumber);
// The same with the row height of the document's current track size.
int TrackYOffset(const CTestDoc* doc, int trackNumber);
// The sub-rows drawn under a track head's main row.
int TrackSubRows(const TimelineEvent* trackHead);
void GetNextEventInTime(const TimelineEvent* event, TimelineEvent** out);
void CopyLongValue(const std::int32_t* source, std::int32_t* destination);

// The clip end of a clip start (its successor in the track chain), or nullptr.
inline TimelineEvent* ClipEndOf(const TimelineEvent* clipStart) {
  TimelineEvent* end = clipStart->trackNext;
  return end != nullptr && end->kind == kEventClipEnd ? end : nullptr;
}
