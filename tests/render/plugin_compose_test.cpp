/*
 * Renders small timelines whose clips carry test plug-ins and compares the composed bytes with
 * values worked out from the source pictures. A plug-in node is saved and loaded before use, then
 * hung on a clip, and the composer reaches the plug-in through the hook installed in SetUp. The
 * last test calls the clip preview directly, with a built-in effect instead of a plug-in.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "model/tle_effects.h"
#include "platform/maker/fx/effects.h"
#include "render/active_clips.h"
#include "render/clip_preview.h"
#include "render/compose_frame.h"
#include "render/plugin_host.h"
#include "tests/render/compose_test_support.h"

using namespace rendertest;

namespace {

// Renders through the plug-in host with the test plug-ins listed.
class PluginComposeTest : public ComposeTest {
 protected:
  void SetUp() override {
    ComposeTest::SetUp();
    InstallPluginHost();
    ResetEffectLog();
    app_->filterPlugins = {{"Invert", "Test Filters", QNFX_TEST_FILTERS, 1},
                           {"Half Mask", "test filters", QNFX_TEST_FILTERS, 3}};
  }
  // Takes the hook out before the base class tears down, so later tests do not render through this
  // host.
  void TearDown() override {
    SetEffectPluginHook(nullptr);
    ResetEffectLog();
    ComposeTest::TearDown();
  }
  // A plug-in node as a timeline file gives it back.
  static FilterNode* PluginNode(int index) {
    FilterNode node;
    node.id = kEffectPlugin;
    std::strcpy(node.name, QNFX_TEST_FILTERS);
    node.pluginRecord = NewPluginRecord();
    // The record's first byte selects the plug-in within its module.
    node.pluginRecord->bytes[0] = static_cast<std::uint8_t>(index);
    TleStringWriter w;
    EXPECT_EQ(SaveFilterList(w, &node), 1);
    TleCursor in(w.bytes.data(), w.bytes.size());
    FilterNode* loaded = nullptr;
    EXPECT_EQ(LoadFilterList(in, &loaded), 1);
    // The caller takes over the loaded chain; the tests hand it to a clip's filterList.
    return loaded;
  }
};

TEST_F(PluginComposeTest, InvertPluginRendersTheInvertedSource) {
  Make("V");
  const std::vector<BYTE> picture = PatternDib(6, 4, 3);
  StillClip(1, 0, 1000, Still("p.bmp", picture))->filterList = PluginNode(1);
  const std::vector<BYTE> rows = Render(100, 6, 4);
  const std::vector<BYTE> source = RowsOf(picture);
  ASSERT_EQ(rows.size(), source.size());
  // Six pixels take 18 bytes, padded to a stride of 20, so the last two bytes of each row are not
  // compared.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (i % 20 < 18) {
      ASSERT_EQ(rows[i], 255 - source[i]) << i;
    }
}

TEST_F(PluginComposeTest, MaskMakingPluginBlendsTheLayerAtHalf) {
  Make("VV");
  StillClip(1, 0, 1000, Still("white.bmp", SolidDib(4, 4, 255)));
  TimelineEvent* top = StillClip(2, 0, 1000, Still("black.bmp", SolidDib(4, 4, 0)));
  top->filterList = PluginNode(3);
  Render(100, 4, 4);  // the first run marks the record
  EXPECT_TRUE(EffectMakesAlpha(top->filterList));
  const std::vector<BYTE> rows = Render(100, 4, 4);
  // The plug-in fills its mask with 64, which weighs as one half out of 128: black over white
  // gives 16320 >> 7 = 127. The 48 bytes are 4 x 4 pixels of three channels.
  for (int i = 0; i < 48; ++i) ASSERT_EQ(rows[i], (64 * 0 + 64 * 255) >> 7) << i;
}

TEST_F(PluginComposeTest, PreviewRendersTheClipWithTheEffectsBefore) {
  Make("V");
  // Top row red, the rest blue (the DIB's last row is the top).
  std::vector<BYTE> picture = SolidDib(8, 4, 0);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      // Eight pixels fill a 24-byte row without padding, after the 40-byte header. Offset 2 is red
      // and 0 is blue.
      BYTE* p = picture.data() + 40 + y * 24 + 3 * x;
      p[y == 3 ? 2 : 0] = 200;
    }
  TimelineEvent* clip = StillClip(1, 0, 1000, Still("still.bmp", picture));
  std::vector<BYTE> preview(PackedDibBytes(8, 4));
  ASSERT_EQ(GLOBALOUTPUTFX(0, preview.data(), list, 8, 4, 1, clip, nullptr, 0), 0);
  // With no effect given, the preview must equal the clip's own picture.
  EXPECT_TRUE(std::equal(picture.begin() + 40, picture.end(), preview.begin() + 40));
  FilterNode* invert = Effect(1207);
  ASSERT_EQ(GLOBALOUTPUTFX(0, preview.data(), list, 8, 4, 1, clip, invert, 0), 0);
  // Row 3 is the red top row and the first byte belongs to a blue one; both go from 200 to 255 -
  // 200 = 55.
  EXPECT_EQ(preview[40 + 3 * 24 + 2], 55);
  EXPECT_EQ(preview[40], 55);
  // The effect was only passed as an argument and never joined to the clip, so the test frees it.
  FreeFilterList(invert);
  // No clip: zeros.
  EXPECT_EQ(GLOBALOUTPUTFX(0, preview.data(), list, 8, 4, 1, nullptr, nullptr, 0), -1);
  EXPECT_TRUE(std::all_of(preview.begin() + 40, preview.end(), [](BYTE b) { return b == 0; }));
}

}  // namespace
