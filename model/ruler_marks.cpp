// The intermediate-movie ranges and snapshots of the bars above the ruler: hit zones, drag
// limits, overlaps and the sorted range list.
#include <algorithm>

#include "model/movie_ranges.h"
#include "model/test_doc.h"

namespace {

// The largest SHORT, since the drag limits go out as SHORT; marks further right are treated as
// standing here.
constexpr LONG kMaxMarkX = 32767;
constexpr LONG kDefaultDragRight = 2000;

// Saturates instead of wrapping, so that a limit of 40000 becomes 32767 and not a negative x.
SHORT ToShort(LONG v) { return static_cast<SHORT>(std::clamp<LONG>(v, -32768, 32767)); }

}  // namespace

int CTestDoc::HitIntermediateMovieStart(int x, IntermediateMovieRange** out) {
  for (IntermediateMovieRange* r = movieRanges; r != nullptr; r = r->next) {
    // The zone reaches from the start into the range: a start drawn at x 100 is hit from 100 to
    // 105. The first match in list order wins.
    const LONG s = TimeToX(r->start);
    if (s <= x && x <= s + 5) {
      currentRange = r;
      if (out != nullptr) *out = r;
      return 1;
    }
  }
  return 0;
}

int CTestDoc::HitIntermediateMovieEnd(int x, IntermediateMovieRange** out) {
  for (IntermediateMovieRange* r = movieRanges; r != nullptr; r = r->next) {
    const LONG e = TimeToX(r->end);
    // An end drawn at x 200 is hit from 196 to 201, mostly on the inner side of the range.
    if (e - 4 <= x && x <= e + 1) {
      currentRange = r;
      if (out != nullptr) *out = r;
      return 1;
    }
  }
  return 0;
}

int CTestDoc::HitIntermediateMovieInside(int x, IntermediateMovieRange** out) {
  for (IntermediateMovieRange* r = movieRanges; r != nullptr; r = r->next) {
    // Both bounds are exclusive: a range drawn from 100 to 200 is hit from 106 to 194, and one
    // narrower than 12 pixels has no inside.
    if (TimeToX(r->start) + 5 < x && x < TimeToX(r->end) - 5) {
      currentRange = r;
      if (out != nullptr) *out = r;
      return 1;
    }
  }
  return 0;
}

void CTestDoc::InsertIntermediateMovieRange(IntermediateMovieRange* range) {
  // Walking the links rather than the nodes lets the head and a middle position share one path.
  IntermediateMovieRange** link = &movieRanges;
  // Before the first range that starts later; an equal start goes after.
  while (*link != nullptr && (*link)->start <= range->start) link = &(*link)->next;
  range->next = *link;
  *link = range;
}

void CTestDoc::DeleteIntermediateMovieRange(IntermediateMovieRange* range) {
  IntermediateMovieRange** link = &movieRanges;
  while (*link != nullptr && *link != range) link = &(*link)->next;
  // A range that is not in the list is neither unlinked nor freed.
  if (*link == nullptr) return;
  *link = range->next;
  // Cleared before the block is freed, or the current range would point to freed memory.
  if (currentRange == range) currentRange = nullptr;
  FreeMovieRange(range);
}

int CTestDoc::IntermediateMovieOverlaps(LONG start, LONG end) const {
  for (const IntermediateMovieRange* r = movieRanges; r != nullptr; r = r->next) {
    // The current range is left out, so that its new times are not tested against its old ones.
    if (r == currentRange) continue;
    // Touching ends do not overlap: beside a range of 1000 to 3000, 3000 to 4000 passes and 2999
    // to 4000 does not.
    if ((r->start < start && start < r->end) || (r->start < end && end < r->end) ||
        (r->start >= start && end >= r->end) || (start >= r->start && r->end >= end)) {
      return 1;
    }
  }
  return 0;
}

void CTestDoc::GetRangeStartDragLimits(SHORT* minX, SHORT* maxX) const {
  const LONG trackLeft = margin + headerWidth;
  LONG lo = trackLeft + 1;
  LONG hi = trackLeft + 1;
  if (currentRange != nullptr) {
    for (const IntermediateMovieRange* r = movieRanges; r != nullptr && r != currentRange; r = r->next) {
      // The list has no back links, so the predecessor is found by walking; the start stays one
      // pixel right of its end.
      if (r->next == currentRange) lo = std::min(TimeToX(r->end), kMaxMarkX) + 1;
    }
    hi = std::min(TimeToX(currentRange->end), kMaxMarkX);
  }
  *minX = ToShort(lo);
  *maxX = ToShort(hi);
}

void CTestDoc::GetRangeEndDragLimits(SHORT* minX, SHORT* maxX, int viewWidth) const {
  LONG lo = margin + headerWidth;
  LONG hi = std::max<LONG>(kDefaultDragRight, viewWidth);
  if (currentRange != nullptr) {
    lo = std::min(TimeToX(currentRange->start), kMaxMarkX);
    if (currentRange->next != nullptr) hi = std::min(TimeToX(currentRange->next->start), kMaxMarkX);
  }
  // The timeline's right edge in view pixels also bounds the drag, whichever limit was chosen
  // above.
  hi = std::min(hi, timelineWidth - scrollOffset);
  *minX = ToShort(lo);
  *maxX = ToShort(hi);
}

int CTestDoc::HitSnapshotMark(int x, SnapshotRecord** out) {
  for (SnapshotRecord* s = snapshots; s != nullptr; s = s->next) {
    const LONG m = TimeToX(s->time);
    if (m - 4 <= x && x <= m + 1) {
      currentSnapshot = s;
      if (out != nullptr) *out = s;
      return 1;
    }
  }
  return 0;
}

void CTestDoc::GetSnapshotDragLimits(SHORT* minX, SHORT* maxX, int viewWidth) const {
  LONG lo = margin + headerWidth;
  LONG hi = std::max<LONG>(kDefaultDragRight, viewWidth);
  if (currentSnapshot != nullptr) {
    for (const SnapshotRecord* s = snapshots; s != nullptr && s != currentSnapshot; s = s->next) {
      // The neighbours in list order bound the drag, and their own positions are still allowed.
      if (s->next == currentSnapshot) lo = std::min(TimeToX(s->time), kMaxMarkX);
    }
    if (currentSnapshot->next != nullptr) hi = std::min(TimeToX(currentSnapshot->next->time), kMaxMarkX);
  }
  hi = std::min(hi, timelineWidth - scrollOffset);
  *minX = ToShort(lo);
  *maxX = ToShort(hi);
}
