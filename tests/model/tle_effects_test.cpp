/*
 * Saves chains of effect nodes as a text section, loads them back and compares the bytes with ones
 * put together by hand. The small functions at the top build either records or the expected text
 * for them. Each row of the round-trip table joins a chain, its bytes and a check, and one loop
 * runs them all. The later tests give the loader older, cut short and altered sections, and give
 * the saver a writer that fails. The fixture compares the count of live memory blocks before and
 * after a test, so what a test makes or loads has to be released before it ends.
 */
#include "model/tle_effects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "model/effect_records.h"
#include "platform/win/global_memory.h"
#include "tests/model/tle_test_bytes.h"
#include "tests/support/scripted_messages.h"

namespace {

using namespace tlebytes;

// The line end is a carriage return and a line feed, so an expected key that leaves this function
// out can't match.
std::string Ln(std::string_view text) { return std::string(text) + "\r\n"; }
// The wide parameter type takes signed 16-bit values and table bytes alike, so a byte prints as a
// number and not as a character.
std::string IntSlot(long long v) { return Slot(std::to_string(v), 10); }
// Unsigned, so 4294967295 is expected as those ten digits and not as -1.
std::string LongSlot(std::uint32_t v) { return Slot(std::to_string(v), 18); }
// Takes text that is already formatted, because the caller settles the number of decimals.
std::string FloatSlot(std::string_view text) { return Slot(text, 34); }
// A raw field: the text, then zero bytes.
std::string Raw(std::string_view text, std::size_t width) {
  std::string s(text);
  // Pads short text: "*Title" in a field of 128 gets 122 zero bytes. Longer text would be cut
  // without notice, so callers pass text that fits.
  s.resize(width, '\0');
  return s;
}

// The nodes follow each other with no count and no separator. A null chain is not written in this
// form but as a single "No Filters" line, which the round-trip test checks on its own.
std::string Chain(const std::vector<std::string>& nodes) {
  std::string s = Ln("Begin Filters for this Clip");
  for (const std::string& n : nodes) s += n;
  return s + Ln("End Filters for this Clip");
}

// The bytes of a generic parameter record: values from a seed, no extra part, no points.
std::string ParamBytes(const FilterParam& p, const std::string& more, const std::string& points,
                       const std::string& path1Bytes) {
  // The order is fixed: short values, long values, the extra part, the points, the first path and
  // the second path. The caller passes the three middle parts as finished text, since each has
  // more than one form.
  std::string s;
  for (std::int16_t v : p.shortValues) s += IntSlot(v);
  for (std::uint32_t v : p.longValues) s += LongSlot(v);
  // The first path brings its own line end, because a long path continues after that line end with
  // its counted text. The second path is expected to be empty in all rows that use this function.
  return s + more + points + path1Bytes + Raw("", 128) + "\r\n";
}

// A missing table still takes one line, so the text always tells the reader whether levels follow.
// The colour word appears in all three keys.
std::string TableBytes(const char* colour, const LookupTable* t) {
  if (t == nullptr) return Ln(std::string("No ") + colour + " Lookup Table");
  std::string s = Ln(std::string("Begin ") + colour + " Lookup Table");
  for (std::uint8_t v : t->levels) s += IntSlot(v);
  return s + Ln(std::string("End ") + colour + " Lookup Table");
}

// Counts down from the seed, so a small seed also covers negative values: seed 1 gives 1, 0, -1
// and so on to -12. The long values run from 4294967295 down to 4294967291, which a signed 32-bit
// conversion would turn negative.
FilterParam* SeededParam(std::int16_t seed) {
  auto* p = new FilterParam;
  for (int i = 0; i < 14; ++i) p->shortValues[i] = static_cast<std::int16_t>(seed - i);
  for (int i = 0; i < 5; ++i) p->longValues[i] = 4294967295u - static_cast<unsigned>(i);
  return p;
}

// Level i holds i, so one table covers each byte value once, with numbers of one, two and three
// digits.
LookupTable* Ramp() {
  auto* t = new LookupTable;
  for (int i = 0; i < 256; ++i) t->levels[i] = static_cast<std::uint8_t>(i);
  return t;
}

// The caller owns the node. FreeFilterList is called on the head of a chain and releases what was
// linked to it.
FilterNode* Node(std::int16_t id) {
  auto* n = new FilterNode;
  n->id = id;
  return n;
}

// Adds a keyframe after the given one and sets the links both ways, so a caller that only extends
// a chain can ignore the result. Null starts a new chain. The values follow from their place:
// value 20 gives key values 20 to 30, and group 3 holds 30 to 33.
KeyframeNode* Keyframe(KeyframeNode* previous, std::int16_t value) {
  auto* k = new KeyframeNode;
  k->transform = new TransformRecord;
  InitTransform(k->transform, kDefaultTransformValues);
  // 2.5 is exact in a float and prints as 2.500, so the value read back can be compared for
  // equality.
  k->transform->transformValues[9] = 2.5f;
  k->transform->matrix[0][0] = 7.0f;  // never stored
  for (int i = 0; i < 11; ++i) k->keyValues[i] = static_cast<std::int16_t>(value + i);
  for (int g = 0; g < 4; ++g) {
    k->pointGroups[g].pair[0] = static_cast<std::int16_t>(g);
    k->pointGroups[g].pair[1] = static_cast<std::int16_t>(-g);
    for (int j = 0; j < 4; ++j) k->pointGroups[g].values[j] = static_cast<std::int16_t>(g * 10 + j);
  }
  k->prev = previous;
  if (previous != nullptr) previous->next = k;
  return k;
}

std::string TransformSlots(const TransformRecord& t) {
  std::string s;
  char text[64];
  // Not index order: 6, 7 and 8 come before 3, 4 and 5, so the value at index 3 is the seventh
  // slot. The 1520 row spells out its ten values itself and doesn't use this order.
  for (int i : {0, 1, 2, 6, 7, 8, 3, 4, 5, 9}) {
    // Three decimals, as the section stores them. Even the largest float needs fewer than 64
    // characters in this format.
    std::snprintf(text, sizeof text, "%.3f", static_cast<double>(t.transformValues[i]));
    s += FloatSlot(text);
  }
  // The matrix cells are expected as 1.000 whatever the record holds. Keyframe puts 7 in one cell
  // so that a saver which wrote the real matrix would fail the comparison.
  for (int i = 0; i < 9; ++i) s += FloatSlot("1.000");
  return s;
}

// Gives 11 key values and 8 pair values, 19 in all, which is the older body. With the group values
// there are 16 more, so 35 for the newer one.
std::string KeyValueSlots(const KeyframeNode& k, bool withGroupValues) {
  std::string s;
  for (std::int16_t v : k.keyValues) s += IntSlot(v);
  for (const PointGroup& g : k.pointGroups) s += IntSlot(g.pair[0]) + IntSlot(g.pair[1]);
  if (withGroupValues) {
    // A second pass over the groups, because the four pairs come first and only then the values of
    // all groups. Joining the two loops would mix them.
    for (const PointGroup& g : k.pointGroups) {
      for (std::int16_t v : g.values) s += IntSlot(v);
    }
  }
  return s;
}

// A failed save is recorded but doesn't stop the caller, which still gets the bytes written so
// far.
std::string Write(const FilterNode* chain) {
  TleStringWriter w;
  EXPECT_EQ(SaveFilterList(w, chain), 1);
  return w.bytes;
}

// Reads a section that must be read whole.
FilterNode* Read(const std::string& bytes) {
  TleCursor in(bytes.data(), bytes.size());
  FilterNode* chain = nullptr;
  // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns a
  // value. Callers that go on to use the chain test it for null first.
  EXPECT_EQ(LoadFilterList(in, &chain), 1);
  EXPECT_EQ(in.remaining(), 0u);
  return chain;
}

// The members are functions so that a chain exists only while its row runs. The expected bytes are
// worked out from the chain that was saved, while the check gets the one that was loaded.
struct RoundTrip {
  const char* what;
  std::function<FilterNode*()> make;
  std::function<std::string(const FilterNode*)> bytes;  // the expected section
  std::function<void(const FilterNode*)> check;         // what the chain read back holds
};

class TleEffects : public testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(memtest::LiveBlocks(), live_); }
  // Set while the fixture is constructed, before the test body runs. Each test has its own fixture
  // object, so a leak in one test doesn't change the starting count of the next.
  std::size_t live_ = memtest::LiveBlocks();
};

TEST_F(TleEffects, EveryKindOfNodeIsWrittenAsItsBytesAndReadBack) {
  const std::string longPath = "/media/" + std::string(193, 'p');  // 200 bytes
  const std::string longBitmap = "/pics/" + std::string(94, 'b');   // 100 bytes
  const std::string fitting = "/m/" + std::string(124, 'f');        // 127 bytes
  const RoundTrip rows[] = {
      {"a generic effect without parameters", [] { return Node(1200); },
       [](const FilterNode*) { return Chain({Int(1200) + Ln("No Parameters for this Filter")}); },
       [](const FilterNode* c) {
         EXPECT_EQ(c->id, 1200);
         EXPECT_EQ(c->paramList, nullptr);
         EXPECT_EQ(c->next, nullptr);
       }},
      {"all four lookup tables, 0..255 and a long of 4294967295",
       [] {
         FilterNode* n = Node(1300);
         n->paramList = SeededParam(40);
         n->paramList->extra = new FilterParamExtra;
         // The last of the ten values, and negative, so a short loop or a lost sign shows.
         n->paramList->extra->values[9] = -9;
         n->paramList->extra->redTable = Ramp();
         n->paramList->extra->greenTable = Ramp();
         n->paramList->extra->blueTable = Ramp();
         n->paramList->extra->masterTable = Ramp();
         std::strcpy(n->name, "not stored");
         return n;
       },
       [](const FilterNode* n) {
         const FilterParamExtra& e = *n->paramList->extra;
         std::string more = Ln("Begin more params for this parameter");
         for (std::int16_t v : e.values) more += IntSlot(v);
         more += TableBytes("Red", e.redTable) + TableBytes("Green", e.greenTable) + TableBytes("Blue", e.blueTable) +
                 TableBytes("Master", e.masterTable) + Ln("End more params for this parameter");
         return Chain({Int(1300) + Ln("Begin Parameters for this Filter") +
                       ParamBytes(*n->paramList, more, Ln("No Sets of Points"), Raw("", 128) + "\r\n") +
                       Ln("End Parameters for this Filter")});
       },
       [](const FilterNode* c) {
         ASSERT_NE(c->paramList, nullptr);
         EXPECT_EQ(c->paramList->longValues[0], 4294967295u);
         ASSERT_NE(c->paramList->extra, nullptr);
         ASSERT_NE(c->paramList->extra->masterTable, nullptr);
         EXPECT_EQ(c->paramList->extra->masterTable->levels[255], 255);
         EXPECT_EQ(c->paramList->extra->values[9], -9);
         EXPECT_STREQ(c->name, "");  // names of effects other than plug-ins are not stored
       }},
      {"red and master tables only",
       [] {
         FilterNode* n = Node(1301);
         n->paramList = SeededParam(1);
         n->paramList->extra = new FilterParamExtra;
         // The two tables in the middle are left out, so the loader has to get past two "No" lines
         // and still find the master table after them.
         n->paramList->extra->redTable = Ramp();
         n->paramList->extra->masterTable = Ramp();
         return n;
       },
       [](const FilterNode* n) {
         const FilterParamExtra& e = *n->paramList->extra;
         std::string more = Ln("Begin more params for this parameter");
         for (int i = 0; i < 10; ++i) more += IntSlot(0);
         more += TableBytes("Red", e.redTable) + Ln("No Green Lookup Table") + Ln("No Blue Lookup Table") +
                 TableBytes("Master", e.masterTable) + Ln("End more params for this parameter");
         return Chain({Int(1301) + Ln("Begin Parameters for this Filter") +
                       ParamBytes(*n->paramList, more, Ln("No Sets of Points"), Raw("", 128) + "\r\n") +
                       Ln("End Parameters for this Filter")});
       },
       [](const FilterNode* c) {
         const FilterParamExtra* e = c->paramList->extra;
         EXPECT_NE(e->redTable, nullptr);
         EXPECT_EQ(e->greenTable, nullptr);
         EXPECT_EQ(e->blueTable, nullptr);
         EXPECT_NE(e->masterTable, nullptr);
       }},
      {"a point set and a transition's two records",
       [] {
         FilterNode* n = Node(3);
         n->paramList = SeededParam(2);
         n->paramList->pointSet = new PointSet;
         // Runs from -1300 through 0 at index 13 to 1300 at index 26, the value checked after
         // loading.
         for (int i = 0; i < 27; ++i) n->paramList->pointSet->values[i] = static_cast<std::int16_t>(i * 100 - 1300);
         n->paramList->next = SeededParam(3);
         // The back link is set by hand here. It isn't part of the bytes, so the loader has to
         // restore it, which the check confirms.
         n->paramList->next->prev = n->paramList;
         // The asterisk keeps this from being an absolute path. A missing absolute path brings up
         // a message, which has a test of its own below.
         std::strcpy(n->paramList->next->path1, "*Title");
         return n;
       },
       [](const FilterNode* n) {
         std::string points = Ln("Begin Sets of Points");
         for (std::int16_t v : n->paramList->pointSet->values) points += IntSlot(v);
         points += Ln("End Sets of Points");
         const FilterParam& second = *n->paramList->next;
         return Chain({Int(3) + Ln("Begin Parameters for this Filter") +
                       ParamBytes(*n->paramList, Ln("No more params for this parameter"), points, Raw("", 128) + "\r\n") +
                       ParamBytes(second, Ln("No more params for this parameter"), Ln("No Sets of Points"),
                                  Raw("*Title", 128) + "\r\n") +
                       Ln("End Parameters for this Filter")});
       },
       [](const FilterNode* c) {
         ASSERT_NE(c->paramList->next, nullptr);
         EXPECT_EQ(c->paramList->next->prev, c->paramList);
         EXPECT_EQ(c->paramList->pointSet->values[26], 1300);
         EXPECT_STREQ(c->paramList->next->path1, "*Title");
       }},
      {"1510 is stored as 1511 with unit matrix cells",
       [] {
         // In memory the id is 1510, in the file 1511. The number in the file tells the two body
         // forms apart: 1510 has 19 values for a keyframe, 1511 has the group values too. Both
         // load under the same id.
         FilterNode* n = Node(kEffectVideoScreenAnimation);
         n->keyframeList = Keyframe(nullptr, 5);
         n->keyframeList->header = new KeyframeHeader;
         n->keyframeList->header->long1 = 4294967295u;
         n->keyframeList->header->short3 = -3;
         Keyframe(n->keyframeList, 50);
         return n;
       },
       [](const FilterNode* n) {
         const KeyframeNode& a = *n->keyframeList;
         const KeyframeNode& b = *a.next;
         // The three slots in the middle are the short values, with short3 as the last of them.
         // The large long and the -3 show that a value keeps both its place and its sign.
         const std::string header = LongSlot(4294967295u) + LongSlot(0) + IntSlot(0) + IntSlot(0) + IntSlot(-3) + LongSlot(0);
         // A header starts directly with its values, without a key. Only its absence has a line,
         // as for the second keyframe.
         return Chain({Int(1511) + Ln("Begin Parameters for this Filter") + header + TransformSlots(*a.transform) +
                       KeyValueSlots(a, true) + Ln("No Header") + TransformSlots(*b.transform) + KeyValueSlots(b, true) +
                       Ln("End Parameters for this Filter")});
       },
       [](const FilterNode* c) {
         EXPECT_EQ(c->id, kEffectVideoScreenAnimation);
         int keyframes = 0;
         for (const KeyframeNode* k = c->keyframeList; k != nullptr; k = k->next, ++keyframes) {
           for (const auto& row : k->transform->matrix) {
             for (float cell : row) EXPECT_EQ(cell, 1.0f);
           }
           EXPECT_EQ(k->transform->transformValues[9], 2.5f);
           EXPECT_EQ(k->pointGroups[3].values[3], 33);
         }
         EXPECT_EQ(keyframes, 2);
         ASSERT_NE(c->keyframeList->header, nullptr);
         EXPECT_EQ(c->keyframeList->header->long1, 4294967295u);
         // No transform of the header appears in the expected bytes, yet a loaded header must have
         // one here.
         EXPECT_NE(c->keyframeList->header->headerTransforms[2], nullptr);
         EXPECT_EQ(c->keyframeList->next->header, nullptr);
       }},
      {"1520 with two keyframes and its bitmap list",
       [] {
         FilterNode* n = Node(kEffectCelAnimation);
         n->keyframeList = Keyframe(nullptr, 1);
         n->keyframeList->header = new KeyframeHeader;
         n->keyframeList->header->short4 = -4;
         n->keyframeList->header->long3 = 77;
         Keyframe(n->keyframeList, 20);
         n->bitmapList = new BitmapListEntry;
         std::strcpy(n->bitmapList->path, "*cel");
         return n;
       },
       [](const FilterNode* n) {
         // This body uses the plain number forms and not the padded slots of the other effects.
         // Its header also has one value more, short4, which comes after the last long.
         std::string s = Int(1520) + Ln("Begin Parameters for this Filter") + Long(0) + Long(0) + Int(0) + Int(0) +
                         Int(0) + Long(77) + Int(-4);
         // The second keyframe has neither a header nor a "No Header" line. Each keyframe is ten
         // transform values and the key values, with no matrix and no point groups.
         for (const KeyframeNode* k = n->keyframeList; k != nullptr; k = k->next) {
           for (const char* v : {"0.000", "0.000", "0.000", "1.000", "1.000", "1.000", "0.000", "0.000", "0.000", "2.500"}) {
             s += Float(v);
           }
           for (std::int16_t v : k->keyValues) s += Int(v);
         }
         s += Ln("End Parameters for this Filter") + Ln("Begin BitmapList") + Raw("*cel", 80) + "\r\n" +
              Ln("End BitmapList");
         return Chain({s});
       },
       [](const FilterNode* c) {
         ASSERT_NE(c->keyframeList, nullptr);
         ASSERT_NE(c->keyframeList->next, nullptr);
         EXPECT_EQ(c->keyframeList->next->keyValues[10], 30);
         EXPECT_EQ(c->keyframeList->header->short4, -4);
         EXPECT_EQ(c->keyframeList->next->pointGroups[0].pair[1], 0);  // points are not stored
         ASSERT_NE(c->bitmapList, nullptr);
         EXPECT_STREQ(c->bitmapList->path, "*cel");
       }},
      {"9999 with L = 0 and with L = 3",
       [] {
         FilterNode* a = Node(kEffectPlugin);
         std::strcpy(a->name, "/opt/plugins/blur.8bf");
         // This record has no parameter block, so the default release of the shared pointer is
         // enough. Its length is stored as 0, and it loads with a null block again.
         a->pluginRecord = std::make_shared<FilterPluginRecord>();
         a->pluginRecord->bytes[0] = 2;
         FilterNode* b = Node(kEffectPlugin);
         std::strcpy(b->name, "/elsewhere/any.so");  // kept as data
         // The last owner of the record runs this function, which frees the parameter block before
         // the record that points to it. EveryKind sets no such function, and the tests that use
         // it free the block by hand.
         b->pluginRecord = std::shared_ptr<FilterPluginRecord>(new FilterPluginRecord, [](FilterPluginRecord* r) {
           FreeParamBlock(r->params);
           delete r;
         });
         b->pluginRecord->bytes[1] = 1;
         b->pluginRecord->params = NewParamBlock(3);
         // The zero byte in the middle shows that the block is copied by its length and not as a C
         // string.
         std::memcpy(b->pluginRecord->params->buffer, "\x01\x00\xff", 3);
         a->next = b;
         return a;
       },
       [](const FilterNode*) {
         // The explicit sizes are needed because the literals contain zero bytes. Two record bytes
         // come first, then a four-byte length with the low byte first, then the data: in the
         // second node 00 01, then 03 00 00 00, then 01 00 ff. No line end separates the data from
         // the next key.
         return Chain({Int(9999) + Ln("Begin Parameters for this Filter") + Raw("/opt/plugins/blur.8bf", 128) +
                           std::string("\x02\x00\x00\x00\x00\x00", 6) + Ln("End Parameters for this Filter"),
                       Int(9999) + Ln("Begin Parameters for this Filter") + Raw("/elsewhere/any.so", 128) +
                           std::string("\x00\x01\x03\x00\x00\x00\x01\x00\xff", 9) + Ln("End Parameters for this Filter")});
       },
       [](const FilterNode* c) {
         ASSERT_NE(c->pluginRecord, nullptr);
         EXPECT_EQ(c->pluginRecord->params, nullptr);
         EXPECT_EQ(c->pluginRecord->bytes[0], 2);
         const FilterNode* b = c->next;
         ASSERT_NE(b, nullptr);
         EXPECT_STREQ(b->name, "/elsewhere/any.so");
         ASSERT_NE(b->pluginRecord->params, nullptr);
         EXPECT_EQ(ParamBlockSize(b->pluginRecord->params), 3u);
         EXPECT_EQ(std::memcmp(b->pluginRecord->params->buffer, "\x01\x00\xff", 3), 0);
       }},
      {"911 with two bitmap paths",
       [] {
         FilterNode* n = Node(911);
         n->paramList = SeededParam(9);
         n->bitmapList = new BitmapListEntry;
         std::strcpy(n->bitmapList->path, "*a.bmp");
         n->bitmapList->next = new BitmapListEntry;
         n->bitmapList->next->prev = n->bitmapList;
         std::strcpy(n->bitmapList->next->path, "*b.bmp");
         return n;
       },
       [](const FilterNode* n) {
         // The list has no count. Its entries are 80-byte fields, each with a line end, and the
         // closing key ends it.
         return Chain({Int(911) + Ln("Begin Parameters for this Filter") +
                       ParamBytes(*n->paramList, Ln("No more params for this parameter"), Ln("No Sets of Points"),
                                  Raw("", 128) + "\r\n") +
                       Ln("End Parameters for this Filter") + Ln("Begin BitmapList") + Raw("*a.bmp", 80) + "\r\n" +
                       Raw("*b.bmp", 80) + "\r\n" + Ln("End BitmapList")});
       },
       [](const FilterNode* c) {
         ASSERT_NE(c->bitmapList->next, nullptr);
         EXPECT_EQ(c->bitmapList->next->prev, c->bitmapList);
         EXPECT_STREQ(c->bitmapList->next->path, "*b.bmp");
       }},
      {"long paths take the tagged form",
       [&] {
         FilterNode* n = Node(912);
         n->paramList = SeededParam(4);
         n->paramList->fullPath1 = "*" + longPath;
         // Copies what fits, as the loader is expected to leave it: 127 of the 201 bytes, with the
         // last byte of the field kept as the terminating zero.
         std::memcpy(n->paramList->path1, n->paramList->fullPath1.data(), 127);
         n->bitmapList = new BitmapListEntry;
         // Only the full path is set and the short field stays empty, so the saver has to take the
         // text from here. With the asterisk it has 101 bytes, too many for the 80-byte field.
         n->bitmapList->fullPath = "*" + longBitmap;
         return n;
       },
       [&](const FilterNode* n) {
         return Chain({Int(912) + Ln("Begin Parameters for this Filter") +
                       ParamBytes(*n->paramList, Ln("No more params for this parameter"), Ln("No Sets of Points"),
                                  Raw("LPTH", 128) + "\r\n" + Counted("*" + longPath)) +
                       Ln("End Parameters for this Filter") + Ln("Begin BitmapList") + Raw("LPTH", 80) + "\r\n" +
                       Counted("*" + longBitmap) + Ln("End BitmapList")});
       },
       [&](const FilterNode* c) {
         EXPECT_EQ(FullPathOf(c->paramList->fullPath1, c->paramList->path1, kFilterPathBytes), "*" + longPath);
         EXPECT_EQ(std::string(c->paramList->path1), ("*" + longPath).substr(0, 127));
         EXPECT_EQ(FullPathOf(c->bitmapList->fullPath, c->bitmapList->path, kBitmapPathBytes), "*" + longBitmap);
       }},
      {"a 127-byte path fits its field",
       [&] {
         FilterNode* n = Node(1400);
         n->paramList = SeededParam(4);
         // The asterisk replaces the slash, so the text stays at 127 bytes and leaves room for
         // exactly one zero. This is the longest path that is stored without the tag.
         n->paramList->fullPath1 = "*" + fitting.substr(1);
         return n;
       },
       [&](const FilterNode* n) {
         return Chain({Int(1400) + Ln("Begin Parameters for this Filter") +
                       ParamBytes(*n->paramList, Ln("No more params for this parameter"), Ln("No Sets of Points"),
                                  Raw("*" + fitting.substr(1), 128) + "\r\n") +
                       Ln("End Parameters for this Filter")});
       },
       [&](const FilterNode* c) { EXPECT_EQ(std::string(c->paramList->path1), "*" + fitting.substr(1)); }},
  };
  // Comparing the second write with the first also covers the fields that no check looks at. The
  // two chains are released separately, since the loaded one was built from the bytes alone.
  for (const RoundTrip& row : rows) {
    SCOPED_TRACE(row.what);
    FilterNode* chain = row.make();
    const std::string bytes = Write(chain);
    EXPECT_EQ(bytes, row.bytes(chain));
    FilterNode* back = Read(bytes);
    ASSERT_NE(back, nullptr);
    row.check(back);
    EXPECT_EQ(Write(back), bytes);  // and written again, the same bytes
    FreeFilterList(back);
    FreeFilterList(chain);
  }
  // An empty chain is a success in both directions. Null from the loader therefore doesn't mean
  // failure, and only the result code tells.
  EXPECT_EQ(Write(nullptr), Ln("No Filters for this Clip"));
  EXPECT_EQ(Read(Ln("No Filters for this Clip")), nullptr);
}

TEST_F(TleEffects, OlderAndEmptyKeyframeBodies) {
  // The older form: id 1510, 19 values per keyframe.
  KeyframeNode k;
  for (int i = 0; i < 11; ++i) k.keyValues[i] = static_cast<std::int16_t>(i);
  k.pointGroups[2].pair[1] = 22;
  TransformRecord t;
  InitTransform(&t, kDefaultTransformValues);
  // Without the group values, the closing key follows directly after the 19 values, and that is
  // all a keyframe of the older form has here.
  const std::string older = Chain({Int(1510) + Ln("Begin Parameters for this Filter") + Ln("No Header") +
                                   Ln("No Transform") + KeyValueSlots(k, false) + Ln("End Parameters for this Filter")});
  FilterNode* chain = Read(older);
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(chain->id, kEffectVideoScreenAnimation);
  ASSERT_NE(chain->keyframeList, nullptr);
  EXPECT_EQ(chain->keyframeList->next, nullptr);
  EXPECT_EQ(chain->keyframeList->keyValues[10], 10);
  EXPECT_EQ(chain->keyframeList->pointGroups[2].pair[1], 22);
  for (const PointGroup& g : chain->keyframeList->pointGroups) {
    // The older body has no group values, so the loader fills in these four for each group. They
    // don't come from the bytes.
    EXPECT_EQ(std::vector<int>(g.values, g.values + 4), (std::vector<int>{10, -10, 10, -10}));
  }
  EXPECT_EQ(chain->keyframeList->transform->transformValues[3], 1.0f);
  FreeFilterList(chain);

  // No keyframe at all: one keyframe of zero values and the default transform.
  chain = Read(Chain({Int(1511) + Ln("Begin Parameters for this Filter") + Ln("End Parameters for this Filter")}));
  ASSERT_NE(chain, nullptr);
  ASSERT_NE(chain->keyframeList, nullptr);
  EXPECT_EQ(chain->keyframeList->next, nullptr);
  EXPECT_EQ(chain->keyframeList->keyValues[0], 0);
  EXPECT_EQ(std::memcmp(chain->keyframeList->transform->transformValues, kDefaultTransformValues,
                        sizeof kDefaultTransformValues),
            0);
  FreeFilterList(chain);
}

// A chain holding every kind of body, for the failure tests.
FilterNode* EveryKind() {
  FilterNode* a = Node(1300);
  a->paramList = SeededParam(1);
  a->paramList->extra = new FilterParamExtra;
  a->paramList->extra->blueTable = Ramp();
  a->paramList->pointSet = new PointSet;
  // With the asterisk this is 151 bytes, over the limit of the field, so the chain also covers the
  // tagged form of the second path.
  a->paramList->fullPath2 = "*" + std::string(150, 'q');
  FilterNode* b = Node(kEffectVideoScreenAnimation);
  b->keyframeList = Keyframe(nullptr, 3);
  b->keyframeList->header = new KeyframeHeader;
  Keyframe(b->keyframeList, 4);
  FilterNode* c = Node(kEffectCelAnimation);
  c->keyframeList = Keyframe(nullptr, 3);
  c->keyframeList->header = new KeyframeHeader;
  c->bitmapList = new BitmapListEntry;
  std::strcpy(c->bitmapList->path, "*x");
  FilterNode* d = Node(kEffectPlugin);
  // Nothing frees the block together with this record. A test has to release it and clear the
  // pointer before it releases the chain.
  d->pluginRecord = std::make_shared<FilterPluginRecord>();
  d->pluginRecord->params = NewParamBlock(5);
  // The plug-in node must stay the fourth, because the tests reach it with three steps from the
  // head.
  a->next = b;
  b->next = c;
  c->next = d;
  return a;
}

TEST_F(TleEffects, ATruncatedSectionFailsAtEveryOffsetWithoutLeaks) {
  FilterNode* chain = EveryKind();
  const std::string bytes = Write(chain);
  FreeParamBlock(chain->next->next->next->pluginRecord->params);
  chain->next->next->next->pluginRecord->params = nullptr;
  FreeFilterList(chain);
  // Taken after the first chain is gone, so a leak shows at the very offset that caused it and not
  // only at the end of the test.
  const std::size_t live = memtest::LiveBlocks();
  // Starts with empty input and stops one byte short of the full section, which would load.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    TleCursor in(bytes.data(), n);
    FilterNode* back = nullptr;
    ASSERT_EQ(LoadFilterList(in, &back), 0) << n;
    FreeFilterList(back);
    ASSERT_EQ(memtest::LiveBlocks(), live) << n;
  }
}

TEST_F(TleEffects, HostileSectionsAreRefused) {
  // Ends just before the four-byte length, so each row can add its own length and data.
  const std::string plugin = Int(9999) + Ln("Begin Parameters for this Filter") + Raw("/p.8bf", 128) + std::string(2, '\0');
  // A section that is right in every part but the first path field, so a refusal comes from that
  // field or from what a row changes later.
  auto generic = [](const std::string& path1) {
    FilterParam p;
    return Chain({Int(1200) + Ln("Begin Parameters for this Filter") +
                  ParamBytes(p, Ln("No more params for this parameter"), Ln("No Sets of Points"), path1) +
                  Ln("End Parameters for this Filter")});
  };
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"L = 70000", Chain({plugin + std::string("\x70\x11\x01\x00", 4) + std::string(70000, 'x') +
                           Ln("End Parameters for this Filter")})},
      {"L beyond the end of the file", Chain({plugin + std::string("\x00\x01\x00\x00", 4) + "short"})},
      {"a path field without a zero byte", generic(std::string(128, 'a') + "\r\n")},
      {"an altered skipped key", [&] {
         std::string s = generic(Raw("", 128) + "\r\n");
         // The new key has the same 32 characters in length, so everything after it stays in place
         // and only the comparison of the key can fail.
         s.replace(s.find("Begin Parameters for this Filter"), 32, "Begin Parameters for this Filtex");
         return s;
       }()},
      {"a tagged field without its path", generic(Raw("LPTH", 128) + "\r\n" + Int(0))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TleCursor in(c.bytes.data(), c.bytes.size());
    FilterNode* back = nullptr;
    EXPECT_EQ(LoadFilterList(in, &back), 0);
    FreeFilterList(back);
  }
}

TEST_F(TleEffects, AMissingAbsolutePathIsReportedAndTheSectionStillLoads) {
  FilterNode* n = Node(1200);
  n->paramList = SeededParam(1);
  std::strcpy(n->paramList->path1, "/no/such/folder/mask.bmp");
  const std::string bytes = Write(n);
  FreeFilterList(n);
  ScriptedMessages messages;
  // Announced before the load, which has to show it. Read also expects success and no bytes left
  // over, so the missing file doesn't stop the section.
  messages.Expect("/no/such/folder/mask.bmp is not accessible");
  FilterNode* back = Read(bytes);
  EXPECT_EQ(messages.pending(), 0u);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->paramList->path1, "/no/such/folder/mask.bmp");
  FreeFilterList(back);
}

TEST_F(TleEffects, AFailedWriteFailsTheSection) {
  FilterNode* chain = EveryKind();
  TleStringWriter all;
  // Shows that the chain can be saved at all, so a later 0 comes from the failing writer.
  ASSERT_EQ(SaveFilterList(all, chain), 1);
  // Fails the n-th write for every n up to the last one.
  struct Failing : TleWriter {
    int left;
    explicit Failing(int n) : left(n) {}
    // With n = 1 the first write fails. In general n - 1 writes succeed, and the n-th and all
    // later ones fail.
    bool Write(const void*, std::size_t) override { return --left > 0; }
  };
  // No upper limit is needed. When the save makes fewer than n writes, the counter stays above
  // zero, the save must succeed and the loop ends.
  for (int n = 1;; ++n) {
    Failing w(n);
    const int result = SaveFilterList(w, chain);
    if (w.left > 0) {
      EXPECT_EQ(result, 1);
      break;
    }
    EXPECT_EQ(result, 0) << n;
  }
  FreeParamBlock(chain->next->next->next->pluginRecord->params);
  chain->next->next->next->pluginRecord->params = nullptr;
  FreeFilterList(chain);
}

}  // namespace
