/*
 * Builds, deep-copies and frees effect chains, in which a node owns lists of parameter records,
 * keyframes, bitmap paths and DIB pairs. Copying runs from the chain down to the lookup tables:
 * the caller supplies the first record of a list, and the copy routine allocates one more for each
 * further source record. Freeing takes the same way down and nulls the fields it empties. The
 * plug-in record and the keyframe header's transforms are shared between copies, so no routine
 * here frees them. Plug-in parameter blocks lie in locked global memory and have their own create
 * and free pair; the chain records use new and delete.
 */
#include "model/effect_records.h"

#include <cstring>

#include "platform/win/global_memory.h"

const float kDefaultTransformValues[10] = {0, 0, 0, 1, 1, 1, 0, 0, 0, 0};

namespace {

// Copies a text field as a string: at most `bytes` bytes, stopping at the source's zero; the
// rest of the destination is cleared.
void CopyTextField(char* dst, const char* src, std::size_t bytes) {
  // A source that fills the whole field has no zero within it: n then equals bytes and the copy
  // has no terminator either. Readers of these fields must keep to the field size.
  const std::size_t n = strnlen(src, bytes);
  std::memcpy(dst, src, n);
  // Clearing the tail matters because FilterParamImage copies the path fields whole, so old
  // characters behind the zero would end up in the image.
  if (n < bytes) std::memset(dst + n, 0, bytes - n);
}

bool IsKeyframedEffect(std::int16_t id) { return id == kEffectVideoScreenAnimation || id == kEffectCelAnimation; }

// Makes dst match src and reuses a table that dst already has. dst must therefore be null or point
// to a table of its own, never to one shared with another record.
void CopyTable(LookupTable*& dst, const LookupTable* src) {
  if (src == nullptr) {
    delete dst;
    dst = nullptr;
    return;
  }
  if (dst == nullptr) dst = new LookupTable;
  *dst = *src;
}

void FreeKeyframeList(KeyframeNode*& first) {
  for (KeyframeNode* k = first; k != nullptr;) {
    KeyframeNode* next = k->next;
    delete k->header;  // the header transforms it points to are shared and stay
    delete k->transform;
    delete k;
    k = next;
  }
  first = nullptr;
}

// Writes the low byte first whatever the machine's byte order: 0x1234 becomes 0x34, 0x12.
void PutU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}

}  // namespace

// Like the other Init routines for linked records, this overwrites the pointers without freeing
// what they point to. A node that still owns lists must go through FreeFilterNodeContents first.
void InitFilterNode(FilterNode* node) { *node = FilterNode{}; }
void InitFilterParam(FilterParam* param) { *param = FilterParam{}; }
void InitFilterParamExtra(FilterParamExtra* extra) { *extra = FilterParamExtra{}; }
void InitBitmapListEntry(BitmapListEntry* entry) { *entry = BitmapListEntry{}; }
void InitKeyframeNode(KeyframeNode* node) { *node = KeyframeNode{}; }

TransformRecord* InitTransform(TransformRecord* record, const float (&values)[10]) {
  std::memcpy(record->transformValues, values, sizeof record->transformValues);
  return record;
}

// Short values 1, 5 and 8 are not written and keep what the record held. An extra record that is
// already there is kept too, with just its values 8 and 9 set.
int InitTransitionParams(FilterParam* param) {
  std::int16_t* s = param->shortValues;
  s[0] = 1;
  s[2] = 4;
  s[3] = 4;
  s[4] = 0;
  s[6] = 16383;
  s[7] = 16383;
  s[9] = 0;
  s[10] = 50;
  s[11] = 50;
  s[12] = 1;
  // The colour 0x00FF0000 at byte 34 of the record (short value 13 and the low half of long
  // value 0), then 255 at byte 38 (the high half of long value 0).
  s[13] = 0x0000;
  // Gives 0x00FF00FF. With short value 13 in front, bytes 34 to 37 read 00 00 FF 00, which is
  // 0x00FF0000 with the low byte first, and bytes 38 and 39 read FF 00.
  param->longValues[0] = 0x00FFu | (255u << 16);
  if (param->extra == nullptr) param->extra = new FilterParamExtra;
  param->extra->values[8] = 0;
  param->extra->values[9] = 100;
  return 1;
}

// The caller owns the node and frees it with FreeFilterList. The order of the two records carries
// their meaning: the first is the begin state, the second the end state.
FilterNode* NewTransitionNode(std::int16_t id) {
  auto* node = new FilterNode;
  node->id = id;
  auto* begin = new FilterParam;
  auto* end = new FilterParam;
  begin->next = end;
  end->prev = begin;
  InitTransitionParams(begin);
  InitTransitionParams(end);
  node->paramList = begin;
  return node;
}

void FilterParamImage(const FilterParam& param, std::uint8_t (&image)[kFilterParamImageBytes]) {
  // Clearing first is what leaves zeros in the pointer slots, since the steps below write nothing
  // but values and paths.
  std::memset(image, 0, sizeof image);
  for (int i = 0; i < 14; ++i) {
    PutU16(image + kFilterParamShortValuesOffset + 2 * i, static_cast<std::uint16_t>(param.shortValues[i]));
  }
  // Each long value goes out as two halves, low half first, so 0x00FF00FF becomes FF 00 FF 00.
  for (int i = 0; i < 5; ++i) {
    std::uint8_t* p = image + kFilterParamLongValuesOffset + 4 * i;
    PutU16(p, static_cast<std::uint16_t>(param.longValues[i]));
    PutU16(p + 2, static_cast<std::uint16_t>(param.longValues[i] >> 16));
  }
  std::memcpy(image + 68, param.path1, kFilterPathBytes);
  std::memcpy(image + 196, param.path2, kFilterPathBytes);
}

// Neither handle is stored. ParamBlockSize and FreeParamBlock find them again from the locked
// addresses, so both blocks must stay locked, and unmoved, until FreeParamBlock.
PluginParamBlock* NewParamBlock(std::uint32_t size) {
  const HGLOBAL hBlock = GlobalAlloc(GHND, sizeof(PluginParamBlock));
  if (hBlock == 0) return nullptr;
  void* p = GlobalLock(hBlock);
  if (p == nullptr) {
    GlobalFree(hBlock);
    return nullptr;
  }
  const HGLOBAL hBuffer = GlobalAlloc(GHND, size);
  void* buffer = hBuffer != 0 ? GlobalLock(hBuffer) : nullptr;
  // Covers a failed allocation as well as a failed lock. The descriptor was locked before, so it
  // is unlocked and freed here too.
  if (buffer == nullptr) {
    if (hBuffer != 0) GlobalFree(hBuffer);
    GlobalUnlock(hBlock);
    GlobalFree(hBlock);
    return nullptr;
  }
  auto* block = new (p) PluginParamBlock;
  block->buffer = buffer;
  return block;
}

std::uint32_t ParamBlockSize(const PluginParamBlock* block) {
  if (block == nullptr || block->buffer == nullptr) return 0;
  return GlobalSize(GlobalHandle(block->buffer));
}

void FreeParamBlock(PluginParamBlock* block) {
  if (block == nullptr) return;
  // The buffer goes first because its address is stored in the descriptor.
  if (block->buffer != nullptr) {
    const HGLOBAL h = GlobalHandle(block->buffer);
    GlobalUnlock(h);
    GlobalFree(h);
  }
  const HGLOBAL self = GlobalHandle(block);
  GlobalUnlock(self);
  GlobalFree(self);
}

// first must own nothing, as InitFilterNode drops its links unfreed. A successor is allocated only
// when the source has one, so the last copy keeps the null next that InitFilterNode gave it.
int CopyFilterList(FilterNode* first, const FilterNode* source) {
  FilterNode* dst = first;
  while (source != nullptr) {
    InitFilterNode(dst);
    CopyFilterNode(dst, source);
    source = source->next;
    if (source != nullptr) {
      dst->next = new FilterNode;
      dst = dst->next;
    }
  }
  return 0;
}

// Each list is set only when the source has one, and nothing old is freed. On a node in use, an
// old list would leak or stay behind beside the new values.
int CopyFilterNode(FilterNode* node, const FilterNode* source) {
  node->id = source->id;
  CopyTextField(node->name, source->name, kFilterNameBytes);
  node->fullName = source->fullName;
  if (source->paramList != nullptr) {
    node->paramList = new FilterParam;
    CopyFilterParamList(node->paramList, source->paramList);
  }
  // Keyframes are copied for the two keyframed effects alone; with another id the copy gets no
  // keyframe list.
  if (IsKeyframedEffect(source->id) && source->keyframeList != nullptr) {
    const KeyframeNode* src = source->keyframeList;
    auto* copy = new KeyframeNode;
    // Only the first keyframe of the copy gets a header, an empty one if the source has none. The
    // header record itself is new, but the transform pointers in it are the source's.
    copy->header = src->header != nullptr ? new KeyframeHeader(*src->header) : new KeyframeHeader;
    node->keyframeList = copy;
    for (;;) {
      CopyKeyframeValues(copy, src);
      copy->transform = new TransformRecord;
      // The defaults stand when the source keyframe has no transform, so every copied keyframe
      // ends up with one. Otherwise the next step replaces the whole record, matrix included.
      InitTransform(copy->transform, kDefaultTransformValues);
      if (src->transform != nullptr) *copy->transform = *src->transform;
      std::memcpy(copy->pointGroups, src->pointGroups, sizeof copy->pointGroups);
      if (src->next == nullptr) {
        copy->next = nullptr;
        break;
      }
      auto* next = new KeyframeNode;
      next->prev = copy;
      copy->next = next;
      copy = next;
      src = src->next;
    }
  }
  if (source->bitmapList != nullptr) {
    node->bitmapList = new BitmapListEntry;
    CopyBitmapList(node->bitmapList, source->bitmapList);
  }
  node->pluginRecord = source->pluginRecord;
  return 0;
}

// The caller's record takes the first source record, so a source of three allocates two. prev is
// set after InitFilterParam, which would clear it; the first record keeps a null prev.
int CopyFilterParamList(FilterParam* first, const FilterParam* source) {
  FilterParam* dst = first;
  FilterParam* previous = nullptr;
  while (source != nullptr) {
    InitFilterParam(dst);
    if (dst != first) dst->prev = previous;
    CopyFilterParam(dst, source);
    source = source->next;
    if (source != nullptr) {
      dst->next = new FilterParam;
      previous = dst;
      dst = dst->next;
    }
  }
  return 0;
}

// Unlike the list copies, this also works on a record in use: it reuses or frees the extra record
// and point set already there, and leaves next and prev alone.
int CopyFilterParam(FilterParam* param, const FilterParam* source) {
  std::memcpy(param->shortValues, source->shortValues, sizeof param->shortValues);
  std::memcpy(param->longValues, source->longValues, sizeof param->longValues);
  CopyTextField(param->path1, source->path1, kFilterPathBytes);
  CopyTextField(param->path2, source->path2, kFilterPathBytes);
  param->fullPath1 = source->fullPath1;
  param->fullPath2 = source->fullPath2;
  if (source->extra != nullptr) {
    if (param->extra == nullptr) param->extra = new FilterParamExtra;
    CopyFilterParamExtra(param->extra, source->extra);
  } else if (param->extra != nullptr) {
    // The lookup tables must go before the extra record, which holds the only pointers to them.
    FreeFilterParamExtraContents(param->extra);
    delete param->extra;
    param->extra = nullptr;
  }
  if (source->pointSet != nullptr) {
    if (param->pointSet == nullptr) param->pointSet = new PointSet;
    *param->pointSet = *source->pointSet;
  } else {
    delete param->pointSet;
    param->pointSet = nullptr;
  }
  return 0;
}

int CopyFilterParamExtra(FilterParamExtra* extra, const FilterParamExtra* source) {
  std::memcpy(extra->values, source->values, sizeof extra->values);
  CopyTable(extra->redTable, source->redTable);
  CopyTable(extra->greenTable, source->greenTable);
  CopyTable(extra->blueTable, source->blueTable);
  CopyTable(extra->masterTable, source->masterTable);
  return 0;
}

// Links the entries as CopyFilterParamList does; first must hold no successors, since
// InitBitmapListEntry drops its links.
int CopyBitmapList(BitmapListEntry* first, const BitmapListEntry* source) {
  BitmapListEntry* dst = first;
  BitmapListEntry* previous = nullptr;
  while (source != nullptr) {
    InitBitmapListEntry(dst);
    if (dst != first) dst->prev = previous;
    CopyTextField(dst->path, source->path, kBitmapPathBytes);
    dst->fullPath = source->fullPath;
    source = source->next;
    if (source != nullptr) {
      dst->next = new BitmapListEntry;
      previous = dst;
      dst = dst->next;
    }
  }
  return 0;
}

void CopyKeyframeValues(KeyframeNode* keyframe, const KeyframeNode* source) {
  keyframe->libraryWord1 = source->libraryWord1;
  keyframe->libraryWord2 = source->libraryWord2;
  std::memcpy(keyframe->keyValues, source->keyValues, sizeof keyframe->keyValues);
}

// The caller's pointer still holds the old address afterwards and must be cleared there, as
// FreeEvent does with filterList.
int FreeFilterList(FilterNode* first) {
  for (FilterNode* node = first; node != nullptr;) {
    FilterNode* next = node->next;
    FreeFilterNodeContents(node);
    delete node;
    node = next;
  }
  return 1;
}

// next is left alone, and since each list field is nulled, a second call finds nothing to free.
void FreeFilterNodeContents(FilterNode* node) {
  for (FilterParam* p = node->paramList; p != nullptr;) {
    FilterParam* next = p->next;
    FreeFilterParamContents(p);
    delete p;
    p = next;
  }
  node->paramList = nullptr;
  for (FilterDibPair* pair = node->dibPairList; pair != nullptr;) {
    FilterDibPair* next = pair->next;
    FreeFilterDibPairContents(pair);
    delete pair;
    pair = next;
  }
  node->dibPairList = nullptr;
  // Only effects 1510 and 1520 build keyframes; a list found on any other node is freed too.
  FreeKeyframeList(node->keyframeList);
  for (BitmapListEntry* e = node->bitmapList; e != nullptr;) {
    BitmapListEntry* next = e->next;
    FreeBitmapListEntry(e, 1);
    e = next;
  }
  node->bitmapList = nullptr;
}

void FreeFilterParamContents(FilterParam* param) {
  if (param->extra != nullptr) {
    FreeFilterParamExtraContents(param->extra);
    delete param->extra;
    param->extra = nullptr;
  }
  delete param->pointSet;
  param->pointSet = nullptr;
}

int FreeFilterParamExtraContents(FilterParamExtra* extra) {
  // Walks the addresses of the four pointers, so that each field can be nulled in the record
  // itself.
  for (LookupTable** t : {&extra->redTable, &extra->greenTable, &extra->blueTable, &extra->masterTable}) {
    delete *t;
    *t = nullptr;
  }
  return 0;
}

// bitmapB is the address of a locked block, so its handle is looked up and unlocked first. bitmapA
// is a handle already and is freed directly.
int FreeFilterDibPairContents(FilterDibPair* pair) {
  if (pair->bitmapB != nullptr) {
    const HGLOBAL h = GlobalHandle(pair->bitmapB);
    GlobalUnlock(h);
    GlobalFree(h);
    pair->bitmapB = nullptr;
  }
  if (pair->bitmapA != 0) {
    GlobalFree(pair->bitmapA);
    pair->bitmapA = 0;
  }
  return 0;
}

void DestroyBitmapListEntry(BitmapListEntry* entry) { entry->bitmap.reset(); }

// With bit 0 clear the entry survives without its bitmap, which suits an entry that was not made
// with new.
void FreeBitmapListEntry(BitmapListEntry* entry, unsigned flags) {
  DestroyBitmapListEntry(entry);
  if ((flags & 1u) != 0) delete entry;
}
