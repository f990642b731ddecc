/*
 * Makes and frees selection entries, each placed in a locked global block that records its own
 * handle.
 */
#include "model/selected_clip.h"

#include <new>

#include "model/timeline_event.h"
#include "platform/win/global_memory.h"

SelectedClip* NewSelectedClip(TimelineEvent* clip) {
  const HGLOBAL h = GlobalAlloc(GHND, sizeof(SelectedClip));
  if (h == 0) return nullptr;
  void* p = GlobalLock(h);
  if (p == nullptr) {
    GlobalFree(h);
    return nullptr;
  }
  auto* entry = new (p) SelectedClip;
  entry->handle = h;
  entry->clip = clip;
  entry->markState = 1;
  if (clip != nullptr) {
    entry->startTime = clip->time;
    // The first clip end further along the track closes this clip; without one endTime stays 0.
    for (const TimelineEvent* e = clip->trackNext; e != nullptr; e = e->trackNext) {
      if (e->kind == kEventClipEnd) {
        entry->endTime = e->time;
        break;
      }
    }
  }
  return entry;
}

void FreeSelectedClip(SelectedClip* entry) {
  if (entry == nullptr) return;
  // The handle is stored inside the block, so it is copied out before the block is unlocked and
  // freed.
  const HGLOBAL h = entry->handle;
  GlobalUnlock(h);
  GlobalFree(h);
}

void FreeSelectionList(SelectedClip* first) {
  for (SelectedClip* e = first; e != nullptr;) {
    // The link is read first because the entry holding it is freed next.
    SelectedClip* next = e->next;
    FreeSelectedClip(e);
    e = next;
  }
}
