// The normal compile into AVI files: frame counts and times, the movies peers read back, key
// frames, direct copy, ESC, failures and what they leave of the user's files.
#include "output/normal_compile.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "output/palettes.h"
#include "platform/vfw/avifile.h"
#include "platform/win/global_memory.h"
#include "platform/win/temp_files.h"
#include "tests/output/compile_fixture.h"
#include "tests/platform/vfw/vfw_fixtures.h"

namespace {

using namespace compiletest;

TEST(CompileFrames, CountsAndTimesOfARange) {
  struct Case {
    LONG start, end, fps;
    LONG count;
    std::vector<LONG> firstTimes;
  };
  const Case cases[] = {
      {0, 1000, 15, 15, {0, 66, 133, 200, 266}},
      {500, 501, 15, 1, {500}},
      {0, 36000000, 30, 1080000, {0, 33, 66, 100}},
      {2000, 2000, 25, 1, {2000}},
      {1000, 2000, 24, 24, {1000, 1041, 1083, 1125}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompileFrameCount(c.start, c.end, c.fps), c.count) << c.end - c.start;
    for (std::size_t k = 0; k < c.firstTimes.size(); ++k) {
      EXPECT_EQ(CompileFrameTime(c.start, c.fps, static_cast<LONG>(k)), c.firstTimes[k]);
    }
  }
  EXPECT_EQ(CompileFrameTime(0, 30, 1079999), 35999966) << "the last frame of ten hours";
}

class NormalCompileTest : public CompileTest {};

TEST_F(NormalCompileTest, UncompressedMovieDecodesToTheRenderedFrames) {
  const std::string out = dir.file("movie.avi");
  ASSERT_EQ(Compile(0, 1000, out, kOutputAvi,
                    [&](ScriptedUser& u) { u.ExpectBox(Completed(15, out)); }),
            1);
  EXPECT_EQ(stub.frameIndexes.size(), 15u);
  EXPECT_EQ(stub.times[1], 66);
  EXPECT_TRUE(FilesStartingWith(dir.path(), ".recorder-").empty()) << "no temporary file left";
  if (!HavePeers()) GTEST_SKIP() << "ffmpeg is not installed";
  std::string warnings;
  EXPECT_EQ(Probe(out, &warnings), "rawvideo,64,48,15/1,15");
  EXPECT_EQ(warnings, "");
  EXPECT_TRUE(DecodeRgb(out) == ExpectedRgb(stub.times, 64, 48));
}

}  // namespace

namespace {

using namespace compiletest;

double MeanDifference(const std::string& a, const std::string& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(int(BYTE(a[i])) - int(BYTE(b[i])));
  return sum / static_cast<double>(a.size());
}

// The stored frames and the colour table of a movie we wrote, through our own reader.
struct StoredMovie {
  std::vector<std::string> chunks;
  std::vector<bool> keys;
  std::vector<RGBQUAD> table;
  explicit StoredMovie(const std::string& path) {
    PAVISTREAM s = nullptr;
    if (AVIStreamOpenFromFile(&s, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr) != 0) return;
    LONG size = 0;
    AVIStreamReadFormat(s, 0, nullptr, &size);
    std::vector<BYTE> format(static_cast<std::size_t>(size));
    AVIStreamReadFormat(s, 0, format.data(), &size);
    for (LONG i = 40; i + 4 <= size; i += 4) {
      table.push_back(RGBQUAD{format[i], format[i + 1], format[i + 2], format[i + 3]});
    }
    for (LONG k = AVIStreamStart(s); k < AVIStreamEnd(s); ++k) {
      LONG bytes = 0;
      AVIStreamRead(s, k, 1, nullptr, 0, &bytes, nullptr);
      std::string chunk(static_cast<std::size_t>(bytes), '\0');
      if (bytes > 0) AVIStreamRead(s, k, 1, chunk.data(), bytes, nullptr, nullptr);
      chunks.push_back(chunk);
      keys.push_back(AVIStreamIsKeyFrame(s, k) != FALSE);
    }
    AVIStreamRelease(s);
  }
};

TEST_F(NormalCompileTest, PeersReadEveryCompressorsMovie) {
  if (!HavePeers()) GTEST_SKIP() << "ffmpeg is not installed";
  struct Case {
    DWORD code;
    const char* probe;
    double meanError;
  };
  const Case cases[] = {
      {0, "rawvideo,64,48,15/1,15", 0.0},
      {mmioFOURCC('M', 'J', 'P', 'G'), "mjpeg,64,48,15/1,15", 4.0},
      {mmioFOURCC('M', 'S', 'V', 'C'), "msvideo1,64,48,15/1,15", 8.0},
      {mmioFOURCC('c', 'v', 'i', 'd'), "cinepak,64,48,15/1,15", 10.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.probe);
    app->makeMovie.VCompressionType = c.code;
    stub = StubRenderer{};
    const std::string out = dir.file("peer.avi");
    ASSERT_EQ(Compile(0, 1000, out, kOutputAvi, [&](ScriptedUser& u) { u.ExpectBox(Completed(15, out)); }), 1);
    std::string warnings;
    EXPECT_EQ(Probe(out, &warnings), c.probe);
    // The Motion JPEG frames of the codec layer make ffprobe's first look warn (ffmpeg itself
    // decodes them without a word, below); the container adds nothing.
    if (c.code == mmioFOURCC('M', 'J', 'P', 'G')) {
      const std::string known = "EOI missing, emulating\n";
      if (warnings.size() >= known.size() && warnings.compare(warnings.size() - known.size(), known.size(), known) == 0) {
        warnings.clear();
      }
    }
    EXPECT_EQ(warnings, "");
    std::string errors;
    const std::string decoded = DecodeRgb(out, &errors);
    EXPECT_EQ(errors, "");
    EXPECT_LE(MeanDifference(decoded, ExpectedRgb(stub.times, 64, 48)), c.meanError);
  }
}

TEST_F(NormalCompileTest, EightBitMoviesDecodeToTheirColourTables) {
  if (!HavePeers()) GTEST_SKIP() << "ffmpeg is not installed";
  // A palette file of 16 colours for kind 5.
  std::string data = std::string("\x00\x03\x10\x00", 4);
  for (int i = 0; i < 16; ++i) data += std::string{char(i * 16), char(255 - i * 16), char(i * 8), 0};
  std::string chunk = "data" + std::string{char(data.size()), 0, 0, 0} + data;
  std::string riff = "PAL " + chunk;
  const std::string palFile = dir.write("colours.pal", "RIFF" + std::string{char(riff.size()), 0, 0, 0} + riff);
  app->makeMovie.PaletteFile = palFile;
  for (WORD bits : {80, 81, 82, 83, 84}) {
    SCOPED_TRACE(bits);
    app->makeMovie.VBitsPerPixel = bits;
    stub = StubRenderer{};
    const std::string out = dir.file("eight.avi");
    ASSERT_EQ(Compile(0, 400, out, kOutputAvi, [&](ScriptedUser& u) { u.ExpectBox(Completed(6, out)); }), 1);
    const StoredMovie movie(out);
    ASSERT_EQ(movie.chunks.size(), 6u);
    ASSERT_EQ(movie.table.size(), 256u);
    const std::string decoded = DecodeRgb(out);
    ASSERT_EQ(decoded.size(), 6u * 64 * 48 * 3);
    for (std::size_t k = 0; k < 6; ++k) {
      ASSERT_EQ(movie.chunks[k].size(), 64u * 48);
      for (LONG y = 0; y < 48; ++y) {
        for (LONG x = 0; x < 64; ++x) {
          const BYTE index = static_cast<BYTE>(movie.chunks[k][static_cast<std::size_t>((47 - y) * 64 + x)]);
          const RGBQUAD e = movie.table[index];
          const char* px = decoded.data() + ((k * 48 + static_cast<std::size_t>(y)) * 64 + static_cast<std::size_t>(x)) * 3;
          ASSERT_TRUE(BYTE(px[0]) == e.rgbRed && BYTE(px[1]) == e.rgbGreen && BYTE(px[2]) == e.rgbBlue)
              << "frame " << k << " at " << x << "," << y;
        }
      }
    }
    if (bits == 84) {
      for (int i = 16; i < 256; ++i) EXPECT_TRUE(movie.table[i].rgbRed == 0 && movie.table[i].rgbGreen == 0);
    }
  }
}

TEST_F(NormalCompileTest, FrameSizesAreCutToMultiplesOfFour) {
  const std::pair<SIZE, SIZE> cases[] = {{{642, 482}, {640, 480}}, {{158, 118}, {156, 116}}};
  for (const auto& [asked, used] : cases) {
    app->makeMovie.VResWidth = static_cast<WORD>(asked.cx);
    app->makeMovie.VResHeight = static_cast<WORD>(asked.cy);
    stub = StubRenderer{};
    const std::string out = dir.file("size.avi");
    ASSERT_EQ(Compile(0, 1, out, kOutputAvi, [&](ScriptedUser& u) { u.ExpectBox(Completed(1, out)); }), 1);
    ASSERT_EQ(stub.sizes.size(), 1u);
    EXPECT_EQ(stub.sizes[0].cx, used.cx);
    EXPECT_EQ(stub.sizes[0].cy, used.cy);
  }
}

TEST_F(NormalCompileTest, KeyFramesEveryNthAndWhereTheRendererAsks) {
  struct Case {
    WORD every;
    std::vector<int> forced;
    std::vector<bool> keys;
  };
  const Case cases[] = {
      {4, {6}, {1, 0, 0, 0, 1, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0}},
      {0, {}, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  app->makeMovie.VCompressionType = mmioFOURCC('M', 'S', 'V', 'C');
  for (const Case& c : cases) {
    SCOPED_TRACE(c.every);
    app->makeMovie.VKeyFrame = c.every;
    stub = StubRenderer{};
    stub.forceKeyAt = c.forced;
    const std::string out = dir.file("keys.avi");
    ASSERT_EQ(Compile(0, 1000, out, kOutputAvi, [&](ScriptedUser& u) { u.ExpectBox(Completed(15, out)); }), 1);
    const StoredMovie movie(out);
    EXPECT_EQ(movie.keys, c.keys);
    if (HavePeers()) {
      std::string flags;
      vfwtest::RunCommand("ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 '" + out + "'",
                          &flags);
      std::string expected;
      for (bool k : c.keys) expected += k ? "K_\n" : "__\n";
      EXPECT_EQ(flags, expected);
    }
  }
}

}  // namespace
