/*
 * Estimates what rendering one timeline time costs, in bytes of frame buffers and in nested
 * renders of intermediate movies. Both walks ask GetActiveClips for the layers at that time, go
 * through them from the node after the list head, and free the list again. A source with an empty
 * name stands for an intermediate movie, so the walk calls itself at that source's clip time until
 * kMaxRenderDepth stops it. Source bytes add up across layers, while of the effect bytes the
 * largest layer's figure counts. Cache nodes are looked up and handed down, but neither result
 * depends on them.
 */
#include "render/render_memory.h"

#include <algorithm>
#include <limits>

#include "imaging/rgb_dib.h"
#include "model/media_types.h"
#include "platform/win/paths.h"
#include "render/active_clips.h"
#include "render/source_cache.h"

namespace {

using Bytes = std::uint64_t;

// The estimate's layers are taken at this size, which makes no title files and reads no pictures.
constexpr int kProbeWidth = 160;
constexpr int kProbeHeight = 120;

// Holds the sum at the 64-bit maximum, so a huge estimate can't wrap to a small one. The test uses
// max - b because a + b itself would wrap.
Bytes Add(Bytes a, Bytes b) { return a > std::numeric_limits<Bytes>::max() - b ? std::numeric_limits<Bytes>::max() : a + b; }
Bytes Times(Bytes a, Bytes n) {
  return n != 0 && a > std::numeric_limits<Bytes>::max() / n ? std::numeric_limits<Bytes>::max() : a * n;
}

// The pixel bytes of one 24-bit picture.
Bytes PictureBytes(int width, int height) {
  // Negative sides count as 0, and both factors are widened first so that the product is 64-bit.
  // 160 x 120 gives rows of 480 bytes and 57600 bytes in total.
  return static_cast<Bytes>(DibStride(std::max(width, 0), 24)) * static_cast<Bytes>(std::max(height, 0));
}

bool NotStarred(const char* path) { return path[0] != '*'; }

Bytes RenderMemory(std::int32_t time, TimelineEvent* listHead, std::int32_t sourceTime, int width, int height,
                   std::int16_t isPreview, std::int16_t doubleSize, SourceFileNode* cache, int depth);

// One source of a layer: a file picture, nothing, or a nested render of an intermediate movie.
Bytes SourceMemory(const std::string& name, bool filled, std::int32_t clipTime, TimelineEvent* listHead, int width,
                   int height, std::int16_t isPreview, SourceFileNode* node, int depth) {
  const Bytes s = PictureBytes(width, height);
  if (!filled) return 0;
  if (!name.empty()) {
    const std::string ext = PathExtension(name);
    return IsVideoFile(ext) || IsImageFile(ext) ? 2 * s : 0;
  }
  // At the depth limit the source's own picture still counts, but the walk goes no deeper; this
  // ends the recursion even if intermediate movies contain each other.
  if (depth >= kMaxRenderDepth) return s;
  // The size arrives already doubled where that applies, so the nested render runs with double
  // size 0; passing the flag on would double it again.
  return Add(s, RenderMemory(clipTime, listHead, clipTime, width, height, isPreview, 0, node, depth + 1));
}

Bytes LayerMemory(TimelineEvent* listHead, const RenderLayer* layer, int width, int height, std::int16_t isPreview,
                  std::int16_t doubleSize, SourceFileNode* node, int depth) {
  if (doubleSize != 0) {
    width *= 2;
    height *= 2;
  }
  if (layer->kind == kLayerVideo) {
    return SourceMemory(layer->name, true, layer->clipTime, listHead, width, height, isPreview, node, depth);
  }
  if (layer->kind != kLayerTransition) return 0;
  Bytes sum = 0;
  for (int slot = 0; slot < 2; ++slot) {
    sum = Add(sum, SourceMemory(layer->sourceName[slot], layer->sourceFound[slot], layer->sourceClipTime[slot],
                                listHead, width, height, isPreview, node, depth));
  }
  return sum;
}

// Adds the sources of the layers to the largest effect figure of one layer. For a single 160 x 120
// video layer with a video file's name (s = 57600), one 1510 effect and no alpha, sources are 2 *
// s = 115200, effects 3 * s = 172800, and the result is 288000.
Bytes RenderMemory(std::int32_t time, TimelineEvent* listHead, std::int32_t sourceTime, int width, int height,
                   std::int16_t isPreview, std::int16_t doubleSize, SourceFileNode* cache, int depth) {
  const int w = doubleSize != 0 ? 2 * width : width;
  const int h = doubleSize != 0 ? 2 * height : height;
  const Bytes s = PictureBytes(w, h);
  RenderLayer* head = GetActiveClips(time, sourceTime, listHead, isPreview, doubleSize, kProbeWidth, kProbeHeight);
  Bytes sources = 0;
  Bytes largest = 0;
  for (const RenderLayer* layer = head->next; layer != nullptr; layer = layer->next) {
    SourceFileNode* node = FindSourceNode(cache, layer->track);
    sources = Add(sources, LayerMemory(listHead, layer, width, height, isPreview, doubleSize, node, depth));
    Bytes effects = 0;
    auto count = [&](const FilterNode* list, float percent, float fps, std::int32_t clipTime) {
      if (list == nullptr) return;
      std::int16_t trail = 0;
      effects = Add(effects, EffectListMemory(list->id, percent, list, fps, clipTime, w, h, &trail));
      // Trailing pictures go to the sources so that they add up over the layers; counted in
      // effects they could vanish behind a layer with a larger figure.
      if (trail != 0) sources = Add(sources, 2 * s);
    };
    if (layer->kind == kLayerVideo) {
      count(layer->effects, layer->positionPercent, layer->fps, layer->clipTime);
    } else if (layer->kind == kLayerTransition) {
      // The effects of both sources and of the transition itself add up to one figure for the
      // layer.
      for (int slot = 0; slot < 2; ++slot) {
        count(layer->sourceEffects[slot], layer->sourcePosition[slot], layer->sourceFps[slot],
              layer->sourceClipTime[slot]);
      }
      count(layer->effects, layer->transitionPercent, layer->fps, layer->clipTime);
    }
    largest = std::max(largest, effects);
  }
  FreeActiveClips(head);
  return Add(largest, sources);
}

int RenderCount(std::int32_t time, TimelineEvent* listHead, std::int32_t sourceTime, std::int16_t isPreview,
                std::int16_t doubleSize, SourceFileNode* cache, int depth);

int LayerCount(TimelineEvent* listHead, const RenderLayer* layer, std::int16_t isPreview, SourceFileNode* node,
               int depth) {
  // Counts the nested render behind one source plus those inside it. A missing source, a named
  // file and a source at the depth limit give 0, although SourceMemory still counts a picture at
  // that limit.
  auto one = [&](const std::string& name, bool filled, std::int32_t clipTime) -> std::int64_t {
    if (!filled || !name.empty() || depth >= kMaxRenderDepth) return 0;
    return 1 + static_cast<std::int64_t>(RenderCount(clipTime, listHead, clipTime, isPreview, 0, node, depth + 1));
  };
  std::int64_t count = 0;
  if (layer->kind == kLayerVideo) {
    count = one(layer->name, true, layer->clipTime);
  } else if (layer->kind == kLayerTransition) {
    count = one(layer->sourceName[0], layer->sourceFound[0], layer->sourceClipTime[0]) +
            one(layer->sourceName[1], layer->sourceFound[1], layer->sourceClipTime[1]);
  }
  return static_cast<int>(std::min<std::int64_t>(count, std::numeric_limits<int>::max()));
}

int RenderCount(std::int32_t time, TimelineEvent* listHead, std::int32_t sourceTime, std::int16_t isPreview,
                std::int16_t doubleSize, SourceFileNode* cache, int depth) {
  RenderLayer* head = GetActiveClips(time, sourceTime, listHead, isPreview, doubleSize, kProbeWidth, kProbeHeight);
  std::int64_t count = 0;
  for (const RenderLayer* layer = head->next; layer != nullptr; layer = layer->next) {
    count += LayerCount(listHead, layer, isPreview, FindSourceNode(cache, layer->track), depth);
    count = std::min<std::int64_t>(count, std::numeric_limits<int>::max());
  }
  FreeActiveClips(head);
  return static_cast<int>(count);
}

}  // namespace

DWORD GetRenderMemory(std::int32_t time, TimelineEvent* listHead, std::int32_t sourceTime, int width, int height,
                      std::int16_t isPreview, std::int16_t doubleSize, SourceFileNode* cache) {
  const Bytes total = RenderMemory(time, listHead, sourceTime, width, height, isPreview, doubleSize, cache, 0);
  // A total above 4294967295 bytes is reported as 4294967295; a plain cast would keep the low 32
  // bits and make it look small.
  return static_cast<DWORD>(std::min<Bytes>(total, std::numeric_limits<DWORD>::max()));
}

std::uint64_t LayerSourceMemory(TimelineEvent* listHead, const RenderLayer* layer, int width, int height,
                                std::int16_t isPreview, std::int16_t doubleSize, SourceFileNode* node) {
  return LayerMemory(listHead, layer, width, height, isPreview, doubleSize, node, 0);
}

std::uint64_t EffectListMemory(std::int16_t /*firstCode*/, float /*percent*/, const FilterNode* list, float /*fps*/,
                               std::int32_t /*time*/, int width, int height, std::int16_t* trailFlag) {
  const Bytes s = PictureBytes(width, height);
  bool mask = false;
  // The mask is looked for over the whole list first, because its 2 * s is added to each effect's
  // own figure. The result is that base plus the largest u: effects 1520 and 1510 give max(2 * s,
  // 3 * s) = 3 * s without a mask and 2 * s + 3 * s = 5 * s with one.
  for (const FilterNode* node = list; node != nullptr; node = node->next) mask = mask || EffectMakesAlpha(node);
  const Bytes a = mask ? 2 * s : 0;
  Bytes result = a;
  for (const FilterNode* node = list; node != nullptr; node = node->next) {
    const FilterParam* first = node->paramList;
    Bytes u = 0;
    switch (node->id) {
      case 1500:
        if (first != nullptr && first->shortValues[7] >= 2 && first->shortValues[7] <= 4 && NotStarred(first->path1)) {
          u = s;
        }
        break;
      case 1510: u = 3 * s; break;
      case 1520: u = 2 * s; break;
      case 1552: u = s; break;
      case 1600: u = mask ? 3 * s : 2 * s; break;
      case 1900: u = 100000; break;
      case 1930:
      case 1940: u = 256000; break;
      case 3160:
      case 3161: u = 40000; break;
      case 3170:
      case 3172:
      case 3175:
        if (first != nullptr && NotStarred(first->path1)) u = s;
        break;
      case 3173:
        if (first != nullptr) u = (NotStarred(first->path1) ? s : 0) + (NotStarred(first->path2) ? s : 0);
        break;
      case 4001: u = Times(Add(s, 130000), 2); break;
      case 4020: u = 60000; break;
      case kEffectTrailing:
        // The flag is set but not cleared here, so the caller has to start it at 0.
        if (trailFlag != nullptr) *trailFlag = 1;
        break;
      default:
        if (node->id < 1000) {
          const std::int16_t kind = first != nullptr ? first->shortValues[9] : 0;
          // Ids below 1000 share this rule: 912 with kind 3 gives 2 * s + s = 3 * s. Without a
          // parameter record kind is 0 and the id alone decides.
          u = kind == 1 || kind == 2 ? s : kind == 3 ? 2 * s : 0;
          if (node->id >= 911 && node->id <= 913) u = Add(u, s);
          if ((node->id >= 930 && node->id <= 932) || (node->id >= 935 && node->id <= 939)) u = Add(u, 2 * s);
        }
        break;
    }
    result = std::max(result, Add(a, u));
  }
  return result;
}

int NestedRenderCount(std::int32_t time, TimelineEvent* listHead, std::int32_t sourceTime, std::int16_t isPreview,
                      std::int16_t doubleSize, SourceFileNode* cache) {
  return RenderCount(time, listHead, sourceTime, isPreview, doubleSize, cache, 0);
}

int NestedLayerCount(TimelineEvent* listHead, const RenderLayer* layer, std::int16_t isPreview, SourceFileNode* node) {
  return LayerCount(listHead, layer, isPreview, node, 0);
}
