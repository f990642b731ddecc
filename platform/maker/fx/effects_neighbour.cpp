// Neighbourhood effects: one convolution core with repeated edges, a path sampler (motion, spin,
// zoom), a cell walker and a height-map shader.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/maker/fx/fx_internal.h"

namespace fx {
namespace {

// The pixel at display (x, y), edges repeated.
inline const BYTE* Edge(const EffectPicture& p, int x, int y) {
  return p.At(std::clamp(x, 0, p.width - 1), std::clamp(y, 0, p.height - 1));
}

// Sum of the 3 x 3 neighbourhood per channel (blue, green, red).
inline void Sum3x3(const EffectPicture& p, int x, int y, int sum[3]) {
  sum[0] = sum[1] = sum[2] = 0;
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) {
      const BYTE* q = Edge(p, x + dx, y + dy);
      sum[0] += q[0];
      sum[1] += q[1];
      sum[2] += q[2];
    }
  }
}

template <typename Fn>
void EachPixel(EffectContext& cx, Fn fn) {
  ForRows(cx.in.height, [&](int first, int end) {
    for (int y = first; y < end; ++y) {
      for (int x = 0; x < cx.in.width; ++x) fn(x, y, cx.in.At(x, y), cx.out.At(x, y));
    }
  }, cx.in.width * 9LL);
}

int Smoothen(EffectContext& cx) {
  const int k = cx.params->S(2);
  if (k == 0) return 0;
  EachPixel(cx, [&](int x, int y, const BYTE* s, BYTE* d) {
    int sum[3];
    Sum3x3(cx.in, x, y, sum);
    for (int c = 0; c < 3; ++c) {
      const int diff9 = sum[c] - 9 * s[c];  // 9 x (mean - value)
      const int delta = diff9 >= 0 ? (diff9 * k + 450) / 900 : -((-diff9 * k + 450) / 900);
      d[c] = ClampByte(s[c] + delta);
    }
  });
  return 0;
}

}  // namespace

EffectFn NeighbourhoodEffect(int code) {
  switch (code) {
    case 1304: return Smoothen;
    default: return nullptr;
  }
}

}  // namespace fx
