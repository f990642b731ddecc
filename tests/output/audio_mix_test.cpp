// The pass's arithmetic: step sizes, read counts for other speeds, volume ramps and scaling, and
// the clamp of the mix.
#include "output/audio_mix.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

TEST(SamplesPerFrame, StepsAddUpToTheRateEachSecond) {
  struct Case {
    WORD fps;
    DWORD rate;
    std::vector<std::uint32_t> steps;
  };
  const Case cases[] = {
      {24, 11025, {460, 460, 458, 460, 460, 458, 460, 460, 458, 460, 460, 458, 460, 460, 458, 460, 460}},
      {24, 22050, {920, 920, 916, 920, 920, 916, 920, 920, 916, 920, 920, 916, 920, 920, 916, 920}},
      {25, 11025, {442, 440, 442, 440}},
      {25, 44100, {1768, 1760}},
      {30, 11025, {368, 368, 368, 366, 368}},
      {30, 22050, {736, 736, 736, 732}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fps << " fps, " << c.rate << " Hz");
    WORD step = 1;
    std::vector<std::uint32_t> got;
    for (std::size_t k = 0; k < c.steps.size(); ++k) got.push_back(SamplesPerFrame(c.rate, c.fps, &step));
    EXPECT_EQ(got, c.steps);
  }
  // A whole cycle is an exact share of a second.
  WORD step = 1;
  std::uint32_t sum = 0;
  for (int k = 0; k < 16; ++k) sum += SamplesPerFrame(11025, 24, &step);
  EXPECT_EQ(sum, 7350u);
  EXPECT_EQ(step, 1);
}

TEST(SpeedReadBytes, HeldToWholeSamplesBetweenHalfAndTwiceTheNormalCount) {
  struct Case {
    int sc, sb;
    std::int64_t a, want;
    float speedF;
    WORD expected;
  };
  const Case cases[] = {
      {2, 16, 7352, 100000, 2.0f, 14704},  // the low 16 bits (34464), cut to twice a
      {2, 16, 7352, 10, 1.5f, 7352},       // raised to half, then at least a when faster
      {2, 16, 7352, 10, 0.5f, 3676},       // slower: half of a is kept
      {2, 16, 7352, 10000, 0.5f, 7352},    // slower: at most a
      {1, 8, 460, 461, 1.001f, 461},       // 8-bit mono: any byte count
      {2, 8, 920, 1001, 1.5f, 1000},       // 8-bit stereo: whole pairs
      {1, 16, 920, -2, 1.5f, 1840},        // a negative want is its low 16 bits: twice a
      {1, 16, 920, 800, 99.001f, 920},     // the "shorter source" factor counts as faster
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.sc << "x" << c.sb << " a " << c.a << " want " << c.want);
    EXPECT_EQ(SpeedReadBytes(c.sc, c.sb, c.a, c.want, c.speedF), c.expected);
  }
}

TEST(ScaleSamples, LevelsInPercent) {
  struct Case8 {
    int s, L, expected;
  };
  const Case8 cases8[] = {
      {200, 0, 128}, {200, 37, 154}, {200, 50, 164}, {200, 100, 200}, {200, 150, 236}, {200, 200, 255},
      {0, 37, 81},   {0, 50, 64},    {0, 150, 0},    {0, 200, 0},     {128, 200, 128},
  };
  for (const Case8& c : cases8) {
    BYTE s = static_cast<BYTE>(c.s);
    ScaleSamples8(&s, 1, c.L);
    EXPECT_EQ(s, c.expected) << c.s << " at " << c.L;
  }
  struct Case16 {
    int s, L, expected;
  };
  const Case16 cases16[] = {
      {-3, 50, -2},         // an arithmetic shift, not a division
      {-3, 37, -1},         {1001, 37, 370},        {1001, 0, 0},         {1001, 100, 1001},
      {30000, 150, 32767},  {-30000, 150, -32768},  {30000, 200, 32767},  {-301, 150, -451},
  };
  for (const Case16& c : cases16) {
    std::int16_t s = static_cast<std::int16_t>(c.s);
    ScaleSamples16(&s, 1, c.L);
    EXPECT_EQ(s, c.expected) << c.s << " at " << c.L;
  }
}

TEST(ApplyVolumeRamp, MovesInOnePercentStepsOverEvenChunks) {
  struct Case {
    int S, E;
    std::vector<int> expected;  // 20 samples of 1000
  };
  auto run = [](std::initializer_list<std::pair<int, int>> parts) {
    std::vector<int> v;
    for (auto [count, value] : parts) v.insert(v.end(), count, value);
    return v;
  };
  const Case cases[] = {
      {100, 97, run({{6, 1000}, {6, 990}, {8, 980}})},  // S > E: 20 / 3 gives chunks of 6
      {50, 52, run({{10, 500}, {10, 510}})},            // S < E
      {37, 37, run({{20, 370}})},                       // |E - S| < 1: one level
  };
  AudioPassBuffers buf;
  ASSERT_TRUE(buf.Allocate(176400 / 24 + 400, 16));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.S << " -> " << c.E);
    for (int k = 0; k < 20; ++k) buf.work16()[k] = 1000;
    ApplyVolumeRamp(buf, 16, 0, 20, c.S, c.E);
    EXPECT_EQ(std::vector<int>(buf.work16(), buf.work16() + 20), c.expected);
  }
}

TEST(Mix, AddsDeviationsAndClampsToTheSampleRange) {
  AudioPassBuffers buf;
  ASSERT_TRUE(buf.Allocate(176400 / 24 + 400, 8));
  ClearMix(buf, 8);
  for (BYTE s : {BYTE{255}, BYTE{255}}) {
    std::fill(buf.work8(), buf.work8() + 4, s);
    buf.work8()[1] = 0;
    buf.work8()[2] = 128;
    AddToMix(buf, 4, 8, 1);
  }
  ClampMix(buf, 4, 8, 1);
  EXPECT_EQ(std::vector<int>(buf.output(), buf.output() + 5), (std::vector<int>{255, 0, 128, 255, 0x80}));

  AudioPassBuffers wide;
  ASSERT_TRUE(wide.Allocate(176400 / 24 + 400, 16));
  ClearMix(wide, 16);
  for (int k = 0; k < 2; ++k) {
    wide.work16()[0] = 20000;
    wide.work16()[1] = -20000;
    wide.work16()[2] = -5;
    AddToMix(wide, 3, 16, 1);
  }
  ClampMix(wide, 3, 16, 1);
  const auto* out = reinterpret_cast<const std::int16_t*>(wide.output());
  EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{32767, -32768, -10}));
}

TEST(AudioRange, BytesOfTheStepsAndTheWavLimit) {
  // 25 steps at 25 fps: twelve cycles of 882 and one step of 442 samples.
  EXPECT_EQ(AudioRangeBytes(8, 1, 11025, 25, 0, 1000), 11026u);
  EXPECT_EQ(AudioRangeBytes(16, 2, 44100, 25, 0, 1000), 11026u * 4 * 4);
  EXPECT_EQ(AudioRangeBytes(16, 2, 44100, 24, 0, 42), 460u * 4 * 4);
  // Ten hours of 44100 Hz 16-bit stereo pass 4 GiB.
  EXPECT_GT(AudioRangeBytes(16, 2, 44100, 30, 0, 36000000), kWavMaxDataBytes);
  EXPECT_LT(AudioRangeBytes(16, 2, 44100, 30, 0, 3600000), kWavMaxDataBytes);
}

TEST(AudioFormat, OnlyWhatThePassConverts) {
  struct Case {
    int bits, channels;
    DWORD rate;
    int timeBase;
    bool ok;
  };
  const Case cases[] = {
      {8, 1, 11025, 24, true}, {16, 2, 44100, 30, true}, {16, 1, 22050, 25, true}, {12, 1, 11025, 25, false},
      {16, 6, 44100, 25, false}, {16, 2, 48000, 25, false}, {16, 2, 44100, 15, false}, {0, 0, 0, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AudioFormatSupported(c.bits, c.channels, c.rate, c.timeBase), c.ok)
        << c.bits << " " << c.channels << " " << c.rate << " " << c.timeBase;
}

}  // namespace
