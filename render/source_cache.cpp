/*
 * Keeps one node per track in a doubly linked list, each holding the open streams, FLIC reader,
 * still image and trail buffers of that track's source. SyncSourceCache goes first for a time's
 * layers: it opens what they name and leaves alone a source whose file name is unchanged.
 * ReadCachedAviFrame, ReadCachedFlicFrame and CachedImageHandle then work from the open node and
 * open nothing. Lookups rewind to the first node, so any node of the list can be passed as the
 * cache. Closing leaves the nodes linked for another use; FreeSourceCache deletes them.
 */
#include "render/source_cache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "imaging/flic_reader.h"
#include "imaging/rgb_dib.h"
#include "model/pixel_convert.h"
#include "model/preview_media.h"
#include "platform/win/global_memory.h"
#include "platform/win/paths.h"
#include "render/active_clips.h"
#include "render/layer_blend.h"
#include "render/render_pictures.h"

namespace {

bool IsAviPath(std::string_view path) { return HasExtension(path, ".avi"); }
bool IsFlicPath(std::string_view path) { return HasExtension(path, ".flc") || HasExtension(path, ".fli"); }
bool IsSeqPath(std::string_view path) { return HasExtension(path, ".seq"); }

SourceFileNode* FirstNode(SourceFileNode* node) {
  while (node != nullptr && node->prev != nullptr) node = node->prev;
  return node;
}

void FreeTrailBuffers(SourceFileNode* node) {
  FreePicture(node->trailImage);
  FreePicture(node->trailMask);
  node->trailImage = nullptr;
  node->trailMask = nullptr;
}

// Closes the node's source (not its trailing buffers).
void CloseSource(SourceFileNode* node) {
  // The frame getter reads from the video stream, so it is closed first. Each member goes back to
  // its empty value, which makes a second close harmless; fileName is left to the caller.
  if (node->frameGetter != nullptr) AVIStreamGetFrameClose(node->frameGetter);
  if (node->videoStream != nullptr) AVIStreamRelease(node->videoStream);
  if (node->audioStream != nullptr) AVIStreamRelease(node->audioStream);
  node->frameGetter = nullptr;
  node->videoStream = nullptr;
  node->audioStream = nullptr;
  if (node->stillImage >= 0) ImgFree(node->stillImage);
  node->stillImage = -1;
  if (node->flicReader != nullptr) {
    FlicClose(node->flicReader);
    delete node->flicReader;
    node->flicReader = nullptr;
  }
}

// Opens the path into the node, whose source is closed. A still is loaded only when `loadStill`.
void OpenByName(SourceFileNode* node, const std::string& path, bool loadStill) {
  // The name is stored before the open is tried and stays when it fails, so the next sync sees the
  // same name and doesn't try the bad file again for each frame.
  node->fileName = path;
  if (IsAviPath(path)) {
    node->sourceKind = kSourceAvi;
    if (AVIStreamOpenFromFile(&node->videoStream, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr) != AVIERR_OK) {
      node->videoStream = nullptr;
    } else {
      node->frameGetter = AVIStreamGetFrameOpen(node->videoStream, nullptr);
    }
  } else if (IsFlicPath(path)) {
    node->sourceKind = kSourceFlic;
    auto* reader = new FlicReader;
    // Positioned without the escape check of the skipping read: an ESC the compile waits for
    // stays queued.
    if (FlicOpen(reader, path.c_str()) != 0 || SeekFlicFrame(reader, 0) != 0) {
      FlicClose(reader);
      delete reader;
    } else {
      node->flicReader = reader;
    }
  } else if (loadStill && IsStillPath(path)) {
    node->sourceKind = kSourceStill;
    const IMGHANDLE image = ImgLoad(path);
    node->stillImage = image >= 0 ? image : -1;
  } else {
    node->sourceKind = IsSeqPath(path) ? kSourceSequence : kSourceOther;
  }
}

void SyncVideoLayer(const RenderLayer* layer, int width, int height, SourceFileNode* node) {
  // Comes before the name test because the trailing settings can change while the file stays the
  // same.
  if (HasTrailingEffect(layer, node) != 0) EnsureTrailBuffers(node, width, height);
  if (!layer->name.empty() && layer->name == node->fileName) return;
  CloseSource(node);
  node->fileName.clear();
  node->sourceKind = kSourceOther;
  if (!layer->name.empty()) OpenByName(node, layer->name, !layer->header);
}

void SyncTransitionSource(const RenderLayer* layer, int slot, SourceFileNode* node) {
  if (node == nullptr || !layer->sourceFound[slot]) return;
  const std::string& name = layer->sourceName[slot];
  if (name == node->fileName) return;
  CloseSource(node);
  node->fileName.clear();
  node->sourceKind = kSourceOther;
  if (!name.empty()) OpenByName(node, name, true);
}

}  // namespace

bool EnsureTrailBuffers(SourceFileNode* node, int width, int height) {
  // The mask's size isn't tested, since both are made together at one size. Matching buffers keep
  // their contents; another size starts again from a black picture and a transparent mask.
  if (node->trailImage != nullptr && node->trailMask != nullptr && DibWidth(node->trailImage) == width &&
      DibHeight(node->trailImage) == height) {
    return true;
  }
  FreeTrailBuffers(node);
  node->trailImage = NewDib24(width, height);
  node->trailMask = NewMask8(width, height);
  // Both or neither: if one allocation fails the other is freed too, so the return can look at
  // trailImage alone.
  if (node->trailImage == nullptr || node->trailMask == nullptr) FreeTrailBuffers(node);
  return node->trailImage != nullptr;
}

// Deleting a node releases what it holds, which FreeSourceCache relies on.
SourceFileNode::~SourceFileNode() { CloseSourceNode(this); }

// Goes by exclusion: an extension other than the five listed counts as a still, so "a.txt" passes
// and it is left to ImgLoad to refuse it.
bool IsStillPath(std::string_view path) {
  const std::string ext = PathExtension(path);
  if (ext.empty()) return false;
  for (const char* other : {".avi", ".flc", ".fli", ".seq", ".wav"}) {
    if (HasExtension(path, other)) return false;
  }
  return true;
}

bool IsAviName(const SourceFileNode* node) { return node != nullptr && IsAviPath(node->fileName); }
bool IsFlicName(const SourceFileNode* node) { return node != nullptr && IsFlicPath(node->fileName); }
bool IsStillName(const SourceFileNode* node) { return node != nullptr && IsStillPath(node->fileName); }
bool IsSeqName(const SourceFileNode* node) { return node != nullptr && IsSeqPath(node->fileName); }

// The caller supplies the first node, which becomes track 1; tracks 2 to count are appended. It
// must have no followers yet, as its next is overwritten, and must come from new if
// FreeSourceCache is to delete it.
void InitSourceCache(int count, SourceFileNode* first) {
  if (first == nullptr) return;
  first->prev = nullptr;
  first->trackNumber = 1;
  SourceFileNode* last = first;
  for (int track = 2; track <= count; ++track) {
    auto* node = new SourceFileNode;
    node->trackNumber = static_cast<std::int16_t>(track);
    node->prev = last;
    last->next = node;
    last = node;
  }
}

// Adds no node for an unknown track, unlike SourceNodeForTrack, so the memory estimate's lookups
// leave the cache unchanged.
SourceFileNode* FindSourceNode(SourceFileNode* cache, int track) {
  for (SourceFileNode* node = FirstNode(cache); node != nullptr; node = node->next) {
    if (node->trackNumber == track) return node;
  }
  return nullptr;
}

SourceFileNode* SourceNodeForTrack(SourceFileNode* cache, int track) {
  SourceFileNode* node = FirstNode(cache);
  if (node == nullptr || track < 1) return nullptr;
  for (;;) {
    if (node->trackNumber == track) return node;
    if (node->next == nullptr) break;
    node = node->next;
  }
  // Adds the nodes in between as well: with tracks 1 to 3, asking for 5 appends 4 and 5. The
  // numbers stay without gaps, which the prev and next steps of a transition need.
  while (node->trackNumber < track) {
    auto* added = new SourceFileNode;
    added->trackNumber = static_cast<std::int16_t>(node->trackNumber + 1);
    added->prev = node;
    node->next = added;
    node = added;
  }
  return node->trackNumber == track ? node : nullptr;
}

void SyncSourceCache(const RenderLayer* layer, int width, int height, SourceFileNode* cache) {
  for (; layer != nullptr; layer = layer->next) {
    if (layer->kind != kLayerVideo && layer->kind != kLayerTransition) continue;
    SourceFileNode* node = SourceNodeForTrack(cache, layer->track);
    if (node == nullptr) continue;
    if (layer->kind == kLayerVideo) {
      SyncVideoLayer(layer, width, height, node);
    } else {
      // A transition takes its sources from the neighbouring tracks: on track 2, slot 0 uses node
      // 1 and slot 1 node 3. The trail is turned off on the transition's own node, not on the
      // neighbours.
      SyncTransitionSource(layer, 0, node->prev);
      SyncTransitionSource(layer, 1, node->next);
      node->trailOn = 0;
    }
  }
}

void CloseSourceNode(SourceFileNode* node) {
  if (node == nullptr) return;
  CloseSource(node);
  FreeTrailBuffers(node);
  // With the name cleared, the next sync opens the source again even if the layer names the same
  // file.
  node->fileName.clear();
}

void CloseSourceCache(SourceFileNode* cache) {
  for (SourceFileNode* node = FirstNode(cache); node != nullptr; node = node->next) CloseSourceNode(node);
}

void FreeSourceCache(SourceFileNode* cache) {
  SourceFileNode* node = FirstNode(cache);
  while (node != nullptr) {
    SourceFileNode* next = node->next;
    delete node;
    node = next;
  }
}

void ReopenAudioStream(const char* name, int track, SourceFileNode* cache) {
  SourceFileNode* node = SourceNodeForTrack(cache, track);
  if (node == nullptr) return;
  if (name != nullptr && node->fileName == name) return;
  node->fileName = name != nullptr ? name : "";
  if (node->audioStream != nullptr) AVIStreamRelease(node->audioStream);
  node->audioStream = nullptr;
  if (IsAviPath(node->fileName)) {
    node->sourceKind = kSourceAvi;
    if (AVIStreamOpenFromFile(&node->audioStream, node->fileName.c_str(), streamtypeAUDIO, 0, OF_READ, nullptr) !=
        AVIERR_OK) {
      node->audioStream = nullptr;
    }
  }
}

int ReadStreamSamples(PAVISTREAM stream, LONG start, void* buffer, LONG bufferBytes, LONG count, LONG /*ignored*/) {
  if (stream == nullptr) return 0;
  return AVIStreamRead(stream, start, count, buffer, bufferBytes, nullptr, nullptr) == AVIERR_OK ? 1 : 0;
}

// The caller owns the result and frees it with FreePicture; the frame AVIStreamGetFrame returns
// stays the getter's, which is why it is copied. 16-bit frames come back as 24-bit, other depths
// as they are.
BYTE* ReadCachedAviFrame(std::int32_t frameIndex, SourceFileNode* node) {
  if (node == nullptr || node->frameGetter == nullptr) return nullptr;
  const auto* frame = static_cast<const BYTE*>(AVIStreamGetFrame(node->frameGetter, frameIndex));
  if (frame == nullptr) return nullptr;
  BITMAPINFOHEADER h;
  std::memcpy(&h, frame, sizeof h);
  if (h.biSize < sizeof h || h.biWidth <= 0 || h.biHeight <= 0) return nullptr;
  const int width = h.biWidth;
  const int height = h.biHeight;
  const std::size_t available = GlobalSize(GlobalHandle(frame));
  if (h.biBitCount == 16) {
    const std::size_t from = DibStride(width, 16);
    if (h.biSize + from * height > available) return nullptr;
    BYTE* copy = AllocPicture(Dib24Bytes(width, height));
    if (copy == nullptr) return nullptr;
    std::memcpy(copy, frame, sizeof h);
    auto* out = reinterpret_cast<BITMAPINFOHEADER*>(copy);
    out->biSize = sizeof h;
    out->biBitCount = 24;
    out->biCompression = BI_RGB;
    out->biClrUsed = 0;
    out->biSizeImage = DibStride(width, 24) * static_cast<DWORD>(height);
    const std::size_t to = DibStride(width, 24);
    const BYTE* src = frame + h.biSize;
    BYTE* dst = copy + sizeof h;
    // Goes row by row because the strides differ: at width 5, 12 bytes a row at 16 bits and 16 at
    // 24 bits. Source rows start after biSize, which may exceed 40.
    for (int y = 0; y < height; ++y) Rgb555ToRgb24(src + y * from, dst + y * to, width, 1);
    return copy;
  }
  DWORD colours = h.biClrUsed;
  // Zero colours used means a full table at 8 bits or fewer: at 8 bits 256 entries, or 1024 bytes.
  if (colours == 0 && h.biBitCount <= 8) colours = 1u << h.biBitCount;
  const std::size_t rows = static_cast<std::size_t>(DibStride(width, h.biBitCount)) * height;
  const std::size_t bytes = h.biSize + static_cast<std::size_t>(colours) * 4 + rows;
  if (bytes > available) return nullptr;
  // The getter's own copy of the frame (made ahead while frames are read in order) when it holds
  // the same bytes.
  if (bytes == available) {
    if (auto* copy = static_cast<BYTE*>(AVIStreamGetFrameCopy(node->frameGetter, frameIndex))) {
      if (GlobalSize(GlobalHandle(copy)) == bytes) return copy;
      FreePicture(copy);
    }
  }
  return CopyToPicture(frame, bytes);
}

BYTE* ReadCachedFlicFrame(std::int32_t frameIndex, SourceFileNode* node) {
  FlicReader* reader = node != nullptr ? node->flicReader : nullptr;
  if (reader == nullptr || reader->image == nullptr) return nullptr;
  const BITMAPINFOHEADER* info = FlicInfo(reader);
  const int height = std::abs(info->biHeight);
  const std::size_t stride = FlicStride(reader);
  BYTE* copy = AllocPicture(kMaskHeaderBytes + stride * height);
  if (copy == nullptr) return nullptr;
  // The seek comes before both copies so that the colour table and the rows belong to the same
  // frame.
  SeekFlicFrame(reader, frameIndex);
  std::memcpy(copy, reader->image, kMaskHeaderBytes);
  auto* out = reinterpret_cast<BITMAPINFOHEADER*>(copy);
  out->biHeight = height;
  out->biSizeImage = static_cast<DWORD>(stride * height);
  const BYTE* rows = FlicRows(reader);
  for (int y = 0; y < height; ++y) {
    // Turns the row order round: with 200 rows, output row 0 takes reader row 199. The positive
    // biHeight set above matches this bottom-up order.
    std::memcpy(copy + kMaskHeaderBytes + y * stride, rows + (height - 1 - y) * stride, stride);
  }
  return copy;
}

// The node still owns the handle; CloseSource frees it.
IMGHANDLE CachedImageHandle(const SourceFileNode* node) { return node != nullptr ? node->stillImage : -1; }

int HasTrailingEffect(const RenderLayer* layer, SourceFileNode* node) {
  if (node == nullptr) return 0;
  for (const FilterNode* f = layer != nullptr ? layer->effects : nullptr; f != nullptr; f = f->next) {
    const FilterParam* first = f->paramList;
    // The first trailing effect with a non-zero shortValues[9] wins, and the node takes its
    // settings. When none is found, trailOn alone is cleared and the older values stay.
    if (f->id != kEffectTrailing || first == nullptr || first->shortValues[9] == 0) continue;
    node->trailStyle = first->shortValues[9];
    node->trailDecay = first->shortValues[2];
    node->trailAmount = first->shortValues[7];
    node->trailOn = 1;
    return 1;
  }
  node->trailOn = 0;
  return 0;
}
