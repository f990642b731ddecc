/*
 * Checks the waveform picture at two levels. The plan tests compare the numbers PlanWavePeaks
 * works out from a format, a time range and a width, without touching a file. The file tests make
 * small WAV files, with sox or byte by byte, have ReadWavePeaks draw them, and turn the picture
 * back into one bar height per column with Bars. The last test also makes each allocation fail in
 * turn to see that nothing leaks.
 */
#include "render/waveform_peaks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "imaging/rgb_dib.h"
#include "platform/win/global_memory.h"
#include "tests/support/temp_dir.h"

namespace {

// The shell's own lookup answers through its exit status; its output is thrown away.
bool Have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

PCMWAVEFORMAT Pcm(WORD channels, DWORD rate, WORD bits) {
  PCMWAVEFORMAT f;
  f.wFormatTag = 1;
  f.nChannels = channels;
  f.nSamplesPerSec = rate;
  // Set before nAvgBytesPerSec, which is worked out from it. With 0 channels both become 0.
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  f.wBitsPerSample = bits;
  return f;
}

TEST(WavePeaksPlan, WorksOutWindowsAndChunks) {
  struct Case {
    const char* what;
    PCMWAVEFORMAT format;
    LONG start, end;
    int width;
    // The step never falls below one sample frame while there is audio: 88 bytes over 100 columns
    // give step 1 and 88 points, and 220 bytes in frames of 4 give step 4 and 55 points. An empty
    // range gives step 0 but still one point for each of the 90 columns.
    DWORD frameBytes, k, endByte, step, chunks, rest, points;
  };
  // In the first row 5000 ms are 55125 bytes, cut down to a multiple of 4, and 55124 / 100 gives
  // step 551. A chunk is frameBytes * k = 735 * 22 = 16170 bytes, so 3 whole chunks leave 6614.
  // The rest counts samples, not bytes: the stereo row leaves 441000 - 37 * 11760 = 5880 bytes,
  // which are 2940 samples of 16 bits.
  const Case cases[] = {
      {"mono 8-bit 11025 Hz, 5 s, 100 columns", Pcm(1, 11025, 8), 0, 5000, 100, 735, 22, 55124, 551, 3, 6614, 100},
      // 2205 bytes would start every other window on a low byte.
      {"mono 16-bit 22050 Hz", Pcm(1, 22050, 16), 0, 5000, 100, 2940, 5, 220500, 2204, 15, 0, 100},
      {"stereo 16-bit 22050 Hz", Pcm(2, 22050, 16), 0, 5000, 100, 5880, 2, 441000, 4408, 37, 2940, 100},
      {"a range shorter than the width: one point per frame", Pcm(1, 11025, 8), 0, 8, 100, 735, 22, 88, 1, 0, 88, 88},
      {"frames of 4 bytes", Pcm(2, 11025, 16), 0, 5, 100, 2940, 5, 220, 4, 0, 110, 55},
      {"no audio in the range", Pcm(1, 11025, 8), 3000, 3000, 90, 735, 22, 33072, 0, 0, 0, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WavePeaksPlan p = PlanWavePeaks(c.format, c.start, c.end, c.width);
    ASSERT_TRUE(p.drawable);
    EXPECT_EQ(p.frameBytes, c.frameBytes);
    EXPECT_EQ(p.k, c.k);
    EXPECT_EQ(p.endByte, c.endByte);
    EXPECT_EQ(p.step, c.step);
    EXPECT_EQ(p.chunkCount, c.chunks);
    EXPECT_EQ(p.restSamples, c.rest);
    EXPECT_EQ(p.pointCount, c.points);
    // The part of a window that is looked at must not reach into the next window, and the buffer
    // must hold a whole chunk.
    EXPECT_LE(p.inspectBytes, p.step);
    EXPECT_GE(p.bufferBytes, p.chunkBytes);
  }
}

TEST(WavePeaksPlan, RefusesWhatItCannotDraw) {
  PCMWAVEFORMAT alaw = Pcm(1, 8000, 8);
  alaw.wFormatTag = 6;
  PCMWAVEFORMAT noRate = Pcm(1, 11025, 8);
  noRate.nAvgBytesPerSec = 0;
  PCMWAVEFORMAT noBlock = Pcm(1, 11025, 8);
  noBlock.nBlockAlign = 0;
  // Apart from the A-law tag, each format breaks one number the plan depends on: a zero byte rate,
  // a zero block size, no channels, or a depth other than 8 or 16 bits.
  for (const PCMWAVEFORMAT& f : {alaw, noRate, noBlock, Pcm(0, 11025, 8), Pcm(1, 11025, 24), Pcm(1, 11025, 32)}) {
    EXPECT_FALSE(PlanWavePeaks(f, 0, 5000, 90).drawable);
  }
  EXPECT_FALSE(PlanWavePeaks(Pcm(1, 11025, 8), 0, 5000, 0).drawable);
}

// The half-height of the blue bar in each column, measured on the picture; -1 where the column
// is not a bar around the red middle line on the background.
std::vector<int> Bars(HGLOBAL picture, int width, int height) {
  CRgbDib dib(picture);
  const int mid = height / 2;
  std::vector<int> out;
  for (int x = 0; x < width; ++x) {
    if (dib.GetPixel(POINT{x, mid}) != kWaveMiddleColour) {
      out.push_back(-1);
      continue;
    }
    // The middle line itself is not counted, so a column showing nothing but the line measures 0.
    int up = 0, down = 0;
    while (mid - up - 1 >= 0 && dib.GetPixel(POINT{x, mid - up - 1}) == kWavePeakColour) ++up;
    while (mid + down + 1 < height && dib.GetPixel(POINT{x, mid + down + 1}) == kWavePeakColour) ++down;
    // A bar must reach equally far up and down, and all pixels beyond it must be background; a
    // stray pixel turns the column into -1.
    bool clean = up == down;
    for (int y = 0; y < height && clean; ++y) {
      if (y < mid - up || y > mid + down) clean = dib.GetPixel(POINT{x, y}) == kWaveBackground;
    }
    out.push_back(clean ? up : -1);
  }
  return out;
}

class WavePeaksFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Have("sox")) GTEST_SKIP() << "the sox program is not installed";
  }
  std::string Sox(const std::string& name, const std::string& args) {
    const std::string path = dir.file(name);
    // The part of args before the '|' is the output format and goes before the path; the part
    // after it is the effect chain and goes behind. Without a '|' the whole string would land in
    // both places. -n means no input file, and -D turns dithering off so that the samples repeat
    // exactly.
    const std::string cmd = "sox -D -n " + args.substr(0, args.find('|')) + " '" + path + "' " +
                            args.substr(args.find('|') + 1) + " 2>/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    return path;
  }
  std::vector<int> Picture(const std::string& path, LONG endMs, int width, int height) {
    HGLOBAL h = ReadWavePeaks(0, endMs, width, height, path.c_str());
    EXPECT_NE(h, 0u);
    // The empty vector makes the size checks in the callers fail instead of letting them index
    // missing columns.
    if (h == 0) return {};
    std::vector<int> bars = Bars(h, width, height);
    GlobalFree(h);
    return bars;
  }
  TempDir dir;
};

TEST_F(WavePeaksFiles, SineCrestsGiveTheSameBarsAtEveryDepth) {
  // 1378.125 Hz is 11025 / 8, so a period is exactly 8 samples and every window of 551 samples
  // holds the same crests. In a picture 54 high, a peak of 63 to 65 gives 12 or 13 pixels.
  const std::string eight = Sox("m8.wav", "-r 11025 -b 8 -c 1|synth 5 sine 1378.125 vol 0.5");
  const std::vector<int> bars8 = Picture(eight, 5000, 100, 54);
  ASSERT_EQ(bars8.size(), 100u);
  for (int x = 0; x < 100; ++x) {
    SCOPED_TRACE(x);
    // Peaks within 1 of 64.
    EXPECT_GE(bars8[static_cast<std::size_t>(x)], 54 * 63 / 270);
    EXPECT_LE(bars8[static_cast<std::size_t>(x)], 54 * 65 / 270);
  }
  const std::string mono16 = Sox("m16.wav", "-r 22050 -b 16 -c 1|synth 5 sine 1378.125 vol 0.5");
  // The second channel is louder, yet the bars must match the mono file at 0.5, so only the first
  // channel may count.
  const std::string stereo16 =
      Sox("s16.wav", "-r 22050 -b 16 -c 2|synth 5 sine 1378.125 sine 1378.125 remix 1v0.5 2v0.9");
  for (const std::string& path : {mono16, stereo16}) {
    SCOPED_TRACE(path);
    // At height 270 a peak of p is p pixels high, which makes a difference of one sample step
    // visible.
    const std::vector<int> bars = Picture(path, 5000, 100, 270);
    const std::vector<int> ref = Picture(eight, 5000, 100, 270);
    ASSERT_EQ(bars.size(), ref.size());
    for (std::size_t x = 0; x < bars.size(); ++x) EXPECT_NEAR(bars[x], ref[x], 1) << "column " << x;
  }
}

TEST_F(WavePeaksFiles, SilenceShowsOnlyTheMarksAndTheLine) {
  const std::string silence = Sox("s.wav", "-r 11025 -b 8 -c 1|trim 0 5");
  for (int bar : Picture(silence, 5000, 90, 70)) EXPECT_EQ(bar, 1);
}

TEST_F(WavePeaksFiles, ColumnsPastTheAudioAreEmpty) {
  const std::string shortFile = Sox("3s.wav", "-r 11025 -b 8 -c 1|synth 3 sine 1378.125 vol 1");
  const std::vector<int> bars = Picture(shortFile, 5000, 100, 270);
  ASSERT_EQ(bars.size(), 100u);
  // sox's full-scale sine reaches 91 at 8 bits.
  for (int x = 0; x < 59; ++x) EXPECT_NEAR(bars[static_cast<std::size_t>(x)], 91, 1) << x;
  // The 3 s are 33075 bytes, or 60.03 windows of 551, so the audio ends within column 60. Columns
  // 59 and 60 are left unchecked.
  for (int x = 61; x < 100; ++x) EXPECT_EQ(bars[static_cast<std::size_t>(x)], 1) << x;
}

TEST_F(WavePeaksFiles, AShortRangeGivesOnePointPerFrame) {
  // 88 bytes of a rising ramp at 8 bits: each column is one sample frame.
  std::string wav = "RIFF";
  const auto u32 = [](std::string& s, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  };
  const auto u16 = [](std::string& s, std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
  };
  // The RIFF size leaves out its own first 8 bytes: 36 bytes of headers plus 200 of data.
  u32(wav, 36 + 200);
  wav += "WAVEfmt ";
  u32(wav, 16);
  u16(wav, 1);
  u16(wav, 1);
  u32(wav, 11025);
  u32(wav, 11025);
  u16(wav, 1);
  u16(wav, 8);
  wav += "data";
  u32(wav, 200);
  // 8-bit samples are centred on 128, so byte i has peak i / 2; column 87 must show 43.
  for (int i = 0; i < 200; ++i) wav.push_back(static_cast<char>(128 + i / 2));
  const std::string path = dir.write("ramp.wav", wav);
  const std::vector<int> bars = Picture(path, 8, 100, 270);
  ASSERT_EQ(bars.size(), 100u);
  for (int x = 0; x < 88; ++x) EXPECT_EQ(bars[static_cast<std::size_t>(x)], PeakHalfHeight(270, x / 2)) << x;
  for (int x = 88; x < 100; ++x) EXPECT_EQ(bars[static_cast<std::size_t>(x)], 0) << "only the line past the points";
}

TEST_F(WavePeaksFiles, UnsupportedInputGivesNoPicture) {
  const std::string plain = Sox("p.wav", "-r 11025 -b 8 -c 1|synth 1 sine 440");
  EXPECT_EQ(ReadWavePeaks(0, 1000, 0, 70, plain.c_str()), 0u);
  EXPECT_EQ(ReadWavePeaks(0, 1000, 90, 70, dir.file("missing.wav").c_str()), 0u);
  if (Have("ffmpeg")) {
    for (const char* codec : {"pcm_alaw", "adpcm_ms"}) {
      const std::string path = dir.file(std::string(codec) + ".wav");
      const std::string cmd = "ffmpeg -loglevel error -y -i '" + plain + "' -c:a " + codec + " '" + path + "'";
      ASSERT_EQ(std::system(cmd.c_str()), 0);
      EXPECT_EQ(ReadWavePeaks(0, 1000, 90, 70, path.c_str()), 0u) << codec;
    }
  }
  const std::size_t live = memtest::LiveBlocks();
  // Fails the first allocation, then the second, and so on, until n is past the last one and the
  // picture comes out. Each failed run must return 0 and leave the block count as it was. The
  // limit of 20 ends the loop if the read never succeeds.
  for (unsigned n = 1;; ++n) {
    memtest::FailNthAllocation(n);
    HGLOBAL h = ReadWavePeaks(0, 1000, 90, 70, plain.c_str());
    memtest::ResetFailures();
    if (h != 0) {
      GlobalFree(h);
      break;
    }
    EXPECT_EQ(memtest::LiveBlocks(), live) << n;
    ASSERT_LT(n, 20u);
  }
  EXPECT_EQ(memtest::LiveBlocks(), live);
}

}  // namespace
