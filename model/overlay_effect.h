// The overlay-effect test of an effect chain: a clip whose chain holds one of these effects draws
// over the tracks below it and may not be moved from a track above 3 onto tracks 1 to 3.
#pragma once

#include "platform/maker/effect_records.h"

// Effects that draw over the layers below: video screen animation, transparency assignment,
// gradient wizard, page effect and the trailing effect.
constexpr std::int16_t kOverlayEffectIds[] = {kEffectVideoScreenAnimation, 1500, 4020, 4001, kEffectTrailing};

// 1 when any node of the chain (null: an empty chain) has one of kOverlayEffectIds, else 0.
int HasOverlayEffect(const FilterNode* chain);
