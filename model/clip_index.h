// The clip index: numbered, annotated marks at times inside one clip. A clip's marks hang from a
// MarkerRecord that belongs to the clip's source file, start time and track, so they follow the
// clip when it moves. The document keeps the records in a singly linked list (DocumentIndexes).
//
// Texts (the mark's number and note) live in text blocks of their own (model/text_block.h); an
// empty text is stored as none (0). The records come from the ordinary allocator. Every operation
// that can run out of memory returns 0 and leaves its lists as they were.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win/win_types.h"

// A mark of a clip index; marks are kept in creation order.
struct MarkRecord {
  HGLOBAL number = 0;  // text block of the mark's number, or 0
  HGLOBAL note = 0;    // text block of the note, or 0
  std::int32_t time = 0;  // ms
  MarkRecord* next = nullptr;
  MarkRecord* prev = nullptr;
};

// The clip index of one clip.
struct MarkerRecord {
  std::string path;         // full path of the clip's source file
  std::int32_t start = 0;   // the clip's start time in ms
  std::int8_t track = 0;    // the clip's track number
  MarkRecord* marks = nullptr;
  MarkerRecord* next = nullptr;
};

// A record matches a clip when the paths are equal, the start times differ by at most this many
// ms, and the tracks are equal.
constexpr std::int32_t kClipIndexStartWindow = 33;

bool MarkerMatches(const MarkerRecord& record, std::string_view path, std::int32_t start, std::int8_t track);
// The first record of the list that matches, or nullptr.
MarkerRecord* FindMarkerRecord(MarkerRecord* list, std::string_view path, std::int32_t start, std::int8_t track);

// A new unlinked mark with copies of the texts; nullptr when memory runs out.
MarkRecord* NewMark(std::string_view number, std::int32_t time, std::string_view note);
// The number of marks from first on.
int CountMarks(const MarkRecord* first);
// Frees every mark from first on, with its texts.
void FreeMarkList(MarkRecord* first);
// Frees the marks of list and sets it to a deep copy of source: 1, or 0 (list unchanged) when
// memory runs out.
int CopyMarkList(const MarkRecord* source, MarkRecord*& list);
// Unlinks a mark of list (which receives the successor when the mark is its first) and frees it.
void RemoveMark(MarkRecord*& list, MarkRecord* mark);

// Frees every record of a clip index with its marks and sets the list empty.
void FreeClipIndexList(MarkerRecord*& list);
// Frees the records of list and sets it to a deep copy of source: 1, or 0 (list unchanged) when
// memory runs out.
int CopyClipIndexList(const MarkerRecord* source, MarkerRecord*& list);
// True when mark is one of the marks of the list's records.
bool ClipIndexHoldsMark(const MarkerRecord* list, const MarkRecord* mark);
