// The renderer's cache of open source files: one node per track number, in track order, holding
// the track's open AVI streams and frame getter, its FLI/FLC reader, its loaded still image and
// its trailing-effect buffers. A compile makes the cache (InitSourceCache), the renderer brings
// it up to date before every frame (SyncSourceCache) and the compile frees it at its end.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/imagelib/imagelib.h"
#include "platform/vfw/avifile.h"
#include "platform/win/win_types.h"

struct FlicReader;
struct RenderLayer;

// sourceKind values.
constexpr std::int16_t kSourceAvi = 0;
constexpr std::int16_t kSourceFlic = 1;
constexpr std::int16_t kSourceStill = 2;
constexpr std::int16_t kSourceSequence = 3;
constexpr std::int16_t kSourceOther = 4;

// The number of nodes a compile's cache starts with; it grows to the highest track a layer names.
constexpr int kSourceCacheNodes = 10;

struct SourceFileNode {
  SourceFileNode() = default;
  SourceFileNode(const SourceFileNode&) = delete;
  SourceFileNode& operator=(const SourceFileNode&) = delete;
  // Closes whatever the node holds (CloseSourceNode).
  ~SourceFileNode();

  SourceFileNode* next = nullptr;
  SourceFileNode* prev = nullptr;
  FlicReader* flicReader = nullptr;  // open and holding a frame, or null
  std::string fileName;              // full path of the open source; empty: nothing open
  PAVISTREAM videoStream = nullptr;
  PAVISTREAM audioStream = nullptr;
  PGETFRAME frameGetter = nullptr;
  IMGHANDLE stillImage = -1;
  std::int16_t trackNumber = 0;
  std::int16_t sourceKind = kSourceOther;
  BYTE* trailImage = nullptr;  // locked 24-bit picture of the trail
  BYTE* trailMask = nullptr;   // locked 8-bit mask of the trail, values 0..128
  std::int16_t trailOn = 0;
  std::int16_t trailStyle = 0;
  std::int16_t trailDecay = 0;
  std::int16_t trailAmount = 0;
};

// Name tests on a node's file name (extensions without regard to case).
bool IsAviName(const SourceFileNode* node);
bool IsFlicName(const SourceFileNode* node);
bool IsStillName(const SourceFileNode* node);  // none of .AVI .FLC .FLI .SEQ .WAV (and not empty)
bool IsSeqName(const SourceFileNode* node);
bool IsStillPath(std::string_view path);

// `first` (made by the caller, prev null) becomes track 1 and nodes for tracks 2..count follow.
void InitSourceCache(int count, SourceFileNode* first);
// The node of a track, searched from any node of the cache; nullptr when the cache has none.
SourceFileNode* FindSourceNode(SourceFileNode* cache, int track);
// The same, appending nodes up to that track when the cache is shorter.
SourceFileNode* SourceNodeForTrack(SourceFileNode* cache, int track);
// For `layer` and every layer after it: the node of the layer's track holds the layer's source
// (a transition's sources A and B in the nodes of the tracks below and above it); sources whose
// path did not change stay open. Trailing-effect buffers of `width` x `height` are made for
// video layers with an active trailing effect.
void SyncSourceCache(const RenderLayer* layer, int width, int height, SourceFileNode* cache);
// Closes everything the node holds and clears its name; the node stays.
void CloseSourceNode(SourceFileNode* node);
// CloseSourceNode for every node of the cache.
void CloseSourceCache(SourceFileNode* cache);
// Closes and deletes every node of the cache (the first one too); nullptr is allowed.
void FreeSourceCache(SourceFileNode* cache);

// The audio compile's reads: the node of the track opens the audio stream of an AVI `name`
// unless it holds that path already; nullptr clears the node's name and audio.
void ReopenAudioStream(const char* name, int track, SourceFileNode* cache);
// `count` samples from `start`: 1, or 0 on a read error.
int ReadStreamSamples(PAVISTREAM stream, LONG start, void* buffer, LONG bufferBytes, LONG count, LONG ignored);

// Frame `frameIndex` of the node's AVI as a new locked packed DIB (16-bit frames come as 24-bit
// ones), or nullptr when there is no frame. FreePicture frees it.
BYTE* ReadCachedAviFrame(std::int32_t frameIndex, SourceFileNode* node);
// Frame `frameIndex` of the node's FLI/FLC as a new locked 8-bit packed DIB (bottom-up), or
// nullptr. The reader reads on from its frame, and rewinds only for an earlier one.
BYTE* ReadCachedFlicFrame(std::int32_t frameIndex, SourceFileNode* node);
IMGHANDLE CachedImageHandle(const SourceFileNode* node);
// The node's trail picture and mask at the size: made black and fully transparent when missing
// or of another size. False when memory ran out (the node then has neither).
bool EnsureTrailBuffers(SourceFileNode* node, int width, int height);
// Sets the node's trailing values from the first trailing effect of the layer's list that is
// switched on (its first record's style nonzero): 1; otherwise trailOn 0 and 0.
int HasTrailingEffect(const RenderLayer* layer, SourceFileNode* node);
