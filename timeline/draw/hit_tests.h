// Points of the timeline view turned into clips and clip edges, and where an interval of time
// falls among the clips of a track. Nothing here changes the event list; the edge test writes
// the view's edge-drag fields.
#pragma once

#include <cstdint>

#include "platform/gdi/gdi_defs.h"

class CTestDoc;
class CTLEView;
struct TimelineEvent;

// Relation of an interval to the clips of one track (FindTrackOverlap).
constexpr int kTrackFree = 0;
constexpr int kStartsInsideClip = 1;
constexpr int kEndsInsideClip = 2;
constexpr int kCoversClip = 3;
constexpr int kInsideClip = 4;

// The frame length of a clip's source in whole ms (video: 1000 over its rounded frame rate;
// image sequence: 1000 over its rate; anything else the document's frame). Never 0.
std::int32_t ClipFrameLengthMs(const CTestDoc* doc, const TimelineEvent* clip);
// The length of a clip's source in ms (video from its stream, WAV from its data size, image
// sequence from its frames); other clips, or a header without usable values, their length on
// the timeline.
std::int32_t ClipSourceLengthMs(const TimelineEvent* clip);

// The first clip (in time order) on an unlocked track strictly inside whose row (with its
// sub-rows) the point lies. 1 and *clip, or 0 and nullptr.
int ClipAtPoint(CTLEView* view, POINT point, TimelineEvent** clip);
// The first clip of the track with start <= time <= end, or nullptr.
TimelineEvent* ClipAtTime(CTLEView* view, int trackNumber, std::int32_t time);
// A clip edge at the point (0 to 3 pixels inside the clip's stored x range) on an unlocked video
// or audio track; clips narrower than 4 pixels have none. 1 with the clip and the edge (1 start,
// 0 end), the source length in DropLength and the positions of the source's first and last
// frames in DragLimitLeft/Right; else 0, and the trim drags are cleared.
int HitClipEdge(CTLEView* view, POINT point, TimelineEvent** clip, int* startEdge);
// The relation code of [start, end] on the track, with the clips it concerns. While a clip move
// is dragged the selected clips are left out. 0 for a kind or track that does not exist.
int FindTrackOverlap(CTLEView* view, char kind, int trackNumber, std::int32_t start, std::int32_t end,
                     TimelineEvent** first, TimelineEvent** second);
// 1 when the interval starts inside one clip and ends inside the next adjacent one, each at
// least one of its frames from its ends; selected clips never count.
int FindAdjacentPair(CTLEView* view, char kind, int trackNumber, std::int32_t start, std::int32_t end,
                     TimelineEvent** first, TimelineEvent** second);

// The pixel size of a time difference: d * unit width / L, rounded away from zero by a half.
int SnapPixels(const CTestDoc* doc, std::int32_t d);
// Whether an edge dragged by the view's trim or speed drag may take the time (the neighbours,
// and the source's extent for a trim or the speed range for a speed change).
int EdgeTimeWithinLimits(std::int32_t time, const TimelineEvent* clip, int startEdge, CTLEView* view);
// Snaps a moved selection to the nearest clip edge within 5 pixels (a split clip first to its
// partner's step). 1 with the pixel and time corrections (SnappedStart set), else 0.
int SnapClipToEdges(CTLEView* view, int direction, int* pixelCorrection, std::int32_t* timeCorrection);
// The same to the timeline index and the clips' index marks (then, unless a gallery drag is on,
// the selection's own marks to those).
int SnapSelectionToIndexMarks(CTLEView* view, int direction, int* pixelCorrection, std::int32_t* timeCorrection);
