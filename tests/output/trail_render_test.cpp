/*
 * Tests the renderer that draws frames with trailing effects, from whole timelines down to its
 * pixel and mask helpers. Timeline tests build clips, movies and transitions, render one time
 * through the fixture, and compare the rows left in the first working buffer with an ordinary
 * composed frame or a known picture. Hooks for file creation and for engine calls let tests check
 * temporary file names, nesting depth and a stopped effect. The step tests call the trailing step
 * directly; its trail files carry state from one call to the next, so they are made anew for each
 * sequence. Mask values run from 0 to 128, and every fixture test ends by checking that the
 * private temporary folder is empty.
 */
#include "output/trail_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/maker/effect_records.h"
#include "platform/maker/fx/effects.h"
#include "platform/win/temp_files.h"
#include "render/layer_blend.h"
#include "tests/render/compose_test_support.h"

using namespace rendertest;

namespace {

// The four working buffers of a render of the output size, freed with the test.
struct WorkBuffers {
  // A nonzero doubleSize doubles both sides, so 6 x 2 becomes 12 x 4, which is four times the
  // pixels. Each buffer gets a 24-bit header here, before any render sees it.
  WorkBuffers(int width, int height, std::int16_t doubleSize) {
    const int scale = doubleSize != 0 ? 2 : 1;
    for (BYTE** b : {&buffers.dibIn, &buffers.dibOut, &buffers.alphaIn, &buffers.alphaOut}) {
      *b = AllocPicture(TrailBufferBytes(width * scale, height * scale));
      WriteDib24Header(*b, width * scale, height * scale);
    }
  }
  ~WorkBuffers() {
    for (BYTE* b : {buffers.dibIn, buffers.dibOut, buffers.alphaIn, buffers.alphaOut}) FreePicture(b);
  }
  TrailBuffers buffers;
};

// Passes only when nothing at all is left in the folder, so the trail files have to be deleted
// before it is asked.
bool PrivateFolderEmpty() {
  const std::string folder = PrivateTempFolder();
  return std::filesystem::is_empty(folder);
}

// An engine stand-in: the real engine, except that call number `stopAt` returns -2.
int g_effectCalls = 0;
// -1 matches no call number, because the counter starts at 0 and rises; with it, every call goes
// through to the real engine.
int g_stopAt = -1;
short StoppingEffect(WORD c, short code, float p, void* in, void* out, void* m1, void* m2, void* u,
                     const BRL_FILTERS* chain, float fps, LONG time, const BRL_MEM_DISK_PARA* record,
                     const BRL_CALLBACK_PROCS* procs) {
  // The counter rises on every call, stopped or not, so a test must set it back to 0 before it
  // picks a call number. With stopAt 0 the first call stops and the later ones reach the engine.
  if (g_effectCalls++ == g_stopAt) return kEffectStopped;
  return EFFECTSHELLX(c, code, p, in, out, m1, m2, u, chain, fps, time, record, procs);
}

// Builds a trailing effect node with its style in slot 9 and its decay in slot 2. On the decay
// scale, 100 keeps a trail's mask as it is and 10 halves it at each step.
FilterNode* TrailingEffect(std::int16_t style, std::int16_t decay, FilterNode* next = nullptr) {
  FilterNode* node = Effect(kEffectTrailing, next);
  node->paramList->shortValues[9] = style;
  node->paramList->shortValues[2] = decay;
  node->paramList->shortValues[7] = 0;
  return node;
}

// Renders one time of the fixture's event list and makes every test account for the temporary
// files it caused.
class TrailRenderTest : public ComposeTest {
 protected:
  void TearDown() override {
    SetTrailEngineCalls(nullptr, nullptr);
    // The watch may hold references to locals of a test body that has already ended, so it is
    // removed before the trail files are touched.
    SetTrailFileWatch(nullptr);
    DeleteTrailFiles();
    // This is an EXPECT and not an ASSERT, so that a leftover file is reported and the base class
    // still cleans up.
    EXPECT_TRUE(PrivateFolderEmpty()) << "the renderer left a temporary file";
    ComposeTest::TearDown();
  }
  TrailRenderArgs Args(WorkBuffers& w, int width, int height, std::int16_t doubleSize = 0) {
    TrailRenderArgs a;
    a.outputPath = dir.file("movie.avi");
    a.listHead = list;
    a.width = static_cast<std::int16_t>(width);
    a.height = static_cast<std::int16_t>(height);
    a.doubleSize = doubleSize;
    // Only the buffer pointers are handed over. The WorkBuffers object keeps ownership and must
    // outlive the render that uses these arguments.
    a.buffers = w.buffers;
    return a;
  }
  // The trailing-effects render of a time, as rows; ComposeFrame's of the same time beside it.
  std::vector<BYTE> TrailRender(std::int32_t time, int width, int height, int* result = nullptr) {
    WorkBuffers w(width, height, 0);
    // Nested renders raise this counter and file names depend on the depth, so each render starts
    // from 0 to give repeatable names and counts.
    TrailFileCounter() = 0;
    // The same time as start and end asks for a single frame. Without a result file name, the
    // picture is read from dibIn.
    const int rc = RenderTrailFrames(Args(w, width, height), nullptr, time, time);
    if (result != nullptr) *result = rc;
    // The rows are copied out before the working buffers are freed at the end of this function.
    return RowsOf(w.buffers.dibIn);
  }
};

TEST_F(TrailRenderTest, EqualsTheComposedFrameWithoutTrailingEffects) {
  struct Case {
    const char* what;
    std::int32_t time;
  };
  Make("VVXV");
  StillClip(1, 0, 1000, Still("low.bmp", PatternDib(8, 4, 3)));
  FilterNode* half = Effect(1500);
  half->paramList->shortValues[0] = 1;
  half->paramList->shortValues[4] = 25;
  StillClip(2, 0, 1000, Still("top.bmp", PatternDib(8, 4, 40)))->filterList = half;
  StillClip(2, 1000, 2000, Still("inverted.bmp", PatternDib(8, 4, 9)))->filterList = Effect(1207);
  StillClip(2, 2000, 3000, Still("a.bmp", PatternDib(8, 4, 20)));
  StillClip(4, 2000, 3000, Still("b.bmp", PatternDib(8, 4, 90)));
  // The dissolve joins tracks 2 and 4 over 2000 to 3000, so the case at 2400 falls 40 % into it,
  // where both sources contribute.
  Transition(3, 2000, 3000, 2, 4, 72);
  for (const Case& c : {Case{"a masked layer over a plain one", 500}, Case{"an effect without a mask", 1500},
                        Case{"a dissolve", 2400}, Case{"nothing", 5000}}) {
    // Starts at a failing value, so the check for 0 below proves that the render reported success.
    int rc = -1;
    EXPECT_EQ(TrailRender(c.time, 8, 4, &rc), Render(c.time, 8, 4)) << c.what;
    EXPECT_EQ(rc, 0) << c.what;
  }
}

TEST_F(TrailRenderTest, SourcesThatGiveNoPicture) {
  Make("VVXV");
  const std::vector<BYTE> low = PatternDib(6, 4, 3);
  StillClip(1, 0, 1000, Still("low.bmp", low));
  StillClip(2, 0, 1000, dir.file("missing.bmp"))->filterList = Effect(1207);
  EXPECT_EQ(TrailRender(100, 6, 4), RowsOf(low)) << "an unreadable layer is skipped";

  // No file of this name is created in the test; the name alone has to give black, and it must
  // replace the picture of track 1 from the earlier range.
  StillClip(1, 1000, 2000, dir.file("~brlblnk.bmp"));
  const std::vector<BYTE> black = RowsOf(SolidDib(6, 4, 0));
  EXPECT_EQ(TrailRender(1500, 6, 4), black) << "the blank marker is black without a file";

  // A transition whose A cannot be read, and one whose slot no clip fills: black at 0 %.
  const std::vector<BYTE> b = PatternDib(6, 4, 70);
  StillClip(2, 2000, 3000, dir.file("missing.bmp"));
  StillClip(4, 2000, 3000, Still("b.bmp", b));
  Transition(3, 2000, 3000, 2, 4, 72)->filterList->paramList->extra->values[8] = 0;
  // Taken before both transition renders and compared after them: a source without a picture must
  // not be answered by starting a nested render.
  const long nested = NestedRenderCalls();
  EXPECT_EQ(TrailRender(2000, 6, 4), black);
  // Track 2 has no clip from 3000 to 4000, so source A is an empty slot here, while in the range
  // before it was a clip with a missing file.
  Transition(3, 3000, 4000, 2, 4, 72)->filterList->paramList->extra->values[8] = 0;
  StillClip(4, 3000, 4000, Still("b2.bmp", b));
  std::vector<std::string> made;
  SetTrailFileWatch([&](const std::string& f) { made.push_back(f); });
  EXPECT_EQ(TrailRender(3000, 6, 4), black);
  EXPECT_EQ(NestedRenderCalls(), nested);
  EXPECT_TRUE(std::none_of(made.begin(), made.end(),
                           [](const std::string& f) { return f.find("~cltmp") != std::string::npos; }));
}

TEST_F(TrailRenderTest, NoLayerWritesBlackIntoTheResultFile) {
  Make("V");
  WorkBuffers w(5, 3, 0);
  // A 5 pixel row takes 15 bytes, padded to 16, and three rows make 48. Filling them with 0xEE
  // ensures that zeros in the result file were written by the render and were not there already.
  std::memset(w.buffers.dibIn + 40, 0xEE, 48);
  const std::string result = dir.file("frame.tmp");
  TrailRenderArgs a = Args(w, 5, 3);
  EXPECT_EQ(RenderTrailFrames(a, result.c_str(), 0, 0), -1) << "the result file must exist";
  { std::FILE* f = std::fopen(result.c_str(), "wb"); std::fclose(f); }
  ASSERT_EQ(RenderTrailFrames(a, result.c_str(), 0, 0), 0);
  std::vector<BYTE> file(40 + 48);
  std::FILE* f = std::fopen(result.c_str(), "rb");
  // Asks for one byte more than expected. Getting exactly 88 back shows that the file is no longer
  // than header and pixels.
  ASSERT_EQ(std::fread(file.data(), 1, file.size() + 1, f), file.size());
  std::fclose(f);
  EXPECT_EQ(std::vector<BYTE>(file.begin(), file.begin() + 40), std::vector<BYTE>(w.buffers.dibIn, w.buffers.dibIn + 40));
  EXPECT_TRUE(std::all_of(file.begin() + 40, file.end(), [](BYTE v) { return v == 0; }));
}

TEST_F(TrailRenderTest, IntermediateMovieFileNamesAndDepth) {
  Make("V");
  const std::vector<BYTE> inner = PatternDib(6, 4, 12);
  StillClip(1, 5000, 6000, Still("inner.bmp", inner));
  // The movie on track 1 plays the range 5000 to 6000 of the same timeline, so rendering time 300
  // needs a nested render that finds the still placed there.
  MovieClip(1, 0, 1000, 5000, 6000);
  std::vector<std::string> made;
  SetTrailFileWatch([&](const std::string& f) { made.push_back(std::filesystem::path(f).filename().string()); });
  EXPECT_EQ(TrailRender(300, 6, 4), RowsOf(inner));
  // The last digit of the ~ctmp names is the nesting depth: ~ctmp10 belongs to the outer render
  // and ~ctmp11 to the nested one. The order is that of creation, so the outer file comes first.
  EXPECT_EQ(made, (std::vector<std::string>{"~ctmp10.tmp", "~cltmp20.tmp", "~ctmp11.tmp"}));
  EXPECT_EQ(TrailFileCounter(), 1);

  // A transition over the movie also writes source A: ~ctmp00 outside, ~ctmp01 inside.
  FreeEventList(&list);
  Make("VXV");
  StillClip(1, 5000, 6000, Still("inner.bmp", inner));
  StillClip(3, 5000, 6000, Still("b.bmp", PatternDib(6, 4, 2)));
  Transition(2, 5000, 6000, 1, 3, 72);
  MovieClip(1, 0, 1000, 5000, 6000);
  StillClip(3, 0, 1000, Still("b0.bmp", PatternDib(6, 4, 4)));
  Transition(2, 0, 1000, 1, 3, 72);
  // The watch is still installed and keeps appending, so the names of the first render have to go.
  made.clear();
  int rc = -1;
  TrailRender(300, 6, 4, &rc);
  EXPECT_EQ(rc, 0);
  // Both files of the inner render, ~ctmp11 and ~ctmp01, come before the outer ~ctmp00, because
  // the movie is finished before the outer transition writes its source A.
  EXPECT_EQ(made, (std::vector<std::string>{"~ctmp10.tmp", "~cltmp20.tmp", "~ctmp11.tmp", "~ctmp01.tmp",
                                            "~ctmp00.tmp"}));
}

TEST_F(TrailRenderTest, RangesThatPlayEachOtherStopAtTheDepthLimit) {
  Make("V");
  // Each movie plays the range that holds the other, so following them would never end. The depth
  // limit has to break the cycle, and doing so counts as a black frame and not as an error.
  MovieClip(1, 0, 1000, 2000, 3000, "one");
  MovieClip(1, 2000, 3000, 0, 1000, "two");
  int rc = -1;
  const std::vector<BYTE> rows = TrailRender(0, 4, 2, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](BYTE b) { return b == 0; }));
  // The counter rises with each nested level and is not lowered afterwards, so it shows how deep
  // the render went.
  EXPECT_EQ(TrailFileCounter(), 32);
}

TEST_F(TrailRenderTest, AnEngineStopFailsTheFrame) {
  Make("VV");
  StillClip(1, 0, 1000, Still("low.bmp", PatternDib(4, 4, 3)));
  StillClip(2, 0, 1000, Still("top.bmp", PatternDib(4, 4, 5)))->filterList = Effect(1207);
  SetTrailEngineCalls(StoppingEffect, nullptr);
  g_effectCalls = 0;
  g_stopAt = 0;
  // Starts at the success value, so that -1 can only come from the render.
  int rc = 0;
  TrailRender(0, 4, 4, &rc);
  EXPECT_EQ(rc, -1);
}

// The expected columns fit x * (from - 1) / (to - 1), rounded, which keeps both edges: 4 to 2
// picks 0 and 3, and 2 to 4 gives 0, 0.33, 0.67 and 1, so 0, 0, 1, 1. A destination one pixel wide
// or a source without rows gives 0 and changes nothing.
TEST(StretchDibNearestTest, PicksPixels) {
  struct Case {
    int from;
    int to;
    int fromHeight;
    std::vector<int> picked;  // source column of each destination pixel; empty: nothing done
  };
  for (const Case& c : {Case{4, 2, 1, {0, 3}}, Case{2, 4, 1, {0, 0, 1, 1}}, Case{3, 3, 1, {0, 1, 2}},
                        Case{4, 1, 1, {}}, Case{4, 2, 0, {}}}) {
    // Room for at least one row is allocated even for height 0, since the loop below writes
    // pixels; the header gets the case's real height afterwards.
    std::vector<BYTE> source = Dib(c.from, std::max(c.fromHeight, 1));
    for (int x = 0; x < c.from; ++x) std::memset(PixelOf(source, x, 0), 10 + x, 3);
    reinterpret_cast<BITMAPINFOHEADER*>(source.data())->biHeight = c.fromHeight;
    std::vector<BYTE> destination = Dib(c.to, 1);
    // A value no source column holds, so an untouched destination can be told from a written one.
    std::fill(destination.begin() + 40, destination.end(), 0xEE);
    const int rc = StretchDibNearest(destination.data(), source.data());
    EXPECT_EQ(rc, c.picked.empty() ? 0 : 1) << c.from << "->" << c.to;
    for (int x = 0; x < c.to; ++x) {
      const int expected = c.picked.empty() ? 0xEE : 10 + c.picked[x];
      EXPECT_EQ(PixelOf(destination, x, 0)[0], expected) << c.from << "->" << c.to << " at " << x;
    }
  }
}

TEST_F(TrailRenderTest, ResizeDibIntoGivesTheResamplersPixels) {
  Make("V");
  BYTE* source = NewDib24(12, 10);
  const std::vector<BYTE> pattern = PatternDib(12, 10, 7);
  std::memcpy(source, pattern.data(), pattern.size());
  BYTE* destination = NewDib24(5, 4);
  BYTE* expected = ResizeDIB(source, 5, 4);
  // The call takes no size, so the target size of 5 x 4 comes from the destination's own header.
  // The pixels must equal those of the resampler that allocates its result.
  ASSERT_EQ(ResizeDibInto(destination, source), 1);
  EXPECT_EQ(RowsOf(destination), RowsOf(expected));
  FreePicture(source);
  FreePicture(destination);
  FreePicture(expected);
}

// The trailing step on small masks, the trail files made for the size.
class TrailStepTest : public TrailRenderTest {
 protected:
  // Decay 100 leaves a trail's mask unchanged between steps, so compositing can be tested with
  // exact numbers and no fading mixed in.
  void SetUp() override {
    TrailRenderTest::SetUp();
    Make("V");
    layer.effects = TrailingEffect(1, 100);
  }
  // The fixture owns the effect list, including one that a test has put in place of the first.
  void TearDown() override {
    FreeFilterList(layer.effects);
    layer.effects = nullptr;
    TrailRenderTest::TearDown();
  }
  // Fills the layer picture and its 24-bit mask of the work buffers with one value each.
  static void Layer(const TrailBuffers& b, int width, int height, BYTE value, BYTE coverage) {
    const std::size_t bytes = Dib24Bytes(width, height) - 40;
    // Headers are written on every call because the trailing step turns alphaOut into an 8-bit
    // mask; the next step needs a 24-bit one again.
    WriteDib24Header(b.dibOut, width, height);
    WriteDib24Header(b.alphaOut, width, height);
    std::memset(b.dibOut + 40, value, bytes);
    std::memset(b.alphaOut + 40, coverage, bytes);
  }
  // Mask rows are one byte a pixel, padded to a multiple of four: at width 6 a row takes 8 bytes,
  // so pixel 1 of row 1 lies 9 bytes after the header.
  static BYTE MaskValue(const BYTE* mask8, int x, int y, int width) {
    return mask8[kMaskHeaderBytes + static_cast<std::size_t>(y) * ((width + 3) / 4 * 4) + x];
  }
  RenderLayer layer;
};

TEST_F(TrailStepTest, OverCompositingOfLayerAndTrail) {
  struct Case {
    BYTE layerMask;
    BYTE trailMask;
    BYTE combined;
    int weight;
  };
  // The combined mask is a + b - a * b / 128, and the layer's weight is its share of that. For 64
  // and 64 this is 64 + 64 - 32 = 96 and 64 * 128 / 96 = 85, giving a pixel of (85 * 200 + 43 *
  // 20) >> 7 = 139. With both masks 0 there is nothing to divide by, and weight 128 keeps the
  // layer's own 200.
  for (const Case& c : {Case{64, 64, 96, 85}, Case{128, 64, 128, 128}, Case{0, 0, 0, 128}}) {
    WorkBuffers w(4, 2, 0);
    // Made again for each case, so that no trail of the case before takes part.
    ASSERT_EQ(CreateTrailFiles(4, 2), 0);
    // A first step with full coverage and value 20 leaves a trail of 20; then the trail's mask is
    // set to the case's value through a second step at that coverage over an empty trail.
    Layer(w.buffers, 4, 2, 20, c.trailMask);
    ASSERT_EQ(TrailLayerStep(w.buffers.dibOut, w.buffers.alphaOut, w.buffers.alphaIn, w.buffers.dibIn, 1, &layer), 1);
    ASSERT_EQ(MaskValue(w.buffers.alphaOut, 0, 0, 4), c.trailMask);
    Layer(w.buffers, 4, 2, 200, c.layerMask);
    ASSERT_EQ(TrailLayerStep(w.buffers.dibOut, w.buffers.alphaOut, w.buffers.alphaIn, w.buffers.dibIn, 1, &layer), 1);
    EXPECT_EQ(MaskValue(w.buffers.alphaOut, 3, 1, 4), c.combined);
    const int trailValue = 20;
    EXPECT_EQ(w.buffers.dibOut[40], (c.weight * 200 + (128 - c.weight) * trailValue) >> 7)
        << int(c.layerMask) << "/" << int(c.trailMask);
    EXPECT_EQ(reinterpret_cast<BITMAPINFOHEADER*>(w.buffers.alphaIn)->biBitCount, 24) << "scratch re-headed";
  }
}

TEST_F(TrailStepTest, NoTrailLeavesPictureAndMaskAlone) {
  WorkBuffers w(4, 2, 0);
  Layer(w.buffers, 4, 2, 200, 64);
  const std::vector<BYTE> picture(w.buffers.dibOut, w.buffers.dibOut + Dib24Bytes(4, 2));
  const std::vector<BYTE> mask(w.buffers.alphaOut, w.buffers.alphaOut + Dib24Bytes(4, 2));
  // This has to come before any CreateTrailFiles call, or the case of missing files would not be
  // tested.
  EXPECT_EQ(TrailLayerStep(w.buffers.dibOut, w.buffers.alphaOut, w.buffers.alphaIn, w.buffers.dibIn, 1, &layer), 0)
      << "the trail files are missing";
  ASSERT_EQ(CreateTrailFiles(8, 2), 0);
  EXPECT_EQ(TrailLayerStep(w.buffers.dibOut, w.buffers.alphaOut, w.buffers.alphaIn, w.buffers.dibIn, 1, &layer), 0)
      << "the trail files are of another size";
  RenderLayer plain;
  ASSERT_EQ(CreateTrailFiles(4, 2), 0);
  // The files fit now, so the 0 comes from the layer having no trailing effect.
  EXPECT_EQ(TrailLayerStep(w.buffers.dibOut, w.buffers.alphaOut, w.buffers.alphaIn, w.buffers.dibIn, 1, &plain), 0);
  EXPECT_EQ(std::vector<BYTE>(w.buffers.dibOut, w.buffers.dibOut + picture.size()), picture);
  // The copies include the headers, so this also shows that the mask was not turned into its 8-bit
  // form.
  EXPECT_EQ(std::vector<BYTE>(w.buffers.alphaOut, w.buffers.alphaOut + mask.size()), mask);
}

// A white 2 x 2 square moving right by two pixels a frame, plain fade at decay 10, at the output
// size and at twice it (the trail files are made for the working size).
TEST_F(TrailStepTest, MovingSquareLeavesAFadingTrail) {
  FreeFilterList(layer.effects);
  layer.effects = TrailingEffect(1, 10);
  for (int scale : {1, 2}) {
    const int width = 6 * scale;
    const int height = 2 * scale;
    WorkBuffers w(width, height, 0);
    ASSERT_EQ(CreateTrailFiles(width, height), 0);
    for (int frame = 0; frame < 3; ++frame) {
      // Everything outside the square has coverage 0, so there the result comes from the trail
      // alone.
      Layer(w.buffers, width, height, 0, 0);
      for (int y = 0; y < height; ++y) {
        // Frame 0 covers columns 0 and 1, frame 1 columns 2 and 3, frame 2 columns 4 and 5, each
        // times the scale, so the squares never overlap.
        for (int x = 2 * frame * scale; x < (2 * frame + 2) * scale; ++x) {
          BYTE* p = w.buffers.dibOut + 40 + y * DibRowBytes(width, 24) + 3 * x;
          std::memset(p, 255, 3);
          std::memset(w.buffers.alphaOut + 40 + y * DibRowBytes(width, 24) + 3 * x, 128, 3);
        }
      }
      ASSERT_EQ(TrailLayerStep(w.buffers.dibOut, w.buffers.alphaOut, w.buffers.alphaIn, w.buffers.dibIn, 1, &layer),
                1);
    }
    // Decay 10 halves the mask at each step: the first square has faded twice, 128 to 64 to 32,
    // the second once to 64, and the last is new at 128.
    const BYTE expected[6] = {32, 32, 64, 64, 128, 128};
    for (int x = 0; x < width; ++x) {
      EXPECT_EQ(MaskValue(w.buffers.alphaOut, x, height - 1, width), expected[x / scale]) << scale << " at " << x;
      // Fading lowers only the mask. The colour stays 255 along the trail, since the black layer
      // has no weight where its coverage is 0.
      EXPECT_EQ(w.buffers.dibOut[40 + 3 * x], 255) << scale << " at " << x;
    }
  }
}

TEST(FadeTrailBufferTest, DecayTable) {
  struct Case {
    std::int16_t decay;
    BYTE from;
    int to;  // -1: at most 128
  };
  // Decay 100 keeps the mask, 10 halves it, and 1 or a negative value clears it. For a huge decay
  // the exact result is left open and only the upper bound of 128 is checked, from a full and from
  // a small start value.
  for (const Case& c : {Case{100, 77, 77}, Case{10, 128, 64}, Case{1, 128, 0}, Case{-5, 100, 0},
                        Case{20000, 128, -1}, Case{20000, 3, -1}}) {
    std::vector<BYTE> picture = Dib(4, 1);
    std::vector<BYTE> mask = Dib(4, 1, 8);
    // The pixels of an 8-bit picture start after the 40-byte header and 256 palette entries of 4
    // bytes, at 1064.
    std::fill(mask.begin() + 1064, mask.end(), c.from);
    const std::int16_t amount = 0;
    FadeTrailBuffer(picture.data(), mask.data(), 1, c.decay, &amount);
    if (c.to >= 0) {
      EXPECT_EQ(mask[1064], c.to) << c.decay;
    } else {
      EXPECT_LE(mask[1064], 128) << c.decay;
    }
  }
}

}  // namespace
