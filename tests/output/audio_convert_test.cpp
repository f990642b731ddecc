/*
 * Checks the changes of sample width, rate, channel count and speed on runs short enough to work
 * by hand. The tests of values allocate the pass buffers for 8 or 16 bits, put samples in, run a
 * conversion and compare the work buffer. Widening and narrowing take their input from the source
 * buffer; the other conversions find it in the work buffer and leave the result there. The last
 * two tests cover very large counts and failing allocations.
 */
#include "output/audio_convert.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/win/global_memory.h"

namespace {

// One second of 44100 Hz 16-bit stereo per 24 steps, as a pass at 24 frames per second has.
constexpr DWORD kUnit = 176400 / 24 + 400;

// Use must come before the other helpers. Work picks its view by buf.bits(), while Put16 and Put8
// write at their own width whatever was allocated, so the width given to Use has to match.
class AudioConvertTest : public testing::Test {
 protected:
  // A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
  void Use(int bits) { ASSERT_TRUE(buf.Allocate(kUnit, bits)); }
  void Put16(const std::vector<int>& v) {
    for (std::size_t k = 0; k < v.size(); ++k) buf.work16()[k] = static_cast<std::int16_t>(v[k]);
  }
  void Put8(const std::vector<int>& v) {
    for (std::size_t k = 0; k < v.size(); ++k) buf.work8()[k] = static_cast<BYTE>(v[k]);
  }
  std::vector<int> Work(std::size_t count) const {
    std::vector<int> out;
    for (std::size_t k = 0; k < count; ++k) out.push_back(buf.bits() == 16 ? buf.work16()[k] : buf.work8()[k]);
    return out;
  }
  AudioPassBuffers buf;
};

// Widening is (b - 128) * 256, so 0xFF gives 127 * 256 = 32512. Narrowing keeps the signed high
// byte and adds 128: -1 has high byte -1 and gives 0x7F, with no rounding.
TEST_F(AudioConvertTest, WidenAndNarrowKeepTheHighByte) {
  Use(16);
  const BYTE in8[] = {0x80, 0xFF, 0x00, 0x81};
  for (int k = 0; k < 4; ++k) buf.source8()[k] = in8[k];
  WidenSamples(buf, 4);
  EXPECT_EQ(Work(4), (std::vector<int>{0, 32512, -32768, 256}));

  AudioPassBuffers narrow;
  ASSERT_TRUE(narrow.Allocate(kUnit, 8));
  const std::int16_t in16[] = {0x7FFF, -32768, 0, -1, 0x0100};
  for (int k = 0; k < 5; ++k) narrow.source16()[k] = in16[k];
  NarrowSamples(narrow, 5);
  const std::vector<int> expected{0xFF, 0x00, 0x80, 0x7F, 0x81};
  for (int k = 0; k < 5; ++k) EXPECT_EQ(narrow.work8()[k], expected[k]) << k;
}

// Rate raising against values worked by hand from the shift decompositions: -3 >> 2 is -1 where a
// division would give 0. Odd runs take their first outputs from the window at the first input.
TEST_F(AudioConvertTest, RaisingTheRateInterpolatesWithShifts) {
  struct Case {
    int bits, factor, n;
    std::vector<int> in, out;
  };
  // n counts output samples per channel, and each input holds one sample more than n / factor as
  // look-ahead. The 16-bit values fit a parabola through three inputs: halfway from -3 to 5, with
  // -7 next, it is 3/8 * -3 + 3/4 * 5 - 1/8 * -7 = 3.5, and the shifts give -2 + 4 + 1 = 3. A
  // straight line would give 1.
  const Case cases[] = {
      {8, 2, 4, {128, 160, 192}, {128, 144, 160, 176}},
      {16, 2, 4, {-3, 5, -7}, {-3, 3, 5, 2}},
      {16, 2, 6, {-3, 5, -7, 9}, {-3, 3, 5, -5, -7, -2}},
      {16, 4, 8, {-3, 5, -7}, {-3, 0, 3, 5, 5, 5, 2, -2}},
      {16, 4, 12, {-3, 5, -7, 9}, {-3, 0, 3, 5, 5, -1, -5, -6, -7, -5, -2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << "-bit, factor " << c.factor << ", n " << c.n);
    Use(c.bits);
    if (c.bits == 16) {
      Put16(c.in);
      RaiseRate16(buf, 1, c.n, c.factor);
    } else {
      Put8(c.in);
      RaiseRate8(buf, 1, c.n, c.factor);
    }
    EXPECT_EQ(Work(c.out.size()), c.out);
  }
}

TEST_F(AudioConvertTest, StereoRaisesEachChannelAlone) {
  Use(16);
  // Left -3, 5, -7; right 1000 everywhere: the right channel stays flat.
  Put16({-3, 1000, 5, 1000, -7, 1000, 0, 1000});
  RaiseRate16(buf, 2, 4, 2);
  EXPECT_EQ(Work(8), (std::vector<int>{-3, 1000, 3, 1000, 5, 1000, 2, 1000}));
}

TEST_F(AudioConvertTest, ChannelsAndDecimation) {
  Use(8);
  Put8({200, 10, 201, 11, 202, 12});
  // The left channel is kept as it is; averaging the pairs would give 105 for the first.
  StereoToMono(buf, 8, 3, 6, 8);
  EXPECT_EQ(Work(3), (std::vector<int>{200, 201, 202}));

  Put8({1, 2, 3});
  // Input and result share the work buffer, so a plain forward copy would overwrite the 2 before
  // reading it.
  MonoToStereo(buf, 8, 3, 3);
  EXPECT_EQ(Work(6), (std::vector<int>{1, 1, 2, 2, 3, 3}));

  Use(16);
  std::vector<int> ramp;
  for (int k = 0; k < 16; ++k) ramp.push_back(k * 10);
  Put16(ramp);
  PCMWAVEFORMAT source{};
  source.wFormatTag = 1;
  source.nChannels = 1;
  source.nSamplesPerSec = 44100;
  source.wBitsPerSample = 16;
  // Sixteen 16-bit samples are 32 bytes. Going from 44100 to 11025 Hz keeps every fourth sample
  // unfiltered: 0, 40, 80, 120.
  ConvertAudioFormat(buf, 32, 4, 16, 11025, 1, source);
  EXPECT_EQ(Work(4), (std::vector<int>{0, 40, 80, 120}));
}

TEST_F(AudioConvertTest, SpeedChangeDropsAndInsertsEvenly) {
  // Shortening 12 samples to 10 drops inputs 5 and 11; sample 10 becomes the look-ahead input 12.
  Use(8);
  std::vector<int> in;
  for (int k = 0; k < 12; ++k) in.push_back(k);
  in.push_back(99);
  Put8(in);
  EXPECT_EQ(ChangeAudioSpeed(buf, 8, 120, 12, 1, 10, 8), 0);
  EXPECT_EQ(Work(11), (std::vector<int>{0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 99}));

  // Lengthening 10 to 12 inserts after inputs 0 and 5, from in[s], in[s + 1] and in[s + 3].
  Use(16);
  in.clear();
  for (int k = 0; k <= 13; ++k) in.push_back(100 * k);
  Put16(in);
  // The run lengths are in bytes: 20 to 24 is ten samples to twelve. The inserted values fit
  // weights 3/8, 3/4 and -1/8 in shifts: after 500 come 187 + 450 - 100 = 537, not the midpoint
  // 550.
  EXPECT_EQ(ChangeAudioSpeed(buf, 16, 80, 20, 1, 24, 16), 0);
  EXPECT_EQ(Work(13), (std::vector<int>{0, 38, 100, 200, 300, 400, 500, 537, 600, 700, 800, 900, 1000}));
}

TEST_F(AudioConvertTest, SpeedOutsideItsLimitsLeavesTheRun) {
  struct Case {
    int speed;
    std::int64_t count, a;
  };
  // One speed too low, one too high, and an accepted speed whose equal lengths leave nothing to
  // insert.
  const Case cases[] = {{49, 10, 12}, {201, 12, 10}, {80, 10, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    Use(8);
    std::vector<int> in;
    for (int k = 0; k < 20; ++k) in.push_back(k * 3);
    Put8(in);
    EXPECT_EQ(ChangeAudioSpeed(buf, 8, c.speed, c.count, 1, c.a, 8), -1);
    EXPECT_EQ(Work(20), in);
  }
}

TEST_F(AudioConvertTest, StereoSpeedChangeTreatsEachChannelAlone) {
  Use(16);
  std::vector<int> in;
  for (int k = 0; k <= 20; ++k) {
    in.push_back(k);
    in.push_back(1000 + k);
  }
  Put16(in);
  // 12 pairs (48 source bytes) to 10 (40 bytes).
  EXPECT_EQ(ChangeAudioSpeed(buf, 16, 120, 48, 2, 40, 16), 0);
  std::vector<int> expected;
  // Whole pairs are dropped: pair 5 is missing here, and pair 11 falls after the ten that are
  // compared.
  for (int k : {0, 1, 2, 3, 4, 6, 7, 8, 9, 10}) {
    expected.push_back(k);
    expected.push_back(1000 + k);
  }
  EXPECT_EQ(Work(20), expected);
}

// Twice 1 << 30 no longer fits a 32-bit int, so sizes worked out from these counts can overflow.
// Only the speed change has a result to compare; an overrun in the other calls would show as a
// crash or in a memory checker.
TEST_F(AudioConvertTest, HugeCountsStayInsideTheBuffers) {
  for (int bits : {8, 16}) {
    Use(bits);
    WidenSamples(buf, 1 << 30);
    NarrowSamples(buf, 1 << 30);
    MonoToStereo(buf, bits, 1 << 30, 1 << 30);
    StereoToMono(buf, bits, 1 << 30, 1 << 30, 16);
    bits == 16 ? RaiseRate16(buf, 2, 1 << 30, 4) : RaiseRate8(buf, 2, 1 << 30, 4);
    LowerRate(buf, bits, 2, 1 << 30, 4, 1 << 30, 16, 2);
    EXPECT_EQ(ChangeAudioSpeed(buf, bits, 150, 1 << 30, 2, 1 << 29, 16), -1);
  }
}

TEST_F(AudioConvertTest, BuffersFailWholeAndLeaveNothing) {
  const std::size_t live = memtest::LiveBlocks();
  for (unsigned n = 1; n <= 8; ++n) {
    memtest::FailNthAllocation(n);
    AudioPassBuffers b;
    EXPECT_FALSE(b.Allocate(kUnit, 16)) << n;
    // Counted while b still exists, so Allocate itself must have released the earlier blocks; the
    // destructor has not run yet.
    EXPECT_EQ(memtest::LiveBlocks(), live) << n;
    memtest::ResetFailures();
  }
}

}  // namespace
