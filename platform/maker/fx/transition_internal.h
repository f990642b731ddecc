// What the transition shapes share.
#pragma once

#include "platform/maker/fx/fx_internal.h"
#include "platform/maker/fx/transitions.h"

namespace fx {

// A transition node's values at the current percent.
struct TransitionValues {
  int columns = 4;
  int rows = 4;
  int quality = 0;   // 0 preview: moving pictures sampled nearest
  int border = 0;    // pixels
  int softness = 0;  // pixels
  float centreX = 50.0f;  // percent of the width and height
  float centreY = 50.0f;
  COLORREF borderColour = 0x00FF00FF;
};

struct TransitionJob {
  EffectPicture a;
  EffectPicture b;
  EffectPicture out;
  float p = 0.0f;  // 0 < p < 1
  TransitionValues values;
  const FilterNode* node = nullptr;
};

// Moves (shifted, scaled or turned pictures): false when the id is no move.
bool DrawMove(int id, const TransitionJob& job);
// 3-D shapes: false when the id is none.
bool Draw3D(int id, const TransitionJob& job);

// out = (w x b + (128 - w) x a) >> 7 per byte, w in 0..128; 0 gives a, 128 gives b.
inline void BlendWeight(BYTE* out, const BYTE* a, const BYTE* b, int w) {
  if (w <= 0) {
    out[0] = a[0]; out[1] = a[1]; out[2] = a[2];
  } else if (w >= 128) {
    out[0] = b[0]; out[1] = b[1]; out[2] = b[2];
  } else {
    for (int i = 0; i < 3; ++i) out[i] = static_cast<BYTE>((w * b[i] + (128 - w) * a[i]) >> 7);
  }
}

}  // namespace fx
