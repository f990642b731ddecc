/*
 * Turns effect chains into sections of text lines and reads them back. SaveFilterList and
 * LoadFilterList walk the chain and pick the body format by effect id; each body writer has a
 * reader that takes the same items in the same order, so the two must be changed together.
 * Sections are bounded by mark lines, and a reader tries a mark without losing its place when
 * another one stands there. What is being read is mostly hung on its owner before it is filled, so
 * that freeing the owner after a failure also frees the unfinished part.
 */
#include "model/tle_effects.h"

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "model/clip_file_info.h"
#include "model/effect_records.h"
#include "model/file_helpers.h"
#include "model/model_alloc.h"
#include "model/tle_sections.h"

namespace {

// These mark texts are part of the file format. The readers compare them byte for byte, so a
// changed letter makes stored files unreadable.
constexpr std::string_view kNoFilters = "No Filters for this Clip";
constexpr std::string_view kBeginFilters = "Begin Filters for this Clip";
constexpr std::string_view kEndFilters = "End Filters for this Clip";
constexpr std::string_view kNoParams = "No Parameters for this Filter";
constexpr std::string_view kBeginParams = "Begin Parameters for this Filter";
constexpr std::string_view kEndParams = "End Parameters for this Filter";
constexpr std::string_view kNoMore = "No more params for this parameter";
constexpr std::string_view kBeginMore = "Begin more params for this parameter";
constexpr std::string_view kEndMore = "End more params for this parameter";
constexpr std::string_view kNoPoints = "No Sets of Points";
constexpr std::string_view kBeginPoints = "Begin Sets of Points";
constexpr std::string_view kEndPoints = "End Sets of Points";
constexpr std::string_view kNoHeader = "No Header";
constexpr std::string_view kNoTransform = "No Transform";
constexpr std::string_view kBeginBitmaps = "Begin BitmapList";
constexpr std::string_view kEndBitmaps = "End BitmapList";
// The index is the colour number that the lookup table functions take.
constexpr const char* kColourNames[4] = {"Red", "Green", "Blue", "Master"};
// Four characters without a closing zero, hence memcpy and memcmp wherever it is used.
constexpr char kLongPathTag[4] = {'L', 'P', 'T', 'H'};
// The writer refuses a longer parameter block and the reader refuses a longer stored length.
constexpr std::uint32_t kMaxPluginBlockBytes = 65535;
// The transform values in the order of their slots.
constexpr int kTransformSlotOrder[10] = {0, 1, 2, 6, 7, 8, 3, 4, 5, 9};
// Stands in for the four values of each point group when the stored layout has none.
constexpr std::int16_t kOlderGroupValues[4] = {10, -10, 10, -10};
constexpr int kOlderValueSlots = 19;

std::string Line(std::string_view text) { return std::string(text) + "\r\n"; }

// A mark line that must come next; compared whole, CR LF included.
bool Expect(TleCursor& in, std::string_view text) { return in.Match(Line(text)); }

// Packed slots gathered into one block and written with one call.
class SlotBlock {
 public:
  // Add stands before && so that it runs even after an earlier failure; ok_ then stays false for
  // good.
  void Int(std::int16_t v) { ok_ = Add(kIntLineBytes, FormatIntLine, v) && ok_; }
  void Long(std::uint32_t v) { ok_ = Add(kLongLineBytes, FormatLongLine, v) && ok_; }
  void Float(float v) { ok_ = Add(kFloatLineBytes, FormatFloatLine, v) && ok_; }
  // One value that could not be formatted, such as an infinite float, keeps the whole block from
  // being written.
  int WriteTo(TleWriter& w) const { return ok_ && WriteBytes(w, bytes_.data(), bytes_.size()); }

 private:
  template <typename T>
  bool Add(std::size_t width, int (*format)(char*, T), T v) {
    // The buffer serves all three kinds of slot, so no width passed in may exceed kFloatLineBytes.
    char slot[kFloatLineBytes];
    const int fits = format(slot, v);
    // The full width is appended, padding included, because the reader steps from slot to slot by
    // fixed widths.
    bytes_.append(slot, width);
    return fits != 0;
  }
  std::string bytes_;
  bool ok_ = true;
};

// Slots read back one after another: a packed slot reads like a line of its width.
bool ReadInts(TleCursor& in, std::int16_t* values, int count) {
  // Stops at the first value that cannot be read; the values before it are already stored.
  for (int i = 0; i < count; ++i) {
    if (!in.ReadIntLine(&values[i])) return false;
  }
  return true;
}

// The tag counts only when zeros fill the rest of the field. A raw path that merely begins with
// the same letters, such as "LPTHx", is therefore still read as a path.
bool IsTaggedField(const char* field, std::size_t bytes) {
  if (std::memcmp(field, kLongPathTag, sizeof kLongPathTag) != 0) return false;
  for (std::size_t i = sizeof kLongPathTag; i < bytes; ++i) {
    if (field[i] != '\0') return false;
  }
  return true;
}

// A path field: the field as it is when the path fits, else the tag; CR LF when the layout has
// one after the field; then, for the tag, the counted text of the whole path.
int WritePathField(TleWriter& w, const std::string& full, const char* field, std::size_t bytes, bool lineEnd) {
  const std::string path = FullPathOf(full, field, bytes);
  std::string image(bytes, '\0');
  // Strictly shorter, so that a zero remains in the field: 128 bytes take a path of 127, while one
  // of 128 goes out in the tagged form.
  const bool fits = path.size() < bytes;
  if (!fits) {
    // The image was created full of zeros, which gives the tag the zero bytes that IsTaggedField
    // asks for.
    std::memcpy(image.data(), kLongPathTag, sizeof kLongPathTag);
  } else if (full.empty()) {
    // With no separate full path the field is copied whole, including whatever follows its zero.
    image.assign(field, bytes);
  } else {
    std::memcpy(image.data(), path.data(), path.size());
  }
  if (!WriteBytes(w, image.data(), bytes)) return 0;
  if (lineEnd && !WriteBytes(w, "\r\n", kLineEndBytes)) return 0;
  if (fits) return 1;
  // ReadPathField applies the same limit, so a longer path could not be read back.
  return path.size() <= kMaxStoredPathBytes && WriteCountedText(w, path);
}

// Reads a path field in either form. A raw field must hold its zero; a tagged one is followed by
// the whole path, and the field gets as much of it as fits.
bool ReadPathField(TleCursor& in, char* field, std::size_t bytes, std::string* full, bool lineEnd) {
  if (!in.Read(field, bytes)) return false;
  if (std::memchr(field, '\0', bytes) == nullptr) return false;
  if (lineEnd && !in.Skip(kLineEndBytes)) return false;
  // An empty full path tells the later code that the field itself holds the path.
  full->clear();
  if (!IsTaggedField(field, bytes)) return true;
  std::string path;
  // The tag promises a path, so an empty text after it is a format error.
  if (!in.ReadCountedText(&path, kMaxStoredPathBytes) || path.empty()) return false;
  // One byte is held back so that the zeroed field keeps its closing zero.
  const std::string_view cut = Utf8Prefix(path, bytes - 1);
  std::memset(field, 0, bytes);
  std::memcpy(field, cut.data(), cut.size());
  *full = std::move(path);
  return true;
}

// The result of the check is not used, so loading goes on whatever it finds.
void CheckPathAccessible(const std::string& full, const char* field, std::size_t bytes) {
  const std::string path = FullPathOf(full, field, bytes);
  CheckDriveAccessible(path.c_str(), path.size());
}

}  // namespace

std::shared_ptr<FilterPluginRecord> NewPluginRecord() {
  FilterPluginRecord* record = ModelNew<FilterPluginRecord>();
  if (record == nullptr) return nullptr;
  // The record read from a file owns its parameter block.
  return std::shared_ptr<FilterPluginRecord>(record, [](FilterPluginRecord* r) {
    // The block goes first, since its pointer is read from the record that is deleted next.
    FreeParamBlock(r->params);
    delete r;
  });
}

namespace {

TransformRecord* NewDefaultTransform() {
  auto* t = ModelNew<TransformRecord>();
  if (t != nullptr) InitTransform(t, kDefaultTransformValues);
  return t;
}

// A keyframe with a default transform linked after `previous` (the list's first when null).
KeyframeNode* NewKeyframe(FilterNode* node, KeyframeNode* previous) {
  auto* k = ModelNew<KeyframeNode>();
  if (k == nullptr) return nullptr;
  k->transform = NewDefaultTransform();
  // Nothing is linked yet, so a failure here leaves the node's keyframe list as it was.
  if (k->transform == nullptr) {
    delete k;
    return nullptr;
  }
  k->prev = previous;
  if (previous != nullptr) {
    previous->next = k;
  } else {
    node->keyframeList = k;
  }
  return k;
}

void FreeNode(FilterNode* node) {
  // Cuts the node off from any successor, so that freeing it as a list takes this node alone.
  node->next = nullptr;
  FreeFilterList(node);
}

}  // namespace

// Saving and loading both ask this function whether a bitmap section follows the body. Adding an
// id changes the layout for that effect, and chains stored before without the section would no
// longer load.
bool HasBitmapList(std::int16_t id) { return id == 911 || id == 912 || id == 913 || id == kEffectCelAnimation; }

int SaveFilterList(TleWriter& w, const FilterNode* first) {
  if (first == nullptr) return WriteMarkLine(w, kNoFilters);
  if (!WriteMarkLine(w, kBeginFilters)) return 0;
  for (const FilterNode* node = first; node != nullptr; node = node->next) {
    // The id in the file tells the reader which keyframe layout follows. Memory uses 1510, but the
    // layout written here is the one with 35 values per keyframe, so 1511 is stored.
    const std::int16_t stored = node->id == kEffectVideoScreenAnimation ? kEffectVideoScreenAnimationStored : node->id;
    if (!WriteIntLine(w, stored)) return 0;
    int ok = 0;
    if (node->id == kEffectPlugin) {
      ok = WritePluginFilterParams(w, node);
    } else if (node->id == kEffectVideoScreenAnimation) {
      ok = SaveTransformKeys(w, node);
    } else if (node->id == kEffectCelAnimation) {
      ok = WriteFilterParams(w, node);
    } else {
      ok = SaveFilterParams(w, node->paramList);
    }
    if (!ok) return 0;
    if (HasBitmapList(node->id) && !WriteBitmapList(w, node->bitmapList)) return 0;
  }
  return WriteMarkLine(w, kEndFilters);
}

int LoadFilterList(TleCursor& in, FilterNode** out) {
  *out = nullptr;
  if (Expect(in, kNoFilters)) return 1;
  if (!Expect(in, kBeginFilters)) return 0;
  FilterNode** tail = out;
  // Data that ends without the end mark cannot loop forever: the mark does not match, and then
  // reading the id fails.
  while (!Expect(in, kEndFilters)) {
    FilterNode* node = ModelNew<FilterNode>();
    if (node == nullptr) return 0;
    bool ok = in.ReadIntLine(&node->id);
    if (ok) {
      if (node->id == kEffectPlugin) {
        ok = ReadPluginFilterParams(in, node) != 0;
      } else if (node->id == kEffectVideoScreenAnimation || node->id == kEffectVideoScreenAnimationStored) {
        ok = LoadTransformKeys(in, node) != 0;
        // Set only after the keys are read, because LoadTransformKeys tells the two layouts apart
        // by the stored id. From here on memory knows just the one id, and SaveFilterList maps it
        // back.
        node->id = kEffectVideoScreenAnimation;
      } else if (node->id == kEffectCelAnimation) {
        ok = ReadFilterParams(in, node) != 0;
      } else {
        ok = LoadFilterParams(in, &node->paramList) != 0;
      }
    }
    if (ok && HasBitmapList(node->id)) ok = ReadBitmapList(in, &node->bitmapList) != 0;
    if (!ok) {
      // The node is not linked into *out yet, so the caller's cleanup would not reach it.
      FreeNode(node);
      return 0;
    }
    *tail = node;
    tail = &node->next;
  }
  return 1;
}

int SaveFilterParams(TleWriter& w, const FilterParam* first) {
  if (first == nullptr) return WriteMarkLine(w, kNoParams);
  if (!WriteMarkLine(w, kBeginParams)) return 0;
  for (const FilterParam* p = first; p != nullptr; p = p->next) {
    SlotBlock block;
    for (std::int16_t v : p->shortValues) block.Int(v);
    for (std::uint32_t v : p->longValues) block.Long(v);
    // The order is fixed by LoadFilterParams: numbers, extra values, point sets, then the two
    // paths. The first part that fails ends the chain of calls.
    if (!block.WriteTo(w) || !SaveMoreParams(w, p->extra) || !SavePointSets(w, p->pointSet) ||
        !WritePathField(w, p->fullPath1, p->path1, kFilterPathBytes, true) ||
        !WritePathField(w, p->fullPath2, p->path2, kFilterPathBytes, true)) {
      return 0;
    }
  }
  return WriteMarkLine(w, kEndParams);
}

int LoadFilterParams(TleCursor& in, FilterParam** out) {
  *out = nullptr;
  if (Expect(in, kNoParams)) return 1;
  if (!Expect(in, kBeginParams)) return 0;
  FilterParam* previous = nullptr;
  FilterParam** tail = out;
  while (!Expect(in, kEndParams)) {
    FilterParam* p = ModelNew<FilterParam>();
    if (p == nullptr) return 0;
    // Linked at once, so that a failure below frees it with the rest of the list.
    p->prev = previous;
    *tail = p;
    tail = &p->next;
    previous = p;
    // The count must equal the length of shortValues, since the writer stores the whole array.
    if (!ReadInts(in, p->shortValues, 14)) return 0;
    for (std::uint32_t& v : p->longValues) {
      if (!in.ReadLongLine(&v)) return 0;
    }
    if (!LoadMoreParams(in, &p->extra)) return 0;
    // The begin mark is consumed here, while LoadPointSets takes the numbers and the end mark.
    // SavePointSets writes all of them itself.
    if (!Expect(in, kNoPoints)) {
      if (!Expect(in, kBeginPoints)) return 0;
      p->pointSet = ModelNew<PointSet>();
      if (p->pointSet == nullptr || !LoadPointSets(in, p->pointSet)) return 0;
    }
    if (!ReadPathField(in, p->path1, kFilterPathBytes, &p->fullPath1, true)) return 0;
    CheckPathAccessible(p->fullPath1, p->path1, kFilterPathBytes);
    if (!ReadPathField(in, p->path2, kFilterPathBytes, &p->fullPath2, true)) return 0;
    CheckPathAccessible(p->fullPath2, p->path2, kFilterPathBytes);
  }
  return 1;
}

int SaveMoreParams(TleWriter& w, const FilterParamExtra* extra) {
  if (extra == nullptr) return WriteMarkLine(w, kNoMore);
  SlotBlock block;
  for (std::int16_t v : extra->values) block.Int(v);
  // The calls run from left to right, which sets the order in the file: the values, then the red,
  // green, blue and master tables.
  return WriteMarkLine(w, kBeginMore) && block.WriteTo(w) && SaveLookupTable(w, extra->redTable, 0) &&
         SaveLookupTable(w, extra->greenTable, 1) && SaveLookupTable(w, extra->blueTable, 2) &&
         SaveLookupTable(w, extra->masterTable, 3) && WriteMarkLine(w, kEndMore);
}

int LoadMoreParams(TleCursor& in, FilterParamExtra** out) {
  *out = nullptr;
  if (Expect(in, kNoMore)) return 1;
  if (!Expect(in, kBeginMore)) return 0;
  FilterParamExtra* extra = ModelNew<FilterParamExtra>();
  if (extra == nullptr) return 0;
  *out = extra;  // the caller's record owns it from here
  // The position in this array is the colour number, and so selects the mark texts expected for
  // the table.
  LookupTable** tables[4] = {&extra->redTable, &extra->greenTable, &extra->blueTable, &extra->masterTable};
  if (!ReadInts(in, extra->values, 10)) return 0;
  for (int colour = 0; colour < 4; ++colour) {
    if (!LoadLookupTable(in, tables[colour], colour)) return 0;
  }
  return Expect(in, kEndMore) ? 1 : 0;
}

int SaveLookupTable(TleWriter& w, const LookupTable* table, int colour) {
  // The mask keeps the index within the four names; 5, for example, would give 1, green.
  const std::string name = std::string(kColourNames[colour & 3]) + " Lookup Table";
  if (table == nullptr) return WriteMarkLine(w, "No " + name);
  SlotBlock block;
  // Each level is a byte but takes a full 16-bit number slot, so 200 is stored as the text 200.
  for (std::uint8_t v : table->levels) block.Int(v);
  return WriteMarkLine(w, "Begin " + name) && block.WriteTo(w) && WriteMarkLine(w, "End " + name);
}

int LoadLookupTable(TleCursor& in, LookupTable** out, int colour) {
  const std::string name = std::string(kColourNames[colour & 3]) + " Lookup Table";
  *out = nullptr;
  if (Expect(in, "No " + name)) return 1;
  if (!Expect(in, "Begin " + name)) return 0;
  LookupTable* table = ModelNew<LookupTable>();
  if (table == nullptr) return 0;
  *out = table;
  for (std::uint8_t& level : table->levels) {
    std::int16_t v = 0;
    if (!in.ReadIntLine(&v)) return 0;
    // Only the low 8 bits are kept: 255 stays 255, while 256 becomes 0.
    level = static_cast<std::uint8_t>(v);
  }
  return Expect(in, "End " + name) ? 1 : 0;
}

int SavePointSets(TleWriter& w, const PointSet* points) {
  if (points == nullptr) return WriteMarkLine(w, kNoPoints);
  SlotBlock block;
  for (std::int16_t v : points->values) block.Int(v);
  return WriteMarkLine(w, kBeginPoints) && block.WriteTo(w) && WriteMarkLine(w, kEndPoints);
}

int LoadPointSets(TleCursor& in, PointSet* points) {
  // The caller has already matched the begin mark, so the cursor must stand on the first number.
  return ReadInts(in, points->values, 27) && Expect(in, kEndPoints) ? 1 : 0;
}

int SaveKeyHeader(TleWriter& w, const KeyframeHeader* header) {
  // SaveTransformKeys passes null for the keyframes after the first, so this mark is the usual
  // form there.
  if (header == nullptr) return WriteMarkLine(w, kNoHeader);
  SlotBlock block;
  block.Long(header->long1);
  block.Long(header->long2);
  block.Int(header->short1);
  block.Int(header->short2);
  block.Int(header->short3);
  block.Long(header->long3);
  return block.WriteTo(w);
}

int LoadKeyHeader(TleCursor& in, KeyframeHeader* header) {
  if (Expect(in, kNoHeader)) return 1;
  // Collected in locals first, so that a header that breaks off leaves the target unchanged. The
  // mark for no header leaves it unchanged too.
  std::uint32_t longs[3] = {};
  std::int16_t shorts[3] = {};
  if (!in.ReadLongLine(&longs[0]) || !in.ReadLongLine(&longs[1]) || !ReadInts(in, shorts, 3) ||
      !in.ReadLongLine(&longs[2])) {
    return 0;
  }
  header->long1 = longs[0];
  header->long2 = longs[1];
  header->short1 = shorts[0];
  header->short2 = shorts[1];
  header->short3 = shorts[2];
  header->long3 = longs[2];
  return 1;
}

int SaveTransform(TleWriter& w, const TransformRecord* transform) {
  if (transform == nullptr) return WriteMarkLine(w, kNoTransform);
  SlotBlock block;
  // The fourth slot, for example, carries transformValues[6]. ReadFilterTransform runs through the
  // same table, which puts each value back where it came from.
  for (int i : kTransformSlotOrder) block.Float(transform->transformValues[i]);
  // The matrix is worked out from the values by the effect engine; the file holds unit cells.
  for (int i = 0; i < 9; ++i) block.Float(1.0f);
  return block.WriteTo(w);
}

int ReadFilterTransform(TleCursor& in, TransformRecord* transform) {
  // The record keeps what it had, which for a keyframe from NewKeyframe is the default transform.
  if (Expect(in, kNoTransform)) return 1;
  for (int i : kTransformSlotOrder) {
    if (!in.ReadFloatLine(&transform->transformValues[i])) return 0;
  }
  // The nine cells must be read even though the writer stores only ones, since the next numbers
  // start after them.
  for (auto& row : transform->matrix) {
    for (float& cell : row) {
      if (!in.ReadFloatLine(&cell)) return 0;
    }
  }
  return 1;
}

int SaveTransformKeys(TleWriter& w, const FilterNode* node) {
  // There is no separate mark for an empty list here: it becomes a begin mark followed directly by
  // the end mark.
  if (!WriteMarkLine(w, kBeginParams)) return 0;
  for (const KeyframeNode* k = node->keyframeList; k != nullptr; k = k->next) {
    SlotBlock values;
    for (std::int16_t v : k->keyValues) values.Int(v);
    // The pairs of all groups come first and the values of all groups after them. With the 11 key
    // values that makes 11 + 4 * 2 + 4 * 4 = 35 numbers per keyframe.
    for (const PointGroup& g : k->pointGroups) {
      values.Int(g.pair[0]);
      values.Int(g.pair[1]);
    }
    for (const PointGroup& g : k->pointGroups) {
      for (std::int16_t v : g.values) values.Int(v);
    }
    // The header belongs to the whole effect and is kept on the first keyframe only.
    const KeyframeHeader* header = k == node->keyframeList ? k->header : nullptr;
    if (!SaveKeyHeader(w, header) || !SaveTransform(w, k->transform) || !values.WriteTo(w)) return 0;
  }
  return WriteMarkLine(w, kEndParams);
}

int LoadTransformKeys(TleCursor& in, FilterNode* node) {
  // Must be decided from the id as it stood in the file; LoadFilterList replaces it only
  // afterwards.
  const bool older = node->id == kEffectVideoScreenAnimation;
  // The first keyframe is made before anything is read, so even a section without keyframes yields
  // one with the default transform.
  KeyframeNode* current = NewKeyframe(node, nullptr);
  if (current == nullptr) return 0;
  current->header = ModelNew<KeyframeHeader>();
  if (current->header == nullptr) return 0;
  for (auto& t : current->header->headerTransforms) {
    t = std::make_shared<TransformRecord>();
    InitTransform(t.get(), kDefaultTransformValues);
  }
  if (!Expect(in, kBeginParams)) return 0;
  if (Expect(in, kEndParams)) return 1;
  for (;;) {
    // Every header read goes to the first keyframe, whichever keyframe it stands before. The mark
    // for no header, usual from the second keyframe on, leaves that one as it is.
    if (!LoadKeyHeader(in, node->keyframeList->header) || !ReadFilterTransform(in, current->transform) ||
        !ReadInts(in, current->keyValues, 11)) {
      return 0;
    }
    for (PointGroup& g : current->pointGroups) {
      if (!ReadInts(in, g.pair, 2)) return 0;
    }
    for (PointGroup& g : current->pointGroups) {
      if (older) {
        // The older layout ends after the pairs, so reading on here would eat the next keyframe or
        // the end mark.
        std::memcpy(g.values, kOlderGroupValues, sizeof g.values);
      } else if (!ReadInts(in, g.values, 4)) {
        return 0;
      }
    }
    // The older layout has 11 key values and a pair for each of four groups, 19 in all.
    static_assert(11 + 4 * 2 == kOlderValueSlots);
    // Tested before another keyframe is linked, so that the list does not end in one that was
    // never filled.
    if (Expect(in, kEndParams)) return 1;
    current = NewKeyframe(node, current);
    if (current == nullptr) return 0;
  }
}

// Unlike SaveKeyHeader this form also stores short4, and it has no mark for a missing header.
int SaveCelHeader(TleWriter& w, const KeyframeHeader& header) {
  return WriteLongLine(w, header.long1) && WriteLongLine(w, header.long2) && WriteIntLine(w, header.short1) &&
         WriteIntLine(w, header.short2) && WriteIntLine(w, header.short3) && WriteLongLine(w, header.long3) &&
         WriteIntLine(w, header.short4);
}

int LoadCelHeader(TleCursor& in, KeyframeHeader* header) {
  return in.ReadLongLine(&header->long1) && in.ReadLongLine(&header->long2) && in.ReadIntLine(&header->short1) &&
                 in.ReadIntLine(&header->short2) && in.ReadIntLine(&header->short3) &&
                 in.ReadLongLine(&header->long3) && in.ReadIntLine(&header->short4)
             ? 1
             : 0;
}

int SaveCelTransform(TleWriter& w, const TransformRecord& transform) {
  // The values go out in array order and without matrix cells, so this is not interchangeable with
  // SaveTransform.
  for (float v : transform.transformValues) {
    if (!WriteFloatLine(w, v)) return 0;
  }
  return 1;
}

int LoadCelTransform(TleCursor& in, TransformRecord* transform) {
  for (float& v : transform->transformValues) {
    if (!in.ReadFloatLine(&v)) return 0;
  }
  return 1;
}

int WriteFilterParams(TleWriter& w, const FilterNode* node) {
  const KeyframeNode* first = node->keyframeList;
  // Written when the node has no header, because the reader expects header lines right after the
  // begin mark.
  const KeyframeHeader none;
  if (!WriteMarkLine(w, kBeginParams) ||
      !SaveCelHeader(w, first != nullptr && first->header != nullptr ? *first->header : none)) {
    return 0;
  }
  // Written for a keyframe without a transform, because ReadFilterParams reads the values of one
  // before every set of key values.
  const TransformRecord defaults = [] {
    TransformRecord t;
    InitTransform(&t, kDefaultTransformValues);
    return t;
  }();
  for (const KeyframeNode* k = first; k != nullptr; k = k->next) {
    if (!SaveCelTransform(w, k->transform != nullptr ? *k->transform : defaults)) return 0;
    for (std::int16_t v : k->keyValues) {
      if (!WriteIntLine(w, v)) return 0;
    }
  }
  return WriteMarkLine(w, kEndParams);
}

int ReadFilterParams(TleCursor& in, FilterNode* node) {
  // As with the transform keys, a section without keyframes still leaves one default keyframe that
  // carries the header.
  KeyframeNode* current = NewKeyframe(node, nullptr);
  if (current == nullptr) return 0;
  current->header = ModelNew<KeyframeHeader>();
  if (current->header == nullptr) return 0;
  if (!Expect(in, kBeginParams) || !LoadCelHeader(in, current->header)) return 0;
  if (Expect(in, kEndParams)) return 1;
  for (;;) {
    // The keyframes are not counted in the file; each starts directly after the last key value of
    // the one before.
    if (!LoadCelTransform(in, current->transform) || !ReadInts(in, current->keyValues, 11)) return 0;
    if (Expect(in, kEndParams)) return 1;
    current = NewKeyframe(node, current);
    if (current == nullptr) return 0;
  }
}

int WritePluginFilterParams(TleWriter& w, const FilterNode* node) {
  std::uint8_t index[2] = {};
  std::uint32_t length = 0;
  const void* data = nullptr;
  if (node->pluginRecord != nullptr) {
    index[0] = node->pluginRecord->bytes[0];
    index[1] = node->pluginRecord->bytes[1];
    if (node->pluginRecord->params != nullptr) {
      length = ParamBlockSize(node->pluginRecord->params);
      data = node->pluginRecord->params->buffer;
    }
  }
  // Checked before the first byte goes out, so a block that is too long leaves no half-written
  // section.
  if (length > kMaxPluginBlockBytes) return 0;
  // The length is stored lowest byte first, whatever the machine's own order: 300 becomes 44, 1,
  // 0, 0.
  const std::uint8_t lengthBytes[4] = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                       static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
  // The block is raw bytes and may contain anything, even line ends, so its length has to come
  // before it.
  return WriteMarkLine(w, kBeginParams) && WritePathField(w, node->fullName, node->name, kFilterNameBytes, false) &&
         WriteBytes(w, index, sizeof index) && WriteBytes(w, lengthBytes, sizeof lengthBytes) &&
         (length == 0 || WriteBytes(w, data, length)) && WriteMarkLine(w, kEndParams);
}

int ReadPluginFilterParams(TleCursor& in, FilterNode* node) {
  if (!Expect(in, kBeginParams)) return 0;
  node->pluginRecord = NewPluginRecord();
  if (node->pluginRecord == nullptr) return 0;
  std::uint8_t lengthBytes[4] = {};
  if (!ReadPathField(in, node->name, kFilterNameBytes, &node->fullName, false) ||
      !in.Read(node->pluginRecord->bytes.data(), 2) || !in.Read(lengthBytes, sizeof lengthBytes)) {
    return 0;
  }
  // The reverse of the writer's split: 44, 1, 0, 0 gives 44 + 1 * 256 = 300.
  const std::uint32_t length = lengthBytes[0] | (lengthBytes[1] << 8) | (lengthBytes[2] << 16) |
                               (static_cast<std::uint32_t>(lengthBytes[3]) << 24);
  // Both limits are tested before memory is taken, so a wrong length cannot cause a large
  // allocation or a read past the data.
  if (length > kMaxPluginBlockBytes || length > in.remaining()) return 0;
  if (length > 0) {
    node->pluginRecord->params = NewParamBlock(length);
    if (node->pluginRecord->params == nullptr || !in.Read(node->pluginRecord->params->buffer, length)) return 0;
  }
  // The end line: reading goes on after its last LF.
  constexpr std::size_t kEndLineBytes = 32;
  // The end mark has 30 characters, 32 with its CR LF. Fewer bytes than that cannot hold it.
  if (in.remaining() < kEndLineBytes) return 0;
  const std::string_view end(in.here(), kEndLineBytes);
  // The text is not compared with the mark. When the LF is the last of the 32 bytes, lf is 31 and
  // all 32 are skipped; an earlier LF makes the step shorter, and none at all skips the full 32.
  const std::size_t lf = end.rfind('\n');
  in.Skip(lf == std::string_view::npos ? kEndLineBytes : lf + 1);
  return 1;
}

int WriteBitmapList(TleWriter& w, const BitmapListEntry* first) {
  // An empty list has no mark of its own: the begin and end marks are written with nothing between
  // them.
  if (!WriteMarkLine(w, kBeginBitmaps)) return 0;
  for (const BitmapListEntry* e = first; e != nullptr; e = e->next) {
    if (!WritePathField(w, e->fullPath, e->path, kBitmapPathBytes, true)) return 0;
  }
  return WriteMarkLine(w, kEndBitmaps);
}

int ReadBitmapList(TleCursor& in, BitmapListEntry** out) {
  *out = nullptr;
  if (!Expect(in, kBeginBitmaps)) return 0;
  BitmapListEntry* previous = nullptr;
  BitmapListEntry** tail = out;
  while (!Expect(in, kEndBitmaps)) {
    BitmapListEntry* e = ModelNew<BitmapListEntry>();
    if (e == nullptr) return 0;
    // Linked before its path is read, so that after a failure the caller finds it in *out and can
    // free it.
    e->prev = previous;
    *tail = e;
    tail = &e->next;
    previous = e;
    if (!ReadPathField(in, e->path, kBitmapPathBytes, &e->fullPath, true)) return 0;
    CheckPathAccessible(e->fullPath, e->path, kBitmapPathBytes);
  }
  return 1;
}
