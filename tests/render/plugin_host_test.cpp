/*
 * Drives the plug-in host at two levels: whole effect chains through RunEffectChain, and single
 * plug-in runs through RunPlugin as the options dialog would need them. The test plug-ins append a
 * line per call to a file named by an environment variable, and the tests read it back to check
 * the order and contents of the calls. Messages from the engine are collected separately through a
 * log hook. The last tests cover drawing plug-in pixels on a surface and choosing the preview
 * size, without the fixture.
 */
#include "render/plugin_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/effect_records.h"
#include "model/tle_effects.h"
#include "platform/maker/fx/effects.h"
#include "platform/plugins/plugin_module.h"
#include "render/active_clips.h"
#include "tests/support/temp_dir.h"

namespace {

// The log hook is a plain function with no context argument, so it finds the running fixture's
// lines through this pointer, which is null between tests.
std::vector<std::string>* g_lines = nullptr;
void Capture(const char* text, WORD) {
  if (g_lines != nullptr) g_lines->push_back(text);
}

// A picture of noise with the engine's layout, its log lines and the test plug-ins listed.
class PluginHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lines = &lines_;
    SetEffectLogHook(Capture);
    ResetEffectLog();
    InstallPluginHost();
    app_->filterPlugins = {{"Invert", "Test Filters", QNFX_TEST_FILTERS, 1},
                           {"Per Plane", "Test Filters", QNFX_TEST_FILTERS, 2},
                           {"Half Mask", "test filters", QNFX_TEST_FILTERS, 3}};
    log_ = dir_.file("calls.log");
  }
  // The hooks come out before g_lines is cleared, because lines_ is destroyed with the fixture.
  void TearDown() override {
    SetEffectPluginHook(nullptr);
    SetEffectLogHook(nullptr);
    ResetEffectLog();
    g_lines = nullptr;
  }

  // Fills a picture with a repeatable pattern in which x counts bytes, not pixels: byte 1 of row 1
  // is 37 + 91 + 11 = 139. Sums above 255 wrap, and row padding stays zero.
  static std::vector<BYTE> Dib(int w, int h) {
    std::vector<BYTE> dib(PackedDibBytes(w, h));
    WritePackedDibHeader(dib.data(), w, h);
    EffectPicture p = PictureOfDib(dib.data());
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < 3 * w; ++x) p.Row(y)[x] = static_cast<BYTE>((x * 37 + y * 91 + 11) & 0xFF);
    return dib;
  }

  FilterNode PluginNode(const std::string& path, int index) {
    FilterNode node;
    node.id = kEffectPlugin;
    // A path longer than the name field is cut to fit and still ends in a zero.
    std::snprintf(node.name, sizeof node.name, "%s", path.c_str());
    node.pluginRecord = NewPluginRecord();
    node.pluginRecord->bytes[0] = static_cast<std::uint8_t>(index);
    return node;
  }

  // Runs the node through the engine; returns the output (and the mask when wanted).
  std::vector<BYTE> Render(const FilterNode& node, const std::vector<BYTE>& input, std::vector<BYTE>* mask = nullptr) {
    // Runs on a copy, so the caller's input stays as it was for the comparison afterwards.
    std::vector<BYTE> in = input;
    std::vector<BYTE> out(in.size());
    WritePackedDibHeader(out.data(), PictureOfDib(in.data()).width, PictureOfDib(in.data()).height);
    EffectRequest r;
    r.input = PictureOfDib(in.data());
    r.output = PictureOfDib(out.data());
    if (mask != nullptr) {
      // The mask starts at 128 so that values written by a plug-in stand out. The header must be
      // written after this fill, which covers the whole buffer.
      mask->assign(in.size(), 128);
      WritePackedDibHeader(mask->data(), r.input.width, r.input.height);
      r.mask = PictureOfDib(mask->data());
    }
    r.chain = &node;
    ScopedEnv logEnv("QNFX_TEST_LOG", log_);
    EXPECT_EQ(RunEffectChain(r), kEffectDone);
    return out;
  }

  std::vector<std::string> Calls() const {
    std::ifstream in(log_);
    std::vector<std::string> v;
    for (std::string line; std::getline(in, line);) v.push_back(line);
    return v;
  }

  TempDir dir_;
  ScopedAppState app_;
  std::vector<std::string> lines_;
  std::string log_;
};

// Compares what follows the 40-byte headers; b must be at least as long as a.
bool SamePixels(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
  return std::equal(a.begin() + 40, a.end(), b.begin() + 40);
}

// The amount is stored in the parameter block and sent through save and load, so finding 42 in the
// calls shows that the block survived and reached the plug-in.
TEST_F(PluginHostTest, RenderRunsTheListedPluginWithItsStoredBlock) {
  FilterNode node = PluginNode(QNFX_TEST_FILTERS, 1);
  node.pluginRecord->params = NewParamBlock(4);
  const std::int32_t amount = 42;
  std::memcpy(node.pluginRecord->params->buffer, &amount, 4);
  // The record as a file gives it back.
  TleStringWriter w;
  ASSERT_EQ(SaveFilterList(w, &node), 1);
  TleCursor cursor(w.bytes.data(), w.bytes.size());
  FilterNode* loaded = nullptr;
  ASSERT_EQ(LoadFilterList(cursor, &loaded), 1);
  ASSERT_NE(loaded, nullptr);
  const std::vector<BYTE> input = Dib(12, 7);
  const std::vector<BYTE> out = Render(*loaded, input);
  FreeFilterList(loaded);
  for (std::size_t i = 40; i < input.size(); ++i) {
    const EffectPicture p = PictureOfDib(const_cast<BYTE*>(input.data()));
    const std::size_t row = (i - 40) / p.stride, col = (i - 40) % p.stride;
    // Twelve pixels take 36 bytes, already a multiple of four, so this lets the whole row through.
    if (col < 3 * 12) {
      ASSERT_EQ(out[i], 255 - input[i]) << row << "," << col;
    }
  }
  const auto calls = Calls();
  ASSERT_GE(calls.size(), 4u);
  // A render starts at selector 2: selector 1 asks for parameters, which belongs to an options
  // run, and there is no parent widget either.
  EXPECT_NE(calls[0].find("sel=2 "), std::string::npos);
  for (const std::string& c : calls) {
    EXPECT_EQ(c.find("sel=1 "), std::string::npos) << c;
    EXPECT_NE(c.find("amount=42 "), std::string::npos) << c;
    EXPECT_NE(c.find("widget=0 "), std::string::npos) << c;
  }
  EXPECT_TRUE(lines_.empty());
}

// Plug-in 2 asks for a rectangle starting at column 1 and for one plane per call. The host must
// therefore supply single-plane buffers, put each result back in its channel, and leave column 0
// as the input had it.
TEST_F(PluginHostTest, OnePlaneAtATimeOverARectangleOffTheLeftEdge) {
  const FilterNode node = PluginNode(QNFX_TEST_FILTERS, 2);
  const std::vector<BYTE> input = Dib(9, 5);
  const std::vector<BYTE> out = Render(node, input);
  const EffectPicture in = PictureOfDib(const_cast<BYTE*>(input.data()));
  const EffectPicture o = PictureOfDib(const_cast<BYTE*>(out.data()));
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 9; ++x)
      for (int c = 0; c < 3; ++c) {
        const int expected = x == 0 ? in.At(x, y)[c] : 255 - in.At(x, y)[c];
        ASSERT_EQ(o.At(x, y)[c], expected) << x << "," << y << "," << c;
      }
  const auto calls = Calls();
  int continues = 0;
  for (const std::string& c : calls)
    if (c.find("sel=4 ") != std::string::npos) {
      ++continues;
      // Columns 1 to 8 of one plane make 8 bytes per row, without padding.
      EXPECT_NE(c.find("rowbytes=8,8"), std::string::npos) << c;
    }
  EXPECT_EQ(continues, 3);
}

TEST_F(PluginHostTest, FailingMissingAndUnlistedPluginsPassThePicture) {
  const std::string marker = dir_.file("loaded");
  // The marker module creates this file as soon as it is loaded, so its absence at the end shows
  // that an unlisted module is never opened.
  ScopedEnv markerEnv("QNFX_TEST_MARKER_FILE", marker);
  const std::vector<BYTE> input = Dib(8, 4);
  {
    // Makes the plug-in ask for five rows below the picture, which the host must refuse.
    ScopedEnv bad("QNFX_TEST_BAD_RECT", "1");
    const FilterNode node = PluginNode(QNFX_TEST_FILTERS, 1);
    EXPECT_TRUE(SamePixels(Render(node, input), input));
    EXPECT_TRUE(SamePixels(Render(node, input), input));
    // Two failing runs leave one line, since a repeated message is held back until ResetEffectLog;
    // the third run then adds the second line.
    EXPECT_EQ(lines_.size(), 1u);
    ResetEffectLog();
    Render(node, input);
    EXPECT_EQ(lines_.size(), 2u);
  }
  lines_.clear();
  struct Case {
    const char* label;
    std::string path;
    int index;
  };
  const std::vector<Case> cases = {
      {"index not listed", QNFX_TEST_FILTERS, 4},
      {"module not listed", QNFX_TEST_FILTERS_MARKER, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    lines_.clear();
    // Forgets the messages already given, so each case must produce its own line.
    ResetEffectLog();
    const FilterNode node = PluginNode(c.path, c.index);
    EXPECT_TRUE(SamePixels(Render(node, input), input));
    EXPECT_TRUE(SamePixels(Render(node, input), input));
    EXPECT_EQ(lines_.size(), 1u);
  }
  EXPECT_FALSE(std::filesystem::exists(marker));
  // A node without a record is passed over too.
  FilterNode bare;
  bare.id = kEffectPlugin;
  EXPECT_TRUE(SamePixels(Render(bare, input), input));
  // A module that is not listed is shown by its file name without the directory; a listed one by
  // its title.
  EXPECT_EQ(PluginNodeName(PluginNode("/opt/filters/old.8bf", 1)), "old.8bf (not available)");
  EXPECT_EQ(PluginNodeName(PluginNode(QNFX_TEST_FILTERS, 3)), "Half Mask");
}

// Plug-in 3 copies the picture and fills the mask with 64. The host learns that it makes a mask
// only by running it, so the record answers false before the render and true after.
TEST_F(PluginHostTest, MaskMakingPluginMarksItsRecord) {
  const FilterNode node = PluginNode(QNFX_TEST_FILTERS, 3);
  EXPECT_FALSE(EffectMakesAlpha(&node));
  std::vector<BYTE> mask;
  const std::vector<BYTE> input = Dib(8, 4);
  EXPECT_TRUE(SamePixels(Render(node, input, &mask), input));
  EXPECT_TRUE(EffectMakesAlpha(&node));
  for (std::size_t i = 40; i < mask.size(); ++i)
    ASSERT_EQ(mask[i], 64) << i;
}

// Calls RunPlugin directly with unpadded three-byte pixels, first with the parameters call
// cancelled and then twice to the end. The data word counts the accepted parameters calls, and it
// must carry over from one run to the next.
TEST_F(PluginHostTest, OptionsRunAsksParametersAndKeepsTheDataWord) {
  std::string why;
  std::string error;
  auto module = PluginModule::Load(QNFX_TEST_FILTERS, &error);
  ASSERT_NE(module, nullptr) << error;
  FilterNode node = PluginNode(QNFX_TEST_FILTERS, 1);
  const int w = 8, h = 4;
  std::vector<std::uint8_t> in(3 * w * h, 10), out(in.size(), 0);
  // The fixture's address serves as a non-null parent widget; the plug-in only tests it against
  // null, which gives widget=1 in the log.
  QnfxPlatformData platform{this, 77, nullptr};
  PluginRun run;
  run.entry = module->Entry(1, &error);
  run.record = node.pluginRecord.get();
  run.width = w;
  run.height = h;
  run.input = in.data();
  run.output = out.data();
  run.askParameters = true;
  run.platform = &platform;
  ScopedEnv logEnv("QNFX_TEST_LOG", log_);
  {
    ScopedEnv cancel("QNFX_TEST_CANCEL", "1");
    EXPECT_EQ(RunPlugin(run, &why), PluginRunResult::kCancelled);
    // Cancelling stops the run after the parameters call, so the output keeps its zeros and the
    // data word stays 0.
    EXPECT_EQ(Calls().size(), 1u);
    EXPECT_EQ(out[0], 0);
  }
  ScopedEnv amount("QNFX_TEST_AMOUNT", "7");
  EXPECT_EQ(RunPlugin(run, &why), PluginRunResult::kDone) << why;
  // The input is 10 throughout, and 255 - 10 = 245.
  EXPECT_EQ(out[0], 245);
  ASSERT_NE(node.pluginRecord->params, nullptr);
  EXPECT_EQ(node.pluginRecord->dataWord, 1);
  EXPECT_EQ(RunPlugin(run, &why), PluginRunResult::kDone) << why;
  EXPECT_EQ(node.pluginRecord->dataWord, 2);
  const auto calls = Calls();
  ASSERT_GE(calls.size(), 6u);
  EXPECT_NE(calls[1].find("sel=1 data=0 "), std::string::npos) << calls[1];
  EXPECT_NE(calls[2].find("sel=2 data=1 "), std::string::npos) << calls[2];
  EXPECT_NE(calls[2].find("size=8x4 planes=3 sig=514e4658 mode=3 back=255,255,255 maxspace=1360 widget=1"),
            std::string::npos)
      << calls[2];
  EXPECT_NE(calls.back().find("sel=5 data=2 "), std::string::npos) << calls.back();
  EXPECT_NE(calls.back().find("amount=7 "), std::string::npos) << calls.back();
}

TEST(PluginDisplay, DrawsTheRectangleClippedToTheSurface) {
  // Gives every source byte its own value, 1 to 9 and 11 to 19, so a shifted or swapped copy would
  // show.
  std::uint8_t map[2][9];
  for (int y = 0; y < 2; ++y)
    for (int i = 0; i < 9; ++i) map[y][i] = static_cast<std::uint8_t>(10 * y + i + 1);
  const QnfxPixelMap source{3, 2, 9, &map[0][0]};
  const QnfxRect all{0, 0, 2, 3};
  std::uint8_t bits[4 * 12] = {};
  QnfxSurface surface{4, 4, 12, bits};
  // Placed at row 3, column 1, the first source row fits exactly in columns 1 to 3, while the
  // second would fall on row 4 and must be cut off.
  EXPECT_EQ(DisplayPluginPixels(&source, &all, 3, 1, &surface), 1);  // row 3 is the last
  for (int x = 0; x < 4; ++x)
    for (int c = 0; c < 3; ++c) {
      const int expected = x == 0 ? 0 : map[0][3 * (x - 1) + c];
      EXPECT_EQ(bits[3 * 12 + 3 * x + c], expected) << x << "," << c;
    }
  for (int i = 0; i < 3 * 12; ++i) EXPECT_EQ(bits[i], 0);
  // A call with no surface also reports success and draws nothing.
  EXPECT_EQ(DisplayPluginPixels(&source, &all, 0, 0, nullptr), 1);
}

TEST(PluginPreview, SizeFitsThePreviewBox) {
  struct Case {
    int w, h, pw, ph;
  };
  // The picture is scaled into 160 x 120 with its proportions kept: 640 x 400 is divided by 4 to
  // give 160 x 100. For 4 x 480 the width would come to 1, but 4 is expected. A zero side gives
  // the full box.
  for (const Case& c : std::vector<Case>{{320, 240, 160, 120}, {640, 400, 160, 100}, {300, 300, 120, 120},
                                         {4, 480, 4, 120}, {0, 0, 160, 120}, {640, 0, 160, 120}}) {
    int w = 0, h = 0;
    PluginPreviewSize(c.w, c.h, &w, &h);
    EXPECT_EQ(w, c.pw) << c.w << "x" << c.h;
    EXPECT_EQ(h, c.ph) << c.w << "x" << c.h;
  }
}

}  // namespace
