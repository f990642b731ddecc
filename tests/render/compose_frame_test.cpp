/*
 * Composes single frames from small hand-built timelines and checks the pixels, the return codes,
 * the log and the number of nested renders. A test lays out tracks with Make, puts clips, movies
 * or transitions on them, and then calls Render or fills a RenderRequest for ComposeFrame.
 * Expected pixels come from generated patterns, worked-out blends, another render of the same
 * material or an outside decoder. Tests that depend on state kept between frames turn on the cache
 * with UseCache before rendering.
 */
#include "render/compose_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/flic_reader.h"
#include "platform/maker/fx/effects.h"
#include "platform/maker/fx/transitions.h"
#include "render/source_frames.h"
#include "tests/imaging/flic_fixture.h"
#include "tests/platform/vfw/vfw_fixtures.h"
#include "tests/render/compose_test_support.h"
#include "tests/render/peer_frames.h"
#include "tests/support/scripted_messages.h"

using namespace rendertest;

namespace {

// The plug-in hook of the effect engine stands in for a filter the tests can watch.
int g_pluginWidth = 0;
int g_pluginHeight = 0;
int g_pluginResult = 0;
int WatchingPlugin(const FilterNode&, const EffectPicture& input, const EffectPicture& output, const EffectPicture*,
                   float) {
  g_pluginWidth = input.width;
  g_pluginHeight = input.height;
  // Copied row by row, 3 bytes for each pixel, so the row padding is left alone and the two
  // pictures may have different row lengths.
  for (int y = 0; y < input.height; ++y) std::memcpy(output.Row(y), input.Row(y), 3 * input.width);
  return g_pluginResult;
}

class ComposeFrameTest : public ComposeTest {
 protected:
  void SetUp() override {
    ComposeTest::SetUp();
    SetEffectPluginHook(WatchingPlugin);
    // These are globals and outlive a test, so a stop result set by one test would otherwise reach
    // the next.
    g_pluginWidth = g_pluginHeight = g_pluginResult = 0;
  }
  void TearDown() override {
    SetEffectPluginHook(nullptr);
    ComposeTest::TearDown();
  }
};

TEST(DibRoutinesTest, RowBytesAndHeaders) {
  // Five pixels of 3 bytes are 15 bytes, rounded up to the next multiple of 4. At 8 bits the width
  // comes back unrounded, and the depth of 16 is refused with -1.
  EXPECT_EQ(DibRowBytes(5, 24), 16);
  EXPECT_EQ(DibRowBytes(5, 8), 5);
  EXPECT_EQ(DibRowBytes(5, 16), -1);
  BITMAPINFOHEADER t;
  t.biSize = 40;
  t.biBitCount = 24;
  t.biPlanes = 1;
  // A colour count in the template must not be carried over: the written header has to say 0.
  t.biClrUsed = 9;
  BYTE dib[40] = {};
  ASSERT_EQ(WriteDibHeader(5, 3, &t, dib), 0);
  BITMAPINFOHEADER h;
  std::memcpy(&h, dib, sizeof h);
  EXPECT_EQ(h.biWidth, 5);
  EXPECT_EQ(h.biHeight, 3);
  // Three rows of 16 bytes, padding included.
  EXPECT_EQ(h.biSizeImage, 48u);
  EXPECT_EQ(h.biClrUsed, 0u);
  EXPECT_EQ(WriteDibHeader(5, 3, nullptr, dib), -1);
  EXPECT_EQ(WriteDibHeader(5, 3, &t, nullptr), -1);
}

TEST_F(ComposeFrameTest, NothingActiveGivesBlack) {
  Make("V");
  // Starts at a value no render is expected to return, so the 0 below shows that the result was
  // really written.
  int rc = -9;
  const std::vector<BYTE> rows = Render(5000, 7, 3, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](BYTE b) { return b == 0; }));
  PlayEntry entry;
  // A stale name, to show that a display-only request with nothing active clears the entry instead
  // of leaving it as it was.
  entry.name = "old";
  RenderRequest r = Request(5000, 7, 3, kComposeDisplayOnly);
  r.playEntry = &entry;
  EXPECT_EQ(ComposeFrame(r), 0);
  EXPECT_EQ(outcome, kOutcomeNothing);
  EXPECT_TRUE(entry.name.empty());
  EXPECT_EQ(entry.flag, 1);
  EXPECT_EQ(entry.frame, 0);
}

TEST_F(ComposeFrameTest, PlainUpperVideoHidesTheLowerOne) {
  Make("VV");
  StillClip(1, 0, 1000, dir.file("never-read.bmp"));  // no such file: reading it would log
  const std::vector<BYTE> picture = PatternDib(6, 4, 1);
  StillClip(2, 0, 1000, Still("top.bmp", picture));
  EXPECT_EQ(Render(100, 6, 4), RowsOf(picture));
  EXPECT_TRUE(LoggedLines().empty());
}

TEST_F(ComposeFrameTest, EffectsWithoutAMaskReplaceTheFrame) {
  Make("VV");
  StillClip(1, 0, 1000, Still("low.bmp", SolidDib(5, 3, 90)));
  std::vector<BYTE> picture = PatternDib(5, 3, 4);
  StillClip(2, 0, 1000, Still("top.bmp", picture))->filterList = Effect(1207);
  // The pixels begin after the 40-byte header. This inverts the padding too, which the renderer
  // need not do, so only 15 of the 16 bytes in each row are compared.
  for (std::size_t i = 40; i < picture.size(); ++i) picture[i] = static_cast<BYTE>(255 - picture[i]);
  std::vector<BYTE> rows = Render(100, 5, 3);
  // Padding aside, the inverted picture.
  for (int y = 0; y < 3; ++y) {
    EXPECT_TRUE(std::equal(rows.begin() + y * 16, rows.begin() + y * 16 + 15, picture.begin() + 40 + y * 16));
  }
}

namespace {

// The transparency effect at half strength.
FilterNode* HalfTransparency() {
  FilterNode* half = Effect(1500);
  // The strength is the percentage in shortValues[4]; at 50 both sides of the blend get the same
  // weight.
  half->paramList->shortValues[0] = 1;
  half->paramList->shortValues[4] = 50;
  half->paramList->shortValues[7] = 0;
  return half;
}

}  // namespace

TEST_F(ComposeFrameTest, HalfTransparencyBlendsExactly) {
  Make("VV");
  StillClip(1, 0, 1000, Still("white.bmp", SolidDib(4, 4, 255)));
  StillClip(2, 0, 1000, Still("black.bmp", SolidDib(4, 4, 0)))->filterList = HalfTransparency();
  const std::vector<BYTE> rows = Render(100, 4, 4);
  // 50 % becomes a weight of 64 out of 128 for each side: 64 * 255 is 16320, and shifted right by
  // 7 that gives 127, rounded down. The 48 bytes are 4 rows of 12, which need no padding.
  for (int i = 0; i < 48; ++i) ASSERT_EQ(rows[i], (64 * 0 + 64 * 255) >> 7) << i;
}

TEST_F(ComposeFrameTest, AHalfTransparentLayerAloneBlendsOverBlack) {
  Make("V");
  StillClip(1, 0, 1000, Still("white.bmp", SolidDib(4, 4, 255)))->filterList = HalfTransparency();
  // The frame handed in is white: what shows beside the layer is the cleared frame.
  const std::vector<BYTE> rows = Render(100, 4, 4);
  // Over black the result is 127; if the white of the old frame showed through, it would be 255.
  for (int i = 0; i < 48; ++i) ASSERT_EQ(rows[i], (64 * 255 + 64 * 0) >> 7) << i;
}

TEST_F(ComposeFrameTest, DoubleSizeRendersTwiceAsLargeAndReduces) {
  Make("V");
  auto* plugin = new FilterNode;
  plugin->id = kEffectPlugin;
  StillClip(1, 0, 1000, Still("grey.bmp", SolidDib(40, 30, 77)))->filterList = plugin;
  RenderRequest r = Request(0, 160, 120);
  r.doubleSize = 1;
  ASSERT_EQ(ComposeFrame(r), 0);
  // The plug-in has to see twice the requested 160 by 120, which shows that effects run at the
  // double size and the reduction comes after them.
  EXPECT_EQ(g_pluginWidth, 320);
  EXPECT_EQ(g_pluginHeight, 240);
  const std::vector<BYTE> rows = RowsOf(frame_);
  // A flat colour survives enlarging and reducing unchanged, so another value would mean that
  // something outside the picture was mixed in. Rows of 480 bytes have no padding to exclude.
  EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](BYTE b) { return b == 77; }));
}

TEST_F(ComposeFrameTest, StopFromTheEngineKeepsTheLayersBlendedSoFar) {
  Make("VV");
  const std::vector<BYTE> low = PatternDib(6, 2, 9);
  // Two inversions cancel out, as 255 - (255 - v) is v, so the lower layer goes through its
  // effects and still equals the source picture.
  StillClip(1, 0, 1000, Still("low.bmp", low))->filterList = Effect(1207, Effect(1207));
  auto* plugin = new FilterNode;
  plugin->id = kEffectPlugin;
  StillClip(2, 0, 1000, Still("top.bmp", SolidDib(6, 2, 1)))->filterList = plugin;
  g_pluginResult = kEffectStopped;
  int rc = 0;
  // The upper layer was being worked on when the stop came and is not blended in. The frame is
  // still filled with the lower layer, and only the return code tells of the stop.
  EXPECT_EQ(Render(0, 6, 2, &rc), RowsOf(low));
  EXPECT_EQ(rc, kComposeStopped);
}

TEST_F(ComposeFrameTest, BlankMarkerAndUnsupportedNames) {
  Make("VV");
  StillClip(1, 0, 1000, Still("low.bmp", SolidDib(4, 2, 200)))->filterList = Effect(1207);
  // This name stands for a black picture. The folder does not exist, yet nothing may be logged, so
  // no file is looked for.
  Clip(2, 0, 1000, "/nowhere/~brlblnk.bmp")->filterList = Effect(1207);  // black, then inverted
  std::vector<BYTE> rows = Render(0, 4, 2);
  EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](BYTE b) { return b == 255; }));
  EXPECT_TRUE(LoggedLines().empty());
  // The first timeline is released before Make builds the second one in the same list.
  FreeEventList(&list);
  Make("VV");
  StillClip(1, 0, 1000, Still("low.bmp", SolidDib(4, 2, 200)));
  Clip(2, 0, 1000, dir.file("notes.txt").c_str())->filterList = Effect(1207);
  rows = Render(0, 4, 2);
  EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](BYTE b) { return b == 200; })) << "the layer is left out";
  ASSERT_EQ(LoggedLines().size(), 1u);
  EXPECT_EQ(LoggedLines()[0], "logged in GetDIB(), File format NOT supported");
}

TEST_F(ComposeFrameTest, FlicFramesArePromoted) {
  Make("V");
  flicfix::FileSpec spec;
  spec.width = 6;
  spec.height = 3;
  flicfix::ColorPacket colours;
  colours.entries = {{10, 20, 30}, {200, 100, 50}};
  flicfix::Picture pic(6, 3, 1);
  // One pixel of colour 0 in a picture filled with colour 1 marks the top left corner, so a frame
  // turned upside down would be noticed.
  pic.at(0, 0) = 0;
  const std::string path = dir.write(
      "anim.flc", flicfix::AsString(flicfix::FlicFile(
                      spec, {flicfix::Frame({flicfix::ColorChunk(kFlicColor256, {colours}), flicfix::ByteRunChunk(pic)})})));
  TimelineEvent* clip = Clip(1, 0, 1000, path.c_str());
  SetAviHeader(clip, 10, 1, 1, 6, 3);
  UseCache();
  const std::vector<BYTE> rows = Render(0, 6, 3);
  // The first line shown is the last row in memory.
  const BYTE* topLeft = rows.data() + 2 * 20;
  // The palette holds red, green, blue and the frame blue, green, red, so {10, 20, 30} reads 30,
  // 20, 10. The first bytes in memory belong to the bottom row, which has colour 1, {200, 100,
  // 50}. A row is 18 bytes padded to 20.
  EXPECT_EQ(topLeft[0], 30);
  EXPECT_EQ(topLeft[1], 20);
  EXPECT_EQ(topLeft[2], 10);
  EXPECT_EQ(rows[0], 50);
  EXPECT_EQ(rows[2], 200);
}

TEST_F(ComposeFrameTest, UncompressedAviAtTheOutputSizeEqualsTheDecoder) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg is not installed";
  Make("V");
  vfwtest::MovieSpec spec;
  spec.width = 30;
  spec.height = 10;
  spec.frames = 4;
  const std::string path = dir.file("plain.avi");
  // An empty string means the movie was written; otherwise the text shows up in the failure.
  ASSERT_EQ(vfwtest::WriteMovie(path, spec), "");
  TimelineEvent* clip = Clip(1, 0, 4000, path.c_str());
  SetAviHeader(clip, 1, 1, 4, 30, 10);
  clip->playOut = 4000;
  UseCache();
  for (int k = 0; k < 4; ++k) {
    // At one frame a second, 100 ms past the full second lies well inside frame k and not on the
    // edge between two frames.
    Render(1000 * k + 100, 30, 10);
    EXPECT_EQ(MaxDifference(frame_, FfmpegFrame(path, k), 30, 10), 0) << "frame " << k;
  }
}

TEST_F(ComposeFrameTest, StillsAndSequenceFramesAtTheirOwnSize) {
  Make("VV");
  const std::vector<BYTE> frames[3] = {PatternDib(7, 5, 1), PatternDib(7, 5, 2), PatternDib(7, 5, 3)};
  for (int k = 0; k < 3; ++k) Still("seq000" + std::to_string(k) + ".bmp", frames[k]);
  // The clip names only the first file; the frames after it are found by counting up the number in
  // the name.
  TimelineEvent* seq = Clip(1, 0, 3000, dir.file("seq0000.bmp").c_str());
  seq->mediaType = kMediaImageSequence;
  SetSequenceHeader(seq, 1, 3, 7, 5);
  seq->playOut = 3000;
  for (int k = 0; k < 3; ++k) EXPECT_EQ(Render(1000 * k, 7, 5), RowsOf(frames[k])) << "frame " << k;
  const std::vector<BYTE> still = PatternDib(7, 5, 8);
  StillClip(2, 5000, 6000, Still("still.bmp", still));
  // The sequence above runs without the cache. From here the render at 5000 can fill it and the
  // one at 5066 can use it.
  UseCache();
  EXPECT_EQ(Render(5000, 7, 5), RowsOf(still));
  EXPECT_EQ(Render(5066, 7, 5), RowsOf(still)) << "from the cached image";
}

TEST_F(ComposeFrameTest, IntermediateMovieEqualsTheRenderOfItsRange) {
  Make("VV");
  StillClip(1, 5000, 6000, Still("low.bmp", PatternDib(6, 4, 3)));
  FilterNode* half = Effect(1500);
  half->paramList->shortValues[0] = 1;
  half->paramList->shortValues[4] = 25;
  StillClip(2, 5000, 6000, Still("top.bmp", PatternDib(6, 4, 40)))->filterList = half;
  // Between 0 and 1000 this event plays the timeline's own range from 5000 to 6000, so time 300
  // has to show what 5300 shows.
  MovieClip(1, 0, 1000, 5000, 6000);
  UseCache();
  const std::vector<BYTE> direct = Render(5300, 6, 4);
  const long before = NestedRenderCalls();
  EXPECT_EQ(Render(300, 6, 4), direct);
  // Exactly one more: the frame comes from a single nested render, not from a copy of the direct
  // one.
  EXPECT_EQ(NestedRenderCalls(), before + 1);
}

TEST_F(ComposeFrameTest, RangesThatPlayEachOtherEndAtTheDepthLimit) {
  Make("V");
  MovieClip(1, 0, 1000, 2000, 3000, "one");
  // Each range plays the other, so the nesting would never end by itself. It is cut off at 32
  // nested renders, and the frame is then black with a result of 0.
  MovieClip(1, 2000, 3000, 0, 1000, "two");
  const long before = NestedRenderCalls();
  int rc = -1;
  const std::vector<BYTE> rows = Render(0, 4, 2, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(NestedRenderCalls() - before, 32);
  EXPECT_TRUE(std::all_of(rows.begin(), rows.end(), [](BYTE b) { return b == 0; }));
  // One line in total: the failure is logged where the nesting is cut off and not again at each
  // level on the way back.
  EXPECT_EQ(std::count(LoggedLines().begin(), LoggedLines().end(),
                       std::string("logged in GetDIB(), recursive call NOT successful")),
            1);
}

class TransitionComposeTest : public ComposeFrameTest {
 protected:
  void SetUp() override {
    ComposeFrameTest::SetUp();
    // Track 1 is side A, track 2 holds the transition and track 3 is side B.
    Make("VXV");
  }
  std::vector<BYTE> a_ = PatternDib(6, 4, 5);
  std::vector<BYTE> b_ = PatternDib(6, 4, 70);
};

TEST_F(TransitionComposeTest, WithoutARecordShowsA) {
  StillClip(1, 0, 1000, Still("a.bmp", a_));
  StillClip(3, 0, 1000, Still("b.bmp", b_));
  TimelineEvent* x = Transition(2, 0, 1000, 1, 3);
  FreeFilterList(x->filterList);
  // Set to null because the event is still in the list and its filter list would otherwise be
  // freed a second time.
  x->filterList = nullptr;
  EXPECT_EQ(Render(500, 6, 4), RowsOf(a_));
}

TEST_F(TransitionComposeTest, UnfilledSlotIsBlackWithoutANestedRender) {
  StillClip(1, 0, 1000, Still("a.bmp", a_));
  Transition(2, 0, 1000, 1, 3, 999);
  const long before = NestedRenderCalls();
  int rc = -1;
  Render(0, 6, 4, &rc);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(NestedRenderCalls(), before);
  // Kept as a copy, since the next render overwrites frame_.
  std::vector<BYTE> fromBlack = RowsOf(frame_);
  // The same transition with a black picture on the other side.
  StillClip(3, 0, 1000, Still("black.bmp", SolidDib(6, 4, 0)));
  EXPECT_EQ(Render(0, 6, 4), fromBlack);
}

TEST_F(TransitionComposeTest, OneMissingFileStillShowsTheOther) {
  // The file of side A does not exist; the transition has to run with the side that could be read
  // instead of dropping the frame.
  StillClip(1, 0, 1000, dir.file("missing.bmp"));
  StillClip(3, 0, 1000, Still("b.bmp", b_));
  TimelineEvent* x = Transition(2, 0, 1000, 1, 3, 72);
  x->filterList->paramList->extra->values[8] = 100;  // at 100 % all of B shows
  const std::vector<BYTE> rows = Render(500, 6, 4);
  EXPECT_EQ(rows, RowsOf(b_));
}

// A 999 transition runs the nodes after it inside the engine; the renderer does not run them again.
TEST_F(TransitionComposeTest, The999TransitionNeverRunsTheRestOfItsList) {
  StillClip(1, 0, 1000, Still("a.bmp", a_));
  StillClip(3, 0, 1000, Still("b.bmp", b_));
  Transition(2, 0, 1000, 1, 3, 999)->filterList->next = Effect(1207);
  const std::vector<BYTE> rows = Render(500, 6, 4);
  // Fetches the same layers the renderer works from, so the direct engine call below gets the same
  // percentages, clip time and rate. The layer after the head is the transition.
  RenderLayer* head = GetActiveClips(500, 500, list, 0, 0, 6, 4);
  const RenderLayer* x = head->next;
  std::vector<BYTE> a = a_;
  std::vector<BYTE> b = b_;
  std::vector<BYTE> out = Dib(6, 4);
  // The chain passed here includes the 1207 node, so the engine handles it once. If the renderer
  // applied it again, its rows would come out inverted against this picture.
  WIPEFXSHELL(0, 999, x->transitionPercent, a.data(), b.data(), out.data(), nullptr, nullptr, x->effects,
              x->positionPercent, x->clipTime, static_cast<short>(x->fps), nullptr);
  // The transition layer is part of this list, so it must not be used after this call.
  FreeActiveClips(head);
  EXPECT_EQ(rows, RowsOf(out));
}

TEST_F(ComposeFrameTest, LongAviGivesItsLastFrames) {
  Make("V");
  const std::string path = dir.file("long.avi");
  vfwtest::MovieSpec spec;
  spec.width = 4;
  spec.height = 4;
  // More frames than 16 bits can count: frame 69999 would wrap to 4463 if its number passed
  // through an unsigned 16-bit value. At 1000 frames a second each frame lasts 1 ms, so time 69999
  // is the last frame.
  spec.frames = 70000;
  spec.rate = 1000;
  ASSERT_EQ(vfwtest::WriteMovie(path, spec), "");
  TimelineEvent* clip = Clip(1, 0, 70000, path.c_str());
  SetAviHeader(clip, 1000, 1, 70000, 4, 4);
  clip->playOut = 70000;
  UseCache();
  Render(69999, 4, 4);
  const std::vector<BYTE> expected = vfwtest::MakeFrame24(4, 4, 69999);
  EXPECT_EQ(RowsOf(frame_), RowsOf(expected));
}

}  // namespace

namespace {

// A trailing effect on an intermediate movie rendered at double size: the nested render resyncs
// the track at the working size, the trail follows the reduced layer.
TEST_F(ComposeFrameTest, DoubleSizeTrailOverANestedMovieStaysInsideItsBuffers) {
  Make("VVVV");
  StillClip(1, 5000, 6000, Still("inner.bmp", PatternDib(16, 12, 2)));
  TimelineEvent* movie = MovieClip(4, 0, 1000, 5000, 6000);
  FilterNode* half = Effect(1500, Effect(kEffectTrailing));
  half->paramList->shortValues[4] = 50;
  half->next->paramList->shortValues[9] = 1;
  half->next->paramList->shortValues[2] = 10;
  movie->filterList = half;
  UseCache();
  // Three frames in time order with the cache on, because a trail is built from the frames before
  // it.
  for (std::int32_t t : {0, 66, 133}) {
    RenderRequest r = Request(t, 16, 12);
    r.doubleSize = 1;
    ASSERT_EQ(ComposeFrame(r), 0);
  }
  SourceFileNode* node = FindSourceNode(cache, 4);
  ASSERT_NE(node->trailImage, nullptr);
  // The trail has the output size of 16 by 12 and not the doubled 32 by 24, so it must only be
  // used with the layer after the reduction.
  EXPECT_EQ(DibWidth(node->trailImage), 16);
  EXPECT_EQ(DibHeight(node->trailMask), 12);
}

}  // namespace

namespace {

// In 8-bit output a change of source makes the next frame a key frame.
TEST_F(ComposeFrameTest, EightBitOutputForcesAKeyFrameOnANewSource) {
  Make("V");
  StillClip(1, 0, 1000, Still("one.bmp", PatternDib(4, 2, 1)));
  StillClip(1, 1000, 2000, Still("two.bmp", PatternDib(4, 2, 2)));
  DirectCopyState& s = CopyState();
  s.CompileOutputBits = 8;
  const std::int32_t times[] = {0, 66, 1000, 1066};
  // The first frame and the first one from the second still ask for a key frame; the frames 66 ms
  // later come from the same source and do not.
  const std::int16_t keys[] = {1, 0, 1, 0};
  for (int i = 0; i < 4; ++i) {
    // Cleared before each render, so the check sees only what this frame set and not what an
    // earlier one left behind.
    s.ForceKeyFrame = 0;
    Render(times[i], 4, 2);
    EXPECT_EQ(s.ForceKeyFrame, keys[i]) << times[i];
  }
}

// Stills of the formats the imaging library reads, at their own size, against gm's decode.
TEST_F(ComposeFrameTest, StillsEqualTheirDecodeByGm) {
  if (!vfwtest::HaveProgram("gm")) GTEST_SKIP() << "gm is not installed";
  const std::vector<BYTE> picture = PatternDib(9, 5, 3);
  const std::string source = Still("source.bmp", picture);
  for (const char* ext : {".pcx", ".tif", ".tga"}) {
    SCOPED_TRACE(ext);
    const std::string path = dir.file(std::string("still") + ext);
    ASSERT_EQ(vfwtest::RunCommand("gm convert '" + source + "' '" + path + "'"), 0);
    const std::string raw = dir.file("still.rgb");
    // The converted file is decoded again by gm, so the comparison is with what that file really
    // holds and not with the picture it was made from.
    ASSERT_EQ(vfwtest::RunCommand("gm convert '" + path + "' -depth 8 'rgb:" + raw + "'"), 0);
    const std::string bytes = ReadFileBytes(raw);
    Make("V");
    StillClip(1, 0, 1000, path);
    Render(0, 9, 5);
    EXPECT_EQ(MaxDifference(frame_, std::vector<BYTE>(bytes.begin(), bytes.end()), 9, 5), 0);
    // Each format gets a timeline of its own, so this one is released before the next Make.
    FreeEventList(&list);
  }
}

}  // namespace
