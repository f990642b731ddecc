/*
 * Runs keying and masking effects over tiny pictures and compares single bytes of the mask and the
 * picture with values worked out by hand. Each test builds a Chain, sets numbered slots in its
 * parameter record and passes it to RunChain, or straight to EFFECTSHELLX where a compose file is
 * needed. Coverage runs from 0 to 128, where 128 is full. The mask is both input and output, so a
 * test fills it before a run that is to start from full coverage.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/maker/fx/effects.h"
#include "tests/platform/maker/fx/fx_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(EffectKeys, TransparencyUniformAndColourKey) {
  Dib in(4, 1), out(4, 1), mask(4, 1);
  mask.fillGrey(128);
  Chain uniform;
  FilterNode* n = uniform.add(1500);
  // Slot 4 is a percentage of the coverage already there: 128 x 50 / 100 = 64.
  n->paramList->shortValues[4] = 50;
  ASSERT_EQ(0, RunChain(in, out, uniform.head(), 0.0f, &mask));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(64, mask.at(x, 0)[0]);
  EXPECT_EQ(64, mask.at(0, 0)[2]);  // all three bytes

  // Key white, tolerance 10, softness 20: distances 0, 20 (half way), 30 and 200.
  in.set(0, 0, 255, 255, 255);
  // Distance 20 lies 10 past the tolerance, which is half of the softness 20, so half of 128
  // remains. At distance 30 the soft range ends and coverage is full again.
  in.set(1, 0, 235, 255, 255);
  in.set(2, 0, 225, 255, 255);
  in.set(3, 0, 55, 255, 255);
  // The uniform run left 64 everywhere. Without this refill the key would start from that and no
  // pixel could reach 128.
  mask.fillGrey(128);
  Chain key;
  FilterNode* k = key.add(1500);
  k->paramList->shortValues[7] = 1;
  k->paramList->shortValues[4] = 100;
  k->paramList->shortValues[2] = 10;
  k->paramList->shortValues[3] = 20;
  k->paramList->longValues[0] = 0x00FFFFFF;
  ASSERT_EQ(0, RunChain(in, out, key.head(), 0.0f, &mask));
  EXPECT_EQ(0, mask.at(0, 0)[0]);
  EXPECT_EQ(64, mask.at(1, 0)[0]);
  EXPECT_EQ(128, mask.at(2, 0)[0]);
  EXPECT_EQ(128, mask.at(3, 0)[0]);
  EXPECT_EQ(in.pixels(), out.pixels());  // only the mask changes

  // A mask maker multiplies into what the mask held.
  mask.fillGrey(64);
  ASSERT_EQ(0, RunChain(in, out, uniform.head(), 0.0f, &mask));
  EXPECT_EQ(32, mask.at(0, 0)[0]);
}

// The width is 129 so that the 128 steps of coverage fall on 128 column gaps: column 0 gives 0,
// column 64 gives 64 and column 128 gives 128.
TEST(EffectKeys, GradientRampsOneStepPerColumn) {
  Dib in(129, 2), out(129, 2), mask(129, 2);
  mask.fillGrey(128);
  Chain chain;
  SetShorts(chain.add(4020)->paramList, {{2, 0}, {3, 100}, {4, 90}, {6, 100}, {10, 0}, {11, 50}});
  ASSERT_EQ(0, RunChain(in, out, chain.head(), 0.0f, &mask));
  for (int x = 0; x < 129; ++x) EXPECT_EQ(x, mask.at(x, 1)[0]) << x;
}

// The invert node runs first and the cut-out second. Outside the rectangle the result must be the
// picture as it entered the chain, not the inverted one that the cut-out node receives.
TEST(EffectKeys, CutOutOutsideKeepsTheChainInput) {
  Dib in(8, 8), out(8, 8);
  in.each([](int x, int y, BYTE* p) { p[0] = p[1] = p[2] = static_cast<BYTE>(x * 8 + y); });
  Chain chain;
  chain.add(1207);
  FilterNode* cut = chain.add(1600);
  // A size of 50 % of 8 is 4 pixels, centred at 50 %, which gives columns and rows 2 to 5. Pixel
  // (3, 4) holds 28 and becomes 227, while (0, 0) stays 0.
  cut->paramList->shortValues[2] = cut->paramList->shortValues[3] = 50;
  cut->paramList->shortValues[10] = cut->paramList->shortValues[11] = 50;
  ASSERT_EQ(0, RunChain(in, out, chain.head()));
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 2 && y < 6;
      EXPECT_EQ(inside ? 255 - in.at(x, y)[0] : in.at(x, y)[0], out.at(x, y)[0]) << x << "," << y;
    }
}

TEST(EffectKeys, ChromaKeyTakesTheFrameBeneath) {
  Dib in(2, 1), out(2, 1), frame(2, 1);
  in.set(0, 0, 0, 255, 0);     // pure green: keyed
  in.set(1, 0, 255, 0, 0);     // red: kept
  frame.fill(9, 8, 7);
  Chain chain;
  FilterNode* n = chain.add(1550);
  FilterParam* p = n->paramList;
  p->shortValues[2] = 120;
  p->shortValues[3] = 30;
  p->shortValues[4] = 30;
  ASSERT_EQ(0, RunChain(in, out, chain.head(), 0.0f, nullptr, &frame));
  // fill takes red first but the bytes are stored blue first, so the frame's red 9 is read at
  // index 2.
  EXPECT_EQ(9, out.at(0, 0)[2]);
  EXPECT_EQ(8, out.at(0, 0)[1]);
  EXPECT_EQ(255, out.at(1, 0)[2]);
  // Without a frame beneath the keyed pixel turns black.
  ASSERT_EQ(0, RunChain(in, out, chain.head()));
  EXPECT_EQ(0, out.at(0, 0)[1]);
}

TEST(EffectKeys, ComposeFileOfTheWrongSizeIsNoFrameBeneath) {
  Dib in(2, 1), out(2, 1), wrong(3, 1), right(2, 1);
  in.set(0, 0, 0, 255, 0);
  right.fill(1, 2, 3);
  wrong.fill(1, 2, 3);
  Chain chain;
  FilterNode* n = chain.add(1550);
  n->paramList->shortValues[2] = 120;
  n->paramList->shortValues[3] = 30;
  n->paramList->shortValues[4] = 30;
  const std::string path = ::testing::TempDir() + "/fx_composite.tmp";
  // Both pictures go through the same path in turn. The output still holds red 1 from the first
  // pass, so the 0 expected in the second shows that the keyed pixel was really painted black.
  for (Dib* file : {&right, &wrong}) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    // The file is the whole packed DIB, header included, so the wrong one differs both in its
    // stated width and in its length.
    std::fwrite(file->data(), 1, file->bytes().size(), f);
    std::fclose(f);
    BRL_MEM_DISK_PARA record;
    record.compositePath = path;
    ASSERT_EQ(0, EFFECTSHELLX(0, 1550, 0.0f, in.data(), out.data(), nullptr, nullptr, nullptr, chain.head(), 25.0f,
                              1000, &record, nullptr));
    EXPECT_EQ(file == &right ? 1 : 0, out.at(0, 0)[2]);
  }
  std::remove(path.c_str());
}

TEST(EffectKeys, BorderWidensTheMaskAndPassesWithoutOne) {
  Dib in(9, 9), out(9, 9), mask(9, 9);
  in.fill(10, 20, 30);
  mask.fillGrey(0);
  // One covered pixel in the middle is the shape to be bordered. Its neighbour (3, 4) joins the
  // mask and takes the border colour, while (1, 1), three pixels away each way, stays uncovered.
  mask.at(4, 4)[0] = mask.at(4, 4)[1] = mask.at(4, 4)[2] = 128;
  Chain chain;
  FilterNode* n = chain.add(1530);
  FilterParam* p = n->paramList;
  p->shortValues[2] = 1;
  p->longValues[0] = 0x00FFFFFF;
  ASSERT_EQ(0, RunChain(in, out, chain.head(), 0.0f, &mask));
  EXPECT_EQ(128, mask.at(3, 4)[0]);
  EXPECT_EQ(255, out.at(3, 4)[0]);  // border colour
  EXPECT_EQ(10, out.at(4, 4)[2]);   // the picture itself
  EXPECT_EQ(0, mask.at(1, 1)[0]);
  ASSERT_EQ(0, RunChain(in, out, chain.head()));
  EXPECT_EQ(in.pixels(), out.pixels());
}

}  // namespace

namespace {

TEST(EffectKeys, AMovieGivesTheFrameAtThePosition) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  TempDir dir;
  const std::string raw = dir.file("frames.raw"), movie = dir.file("grey.avi");
  {
    // The enclosing block closes the stream, so the three frames of 144 bytes are all on disk
    // before ffmpeg opens the file.
    std::ofstream f(raw, std::ios::binary);
    for (int level : {0, 128, 255}) f << std::string(8 * 6 * 3, static_cast<char>(level));
  }
  // Raw video in the same pixel format on both sides keeps the grey levels exact, which the
  // coverage values below depend on.
  const std::string command = "ffmpeg -v quiet -y -f rawvideo -pix_fmt bgr24 -s 8x6 -r 25 -i '" + raw +
                              "' -c:v rawvideo -pix_fmt bgr24 '" + movie + "'";
  ASSERT_EQ(0, std::system(command.c_str()));
  ResetEffectLog();
  Chain chain;
  FilterNode* n = chain.add(1500);
  SetShorts(n->paramList, {{7, 3}, {4, 100}});  // coverage from the picture's luminance
  std::strcpy(n->paramList->path1, movie.c_str());
  // The middle frame gives 128 x 128 / 255, about 64. The last entry goes back to the start, so
  // the position must also work backwards.
  for (auto [percent, coverage] : std::vector<std::pair<float, int>>{{0.0f, 0}, {50.0f, 64}, {100.0f, 128}, {0.0f, 0}}) {
    SCOPED_TRACE(percent);
    // The input is black and would give no coverage by its own luminance, so 64 and 128 can come
    // from the movie alone.
    Dib in(8, 6), out(8, 6), mask(8, 6);
    mask.fillGrey(128);
    ASSERT_EQ(0, RunChain(in, out, chain.head(), percent, &mask));
    EXPECT_EQ(coverage, mask.at(3, 3)[0]);
  }
}

}  // namespace
