// The text form of a clip's effect chain, as timeline files and effect macro files store it: the
// filter list section and the body of each kind of node (generic parameter records with their
// extra values, lookup tables and point sets; the keyframes of 1510 and 1520; the plug-in body of
// 9999; the bitmap lists of 911, 912, 913 and 1520).
//
// Writers return 1, or 0 at the first failed write. Readers return 1, or 0 for a section that
// ends early or holds something outside the format; what a failed reader was building is freed.
//
// Paths that do not fit their raw field (127 bytes, 79 for bitmap paths) are stored as a tagged
// field ("LPTH" and zero bytes) followed by a counted text with the whole path.
#pragma once

#include <cstdint>
#include <memory>

#include "model/tle_encoding.h"
#include "platform/maker/effect_records.h"

// A zero-filled plug-in record that owns its parameter block (freed with the record).
std::shared_ptr<FilterPluginRecord> NewPluginRecord();

int SaveFilterList(TleWriter& w, const FilterNode* first);
// A new chain into *out (nullptr for "No Filters for this Clip"). On failure the node being read
// is freed and *out holds the nodes linked before it, which the caller frees.
int LoadFilterList(TleCursor& in, FilterNode** out);

int SaveFilterParams(TleWriter& w, const FilterParam* first);
int LoadFilterParams(TleCursor& in, FilterParam** out);
int SaveMoreParams(TleWriter& w, const FilterParamExtra* extra);
int LoadMoreParams(TleCursor& in, FilterParamExtra** out);
// Colour 0 red, 1 green, 2 blue, 3 master.
int SaveLookupTable(TleWriter& w, const LookupTable* table, int colour);
int LoadLookupTable(TleCursor& in, LookupTable** out, int colour);
int SavePointSets(TleWriter& w, const PointSet* points);
int LoadPointSets(TleCursor& in, PointSet* points);

int SaveTransformKeys(TleWriter& w, const FilterNode* node);
// The node's id is the stored one: 1511 reads 35 values per keyframe, 1510 the older 19.
int LoadTransformKeys(TleCursor& in, FilterNode* node);
int SaveKeyHeader(TleWriter& w, const KeyframeHeader* header);
int LoadKeyHeader(TleCursor& in, KeyframeHeader* header);
int SaveTransform(TleWriter& w, const TransformRecord* transform);
int ReadFilterTransform(TleCursor& in, TransformRecord* transform);

int WriteFilterParams(TleWriter& w, const FilterNode* node);
int ReadFilterParams(TleCursor& in, FilterNode* node);
int SaveCelHeader(TleWriter& w, const KeyframeHeader& header);
int LoadCelHeader(TleCursor& in, KeyframeHeader* header);
int SaveCelTransform(TleWriter& w, const TransformRecord& transform);
int LoadCelTransform(TleCursor& in, TransformRecord* transform);

// The plug-in's path is kept as data: nothing here loads or runs it.
int WritePluginFilterParams(TleWriter& w, const FilterNode* node);
int ReadPluginFilterParams(TleCursor& in, FilterNode* node);

int WriteBitmapList(TleWriter& w, const BitmapListEntry* first);
int ReadBitmapList(TleCursor& in, BitmapListEntry** out);

// Whether an effect id carries a bitmap list.
bool HasBitmapList(std::int16_t id);
