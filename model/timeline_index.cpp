/*
 * Keeps a doubly linked list of entries in ascending time, each owning two text blocks. The caller
 * holds the head pointer, which the changing functions take by reference because the first entry
 * may change. Entries are made by newEntry and released by freeEntry, so an entry and its texts
 * live and die together.
 */
#include "model/model_alloc.h"
#include "model/timeline_index.h"

#include <new>
#include <string>

#include "model/double_links.h"
#include "model/text_block.h"

namespace {

void freeEntry(IndexEntry* entry) {
  FreeTextBlock(entry->number);
  FreeTextBlock(entry->note);
  delete entry;
}

// A new unlinked entry; nullptr when memory runs out.
IndexEntry* newEntry(std::int32_t time, std::string_view number, std::string_view note) {
  auto* entry = ModelNew<IndexEntry>();
  if (entry == nullptr) return nullptr;
  entry->time = time;
  entry->number = MakeTextBlock(number);
  entry->note = MakeTextBlock(note);
  // MakeTextBlock also returns 0 for an empty text, so 0 is a failure only when there was text to
  // store.
  if ((entry->number == 0 && !number.empty()) || (entry->note == 0 && !note.empty())) {
    freeEntry(entry);
    return nullptr;
  }
  return entry;
}

}  // namespace

IndexEntry* InsertIndexEntry(IndexEntry*& list, std::int32_t time, std::string_view number, std::string_view note) {
  IndexEntry* entry = newEntry(time, number, note);
  if (entry == nullptr) return nullptr;
  IndexEntry* before = nullptr;  // the entry the new one goes after
  // Equal times are passed over, so a second entry at 20 in 10, 20, 30 lands just before 30.
  for (IndexEntry* e = list; e != nullptr && e->time <= time; e = e->next) before = e;
  entry->prev = before;
  entry->next = before != nullptr ? before->next : list;
  if (entry->next != nullptr) entry->next->prev = entry;
  (before != nullptr ? before->next : list) = entry;
  return entry;
}

IndexEntry* FindIndexEntry(IndexEntry* list, std::int32_t time) {
  for (IndexEntry* e = list; e != nullptr; e = e->next) {
    if (e->time == time) return e;
  }
  return nullptr;
}

void RemoveIndexEntry(IndexEntry*& list, IndexEntry* entry) {
  if (entry == nullptr) return;
  UnlinkDoubleNode(list, entry);
  freeEntry(entry);
}

void FreeTimelineIndexList(IndexEntry*& list) {
  while (list != nullptr) {
    IndexEntry* next = list->next;
    freeEntry(list);
    list = next;
  }
}

int CopyTimelineIndexList(const IndexEntry* source, IndexEntry*& list) {
  IndexEntry* first = nullptr;
  IndexEntry* last = nullptr;
  for (const IndexEntry* e = source; e != nullptr; e = e->next) {
    IndexEntry* copy = newEntry(e->time, TextBlockString(e->number), TextBlockString(e->note));
    if (copy == nullptr) {
      FreeTimelineIndexList(first);
      return 0;
    }
    AppendDoubleNode(first, last, copy);
  }
  // The old list goes only after the copy is complete: running out of memory leaves it untouched.
  FreeTimelineIndexList(list);
  list = first;
  return 1;
}

bool TimelineIndexHolds(const IndexEntry* list, const IndexEntry* entry) {
  if (entry == nullptr) return false;
  for (const IndexEntry* e = list; e != nullptr; e = e->next) {
    // Compares addresses without reading through entry, so it need not point to a living entry.
    if (e == entry) return true;
  }
  return false;
}
