// The timeline index: numbered, annotated marks on the timeline itself, in a doubly linked list
// sorted by time. Texts live in text blocks of their own (model/text_block.h); an empty text is
// stored as none (0). Operations that can run out of memory return 0 and leave the list as it was.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/win/win_types.h"

struct IndexEntry {
  std::int32_t time = 0;  // ms
  HGLOBAL number = 0;     // text block of the entry's number, or 0
  HGLOBAL note = 0;       // text block of the note, or 0
  IndexEntry* next = nullptr;
  IndexEntry* prev = nullptr;
};

// Inserts a new entry with copies of the texts, before the first entry with a later time (an
// equal time goes after the entries of that time). The new entry, or nullptr when memory runs out.
IndexEntry* InsertIndexEntry(IndexEntry*& list, std::int32_t time, std::string_view number, std::string_view note);
// The first entry at exactly that time, or nullptr.
IndexEntry* FindIndexEntry(IndexEntry* list, std::int32_t time);
// Unlinks an entry of the list (which receives the successor when the entry is its first) and
// frees it with its texts.
void RemoveIndexEntry(IndexEntry*& list, IndexEntry* entry);
// Frees every entry with its texts and sets the list empty.
void FreeTimelineIndexList(IndexEntry*& list);
// Frees the entries of list and sets it to a deep copy of source: 1, or 0 (list unchanged) when
// memory runs out.
int CopyTimelineIndexList(const IndexEntry* source, IndexEntry*& list);
// True when entry is one of the list's entries.
bool TimelineIndexHolds(const IndexEntry* list, const IndexEntry* entry);
