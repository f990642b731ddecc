/*
 * Draws one track's clip into the caller's picture by the same path a full frame takes:
 * GetActiveClips supplies the layers at startMs, GetDIB reads the source, and EFFECTSHELL runs the
 * effects. The layer is picked by track; clip itself is only checked for null. The caller's effect
 * list stays unchanged because the filtering works on a duplicate, and everything allocated here
 * is freed before returning.
 */
#include "render/clip_preview.h"

#include <cstring>

#include "model/effect_records.h"
#include "platform/maker/fx/effects.h"
#include "render/active_clips.h"
#include "render/effect_list_edit.h"
#include "render/render_pictures.h"
#include "render/source_frames.h"

int GLOBALOUTPUTFX(std::int32_t startMs, void* picture, TimelineEvent* eventList, int width, int height,
                   std::int16_t track, TimelineEvent* clip, const FilterNode* list, std::int32_t /*reserved*/) {
  if (picture == nullptr || width <= 0 || height <= 0) return -1;
  WritePackedDibHeader(picture, width, height);
  EffectPicture out = PictureOfDib(picture);
  std::memset(out.bits, 0, out.stride * static_cast<std::size_t>(height));
  if (clip == nullptr || eventList == nullptr) return -1;
  RenderLayer* head = GetActiveClips(startMs, startMs, eventList, 1, 0, static_cast<std::int16_t>(width),
                                     static_cast<std::int16_t>(height));
  // The list starts with a head node that holds no layer. If the track has no layer at startMs,
  // the search ends on null and the result stays -1 over a black picture.
  const RenderLayer* layer = head->next;
  while (layer != nullptr && layer->track != track) layer = layer->next;
  BYTE* pictures[2] = {};
  int result = -1;
  if (layer != nullptr && GetDIB("", eventList, layer, width, height, pictures, 1, 0, 0, 0, nullptr) != 0 &&
      pictures[0] != nullptr) {
    // Transitions and the trailing effect are not previewed.
    FilterNode* effects = DuplicateFilterNodes(list);
    // link points at the pointer leading to the current node, so dropping the first node updates
    // effects itself without a special case.
    FilterNode** link = &effects;
    while (*link != nullptr) {
      if ((*link)->id < 1000 || (*link)->id == kEffectTrailing) {
        FilterNode* drop = *link;
        *link = drop->next;
        // Cut off first, so that freeing the dropped node cannot reach the nodes that stay.
        drop->next = nullptr;
        FreeFilterList(drop);
      } else {
        link = &(*link)->next;
      }
    }
    if (effects != nullptr) {
      EFFECTSHELL(0, effects->id, 0.0f, pictures[0], nullptr, picture, nullptr, nullptr, effects, layer->fps,
                  layer->clipTime, nullptr, nullptr);
    } else {
      std::memcpy(picture, pictures[0], PackedDibBytes(width, height));
    }
    FreeFilterList(effects);
    result = 0;
  }
  FreePicture(pictures[0]);
  FreePicture(pictures[1]);
  FreeActiveClips(head);
  return result;
}
