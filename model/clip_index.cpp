/*
 * Builds, searches, copies and frees the clip index, a list of records that each own a list of
 * marks with their texts. Copies are completed on the side before the target list is freed, so
 * running out of memory leaves the target as it was. Selection is not handled here: a caller that
 * remembers a mark must drop it before the mark is freed.
 */
#include "model/model_alloc.h"
#include "model/clip_index.h"

#include <cstdlib>
#include <new>

#include "model/double_links.h"
#include "model/text_block.h"

namespace {

// A text block for a text that may be empty: false when a non-empty text found no memory.
bool textCopy(std::string_view text, HGLOBAL& block) {
  block = MakeTextBlock(text);
  return block != 0 || text.empty();
}

// Doesn't touch the neighbours' links, so the mark must be unlinked already or its whole list must
// be going away.
void freeMark(MarkRecord* mark) {
  FreeTextBlock(mark->number);
  FreeTextBlock(mark->note);
  delete mark;
}

// A deep copy of a mark list; nullptr with ok false when memory runs out.
MarkRecord* copyMarks(const MarkRecord* source, bool& ok) {
  ok = true;
  MarkRecord* first = nullptr;
  MarkRecord* last = nullptr;
  for (const MarkRecord* m = source; m != nullptr; m = m->next) {
    MarkRecord* copy = NewMark(TextBlockString(m->number), m->time, TextBlockString(m->note));
    if (copy == nullptr) {
      FreeMarkList(first);
      ok = false;
      return nullptr;
    }
    AppendDoubleNode(first, last, copy);
  }
  return first;
}

}  // namespace

bool MarkerMatches(const MarkerRecord& record, std::string_view path, std::int32_t start, std::int8_t track) {
  // The subtraction is done in 64 bits because two distant 32-bit starts could overflow. A record
  // at 1000 ms matches starts from 967 to 1033.
  const std::int64_t difference = static_cast<std::int64_t>(record.start) - start;
  return record.path == path && std::llabs(difference) <= kClipIndexStartWindow && record.track == track;
}

MarkerRecord* FindMarkerRecord(MarkerRecord* list, std::string_view path, std::int32_t start, std::int8_t track) {
  for (MarkerRecord* r = list; r != nullptr; r = r->next) {
    // The first match wins, not the closest: with records at 1000 and 1020 in that order, a search
    // for 1020 returns the one at 1000.
    if (MarkerMatches(*r, path, start, track)) return r;
  }
  return nullptr;
}

MarkRecord* NewMark(std::string_view number, std::int32_t time, std::string_view note) {
  auto* mark = ModelNew<MarkRecord>();
  if (mark == nullptr) return nullptr;
  mark->time = time;
  // If the note fails, the number's block already belongs to the mark and is released with it.
  if (!textCopy(number, mark->number) || !textCopy(note, mark->note)) {
    freeMark(mark);
    return nullptr;
  }
  return mark;
}

int CountMarks(const MarkRecord* first) {
  int count = 0;
  for (const MarkRecord* m = first; m != nullptr; m = m->next) ++count;
  return count;
}

void FreeMarkList(MarkRecord* first) {
  while (first != nullptr) {
    MarkRecord* next = first->next;
    freeMark(first);
    first = next;
  }
}

int CopyMarkList(const MarkRecord* source, MarkRecord*& list) {
  bool ok = false;
  MarkRecord* copy = copyMarks(source, ok);
  // A null copy is also the right result for an empty source, so only ok tells failure apart.
  if (!ok) return 0;
  // Freeing after copying also lets source and list be the same list.
  FreeMarkList(list);
  list = copy;
  return 1;
}

void RemoveMark(MarkRecord*& list, MarkRecord* mark) {
  if (mark == nullptr) return;
  UnlinkDoubleNode(list, mark);
  freeMark(mark);
}

void FreeClipIndexList(MarkerRecord*& list) {
  while (list != nullptr) {
    MarkerRecord* next = list->next;
    FreeMarkList(list->marks);
    delete list;
    list = next;
  }
}

int CopyClipIndexList(const MarkerRecord* source, MarkerRecord*& list) {
  MarkerRecord* first = nullptr;
  // Points at the link to fill next, so the first record needs no special case.
  MarkerRecord** tail = &first;
  for (const MarkerRecord* r = source; r != nullptr; r = r->next) {
    auto* copy = ModelNew<MarkerRecord>();
    bool ok = copy != nullptr;
    if (ok) {
      copy->path = r->path;
      copy->start = r->start;
      copy->track = r->track;
      // The record is linked even if copying its marks failed, so that the cleanup below frees it
      // along with the earlier ones.
      copy->marks = copyMarks(r->marks, ok);
      *tail = copy;
      tail = &copy->next;
    }
    if (!ok) {
      FreeClipIndexList(first);
      return 0;
    }
  }
  FreeClipIndexList(list);
  list = first;
  return 1;
}

bool ClipIndexHoldsMark(const MarkerRecord* list, const MarkRecord* mark) {
  if (mark == nullptr) return false;
  for (const MarkerRecord* r = list; r != nullptr; r = r->next) {
    for (const MarkRecord* m = r->marks; m != nullptr; m = m->next) {
      // Compares addresses only; mark itself is never dereferenced.
      if (m == mark) return true;
    }
  }
  return false;
}
