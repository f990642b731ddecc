// The estimate a compile makes before it starts: how many bytes of frame buffers rendering one
// time of the timeline needs, and how many nested intermediate-movie renders one time needs.
#pragma once

#include <cstdint>

#include "platform/maker/effect_records.h"
#include "platform/win/win_types.h"

struct RenderLayer;
struct SourceFileNode;
struct TimelineEvent;

// Intermediate movies nest at most this deep in one render; deeper ones are left out.
constexpr int kMaxRenderDepth = 32;

// Bytes the frame buffers of rendering `time` need at `width` x `height` (doubled in both
// directions in double-size mode), held at the 32-bit maximum.
DWORD GetRenderMemory(std::int32_t time, TimelineEvent* listHead, std::int32_t sourceTime, int width, int height,
                      std::int16_t isPreview, std::int16_t doubleSize, SourceFileNode* cache);
// Bytes for the source pictures of one layer (nested renders of intermediate movies included).
std::uint64_t LayerSourceMemory(TimelineEvent* listHead, const RenderLayer* layer, int width, int height,
                                std::int16_t isPreview, std::int16_t doubleSize, SourceFileNode* node);
// Bytes an effect list needs besides its source picture at the working size; *trailFlag becomes
// 1 when the list holds a trailing effect. firstCode, percent, fps and time are not used.
std::uint64_t EffectListMemory(std::int16_t firstCode, float percent, const FilterNode* list, float fps,
                               std::int32_t time, int width, int height, std::int16_t* trailFlag);
// The nested intermediate-movie renders one time needs.
int NestedRenderCount(std::int32_t time, TimelineEvent* listHead, std::int32_t sourceTime, std::int16_t isPreview,
                      std::int16_t doubleSize, SourceFileNode* cache);
int NestedLayerCount(TimelineEvent* listHead, const RenderLayer* layer, std::int16_t isPreview, SourceFileNode* node);
