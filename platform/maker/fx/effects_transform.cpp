// Transforms: the keyframed frame animation (1510), cel animation (1520) and the page effect.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/maker/fx/quad_warp.h"

namespace fx {
namespace {

// The transform values and corner moves at the current percent, from the keyframes.
struct KeyState {
  // Indices 3, 4 and 5 rest at 1 and the others at 0, so a clip with no keyframes gets an unmoved,
  // opaque frame. Index 9 is taken away from 1 to give the opacity.
  float values[10] = {0, 0, 0, 1, 1, 1, 0, 0, 0, 0};
  // Added to the quad's corners after projection; stays zero when the caller asks for no corner
  // moves.
  float corners[4][2] = {};
  int count = 0;
};

// NaN must be replaced here because std::clamp, used on these values later, lets it through.
float Finite(float v, float fallback) { return std::isfinite(v) ? v : fallback; }

// Gives each key a place in percent, sorts by place, finds the two keys around the current percent
// and blends them linearly or eased.
KeyState StateAt(const KeyframeNode* first, float percent, bool cornerMoves) {
  KeyState state;
  std::vector<const KeyframeNode*> keys;
  // The cap also ends the walk if the list loops back on itself.
  for (const KeyframeNode* k = first; k != nullptr && keys.size() < 4096; k = k->next) keys.push_back(k);
  state.count = static_cast<int>(keys.size());
  if (keys.empty()) return state;
  const float defaults[10] = {0, 0, 0, 1, 1, 1, 0, 0, 0, 0};
  std::vector<float> place(keys.size());
  bool allZero = true;
  // When no key carries a place, the keys are spread evenly in list order: five keys land at 0,
  // 25, 50, 75 and 100, a single key at 0.
  for (const KeyframeNode* k : keys) allZero = allZero && k->keyValues[0] == 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    place[i] = allZero ? (keys.size() > 1 ? 100.0f * static_cast<float>(i) / static_cast<float>(keys.size() - 1) : 0.0f)
                       : static_cast<float>(keys[i]->keyValues[0]);
  }
  // Indices are sorted, not nodes; the stable sort keeps list order for keys that share a place.
  std::vector<std::size_t> order(keys.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return place[a] < place[b]; });
  auto valueOf = [&](std::size_t k, int i) {
    const TransformRecord* t = keys[k]->transform;
    return t != nullptr ? Finite(t->transformValues[i], defaults[i]) : defaults[i];
  };
  // Both hold indices into keys, not positions in the sorted order.
  std::size_t lo = order.front(), hi = order.front();
  float t = 0.0f;
  // Before the first key and after the last one the nearest key is held, with t left at 0.
  if (percent <= place[order.front()]) {
    lo = hi = order.front();
  } else if (percent >= place[order.back()]) {
    lo = hi = order.back();
  } else {
    // The first matching pair wins. With places 0, 40 and 100, percent 70 picks the last two keys
    // and t = 30 / 60 = 0.5.
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
      if (percent >= place[order[i]] && percent <= place[order[i + 1]]) {
        lo = order[i];
        hi = order[i + 1];
        const float span = place[hi] - place[lo];
        t = span > 0.0f ? (percent - place[lo]) / span : 0.0f;
        break;
      }
    }
    // The earlier key of the pair chooses the easing. The curve keeps 0 and 1 fixed and slows near
    // both: 0.25 becomes about 0.156.
    if (keys[lo]->keyValues[1] == 1) t = t * t * (3.0f - 2.0f * t);
  }
  for (int i = 0; i < 10; ++i) state.values[i] = valueOf(lo, i) + (valueOf(hi, i) - valueOf(lo, i)) * t;
  for (int g = 0; g < 4 && cornerMoves; ++g)
    for (int j = 0; j < 2; ++j) {
      const float a = keys[lo]->pointGroups[g].pair[j], b = keys[hi]->pointGroups[g].pair[j];
      state.corners[g][j] = a + (b - a) * t;
    }
  return state;
}

// The frame's quad for a keyframe state.
Quad QuadOf(const KeyState& s, int width, int height) {
  const float W = static_cast<float>(width), H = static_cast<float>(height);
  // Keeps extreme keyframe values within a range the projection arithmetic can carry.
  auto bounded = [](float v, float limit) { return std::clamp(v, -limit, limit); };
  Quad q = ProjectFrame(width, height, bounded(s.values[3], 64.0f), bounded(s.values[4], 64.0f),
                        bounded(s.values[6], 1e6f), bounded(s.values[7], 1e6f), bounded(s.values[8], 1e6f),
                        bounded(s.values[0], 1e4f) / 100.0f * W, bounded(s.values[1], 1e4f) / 100.0f * H,
                        bounded(s.values[2], 1e4f) / 100.0f * W);
  // Corner moves come after the projection, so they are plain offsets in the quad's own
  // coordinates and are not scaled or turned with the frame.
  for (int g = 0; g < 4; ++g) {
    q.corner[g].x += bounded(s.corners[g][0], 1e5f);
    q.corner[g].y += bounded(s.corners[g][1], 1e5f);
  }
  return q;
}

// Colours are read from cx.in and coverage from cx.maskIn, so the output and mask can be cleared
// before drawing.
int VideoScreenAnimation(EffectContext& cx) {
  const KeyframeNode* first = cx.node->keyframeList;
  const KeyState state = StateAt(first, cx.percent, true);
  const int quality = first != nullptr && first->header != nullptr ? first->header->short1 : 1;
  const float opacity = std::clamp(1.0f - state.values[9], 0.0f, 1.0f);
  const Quad quad = QuadOf(state, cx.in.width, cx.in.height);
  // An unmoved frame skips resampling; only its mask needs scaling by the opacity. At opacity 0.5,
  // k is 64 and a mask value of 128 becomes 64.
  if (IsIdentityQuad(quad, cx.in.width, cx.in.height)) {
    if (cx.HasMask() && opacity < 1.0f) {
      const int k = static_cast<int>(std::lround(opacity * 128.0f));
      for (int y = 0; y < cx.in.height; ++y)
        for (int x = 0; x < cx.in.width; ++x) SetMask(cx.mask.At(x, y), (cx.maskIn.At(x, y)[0] * k + 64) / 128);
    }
    return 0;  // the output holds the input already
  }
  // The quad may leave parts of the frame bare, and those must not show the old picture.
  FillPicture(cx.out, 0);
  if (cx.HasMask()) FillPicture(cx.mask, 0);
  QuadDraw how;
  how.nearest = quality == 0;
  how.opacity = opacity;
  DrawQuad(cx.out, cx.in, quad, how, cx.HasMask() ? &cx.mask : nullptr, cx.HasMask() ? &cx.maskIn : nullptr);
  return 0;
}

int CelAnimation(EffectContext& cx) {
  std::vector<std::string> cels;
  // Entries without a path are dropped first, so the cel index below counts only usable ones.
  for (const BitmapListEntry* e = cx.node->bitmapList; e != nullptr && cels.size() < 4096; e = e->next) {
    const std::string path = PathOf(*e);
    if (!path.empty()) cels.push_back(path);
  }
  if (cels.empty()) return 0;
  const KeyframeNode* first = cx.node->keyframeList;
  const KeyframeHeader* header = first != nullptr ? first->header : nullptr;
  const float perSecond = header != nullptr && header->long1 != 0 ? static_cast<float>(std::min<std::uint32_t>(header->long1, 1000)) : cx.fps;
  // layerTime is in milliseconds: halfway through 4000 the time is 2 seconds, which at 12 cels per
  // second gives index 24.
  const double seconds = cx.percent / 100.0 * static_cast<double>(cx.layerTime) / 1000.0;
  // The clamp keeps the index from going negative and the conversion to an integer in range.
  long long index = static_cast<long long>(std::floor(std::clamp(seconds * perSecond, 0.0, 1e12)));
  const long long n = static_cast<long long>(cels.size());
  // Either the last cel is held or the list repeats: index 24 with 10 cels gives 9 or 4.
  index = header != nullptr && header->short4 == 1 ? std::min(index, n - 1) : index % n;
  const SourcePicture* cel = LoadSourcePicture(cels[static_cast<std::size_t>(index)], cx.in.width, cx.in.height, 0.0f);
  if (cel == nullptr) return 0;
  const EffectPicture pic = cel->View();
  // With the key flag, the cel's top-left colour is transparent: drawn through a mask of its own.
  std::vector<BYTE> keyMask;
  EffectPicture keyView;
  if (header != nullptr && header->short2 == 1) {
    // Shares the cel's stride so both are addressed alike, and starts fully opaque at 128.
    keyMask.assign(pic.stride * static_cast<std::size_t>(pic.height), 128);
    keyView = EffectPicture{keyMask.data(), pic.width, pic.height, pic.stride};
    const BYTE* key = pic.At(0, 0);
    for (int y = 0; y < pic.height; ++y)
      for (int x = 0; x < pic.width; ++x) {
        const BYTE* p = pic.At(x, y);
        // Only an exact match is cut out, but wherever in the cel it occurs, not just next to the
        // corner.
        if (p[0] == key[0] && p[1] == key[1] && p[2] == key[2]) SetMask(keyView.At(x, y), 0);
      }
  }
  const KeyState state = StateAt(first, cx.percent, false);  // cels have no point groups
  QuadDraw how;
  how.nearest = header != nullptr && header->short1 == 0;
  how.opacity = std::clamp(1.0f - state.values[9], 0.0f, 1.0f);
  // Drawn over the input: into a layer first, then blended by the drawn coverage.
  std::vector<BYTE> layerBytes(cx.out.stride * static_cast<std::size_t>(cx.out.height), 0);
  std::vector<BYTE> coverBytes(layerBytes.size(), 0);
  const EffectPicture layer{layerBytes.data(), cx.out.width, cx.out.height, cx.out.stride};
  const EffectPicture cover{coverBytes.data(), cx.out.width, cx.out.height, cx.out.stride};
  // The quad is built from the frame's size, not the cel's own.
  DrawQuad(layer, pic, QuadOf(state, cx.in.width, cx.in.height), how, &cover, keyView ? &keyView : nullptr);
  for (int y = 0; y < cx.out.height; ++y)
    for (int x = 0; x < cx.out.width; ++x) {
      const int k = cover.At(x, y)[0];
      if (k == 0) continue;
      BYTE* d = cx.out.At(x, y);
      const BYTE* l = layer.At(x, y);
      // Coverage runs to 128, hence the shift by 7: layer 200 over 100 at coverage 64 gives 150.
      for (int c = 0; c < 3; ++c) d[c] = static_cast<BYTE>((l[c] * k + d[c] * (128 - k)) >> 7);
    }
  return 0;
}

int PageEffect(EffectContext& cx) {
  const Params& p = *cx.params;
  const float progress = cx.percent / 100.0f;
  // At the start the output is left as it is, before the clearing below can touch it.
  if (progress <= 0.0f) return 0;
  FillPicture(cx.out, 0);
  std::vector<BYTE> coverBytes(cx.out.stride * static_cast<std::size_t>(cx.out.height), 0);
  const EffectPicture cover{coverBytes.data(), cx.out.width, cx.out.height, cx.out.stride};
  DrawPageCurl(cx.out, cx.in, p.S(1), progress, p.S(2) / 100.0f * static_cast<float>(cx.in.width), p.S(3) == 1, p.L(0), &cover);
  if (cx.HasMask()) {
    // The page's coverage multiplies the incoming mask, rounded: 64 with 64 gives 32.
    for (int y = 0; y < cx.out.height; ++y)
      for (int x = 0; x < cx.out.width; ++x) SetMask(cx.mask.At(x, y), (cx.maskIn.At(x, y)[0] * cover.At(x, y)[0] + 64) / 128);
  }
  return 0;
}

}  // namespace

// Returns null for a code that is not handled here, so the caller must test the result before
// calling it.
EffectFn TransformEffect(int code) {
  switch (code) {
    case 1510: return VideoScreenAnimation;
    case 1520: return CelAnimation;
    case 4001: return PageEffect;
    default: return nullptr;
  }
}

}  // namespace fx
