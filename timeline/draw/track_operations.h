// Track-level operations of the edit commands: adding tracks, the tracks a command starts from,
// the partners of a split clip, and the clips that play a shortened intermediate movie.
#pragma once

#include <cstdint>

class CTLEView;
struct IntermediateMovieRange;
struct TimelineEvent;

// Adds count tracks of the type: in front of the first audio track for any type but audio (the
// audio tracks, their clips and their clip index records are renumbered), else after the last
// track. The last new track head, or nullptr when memory ran out (nothing is added then).
TimelineEvent* InsertTrack(char type, int count, CTLEView* view);
// The 1-based place of the first unlocked track of the type numbered at least the view's first
// visible track, or 0.
int FirstVisibleTrackOfType(char type, CTLEView* view);
// The first audio track on which [start, end] is free, or 0.
int FindFreeAudioTrack(std::int32_t start, std::int32_t end, CTLEView* view);
// The other part of a split AVI clip (the same non-zero link id), or nullptr.
TimelineEvent* FindSplitPartner(const TimelineEvent* clip, CTLEView* view);
// The partner when both parts show the same source moment within 16 ms, else nullptr.
TimelineEvent* FindSyncedPartner(const TimelineEvent* clip, CTLEView* view);
// Shortens the clips that play the range to its new length. 1 when a clip changed.
int RefreshIntermediateClips(CTLEView* view, const IntermediateMovieRange* range);
