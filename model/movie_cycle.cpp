// The test that an intermediate movie does not contain itself: a depth-first walk from a clip's
// movie through the clips on video tracks inside its range, which reports a cycle when a movie
// is met again on the current path.
#include <cstring>

#include "model/movie_ranges.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "platform/win/message_box.h"

namespace {

bool SameName(const char* a, const char* b) { return std::strncmp(a, b, kMovieRangeNameBytes) == 0; }

// The spans share more than one instant.
bool Overlaps(LONG aStart, LONG aEnd, LONG bStart, LONG bEnd) { return aStart < bEnd && bStart < aEnd; }

}  // namespace

void CTestDoc::FreeCyclePath() {
  FreeMovieRangeList(&cyclePath);
  cyclePathEnd = nullptr;
}

int CTestDoc::check_cycle(TimelineEvent* clip) {
  bool reported = false;
  return CheckCycle(clip, &reported);
}

int CTestDoc::CheckCycle(TimelineEvent* clip, bool* reported) {
  if (clip == nullptr || clip->movieRange == nullptr) return 0;
  const char* name = clip->movieRange->name;
  const IntermediateMovieRange* range = movieRanges;
  while (range != nullptr && !SameName(range->name, name)) range = range->next;
  if (range == nullptr) {
    if (!*reported) AfxMessageBox("wrong in check_cycle()");
    *reported = true;
    return 0;
  }
  for (const IntermediateMovieRange* node = cyclePath; node != nullptr; node = node->next) {
    if (SameName(node->name, name)) return 1;
  }
  // Without memory for the path the answer cannot be trusted: count it as a cycle, which
  // refuses the edit.
  IntermediateMovieRange* node = NewMovieRange(0, 0, nullptr);
  if (node == nullptr) return 1;
  std::memcpy(node->name, name, kMovieRangeNameBytes);
  node->name[kMovieRangeNameBytes - 1] = 0;
  IntermediateMovieRange* previousEnd = cyclePathEnd;
  if (cyclePathEnd != nullptr) {
    cyclePathEnd->next = node;
  } else {
    cyclePath = node;
  }
  cyclePathEnd = node;

  for (TimelineEvent* head = eventList; head != nullptr; head = head->timeNext) {
    if (head->kind != kEventTrackHead || head->trackType != kTrackVideo) continue;
    for (TimelineEvent* d = head->trackNext; d != nullptr && d->kind == kEventClipStart;) {
      TimelineEvent* end = d->trackNext;
      if (end == nullptr) break;
      if (d->movieRange != nullptr && Overlaps(d->time, end->time, range->start, range->end) &&
          CheckCycle(d, reported) != 0) {
        return 1;
      }
      d = end->trackNext;
    }
  }
  // No cycle through this movie: it leaves the path.
  if (previousEnd != nullptr) {
    previousEnd->next = nullptr;
  } else {
    cyclePath = nullptr;
  }
  cyclePathEnd = previousEnd;
  FreeMovieRange(node);
  return 0;
}

int CTestDoc::HasIntermediateMovieCycle() {
  bool reported = false;
  for (TimelineEvent* e = eventList; e != nullptr; e = e->timeNext) {
    if (e->kind != kEventClipStart || e->movieRange == nullptr) continue;
    FreeCyclePath();
    const int cycle = CheckCycle(e, &reported);
    FreeCyclePath();
    if (cycle != 0) return 1;
  }
  return 0;
}
