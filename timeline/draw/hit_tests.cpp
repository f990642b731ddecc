/*
 * Answers what lies under the mouse or a dragged time range, how far a clip edge may go, and
 * whether a moved selection should snap. Two linked orders of the same events are walked: the
 * track chain for neighbours on one track, and the time chain across tracks. Answers return
 * through out parameters and through the view's drag state, where HitClipEdge leaves the drag
 * limits and a snap leaves its corrected start. EdgeTimeWithinLimits and FindTrackOverlap depend
 * on the drag flags, which must be set before they are called.
 */
#include "timeline/draw/hit_tests.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "model/event_store.h"
#include "model/clip_index.h"
#include "model/gallery_drag.h"
#include "model/media_types.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/timeline_index.h"
#include "platform/win/paths.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/track_operations.h"

namespace {

// The difference is taken in 64 bits, so times far apart cannot overflow.
bool WithinSameTime(std::int32_t a, std::int32_t b) { return std::abs(static_cast<std::int64_t>(a) - b) <= kSameTimeMs; }

bool IsTrackKind(char kind) {
  return kind == kTrackVideo || kind == kTrackAudio || kind == kTrackTransition || kind == kTrackSpecial;
}

// The clip start after an event of a track chain (skipping nothing but the end itself).
TimelineEvent* NextClipAfter(const TimelineEvent* e) {
  TimelineEvent* n = e != nullptr ? e->trackNext : nullptr;
  return n != nullptr && n->kind == kEventClipStart ? n : nullptr;
}

// Expects the chain to hold a clip as a start event followed directly by its end event; anything
// else before this clip, such as the track head, gives null.
TimelineEvent* ClipBefore(const TimelineEvent* clipStart) {
  const TimelineEvent* p = clipStart->trackPrev;
  if (p == nullptr || p->kind != kEventClipEnd) return nullptr;
  return p->trackPrev != nullptr && p->trackPrev->kind == kEventClipStart ? p->trackPrev : nullptr;
}

std::int16_t SafeSpeed(const TimelineEvent* clip) { return clip->speed > 0 ? clip->speed : 100; }

// The file extension decides when the media type alone does not mark the clip as video.
bool IsVideoClip(const TimelineEvent* clip) {
  return clip->mediaType == kMediaAvi || clip->mediaType == kMediaFlc || clip->mediaType == kMediaFli ||
         IsVideoFile(PathExtension(clip->fileInfo.path));
}

std::int32_t TimelineLength(const TimelineEvent* clip) {
  const TimelineEvent* end = ClipEndOf(clip);
  return end != nullptr ? end->time - clip->time : 0;
}

}  // namespace

std::int32_t ClipFrameLengthMs(const CTestDoc* doc, const TimelineEvent* clip) {
  // A time base of 0 counts as 30 per second, which gives 33 ms. A base above 1000 makes this 0,
  // so the last return raises it to 1.
  const std::int32_t fallback = 1000 / std::max<int>(1, doc->timeBase == 0 ? 30 : doc->timeBase);
  if (IsVideoClip(clip)) {
    const VideoFileHeader* h = MediaHeaderOf<VideoFileHeader>(clip);
    if (h == nullptr || h->main.scale == 0 || h->main.rate == 0) return fallback;
    // The rate is rounded to whole frames per second before dividing: 30000 / 1001 becomes 30, and
    // so 33 ms.
    const auto fps = static_cast<std::int32_t>(static_cast<double>(h->main.rate) / h->main.scale + 0.5);
    return fps > 0 ? std::max(1, 1000 / fps) : fallback;
  }
  if (clip->mediaType == kMediaImageSequence) {
    const ImageSequenceHeader* h = MediaHeaderOf<ImageSequenceHeader>(clip);
    if (h == nullptr || h->framesPerSecond == 0) return fallback;
    return std::max(1, 1000 / static_cast<int>(h->framesPerSecond));
  }
  return std::max(1, fallback);
}

// When the header is missing or has a zero divisor, the length falls through to the clip's length
// on the timeline. EnvelopeSourceLengthMs returns 0 in that case, so the two are not
// interchangeable.
std::int32_t ClipSourceLengthMs(const TimelineEvent* clip) {
  if (IsVideoClip(clip)) {
    if (const VideoFileHeader* h = MediaHeaderOf<VideoFileHeader>(clip); h != nullptr && h->video.rate > 0) {
      return static_cast<std::int32_t>(static_cast<double>(h->video.scale) / h->video.rate * h->video.length * 1000.0);
    }
  } else if (clip->mediaType == kMediaWav) {
    if (const WaveFileHeader* h = MediaHeaderOf<WaveFileHeader>(clip); h != nullptr && h->format.nAvgBytesPerSec > 0) {
      return static_cast<std::int32_t>(static_cast<double>(h->dataSize) / h->format.nAvgBytesPerSec * 1000.0);
    }
  } else if (clip->mediaType == kMediaImageSequence) {
    if (const ImageSequenceHeader* h = MediaHeaderOf<ImageSequenceHeader>(clip); h != nullptr && h->framesPerSecond > 0) {
      return static_cast<std::int32_t>(static_cast<double>(h->frameCount) / h->framesPerSecond * 1000.0);
    }
  }
  return TimelineLength(clip);
}

int ClipAtPoint(CTLEView* view, POINT point, TimelineEvent** clip) {
  *clip = nullptr;
  CTestDoc* doc = view->GetDocument();
  const int rh = RowHeight(doc);
  // Clips are tried in time order and the first one containing the point wins.
  for (TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) {
    if (e->kind != kEventClipStart) continue;
    const TimelineEvent* head = FindTrackHead(doc->eventList, e->trackNumber);
    // Clips on a track whose head has a nonzero mediaType cannot be hit.
    if (head == nullptr || head->mediaType != 0) continue;
    const TimelineEvent* end = ClipEndOf(e);
    const std::int32_t x0 = ClipEdgeX(doc, e->time);
    const std::int32_t x1 = ClipEdgeX(doc, end != nullptr ? end->time : e->time);
    // Both edges are excluded, so a point exactly on the border of two touching clips hits
    // neither.
    if (!(point.x > x0 && point.x < x1)) continue;
    const int top = TrackAreaTop(doc) - view->vPixelOffset + TrackYOffset(doc, e->trackNumber - 1);
    const int mainBottom = top + rh + 1;
    // Each sub-row adds a row height and its one pixel line. With top 100, row height 40 and two
    // sub-rows, the main row ends at 141 and the clip at 223.
    const int bottom = mainBottom + TrackSubRows(head) * (rh + 1);
    bool inside = point.y > top && point.y < bottom;
    const VideoFileHeader* avi = e->mediaType == kMediaAvi ? MediaHeaderOf<VideoFileHeader>(e) : nullptr;
    // For an AVI with sound the line at mainBottom itself is a miss; on other clips with sub-rows
    // it counts as inside.
    if (avi != nullptr && avi->audio.hasAudio != 0) {
      // The main row, then the audio rows under it, each on its own.
      inside = (point.y > top && point.y < mainBottom) || (point.y > mainBottom && point.y < bottom);
    }
    if (inside) {
      *clip = e;
      return 1;
    }
  }
  return 0;
}

// Start and end times both count as inside, so where two clips touch, the earlier one in the chain
// is returned. A track without a head gives null.
TimelineEvent* ClipAtTime(CTLEView* view, int trackNumber, std::int32_t time) {
  const TimelineEvent* head = FindTrackHead(view->GetDocument()->eventList, trackNumber);
  for (TimelineEvent* e = head != nullptr ? head->trackNext : nullptr; e != nullptr; e = e->trackNext) {
    if (e->kind != kEventClipStart) continue;
    const TimelineEvent* end = ClipEndOf(e);
    if (e->time <= time && end != nullptr && time <= end->time) return e;
  }
  return nullptr;
}

int HitClipEdge(CTLEView* view, POINT point, TimelineEvent** clip, int* startEdge) {
  CTestDoc* doc = view->GetDocument();
  // Every miss also clears both trim flags, so a failed test leaves no earlier trim armed. A hit
  // leaves the flags as they are.
  auto miss = [&] {
    view->drags.TrimInDrag = 0;
    view->drags.TrimOutDrag = 0;
    return 0;
  };
  char kind = 0;
  int number = 0;
  if (!TrackAtY(view, point.y - TrackAreaTop(doc), &kind, &number)) return miss();
  if (kind != kTrackVideo && kind != kTrackAudio) return miss();
  if (point.x < TrackAreaLeft(doc) + 1 || point.x > static_cast<std::int64_t>(doc->timelineWidth) - doc->scrollOffset) return miss();
  const TimelineEvent* head = FindTrackHead(doc->eventList, number);
  if (head == nullptr || head->mediaType != 0) return miss();
  TimelineEvent* at = nullptr;
  FindTrackInsertPos(doc->eventList, doc->XToTime(point.x + doc->scrollOffset), kind, number, &at);
  if (at == nullptr) return miss();
  // The event found may be a clip's start, its end or something else such as the track head. Only
  // the first two lead to a clip whose right edge can be tested.
  TimelineEvent* endEvent = at->kind == kEventClipStart ? ClipEndOf(at) : (at->kind == kEventClipEnd ? at : nullptr);
  TimelineEvent* hit = nullptr;
  int edge = 0;
  if (endEvent != nullptr && endEvent->trackPrev != nullptr) {
    TimelineEvent* s = endEvent->trackPrev;
    // The right edge takes the last 3 pixels up to and including the stored right side. It is
    // tested before any left edge, so on a shared border the earlier clip wins.
    if (point.x <= s->viewRect.right && point.x >= s->viewRect.right - 3) hit = s;
  }
  if (hit == nullptr) {
    // For the left edge the candidate is the found clip itself or, when the event is not a clip
    // start, the one that follows it on the track.
    TimelineEvent* s = at->kind == kEventClipStart ? at : at->trackNext;
    if (s != nullptr && s->kind == kEventClipStart && point.x >= s->viewRect.left && point.x <= s->viewRect.left + 3) {
      hit = s;
      edge = 1;
    }
  }
  // On a clip under 4 pixels wide the two edge zones could not be told apart, so neither can be
  // grabbed.
  if (hit == nullptr || hit->viewRect.right - hit->viewRect.left < 4) return miss();
  *clip = hit;
  *startEdge = edge;
  const std::int32_t length = ClipSourceLengthMs(hit);
  view->drag.DropLength = length;
  const std::int16_t speed = SafeSpeed(hit);
  // The limits are where the whole source would begin and end on the timeline. A clip at 5000 with
  // playIn 1000, speed 100 and a source of 8000 ms gives 4000 and 12000.
  const std::int64_t first = hit->time - static_cast<std::int64_t>(hit->playIn) * 100 / speed;
  const std::int64_t last = first + static_cast<std::int64_t>(length) * 100 / speed;
  // The drag state holds 16-bit values, so a limit far outside the view is cut to that range
  // instead of wrapping to the other side.
  view->drag.DragLimitLeft = static_cast<std::int16_t>(std::clamp<std::int64_t>(doc->TimeToX(static_cast<LONG>(first)), -32768, 32767));
  view->drag.DragLimitRight = static_cast<std::int16_t>(std::clamp<std::int64_t>(
      doc->TimeToX(static_cast<LONG>(std::clamp<std::int64_t>(last, INT32_MIN, INT32_MAX))), -32768, 32767));
  return 1;
}

// Tests the cases in a fixed order: the range inside a clip, starting in one, ending in one, then
// covering one. The first match decides, and either out clip may be null even then.
int FindTrackOverlap(CTLEView* view, char kind, int trackNumber, std::int32_t start, std::int32_t end,
                     TimelineEvent** first, TimelineEvent** second) {
  *first = *second = nullptr;
  CTestDoc* doc = view->GetDocument();
  const TimelineEvent* head = IsTrackKind(kind) ? FindTrackHead(doc->eventList, trackNumber) : nullptr;
  // A missing track or one of another kind is reported as free, so kTrackFree does not prove that
  // the track exists.
  if (head == nullptr || head->trackType != kind) return kTrackFree;
  // During a clip move the selected clips are the ones being moved, so they do not block their own
  // new place.
  auto counts = [&](const TimelineEvent* c) { return !(view->drags.ClipMoveDrag != 0 && doc->IsClipSelected(c)); };

  TimelineEvent* p = nullptr;
  FindTrackInsertPos(doc->eventList, start, kind, trackNumber, &p);
  if (p != nullptr && p->kind == kEventClipStart && counts(p)) {
    const TimelineEvent* e = ClipEndOf(p);
    if (e != nullptr) {
      // The range must fit within the clip, with the tolerance allowed at one end only. For a clip
      // from 1000 to 5000, a range from 2000 to 4000 is inside.
      if ((p->time <= start && e->time >= end) || (p->time <= start && WithinSameTime(e->time, end)) ||
          (WithinSameTime(p->time, start) && e->time >= end)) {
        *first = p;
        *second = NextClipAfter(e);
        return kInsideClip;
      }
      // Less than the tolerance left in the clip counts as merely touching its end, not as an
      // overlap.
      if (p->time <= start && e->time > start + kSameTimeMs) {
        *first = p;
        *second = NextClipAfter(e);
        return kStartsInsideClip;
      }
    }
  }
  TimelineEvent* q = nullptr;
  FindTrackInsertPos(doc->eventList, end, kind, trackNumber, &q);
  if (q == nullptr) return kTrackFree;
  // A clip that begins inside the range, but not within the tolerance of its end, is hit. The clip
  // directly before it is returned as first.
  if (q->kind == kEventClipStart && counts(q) && q->time >= start && q->time < end - kSameTimeMs) {
    *first = ClipBefore(q);
    *second = q;
    return kEndsInsideClip;
  }
  // Goes back to the nearest clip end, stopping at the track head. Only this one clip is tested
  // for being covered, not others further back in the range.
  const TimelineEvent* f = q;
  while (f != nullptr && f->kind != kEventClipEnd && f->kind != kEventTrackHead) f = f->trackPrev;
  if (f != nullptr && f->kind == kEventClipEnd && f->trackPrev != nullptr && f->trackPrev->kind == kEventClipStart) {
    TimelineEvent* s = f->trackPrev;
    // A clip from 3000 to 4000 is covered by a range from 2000 to 6000. As above, the tolerance
    // may be used at one end but not at both.
    if (counts(s) && ((f->time <= end && (s->time >= start || WithinSameTime(s->time, start))) ||
                      (s->time >= start && WithinSameTime(f->time, end)))) {
      *first = s;
      *second = NextClipAfter(f);
      return kCoversClip;
    }
  }
  return kTrackFree;
}

// Succeeds when the range runs from one unselected clip into the next one on the same track,
// leaving room for at least a frame around the joint.
int FindAdjacentPair(CTLEView* view, char kind, int trackNumber, std::int32_t start, std::int32_t end,
                     TimelineEvent** first, TimelineEvent** second) {
  *first = *second = nullptr;
  CTestDoc* doc = view->GetDocument();
  const TimelineEvent* head = IsTrackKind(kind) ? FindTrackHead(doc->eventList, trackNumber) : nullptr;
  if (head == nullptr || head->trackType != kind) return 0;
  TimelineEvent* p = nullptr;
  TimelineEvent* q = nullptr;
  FindTrackInsertPos(doc->eventList, start, kind, trackNumber, &p);
  FindTrackInsertPos(doc->eventList, end, kind, trackNumber, &q);
  if (p == nullptr || q == nullptr || p->kind != kEventClipStart || q->kind != kEventClipStart) return 0;
  if (doc->IsClipSelected(p) || doc->IsClipSelected(q)) return 0;
  const TimelineEvent* pEnd = ClipEndOf(p);
  // The second clip must follow directly in the chain. Their times are not compared here, so a gap
  // between them is not ruled out by this test.
  if (pEnd == nullptr || pEnd->trackNext != q) return 0;
  const std::int32_t pFrame = ClipFrameLengthMs(doc, p);
  const std::int32_t qFrame = ClipFrameLengthMs(doc, q);
  // With the first clip from 0 to 4000 and frames of 33 ms, the start must lie from 33 to 3967.
  // The next test asks for a frame of the second clip on either side of its start, so a range from
  // 3500 to 4500 passes when it starts at 4000.
  if (start < p->time + pFrame || start > pEnd->time - pFrame) return 0;
  if (q->time < start + qFrame || q->time > end - qFrame) return 0;
  *first = p;
  *second = q;
  return 1;
}

namespace {

// A correction under 6 pixels wins: its pixel and time sizes, and the snapped start.
bool TakeSnap(CTLEView* view, std::int32_t d, std::int32_t start, int* pixelCorrection, std::int32_t* timeCorrection) {
  // Corrections of -5 to 5 pixels are taken, including 0. The limit is in pixels, so the time it
  // stands for grows as the timeline is zoomed out. The out values are written only on success.
  const int px = SnapPixels(view->GetDocument(), d);
  if (px <= -6 || px >= 6) return false;
  *pixelCorrection = px;
  *timeCorrection = d;
  view->drag.SnappedStart = start + d;
  view->drag.SnapApplied = 1;
  return true;
}

// The timeline times of a clip's index marks within its play range; f returns true to stop.
template <typename F>
bool ForEachMarkTime(CTestDoc* doc, const TimelineEvent* clip, std::int32_t clipStart, F f) {
  if (clip->trackType == kTrackTransition || clip->movieRange != nullptr) return false;
  int count = 0;
  const std::int32_t speed = SafeSpeed(clip);
  for (const MarkRecord* m = doc->GetClipIndexMarks(clip->fileInfo.path, clip->time, clip->trackNumber, &count);
       m != nullptr; m = m->next) {
    // Marks exactly on playIn or playOut still count.
    if (m->time < clip->playIn || m->time > clip->playOut) continue;
    // Each source time is scaled by the speed separately. With the clip at 10000, playIn 1000 and
    // speed 200, a mark at 3000 lands at 10000 + 1500 - 500 = 11000.
    if (f(clipStart + m->time * 100 / speed - clip->playIn * 100 / speed)) return true;
  }
  return false;
}

// Each unselected clip forward from `own` (starting later) and back from the position of `end`.
template <typename F>
bool ForEachOtherClip(CTestDoc* doc, const TimelineEvent* own, std::int32_t end, F f) {
  // The forward walk starts from the clip's stored place and the backward one from the dragged
  // end, so a clip lying between the two can be visited twice.
  for (const TimelineEvent* c = own->timeNext; c != nullptr; c = c->timeNext) {
    if (c->kind == kEventClipStart && !doc->IsClipSelected(c) && c->time > own->time && f(c)) return true;
  }
  TimelineEvent* from = nullptr;
  FindTimeInsertPos(doc->eventList, end, own->trackType, own->trackNumber, &from);
  for (const TimelineEvent* c = from; c != nullptr; c = c->timePrev) {
    if (c->kind == kEventClipStart && !doc->IsClipSelected(c) && f(c)) return true;
  }
  return false;
}

}  // namespace

// Rounds to the nearest pixel on either side of zero, as the cast alone would cut toward zero. At
// 100 pixels per 1000 ms, 46 ms is 4.6 and becomes 5, and -46 ms becomes -5.
int SnapPixels(const CTestDoc* doc, std::int32_t d) {
  const double px = static_cast<double>(d) * doc->unitWidth / doc->UnitLengthMs();
  return static_cast<int>(d > 0 ? px + 0.5 : px - 0.5);
}

int EdgeTimeWithinLimits(std::int32_t time, const TimelineEvent* clip, int startEdge, CTLEView* view) {
  CTestDoc* doc = view->GetDocument();
  const TimelineDrags& d = view->drags;
  const bool trim = d.TrimInDrag != 0 || d.TrimOutDrag != 0;
  const bool speedDrag = d.SpeedInDrag != 0 || d.SpeedOutDrag != 0;
  const bool limited = IsVideoClip(clip) || clip->mediaType == kMediaWav || clip->mediaType == kMediaImageSequence;
  // A length of -1 means there is no source limit; neighbours and the one frame minimum then
  // decide alone.
  std::int64_t len = -1;
  if (limited && trim) len = ClipSourceLengthMs(clip);
  // A speed drag stretches only the played part, whereas a trim may reach over the whole source.
  if (limited && speedDrag) len = clip->playOut - clip->playIn;
  if (len >= 0 && doc->timeScale <= kLastFrameScale) {
    // At these scales the length is rounded to whole ticks. With a unit of 1000 ms and 25 ticks, a
    // tick is 40 ms and a length of 1010 becomes 1000.
    const double tick = doc->UnitLengthMs() / std::max<int>(1, doc->ticksPerUnit);
    len = static_cast<std::int64_t>(static_cast<std::int64_t>(len / tick + 0.5) * tick);
  }
  const LONG x = doc->TimeToX(time);
  if (x <= TrackAreaLeft(doc) || x >= static_cast<std::int64_t>(doc->timelineWidth) - doc->scrollOffset) return 0;
  if (clip->viewRect.right - clip->viewRect.left < 4) return 0;
  const TimelineEvent* end = ClipEndOf(clip);
  if (end == nullptr) return 0;
  const std::int64_t frame = ClipFrameLengthMs(doc, clip);
  const std::int64_t speed = SafeSpeed(clip);
  std::int64_t lower = 0;
  std::int64_t upper = 0;
  if (startEdge != 0) {
    const std::int64_t previous = clip->trackPrev != nullptr ? clip->trackPrev->time : 0;
    lower = previous;
    upper = end->time - frame;
    if (len >= 0 && speedDrag) {
      // The played part may last from half to twice its source length. With 4000 ms played and the
      // end at 10000, the start may lie from 2000 to 8000.
      lower = end->time - 2 * len;
      upper = end->time - len / 2;
    } else if (len >= 0 && trim) {
      // Trimming can uncover the source back to its first moment: a start at 5000 with playIn 1000
      // and speed 100 may go back to 4000.
      lower = clip->time - static_cast<std::int64_t>(clip->playIn) * 100 / speed;
    }
    // No source limit lets the edge pass the event before it on the track.
    lower = std::max(lower, previous);
    // The present start stays allowed even where the computed bound is tighter, for example on a
    // clip shorter than one frame.
    upper = std::max<std::int64_t>(upper, clip->time);
  } else {
    // The last clip on a track is bounded by the document's duration.
    const std::int64_t next = end->trackNext != nullptr ? end->trackNext->time : doc->duration;
    lower = clip->time + frame;
    upper = next;
    if (len >= 0 && speedDrag) {
      lower = clip->time + len / 2;
      upper = clip->time + 2 * len;
    } else if (len >= 0 && trim) {
      // The rest of the source after playIn sets the end: a clip at 5000 with playIn 1000 and a
      // length of 8000 at speed 100 may reach 12000.
      upper = clip->time + (len - clip->playIn) * 100 / speed;
    }
    lower = std::min<std::int64_t>(lower, end->time);
    upper = std::min(upper, next);
  }
  return lower <= time && time <= upper ? 1 : 0;
}

// Takes the first correction that is small enough, not the smallest one, so the order of the tests
// below is the priority. Returns 1 with both corrections set, or 0 with them unchanged.
int SnapClipToEdges(CTLEView* view, int direction, int* pixelCorrection, std::int32_t* timeCorrection) {
  CTestDoc* doc = view->GetDocument();
  SelectedClip* firstEntry = doc->selection;
  if (firstEntry == nullptr || firstEntry->clip == nullptr) return 0;
  auto win = [&](std::int32_t d, std::int32_t start) { return TakeSnap(view, d, start, pixelCorrection, timeCorrection); };
  // A split clip goes back in step with its partner first.
  if (const TimelineEvent* partner = FindSplitPartner(firstEntry->clip, view)) {
    const TimelineEvent* c = firstEntry->clip;
    // Compares where the source would begin for each part. A partner at 9000 with playIn 500
    // begins at 8500; a clip dragged to 9520 with playIn 1000 begins at 8520 at speed 100, so the
    // correction is -20 and the start snaps to 9500.
    const std::int32_t d = (partner->time - partner->playIn * 100 / SafeSpeed(partner)) -
                           (firstEntry->startTime - c->playIn * 100 / SafeSpeed(c));
    if (win(d, firstEntry->startTime)) return 1;
  }
  // The partner test used the entry that was first before this sort. The loop reads doc->selection
  // afresh and follows the sorted order.
  CTestDoc::SortSelection(doc->selection, 0, direction);
  for (SelectedClip* entry = doc->selection; entry != nullptr; entry = entry->next) {
    const TimelineEvent* own = entry->clip;
    if (own == nullptr) continue;
    const std::int32_t s = entry->startTime;
    const std::int32_t e = entry->endTime;
    for (const TimelineEvent* c = own->timeNext; c != nullptr; c = c->timeNext) {
      if (c->kind != kEventClipStart || doc->IsClipSelected(c) || c->time <= own->time) continue;
      const TimelineEvent* ce = ClipEndOf(c);
      if (ce == nullptr) continue;
      // The dragged end is compared before the dragged start, and the other clip's start comes
      // first, so a clip placed just ahead of a later one closes up to it. The start s is passed
      // each time because the whole entry shifts by the correction.
      for (const auto& [other, mine] : {std::pair{c->time, e}, {ce->time, e}, {c->time, s}, {ce->time, s}}) {
        if (win(other - mine, s)) return 1;
      }
    }
    TimelineEvent* from = nullptr;
    FindTimeInsertPos(doc->eventList, e, own->trackType, own->trackNumber, &from);
    for (const TimelineEvent* c = from; c != nullptr; c = c->timePrev) {
      if (c->kind != kEventClipStart || doc->IsClipSelected(c)) continue;
      const TimelineEvent* ce = ClipEndOf(c);
      if (ce == nullptr) continue;
      // Looking back, the other clip's end is tried before its start, against the dragged end
      // first and then the dragged start.
      for (const auto& [other, mine] : {std::pair{ce->time, e}, {c->time, e}, {ce->time, s}, {c->time, s}}) {
        if (win(other - mine, s)) return 1;
      }
    }
  }
  return 0;
}

// Works like SnapClipToEdges with marks as targets. The edges of all selected clips are tried
// first; only when none snaps are the marks inside the selected clips tried.
int SnapSelectionToIndexMarks(CTLEView* view, int direction, int* pixelCorrection, std::int32_t* timeCorrection) {
  CTestDoc* doc = view->GetDocument();
  if (doc->selection == nullptr) return 0;
  auto win = [&](std::int32_t d, std::int32_t start) { return TakeSnap(view, d, start, pixelCorrection, timeCorrection); };
  CTestDoc::SortSelection(doc->selection, 0, direction);
  for (SelectedClip* entry = doc->selection; entry != nullptr; entry = entry->next) {
    if (entry->clip == nullptr) continue;
    const std::int32_t s = entry->startTime;
    const std::int32_t e = entry->endTime;
    // The timeline's own marks come before those in other clips, and for each mark the dragged end
    // is tried before the start.
    for (const IndexEntry* i = doc->timelineIndex; i != nullptr; i = i->next) {
      if (win(i->time - e, s) || win(i->time - s, s)) return 1;
    }
    const bool hit = ForEachOtherClip(doc, entry->clip, e, [&](const TimelineEvent* c) {
      return ForEachMarkTime(doc, c, c->time, [&](std::int32_t t) { return win(t - e, s) || win(t - s, s); });
    });
    if (hit) return 1;
  }
  // For an armed gallery drag the search ends here, so marks inside the dragged clip itself are
  // not used.
  if (GalleryDragSource* source = CurrentGalleryDragSource(); source != nullptr && source->IsDragArmed()) return 0;
  for (SelectedClip* entry = doc->selection; entry != nullptr; entry = entry->next) {
    const TimelineEvent* own = entry->clip;
    if (own == nullptr) continue;
    const std::int32_t s = entry->startTime;
    // The clip's marks are placed from the dragged start, so they move along with it. Each is
    // compared with the timeline's marks and then with the marks of unselected clips.
    const bool hit = ForEachMarkTime(doc, own, s, [&](std::int32_t moved) {
      for (const IndexEntry* i = doc->timelineIndex; i != nullptr; i = i->next) {
        if (win(i->time - moved, s)) return true;
      }
      return ForEachOtherClip(doc, own, entry->endTime, [&](const TimelineEvent* c) {
        // The correction is the distance between two marks, but it is applied to the clip's start,
        // which moves by the same amount.
        return ForEachMarkTime(doc, c, c->time, [&](std::int32_t t) { return win(t - moved, s); });
      });
    });
    if (hit) return 1;
  }
  return 0;
}
