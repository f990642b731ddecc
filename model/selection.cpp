// The document's selection chain.
#include <utility>

#include "model/selected_clip.h"
#include "model/test_doc.h"

void CTestDoc::ClearSelection() {
  FreeSelectionList(selection);
  selection = nullptr;
  selectedCount = 0;
}

// On a miss *out is left as it was, so callers preset it or go by the result.
int CTestDoc::FindSelectedClip(const TimelineEvent* clip, SelectedClip** out) const {
  for (SelectedClip* e = selection; e != nullptr; e = e->next) {
    if (e->clip == clip) {
      *out = e;
      return 1;
    }
  }
  return 0;
}

bool CTestDoc::IsClipSelected(const TimelineEvent* clip) const {
  SelectedClip* entry = nullptr;
  return FindSelectedClip(clip, &entry) != 0;
}

void CTestDoc::AddSelectedClip(SelectedClip* entry) {
  // The entry becomes the new tail; whatever was linked behind it is dropped from the chain.
  entry->next = nullptr;
  if (selection == nullptr) {
    selection = entry;
    return;
  }
  SelectedClip* last = selection;
  while (last->next != nullptr) last = last->next;
  last->next = entry;
}

int CTestDoc::RemoveSelectedClip(SelectedClip* entry) {
  SelectedClip** link = &selection;
  while (*link != nullptr && *link != entry) link = &(*link)->next;
  if (*link == nullptr) return 0;  // not in the chain: left to its owner
  *link = entry->next;
  FreeSelectedClip(entry);
  // Only an emptied chain resets the count; otherwise the caller adjusts it.
  if (selection == nullptr) selectedCount = 0;
  return 1;
}

void CTestDoc::SortSelection(SelectedClip* first, WORD /*unused*/, int direction) {
  if (first == nullptr || first->next == nullptr) return;
  // Starts of 3000, 1000, 2000 become 1000, 2000, 3000 for direction -1, and 3000, 2000, 1000 for
  // direction 1.
  const bool ascending = direction < 0;
  for (SelectedClip* a = first; a != nullptr; a = a->next) {
    for (SelectedClip* b = a->next; b != nullptr; b = b->next) {
      if (ascending ? b->startTime < a->startTime : b->startTime > a->startTime) {
        // The handle must not be swapped, as it names the block the entry lives in. A pointer to
        // an entry held across the sort may describe another clip afterwards.
        std::swap(a->startTime, b->startTime);
        std::swap(a->endTime, b->endTime);
        std::swap(a->rect, b->rect);
        std::swap(a->clip, b->clip);
      }
    }
  }
}
