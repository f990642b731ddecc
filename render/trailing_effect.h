// Trailing effects: a masked layer leaves a fading copy of its earlier frames behind. The trail
// lives in the track's cache node, so it carries from frame to frame of a compile.
#pragma once

#include "platform/win/win_types.h"

struct SourceFileNode;

// Trail styles of the trailing effect's record.
constexpr short kTrailOff = 0;
constexpr short kTrailSmooth = 2;  // fade, the trail picture smoothed each frame
constexpr short kTrailHue = 3;     // fade, the trail picture's hue shifted each frame

// Fades the trail mask by the node's decay (a decay of 1 removes the trail at once, 10 halves it,
// 100 and above keep it) and, for styles 2 and 3, filters the trail picture through the effect
// engine. 0 when there is no trail picture, else 1.
int FadeTrail(BYTE* trailImage, BYTE* trailMask, SourceFileNode* node);
// "Over" compositing of a layer's 8-bit mask (a) onto a trail mask (b), both of the layer mask's
// size: combined = a + b (1 - a) and the layer's weight a / combined (1 where nothing covers),
// both in 0..128, written into the rows of the two 8-bit masks given (headers left alone).
void CombineTrailMasks(const BYTE* layerMask, const BYTE* trailMask, BYTE* combined, BYTE* weights);
// Lays the layer over the node's faded trail ("over" compositing of the two masks); the combined
// picture and mask become the new trail and the layer's picture and mask. Nothing happens without
// a mask, without an active trailing effect on the node or when memory runs out. The trail is
// made anew (black and transparent) when its size is not the layer's. `flag` is not used.
void ApplyTrailingEffect(BYTE* layer, BYTE* mask, int flag, SourceFileNode* node);
