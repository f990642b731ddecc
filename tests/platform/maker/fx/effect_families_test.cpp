/*
 * Checks whole families of effects by properties that hold whatever their inner arithmetic:
 * neutral settings change nothing, flips reorder known pixels, flat maps shift by a known
 * distance, and noise repeats within a frame. Each test fills a small picture, builds a chain and
 * runs it through RunChain. Effects that read a second picture get it from a BMP file saved
 * through the image library into a temporary folder, with the path stored in the node's record.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/imagelib/imagelib.h"
#include "platform/maker/fx/effects.h"
#include "tests/platform/maker/fx/fx_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

// A picture where every pixel differs: noise from a fixed seed.
void Noise(Dib& d, unsigned seed = 1) {
  unsigned s = seed;
  d.each([&](int, int, BYTE* p) {
    for (int c = 0; c < 3; ++c) {
      // Unsigned arithmetic wraps, so a seed gives the same picture on every run. The byte comes
      // from bits 16 to 23 because the low bits of such a generator repeat quickly; the lowest one
      // simply alternates.
      s = s * 1103515245u + 12345u;
      p[c] = static_cast<BYTE>(s >> 16);
    }
  });
}

// Saves a picture as a BMP file through the image library.
std::string SavePicture(const TempDir& dir, const std::string& name, Dib& dib) {
  const IMGHANDLE image = ImgFromDib(dib.data(), dib.bytes().size());
  // The function returns a value, so it can't use the ASSERT macros, which return without one. A
  // failure here is recorded and the test goes on.
  EXPECT_GE(image, 0);
  const std::string path = dir.file(name);
  EXPECT_EQ(0, ImgSave(image, path, kImgSaveBmpPlain));
  ImgFree(image);
  return path;
}

// The noise input makes even a shift by one pixel or a rounding error of one visible, which a flat
// picture would hide. Coverage must come through unchanged as well.
TEST(EffectFamilies, NeutralSettingsKeepEveryByte) {
  struct Case {
    const char* what;
    int code;
    std::vector<std::pair<int, int>> shorts;
  };
  const std::vector<Case> cases = {
      {"twirl, lens and rotation 0", 1940, {{2, 50}, {3, 0}, {4, 0}, {5, 0}}},
      {"wave amplitude 0", 1970, {{2, 0}, {3, 40}, {6, 1}}},
      {"drop amplitude 0", 1930, {{2, 0}, {3, 24}, {4, 4}}},
      {"magnification 100", 3180, {{2, 100}, {3, 100}, {10, 50}, {11, 50}, {6, 1}}},
      {"hue and saturation 0", 3100, {}},
      {"gains 100", 3103, {{2, 100}, {3, 100}, {4, 100}}},
      {"levels 0 to 255", 3104, {{2, 0}, {3, 255}}},
      {"brightness and contrast 0", 3105, {}},
      {"repetition 1 x 1", 3174, {{2, 1}, {3, 1}}},
      {"no colour offset", 3107, {}},
      {"smoothen 0", 1304, {{2, 0}}},
      {"blur radius 0", 1900, {{2, 0}}},
      {"texture strength 0", 3172, {{2, 0}}},
      {"shading all ambient", 3175, {{2, 315}, {3, 45}, {4, 100}, {5, 100}}},
      {"star of no intensity", 3190, {{2, 25}, {3, 4}, {4, 0}}},
      {"old movie without sepia, dirt, scratches or flicker", 3183, {{1, 0}}},
      {"highlight threshold above every pixel", 1960, {{1, 3}, {2, 255}, {3, 24}, {4, 8}, {5, 100}, {6, 32}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Dib in(7, 5), out(7, 5), mask(7, 5);
    Noise(in);
    mask.fillGrey(128);
    Chain chain;
    FilterNode* n = chain.add(c.code);
    for (auto [slot, value] : c.shorts) n->paramList->shortValues[slot] = static_cast<std::int16_t>(value);
    // A position of 37 is neither the start nor the end, so an effect that moves with time can't
    // pass just because it has not begun.
    ASSERT_EQ(0, RunChain(in, out, chain.head(), 37.0f, &mask));
    EXPECT_EQ(in.pixels(), out.pixels());
    EXPECT_EQ(std::vector<BYTE>(7 * 5 * 3, 128), mask.pixels());
  }
}

TEST(EffectFamilies, FlipAndMirrorInDisplayTerms) {
  // 3 x 2, pixel value 10 x (display row) + column.
  struct Case {
    int code, mode;
    std::vector<int> expected;  // display order
  };
  const std::vector<Case> cases = {
      {1111, 0, {10, 11, 12, 0, 1, 2}},   // upside down
      {1111, 1, {2, 1, 0, 12, 11, 10}},   // left-right
      {1111, 2, {12, 11, 10, 2, 1, 0}},   // both
      {1112, 0, {0, 1, 0, 10, 11, 10}},   // left half onto right
      {1112, 1, {2, 1, 2, 12, 11, 12}},   // right half onto left
      {1112, 2, {0, 1, 2, 0, 1, 2}},      // top onto bottom
      {1112, 3, {10, 11, 12, 10, 11, 12}},  // bottom onto top
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.code) + " mode " + std::to_string(c.mode));
    Dib in(3, 2), out(3, 2);
    // The value tells where a pixel came from: 12 is the lower right one. In a mirror of odd width
    // the middle column is its own partner, so the left half onto the right turns 0, 1, 2 into 0,
    // 1, 0.
    in.each([](int x, int y, BYTE* p) { p[0] = p[1] = p[2] = static_cast<BYTE>(10 * y + x); });
    Chain chain;
    chain.add(c.code)->paramList->shortValues[1] = static_cast<std::int16_t>(c.mode);
    ASSERT_EQ(0, RunChain(in, out, chain.head()));
    std::vector<int> got;
    // The comparison relies on each() visiting the pixels row by row from the top left.
    out.each([&](int, int, BYTE* p) { got.push_back(p[0]); });
    EXPECT_EQ(c.expected, got);
  }
}

// The picture is flat, so only the mask can show the flip: its uncovered pixel must move from
// column 0 to column 2, or coverage would no longer match the picture.
TEST(EffectFamilies, TransparencyThenFlipMovesTheMask) {
  Dib in(3, 2), out(3, 2), mask(3, 2);
  in.fillGrey(50);
  mask.fillGrey(128);
  mask.at(0, 0)[0] = mask.at(0, 0)[1] = mask.at(0, 0)[2] = 0;  // top-left uncovered
  Chain chain;
  chain.add(1111)->paramList->shortValues[1] = 1;
  ASSERT_EQ(0, RunChain(in, out, chain.head(), 0.0f, &mask));
  EXPECT_EQ(0, mask.at(2, 0)[0]);
  EXPECT_EQ(128, mask.at(0, 0)[0]);
}

TEST(EffectFamilies, ConvolutionOfABoxOnAnImpulse) {
  Dib in(5, 5), out(5, 5);
  in.fillGrey(0);
  in.set(2, 2, 255, 255, 255);
  Chain chain;
  FilterNode* n = chain.add(1309);
  PointSet* p = chain.points(n->paramList);
  // The weights form a 5 x 5 grid stored row by row, and this sets the inner 3 x 3 block to 1. The
  // sum is divided by the total weight, so the impulse spreads as 255 / 9 = 28 over nine pixels.
  for (int j = 1; j <= 3; ++j) for (int i = 1; i <= 3; ++i) p->values[j * 5 + i] = 1;
  ASSERT_EQ(0, RunChain(in, out, chain.head()));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      const bool inside = x >= 1 && x <= 3 && y >= 1 && y <= 3;
      EXPECT_EQ(inside ? 28 : 0, out.at(x, y)[1]) << x << "," << y;
    }
  // Without a point set the node is the identity.
  Chain bare;
  bare.add(1309);
  ASSERT_EQ(0, RunChain(in, out, bare.head()));
  EXPECT_EQ(in.pixels(), out.pixels());
}

// Emboss shows differences between neighbours around 128. A flat picture has none, so all 48 bytes
// are 128 whatever the colour was.
TEST(EffectFamilies, EmbossOfAFlatPictureIsMidGrey) {
  Dib in(4, 4), out(4, 4);
  in.fill(200, 10, 90);
  Chain chain;
  chain.add(1307)->paramList->shortValues[2] = 2;
  chain.head()->paramList->shortValues[3] = 100;
  ASSERT_EQ(0, RunChain(in, out, chain.head()));
  EXPECT_EQ(std::vector<BYTE>(48, 128), out.pixels());
}

// A map value of 128 means no shift and 255 the full shift from slot 2, here 2 pixels. Each output
// pixel then reads from 2 columns to its right, and the last columns repeat column 7.
TEST(EffectFamilies, DisplacementByFlatMaps) {
  TempDir dir;
  Dib flat(8, 3), full(8, 3), in(8, 3), out(8, 3);
  flat.fillGrey(128);
  full.fillGrey(255);
  in.each([](int x, int y, BYTE* p) { p[0] = p[1] = p[2] = static_cast<BYTE>(20 * x + y); });
  const std::string flatPath = SavePicture(dir, "flat.bmp", flat);
  const std::string fullPath = SavePicture(dir, "full.bmp", full);
  Chain chain;
  FilterNode* n = chain.add(3173);
  n->paramList->shortValues[2] = 2;
  std::strcpy(n->paramList->path1, flatPath.c_str());
  ResetEffectLog();
  ASSERT_EQ(0, RunChain(in, out, chain.head()));
  EXPECT_EQ(in.pixels(), out.pixels());
  // The same node now names another file, so a map kept from the first run would show as no shift.
  std::strcpy(n->paramList->path1, fullPath.c_str());
  ASSERT_EQ(0, RunChain(in, out, chain.head()));
  for (int x = 0; x < 8; ++x) EXPECT_EQ(in.at(std::min(x + 2, 7), 1)[0], out.at(x, 1)[0]) << x;
}

TEST(EffectFamilies, WaveMovesRowsSidewaysOnly) {
  Dib in(16, 8), out(16, 8);
  // Blue depends only on the row and green only on the column. Blue must stay exact while green
  // has to change somewhere; without that second check an effect that did nothing would pass.
  in.each([](int x, int y, BYTE* p) { p[0] = static_cast<BYTE>(y * 30); p[1] = static_cast<BYTE>(x * 15); p[2] = 0; });
  Chain chain;
  FilterNode* n = chain.add(1970);
  n->paramList->shortValues[2] = 3;
  n->paramList->shortValues[3] = 8;
  n->paramList->shortValues[6] = 1;
  ASSERT_EQ(0, RunChain(in, out, chain.head()));
  bool moved = false;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(y * 30, out.at(x, y)[0]);
      moved = moved || out.at(x, y)[1] != in.at(x, y)[1];
    }
  EXPECT_TRUE(moved);
}

// At position 50, records with 100 and 200 in slot 2 must act like a single record with 150. The
// other slots are equal in both records, so only slot 2 is interpolated.
TEST(EffectFamilies, SecondRecordInterpolates) {
  Dib in(9, 7), out(9, 7), direct(9, 7);
  Noise(in, 5);
  Chain both, single;
  FilterNode* n = both.add(3180);
  n->paramList->shortValues[2] = 100;
  FilterParam* end = both.record(n);
  *end = FilterParam{};
  end->prev = n->paramList;
  // The record was just cleared, so its on switch has to be set again.
  end->shortValues[0] = 1;
  end->shortValues[2] = 200;
  for (FilterParam* p : {n->paramList, end}) {
    p->shortValues[3] = 100;
    p->shortValues[10] = p->shortValues[11] = 50;
    p->shortValues[6] = 1;
  }
  FilterNode* s = single.add(3180);
  s->paramList->shortValues[2] = 150;
  s->paramList->shortValues[3] = 100;
  s->paramList->shortValues[10] = s->paramList->shortValues[11] = 50;
  s->paramList->shortValues[6] = 1;
  ASSERT_EQ(0, RunChain(in, out, both.head(), 50.0f));
  ASSERT_EQ(0, RunChain(in, direct, single.head(), 50.0f));
  EXPECT_EQ(direct.pixels(), out.pixels());
  // Guards against both chains passing the picture through, which would also make them equal.
  EXPECT_NE(in.pixels(), out.pixels());
}

TEST(EffectFamilies, NoiseIsFixedPerFrameAndNewEachFrame) {
  for (int code : {3181, 3182, 3183}) {
    SCOPED_TRACE(code);
    Dib in(16, 16), a(16, 16), b(16, 16), c(16, 16);
    Noise(in, 9);
    Chain chain;
    chain.add(code, false);  // the defaults
    ASSERT_EQ(0, RunChain(in, a, chain.head(), 10.0f, nullptr, nullptr, 25.0f, 4000));
    ASSERT_EQ(0, RunChain(in, b, chain.head(), 10.0f, nullptr, nullptr, 25.0f, 4000));
    // Only the position differs from the first two runs, so a change in the noise must come from
    // the frame.
    ASSERT_EQ(0, RunChain(in, c, chain.head(), 60.0f, nullptr, nullptr, 25.0f, 4000));
    EXPECT_EQ(a.pixels(), b.pixels());
    EXPECT_NE(a.pixels(), c.pixels());
  }
}

}  // namespace

namespace {

// The path is longer than the record's fixed field, so the effect must take it from fullPath1.
// With the cut path no map would be found, and pixel 0 would stay 0 instead of taking the 10 of
// its right neighbour.
TEST(EffectFamilies, ALongPictureBesideTheFieldIsOpened) {
  TempDir dir;
  const std::string folder = dir.path() + "/" + std::string(100, 'd');
  ASSERT_EQ(0, std::system(("mkdir -p '" + folder + "'").c_str()));
  Dib full(6, 2), in(6, 2), out(6, 2);
  full.fillGrey(255);
  in.each([](int x, int, BYTE* p) { p[0] = p[1] = p[2] = static_cast<BYTE>(x * 10); });
  const IMGHANDLE image = ImgFromDib(full.data(), full.bytes().size());
  ASSERT_GE(image, 0);
  const std::string path = folder + "/" + std::string(40, 'p') + ".bmp";
  ASSERT_EQ(0, ImgSave(image, path, kImgSaveBmpPlain));
  ImgFree(image);
  // Without a path this long the field would hold all of it, and the test would prove nothing.
  ASSERT_GT(path.size(), 128u);
  Chain chain;
  FilterNode* n = chain.add(3173);
  n->paramList->shortValues[2] = 1;
  // From a longer path strncpy copies 127 characters and adds no terminator, so the byte after
  // them must already be zero.
  std::strncpy(n->paramList->path1, path.c_str(), 127);  // the field holds a cut copy
  n->paramList->fullPath1 = path;
  ASSERT_EQ(0, RunChain(in, out, chain.head()));
  EXPECT_EQ(10, out.at(0, 0)[0]);  // shifted by one pixel: the picture was read
}

}  // namespace
