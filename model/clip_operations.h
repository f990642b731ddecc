// Clip operations on a timeline's event list: inserting, moving, copying and deleting clips,
// their volume envelopes, reading a clip's media header from its source file, and bringing the
// list back into order after an edit. Every clip time they set is snapped to the time base of
// the list head (its viewStatus).
#pragma once

#include <cstdint>

#include "model/clip_file_info.h"
#include "model/timeline_event.h"
#include "platform/win/win_types.h"

// The longest timeline: 10 hours.
constexpr std::int32_t kMaxTimelineMs = 36000000;
// Envelope levels and positions.
constexpr std::int16_t kVolumeSourceLevel = 10000;
constexpr std::int16_t kVolumeClipEnd = 10000;

// A new clip from `start` to `end` (both snapped) on the track: the clip start made by
// BuildClipEvents and its clip end right after it in the track chain. `header` is copied with
// exactly `headerSize` bytes; without one the header is read from the source file. 1 and *out
// set, or 0 when the list has no such track or memory runs out (nothing is linked, the caller
// keeps `movieRange`).
int InsertClip(TimelineEvent* list, std::int32_t start, char trackType, int trackNumber, std::int32_t playIn,
               std::int32_t playOut, std::int16_t mediaType, std::int16_t speed, std::int16_t reverse,
               const char* clipName, ClipFileInfo fileInfo, const void* header, std::uint32_t headerSize,
               std::int32_t end, const VolumePoint* leftVolume, const VolumePoint* rightVolume,
               const FilterNode* filters, IntermediateMovieRange* movieRange, TimelineEvent** out);

// One clip start (or any event of that kind) at `time` as given, linked where the store's insert
// positions say: the clip values copied, the envelopes copied (or the two default points), a
// deep copy of the filter list, `movieRange` taken over (no copy), the media header copied or
// loaded (none on a transition track or for an intermediate movie). 1 and *out, or 0 when the
// list has no such track or memory runs out (nothing is linked, the caller keeps `movieRange`).
int BuildClipEvents(TimelineEvent* list, char kind, std::int32_t time, char trackType, int trackNumber,
                    std::int32_t playIn, std::int32_t playOut, std::int16_t mediaType, std::int16_t speed,
                    std::int16_t reverse, const char* clipName, const ClipFileInfo& fileInfo, const void* header,
                    std::uint32_t headerSize, const VolumePoint* leftVolume, const VolumePoint* rightVolume,
                    const FilterNode* filters, IntermediateMovieRange* movieRange, TimelineEvent** out);

// Moves one edge of a clip: the event of `kind` ('f' start, 'F' end) at `edgeTime` on the current
// track, by `delta` ms (at least 0, snapped). A clip start is relinked where its snapped time
// belongs on `targetTrack` and takes its clip end along when that is another track; a clip end
// stays right after its clip start, on its track. When a timeline view is current and the clip is
// selected, the selection entry takes the new time and rectangle.
void MoveClipEdge(TimelineEvent* list, std::int32_t delta, int targetTrack, std::int32_t edgeTime, char kind,
                  char trackType, int trackNumber);

// Moves a whole clip by `delta` ms onto `targetTrack`: the start is clamped to 0 and snapped,
// the end snapped and kept at least one frame after the start.
void MoveClip(TimelineEvent* list, std::int32_t delta, int targetTrack, TimelineEvent* clipStart,
              TimelineEvent* clipEnd, char unusedKind, char trackType);

// An unlinked copy of a clip (the start and a new end after it in its own little track chain),
// with copies of everything it owns but its intermediate-movie range. Needs a current timeline
// view: without one it shows "wrong in tle_copy_tle_list" and stores nothing. 1, or 0.
int CopyClipEvent(const TimelineEvent* clipStart, TimelineEvent** out);

// Reads the clip's media header from its source file (any header it had is freed first):
// video files through the movie access library, WAV files from their "fmt " and "data" chunks,
// image sequences and still images through the imaging library. 1, or 0 and no header when the
// source cannot be read, or -1 and no header when memory runs out.
int LoadMediaHeader(TimelineEvent* clipStart);

// The two default points {10000, 0} and {10000, 10000}; nullptr when memory runs out.
VolumePoint* NewDefaultEnvelope();
// A point-by-point copy of an envelope, or the default one for nullptr.
VolumePoint* CopyEnvelope(const VolumePoint* source);
void FreeEnvelope(VolumePoint** first);
// Adds {level, position} to the left envelope after the last point not later than it, never
// after the last point (a position at or past it goes just before it). *out is the new point.
// 1, or 0 when the clip has no envelope or memory runs out.
int InsertVolumePoint(TimelineEvent* clipStart, std::int16_t level, std::int16_t position, VolumePoint** out);
// Removes a point of the left envelope; the first and the last point stay at level 10000.
void DeleteVolumePoint(TimelineEvent* clipStart, VolumePoint* point);

// Frees the clip that starts exactly at `time` on the track, with its clip end.
void DeleteClipAt(TimelineEvent* list, std::int32_t time, char trackType, int trackNumber);
// Frees every clip that plays the intermediate movie of the range's name.
void DeleteIntermediateMovieClips(TimelineEvent* list, const IntermediateMovieRange* range);

// Repairs one track chain from its head: a clip start followed by another clip start swaps the
// second one with the clip end after it; a clip end more than 17 ms before its start takes the
// start's time. 0, or 1 when the track cannot be repaired.
int RepairTrackOrder(std::int16_t unusedTimeBase, TimelineEvent* trackHead);
// Refuses a timeline longer than 10 hours (message 61430) and repairs every track and the time
// order. 0, or 1 on failure.
int ValidateTimeline(TimelineEvent* list);
// The same without the message: *tooLong tells that the list passes 10 hours (the caller shows
// 61430 where it may).
int ValidateTimelineQuietly(TimelineEvent* list, bool* tooLong);

// Hit tests of the view's envelope editing.
bool PointsNear(int x1, int y1, int x2, int y2, std::int16_t tolerance);
bool PointNearSegment(int px, int py, int x1, int y1, int x2, int y2, std::int16_t tolerance);
// The colour of a track type letter.
COLORREF TrackTypeColor(char trackType);
