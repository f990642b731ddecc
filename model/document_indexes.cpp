/*
 * Owns the clip index and the timeline index of a document, each with an undo list, and the
 * current selection in each. The list work is done by free functions; the methods here add the
 * rule that currentMark and currentIndexEntry must not outlive what they point to. Each method
 * that frees or replaces list contents therefore clears the affected selection. Callers should
 * change these lists through this class, or a selection may be left dangling.
 */
#include "model/model_alloc.h"
#include "model/document_indexes.h"

#include <new>
#include <utility>

#include "model/double_links.h"
#include "model/timeline_event.h"

DocumentIndexes::~DocumentIndexes() { FreeIndexLists(); }

MarkerRecord* DocumentIndexes::FindMarkerRecord(std::string_view path, std::int32_t start, std::int8_t track) {
  return ::FindMarkerRecord(clipIndex, path, start, track);
}

int DocumentIndexes::AddClipIndexMark(std::string_view path, std::int32_t start, std::int8_t track,
                                      std::string_view number, std::int32_t time, std::string_view note) {
  // The mark is made before the lookup, so a failure here leaves the index untouched.
  MarkRecord* mark = NewMark(number, time, note);
  if (mark == nullptr) return 0;
  if (MarkerRecord* record = FindMarkerRecord(path, start, track)) {
    // Stays null for a record whose marks were all deleted, since such a record remains in the
    // list; the new mark then becomes its first.
    MarkRecord* last = record->marks;
    while (last != nullptr && last->next != nullptr) last = last->next;
    AppendDoubleNode(record->marks, last, mark);
    return 1;
  }
  auto* record = ModelNew<MarkerRecord>();
  if (record == nullptr) {
    // The mark isn't linked anywhere yet, so this frees just that one.
    FreeMarkList(mark);
    return 0;
  }
  record->path = path;
  record->start = start;
  record->track = track;
  record->marks = mark;
  // Walking the links rather than the records makes an empty list work the same way, with
  // clipIndex itself as the link to fill.
  MarkerRecord** tail = &clipIndex;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = record;
  return 1;
}

int DocumentIndexes::DeleteClipIndexMark(std::string_view path, std::int32_t start, std::int8_t track,
                                         std::int32_t time) {
  MarkerRecord* record = FindMarkerRecord(path, start, track);
  if (record == nullptr) return 0;
  // The mark's time must be equal, unlike the record's start, which may differ within the window.
  // Of several marks at one time, the first goes.
  MarkRecord* mark = record->marks;
  while (mark != nullptr && mark->time != time) mark = mark->next;
  if (mark == nullptr) return 0;
  if (currentMark == mark) currentMark = nullptr;
  ::RemoveMark(record->marks, mark);
  return 1;
}

MarkRecord* DocumentIndexes::GetClipIndexMarks(std::string_view path, std::int32_t start, std::int8_t track,
                                               int* count) {
  const MarkerRecord* record = FindMarkerRecord(path, start, track);
  MarkRecord* first = record != nullptr ? record->marks : nullptr;
  // Without a matching record the count is set to 0 and the result is nullptr. The returned marks
  // still belong to the record.
  if (count != nullptr) *count = CountMarks(first);
  return first;
}

int DocumentIndexes::MoveClipIndexRecord(std::string_view path, std::int32_t oldStart, std::int8_t oldTrack,
                                         std::int32_t newStart, std::int8_t newTrack) {
  // Moves only the first matching record. Its marks keep their times, and no check is made for
  // another record already at the new place.
  MarkerRecord* record = FindMarkerRecord(path, oldStart, oldTrack);
  if (record == nullptr) return 0;
  record->start = newStart;
  record->track = newTrack;
  return 1;
}

int DocumentIndexes::MoveClipIndexRecord(const TimelineEvent* clip, std::int32_t oldStart, std::int8_t oldTrack,
                                         std::int32_t newStart, std::int8_t newTrack) {
  if (clip == nullptr) return 0;
  return MoveClipIndexRecord(clip->fileInfo.path, oldStart, oldTrack, newStart, newTrack);
}

int DocumentIndexes::CopyClipIndexList(const MarkerRecord* source, MarkerRecord*& target) {
  // Must be asked before copying, which frees the target's marks; afterwards a new mark might even
  // sit at the old address. On failure the target is unchanged, so the selection stays.
  const bool selected = ClipIndexHoldsMark(target, currentMark);
  if (!::CopyClipIndexList(source, target)) return 0;
  if (selected) currentMark = nullptr;
  return 1;
}

void DocumentIndexes::SwapClipIndexLists(MarkerRecord*& a, MarkerRecord*& b) {
  std::swap(a, b);
  // Swapping frees nothing, so the selected mark still exists but may now be in the undo list. The
  // selection is kept only if clipIndex holds it, whichever two lists were swapped.
  if (!ClipIndexHoldsMark(clipIndex, currentMark)) currentMark = nullptr;
}

void DocumentIndexes::RemoveMark(MarkRecord*& list, MarkRecord* mark) {
  // Compared while the mark still exists; the call below frees it.
  if (mark != nullptr && mark == currentMark) currentMark = nullptr;
  ::RemoveMark(list, mark);
}

int DocumentIndexes::AddTimelineIndexEntry(std::int32_t time, std::string_view number, std::string_view note) {
  return InsertIndexEntry(timelineIndex, time, number, note) != nullptr ? 1 : 0;
}

int DocumentIndexes::DeleteTimelineIndexEntry(std::int32_t time) {
  IndexEntry* entry = FindIndexEntry(timelineIndex, time);
  if (entry == nullptr) return 0;
  // The entry found by time goes through the overload below, which also takes care of the
  // selection.
  return DeleteTimelineIndexEntry(entry);
}

int DocumentIndexes::DeleteTimelineIndexEntry(IndexEntry* entry) {
  // An entry that isn't in the timeline index is refused before anything is unlinked or freed.
  if (!TimelineIndexHolds(timelineIndex, entry)) return 0;
  if (currentIndexEntry == entry) currentIndexEntry = nullptr;
  RemoveIndexEntry(timelineIndex, entry);
  return 1;
}

int DocumentIndexes::CopyTimelineIndexList(const IndexEntry* source, IndexEntry*& target) {
  // Checked ahead of the copy for the same reason as in CopyClipIndexList: the target's old
  // entries are about to go.
  const bool selected = TimelineIndexHolds(target, currentIndexEntry);
  if (!::CopyTimelineIndexList(source, target)) return 0;
  if (selected) currentIndexEntry = nullptr;
  return 1;
}

void DocumentIndexes::SwapTimelineIndexLists(IndexEntry*& a, IndexEntry*& b) {
  std::swap(a, b);
  // An entry that went to the other list can't stay selected, because deletion only accepts
  // entries of timelineIndex.
  if (!TimelineIndexHolds(timelineIndex, currentIndexEntry)) currentIndexEntry = nullptr;
}

void DocumentIndexes::FreeIndexLists() {
  // Both selections are dropped first, as they may point into the lists freed below.
  currentMark = nullptr;
  currentIndexEntry = nullptr;
  FreeClipIndexList(clipIndex);
  FreeClipIndexList(clipIndexUndo);
  FreeTimelineIndexList(timelineIndex);
  FreeTimelineIndexList(timelineIndexUndo);
}
