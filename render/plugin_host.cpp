/*
 * Runs filter plug-ins on pictures. RunPlugin works on private copies, fills the record the
 * plug-in sees and calls its entry point in a fixed order: parameters if wanted, prepare, start,
 * continue while rectangles are requested, then finish. The caller's output is written only after
 * the whole sequence succeeds. RenderPlugin, installed as the effect hook, finds the node's
 * plug-in, converts the pixels to its channel order and back, and holds one lock meanwhile. The
 * node's plug-in record carries parameters, data word and mask marker from call to call.
 */
#include "render/plugin_host.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

#include "model/effect_records.h"
#include "model/tle_effects.h"
#include "platform/maker/fx/effects.h"
#include "platform/plugins/plugin_module.h"

namespace {

constexpr std::uint32_t kMaxParameterBytes = 65535;

std::int32_t NeverAbort() { return 0; }
void NoProgress(std::int32_t, std::int32_t) {}
void NoEvent(void*) {}

// What a run keeps beside the plug-in's record.
struct RunContext {
  // The native record's hostData points back to this context, which is how NewParameters finds its
  // run without a global.
  QnfxFilterRecord native{};
  FilterPluginRecord* record = nullptr;
};

// The plug-in's pointer and size must follow the block in the record, so this runs at the start
// and again whenever the block is replaced.
void ShowParameters(RunContext& c) {
  PluginParamBlock* block = c.record->params;
  c.native.parameters = block != nullptr ? block->buffer : nullptr;
  c.native.parameterSize = block != nullptr ? ParamBlockSize(block) : 0;
}

void* NewParameters(QnfxFilterRecord* native, std::uint32_t size) {
  auto* c = static_cast<RunContext*>(native->hostData);
  if (c == nullptr || size == 0 || size > kMaxParameterBytes) return nullptr;
  // The new block is made before the old one is freed, so a failed allocation leaves the existing
  // parameters in place. The record owns the block, which therefore outlasts the run.
  PluginParamBlock* block = NewParamBlock(size);
  if (block == nullptr) return nullptr;
  FreeParamBlock(c->record->params);
  c->record->params = block;
  ShowParameters(*c);
  return block->buffer;
}

// Right and bottom are exclusive, so a rectangle equal to the filter passes, as does one of zero
// width. A reversed one fails, although Empty counts it as empty.
bool InsideFilter(const QnfxRect& r, const QnfxRect& filter) {
  return r.top >= filter.top && r.left >= filter.left && r.bottom <= filter.bottom && r.right <= filter.right &&
         r.top <= r.bottom && r.left <= r.right;
}
bool Empty(const QnfxRect& r) { return r.top >= r.bottom || r.left >= r.right; }
bool PlanesValid(int lo, int hi) { return lo >= 0 && hi <= 2 && lo <= hi; }

// The part of a picture a plug-in asked for: the picture itself for all three planes, else a
// buffer of the planes in the rectangle.
struct Window {
  std::vector<std::uint8_t> buffer;
  // Points either into the picture or into buffer. Moving a Window keeps it valid, but a copy
  // would still point into the first one's buffer.
  std::uint8_t* data = nullptr;
  std::int32_t rowBytes = 0;
};

Window Gather(std::uint8_t* picture, int width, const QnfxRect& r, int lo, int hi) {
  Window w;
  const std::size_t stride = 3 * static_cast<std::size_t>(width);
  const int planes = hi - lo + 1;
  // One byte is allocated so that the plug-in gets a pointer that is not null, even with nothing
  // to process.
  if (Empty(r)) {
    w.buffer.resize(1);
    w.data = w.buffer.data();
    w.rowBytes = planes * std::max(0, r.right - r.left);
    return w;
  }
  // No copy is made: the plug-in works directly in the picture, stepping by the full picture row.
  if (planes == 3) {
    w.data = picture + static_cast<std::size_t>(r.top) * stride + 3 * static_cast<std::size_t>(r.left);
    w.rowBytes = static_cast<std::int32_t>(stride);
    return w;
  }
  const int cols = r.right - r.left;
  // Planes lie interleaved without padding. For planes 1 to 2 and 10 columns a row has 20 bytes,
  // and plane 2 of column x is at 2x + 1.
  w.rowBytes = planes * cols;
  w.buffer.resize(static_cast<std::size_t>(w.rowBytes) * static_cast<std::size_t>(r.bottom - r.top));
  for (int y = r.top; y < r.bottom; ++y) {
    const std::uint8_t* src = picture + static_cast<std::size_t>(y) * stride;
    std::uint8_t* dst = w.buffer.data() + static_cast<std::size_t>(y - r.top) * static_cast<std::size_t>(w.rowBytes);
    for (int x = 0; x < cols; ++x)
      for (int p = 0; p < planes; ++p)
        dst[x * planes + p] = src[3 * static_cast<std::size_t>(r.left + x) + static_cast<std::size_t>(lo + p)];
  }
  w.data = w.buffer.data();
  return w;
}

// Needs the same rectangle and planes as the Gather that made the window. Three planes need no
// copying back because the plug-in already wrote into the picture.
void Scatter(const Window& w, std::uint8_t* picture, int width, const QnfxRect& r, int lo, int hi) {
  const int planes = hi - lo + 1;
  if (planes == 3 || Empty(r)) return;
  const std::size_t stride = 3 * static_cast<std::size_t>(width);
  const int cols = r.right - r.left;
  for (int y = r.top; y < r.bottom; ++y) {
    std::uint8_t* dst = picture + static_cast<std::size_t>(y) * stride;
    const std::uint8_t* src = w.buffer.data() + static_cast<std::size_t>(y - r.top) * static_cast<std::size_t>(w.rowBytes);
    for (int x = 0; x < cols; ++x)
      for (int p = 0; p < planes; ++p)
        dst[3 * static_cast<std::size_t>(r.left + x) + static_cast<std::size_t>(lo + p)] = src[x * planes + p];
  }
}

// One call; false when it threw or did not succeed.
bool Call(QnfxEntryPoint entry, std::int16_t selector, RunContext& c, std::string* why) {
  // A plug-in that leaves the result alone counts as successful.
  std::int16_t result = 0;
  intptr_t data = c.record->dataWord;
  try {
    entry(selector, &c.native, &data, &result);
  } catch (...) {
    result = -1;
    if (why != nullptr) *why = "exception at selector " + std::to_string(selector);
  }
  // Data word and mask marker go back into the record even after a failure, so the next call or
  // run sees what the plug-in last left there.
  c.record->dataWord = data;
  c.record->bytes[kPluginMaskMarkerOffset] = static_cast<std::uint8_t>(c.native.maskMarker[0]);
  c.record->bytes[kPluginMaskMarkerOffset + 1] = static_cast<std::uint8_t>(c.native.maskMarker[1]);
  // Does not replace a reason already given, such as the exception text above.
  if (result != 0 && why != nullptr && why->empty())
    *why = "result " + std::to_string(result) + " at selector " + std::to_string(selector);
  return result == 0;
}

}  // namespace

// Returns kCancelled only when the parameters call fails, for whatever reason; later failures give
// kFailed. The record may have changed in either case.
PluginRunResult RunPlugin(const PluginRun& run, std::string* why) {
  // Input and output are not checked here; both must hold width x height x 3 bytes without row
  // padding.
  if (run.entry == nullptr || run.record == nullptr || run.width <= 0 || run.height <= 0) return PluginRunResult::kFailed;
  const std::size_t bytes = 3 * static_cast<std::size_t>(run.width) * static_cast<std::size_t>(run.height);
  std::vector<std::uint8_t> in(run.input, run.input + bytes);
  // Starts as a copy of the input, so areas the plug-in never writes keep the original picture.
  std::vector<std::uint8_t> out(in);
  std::vector<std::uint8_t> mask;
  // 128 means fully covered, so a plug-in that ignores the mask leaves the effect at full
  // strength.
  if (run.coverage != nullptr) mask.assign(static_cast<std::size_t>(run.width) * static_cast<std::size_t>(run.height), 128);

  RunContext c;
  c.record = run.record;
  QnfxFilterRecord& r = c.native;
  r.recordSize = sizeof r;
  r.abortProc = NeverAbort;
  r.progressProc = NoProgress;
  r.newParameters = NewParameters;
  ShowParameters(c);
  r.imageWidth = run.width;
  r.imageHeight = run.height;
  r.planes = 3;
  // The order is top, left, bottom, right, hence height before width.
  r.filterRect = {0, 0, run.height, run.width};
  r.backColor[0] = r.backColor[1] = r.backColor[2] = 255;
  // Ten pictures, each with 40 extra bytes: 640 x 480 gives 9216400. The cap keeps large pictures
  // within a signed 32-bit number.
  r.maxSpace = static_cast<std::int32_t>(std::min<std::size_t>(10 * (bytes + 40), INT32_MAX));
  r.inData = in.data();
  r.outData = out.data();
  r.inRowBytes = r.outRowBytes = 3 * run.width;
  r.hostSig = QNFX_HOST_SIGNATURE;
  r.imageMode = QNFX_IMAGE_MODE_RGB;
  r.platformData = run.platform;
  r.processEvent = NoEvent;
  r.displayPixels = DisplayPluginPixels;
  r.maskMarker[0] = static_cast<char>(run.record->bytes[kPluginMaskMarkerOffset]);
  r.maskMarker[1] = static_cast<char>(run.record->bytes[kPluginMaskMarkerOffset + 1]);
  r.maskData = run.coverage != nullptr ? mask.data() : nullptr;
  r.maskRowBytes = run.coverage != nullptr ? run.width : 0;
  // Must be set before the first call, since NewParameters relies on it.
  r.hostData = &c;

  if (run.askParameters && !Call(run.entry, qnfxSelectorParameters, c, why)) return PluginRunResult::kCancelled;
  if (!Call(run.entry, qnfxSelectorPrepare, c, why) || !Call(run.entry, qnfxSelectorStart, c, why))
    return PluginRunResult::kFailed;
  // Puts back the full rectangle in case the plug-in changed it. The local copy is what requests
  // are checked against.
  const QnfxRect filter = r.filterRect = {0, 0, run.height, run.width};
  for (std::size_t calls = 0;; ++calls) {
    // Start or the previous continue call left the request here. It is copied because the coming
    // call overwrites it with the next one.
    const QnfxRect inRect = r.inRect;
    const QnfxRect outRect = r.outRect;
    // Both must be empty to end the loop; a request for input alone or output alone is still
    // served.
    if (Empty(inRect) && Empty(outRect)) break;
    if (!InsideFilter(inRect, filter) || !InsideFilter(outRect, filter) || !PlanesValid(r.inLoPlane, r.inHiPlane) ||
        !PlanesValid(r.outLoPlane, r.outHiPlane)) {
      if (why != nullptr) *why = "asked for a rectangle or plane outside the picture";
      return PluginRunResult::kFailed;
    }
    // Stops a plug-in that keeps asking. A 4 x 4 picture has 48 bytes and so allows 48 continue
    // calls.
    if (calls >= bytes) {
      if (why != nullptr) *why = "did not finish";
      return PluginRunResult::kFailed;
    }
    const int inLo = r.inLoPlane, inHi = r.inHiPlane, outLo = r.outLoPlane, outHi = r.outHiPlane;
    const Window inWindow = Gather(in.data(), run.width, inRect, inLo, inHi);
    // Gathered from the current output, so pixels the plug-in skips are written back unchanged.
    Window outWindow = Gather(out.data(), run.width, outRect, outLo, outHi);
    r.inData = inWindow.data;
    r.inRowBytes = inWindow.rowBytes;
    r.outData = outWindow.data;
    r.outRowBytes = outWindow.rowBytes;
    const bool ok = Call(run.entry, qnfxSelectorContinue, c, why);
    r.filterRect = filter;
    if (!ok) return PluginRunResult::kFailed;
    // Uses the saved rectangle and planes, as the record may already describe the next request.
    Scatter(outWindow, out.data(), run.width, outRect, outLo, outHi);
  }
  // The last windows are gone by now, so finish must not see pointers into them.
  r.inData = in.data();
  r.outData = out.data();
  r.inRowBytes = r.outRowBytes = 3 * run.width;
  if (!Call(run.entry, qnfxSelectorFinish, c, why)) return PluginRunResult::kFailed;
  std::memcpy(run.output, out.data(), bytes);
  if (run.coverage != nullptr) *run.coverage = std::move(mask);
  return PluginRunResult::kDone;
}

// Low byte first: bytes 0x34 and 0x12 give 0x1234, or 4660.
int PluginRecordIndex(const FilterPluginRecord& record) { return record.bytes[0] | (record.bytes[1] << 8); }

// Path and index must both match, as one module can hold several plug-ins. The result points into
// the application's list, so it is good only while that list is unchanged.
const CFilterPlugin* FindListedPlugin(const FilterNode& node) {
  if (node.pluginRecord == nullptr) return nullptr;
  const std::string path = FullPathOf(node.fullName, node.name, kFilterNameBytes);
  const int index = PluginRecordIndex(*node.pluginRecord);
  for (const CFilterPlugin& p : App().filterPlugins)
    if (p.modulePath == path && p.resourceIndex == index) return &p;
  return nullptr;
}

// Without a listed plug-in the name falls back to the module's file name with a note.
std::string PluginNodeName(const FilterNode& node) {
  if (const CFilterPlugin* p = FindListedPlugin(node)) return p->menuName;
  const std::string path = FullPathOf(node.fullName, node.name, kFilterNameBytes);
  return std::filesystem::path(path).filename().string() + " (not available)";
}

namespace {

// RenderPlugin holds this for its whole run, guarding the module map and the record that the run
// changes. RunPlugin itself does not lock.
std::mutex g_hostMutex;

// Modules loaded for rendering stay loaded until the program ends.
const PluginModule* RenderModule(const std::string& path, std::string* error) {
  static std::map<std::string, std::unique_ptr<PluginModule>> modules;
  auto it = modules.find(path);
  if (it == modules.end()) {
    auto module = PluginModule::Load(path, error);
    // A failed load is not remembered, so the next render tries again.
    if (module == nullptr) return nullptr;
    it = modules.emplace(path, std::move(module)).first;
  }
  return it->second.get();
}

int RenderPlugin(const FilterNode& node, const EffectPicture& input, const EffectPicture& output,
                 const EffectPicture* mask, float /*percent*/) {
  std::lock_guard<std::mutex> lock(g_hostMutex);
  const std::string path = FullPathOf(node.fullName, node.name, kFilterNameBytes);
  const CFilterPlugin* listed = FindListedPlugin(node);
  // This and the later failures return kEffectDone without writing to output, so the render goes
  // on.
  if (listed == nullptr) {
    LogEffectOnce("plugin:" + path, "Filter plug-in not installed: " + path);
    return kEffectDone;
  }
  std::string why;
  const PluginModule* module = RenderModule(path, &why);
  QnfxEntryPoint entry = module != nullptr ? module->Entry(listed->resourceIndex, &why) : nullptr;
  if (entry == nullptr) {
    LogEffectOnce("plugin:" + path, why);
    return kEffectDone;
  }
  const int w = input.width, h = input.height;
  const std::vector<std::uint8_t> rgb = PluginPixelsOf(input);
  std::vector<std::uint8_t> filtered(rgb.size());
  std::vector<std::uint8_t> coverage;
  PluginRun run;
  run.entry = entry;
  // The node is const but its record is not: the run may replace parameters and update the data
  // word.
  run.record = node.pluginRecord.get();
  run.width = w;
  run.height = h;
  run.input = rgb.data();
  run.output = filtered.data();
  // Coverage is requested only when there is a usable mask to combine it with.
  run.coverage = mask != nullptr && *mask ? &coverage : nullptr;
  if (RunPlugin(run, &why) != PluginRunResult::kDone) {
    LogEffectOnce("plugin:" + path, "Filter plug-in " + path + " failed: " + why);
    return kEffectDone;
  }
  StorePluginPixels(filtered, output);
  const auto& bytes = node.pluginRecord->bytes;
  // Coverage counts only if the plug-in's record holds this marker after the run; otherwise the
  // mask stays as it was.
  if (run.coverage != nullptr && bytes[kPluginMaskMarkerOffset] == 'Q' && bytes[kPluginMaskMarkerOffset + 1] == 'N') {
    for (int y = 0; y < h; ++y) {
      BYTE* m = mask->At(0, y);
      const std::uint8_t* c = coverage.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
      for (int x = 0; x < w; ++x) {
        // Scales the mask by coverage with rounding: 128 with coverage 64 gives (8192 + 64) / 128
        // = 64, and coverage 128 changes nothing.
        const int v = (m[3 * x] * std::min<int>(c[x], 128) + 64) / 128;
        m[3 * x] = m[3 * x + 1] = m[3 * x + 2] = static_cast<BYTE>(v);
      }
    }
  }
  return kEffectDone;
}

}  // namespace

// Has to run before rendering for the effect code to reach RenderPlugin through the hook.
void InstallPluginHost() { SetEffectPluginHook(RenderPlugin); }

namespace {

// Copies between a picture row (blue, green, red) and a plug-in row (red, green, blue).
void SwapRow(const std::uint8_t* from, std::uint8_t* to, int width) {
  for (int x = 0; x < width; ++x) {
    // Swapping first and third byte is its own inverse, so one function serves both directions.
    // The rows must not overlap, since to[3 * x] is written before from[3 * x] is read.
    to[3 * x] = from[3 * x + 2];
    to[3 * x + 1] = from[3 * x + 1];
    to[3 * x + 2] = from[3 * x];
  }
}

}  // namespace

std::vector<std::uint8_t> PluginPixelsOf(const EffectPicture& picture) {
  const std::size_t row = 3 * static_cast<std::size_t>(picture.width);
  std::vector<std::uint8_t> pixels(row * static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) SwapRow(picture.At(0, y), pixels.data() + row * static_cast<std::size_t>(y), picture.width);
  return pixels;
}

void StorePluginPixels(const std::vector<std::uint8_t>& pixels, const EffectPicture& picture) {
  const std::size_t row = 3 * static_cast<std::size_t>(picture.width);
  // A buffer too short for the picture is ignored as a whole, leaving the picture untouched.
  if (pixels.size() < row * static_cast<std::size_t>(picture.height)) return;
  for (int y = 0; y < picture.height; ++y) SwapRow(pixels.data() + row * static_cast<std::size_t>(y), picture.At(0, y), picture.width);
}

// The context must be a QnfxSurface. Returns 1 even when a pointer is missing and nothing is
// drawn.
std::int16_t DisplayPluginPixels(const QnfxPixelMap* source, const QnfxRect* sourceRect, std::int32_t row,
                                 std::int32_t column, void* context) {
  auto* surface = static_cast<QnfxSurface*>(context);
  if (source == nullptr || sourceRect == nullptr || surface == nullptr || surface->bits == nullptr ||
      source->baseAddr == nullptr)
    return 1;
  const QnfxRect r = *sourceRect;
  for (std::int64_t y = std::max(r.top, 0); y < std::min(r.bottom, source->height); ++y) {
    // Offsets count from the unclipped rectangle, so clipping does not shift the image: with top
    // -2 and row 10, source row 0 lands on row 12. The 64-bit type keeps the sums from
    // overflowing.
    const std::int64_t dy = row + (y - r.top);
    if (dy < 0 || dy >= surface->height) continue;
    for (std::int64_t x = std::max(r.left, 0); x < std::min(r.right, source->width); ++x) {
      const std::int64_t dx = column + (x - r.left);
      if (dx < 0 || dx >= surface->width) continue;
      const std::uint8_t* s = source->baseAddr + y * source->rowBytes + 3 * x;
      std::uint8_t* d = surface->bits + dy * surface->rowBytes + 3 * dx;
      d[0] = s[0];
      d[1] = s[1];
      d[2] = s[2];
    }
  }
  return 1;
}

void PluginPreviewSize(int movieWidth, int movieHeight, int* width, int* height) {
  if (movieWidth <= 0 || movieHeight <= 0) {
    *width = 160;
    *height = 120;
    return;
  }
  // The larger ratio makes both sides fit 160 x 120. For 640 x 360 it is 4, giving 160 x 90, and
  // 90 then becomes 88. Smaller movies are enlarged.
  const float s = std::max(static_cast<float>(movieWidth) / 160.0f, static_cast<float>(movieHeight) / 120.0f);
  // Rounds down to a multiple of 4 but never below 4, so a very narrow movie still gets a preview.
  auto side = [](float v) { return std::max(4, (static_cast<int>(std::trunc(v)) / 4) * 4); };
  *width = side(static_cast<float>(movieWidth) / s);
  *height = side(static_cast<float>(movieHeight) / s);
}
