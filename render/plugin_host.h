// The filter plug-in host: runs a plug-in's entry point over a picture (its options run with
// selector 1, the render run without), guards each call, and fills the effect engine's plug-in
// hook. Only plug-ins of the application's plug-in list are ever loaded.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/app_state.h"
#include "platform/maker/effect_records.h"
#include "platform/maker/fx/effects.h"
#include "platform/plugins/qnfx_filter.h"

// One run of a plug-in over a picture of interleaved red, green, blue bytes, top row first, rows
// of 3 x width bytes.
struct PluginRun {
  QnfxEntryPoint entry = nullptr;
  FilterPluginRecord* record = nullptr;  // its parameter block and data word are used and kept
  int width = 0;
  int height = 0;
  const std::uint8_t* input = nullptr;
  std::uint8_t* output = nullptr;  // written only when the run succeeded
  // A coverage plane (one byte a pixel, 0..128, rows of width), or null: no mask wanted. The
  // plug-in's coverage, when it marks the record, is in coverage after the run.
  std::vector<std::uint8_t>* coverage = nullptr;
  bool askParameters = false;  // call selector 1 first (the options run)
  QnfxPlatformData* platform = nullptr;
};

enum class PluginRunResult { kDone, kCancelled, kFailed };
// Runs selectors (1,) 2, 3, 4 ..., 5. kCancelled: selector 1 did not succeed.
PluginRunResult RunPlugin(const PluginRun& run, std::string* why);

// The list entry of a plug-in node: its module path (in full) and the record's index, compared
// exactly; null when the node has no record or the plug-in is not listed.
const CFilterPlugin* FindListedPlugin(const FilterNode& node);
// The name a plug-in node is listed under: its menu name, or the module's file name with
// " (not available)".
std::string PluginNodeName(const FilterNode& node);
// The record's resource index (bytes 0 and 1).
int PluginRecordIndex(const FilterPluginRecord& record);

// A picture of the engine (bottom-up, blue-green-red) as a plug-in sees it (top row first, red
// first, rows of 3 x width), and back.
std::vector<std::uint8_t> PluginPixelsOf(const EffectPicture& picture);
void StorePluginPixels(const std::vector<std::uint8_t>& pixels, const EffectPicture& picture);

// Fills the engine's plug-in hook with the render run.
void InstallPluginHost();

// The display callback given to plug-ins.
std::int16_t DisplayPluginPixels(const QnfxPixelMap* source, const QnfxRect* sourceRect, std::int32_t row,
                                 std::int32_t column, void* surface);

// The size of a plug-in's preview for a movie size: fits 160 x 120, sides multiples of 4 and at
// least 4; 160 x 120 for a size with a zero side.
void PluginPreviewSize(int movieWidth, int movieHeight, int* width, int* height);
