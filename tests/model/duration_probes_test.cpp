/*
 * Checks the two duration probes against media files generated in a temporary directory. Each test
 * builds bytes or a movie with the fixtures, puts them on disk, probes the path and compares the
 * returned milliseconds and, in most cases, the header struct filled on the way. The failure tests
 * preset header fields first, because the two probes behave differently there: the wave probe
 * leaves the caller's header as it was, while the movie probe zeroes it.
 */
#include "model/duration_probes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/maker/brlavi.h"
#include "tests/model/media_fixtures.h"
#include "tests/support/temp_dir.h"

namespace {

// Compares the byte images of both headers, so one check covers the tags, sizes and format fields
// together.
bool SameBytes(const WaveFileHeader& a, const WaveFileHeader& b) { return MediaHeaderBytes(a) == MediaHeaderBytes(b); }

TEST(DurationProbesTest, WaveDurationsFromTheChunks) {
  struct Case {
    const char* name;
    WORD channels;
    DWORD rate;
    WORD bits;
    DWORD dataBytes;
    bool list;
    std::uint32_t wantMs;
  };
  // The byte rate is channels x rate x bits / 8. The third case has 11025 B/s, and 5512 x 1000 /
  // 11025 = 499.95, which must be cut to 499 and not rounded up.
  const Case cases[] = {
      // data size x 1000 passes 32 bits
      {"50 s at 176400 B/s", 2, 44100, 16, 50 * 176400, false, 50000},
      {"LIST chunk before data", 2, 44100, 16, 50 * 176400, true, 50000},
      {"8-bit mono, part of a second", 1, 11025, 8, 5512, false, 499},
      {"no samples", 1, 22050, 16, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir.write("a.wav", mediafix::WaveBytes(c.channels, c.rate, c.bits, c.dataBytes, c.list));
    WaveFileHeader h;
    EXPECT_EQ(GetWaveDurationMs(path.c_str(), &h), c.wantMs);
    // The expected header is canonical even for the file with a LIST chunk: the probe reports
    // format and data size, not the file's own chunk layout.
    const WaveFileHeader want = MakeCanonicalWaveHeader(c.channels, c.rate, c.bits, c.dataBytes);
    EXPECT_TRUE(SameBytes(h, want));
  }
}

TEST(DurationProbesTest, WaveDataCutToWhatTheFileHolds) {
  TempDir dir;
  std::string bytes = mediafix::WaveBytes(2, 44100, 16, 176400, false);
  bytes.resize(bytes.size() - 88200);  // half of the declared second is missing
  const std::string path = dir.write("cut.wav", bytes);
  WaveFileHeader h;
  EXPECT_EQ(GetWaveDurationMs(path.c_str(), &h), 500u);
  EXPECT_EQ(h.dataSize, 88200u);
  // The riff size counts what follows its own 8 bytes: 36 of the 44 header bytes plus the data.
  EXPECT_EQ(h.riffSize, 88200u + 36);
}

TEST(DurationProbesTest, UnreadableWaveFilesGiveZeroAndLeaveTheHeader) {
  TempDir dir;
  const std::string canonical = mediafix::WaveBytes(1, 11025, 8, 100, false);
  const std::pair<const char*, std::string> files[] = {
      {"text.wav", "just some words, long enough to fill a forty-four byte header and more\n"},
      {"short.wav", canonical.substr(0, 30)},
      {"riff-not-wave.wav", "RIFF\x10\0\0\0AVI LIST\0\0\0\0" + std::string(40, ' ')},
      {"empty.wav", ""},
  };
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    const std::string path = dir.write(name, bytes);
    WaveFileHeader h;
    // Marker values reveal a write by a failed probe. riffTag is not preset and must still hold
    // its initial 0.
    h.dataSize = 1234;
    h.format.nChannels = 9;
    EXPECT_EQ(GetWaveDurationMs(path.c_str(), &h), 0u);
    EXPECT_EQ(h.dataSize, 1234u);
    EXPECT_EQ(h.format.nChannels, 9u);
    EXPECT_EQ(h.riffTag, 0u);
  }
  WaveFileHeader h;
  EXPECT_EQ(GetWaveDurationMs(dir.file("missing.wav").c_str(), &h), 0u);
}

TEST(DurationProbesTest, MovieDurations) {
  TempDir dir;
  struct Case {
    const char* name;
    DWORD rate, scale;
    int frames;
    std::uint32_t wantMs;
  };
  // The duration is frames x scale x 1000 / rate, so 300 frames at 30000/1001 last 300 x 1001 x
  // 1000 / 30000 = 10010 ms.
  const Case avis[] = {
      {"15-fps", 15, 1, 30, 2000},
      {"30000-1001", 30000, 1001, 300, 10010},
      {"one-frame-25-fps", 25, 1, 1, 40},
  };
  for (const Case& c : avis) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(std::string(c.name) + ".avi");
    // An empty string means the movie was written. The assertion stops the test here, as probing a
    // file that was not written would say nothing.
    ASSERT_EQ(mediafix::WriteAvi(path, 8, 6, c.frames, c.rate, c.scale), "");
    VideoFileHeader h;
    EXPECT_EQ(GetAviDurationMs(path.c_str(), &h), c.wantMs);
    EXPECT_EQ(h.main.rate, c.rate);
    EXPECT_EQ(h.main.scale, c.scale);
    EXPECT_EQ(h.main.length, static_cast<DWORD>(c.frames));
    EXPECT_EQ(h.videoFormat.biWidth, 8);
    EXPECT_EQ(h.videoFormat.biHeight, 6);
    EXPECT_EQ(h.video.length, static_cast<DWORD>(c.frames));
    EXPECT_EQ(h.audioFormat.wBitsPerSample, 0u);  // no audio
    EXPECT_EQ(h.audio.hasAudio, 0u);
  }
  // 20 frames of 50 ms.
  const std::string flc = dir.write("anim.flc", mediafix::FlcBytes(8, 6, 20, 50));
  VideoFileHeader h;
  EXPECT_EQ(GetAviDurationMs(flc.c_str(), &h), 1000u);
  EXPECT_EQ(h.main.length, 20u);
  EXPECT_EQ(h.videoFormat.biBitCount, 8u);
}

TEST(DurationProbesTest, UnreadableMoviesGiveZeroAndAZeroedHeader) {
  TempDir dir;
  const std::string text = "no movie in here, only text that is long enough to look like something\n";
  const std::string files[] = {
      dir.write("text.avi", text),
      dir.write("text.flc", text),
      dir.file("missing.avi"),
      // A sound file has a main header of sorts but no video.
      dir.write("sound.wav", mediafix::WaveBytes(1, 11025, 8, 11025, false)),
  };
  const std::array<std::uint8_t, sizeof(VideoFileHeader)> zero{};
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    VideoFileHeader h;
    // These values alone would describe 30 frames at 15 per second, or 2000 ms, so a header left
    // untouched cannot pass the comparison with zero.
    h.main.rate = 15;
    h.main.scale = 1;
    h.main.length = 30;
    h.main.fieldOption = 3;
    EXPECT_EQ(GetAviDurationMs(path.c_str(), &h), 0u);
    EXPECT_TRUE(MediaHeaderBytes(h) == zero);
  }
}

}  // namespace
