/*
 * Checks generated titles by where they cover the mask and by comparing whole pictures, without
 * fixing the shape of any letter. AddTitle puts one title node into a Chain, RunChain draws it,
 * and Covered reduces the mask to a bounding box. The position checks allow some pixels of play,
 * since letter shapes depend on the font. The cache test runs the same chain several times, and
 * its order matters because each run depends on what the cache file holds by then.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/maker/fx/effects.h"
#include "tests/platform/maker/fx/fx_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

FilterNode* AddTitle(Chain& chain, const char* text, int y) {
  FilterNode* n = chain.add(1552);
  FilterParam* p = n->paramList;
  // The copy is cut to leave the last byte of the field alone.
  std::strncpy(p->path1, text, sizeof p->path1 - 1);
  p->shortValues[2] = 20;
  p->shortValues[3] = 700;
  p->shortValues[10] = 50;
  p->shortValues[11] = static_cast<std::int16_t>(y);
  p->shortValues[4] = 2;
  p->longValues[0] = 0x00FFFFFF;
  return n;
}

// The covered rows and columns of a mask.
struct Box {
  // The limits start inside out, so the first covered pixel sets all four. If nothing is covered,
  // bottom stays -1, which the caller tests for.
  int top = 1 << 30, bottom = -1, left = 1 << 30, right = -1;
};
Box Covered(Dib& mask) {
  Box b;
  mask.each([&](int x, int y, BYTE* p) {
    if (p[0] == 0) return;
    b.top = std::min(b.top, y); b.bottom = std::max(b.bottom, y);
    b.left = std::min(b.left, x); b.right = std::max(b.right, x);
  });
  return b;
}

TEST(TitleGenerator, MaskIsTheTitleAndItsPlaceFollowsThePosition) {
  Dib in(160, 100), out(160, 100), mask(160, 100);
  // Each row carries its own number as grey, so an untouched pixel can be recognised by its row.
  in.each([](int, int y, BYTE* p) { p[0] = p[1] = p[2] = static_cast<BYTE>(y); });
  for (int y : {20, 80}) {
    SCOPED_TRACE(y);
    mask.fillGrey(128);
    Chain chain;
    AddTitle(chain, "*Hi", y);
    ASSERT_EQ(0, RunChain(in, out, chain.head(), 0.0f, &mask));
    const Box box = Covered(mask);
    ASSERT_GE(box.bottom, 0) << "nothing drawn";
    const int middle = (box.top + box.bottom) / 2;
    // With 100 rows the percentage is also the row number. Across, the middle of 160 columns is
    // 80, and the title must stay narrower than half the frame.
    EXPECT_NEAR(y, middle, 8);  // percent of a 100-row frame
    EXPECT_NEAR(80, (box.left + box.right) / 2, 12);
    EXPECT_LT(box.right - box.left, 80);
    // Outside the box the mask is 0 and the picture unchanged.
    for (int row : {0, 99}) {
      // A row that the title happens to reach proves nothing about the outside.
      if (row >= box.top && row <= box.bottom) continue;
      for (int x = 0; x < 160; ++x) {
        EXPECT_EQ(0, mask.at(x, row)[0]);
        EXPECT_EQ(row, out.at(x, row)[0]);
      }
    }
  }
}

TEST(TitleGenerator, CachedTitleGivesTheSamePictureAndABadCacheIsIgnored) {
  TempDir dir;
  const std::string cache = dir.write("tlt1.tmp", "");
  Dib in(120, 80), first(120, 80), second(120, 80), direct(120, 80), mask(120, 80);
  in.fill(30, 60, 90);
  Chain chain;
  FilterNode* n = AddTitle(chain, "*Two\nlines", 50);
  std::strcpy(n->paramList->path2, cache.c_str());
  chain.points(n->paramList);
  ASSERT_EQ(0, RunChain(in, first, chain.head()));
  EXPECT_GT(ReadFileBytes(cache).size(), 16u);  // written while empty
  ASSERT_EQ(0, RunChain(in, second, chain.head()));  // read back
  EXPECT_EQ(first.pixels(), second.pixels());
  // The same title without a cache file is the reference: both the run that wrote the cache and
  // the run that read it must match it.
  Chain plain;
  AddTitle(plain, "*Two\nlines", 50);
  ASSERT_EQ(0, RunChain(in, direct, plain.head()));
  EXPECT_EQ(direct.pixels(), first.pixels());
  // Overwrites the same file with unusable content. The run must still succeed and draw the title
  // afresh.
  dir.write("tlt1.tmp", "QNTL garbage");
  ASSERT_EQ(0, RunChain(in, second, chain.head()));
  EXPECT_EQ(direct.pixels(), second.pixels());
  // Without text nothing covers the layer.
  Chain none;
  // The star alone counts as no text. Coverage then drops from 128 to 0 everywhere, and the
  // picture passes through.
  AddTitle(none, "*", 50);
  mask.fillGrey(128);
  ASSERT_EQ(0, RunChain(in, second, none.head(), 0.0f, &mask));
  EXPECT_EQ(std::vector<BYTE>(120 * 80 * 3, 0), mask.pixels());
  EXPECT_EQ(in.pixels(), second.pixels());
}

}  // namespace

namespace {

TEST(TitleGenerator, AHugeTitleStaysBounded) {
  Dib in(640, 480), out(640, 480), mask(640, 480);
  in.fillGrey(10);
  mask.fillGrey(128);
  Chain chain;
  const std::string text = "*" + std::string(120, 'W');
  FilterNode* n = AddTitle(chain, text.c_str(), 50);
  // These values replace those that AddTitle has just set, for example 100 instead of 20 in slot
  // 2.
  SetShorts(n->paramList, {{2, 100}, {3, 900}, {4, 32}, {5, 2}});
  ASSERT_EQ(0, RunChain(in, out, chain.head(), 50.0f, &mask));
  int covered = 0;
  for (BYTE m : mask.pixels()) {
    // However much the letters and their edges overlap, coverage may not rise above the 128 the
    // mask started with.
    ASSERT_LE(m, 128);
    // Counts mask bytes, three to a pixel, which is enough to show that something was drawn.
    covered += m > 0;
  }
  EXPECT_GT(covered, 0);
}

}  // namespace
