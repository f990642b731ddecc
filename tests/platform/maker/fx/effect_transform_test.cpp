/*
 * Tests effects that move, replace or light the picture, and the effect transition 999. The first
 * kind runs through RunChain with keyframes, cels or parameter records. The transition tests use
 * EffectWipe, where slot 2 of the first node says how many of the following nodes work on B before
 * it is laid over A. The nodes after those change the finished result. Coverage multiplies into
 * the mask, as with the keys, so masks are filled again between runs.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/maker/fx/effects.h"
#include "platform/maker/fx/transitions.h"
#include "platform/imagelib/imagelib.h"
#include "tests/platform/maker/fx/fx_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

// Blue depends on the row and green on the column, so a shift or flip in either direction changes
// the bytes. The pictures here are small enough for both products to stay below 256.
void Rows(Dib& d) {
  d.each([](int x, int y, BYTE* p) { p[0] = static_cast<BYTE>(y * 20); p[1] = static_cast<BYTE>(x * 9); p[2] = 7; });
}

TEST(EffectTransforms, EmptyFrameAnimationIsTheIdentity) {
  for (int quality : {0, 1}) {
    Dib in(9, 7), out(9, 7), mask(9, 7);
    Rows(in);
    mask.fillGrey(128);
    Chain chain;
    FilterNode* n = chain.add(1510, false);
    // A keyframe from the fixture holds scale 1 and no shift, so at 40 % nothing may change, at
    // either quality setting.
    KeyframeNode* k = chain.keyframe(n);
    k->header->short1 = static_cast<std::int16_t>(quality);
    ASSERT_EQ(0, RunChain(in, out, chain.head(), 40.0f, &mask));
    EXPECT_EQ(in.pixels(), out.pixels());
    EXPECT_EQ(std::vector<BYTE>(9 * 7 * 3, 128), mask.pixels());
  }
}

TEST(EffectTransforms, HalfScaleFrameOverBlackWithItsCoverage) {
  Dib in(8, 8), out(8, 8), mask(8, 8);
  in.fillGrey(200);
  mask.fillGrey(128);
  Chain chain;
  FilterNode* n = chain.add(1510, false);
  KeyframeNode* k = chain.keyframe(n);
  k->header->short1 = 0;
  // Half of 8 is 4 pixels around the centre, so the frame covers columns and rows 2 to 5, and (0,
  // 0) lies outside.
  k->transform->transformValues[3] = k->transform->transformValues[4] = 0.5f;
  k->transform->transformValues[9] = 0.5f;  // half transparent
  ASSERT_EQ(0, RunChain(in, out, chain.head(), 0.0f, &mask));
  EXPECT_EQ(0, out.at(0, 0)[0]);
  EXPECT_EQ(0, mask.at(0, 0)[0]);
  EXPECT_EQ(200, out.at(3, 4)[0]);
  // The transparency goes into the mask alone: 128 x 0.5 = 64, while the picture byte above keeps
  // its full 200.
  EXPECT_EQ(64, mask.at(3, 4)[0]);
}

TEST(EffectTransforms, PageEffectAtBothEnds) {
  Dib in(10, 6), out(10, 6), mask(10, 6);
  Rows(in);
  Chain chain;
  FilterNode* n = chain.add(4001);
  n->paramList->shortValues[2] = 10;
  mask.fillGrey(128);
  ASSERT_EQ(0, RunChain(in, out, chain.head(), 0.0f, &mask));
  EXPECT_EQ(in.pixels(), out.pixels());
  // 180 is 10 x 6 pixels of three bytes.
  EXPECT_EQ(std::vector<BYTE>(180, 128), mask.pixels());
  mask.fillGrey(128);
  ASSERT_EQ(0, RunChain(in, out, chain.head(), 100.0f, &mask));
  EXPECT_EQ(std::vector<BYTE>(180, 0), mask.pixels());
  // The run at 100 % left the mask at 0, and multiplying into that could never give the 128
  // expected below.
  mask.fillGrey(128);
  ASSERT_EQ(0, RunChain(in, out, chain.head(), 30.0f, &mask));
  EXPECT_EQ(0, mask.at(9, 5)[0]);    // the lifted bottom-right corner has gone
  EXPECT_EQ(128, mask.at(0, 0)[0]);  // the far corner still lies flat
}

// 999 with its counted effect nodes, A black and B white.
struct EffectWipe {
  // A is 0 and B is 255, so an output byte reads directly as B's share of the mix.
  Dib a{16, 4}, b{16, 4}, out{16, 4};
  Chain chain;
  FilterNode* node;
  EffectWipe() {
    a.fillGrey(0);
    b.fillGrey(255);
    // The record is made separately because it takes the transition's defaults instead of the 1
    // that add would put into slot 0. Nodes that a test adds to the chain later follow this one.
    node = chain.add(999, false);
    FilterParam* p = chain.record(node);
    DefaultTransitionParams(p);
  }
  int run(float percent) {
    return WIPEFXSHELL(0, 999, percent, a.data(), b.data(), out.data(), nullptr, nullptr, chain.head(), 0.0f, 1000,
                       25, nullptr);
  }
};

FilterNode* AddSweep(Chain& chain) {
  FilterNode* g = chain.add(4020);
  // Slots 2 and 3 are the reverse of those in GradientRampsOneStepPerColumn, which puts the full
  // coverage, and so B, on the left.
  SetShorts(g->paramList, {{2, 100}, {3, 0}, {4, 90}, {6, 100}, {5, 1}, {10, 0}, {11, 50}});
  return g;
}

TEST(EffectTransition, SweepingGradientShowsBOnTheLeft) {
  EffectWipe w;
  w.node->paramList->shortValues[2] = 1;
  AddSweep(w.chain);
  ASSERT_EQ(0, w.run(50.0f));
  EXPECT_GT(w.out.at(0, 1)[0], 240);
  EXPECT_LT(w.out.at(15, 1)[0], 15);
  // Between the two ends B's share must fall towards the right, which rules out a flat mix.
  EXPECT_GT(w.out.at(8, 1)[0], w.out.at(12, 1)[0]);
  // At the ends the soft edge must have left the frame completely: the output is A or B to the
  // last byte.
  ASSERT_EQ(0, w.run(0.0f));
  EXPECT_EQ(w.a.pixels(), w.out.pixels());
  ASSERT_EQ(0, w.run(100.0f));
  EXPECT_EQ(w.b.pixels(), w.out.pixels());
}

TEST(EffectTransition, CountIsClampedAndLaterNodesRunOnTheResult) {
  EffectWipe w;
  w.node->paramList->shortValues[2] = 5;  // only two nodes follow
  w.chain.add(1207);
  w.chain.add(1207);
  ASSERT_EQ(0, w.run(50.0f));
  // B goes from 255 to 0 and back to 255. Neither node touches the mask, so no A shows through
  // even at 50 %.
  EXPECT_EQ(255, w.out.at(3, 1)[0]);  // B inverted twice, laid over A whole

  EffectWipe after;
  // With a count of 0 no node works on B, which covers A as 255. The invert then turns that result
  // into 0.
  after.node->paramList->shortValues[2] = 0;
  after.chain.add(1207);  // not counted: applies to the result
  ASSERT_EQ(0, after.run(50.0f));
  EXPECT_EQ(0, after.out.at(3, 1)[0]);
}

// B is pure green and is keyed out everywhere. No frame is passed in, so A's colours in the output
// show that the transition supplies A itself.
TEST(EffectTransition, ChromaKeySeesAAsTheFrameBeneath) {
  EffectWipe w;
  w.a.fill(10, 20, 30);
  w.b.fill(0, 255, 0);
  w.node->paramList->shortValues[2] = 1;
  FilterNode* key = w.chain.add(1550);
  key->paramList->shortValues[2] = 120;
  key->paramList->shortValues[3] = 30;
  key->paramList->shortValues[4] = 30;
  ASSERT_EQ(0, w.run(50.0f));
  EXPECT_EQ(10, w.out.at(2, 2)[2]);
  EXPECT_EQ(20, w.out.at(2, 2)[1]);
}

}  // namespace

namespace {

TEST(EffectTransforms, KeyframesGoFromOneToTheNext) {
  // Two keyframes: full size at 0 %, moved right by half the frame at 100 %.
  Dib in(16, 4), out(16, 4), mask(16, 4);
  in.fillGrey(100);
  Chain chain;
  FilterNode* n = chain.add(1510, false);
  KeyframeNode* k0 = chain.keyframe(n);
  KeyframeNode* k1 = chain.keyframe(n);
  // The header belongs to the first keyframe of a node; the fixture gives none to those after it.
  k0->header->short1 = 0;
  k1->keyValues[0] = 100;
  // A shift of 50 is half the width, 8 pixels, at the second keyframe. Halfway there it is 4, so
  // columns 0 to 3 are uncovered.
  k1->transform->transformValues[0] = 50.0f;
  mask.fillGrey(128);
  ASSERT_EQ(0, RunChain(in, out, chain.head(), 50.0f, &mask));
  for (int x = 0; x < 16; ++x) EXPECT_EQ(x < 4 ? 0 : 128, mask.at(x, 1)[0]) << x;
  // With easing the middle of the clip is still the middle, a quarter of it less far.
  k0->keyValues[1] = 1;
  mask.fillGrey(128);
  ASSERT_EQ(0, RunChain(in, out, chain.head(), 25.0f, &mask));
  int uncovered = 0;
  for (int x = 0; x < 16; ++x) uncovered += mask.at(x, 1)[0] == 0;
  EXPECT_EQ(1, uncovered);  // 16 x 0.5 x smoothstep(0.25) = 1.25
}

TEST(EffectTransforms, CelAnimationDrawsTheCelOfTheTime) {
  TempDir dir;
  Dib red(4, 4), blue(4, 4);
  red.fill(255, 0, 0);
  blue.fill(0, 0, 255);
  std::vector<std::string> paths;
  for (Dib* d : {&red, &blue}) {
    const IMGHANDLE image = ImgFromDib(d->data(), d->bytes().size());
    ASSERT_GE(image, 0);
    // The number of paths so far names the file, giving 0.bmp for red and 1.bmp for blue.
    paths.push_back(dir.file(std::to_string(paths.size()) + ".bmp"));
    ASSERT_EQ(0, ImgSave(image, paths.back(), kImgSaveBmpPlain));
    ImgFree(image);
  }
  Chain chain;
  FilterNode* n = chain.add(1520, false);
  KeyframeNode* k = chain.keyframe(n);
  k->header->long1 = 2;  // two cels a second
  // The fixture puts each new entry at the front, so the cels are added last one first.
  chain.bitmap(n, paths[1]);
  chain.bitmap(n, paths[0]);  // the list: red, then blue
  Dib in(4, 4), out(4, 4);
  in.fillGrey(9);
  // 10 % of 4000 ms at two cels a second is 0.8, rounded down to 0. The 15 % below gives 1.2,
  // which is cel 1.
  ASSERT_EQ(0, RunChain(in, out, chain.head(), 10.0f, nullptr, nullptr, 25.0f, 4000));  // 0.4 s: cel 0
  EXPECT_EQ(255, out.at(1, 1)[2]);
  ASSERT_EQ(0, RunChain(in, out, chain.head(), 15.0f, nullptr, nullptr, 25.0f, 4000));  // 0.6 s: cel 1
  EXPECT_EQ(255, out.at(1, 1)[0]);
  EXPECT_EQ(0, out.at(1, 1)[2]);
}

TEST(EffectLight, FlaresAtTheBrightestPixelsAndSepia) {
  Dib in(32, 32), out(32, 32);
  in.fillGrey(40);
  // One white pixel on even grey is the sole source of light, so the probes below can be placed by
  // their distance from it.
  in.set(8, 8, 255, 255, 255);
  Chain chain;
  FilterNode* n = chain.add(1960);
  SetShorts(n->paramList, {{1, 3}, {2, 230}, {3, 6}, {4, 3}, {5, 100}, {6, 32}});
  ASSERT_EQ(0, RunChain(in, out, chain.head()));
  EXPECT_GT(out.at(10, 8)[0], 100);  // on the ray to the right
  EXPECT_GT(out.at(8, 6)[0], 100);   // on the ray up
  EXPECT_EQ(40, out.at(12, 12)[0]);  // off the rays and the glow
  EXPECT_EQ(40, out.at(28, 28)[0]);

  Chain sepia;
  SetShorts(sepia.add(3183)->paramList, {{1, 1}});
  ASSERT_EQ(0, RunChain(in, out, sepia.head()));
  const BYTE* p = out.at(20, 20);
  // The input has equal channels here, so the order red, green, blue from bright to dark comes
  // from the toning.
  EXPECT_GT(p[2], p[1]);
  EXPECT_GT(p[1], p[0]);
}

TEST(EffectLight, StarBrightensAroundItsPositionOnly) {
  Dib in(40, 40), out(40, 40);
  in.fillGrey(50);
  Chain chain;
  // The node has no parameter record, so the effect must fall back on its own position: 70 % of 40
  // is column 28 and 30 % is row 12.
  FilterNode* n = chain.add(3190, false);
  (void)n;
  ASSERT_EQ(0, RunChain(in, out, chain.head()));
  EXPECT_GT(out.at(28, 12)[0], 150);  // at 70 %, 30 %
  EXPECT_EQ(50, out.at(2, 38)[0]);
  // The star may add light but never take any away.
  for (BYTE v : out.pixels()) EXPECT_GE(v, 50);
}

}  // namespace
