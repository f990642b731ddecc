/*
 * Checks how effect lists are copied and freed: what is duplicated, what stays shared and what is
 * released when. Helpers build parameter records, lookup tables and keyframe chains whose values
 * come from a seed or an index, and Chain links them into one source list that it frees in its
 * destructor. The tests copy or free such lists and then examine addresses, links and values, and
 * follow the lifetime of shared objects through deleter counters and weak pointers. The last tests
 * cover the default transition node and records kept in global memory blocks.
 */
#include "model/effect_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/win/global_memory.h"

namespace {

// A stand-in for the framework's bitmap object and the plug-in record: only their lifetime is
// observed here.
template <typename T>
std::shared_ptr<T> Tracked(std::shared_ptr<int> deleted) {
  // There is one anchor per type T, so all tracked pointers of a type hold the same address. It
  // only has to be non-null and is not dereferenced here; the deleter counts and destroys nothing.
  static int anchor;
  return std::shared_ptr<T>(reinterpret_cast<T*>(&anchor), [deleted](T*) { ++*deleted; });
}

// Entries wrap at 256: with seed 2, levels[0] is 2 and levels[255] is 1. Different seeds per
// colour make swapped tables show up as different contents.
LookupTable* Table(std::uint8_t seed) {
  auto* t = new LookupTable;
  for (int i = 0; i < 256; ++i) t->levels[i] = static_cast<std::uint8_t>(i + seed);
  return t;
}

// Each bit of tableMask adds one table: 1 red, 2 green, 4 blue, 8 master, so 3 gives red and green
// and 15 gives all four. The parts are made with plain new; FreeFilterParamContents releases them
// and the record itself is deleted separately.
FilterParam* Param(std::int16_t seed, unsigned tableMask) {
  auto* p = new FilterParam;
  for (int i = 0; i < 14; ++i) p->shortValues[i] = static_cast<std::int16_t>(seed + i);
  // The top bits are set, so a copy that kept only the low 16 bits would be noticed.
  for (int i = 0; i < 5; ++i) p->longValues[i] = 0xF0000000u + static_cast<unsigned>(seed + i);
  std::snprintf(p->path1, sizeof p->path1, "/media/mask%d.bmp", seed);
  p->extra = new FilterParamExtra;
  p->extra->values[9] = seed;
  if (tableMask & 1) p->extra->redTable = Table(1);
  if (tableMask & 2) p->extra->greenTable = Table(2);
  if (tableMask & 4) p->extra->blueTable = Table(3);
  if (tableMask & 8) p->extra->masterTable = Table(4);
  p->pointSet = new PointSet;
  p->pointSet->values[26] = seed;
  return p;
}

// Builds a chain linked both ways and returns its first node, or nullptr for a count of 0. Only
// the first node gets a header, and its three transforms refer to the caller's records, so chains
// built from the same array share them.
KeyframeNode* Keyframes(int count, const std::shared_ptr<TransformRecord> (&shared)[3]) {
  KeyframeNode* first = nullptr;
  KeyframeNode* last = nullptr;
  for (int i = 0; i < count; ++i) {
    auto* k = new KeyframeNode;
    k->libraryWord1 = 0xAAAA0000u + i;
    k->libraryWord2 = 0xBBBB0000u + i;
    k->libraryBytes[0] = 7;  // not copied
    k->keyValues[10] = static_cast<std::int16_t>(100 + i);
    k->pointGroups[3].values[3] = static_cast<std::int16_t>(-i);
    if (i != 1) {  // the middle keyframe has no transform: its copy gets the defaults
      k->transform = new TransformRecord;
      k->transform->transformValues[9] = static_cast<float>(i) + 0.5f;
      k->transform->matrix[2][2] = 3.0f;
    }
    if (first == nullptr) {
      first = k;
      k->header = new KeyframeHeader;
      k->header->long3 = 0xFFFFFFFFu;
      k->header->short4 = -4;
      for (int j = 0; j < 3; ++j) k->header->headerTransforms[j] = shared[j];
    } else {
      last->next = k;
      k->prev = last;
    }
    last = k;
  }
  return first;
}

// One effect with two parameter records (all tables, then only red and green), a 1510 with
// three keyframes, and a 1520 with keyframes, a bitmap list and a plug-in record.
struct Chain {
  // The deleters hold their own references to these counters, so a deletion can be counted
  // whichever of the list and the chain goes first.
  std::shared_ptr<int> bitmapsDeleted = std::make_shared<int>(0);
  std::shared_ptr<int> pluginDeleted = std::make_shared<int>(0);
  std::shared_ptr<TransformRecord> shared[3] = {std::make_shared<TransformRecord>(), std::make_shared<TransformRecord>(),
                                                std::make_shared<TransformRecord>()};
  FilterNode* first = nullptr;

  Chain() {
    auto* a = new FilterNode;
    a->id = 1101;
    a->paramList = Param(10, 15);
    a->paramList->next = Param(20, 3);
    // Parameter records are linked in both directions, while the effect nodes below are chained
    // through next alone.
    a->paramList->next->prev = a->paramList;
    auto* b = new FilterNode;
    b->id = kEffectVideoScreenAnimation;
    std::strcpy(b->name, "Video Screen Animation");
    b->keyframeList = Keyframes(3, shared);
    auto* c = new FilterNode;
    c->id = kEffectCelAnimation;
    c->keyframeList = Keyframes(2, shared);
    c->pluginRecord = Tracked<FilterPluginRecord>(pluginDeleted);
    auto* e1 = new BitmapListEntry;
    auto* e2 = new BitmapListEntry;
    std::strcpy(e1->path, "/pictures/one.bmp");
    std::strcpy(e2->path, "/pictures/two.bmp");
    // Only the first entry gets a bitmap object, so freeing this list must count exactly one
    // deletion.
    e1->bitmap = Tracked<CBitmap>(bitmapsDeleted);
    e1->next = e2;
    e2->prev = e1;
    c->bitmapList = e1;
    a->next = b;
    b->next = c;
    first = a;
  }
  // The body runs before the members are destroyed, so the list gives up its references while the
  // shared array still holds its own.
  ~Chain() { FreeFilterList(first); }
};

// Tables must agree in presence and content but lie at different addresses, which tells a deep
// copy from a copied pointer. A failed ASSERT leaves only this function; the calling test goes on.
void ExpectSameTables(const FilterParamExtra* copy, const FilterParamExtra* src) {
  const LookupTable* c[] = {copy->redTable, copy->greenTable, copy->blueTable, copy->masterTable};
  const LookupTable* s[] = {src->redTable, src->greenTable, src->blueTable, src->masterTable};
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(c[i] != nullptr, s[i] != nullptr) << "table " << i;
    if (c[i] != nullptr) {
      EXPECT_NE(c[i], s[i]);
      EXPECT_EQ(c[i]->levels, s[i]->levels);
    }
  }
}

TEST(EffectRecords, DeepCopyOfAChainSurvivesFreeingTheSource) {
  auto* source = new Chain;
  FilterNode* copy = new FilterNode;
  // The caller supplies the first node, and the copy fills it and appends the others. Success is 0
  // here, whereas FreeFilterList reports it as 1.
  EXPECT_EQ(CopyFilterList(copy, source->first), 0);

  // Three new nodes in the same order, the last ending the chain.
  const FilterNode* s = source->first;
  const FilterNode* c = copy;
  for (int i = 0; i < 3; ++i, s = s->next, c = c->next) {
    ASSERT_NE(c, nullptr);
    EXPECT_NE(c, s);
    EXPECT_EQ(c->id, s->id);
    EXPECT_STREQ(c->name, s->name);
  }
  EXPECT_EQ(c, nullptr);

  // Parameter records: values, paths, point sets and each table present in the source.
  const FilterParam* cp = copy->paramList;
  const FilterParam* sp = source->first->paramList;
  ASSERT_NE(cp->next, nullptr);
  EXPECT_EQ(cp->next->prev, cp);
  EXPECT_EQ(cp->prev, nullptr);
  for (; sp != nullptr; sp = sp->next, cp = cp->next) {
    EXPECT_EQ(std::memcmp(cp->shortValues, sp->shortValues, sizeof cp->shortValues), 0);
    EXPECT_EQ(std::memcmp(cp->longValues, sp->longValues, sizeof cp->longValues), 0);
    EXPECT_STREQ(cp->path1, sp->path1);
    ASSERT_NE(cp->pointSet, sp->pointSet);
    EXPECT_EQ(cp->pointSet->values[26], sp->pointSet->values[26]);
    ExpectSameTables(cp->extra, sp->extra);
  }

  // Keyframes: the same walk both ways, header copied but its transforms shared.
  const FilterNode* anim = copy->next;
  const KeyframeNode* k = anim->keyframeList;
  ASSERT_NE(k->header, nullptr);
  EXPECT_NE(k->header, source->first->next->keyframeList->header);
  EXPECT_EQ(k->header->long3, 0xFFFFFFFFu);
  // Equal shared pointers mean the copied header refers to the very same records, not to equal
  // ones.
  for (int j = 0; j < 3; ++j) EXPECT_EQ(k->header->headerTransforms[j], source->shared[j]);
  // The nodes are gathered through next, so that each prev can be checked against its neighbour
  // from the forward walk.
  std::vector<const KeyframeNode*> forward;
  for (; k != nullptr; k = k->next) forward.push_back(k);
  ASSERT_EQ(forward.size(), 3u);
  for (std::size_t i = 0; i < forward.size(); ++i) {
    EXPECT_EQ(forward[i]->prev, i == 0 ? nullptr : forward[i - 1]);
    EXPECT_EQ(forward[i]->header != nullptr, i == 0);
    EXPECT_EQ(forward[i]->libraryWord1, 0xAAAA0000u + i);
    EXPECT_EQ(forward[i]->libraryWord2, 0xBBBB0000u + i);
    // The source holds 7 in this byte, so a copy of the whole node would fail here.
    EXPECT_EQ(forward[i]->libraryBytes[0], 0);
    EXPECT_EQ(forward[i]->keyValues[10], 100 + static_cast<int>(i));
    EXPECT_EQ(forward[i]->pointGroups[3].values[3], -static_cast<int>(i));
    ASSERT_NE(forward[i]->transform, nullptr);
  }
  EXPECT_EQ(forward[0]->transform->transformValues[9], 0.5f);
  EXPECT_EQ(forward[0]->transform->matrix[2][2], 3.0f);
  // The 40 bytes are the ten floats with index 0 to 9. The source's middle keyframe has no
  // transform, yet its copy must own one with these defaults.
  EXPECT_EQ(std::memcmp(forward[1]->transform->transformValues, kDefaultTransformValues, 40), 0);
  EXPECT_EQ(forward[2]->transform->transformValues[9], 2.5f);

  // Bitmap lists carry the paths with empty bitmap objects; the plug-in record is shared.
  const FilterNode* cel = anim->next;
  ASSERT_NE(cel->bitmapList, nullptr);
  EXPECT_STREQ(cel->bitmapList->path, "/pictures/one.bmp");
  EXPECT_EQ(cel->bitmapList->bitmap, nullptr);
  ASSERT_NE(cel->bitmapList->next, nullptr);
  EXPECT_EQ(cel->bitmapList->next->prev, cel->bitmapList);
  EXPECT_STREQ(cel->bitmapList->next->path, "/pictures/two.bmp");
  EXPECT_EQ(cel->pluginRecord, source->first->next->next->pluginRecord);

  // Freeing the source releases neither the shared records nor anything of the copy.
  std::shared_ptr<TransformRecord> shared0 = source->shared[0];
  std::weak_ptr<FilterPluginRecord> plugin = cel->pluginRecord;
  delete source;
  EXPECT_FALSE(plugin.expired());
  EXPECT_EQ(anim->keyframeList->header->headerTransforms[0], shared0);
  EXPECT_EQ(anim->keyframeList->next->next->prev->prev, anim->keyframeList);
  // The second parameter record was built with mask 3, and its green table with seed 2, so
  // levels[0] is 0 + 2.
  EXPECT_EQ(copy->paramList->next->extra->greenTable->levels[0], 2);
  EXPECT_EQ(FreeFilterList(copy), 1);
  EXPECT_TRUE(plugin.expired());
}

TEST(EffectRecords, FreeingDropsBitmapObjectsAndKeepsSharedRecords) {
  auto* chain = new Chain;
  std::weak_ptr<TransformRecord> shared = chain->shared[1];
  FilterNode* cel = chain->first->next->next;
  std::shared_ptr<FilterPluginRecord> plugin = cel->pluginRecord;
  // Releases what the node holds but not the node, which stays linked in the chain and goes with
  // it at the delete below.
  FreeFilterNodeContents(cel);
  EXPECT_EQ(*chain->bitmapsDeleted, 1);
  EXPECT_EQ(cel->bitmapList, nullptr);
  EXPECT_EQ(cel->keyframeList, nullptr);
  EXPECT_EQ(cel->pluginRecord, plugin);  // stays
  EXPECT_EQ(*chain->pluginDeleted, 0);
  plugin.reset();
  delete chain;
  EXPECT_TRUE(shared.expired());  // only its owners released it
  // An empty list counts as freed and gives the same result as a full one.
  EXPECT_EQ(FreeFilterList(nullptr), 1);
}

// Runs the 16 combinations of source tables against a destination with no tables and one with all
// four, 32 copies in total. Each table must therefore be created, replaced or dropped without
// regard to the other three.
TEST(EffectRecords, EachLookupTableIsCopiedOnItsOwn) {
  for (unsigned sourceMask = 0; sourceMask < 16; ++sourceMask) {
    for (unsigned destMask : {0u, 15u}) {
      FilterParam* src = Param(1, sourceMask);
      FilterParam* dst = Param(2, destMask);
      CopyFilterParam(dst, src);
      SCOPED_TRACE(testing::Message() << "source tables " << sourceMask << ", destination " << destMask);
      ExpectSameTables(dst->extra, src->extra);
      FreeFilterParamContents(src);
      FreeFilterParamContents(dst);
      delete src;
      delete dst;
    }
  }
}

TEST(EffectRecords, CopyDropsExtraAndPointsTheSourceLacks) {
  FilterParam* src = new FilterParam;
  FilterParam* dst = Param(3, 15);
  CopyFilterParam(dst, src);
  EXPECT_EQ(dst->extra, nullptr);
  EXPECT_EQ(dst->pointSet, nullptr);
  EXPECT_EQ(dst->path1[0], '\0');
  // A plain delete is enough for both records: src was never given any parts, and the copy has
  // left dst without extra and points.
  delete src;
  delete dst;
}

TEST(EffectRecords, TransitionDefaultsLayOutAsTheLibrariesExpect) {
  FilterNode* node = NewTransitionNode(42);
  ASSERT_NE(node->paramList, nullptr);
  ASSERT_NE(node->paramList->next, nullptr);
  EXPECT_EQ(node->paramList->next->prev, node->paramList);
  for (const FilterParam* p = node->paramList; p != nullptr; p = p->next) {
    std::uint8_t image[kFilterParamImageBytes];
    FilterParamImage(*p, image);
    // These six bytes are shortValues[13], which is 0, followed by longValues[0]. 16711935 is
    // 0x00FF00FF and lies in memory low byte first, as FF 00 FF 00.
    const std::uint8_t expected[] = {0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00};
    EXPECT_EQ(std::memcmp(image + 34, expected, 6), 0);
    EXPECT_EQ(p->shortValues[13], 0);
    EXPECT_EQ(p->longValues[0], 16711935u);
    const std::int16_t shorts[14] = {1, 0, 4, 4, 0, 0, 16383, 16383, 0, 0, 50, 50, 1, 0};
    EXPECT_EQ(std::memcmp(p->shortValues, shorts, sizeof shorts), 0);
    ASSERT_NE(p->extra, nullptr);
    EXPECT_EQ(p->extra->values[8], 0);
    EXPECT_EQ(p->extra->values[9], 100);
  }
  FreeFilterList(node);
}

TEST(EffectRecords, ParamBlocksAndDibPairsLiveInMemoryBlocks) {
  // Later counts are compared with this one and not with 0, so blocks that were live before the
  // test do not matter.
  const std::size_t before = memtest::LiveBlocks();
  PluginParamBlock* block = NewParamBlock(100);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(std::memcmp(block->tag, "OTOF", 4), 0);
  // GlobalAlloc may make a block larger than asked for, so the size has only a lower bound.
  EXPECT_GE(ParamBlockSize(block), 100u);
  EXPECT_EQ(static_cast<std::uint8_t*>(block->buffer)[99], 0);
  EXPECT_EQ(ParamBlockSize(nullptr), 0u);
  FreeParamBlock(block);
  EXPECT_EQ(memtest::LiveBlocks(), before);

  for (unsigned n : {1u, 2u}) {  // the descriptor or the buffer cannot be had
    // With n = 2 the first allocation succeeds, so the count returns to its old value only if that
    // block is given back when the second fails.
    memtest::FailNthAllocation(n);
    EXPECT_EQ(NewParamBlock(100), nullptr);
    memtest::ResetFailures();
    EXPECT_EQ(memtest::LiveBlocks(), before);
  }

  auto* node = new FilterNode;
  auto* pair = new FilterDibPair;
  // One member holds a block's handle and the other the pointer from locking a block. Freeing the
  // node must release both forms for the count to match.
  pair->bitmapA = GlobalAlloc(GHND, 64);
  pair->bitmapB = GlobalLock(GlobalAlloc(GHND, 64));
  node->dibPairList = pair;
  FreeFilterList(node);
  EXPECT_EQ(memtest::LiveBlocks(), before);
}

}  // namespace
