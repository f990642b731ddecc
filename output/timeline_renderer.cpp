// The compiles' frame renderer: ComposeFrame over the timeline of the compile, with its source
// cache and the direct-copy state it shares with the compile.
#include <algorithm>

#include "model/timeline_event.h"
#include "output/normal_compile.h"
#include "platform/maker/fx/effects.h"
#include "platform/win/global_memory.h"
#include "render/compose_frame.h"
#include "render/render_memory.h"
#include "render/source_cache.h"

namespace {

// Carries over what is the same for a render into any block; the caller still sets the frame, the
// outcome and the optional raw-frame fields before the request is used.
RenderRequest RequestFor(const CompileFrame& f) {
  NormalCompile& c = *f.compile;
  RenderRequest r;
  r.outputName = f.sourceName;
  r.time = f.time;
  r.listHead = c.listHead;
  r.fieldSelect = f.fieldSelect;
  r.fieldSelect2 = f.fieldSelect2;
  r.sourceTime = f.sourceTime;
  r.width = f.width;
  r.height = f.height;
  r.mode = static_cast<std::int16_t>(f.outputKind);
  r.isPreview = static_cast<std::int16_t>(c.dlg.IsPreview);
  r.doubleSize = static_cast<std::int16_t>(c.doubleSize);
  r.cache = c.dlg.SourceCache;
  return r;
}

}  // namespace

CompileRenderer TimelineRenderer() {
  CompileRenderer r;
  // Must run before the other calls: it makes the source cache that they pass on and that end
  // frees.
  r.begin = [](NormalCompile& c) {
    ResetDirectCopyState();
    ResetEffectLog();
    CopyState().CompileOutputBits = static_cast<std::int16_t>(c.outputBits);
    c.dlg.SourceCache = new SourceFileNode;
    InitSourceCache(10, c.dlg.SourceCache);
  };
  r.render = [](const CompileFrame& f) {
    NormalCompile& c = *f.compile;
    CompileFrameResult result;
    GlobalLockGuard frame(f.frame);
    if (!frame) {
      result.result = kComposeNoMemory;
      return result;
    }
    RenderRequest request = RequestFor(f);
    std::int16_t outcome = kOutcomeRendered;
    BYTE* raw = nullptr;
    request.frame = frame.as<BYTE>();
    request.outcome = &outcome;
    // A raw frame is asked for only with the compile's own 24-bit frame and a known stream format;
    // a render into another block, such as a palette sample, gets pixels.
    if (f.frame == c.frame24 && !c.streamFormat.empty()) {
      request.rawFrame = &raw;
      request.outputFormat = c.streamFormat;
    }
    if (f.outputKind == kOutputDisplayOnly) request.playEntry = c.dlg.PlayCursor;
    // Renders into other blocks leave the counter alone, so samples are not counted as output
    // frames.
    if (f.outputKind == kOutputAvi && f.frame == c.frame24) CopyState().CompileFrameCounter = f.frameIndex;
    CopyState().CompileOutputBits = static_cast<std::int16_t>(c.outputBits);
    result.result = ComposeFrame(request);
    // A negative outcome becomes 0; cast directly, -1 would turn into 65535.
    result.outcome = static_cast<WORD>(std::max<std::int16_t>(outcome, 0));
    // The compile keeps the key-frame request from here on.
    result.forceKeyFrame = CopyState().ForceKeyFrame != 0;
    // Cleared once copied, so that one request is not reported for the next frame too.
    CopyState().ForceKeyFrame = 0;
    if (raw != nullptr) {
      // The raw frame comes as a pointer into a locked block; its handle is looked up and unlocked
      // until no lock remains, so the compile receives an unlocked block.
      const HGLOBAL block = GlobalHandle(raw);
      while (GlobalUnlock(block)) {
      }
      result.copied = block;
    }
    return result;
  };
  r.memoryNeeded = [](const CompileFrame& f) {
    NormalCompile& c = *f.compile;
    return GetRenderMemory(f.time, c.listHead, f.time, f.width, f.height, static_cast<std::int16_t>(c.dlg.IsPreview),
                           static_cast<std::int16_t>(c.doubleSize), c.dlg.SourceCache);
  };
  r.afterPalette = [](NormalCompile&) { CopyState().LastSourceName.reset(); };
  r.closeSources = [](NormalCompile& c) { CloseSourceCache(c.dlg.SourceCache); };
  r.end = [](NormalCompile& c) {
    FreeSourceCache(c.dlg.SourceCache);
    // The cache is gone, so the dialog must not keep its address; begin makes a new one.
    c.dlg.SourceCache = nullptr;
    ResetDirectCopyState();
  };
  return r;
}
