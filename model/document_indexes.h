// The clip index and the timeline index of a timeline document, with their undo copies and the
// selected mark and entry. The document holds one of these (its fields are the document's own:
// clipIndex, clipIndexUndo, currentMark, timelineIndex, timelineIndexUndo, currentIndexEntry).
//
// currentMark and currentIndexEntry never point to a freed record or into an undo list: every
// operation that frees records or exchanges lists clears them when their record is gone from the
// live list.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/clip_index.h"
#include "model/timeline_index.h"

struct TimelineEvent;

class DocumentIndexes {
 public:
  DocumentIndexes() = default;
  ~DocumentIndexes();
  DocumentIndexes(const DocumentIndexes&) = delete;
  DocumentIndexes& operator=(const DocumentIndexes&) = delete;

  // The first clip index record of the clip, or nullptr.
  MarkerRecord* FindMarkerRecord(std::string_view path, std::int32_t start, std::int8_t track);
  // Appends a mark to the clip's record, creating the record (at the end of clipIndex) when the
  // clip has none. 1, or 0 when memory runs out (nothing changes).
  int AddClipIndexMark(std::string_view path, std::int32_t start, std::int8_t track, std::string_view number,
                       std::int32_t time, std::string_view note);
  // Removes and frees the clip's mark at exactly that time; the record stays, also without marks.
  // 1 when a mark was removed, 0 when there was none.
  int DeleteClipIndexMark(std::string_view path, std::int32_t start, std::int8_t track, std::int32_t time);
  // The first mark of the clip's record and, in count, the number of its marks; nullptr and 0 when
  // the clip has none. When two records match, the first one counts.
  MarkRecord* GetClipIndexMarks(std::string_view path, std::int32_t start, std::int8_t track, int* count);
  // Gives the record of a moved clip (matched by path, old start and old track) its new start and
  // track. 1 when the clip had a record, else 0.
  int MoveClipIndexRecord(std::string_view path, std::int32_t oldStart, std::int8_t oldTrack, std::int32_t newStart,
                          std::int8_t newTrack);
  // The same for a clip start event, whose source file gives the path.
  int MoveClipIndexRecord(const TimelineEvent* clip, std::int32_t oldStart, std::int8_t oldTrack,
                          std::int32_t newStart, std::int8_t newTrack);
  // Frees target and fills it with a deep copy of source. 1, or 0 when memory runs out (target
  // unchanged).
  int CopyClipIndexList(const MarkerRecord* source, MarkerRecord*& target);
  // Exchanges the contents of a and b (clipIndex and clipIndexUndo for Undo).
  void SwapClipIndexLists(MarkerRecord*& a, MarkerRecord*& b);
  // Unlinks and frees one mark of a mark list.
  void RemoveMark(MarkRecord*& list, MarkRecord* mark);

  // Inserts a new entry sorted by time (after the entries of an equal time). 1, or 0 when memory
  // runs out (nothing changes).
  int AddTimelineIndexEntry(std::int32_t time, std::string_view number, std::string_view note);
  // Removes and frees the first entry at exactly that time. 1 when an entry was removed.
  int DeleteTimelineIndexEntry(std::int32_t time);
  // Removes and frees one entry of timelineIndex (the ruler's selected entry); 1, or 0 when it is
  // not an entry of timelineIndex.
  int DeleteTimelineIndexEntry(IndexEntry* entry);
  int CopyTimelineIndexList(const IndexEntry* source, IndexEntry*& target);
  void SwapTimelineIndexLists(IndexEntry*& a, IndexEntry*& b);

  // Frees all four lists and clears the selection (the document's DeleteContents).
  void FreeIndexLists();

  MarkerRecord* clipIndex = nullptr;
  MarkerRecord* clipIndexUndo = nullptr;
  MarkRecord* currentMark = nullptr;
  IndexEntry* timelineIndex = nullptr;
  IndexEntry* timelineIndexUndo = nullptr;
  IndexEntry* currentIndexEntry = nullptr;
};
