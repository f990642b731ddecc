/*
 * Creates, copies and frees the timeline's range, snapshot and storyboard records. Ranges and
 * snapshots live in global memory blocks that stay locked, so callers keep plain pointers and the
 * handle is looked up again on release. A note is a separate block owned by its record and freed
 * with it. The list functions free a whole chain and clear the caller's head pointer.
 */
#include "model/movie_ranges.h"

#include <cstring>
#include <new>

#include "model/text_block.h"
#include "platform/win/global_memory.h"

namespace {

template <typename T>
T* NewLockedRecord() {
  const HGLOBAL h = GlobalAlloc(GHND, sizeof(T));
  if (h == 0) return nullptr;
  void* p = GlobalLock(h);
  if (p == nullptr) {
    GlobalFree(h);
    return nullptr;
  }
  // Constructing in place gives the fields their declared defaults, so T must not need more than
  // the block's size.
  return new (p) T;
}

void FreeLockedRecord(void* p) {
  // The record does not store its handle, so it is recovered from the address, which must be the
  // one GlobalLock returned.
  const HGLOBAL h = GlobalHandle(p);
  GlobalUnlock(h);
  GlobalFree(h);
}

}  // namespace

IntermediateMovieRange* NewMovieRange(std::int32_t start, std::int32_t end, const char* name) {
  auto* range = NewLockedRecord<IntermediateMovieRange>();
  if (range == nullptr) return nullptr;
  range->start = start;
  range->end = end;
  // Copies at most 127 characters; the last byte keeps its zero, so a longer name is cut but still
  // terminated.
  if (name != nullptr) std::strncpy(range->name, name, kMovieRangeNameBytes - 1);
  return range;
}

IntermediateMovieRange* CopyMovieRange(const IntermediateMovieRange* source) {
  auto* range = NewLockedRecord<IntermediateMovieRange>();
  if (range == nullptr) return nullptr;
  *range = *source;
  // The assignment also copied the link and the note handle. The copy must not lead into the
  // source's list, nor share a note that both records would free.
  range->next = nullptr;
  range->note = DuplicateTextHandle(source->note);
  return range;
}

void FreeMovieRange(IntermediateMovieRange* range) {
  if (range == nullptr) return;
  if (range->note != 0) GlobalFree(range->note);
  FreeLockedRecord(range);
}

SnapshotRecord* NewSnapshot(std::int32_t time) {
  auto* snapshot = NewLockedRecord<SnapshotRecord>();
  if (snapshot != nullptr) snapshot->time = time;
  return snapshot;
}

void FreeSnapshot(SnapshotRecord* snapshot) {
  if (snapshot == nullptr) return;
  if (snapshot->note != 0) GlobalFree(snapshot->note);
  FreeLockedRecord(snapshot);
}

void FreeMovieRangeList(IntermediateMovieRange** first) {
  for (IntermediateMovieRange* r = *first; r != nullptr;) {
    // Read before the record is freed, since the link lies inside its block.
    IntermediateMovieRange* next = r->next;
    FreeMovieRange(r);
    r = next;
  }
  *first = nullptr;
}

void FreeSnapshotList(SnapshotRecord** first) {
  for (SnapshotRecord* s = *first; s != nullptr;) {
    SnapshotRecord* next = s->next;
    FreeSnapshot(s);
    s = next;
  }
  *first = nullptr;
}

void FreeStoryboardTimes(StoryboardTime** first) {
  for (StoryboardTime* t = *first; t != nullptr;) {
    StoryboardTime* next = t->next;
    // These records come from ordinary allocation, not global memory; the clip they point to is
    // left alone.
    delete t;
    t = next;
  }
  *first = nullptr;
}
