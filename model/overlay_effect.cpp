/*
 * Searches an effect chain for the overlay ids, stopping at the first match.
 */
#include "model/overlay_effect.h"

int HasOverlayEffect(const FilterNode* chain) {
  for (const FilterNode* node = chain; node != nullptr; node = node->next) {
    for (const std::int16_t id : kOverlayEffectIds) {
      if (node->id == id) return 1;
    }
  }
  return 0;
}
