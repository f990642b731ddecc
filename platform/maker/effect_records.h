// The effect chain records that a clip hands to the effect, transition and animation libraries
// (the transition library calls the chain's node BRL_FILTERS). The values keep their order,
// widths and defaults, because the timeline file stores them; the links are ordinary pointers.
// Ownership (the operations live in model/effect_records.h):
//   a FilterNode owns its parameter list, DIB-pair list, keyframe list and bitmap list;
//   a FilterParam owns its extra record (with its tables) and its point set;
//   a KeyframeNode owns its transform, and the first keyframe its header;
//   the plug-in record and the three header transforms of effect 1510 are shared by a node and
//   all its copies (shared_ptr), and no free operation touches them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/win/win_types.h"

class CBitmap;             // a picture of the framework's drawing layer
struct FilterPluginRecord;  // the plug-in host's record of one filter plug-in

// Effect ids.
constexpr std::int16_t kLastTransitionId = 999;
constexpr std::int16_t kEffectVideoScreenAnimation = 1510;
constexpr std::int16_t kEffectVideoScreenAnimationStored = 1511;  // the id 1510 has in files
constexpr std::int16_t kEffectCelAnimation = 1520;
constexpr std::int16_t kEffectTrailing = 9000;
constexpr std::int16_t kEffectPlugin = 9999;

constexpr int kFilterNameBytes = 128;
constexpr int kFilterPathBytes = 128;
constexpr int kBitmapPathBytes = 80;

// 256 output levels, entry i for input level i.
struct LookupTable {
  std::array<std::uint8_t, 256> levels{};
};

struct FilterParamExtra {
  std::int16_t values[10] = {};
  LookupTable* redTable = nullptr;
  LookupTable* greenTable = nullptr;
  LookupTable* blueTable = nullptr;
  LookupTable* masterTable = nullptr;
};

struct PointSet {
  std::int16_t values[27] = {};
};

// A parameter record; parameter lists are doubly linked.
struct FilterParam {
  FilterParam* next = nullptr;
  FilterParam* prev = nullptr;
  std::int16_t shortValues[14] = {};
  std::uint32_t longValues[5] = {};
  FilterParamExtra* extra = nullptr;
  void* reserved = nullptr;  // the libraries' own; never copied, stored or freed
  PointSet* pointSet = nullptr;
  char path1[kFilterPathBytes] = {};
  char path2[kFilterPathBytes] = {};
  // The full paths when they are longer than the fields hold (empty otherwise): see FullPathOf.
  std::string fullPath1;
  std::string fullPath2;
};

// The record as the libraries lay it out: 324 bytes, little-endian, pointers 32 bits wide.
constexpr int kFilterParamImageBytes = 324;
constexpr int kFilterParamShortValuesOffset = 8;
constexpr int kFilterParamLongValuesOffset = 36;

// Ten transform values, then a 3 x 3 matrix in row order (computed by the libraries only).
struct TransformRecord {
  float transformValues[10] = {};
  float matrix[3][3] = {};
};

struct KeyframeHeader {
  std::uint8_t unused0[8] = {};
  std::uint32_t long1 = 0;
  std::uint32_t long2 = 0;
  std::uint16_t unused16 = 0;
  std::int16_t short1 = 0;
  std::int16_t short2 = 0;
  std::int16_t short3 = 0;
  std::uint32_t long3 = 0;
  std::int16_t short4 = 0;  // stored for effect 1520 only
  // Set for effect 1510 when it is read from a file; shared by every copy of the node.
  std::shared_ptr<TransformRecord> headerTransforms[3];
};

// One point group: a pair of values, then four more.
struct PointGroup {
  std::int16_t pair[2] = {};
  std::int16_t values[4] = {};
};

// One keyframe; keyframe lists are doubly linked and only the first keyframe has a header.
struct KeyframeNode {
  KeyframeNode* next = nullptr;
  KeyframeNode* prev = nullptr;
  std::uint32_t libraryWord1 = 0;  // copied with the keyframe, not stored in files
  std::uint32_t libraryWord2 = 0;
  KeyframeHeader* header = nullptr;
  TransformRecord* transform = nullptr;
  std::uint8_t libraryBytes[10] = {};  // neither copied nor stored
  std::int16_t libraryValue = 0;       // neither copied nor stored
  std::int16_t keyValues[11] = {};
  PointGroup pointGroups[4];
};

// A picture file of a transition or cel animation; the list is doubly linked. The bitmap
// object is empty unless a user of the list loads the picture into it.
struct BitmapListEntry {
  char path[kBitmapPathBytes] = {};
  std::string fullPath;  // the full path when the field cannot hold it
  BitmapListEntry* next = nullptr;
  BitmapListEntry* prev = nullptr;
  std::shared_ptr<CBitmap> bitmap;
};

// Two packed bitmaps (header + pixels) in movable memory blocks: A by handle, B locked.
struct FilterDibPair {
  FilterDibPair* next = nullptr;
  std::int16_t value = 0;
  HGLOBAL bitmapA = 0;
  void* bitmapB = nullptr;
};

// A plug-in's parameter store; lives in a locked movable block, as does its buffer.
struct PluginParamBlock {
  void* buffer = nullptr;
  char tag[4] = {'O', 'T', 'O', 'F'};
};

// The record a filter plug-in node shares with its plug-in: the bytes both sides read and write
// (zero-filled when made) and the host's parameter store, which the plug-in host owns.
constexpr int kFilterPluginRecordBytes = 445;
// A plug-in that makes a mask writes these two characters here.
constexpr int kPluginMaskMarkerOffset = 213;
struct FilterPluginRecord {
  std::array<std::uint8_t, kFilterPluginRecordBytes> bytes{};
  PluginParamBlock* params = nullptr;
  // The plug-in's private data word, handed to each of its calls (0 in a record read from a file).
  std::intptr_t dataWord = 0;
};

// One effect, transition, trailing effect or plug-in filter of a clip's chain.
struct FilterNode {
  FilterNode* next = nullptr;
  std::int16_t id = 0;
  char name[kFilterNameBytes] = {};  // id 9999: the plug-in's file path
  std::string fullName;              // that path in full when the field cannot hold it
  BitmapListEntry* bitmapList = nullptr;
  FilterParam* paramList = nullptr;
  FilterDibPair* dibPairList = nullptr;
  KeyframeNode* keyframeList = nullptr;  // ids 1510 and 1520 only
  std::shared_ptr<FilterPluginRecord> pluginRecord;
};
using BRL_FILTERS = FilterNode;

// The path a fixed field stands for: the full path beside it when there is one, else the field's
// text up to its zero.
inline std::string FullPathOf(const std::string& full, const char* field, std::size_t bytes) {
  if (!full.empty()) return full;
  std::size_t n = 0;
  while (n < bytes && field[n] != '\0') ++n;
  return std::string(field, n);
}
