/*
 * Builds chains of effect nodes in memory, runs them over tiny pictures and compares the resulting
 * bytes with values worked out by hand. A test fills a picture, adds nodes by numeric code, sets
 * slots in their records and calls RunChain, or the exported entry points when the mask arguments
 * matter. The output picture and, where given, the mask are then checked. Pixels are stored blue,
 * green, red, so index 2 is red. The log hook and the plug-in hook are global to the process, so
 * the tests that set them also clear them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/maker/fx/effects.h"
#include "tests/platform/maker/fx/fx_fixtures.h"

namespace {

struct Rgb {
  int r, g, b;
};

// One row of input pixels and the row it must become, so both lists need the same length. A slot
// that a case leaves out keeps the value the chain's new record gave it.
struct PixelCase {
  const char* what;
  int code;
  std::vector<std::pair<int, int>> shorts;  // slot, value
  std::vector<Rgb> in;                      // one row, left to right
  std::vector<Rgb> expected;
};

// Capture has no object to write to, so the lines go to a variable of the whole file, which SetUp
// empties for each test.
std::vector<std::string> LogLines;
void Capture(const char* text, WORD) { LogLines.emplace_back(text); }

// Gives each test an empty list of lines and an engine that has forgotten which messages it
// already logged. Without the reset, a once-only message used up by an earlier test would be
// missing from a later one.
class EffectCore : public ::testing::Test {
 protected:
  void SetUp() override {
    LogLines.clear();
    SetEffectLogHook(Capture);
    ResetEffectLog();
  }
  void TearDown() override { SetEffectLogHook(nullptr); }
};

TEST_F(EffectCore, PerPixelEffectsTable) {
  // The inputs sit on the edges of the rules. Solarize inverts only values above its level: at
  // 128, 200 becomes 255 - 200 = 55 while 128 stays. Posterize with 4 levels has steps of 85 and
  // rounds to the nearest, so 42 gives 0 and 43 gives 85. Levels 50 to 150 put 100 in the middle,
  // 127.5, rounded to 128. In the channel map, slots 2 to 4 choose the source of red, green and
  // blue: 0 to 2 are the channels, 3 is grey, 4 is none and 5 is full.
  const std::vector<PixelCase> cases = {
      {"invert", 1207, {}, {{10, 20, 30}}, {{245, 235, 225}}},
      {"solarize takes 200 to 55 and keeps 100", 1210, {{2, 128}}, {{200, 100, 128}}, {{55, 100, 128}}},
      {"posterize 4 levels", 1209, {{2, 4}}, {{0, 42, 43}, {128, 255, 0}}, {{0, 0, 85}, {170, 255, 0}}},
      {"posterize only red", 1209, {{2, 4}, {1, 1}}, {{43, 43, 43}}, {{85, 43, 43}}},
      {"grey of pure red", 1101, {}, {{255, 0, 0}}, {{76, 76, 76}}},
      {"binary colour", 1214, {{2, 128}}, {{127, 128, 255}}, {{0, 255, 255}}},
      {"colour filter keeps green", 1217, {{1, 2}}, {{10, 20, 30}}, {{0, 20, 0}}},
      {"hue +120 takes red to green", 3100, {{3, 120}}, {{255, 0, 0}}, {{0, 255, 0}}},
      {"hue 180 takes red to cyan", 3100, {{3, 180}}, {{255, 0, 0}}, {{0, 255, 255}}},
      {"saturation -100 greys", 3100, {{2, -100}}, {{255, 0, 0}}, {{128, 128, 128}}},
      {"gains halve red, double blue", 3103, {{2, 50}, {3, 100}, {4, 200}}, {{100, 100, 100}}, {{50, 100, 200}}},
      {"black/white levels stretch", 3104, {{2, 50}, {3, 150}}, {{50, 100, 150}}, {{0, 128, 255}}},
      {"white below black inverts", 3104, {{2, 255}, {3, 0}}, {{0, 255, 55}}, {{255, 0, 200}}},
      {"channel map swaps red and blue", 3171, {{2, 2}, {3, 1}, {4, 0}}, {{1, 2, 3}}, {{3, 2, 1}}},
      {"channel map none and full", 3171, {{2, 4}, {3, 5}, {4, 3}}, {{255, 0, 0}}, {{0, 255, 76}}},
      {"brightness up to white, contrast down to grey", 3105, {{2, 100}}, {{10, 128, 200}}, {{255, 255, 255}}},
      {"no contrast", 3105, {{3, -100}}, {{10, 128, 200}}, {{128, 128, 128}}},
      {"red brightness only", 3105, {{4, 50}}, {{10, 10, 10}}, {{138, 10, 10}}},
  };
  for (const PixelCase& c : cases) {
    SCOPED_TRACE(c.what);
    const int w = static_cast<int>(c.in.size());
    // The same pixels go into two rows, so an effect that handles only the first row, or steps
    // wrongly from one row to the next, fails on y = 1.
    Dib in(w, 2), out(w, 2);
    for (int x = 0; x < w; ++x) {
      in.set(x, 0, static_cast<BYTE>(c.in[x].r), static_cast<BYTE>(c.in[x].g), static_cast<BYTE>(c.in[x].b));
      in.set(x, 1, static_cast<BYTE>(c.in[x].r), static_cast<BYTE>(c.in[x].g), static_cast<BYTE>(c.in[x].b));
    }
    Chain chain;
    FilterNode* n = chain.add(c.code);
    for (auto [slot, value] : c.shorts) n->paramList->shortValues[slot] = static_cast<std::int16_t>(value);
    ASSERT_EQ(0, RunChain(in, out, chain.head()));
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < w; ++x) {
        const BYTE* p = out.at(x, y);
        EXPECT_EQ(c.expected[x].r, p[2]) << "x " << x;
        EXPECT_EQ(c.expected[x].g, p[1]) << "x " << x;
        EXPECT_EQ(c.expected[x].b, p[0]) << "x " << x;
      }
    }
  }
}

// Colours in the long values keep red in the lowest byte: 0x0000C0FF is red 255, green 192, blue
// 0. The tint multiplies by that colour and blends by strength: green 100 x 192 / 255 is about 75,
// and half way from 100 to 75 rounds to 88. The colour pass turns pixels outside the tolerance
// black, while the replacement leaves them alone. With 10, 20, 30 and tolerance 16, the pixel 20,
// 25, 35 is replaced, but red 50 is 40 away and stays.
TEST_F(EffectCore, ColourRecordsWithLongValuesAndTables) {
  Dib in(2, 1), out(2, 1);
  struct Case {
    const char* what;
    int code;
    std::vector<std::pair<int, int>> shorts;
    std::vector<std::uint32_t> longs;
    Rgb in0, in1, out0, out1;
  };
  const std::vector<Case> cases = {
      {"tint amber at half strength", 3102, {{2, 50}}, {0x0000C0FF}, {200, 100, 50}, {0, 0, 0}, {200, 88, 25}, {0, 0, 0}},
      {"colour pass keeps the near colour", 3108, {{2, 32}}, {0x00646464}, {120, 90, 110}, {200, 100, 100}, {120, 90, 110}, {0, 0, 0}},
      {"colour replacement within tolerance", 3109, {{2, 16}}, {0x001E140A, 0x00030201}, {20, 25, 35}, {50, 20, 30}, {1, 2, 3}, {50, 20, 30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    in.set(0, 0, static_cast<BYTE>(c.in0.r), static_cast<BYTE>(c.in0.g), static_cast<BYTE>(c.in0.b));
    in.set(1, 0, static_cast<BYTE>(c.in1.r), static_cast<BYTE>(c.in1.g), static_cast<BYTE>(c.in1.b));
    Chain chain;
    FilterNode* n = chain.add(c.code);
    for (auto [slot, value] : c.shorts) n->paramList->shortValues[slot] = static_cast<std::int16_t>(value);
    for (std::size_t i = 0; i < c.longs.size(); ++i) n->paramList->longValues[i] = c.longs[i];
    ASSERT_EQ(0, RunChain(in, out, chain.head()));
    const Rgb want[2] = {c.out0, c.out1};
    for (int x = 0; x < 2; ++x) {
      EXPECT_EQ(want[x].r, out.at(x, 0)[2]) << x;
      EXPECT_EQ(want[x].g, out.at(x, 0)[1]) << x;
      EXPECT_EQ(want[x].b, out.at(x, 0)[0]) << x;
    }
  }
  // Tone tables: red inverted, then a master that halves; a missing table is the identity.
  in.set(0, 0, 10, 100, 200);
  Chain tone;
  FilterNode* n = tone.add(1201);
  FilterParamExtra* extra = tone.extra(n->paramList);
  extra->redTable = new LookupTable;
  extra->masterTable = new LookupTable;
  // The channel table runs before the master: red 10 becomes 245 and then 122. The other order
  // would give 10 / 2 = 5 and then 250. Green and blue have no table of their own and are only
  // halved.
  for (int i = 0; i < 256; ++i) {
    extra->redTable->levels[static_cast<std::size_t>(i)] = static_cast<BYTE>(255 - i);
    extra->masterTable->levels[static_cast<std::size_t>(i)] = static_cast<BYTE>(i / 2);
  }
  ASSERT_EQ(0, RunChain(in, out, tone.head()));
  EXPECT_EQ(122, out.at(0, 0)[2]);
  EXPECT_EQ(50, out.at(0, 0)[1]);
  EXPECT_EQ(100, out.at(0, 0)[0]);
}

// The expected values follow from subtracting the mean of the 3 x 3 block. That mean is (8 x 50 +
// 100) / 9, about 55.6, so at strength 100 the centre becomes 100 + 44.4 = 144 and a corner 50 -
// 5.6 = 44. At the corner, samples outside the picture must count as the nearest edge pixel.
TEST_F(EffectCore, SharpenLiftsAnImpulseAndItsRim) {
  Dib in(3, 3), out(3, 3);
  in.fillGrey(50);
  in.set(1, 1, 100, 100, 100);
  Chain chain;
  FilterNode* n = chain.add(1301);
  n->paramList->shortValues[2] = 100;
  ASSERT_EQ(0, RunChain(in, out, chain.head()));
  EXPECT_EQ(144, out.at(1, 1)[0]);
  EXPECT_EQ(44, out.at(0, 0)[0]);
  // A threshold above the differences leaves the picture.
  n->paramList->shortValues[3] = 60;
  ASSERT_EQ(0, RunChain(in, out, chain.head()));
  EXPECT_EQ(in.pixels(), out.pixels());
}

TEST_F(EffectCore, FlatPicturesStayFlat) {
  // Every effect that only moves, averages or samples pixels keeps a flat picture flat: a slip that
  // reads outside the picture or rounds a weight wrong shows here.
  struct Case {
    int code;
    std::vector<std::pair<int, int>> shorts;
  };
  const std::vector<Case> cases = {
      {1305, {{2, 3}}}, {1305, {{2, 3}, {1, 1}}}, {1304, {{2, 100}}}, {1900, {{2, 4}}}, {1901, {{2, 9}, {3, 45}}},
      {1902, {{2, 40}, {10, 30}, {11, 70}}}, {1903, {{2, 50}, {10, 50}, {11, 50}}}, {3161, {{2, 3}}},
      {1930, {{2, 5}, {3, 6}, {4, 3}, {10, 50}, {11, 50}}}, {1940, {{2, 80}, {3, 200}, {4, 50}, {5, 30}, {10, 50}, {11, 50}}},
      {1970, {{2, 4}, {3, 6}, {4, 2}, {6, 3}}}, {3107, {{2, 3}, {5, -2}}}, {3150, {}}, {3151, {{2, 50}, {3, 45}, {10, 40}, {11, 60}}},
      {3170, {{2, 4}}}, {3174, {{2, 3}, {3, 2}, {4, 1}}}, {3180, {{2, 300}, {3, 100}, {10, 20}, {11, 80}, {6, 1}}},
      {4000, {{2, 7}, {3, 30}, {10, 50}, {11, 50}}}, {1112, {{1, 2}}}, {3181, {{2, 50}, {3, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Dib in(11, 9), out(11, 9);
    // The three channels differ, so a mix-up between channels shows as well as a wrong weight.
    in.fill(90, 140, 30);
    Chain chain;
    FilterNode* n = chain.add(c.code);
    for (auto [slot, value] : c.shorts) n->paramList->shortValues[slot] = static_cast<std::int16_t>(value);
    ASSERT_EQ(0, RunChain(in, out, chain.head(), 50.0f));
    EXPECT_EQ(in.pixels(), out.pixels());
  }
  // Edge detection of a flat picture finds nothing.
  Dib in(5, 5), out(5, 5);
  in.fill(90, 140, 30);
  Chain edges;
  edges.add(1302);
  ASSERT_EQ(0, RunChain(in, out, edges.head()));
  // 5 x 5 pixels of 3 bytes give 75; the row padding of the bitmap is not part of pixels().
  EXPECT_EQ(std::vector<BYTE>(75, 0), out.pixels());
}

TEST_F(EffectCore, SwitchedOffNodePassesAndMissingRecordTakesDefaults) {
  Dib in(3, 2), out(3, 2);
  in.fill(200, 100, 30);
  Chain off;
  FilterNode* n = off.add(1210);
  // Slot 0 is the node's on switch. The level of 10 would invert all three channels if the node
  // ran, so an unchanged picture proves that it was skipped.
  n->paramList->shortValues[0] = 0;
  n->paramList->shortValues[2] = 10;
  ASSERT_EQ(0, RunChain(in, out, off.head()));
  EXPECT_EQ(in.pixels(), out.pixels());

  Chain bare;  // no record: solarize at its default level 128
  bare.add(1210, false);
  ASSERT_EQ(0, RunChain(in, out, bare.head()));
  EXPECT_EQ(55, out.at(0, 0)[2]);
  EXPECT_EQ(100, out.at(0, 0)[1]);
}

TEST_F(EffectCore, SmoothenPullsACheckerboardToItsMean) {
  Dib in(6, 6), out(6, 6);
  in.each([](int x, int y, BYTE* p) { p[0] = p[1] = p[2] = ((x + y) % 2 == 0) ? 255 : 0; });
  Chain chain;
  FilterNode* n = chain.add(1304);
  n->paramList->shortValues[2] = 100;
  ASSERT_EQ(0, RunChain(in, out, chain.head()));
  // An inner white pixel has 4 white neighbours and 4 black: mean 5/9 of 255.
  EXPECT_EQ(142, out.at(2, 2)[0]);
  // An inner black pixel: 4/9 of 255.
  EXPECT_EQ(113, out.at(3, 2)[0]);
  // Negative intensity pushes away from the mean.
  n->paramList->shortValues[2] = -100;
  // The results leave the byte range and must be clamped, not wrapped: 255 + 113 stops at 255, and
  // 0 - 113 stops at 0.
  ASSERT_EQ(0, RunChain(in, out, chain.head()));
  EXPECT_EQ(255, out.at(2, 2)[0]);
  EXPECT_EQ(0, out.at(3, 2)[0]);
}

// Solarize at 100 inverts 120 to 135, which posterize rounds up to 170. The other way round, 120
// first rounds down to 85, which is below the solarize level and stays.
TEST_F(EffectCore, ChainOrderMatters) {
  Dib in(3, 2), out1(3, 2), out2(3, 2);
  in.fillGrey(120);
  Chain a, b;
  a.add(1210)->paramList->shortValues[2] = 100;
  a.add(1209)->paramList->shortValues[2] = 4;
  b.add(1209)->paramList->shortValues[2] = 4;
  b.add(1210)->paramList->shortValues[2] = 100;
  ASSERT_EQ(0, RunChain(in, out1, a.head()));
  ASSERT_EQ(0, RunChain(in, out2, b.head()));
  EXPECT_EQ(170, out1.at(0, 0)[0]);  // 120 -> 135 -> 170
  EXPECT_EQ(85, out2.at(0, 0)[0]);   // 120 -> 85 -> 85
}

// All four codes must leave the picture alone, but only the lines that mention 1234 are counted.
// Two runs in a row may give just one such line.
TEST_F(EffectCore, PassingNodesAndUnknownCodesLogOnce) {
  Dib in(3, 2), out(3, 2);
  in.fill(1, 2, 3);
  Chain chain;
  chain.add(9000);
  chain.add(9999);
  chain.add(1234);
  chain.add(72);
  ASSERT_EQ(0, RunChain(in, out, chain.head()));
  EXPECT_EQ(in.pixels(), out.pixels());
  ASSERT_EQ(0, RunChain(in, out, chain.head()));
  int unknown = 0;
  for (const auto& line : LogLines) unknown += line.find("1234") != std::string::npos;
  EXPECT_EQ(1, unknown);
  // This resets what the engine remembers, not LogLines. The line from before is still there, so
  // the next run brings the total to 2.
  ResetEffectLog();
  ASSERT_EQ(0, RunChain(in, out, chain.head()));
  unknown = 0;
  for (const auto& line : LogLines) unknown += line.find("1234") != std::string::npos;
  EXPECT_EQ(2, unknown);
}

TEST_F(EffectCore, AbortStopsWithTheInputInTheOutput) {
  Dib in(3, 2), out(3, 2);
  in.fill(10, 20, 30);
  Chain chain;
  chain.add(1207);
  BRL_CALLBACK_PROCS procs;
  // Any effect run would show, since the chain inverts: the output must hold the input, not the
  // inverted picture or a half-finished one.
  procs.abort = [](void*) { return 1; };
  EXPECT_EQ(-2, RunChain(in, out, chain.head(), 0.0f, nullptr, nullptr, 25.0f, 1000, &procs));
  EXPECT_EQ(in.pixels(), out.pixels());
}

// The masks start with odd values, 7 and 9, so that any write to them shows. Coverage is written
// only when both masks are given and, through EFFECTSHELLX, the record's flag is set. The two
// entry points order their arguments differently.
TEST_F(EffectCore, MasksNotWantedAreNotWritten) {
  Dib in(3, 2), out(3, 2), mask1(3, 2), mask2(3, 2);
  mask1.fillGrey(7);
  mask2.fillGrey(9);
  in.fill(10, 20, 30);
  Chain chain;
  chain.add(1207);
  // Only one mask: none is wanted.
  EFFECTSHELL(0, 1207, 0.0f, in.data(), nullptr, out.data(), mask1.data(), nullptr, chain.head(), 25.0f, 1000,
              nullptr, nullptr);
  EXPECT_EQ(std::vector<BYTE>(18, 7), mask1.pixels());
  BRL_MEM_DISK_PARA record;
  record.maskFlag = 0;
  EFFECTSHELLX(0, 1207, 0.0f, in.data(), out.data(), mask1.data(), mask2.data(), nullptr, chain.head(), 25.0f,
               1000, &record, nullptr);
  EXPECT_EQ(std::vector<BYTE>(18, 7), mask1.pixels());
  EXPECT_EQ(std::vector<BYTE>(18, 9), mask2.pixels());
  // The picture itself must still be processed: 255 - 10 = 245 shows that only the mask output was
  // left out.
  EXPECT_EQ(245, out.at(0, 0)[2]);
  // With the flag set the coverage goes into the second mask.
  Chain half;
  half.add(1500)->paramList->shortValues[4] = 50;
  mask2.fillGrey(128);
  record.maskFlag = 1;
  EFFECTSHELLX(0, 1500, 0.0f, in.data(), out.data(), mask1.data(), mask2.data(), nullptr, half.head(), 25.0f,
               1000, &record, nullptr);
  // Coverage runs from 0 to 128, so 50 percent of full coverage is 64.
  EXPECT_EQ(std::vector<BYTE>(18, 64), mask2.pixels());
}

// Runs every effect in the sheet with extreme settings in every input it could read: slots, long
// values, points and keyframes. Failing with -1 is acceptable; any other code, or coverage above
// 128, is not. The fixed count of 57 must be changed together with the sheet.
TEST_F(EffectCore, HostileRecordsStayInsideThePicture) {
  int count = 0;
  const EffectSheet* sheets = EffectSheets(&count);
  ASSERT_EQ(57, count);
  const std::vector<std::int16_t> hostile = {0, -32768, 32767, 30000, 1000, -1};
  for (int i = 0; i < count; ++i) {
    for (std::int16_t v : hostile) {
      SCOPED_TRACE(std::to_string(sheets[i].code) + " with " + std::to_string(v));
      Dib in(5, 4), out(5, 4), mask(5, 4);
      in.each([](int x, int y, BYTE* p) { p[0] = static_cast<BYTE>(x * 40); p[1] = static_cast<BYTE>(y * 60); p[2] = 99; });
      mask.fillGrey(128);
      Chain chain;
      FilterNode* n = chain.add(sheets[i].code);
      // Slot 0 is left out because a value of 0 there would switch the node off and its code would
      // not run.
      for (int s = 1; s < 14; ++s) n->paramList->shortValues[s] = v;
      for (auto& l : n->paramList->longValues) l = static_cast<std::uint32_t>(v);
      chain.points(n->paramList);
      for (auto& p : n->paramList->pointSet->values) p = v;
      KeyframeNode* k = chain.keyframe(n);
      for (auto& kv : k->keyValues) kv = v;
      for (float& t : k->transform->transformValues) t = static_cast<float>(v);
      const int r = RunChain(in, out, chain.head(), 50.0f, &mask);
      EXPECT_TRUE(r == 0 || r == -1);
      for (BYTE m : mask.pixels()) ASSERT_LE(m, 128);
    }
  }
}

}  // namespace

namespace {

// Stands in for a host plug-in. It inverts the colour bytes of each row, stopping at 3 x width so
// that padding is untouched, and marks one mask pixel with 5 so the test can see that the mask
// reached it.
int PluginInverts(const FilterNode&, const EffectPicture& in, const EffectPicture& out, const EffectPicture* mask, float) {
  for (int y = 0; y < in.height; ++y)
    for (int x = 0; x < 3 * in.width; ++x) out.Row(y)[x] = static_cast<BYTE>(255 - in.Row(y)[x]);
  if (mask != nullptr) mask->At(0, 0)[0] = mask->At(0, 0)[1] = mask->At(0, 0)[2] = 5;
  return 0;
}

TEST(EffectPlugins, TheHostFiltersAPlugInNode) {
  SetEffectPluginHook(PluginInverts);
  Dib in(3, 2), out(3, 2), mask(3, 2);
  in.fill(10, 20, 30);
  mask.fillGrey(128);
  Chain chain;
  chain.add(9999);
  chain.add(1207);  // runs after the plug-in
  EXPECT_EQ(0, RunChain(in, out, chain.head(), 0.0f, &mask));
  // The built-in invert undoes the plug-in's, so an unchanged picture needs both nodes to have
  // run, the second on the output of the first.
  EXPECT_EQ(in.pixels(), out.pixels());  // inverted twice
  EXPECT_EQ(5, mask.at(0, 0)[0]);
  // The checks above do not end the test early, so this line is reached even when one fails and no
  // later test inherits the plug-in.
  SetEffectPluginHook(nullptr);
}

}  // namespace
