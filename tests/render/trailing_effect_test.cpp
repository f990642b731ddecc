/*
 * Checks the trail that FadeTrail and ApplyTrailingEffect keep in a SourceFileNode: how it fades,
 * how a layer is laid over it and when it starts afresh. The tests set the node's trail fields,
 * call EnsureTrailBuffers where they plant trail pixels by hand, run the effect and read single
 * bytes back through MaskAt and PixelAt. The node carries the trail from one call to the next, so
 * the order of the frames decides the result.
 */
#include "render/trailing_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "imaging/rgb_dib.h"
#include "render/layer_blend.h"
#include "render/render_pictures.h"
#include "render/source_cache.h"
#include "tests/render/render_fixtures.h"

using namespace rendertest;

namespace {

// One byte per pixel, from 0 for transparent to 128 for opaque. Rows are DibStride bytes apart,
// which can be more than the width.
BYTE* MaskAt(BYTE* mask, int x, int y) { return mask + kMaskHeaderBytes + y * DibStride(DibWidth(mask), 8) + x; }
// Three bytes per pixel in the order blue, green, red, so index 2 is red.
BYTE* PixelAt(BYTE* dib, int x, int y) { return dib + 40 + y * DibStride(DibWidth(dib), 24) + 3 * x; }

class TrailTest : public testing::Test {
 protected:
  // Counted before the test allocates anything, so that TearDown can demand back the node's trail
  // buffers and both pictures.
  void SetUp() override { live_ = memtest::LiveBlocks(); }
  void TearDown() override {
    CloseSourceNode(&node);
    // layer and mask are still null in a test that never calls Picture, so FreePicture has to
    // accept null.
    FreePicture(layer);
    FreePicture(mask);
    EXPECT_EQ(memtest::LiveBlocks(), live_);
  }
  void Picture(int width, int height) {
    FreePicture(layer);
    FreePicture(mask);
    layer = NewDib24(width, height);
    mask = NewMask8(width, height);
  }
  SourceFileNode node;
  BYTE* layer = nullptr;
  BYTE* mask = nullptr;

 private:
  std::size_t live_ = 0;
};

TEST_F(TrailTest, DecayTable) {
  // The factor k is half the base-10 logarithm of the decay: 10 gives 0.5 and turns 77 into 38.
  // Above 100 the trail grows, so the cap matters: 20000 gives about 2.15, and 60 becomes 129,
  // held at 128. The row with decay 0 must stay last, because the check after the loop reads the
  // value it leaves in the node.
  struct Case {
    std::int16_t decay;
    double k;
  } const cases[] = {{1, 0.0}, {10, 0.5}, {100, 1.0}, {20000, 0.5 * std::log10(20000.0)}, {0, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.decay);
    ASSERT_TRUE(EnsureTrailBuffers(&node, 129, 1));
    // A single row 129 pixels wide holds every mask value from 0 to 128 at once.
    for (int v = 0; v <= 128; ++v) *MaskAt(node.trailMask, v, 0) = static_cast<BYTE>(v);
    node.trailDecay = c.decay;
    node.trailStyle = 1;
    EXPECT_EQ(FadeTrail(node.trailImage, node.trailMask, &node), 1);
    for (int v = 0; v <= 128; ++v) {
      const int expected = std::min(static_cast<int>(c.k * v), 128);
      ASSERT_EQ(*MaskAt(node.trailMask, v, 0), expected) << "value " << v;
    }
  }
  EXPECT_EQ(node.trailDecay, 1) << "a decay below 1 is raised to 1 and kept";
  EXPECT_EQ(FadeTrail(nullptr, node.trailMask, &node), 0);
}

// The layer over the trail, for one pixel: the combined mask and the picture's mix.
TEST_F(TrailTest, OverCompositing) {
  // 64 over 64 covers 64 + 64 - 64 * 64 / 128 = 96, and the layer's share of that is 64 * 128 / 96
  // = 85. The mixed pixel is then (85 * 200 + 43 * 20) >> 7 = 139. With both masks 0 there is
  // nothing to divide by, and the layer's own picture is expected.
  struct Case {
    BYTE layerMask, trailMask, combined, weight;
  } const cases[] = {{128, 0, 128, 128}, {128, 77, 128, 128}, {128, 128, 128, 128},
                     {0, 64, 64, 0},     {64, 64, 96, 85},    {0, 0, 0, 128}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.layerMask) << " over " << int(c.trailMask));
    Picture(1, 1);
    node.trailOn = 1;
    node.trailStyle = 1;
    node.trailDecay = 100;  // the trail mask keeps its value
    ASSERT_TRUE(EnsureTrailBuffers(&node, 1, 1));
    std::memset(PixelAt(node.trailImage, 0, 0), 20, 3);
    *MaskAt(node.trailMask, 0, 0) = c.trailMask;
    std::memset(PixelAt(layer, 0, 0), 200, 3);
    *MaskAt(mask, 0, 0) = c.layerMask;
    // The result goes both to the layer, for this frame, and to the trail, for the next one.
    ApplyTrailingEffect(layer, mask, 1, &node);
    EXPECT_EQ(*MaskAt(mask, 0, 0), c.combined);
    EXPECT_EQ(*MaskAt(node.trailMask, 0, 0), c.combined);
    const int mixed = (c.weight * 200 + (128 - c.weight) * 20) >> 7;
    EXPECT_EQ(PixelAt(layer, 0, 0)[1], mixed);
    EXPECT_EQ(PixelAt(node.trailImage, 0, 0)[2], mixed);
  }
}

// A white 2 x 2 square moving right by two pixels a frame, plain fade at decay 10 (k = 0.5).
TEST_F(TrailTest, MovingSquareLeavesAFadingTrail) {
  node.trailOn = 1;
  node.trailStyle = 1;
  node.trailDecay = 10;
  // Columns 0 and 1 are covered in frame 0 only and fade twice, 128 to 64 to 32; columns 2 and 3
  // fade once.
  for (int frame = 0; frame < 3; ++frame) {
    Picture(6, 2);
    for (int y = 0; y < 2; ++y) {
      for (int x = 2 * frame; x < 2 * frame + 2; ++x) {
        std::memset(PixelAt(layer, x, y), 255, 3);
        *MaskAt(mask, x, y) = 128;
      }
    }
    ApplyTrailingEffect(layer, mask, 1, &node);
  }
  const BYTE expected[6] = {32, 32, 64, 64, 128, 128};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(*MaskAt(mask, x, y), expected[x]) << x << "," << y;
      EXPECT_EQ(PixelAt(layer, x, y)[0], 255) << "the trail keeps the square's picture";
    }
  }
  // The next clip without a trailing effect: the layer passes unchanged.
  node.trailOn = 0;
  Picture(6, 2);
  ApplyTrailingEffect(layer, mask, 1, &node);
  EXPECT_EQ(*MaskAt(mask, 0, 0), 0);
  EXPECT_EQ(PixelAt(layer, 0, 0)[0], 0);
}

TEST_F(TrailTest, ALayerOfAnotherSizeStartsANewTrail) {
  node.trailOn = 1;
  node.trailStyle = 1;
  // Decay 100 does not fade, so the 128 planted in the old trail would still show if the buffers
  // were kept.
  node.trailDecay = 100;
  ASSERT_TRUE(EnsureTrailBuffers(&node, 8, 8));
  *MaskAt(node.trailMask, 0, 0) = 128;
  Picture(4, 3);
  ApplyTrailingEffect(layer, mask, 1, &node);
  EXPECT_EQ(DibWidth(node.trailImage), 4);
  EXPECT_EQ(DibHeight(node.trailMask), 3);
  EXPECT_EQ(*MaskAt(mask, 0, 0), 0) << "the new trail is transparent";
}

TEST_F(TrailTest, SmoothAndHueStylesFilterTheTrailPicture) {
  node.trailDecay = 100;
  node.trailAmount = 100;
  // Style 3 at amount 100 turns the hue half way round: red becomes cyan.
  node.trailStyle = kTrailHue;
  ASSERT_TRUE(EnsureTrailBuffers(&node, 4, 4));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) PixelAt(node.trailImage, x, y)[2] = 255;
  }
  FadeTrail(node.trailImage, node.trailMask, &node);
  const BYTE* p = PixelAt(node.trailImage, 1, 1);
  // The bounds leave two steps for rounding in the colour conversion.
  EXPECT_LE(p[2], 2);
  EXPECT_GE(p[1], 253);
  EXPECT_GE(p[0], 253);
  // Style 2 smooths a checkerboard: every pixel moves toward its neighbours.
  node.trailStyle = kTrailSmooth;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) std::memset(PixelAt(node.trailImage, x, y), (x + y) % 2 != 0 ? 255 : 0, 3);
  }
  FadeTrail(node.trailImage, node.trailMask, &node);
  EXPECT_LT(PixelAt(node.trailImage, 1, 2)[0], 255);
  EXPECT_GT(PixelAt(node.trailImage, 1, 1)[0], 0);
  // Smoothing must soften the contrast without evening it out or reversing it.
  EXPECT_LT(PixelAt(node.trailImage, 1, 1)[0], PixelAt(node.trailImage, 1, 2)[0]);
}

}  // namespace
