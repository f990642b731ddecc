/*
 * Lets a masked layer leave a fading trail that is kept in its track's cache node. For each frame
 * ApplyTrailingEffect fades the stored trail, works out the combined mask and the layer's weights,
 * blends the layer over the trail, and stores the result both as the new trail and as the layer.
 * Since each frame builds on the trail left by the one before, frames have to come in order.
 */
#include "render/trailing_effect.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/rgb_dib.h"
#include "model/app_state.h"
#include "model/effect_records.h"
#include "platform/maker/fx/effects.h"
#include "render/layer_blend.h"
#include "render/render_pictures.h"
#include "render/source_cache.h"

namespace {

constexpr std::int16_t kEffectSmoothen = 1304;
constexpr std::int16_t kEffectHueSaturation = 3100;

std::size_t MaskStride(const BYTE* mask) { return DibStride(DibWidth(mask), 8); }

// Filters the trail picture through one effect of the engine.
void FilterTrail(BYTE* trailImage, const SourceFileNode* node) {
  const std::size_t bytes = Dib24Bytes(DibWidth(trailImage), DibHeight(trailImage));
  // The engine's target starts as a copy of the trail and is copied back afterwards, so source and
  // target never share memory during the call.
  BYTE* copy = CopyToPicture(trailImage, bytes);
  if (copy == nullptr) return;
  FilterNode temp;
  InitFilterNode(&temp);
  temp.paramList = new FilterParam;
  InitFilterParam(temp.paramList);
  temp.paramList->extra = new FilterParamExtra;
  InitFilterParamExtra(temp.paramList->extra);
  std::int16_t* values = temp.paramList->shortValues;
  values[0] = 1;
  if (node->trailStyle == kTrailSmooth) {
    temp.id = kEffectSmoothen;
    values[2] = node->trailAmount;
  } else {
    temp.id = kEffectHueSaturation;
    values[2] = 0;
    // Scales an amount in percent to degrees of a half turn: 50 gives 90. The clamp keeps large
    // amounts within 16 bits, so 20000 gives 32767 instead of 36000.
    values[3] = static_cast<std::int16_t>(std::clamp(node->trailAmount * 180 / 100, -32768, 32767));
  }
  EFFECTSHELL(App().makeMovie.ACompressionType, temp.id, 0.0f, trailImage, nullptr, copy, nullptr, nullptr, &temp,
              0.0f, 0, nullptr, nullptr);
  std::memcpy(trailImage, copy, bytes);
  FreeFilterNodeContents(&temp);
  FreePicture(copy);
}

}  // namespace

int FadeTrail(BYTE* trailImage, BYTE* trailMask, SourceFileNode* node) {
  if (trailImage == nullptr || node == nullptr) return 0;
  // The logarithm below needs a positive number, so the node's own decay is raised to 1, which
  // gives factor 0.
  if (node->trailDecay < 1) node->trailDecay = 1;
  const double k = 0.5 * std::log10(static_cast<double>(node->trailDecay));
  BYTE table[256] = {};
  // A decay above 100 would raise the mask; such a trail is kept as it is.
  for (int i = 0; i <= 128; ++i) table[i] = static_cast<BYTE>(std::min(static_cast<int>(k * i), 128));
  if (node->trailStyle == kTrailSmooth || node->trailStyle == kTrailHue) FilterTrail(trailImage, node);
  if (trailMask == nullptr) return 1;
  const int width = DibWidth(trailImage);
  const int height = DibHeight(trailImage);
  const std::size_t stride = MaskStride(trailMask);
  BYTE* rows = trailMask + kMaskHeaderBytes;
  for (int y = 0; y < std::min(height, DibHeight(trailMask)); ++y) {
    BYTE* row = rows + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < std::min(width, DibWidth(trailMask)); ++x) row[x] = table[row[x]];
  }
  return 1;
}

void CombineTrailMasks(const BYTE* layerMask, const BYTE* trailMask, BYTE* combined, BYTE* weights) {
  const int width = DibWidth(layerMask);
  const int height = DibHeight(layerMask);
  const std::size_t stride = MaskStride(layerMask);
  const BYTE* layerRows = layerMask + kMaskHeaderBytes;
  const BYTE* trailRows = trailMask + kMaskHeaderBytes;
  for (int y = 0; y < height; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      const double a = layerRows[row + x] * (1.0 / 128);
      const double b = trailRows[row + x] * (1.0 / 128);
      const double c = a + b * (1.0 - a);
      const double cc = std::min(c, 1.0);
      // Where neither mask covers, the weight is set to 1 to avoid dividing by zero. With both
      // masks at 64, c is 0.5 + 0.5 * 0.5 = 0.75, stored as 96, and the weight is 0.5 / 0.75,
      // stored as 85.
      const double w = cc == 0.0 ? 1.0 : std::min(1.0, a / cc);
      combined[kMaskHeaderBytes + row + x] = static_cast<BYTE>(cc * 128);
      weights[kMaskHeaderBytes + row + x] = static_cast<BYTE>(w * 128);
    }
  }
}

void ApplyTrailingEffect(BYTE* layer, BYTE* mask, int /*flag*/, SourceFileNode* node) {
  if (layer == nullptr || mask == nullptr || node == nullptr || node->trailOn == 0) return;
  const int width = DibWidth(layer);
  const int height = DibHeight(layer);
  if (DibWidth(mask) != width || DibHeight(mask) != height) return;
  if (!EnsureTrailBuffers(node, width, height)) return;
  // Both work masks are made before the trail is touched, so running out of memory leaves the
  // trail unfaded.
  BYTE* combined = NewMask8(width, height);
  BYTE* weights = NewMask8(width, height);
  if (combined == nullptr || weights == nullptr) {
    FreePicture(combined);
    FreePicture(weights);
    return;
  }
  // Fading comes before combining, so the current layer enters the trail at full strength and only
  // older frames fade.
  FadeTrail(node->trailImage, node->trailMask, node);

  CombineTrailMasks(mask, node->trailMask, combined, weights);
  const std::size_t stride = MaskStride(mask);
  // The blend leaves its result in the trail picture, which is then copied to the layer.
  BlendWithMask(layer, node->trailImage, weights);
  std::memcpy(layer, node->trailImage, Dib24Bytes(width, height));
  // Only the rows are copied, as CombineTrailMasks fills no headers; the trail mask keeps its own.
  std::memcpy(node->trailMask + kMaskHeaderBytes, combined + kMaskHeaderBytes, stride * height);
  std::memcpy(mask, node->trailMask, Mask8Bytes(width, height));
  FreePicture(combined);
  FreePicture(weights);
}
