/*
 * Turns one render layer into locked 24-bit pictures of the working size, and separately hands out
 * stored AVI frames for copying without a render. GetDIB sends each source through ReadSource,
 * which picks a nested render, a movie read or an image read; the readers prefer what the track's
 * cache node already holds and otherwise open the file on their own. Whatever they read is then
 * converted and resized by the same few helpers. ReadAviFrame keeps its run in the state from
 * CopyState between calls, so its results depend on the order in which frames are asked for.
 */
#include "render/source_frames.h"

#include <cstdlib>
#include <cstring>

#include "imaging/fields.h"
#include "imaging/rgb_dib.h"
#include "model/app_state.h"
#include "model/media_types.h"
#include "platform/imagelib/imagelib.h"
#include "platform/maker/brlavi.h"
#include "platform/vfw/avifile.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"
#include "render/active_clips.h"
#include "render/compose_frame.h"
#include "render/render_memory.h"
#include "render/render_pictures.h"
#include "render/source_cache.h"

namespace {

constexpr char kLogGetDib[] = "logged in GetDIB()";
constexpr char kNotEnoughMemory[] = "Not enough memory!";
// The largest gap between the frame a running copy takes and the one asked for, with Temporal 0.
constexpr LONG kCopyDriftMs = 200;

// How deep intermediate movies are nested in the render running now.
int g_depth = 0;
// Only ever goes up, once for each nested render started, whether or not it succeeds;
// NestedRenderCalls hands it out.
long g_nestedCalls = 0;

void Log(const char* text) { LogTrace(text, 0); }

// The image's pixels as a new 24-bit picture (colours used 0); null when memory runs out.
BYTE* PictureFromImage(IMGHANDLE image) {
  LONG width = 0;
  LONG height = 0;
  WORD bits = 0;
  const HGLOBAL dib = ImgGetDib(image, &width, &height, &bits);
  if (dib == 0) return nullptr;
  BYTE* picture = nullptr;
  // An image of another depth also ends in null, which is why callers promote palette images
  // before they come here.
  if (bits == 24) {
    const auto* source = static_cast<const BYTE*>(GlobalLock(dib));
    picture = source != nullptr ? AllocPicture(Dib24Bytes(width, height)) : nullptr;
    if (picture != nullptr) {
      std::memcpy(picture, source, Dib24Bytes(width, height));
      reinterpret_cast<BITMAPINFOHEADER*>(picture)->biClrUsed = 0;
    }
    if (source != nullptr) GlobalUnlock(dib);
  }
  GlobalFree(dib);
  return picture;
}

// The image (24 bits by now) brought to the working size: the imaging library's resize in normal
// mode, the Mitchell filter in double-size mode. The image may be resized in place.
BYTE* ToWorkingSize(IMGHANDLE image, int width, int height, std::int16_t doubleSize) {
  if (doubleSize == 0) {
    LONG w = 0;
    LONG h = 0;
    ImgGetInfo(image, &w, &h, nullptr);
    // The resize changes the image behind the handle. For a still held by the cache the new size
    // therefore stays, and the next frame of the same size skips this step.
    if ((w != width || h != height) && ImgResize(image, width, height) < 0) {
      Log(kLogGetDib);
      return nullptr;
    }
    BYTE* picture = PictureFromImage(image);
    if (picture == nullptr) Log(kLogGetDib);
    return picture;
  }
  BYTE* copy = PictureFromImage(image);
  if (copy == nullptr) {
    AfxMessageBox(kNotEnoughMemory);
    return nullptr;
  }
  // The filter works from a copy, so the image behind the handle keeps its own size in this mode.
  // The copy is freed whether or not the filter gave a picture.
  BYTE* picture = ResizeDIB(copy, width, height);
  FreePicture(copy);
  return picture;
}

// Brings images of up to 8 bits to 24, because PictureFromImage takes no other depth. The depth
// starts at 24, so an image whose depth is not filled in is left alone.
void PromoteSmallDepths(IMGHANDLE image) {
  WORD bits = 24;
  ImgGetInfo(image, nullptr, nullptr, &bits);
  if (bits <= 8) ImgPromoteTo24(image);
}

// A packed DIB in a block of its own (any depth) as a picture of the working size; frees it.
BYTE* FrameToPicture(BYTE* frame, int width, int height, std::int16_t doubleSize) {
  // A frame already at the working size needs no trip through the imaging library.
  if (doubleSize == 0 && AdoptAsPicture24(frame, width, height)) return frame;
  // The block's size is found from the locked pointer, which works only because the frame starts a
  // global block of its own. It has to be read before FreePicture releases that block.
  const IMGHANDLE image = ImgFromDib(frame, GlobalSize(GlobalHandle(frame)));
  FreePicture(frame);
  if (image < 0) {
    Log(kLogGetDib);
    return nullptr;
  }
  PromoteSmallDepths(image);
  BYTE* picture = ToWorkingSize(image, width, height, doubleSize);
  ImgFree(image);
  return picture;
}

// One read request. The name and header are references into the layer, so a Source must not
// outlive the layer it was made from.
struct Source {
  const std::string& name;
  std::int32_t frameIndex;
  const MediaHeaderCopy& header;
  std::int32_t clipTime;
};

// The node when it holds this source, else none (the source is then read on its own).
SourceFileNode* HoldingNode(SourceFileNode* node, const std::string& name) {
  // ReadSource has dealt with empty names before this test, so a node with nothing open can't
  // match. A node that holds another file counts as no node.
  return node != nullptr && node->fileName == name ? node : nullptr;
}

// Reads through the streams or reader open in the node when it holds this file; any holder that is
// not an AVI is read as FLI/FLC. Without a holder the file is read by name for this one frame.
// Either way FrameToPicture takes over the block and frees it or returns it.
BYTE* ReadMovieFrame(const Source& s, int width, int height, std::int16_t doubleSize, SourceFileNode* node) {
  SourceFileNode* holder = HoldingNode(node, s.name);
  BYTE* frame = nullptr;
  if (holder != nullptr) {
    frame = IsAviName(holder) ? ReadCachedAviFrame(s.frameIndex, holder) : ReadCachedFlicFrame(s.frameIndex, holder);
  } else {
    frame = static_cast<BYTE*>(BRL_AVIVIDEOREADFRAME(s.name.c_str(), s.frameIndex, nullptr));
  }
  if (frame == nullptr) {
    Log(kLogGetDib);
    return nullptr;
  }
  return FrameToPicture(frame, width, height, doubleSize);
}

// The header decides before the file does: a sequence header sends the request to
// ReadSequenceFrame, and anything else is read as a single still, for which the frame index plays
// no part.
BYTE* ReadImageFrame(const Source& s, int width, int height, std::int16_t doubleSize, std::int16_t fieldSelect,
                     std::int16_t fieldSelect2, SourceFileNode* node) {
  if (const auto* sequence = s.header.As<ImageSequenceHeader>()) {
    BYTE* frame = ReadSequenceFrame(s.name, s.frameIndex, sequence, fieldSelect, fieldSelect2);
    if (frame == nullptr) return nullptr;
    return FrameToPicture(frame, width, height, doubleSize);
  }
  SourceFileNode* holder = HoldingNode(node, s.name);
  const IMGHANDLE cached = CachedImageHandle(holder);
  // A negative handle means the cache has no still for this file, so it is loaded for this call
  // only.
  const IMGHANDLE image = cached >= 0 ? cached : ImgLoad(s.name);
  if (image < 0) {
    Log(kLogGetDib);
    return nullptr;
  }
  PromoteSmallDepths(image);
  BYTE* picture = ToWorkingSize(image, width, height, doubleSize);
  // Only a handle loaded here is freed. The cached one belongs to its node and is used again for
  // later frames.
  if (image != cached) ImgFree(image);
  return picture;
}

// A complete render of the timeline at the clip's time inside its intermediate range.
BYTE* RenderNestedMovie(const std::string& outputName, TimelineEvent* listHead, std::int32_t clipTime, int width,
                        int height, std::int16_t isPreview, std::int16_t fieldSelect, std::int16_t fieldSelect2,
                        SourceFileNode* node, const char* failure) {
  // An intermediate movie can contain further ones, so the depth limit is what ends a chain of
  // them; at the limit the source counts as unreadable.
  if (g_depth >= kMaxRenderDepth) {
    Log(failure);
    return nullptr;
  }
  BYTE* picture = NewDib24(width, height);
  if (picture == nullptr) {
    AfxMessageBox(kNotEnoughMemory);
    return nullptr;
  }
  // The nested render needs the cache from its first node, but the node given here is that of the
  // current track, so the list is walked back to its start.
  SourceFileNode* first = node;
  while (first != nullptr && first->prev != nullptr) first = first->prev;
  RenderRequest nested;
  nested.outputName = outputName;
  nested.time = clipTime;
  nested.frame = picture;
  nested.listHead = listHead;
  nested.fieldSelect = fieldSelect;
  nested.fieldSelect2 = fieldSelect2;
  nested.sourceTime = clipTime;
  nested.width = width;
  nested.height = height;
  nested.mode = kComposeRender;
  // The nested render's outcome goes to a local and is dropped; this function judges by the return
  // value alone.
  std::int16_t outcome = 0;
  nested.outcome = &outcome;
  nested.isPreview = isPreview;
  nested.cache = first;
  ++g_depth;
  ++g_nestedCalls;
  const int result = ComposeFrame(nested);
  // The depth is lowered before the result is looked at, so a failed render does not use up a
  // level for later ones.
  --g_depth;
  if (result != kComposeOk) {
    Log(failure);
    FreePicture(picture);
    return nullptr;
  }
  return picture;
}

// One source (a video layer's, or one side of a transition).
BYTE* ReadSource(const Source& s, const std::string& outputName, TimelineEvent* listHead, int width, int height,
                 std::int16_t isPreview, std::int16_t doubleSize, std::int16_t fieldSelect, std::int16_t fieldSelect2,
                 SourceFileNode* node, SourceFileNode* cache, const char* nestedFailure, bool* unsupported) {
  // An empty name stands for an intermediate movie, so it must be caught before the extension
  // tests. The nested render gets `cache`, while the file readers get `node`; for a transition
  // these are different nodes.
  if (s.name.empty()) {
    return RenderNestedMovie(outputName, listHead, s.clipTime, width, height, isPreview, fieldSelect, fieldSelect2,
                             cache, nestedFailure);
  }
  const std::string ext = PathExtension(s.name);
  if (IsVideoFile(ext)) return ReadMovieFrame(s, width, height, doubleSize, node);
  if (IsImageFile(ext)) return ReadImageFrame(s, width, height, doubleSize, fieldSelect, fieldSelect2, node);
  Log("logged in GetDIB(), File format NOT supported");
  *unsupported = true;
  return nullptr;
}

// Decides whether stored frames of the source can go into the output unchanged: size, compression
// and depth must agree, and up to 8 bits the colour tables too. Data too short for its header or
// table counts as different.
bool SameFormat(const std::vector<BYTE>& wanted, const std::vector<BYTE>& source) {
  if (wanted.size() < sizeof(BITMAPINFOHEADER) || source.size() < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER a;
  BITMAPINFOHEADER b;
  std::memcpy(&a, wanted.data(), sizeof a);
  std::memcpy(&b, source.data(), sizeof b);
  if (a.biWidth != b.biWidth || a.biHeight != b.biHeight || a.biCompression != b.biCompression ||
      a.biBitCount != b.biBitCount) {
    return false;
  }
  if (a.biBitCount > 8) return true;
  // A colour count of 0 means the full table for the depth: at 8 bits 256 colours of 4 bytes, 1024
  // bytes, so with a 40-byte header each format must be at least 1064 bytes long.
  const std::size_t colours = (a.biClrUsed != 0 ? a.biClrUsed : 1u << a.biBitCount) * 4;
  if (wanted.size() < a.biSize + colours || source.size() < b.biSize + colours) return false;
  return std::memcmp(wanted.data() + a.biSize, source.data() + b.biSize, colours) == 0;
}

// Closing a run and asking for a key frame go together: frames written after the run can't build
// on the stored frames copied before.
void EndRun(DirectCopyState& s) {
  s.CopyRunOpen = 0;
  s.ForceKeyFrame = 1;
}

// The stored frame at `index`: format, colour table, data; null (with the message) on failure.
BYTE* ReadStoredFrame(PAVISTREAM stream, LONG index) {
  LONG formatBytes = 0;
  // With a null buffer the call only reports the size. Anything under 40 bytes can't hold a
  // BITMAPINFOHEADER, which is written to further down.
  if (AVIStreamReadFormat(stream, index, nullptr, &formatBytes) != AVIERR_OK || formatBytes < 40) {
    AfxMessageBox("Error read video stream format information!");
    return nullptr;
  }
  LONG dataBytes = 0;
  if (AVIStreamRead(stream, index, 1, nullptr, 0, &dataBytes, nullptr) != AVIERR_OK || dataBytes < 0) {
    AfxMessageBox("Fail to read frame!");
    return nullptr;
  }
  BYTE* block = AllocPicture(static_cast<std::size_t>(formatBytes) + static_cast<std::size_t>(dataBytes));
  if (block == nullptr) return nullptr;
  LONG size = formatBytes;
  if (AVIStreamReadFormat(stream, index, block, &size) != AVIERR_OK) {
    AfxMessageBox("Error read video stream format information!");
    FreePicture(block);
    return nullptr;
  }
  LONG read = 0;
  // A frame with no data is valid and comes back as its format alone, so the read is skipped for
  // it. A read that delivers fewer bytes than announced is a failure.
  if (dataBytes > 0 && (AVIStreamRead(stream, index, 1, block + formatBytes, dataBytes, &read, nullptr) != AVIERR_OK ||
                        read != dataBytes)) {
    AfxMessageBox("Fail to read frame!");
    FreePicture(block);
    return nullptr;
  }
  // The block carries no separate length, so the header's image size tells the caller how many
  // data bytes follow the format.
  reinterpret_cast<BITMAPINFOHEADER*>(block)->biSizeImage = static_cast<DWORD>(dataBytes);
  return block;
}

}  // namespace

long NestedRenderCalls() { return g_nestedCalls; }

// Video layers fill slot 0 only, transitions fill a slot for each side that has a clip, and other
// kinds return 1 with both slots null. Once a nested render has succeeded, the cache is synced
// again for this layer and those after it.
int GetDIB(const std::string& outputName, TimelineEvent* listHead, const RenderLayer* layer, int width, int height,
           BYTE* pictures[2], std::int16_t isPreview, std::int16_t doubleSize, std::int16_t fieldSelect,
           std::int16_t fieldSelect2, SourceFileNode* node) {
  pictures[0] = pictures[1] = nullptr;
  DirectCopyState& state = CopyState();
  // With 8-bit output a change of source forces a key frame. The remembered name is the same one
  // ReadAviFrame compares against.
  if (state.CompileOutputBits == 8 && state.LastSourceName != layer->name) {
    state.LastSourceName = layer->name;
    state.ForceKeyFrame = 1;
  }
  bool unsupported = false;
  if (layer->kind == kLayerVideo) {
    // Only the start of the file name is compared, without the terminator: the first 12 characters
    // must match and whatever follows is ignored.
    if (PathFileName(layer->name).compare(0, sizeof kBlankFrameName - 1, kBlankFrameName) == 0) {
      pictures[0] = NewDib24(width, height);
      if (pictures[0] == nullptr) AfxMessageBox(kNotEnoughMemory);
      return pictures[0] != nullptr ? 1 : 0;
    }
    const Source s{layer->name, layer->frameIndex, layer->header, layer->clipTime};
    pictures[0] = ReadSource(s, outputName, listHead, width, height, isPreview, doubleSize, fieldSelect, fieldSelect2,
                             node, node, "logged in GetDIB(), recursive call NOT successful", &unsupported);
    if (pictures[0] == nullptr) return 0;
    // The nested render worked with the same cache and may have put its own sources into the
    // nodes, so they are brought back to this layer list before the next layer is read.
    if (layer->name.empty() && node != nullptr) SyncSourceCache(layer, width, height, node);
    return 1;
  }
  if (layer->kind != kLayerTransition) return 1;
  static const char* const kNestedFailure[2] = {"logged in GetDIB(), recursive call NOT secussful",
                                                 "logged in GetDIB(), recursive call NOT successful"};
  bool filled = false;
  bool nested = false;
  for (int slot = 0; slot < 2; ++slot) {
    if (!layer->sourceFound[slot]) continue;
    filled = true;
    // A transition has no file in its own node: side A is held by the node before it and side B by
    // the node after it. Either may be null at the ends of the list, and the file is then read on
    // its own.
    SourceFileNode* neighbour = node == nullptr ? nullptr : slot == 0 ? node->prev : node->next;
    const Source s{layer->sourceName[slot], layer->sourceFrame[slot], layer->sourceHeader[slot],
                   layer->sourceClipTime[slot]};
    pictures[slot] = ReadSource(s, outputName, listHead, width, height, isPreview, doubleSize, fieldSelect,
                                fieldSelect2, neighbour, node, kNestedFailure[slot], &unsupported);
    nested = nested || s.name.empty();
  }
  // One sync after both sides is enough. If side A was a nested render, side B's node may hold a
  // different file by now, but the name test in HoldingNode then makes B read on its own.
  if (nested && node != nullptr) SyncSourceCache(layer, width, height, node);
  // Fails only if a clip was there and neither side gave a picture. With A read and B unreadable
  // the result is 1 and pictures[1] stays null.
  if (filled && pictures[0] == nullptr && pictures[1] == nullptr) return 0;
  return 1;
}

BYTE* ReadSequenceFrame(const std::string& name, std::int32_t frameIndex, const ImageSequenceHeader* header,
                        std::int16_t fieldSelect, std::int16_t fieldSelect2) {
  // The reader gets a local copy because the caller's header is const and may be null. The field
  // mode below is taken from this copy after the call.
  ImageSequenceHeader copy = header != nullptr ? *header : ImageSequenceHeader{};
  ImageSequenceHeader* ref = &copy;
  auto* frame = static_cast<BYTE*>(BRL_AVIVIDEOREADFRAME(name.c_str(), frameIndex, &ref));
  if (frame == nullptr) {
    AfxMessageBox(kNotEnoughMemory);
    return nullptr;
  }
  // Which lines: the whole frame without a field mode; else by the choice and the field order.
  const WORD mode = copy.fieldMode;
  if (mode == 0 || mode > 4) return frame;
  const bool firstOdd = mode == 1 || mode == 3;  // fields in order A, B: the odd lines first
  int even = 0;
  // With fieldSelect 0 the first field is taken; otherwise fieldSelect2 0 takes the second and any
  // other value the first. In mode 1 the odd lines come first, so the second field gives even = 1;
  // in mode 2 the order is turned round and the second field gives even = 0.
  if (fieldSelect == 0) {
    even = firstOdd ? 0 : 1;
  } else {
    const bool second = fieldSelect2 == 0;
    even = firstOdd == second ? 1 : 0;
  }
  BITMAPINFOHEADER h;
  std::memcpy(&h, frame, sizeof h);
  const int width = h.biWidth;
  const int height = h.biHeight;
  const int half = height / 2;
  // Frames of another depth, or with fewer than two lines, can't be split and are returned whole.
  if (h.biBitCount != 24 || width <= 0 || half <= 0) return frame;
  BYTE* halfPicture = NewDib24(width, half);
  if (halfPicture == nullptr) {
    AfxMessageBox(kNotEnoughMemory);
    FreePicture(frame);
    return nullptr;
  }
  ExtractField(halfPicture, frame, even);
  FreePicture(frame);
  const IMGHANDLE image = ImgFromDib(halfPicture, Dib24Bytes(width, half));
  FreePicture(halfPicture);
  if (image < 0) return nullptr;
  BYTE* picture = nullptr;
  // The single field is stretched back to the frame's height: a 720x480 frame gives a 720x240
  // field, which becomes 720x480 again.
  if (ImgResize(image, width, height) >= 0) picture = PictureFromImage(image);
  if (picture == nullptr) AfxMessageBox(kNotEnoughMemory);
  ImgFree(image);
  return picture;
}

// Works in stages: check that the source can be copied at all, keep its stream open, then choose
// the frame to copy from the state of the run. Each kRender result leaves *frame null, so the
// caller has to render the frame itself.
RawFrameResult ReadAviFrame(const std::vector<BYTE>& outputFormat, std::int32_t frameIndex, const std::string& name,
                            BYTE** frame) {
  *frame = nullptr;
  DirectCopyState& s = CopyState();
  if (name.empty() || !HasExtension(name, ".avi")) {
    if (s.CopyRunOpen != 0) EndRun(s);
    return RawFrameResult::kRender;
  }
  // A new source ends the run even if none was open, so that its first written frame is a key
  // frame.
  if (s.LastSourceName != name) {
    s.LastSourceName = name;
    EndRun(s);
  }
  // The stream stays open in the state between calls and is released here when another file takes
  // its place.
  if (s.runStream == nullptr || s.runSource != name) {
    if (s.runStream != nullptr) AVIStreamRelease(s.runStream);
    s.runStream = nullptr;
    s.runSource.clear();
    if (AVIStreamOpenFromFile(&s.runStream, name.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr) != AVIERR_OK) {
      s.runStream = nullptr;
      AfxMessageBox("Fail to open video stream of source avi file!");
      EndRun(s);
      return RawFrameResult::kRender;
    }
    s.runSource = name;
  }
  PAVISTREAM stream = s.runStream;
  LONG formatBytes = 0;
  AVIStreamReadFormat(stream, 0, nullptr, &formatBytes);
  std::vector<BYTE> format(static_cast<std::size_t>(std::max<LONG>(formatBytes, 0)));
  if (formatBytes <= 0 || AVIStreamReadFormat(stream, 0, format.data(), &formatBytes) != AVIERR_OK ||
      !SameFormat(outputFormat, format)) {
    if (s.CopyRunOpen != 0) EndRun(s);
    return RawFrameResult::kRender;
  }
  const LONG length = AVIStreamLength(stream);
  if (frameIndex < 0 || frameIndex >= length) {
    // Forgetting the name makes the next request count as a change of source, even when it is for
    // this same file.
    s.LastSourceName.reset();
    EndRun(s);
    return RawFrameResult::kRender;
  }

  // -1 means no frame chosen yet; it stays so when no run is open or the open one can't go on.
  LONG copy = -1;
  if (s.CopyRunOpen != 0) {
    const LONG next = s.NextSourceFrame;
    if (App().Temporal == 0) {
      // The frame copied is the next one in the run, not the one asked for. At 25 frames per
      // second with 100 next, a request for 105 is 200 ms away and still copies 100; a request for
      // 106 is 240 ms away and ends the run.
      const LONG drift = std::abs(AVIStreamSampleToTime(stream, frameIndex) - AVIStreamSampleToTime(stream, next));
      if (next < length && drift <= kCopyDriftMs) copy = next;
    } else if (frameIndex == next) {
      copy = next;
    } else if (frameIndex == next - 1) {
      return RawFrameResult::kRepeat;
    }
    // Ending the run does not settle this request: the code below can open a new run at once if
    // the asked frame is a key frame.
    if (copy < 0) EndRun(s);
  }
  if (copy < 0) {
    // A run can't begin on a frame that depends on earlier ones, since the output does not hold
    // those; such a frame is rendered until a request meets a key frame.
    if (!AVIStreamIsKeyFrame(stream, frameIndex)) {
      s.NextSourceFrame = frameIndex;
      return RawFrameResult::kRender;
    }
    copy = frameIndex;
    s.CopyRunOpen = 1;
  }
  if (AVIStreamIsKeyFrame(stream, copy)) s.ForceKeyFrame = 1;
  *frame = ReadStoredFrame(stream, copy);
  if (*frame == nullptr) {
    EndRun(s);
    return RawFrameResult::kRender;
  }
  // Moves on from the frame copied, not the one asked for, and only after a successful read, so
  // the run goes through the stored frames without a gap.
  s.NextSourceFrame = copy + 1;
  return RawFrameResult::kCopied;
}
