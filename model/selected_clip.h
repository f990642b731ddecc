// One entry of a timeline document's selection chain: a selected clip with its times and its
// rectangle on the view cached, so that a group of clips can be dragged and repainted without
// walking the event list. Each entry lives in its own zero-filled movable block that stays
// locked while it exists and is freed through its own handle.
#pragma once

#include <cstdint>

#include "platform/maker/media_headers.h"
#include "platform/win/win_types.h"

struct TimelineEvent;

struct SelectedClip {
  std::int32_t startTime = 0;  // the clip start's time when the entry was made or refreshed
  std::int32_t endTime = 0;    // its clip end's time then
  SmallRect rect;              // view pixels, the bottom extended over the track's sub-rows
  TimelineEvent* clip = nullptr;  // the clip start
  SelectedClip* next = nullptr;
  HGLOBAL handle = 0;          // the entry's own block
  // 1 when made; 0 once its frame is erased; -1 while a selection is dragged.
  std::int16_t markState = 0;
};

// A new unlinked entry for the clip (times from the clip and its clip end, mark state 1, the
// rectangle left to the caller); nullptr when memory runs out.
SelectedClip* NewSelectedClip(TimelineEvent* clip);
// Unlocks and frees the entry's own block; nullptr is allowed.
void FreeSelectedClip(SelectedClip* entry);
// Frees every entry of a chain.
void FreeSelectionList(SelectedClip* first);
