/*
 * Builds one output frame from the layers active at the requested time. ComposeFrame first tries
 * the shortcuts for a single copyable layer, CopySource for AVI output and RecordSource for
 * display-only output; when they decline, it renders each layer in list order. Rendering reads the
 * sources, runs the effect chain or transition, reduces double-size work, and blends the result
 * into r.frame through an optional 8-bit mask. The state behind CopyState() outlives the call,
 * linking each frame to the one before it: the last source, the open copy run and the count of
 * written frames.
 */
#include "render/compose_frame.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "imaging/resample.h"
#include "imaging/rgb_dib.h"
#include "model/app_state.h"
#include "platform/maker/fx/effects.h"
#include "platform/maker/fx/transitions.h"
#include "platform/win/global_memory.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "render/active_clips.h"
#include "render/layer_blend.h"
#include "render/render_pictures.h"
#include "render/source_cache.h"
#include "render/source_frames.h"
#include "render/trailing_effect.h"

namespace {

constexpr char kNotEnoughMemory[] = "Not enough memory!";
constexpr BYTE kFullCoverage = 128;

// A 24-bit picture of the working size whose every byte (header first) is the coverage 128, with
// its header written: a fresh mask for the effect engine.
BYTE* NewFullMask(int width, int height) {
  const std::size_t bytes = Dib24Bytes(width, height);
  BYTE* mask = AllocPicture(bytes);
  if (mask == nullptr) return nullptr;
  std::memset(mask, kFullCoverage, bytes);
  // The header has to be written after the fill, which also overwrites the header bytes.
  WriteDib24Header(mask, width, height);
  return mask;
}

// Owns up to two mask pictures but has no destructor, so each path must call Free or release the
// pointers itself. Free nulls both, which makes a second call harmless.
struct Masks {
  BYTE* first = nullptr;
  BYTE* second = nullptr;
  void Free() {
    FreePicture(first);
    FreePicture(second);
    first = second = nullptr;
  }
};

// The masks a layer's chain gets when it makes one; false when memory ran out.
bool MakeMasks(std::int16_t alpha, int width, int height, Masks* masks) {
  // Zero alpha is a success with both masks null; the layer is then blended without a mask.
  if (alpha == 0) return true;
  masks->first = NewFullMask(width, height);
  masks->second = NewFullMask(width, height);
  if (masks->first != nullptr && masks->second != nullptr) return true;
  masks->Free();
  return false;
}

// Anything but kOk ends the layer loop in ComposeFrame, which turns it into its own return code
// after freeing the pictures.
enum class Step { kOk, kNoMemory, kStopped };

// Runs an effect chain over *picture (which it replaces); the mask, when the chain makes one, in
// *mask.
Step RunChain(WORD compression, const FilterNode* chain, float percent, float fps, std::int32_t clipTime,
              std::int16_t alpha, BYTE** picture, int width, int height, BYTE* frame, Masks* masks, bool message) {
  // The effects need a separate target, so the result goes to a new picture that takes the place
  // of the input. When memory runs out, *picture still holds the input and the caller has to free
  // it; when the chain is stopped, *picture already holds the output.
  BYTE* output = NewDib24(width, height);
  if (output == nullptr || !MakeMasks(alpha, width, height, masks)) {
    FreePicture(output);
    if (message) AfxMessageBox(kNotEnoughMemory);
    return Step::kNoMemory;
  }
  const short result = EFFECTSHELL(compression, chain->id, percent, *picture, nullptr, output, masks->first,
                                   masks->second, chain, fps, clipTime, frame, nullptr);
  FreePicture(*picture);
  *picture = output;
  return result == kEffectStopped ? Step::kStopped : Step::kOk;
}

// The picture of a transition layer in *picture; its mask, when its list makes one, in masks.
Step RenderTransition(WORD compression, const RenderLayer* layer, BYTE* sources[2], int width, int height,
                      BYTE* frame, BYTE** picture, Masks* masks) {
  // Both transition inputs must exist before the wipe runs, so a missing one is replaced by a new
  // picture. Each source then goes through its own effects with its own position, rate and clip
  // time. Masks made on the way are discarded: only the list after the transition can give the
  // layer a mask.
  for (int slot = 0; slot < 2; ++slot) {
    if (sources[slot] == nullptr) {
      sources[slot] = NewDib24(width, height);
      if (sources[slot] == nullptr) {
        AfxMessageBox(kNotEnoughMemory);
        return Step::kNoMemory;
      }
    }
    if (layer->sourceEffects[slot] == nullptr) continue;
    Masks dropped;
    const Step step =
        RunChain(compression, layer->sourceEffects[slot], layer->sourcePosition[slot], layer->sourceFps[slot],
                 layer->sourceClipTime[slot], layer->sourceAlpha[slot], &sources[slot], width, height, frame, &dropped,
                 true);
    dropped.Free();
    if (step != Step::kOk) return step;
  }
  const FilterNode* list = layer->effects;
  if (list == nullptr) {  // no transition record: the first source as at 0 %
    *picture = sources[0];
    // Ownership moves to *picture. Without the null, the caller would free the same picture twice,
    // once as a source and once as the result.
    sources[0] = nullptr;
    return Step::kOk;
  }
  BYTE* output = NewDib24(width, height);
  if (output == nullptr) {
    AfxMessageBox(kNotEnoughMemory);
    return Step::kNoMemory;
  }
  const short result = WIPEFXSHELL(compression, list->id, layer->transitionPercent, sources[0], sources[1], output,
                                   nullptr, nullptr, list, layer->positionPercent, layer->clipTime,
                                   static_cast<short>(layer->fps), nullptr);
  *picture = output;
  if (result == kEffectStopped) return Step::kStopped;
  // The first node is the transition itself, so following nodes run only when it returned 0 and
  // its id is not kLastTransitionId. Otherwise the wipe's output is the finished layer and no mask
  // is made.
  if (list->next == nullptr || result != 0 || list->id == kLastTransitionId) return Step::kOk;
  // The rest of the list runs over the transition's result.
  return RunChain(compression, list->next, layer->transitionPercent, layer->fps, layer->clipTime, layer->alpha,
                  picture, width, height, frame, masks, true);
}

// The 24-bit mask as an 8-bit one for blending; null (with the message) when memory runs out.
BYTE* EightBitMask(const BYTE* mask24, int width, int height) {
  BYTE* mask = AllocPicture(Mask8Bytes(width, height));
  if (mask == nullptr) {
    AfxMessageBox(kNotEnoughMemory);
    return nullptr;
  }
  // The 24-bit header serves as the base, and the fields that differ for 8 bits are overwritten
  // before MaskTo8Bit converts the pixels.
  std::memcpy(mask, mask24, sizeof(BITMAPINFOHEADER));
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(mask);
  h->biWidth = width;
  h->biHeight = height;
  h->biBitCount = 8;
  h->biClrUsed = 256;
  h->biSizeImage = static_cast<DWORD>(Mask8Bytes(width, height) - kMaskHeaderBytes);
  MaskTo8Bit(mask24, mask);
  return mask;
}

bool EndsInMovieExtension(const std::string& name) {
  return HasExtension(name, ".avi") || HasExtension(name, ".fli") || HasExtension(name, ".flc");
}

void SetOutcome(const RenderRequest& r, std::int16_t value) {
  if (r.outcome != nullptr) *r.outcome = value;
}

// Display-only: the single layer's source frame is recorded in the play entry; a frame no file can
// show is rendered and written once. True when the frame is done.
bool RecordSource(const RenderRequest& r, const RenderLayer* layer) {
  DirectCopyState& s = CopyState();
  PlayEntry* entry = r.playEntry;
  if (entry == nullptr || layer->name.empty()) return false;
  SetOutcome(r, kOutcomeRecorded);
  const bool sequence = layer->header.As<ImageSequenceHeader>() != nullptr;
  // A name alone identifies a still or a movie, but an image sequence keeps one name over many
  // pictures, so its frame index is compared too. For other sources LastSourceFrame is set to -1.
  const bool changed = s.LastSourceName != layer->name || (sequence && s.LastSourceFrame != layer->frameIndex);
  s.LastSourceFrame = sequence ? layer->frameIndex : -1;
  entry->frame = layer->frameIndex;
  if (changed) {
    entry->flag = 1;
    entry->name = layer->name;
    s.LastSourceName = layer->name;
  } else {
    entry->flag = 0;
  }
  if (EndsInMovieExtension(layer->name)) return true;
  if (!changed) {
    // Repeats the picture written last. If a still was written as frame 7, the counter moved on to
    // 8, and each following unchanged frame records 8 - 1 = 7.
    entry->frame = s.CompileFrameCounter - 1;
    return true;
  }
  BYTE* pictures[2] = {};
  // Read at the output size with double size off and no cache node, so the picture can be copied
  // into r.frame without reducing it.
  if (GetDIB(r.outputName, r.listHead, layer, r.width, r.height, pictures, r.isPreview, 0, r.fieldSelect,
             r.fieldSelect2, nullptr) == 0 ||
      pictures[0] == nullptr) {
    return false;  // rendered as any other frame
  }
  std::memcpy(r.frame, pictures[0], Dib24Bytes(r.width, r.height));
  FreePicture(pictures[0]);
  FreePicture(pictures[1]);
  SetOutcome(r, kOutcomeRendered);
  entry->frame = s.CompileFrameCounter++;
  entry->name = r.outputName;
  return true;
}

// AVI output: the single layer's stored frame for direct copy. True when the frame is done.
bool CopySource(const RenderRequest& r, const RenderLayer* layer) {
  DirectCopyState& s = CopyState();
  if (r.outputFormat.empty() || r.rawFrame == nullptr) return false;
  // A copy run belongs to one track. When the track changes, an open run is closed and a key frame
  // is requested, since delta frames from the new source cannot build on pictures of the old one.
  if (layer->track != s.LastCopyTrack) {
    s.LastCopyTrack = layer->track;
    if (s.CopyRunOpen != 0) {
      s.CopyRunOpen = 0;
      s.ForceKeyFrame = 1;
    }
    s.LastSourceName.reset();
  }
  BYTE* raw = nullptr;
  // Three outcomes: kRender declines, and the caller goes on to render; kCopied hands the stored
  // frame to the caller through rawFrame; any other result still counts as done, with a null
  // rawFrame.
  const RawFrameResult result = ReadAviFrame(r.outputFormat, layer->frameIndex, layer->name, &raw);
  if (result == RawFrameResult::kRender) return false;
  // The sources of rendered frames are closed while frames are copied (a frame that cannot be
  // copied keeps them: it is rendered from them).
  CloseSourceCache(r.cache);
  SetOutcome(r, kOutcomeCopied);
  *r.rawFrame = result == RawFrameResult::kCopied ? raw : nullptr;
  return true;
}

}  // namespace

DirectCopyState& CopyState() {
  static DirectCopyState state;
  return state;
}

void ResetDirectCopyState() {
  DirectCopyState& s = CopyState();
  // The stream must be released before the assignment below, which overwrites the only pointer to
  // it held in this state.
  if (s.runStream != nullptr) AVIStreamRelease(s.runStream);
  s = DirectCopyState{};
}

// Rows of 24-bit pixels are padded to a multiple of four bytes: width 5 needs 15 bytes and gets
// (15 + 3) / 4 * 4 = 16. Rows of 8-bit pixels are counted without padding.
LONG DibRowBytes(LONG width, int bits) {
  if (bits == 8) return width;
  if (bits == 24) return (3 * width + 3) / 4 * 4;
  return -1;
}

int WriteDibHeader(LONG width, LONG height, const BITMAPINFOHEADER* templateHeader, BYTE* dib) {
  if (templateHeader == nullptr || dib == nullptr) return -1;
  BITMAPINFOHEADER h = *templateHeader;
  h.biWidth = width;
  h.biHeight = height;
  h.biSizeImage = static_cast<DWORD>(height * DibRowBytes(width, templateHeader->biBitCount));
  if (h.biBitCount == 24) h.biClrUsed = 0;
  std::memcpy(dib, &h, std::min<std::size_t>(std::max<DWORD>(templateHeader->biSize, sizeof h), sizeof h));
  return 0;
}

// Returns a new picture that the caller frees, or null on failure; the source is not freed here.
// The input must be the start of a global memory block, because GlobalHandle has to find its
// handle. Rectangle corners are inclusive, so a 640 x 480 source spans 0,0 to 639,479.
BYTE* ResizeDIB(const BYTE* dib, int width, int height) {
  HGLOBAL sourceHandle = GlobalHandle(dib);
  HGLOBAL targetHandle = 0;
  CRgbDib source(sourceHandle);
  CRgbDib target(targetHandle);
  const SIZE from = source.GetSize();
  int rc = target.Create(SIZE{width, height});
  if (rc == kDibOk) {
    rc = ResampleRect(target, source, DibRect{POINT{0, 0}, POINT{width - 1, height - 1}},
                      DibRect{POINT{0, 0}, POINT{from.cx - 1, from.cy - 1}}, 7);
  }
  if (rc != kDibOk) {
    LogTrace("logged in ResizeDIB()", 0);
    target.Free();
    return nullptr;
  }
  auto* picture = static_cast<BYTE*>(GlobalLock(targetHandle));
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(picture);
  h->biXPelsPerMeter = 0;
  h->biYPelsPerMeter = 0;
  return picture;
}

int ComposeFrame(const RenderRequest& r) {
  if (r.frame == nullptr || r.width <= 0 || r.height <= 0) return kComposeNoMemory;
  const WORD compression = App().makeMovie.ACompressionType;
  // The frame starts black. Its clearing waits until something reads or blends into it: a first
  // layer blended without a mask over the whole frame leaves nothing of it to clear.
  bool uncleared = true;
  const auto clearFrame = [&r, &uncleared] {
    // The exchange makes every call after the first do nothing, so each place that needs a black
    // frame can call this freely without erasing layers already blended.
    if (!std::exchange(uncleared, false)) return;
    BITMAPINFOHEADER header;
    std::memcpy(&header, r.frame, sizeof header);
    std::memset(r.frame, 0, Dib24Bytes(r.width, r.height));
    // The fill runs over the header as well, so the saved copy is put back.
    std::memcpy(r.frame, &header, sizeof header);
  };
  const auto coversFrame = [&r](const BYTE* picture) {
    BITMAPINFOHEADER h;
    std::memcpy(&h, picture, sizeof h);
    return h.biWidth == r.width && std::abs(h.biHeight) == r.height && h.biBitCount == 24;
  };
  // With doubleSize set, a 320 x 240 frame is worked on at 640 x 480, and each layer is reduced
  // before blending.
  const int workWidth = r.doubleSize != 0 ? 2 * r.width : r.width;
  const int workHeight = r.doubleSize != 0 ? 2 * r.height : r.height;
  DirectCopyState& s = CopyState();

  RenderLayer* head = GetActiveClips(r.time, r.sourceTime, r.listHead, r.isPreview, r.doubleSize,
                                     static_cast<std::int16_t>(r.width), static_cast<std::int16_t>(r.height));
  RenderLayer* first = head->next;
  if (first == nullptr) {
    clearFrame();
    if (r.mode == kComposeDisplayOnly) {
      SetOutcome(r, kOutcomeNothing);
      if (r.playEntry != nullptr) {
        r.playEntry->name.clear();
        r.playEntry->flag = 1;
        r.playEntry->frame = 0;
      }
    }
    FreeActiveClips(head);
    return kComposeOk;
  }
  // Skipping the renderer is possible only when one layer makes up the whole frame. AVI output
  // needs kCopyDirect, while display-only output accepts any nonzero copyFlag. If the attempt
  // declines, control falls through to normal rendering with the frame already cleared.
  if (first->next == nullptr && first->copyFlag != 0 && r.mode != kComposeRender) {
    clearFrame();
    bool done = false;
    if (r.mode == kComposeAvi && first->copyFlag == kCopyDirect) done = CopySource(r, first);
    if (r.mode == kComposeDisplayOnly) done = RecordSource(r, first);
    if (done) {
      FreeActiveClips(head);
      return kComposeOk;
    }
  }

  // Rendering.
  if (s.CopyRunOpen != 0) {
    // A rendered frame interrupts the copied ones, so the run is closed and the encoder state asks
    // for a key frame.
    s.CopyRunOpen = 0;
    s.ForceKeyFrame = 1;
  }
  // Has to precede the loop, which looks up each layer's node in this cache by track. A layer
  // without a node is still rendered, but gets no trailing effect.
  if (r.cache != nullptr) SyncSourceCache(first, r.width, r.height, r.cache);
  Step step = Step::kOk;
  for (RenderLayer* layer = first; layer != nullptr && step == Step::kOk; layer = layer->next) {
    SourceFileNode* node = FindSourceNode(r.cache, layer->track);
    BYTE* picture = nullptr;
    Masks masks;
    if (layer->kind == kLayerVideo) {
      BYTE* pictures[2] = {};
      if (GetDIB(r.outputName, r.listHead, layer, workWidth, workHeight, pictures, r.isPreview, r.doubleSize,
                 r.fieldSelect, r.fieldSelect2, node) == 0 ||
          pictures[0] == nullptr) {
        // An unreadable source only leaves its layer out; step stays kOk and the remaining layers
        // are still drawn.
        continue;
      }
      picture = pictures[0];
      if (layer->effects != nullptr) {
        // The effect engine receives r.frame along with the picture, so the frame must hold black
        // or the layers below, not old contents.
        clearFrame();
        step = RunChain(compression, layer->effects, layer->positionPercent, layer->fps, layer->clipTime,
                        layer->alpha, &picture, workWidth, workHeight, r.frame, &masks, false);
      }
    } else if (layer->kind == kLayerTransition) {
      BYTE* sources[2] = {};
      if (GetDIB(r.outputName, r.listHead, layer, workWidth, workHeight, sources, r.isPreview, r.doubleSize,
                 r.fieldSelect, r.fieldSelect2, node) == 0) {
        continue;
      }
      clearFrame();
      step = RenderTransition(compression, layer, sources, workWidth, workHeight, r.frame, &picture, &masks);
      FreePicture(sources[0]);
      FreePicture(sources[1]);
    } else {
      continue;
    }
    BYTE* mask24 = masks.second;
    // Only the second mask is used for blending, so the first can go at once.
    FreePicture(masks.first);
    masks.first = nullptr;
    if (step == Step::kOk && r.doubleSize != 0 && picture != nullptr) {
      BYTE* reduced = ResizeDIB(picture, r.width, r.height);
      FreePicture(picture);
      picture = reduced;
      if (mask24 != nullptr) {
        BYTE* reducedMask = ResizeDIB(mask24, r.width, r.height);
        FreePicture(mask24);
        mask24 = reducedMask;
      }
      if (picture == nullptr) step = Step::kNoMemory;
    }
    BYTE* mask = nullptr;
    if (step == Step::kOk && mask24 != nullptr) {
      mask = EightBitMask(mask24, r.width, r.height);
      if (mask == nullptr) step = Step::kNoMemory;
    }
    FreePicture(mask24);
    if (step == Step::kOk && picture != nullptr) {
      if (node != nullptr) ApplyTrailingEffect(picture, mask, 1, node);
      // An unmasked 24-bit picture of exactly the frame's size overwrites every pixel, so marking
      // the frame as cleared turns the next call into a no-op. A masked or differently sized
      // picture leaves the flag alone, and the clearing takes place before the blend.
      if (mask == nullptr && coversFrame(picture)) uncleared = false;
      clearFrame();
      BlendWithMask(picture, r.frame, mask);
    }
    FreePicture(mask);
    FreePicture(picture);
  }
  // Catches the case where no layer reached the frame, for example when every source was
  // unreadable; the result is then black.
  clearFrame();

  if (step == Step::kOk) {
    if (r.mode == kComposeAvi) SetOutcome(r, kOutcomeRendered);
    if (r.mode == kComposeDisplayOnly) {
      if (r.playEntry != nullptr) {
        PlayEntry* entry = r.playEntry;
        // The play entry names a file only when it changes: flag 0 means the previous entry
        // already pointed to outputName. The counter is advanced after use, so with a count of 12
        // this frame is recorded as 12 and the next written one as 13.
        if (s.LastSourceName == r.outputName) {
          entry->flag = 0;
        } else {
          entry->flag = 1;
          entry->name = r.outputName;
          s.LastSourceName = r.outputName;
        }
        entry->frame = s.CompileFrameCounter++;
        s.LastSourceFrame = -1;
      }
      SetOutcome(r, kOutcomeRendered);
    }
  }
  FreeActiveClips(head);
  if (step == Step::kStopped) return kComposeStopped;
  if (step == Step::kNoMemory) return kComposeNoMemory;
  return kComposeOk;
}
