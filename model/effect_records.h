// Initialising, deep-copying and freeing the effect chain records of platform/maker.
// Deep copies take the destination first and fill a destination the caller made; routines
// named ...Contents free what a record owns and leave the record itself to the caller.
#pragma once

#include <cstdint>

#include "platform/maker/effect_records.h"

// Zero every field (all links null); the bitmap entry also drops its bitmap object.
void InitFilterNode(FilterNode* node);
void InitFilterParam(FilterParam* param);
void InitFilterParamExtra(FilterParamExtra* extra);
void InitBitmapListEntry(BitmapListEntry* entry);
void InitKeyframeNode(KeyframeNode* node);

// Stores the ten transform values in order and leaves the matrix alone.
TransformRecord* InitTransform(TransformRecord* record, const float (&values)[10]);
// The values every transform the program makes starts with: 0, 0, 0, 1, 1, 1, 0, 0, 0, 0.
extern const float kDefaultTransformValues[10];

// The defaults of one transition parameter record (a transition has two: begin, then end).
// A record without its extra record gets a zeroed one first. Returns 1.
int InitTransitionParams(FilterParam* param);

// A new transition node: the id and two parameter records (begin, end) with zeroed extra
// records and the transition defaults.
FilterNode* NewTransitionNode(std::int16_t id);

// The 324-byte layout the libraries see (values in place, every pointer written as 0).
void FilterParamImage(const FilterParam& param, std::uint8_t (&image)[kFilterParamImageBytes]);

// A plug-in parameter store of `size` bytes (descriptor and buffer movable, zero-filled and
// locked); nullptr when memory runs out (nothing stays allocated).
PluginParamBlock* NewParamBlock(std::uint32_t size);
// The allocated byte size of the block's buffer (at least the size asked for); 0 for nullptr.
std::uint32_t ParamBlockSize(const PluginParamBlock* block);
// Unlocks and frees the buffer and the descriptor; nullptr is allowed.
void FreeParamBlock(PluginParamBlock* block);

// Copies the whole source chain into `first` and new nodes linked behind it; an empty source
// leaves `first` alone. Returns 0.
int CopyFilterList(FilterNode* first, const FilterNode* source);
// One node into a freshly initialised node, `next` untouched. The plug-in record and the
// header transforms are shared with the source; DIB pairs are not copied. Returns 0.
int CopyFilterNode(FilterNode* node, const FilterNode* source);
int CopyFilterParamList(FilterParam* first, const FilterParam* source);
int CopyFilterParam(FilterParam* param, const FilterParam* source);
// The ten values and each lookup table on its own: a table the source lacks is freed in the
// destination. Returns 0.
int CopyFilterParamExtra(FilterParamExtra* extra, const FilterParamExtra* source);
// Paths only: every copied entry has an empty bitmap object. Returns 0.
int CopyBitmapList(BitmapListEntry* first, const BitmapListEntry* source);
// The two library words and the eleven key values.
void CopyKeyframeValues(KeyframeNode* keyframe, const KeyframeNode* source);

// Frees every node of a chain with its contents; returns 1 (also for nullptr).
int FreeFilterList(FilterNode* first);
// Frees what the node owns and nulls those fields; the plug-in record stays.
void FreeFilterNodeContents(FilterNode* node);
void FreeFilterParamContents(FilterParam* param);
int FreeFilterParamExtraContents(FilterParamExtra* extra);
int FreeFilterDibPairContents(FilterDibPair* pair);
// Drops the entry's bitmap object.
void DestroyBitmapListEntry(BitmapListEntry* entry);
// DestroyBitmapListEntry, then frees the entry when bit 0 of flags is set.
void FreeBitmapListEntry(BitmapListEntry* entry, unsigned flags);
