// The movie access readers on AVI files written by the AVI layer and by the ffmpeg program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/maker/brlavi.h"
#include "platform/vfw/avifile.h"
#include "platform/win/global_memory.h"
#include "tests/platform/maker/header_checks.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kW = 8, kH = 6, kFrames = 5;
// Rows are rounded up to whole 32-bit words: 8 * 24 = 192 bits gives (192 + 31) / 32 = 6 words, so
// 24 bytes and no padding at this width.
constexpr std::size_t kStride = ((kW * 24 + 31) / 32) * 4;

// Frame n: every pixel (blue, green, red) = (n * 40, x * 20, y * 30).
std::vector<std::uint8_t> FramePixels(int n) {
  std::vector<std::uint8_t> rows(kStride * kH, 0);
  for (int row = 0; row < kH; ++row)
    for (int x = 0; x < kW; ++x) {
      // Memory row 0 is the bottom line of the picture, so it holds y = 5 and a red of 150.
      const int y = kH - 1 - row;  // bottom-up
      std::uint8_t* p = rows.data() + kStride * row + 3 * x;
      // The largest values are 4 * 40 = 160, 7 * 20 = 140 and 5 * 30 = 150, so none wraps in a
      // byte and each frame and pixel keeps its own colour.
      p[0] = static_cast<std::uint8_t>(n * 40);
      p[1] = static_cast<std::uint8_t>(x * 20);
      p[2] = static_cast<std::uint8_t>(y * 30);
    }
  return rows;
}

// Byte i is i * 5 + 1 modulo 256. The pattern repeats only after 256 bytes, so sound read from a
// slightly wrong offset does not compare equal.
std::vector<std::uint8_t> AudioBytes(std::size_t n) {
  std::vector<std::uint8_t> a(n);
  for (std::size_t i = 0; i < n; ++i) a[i] = static_cast<std::uint8_t>(i * 5 + 1);
  return a;
}

// An uncompressed AVI of kFrames frames at 15 per second with, when asked, one second of 8-bit
// mono sound at 11025 Hz.
void WriteAvi(const std::string& path, bool withAudio) {
  PAVIFILE file = nullptr;
  // A failed ASSERT returns from this helper only; the calling test still runs on and then fails
  // at its own checks.
  ASSERT_EQ(AVIFileOpen(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
  AVISTREAMINFO vi;
  vi.fccType = streamtypeVIDEO;
  vi.fccHandler = kFourccDIB;
  vi.dwScale = 1;
  // The frame rate is dwRate / dwScale, here 15 / 1.
  vi.dwRate = 15;
  vi.dwSuggestedBufferSize = kStride * kH;
  vi.rcFrame = {0, 0, kW, kH};
  PAVISTREAM video = nullptr;
  ASSERT_EQ(AVIFileCreateStream(file, &video, &vi), AVIERR_OK);
  BITMAPINFOHEADER bi;
  bi.biSize = 40;
  bi.biWidth = kW;
  bi.biHeight = kH;
  bi.biPlanes = 1;
  bi.biBitCount = 24;
  bi.biSizeImage = kStride * kH;
  ASSERT_EQ(AVIStreamSetFormat(video, 0, &bi, sizeof bi), AVIERR_OK);
  PAVISTREAM audio = nullptr;
  if (withAudio) {
    AVISTREAMINFO ai;
    ai.fccType = streamtypeAUDIO;
    ai.dwScale = 1;
    ai.dwRate = 11025;
    ai.dwSampleSize = 1;
    ASSERT_EQ(AVIFileCreateStream(file, &audio, &ai), AVIERR_OK);
    PCMWAVEFORMAT f;
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = 11025;
    f.nAvgBytesPerSec = 11025;
    f.nBlockAlign = 1;
    f.wBitsPerSample = 8;
    ASSERT_EQ(AVIStreamSetFormat(audio, 0, &f, sizeof f), AVIERR_OK);
  }
  const std::vector<std::uint8_t> sound = AudioBytes(11025);
  // Frames and sound are interleaved. Each pass adds 11025 / 5 = 2205 samples, so five passes
  // write the whole second of sound although five frames at 15 per second last only a third of it.
  for (int n = 0; n < kFrames; ++n) {
    const auto px = FramePixels(n);
    ASSERT_EQ(AVIStreamWrite(video, n, 1, px.data(), static_cast<LONG>(px.size()), AVIIF_KEYFRAME, nullptr, nullptr),
              AVIERR_OK);
    if (audio != nullptr) {
      ASSERT_EQ(AVIStreamWrite(audio, n * 2205, 2205, sound.data() + n * 2205, 2205, 0, nullptr, nullptr), AVIERR_OK);
    }
  }
  // Every reference taken here is given back, the file last, before the tests open the same path
  // by name.
  if (audio != nullptr) AVIStreamRelease(audio);
  AVIStreamRelease(video);
  AVIFileRelease(file);
}

using namespace header_checks;


TEST(BrlaviAvi, HeaderBlocksOfAnAviWithSound) {
  TempDir dir;
  const std::string path = dir.file("clip.avi");
  WriteAvi(path, true);
  int results[5];
  const VideoFileHeader h = ReadAll(path, results);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(results[i], 1) << i;
  // Offsets count from the start of the whole video header block, so these rows pin its layout as
  // well as its values. Offset 264 is the sound's length in milliseconds: 11025 samples at 11025
  // Hz give 1000.
  struct Field {
    std::size_t offset;
    DWORD value;
  } fields32[] = {{12, 2},   {28, 1},   {32, 15},  {36, kFrames}, {40, 0},  {112, kFourccDIB},
                  {128, 1},  {132, 15}, {140, kFrames}, {264, 1000}, {260, 0}, {376, kW},
                  {380, kH}, {416, 11025}, {420, 11025}};
  for (const Field& f : fields32) EXPECT_EQ(At32(h, f.offset), f.value) << "offset " << f.offset;
  EXPECT_EQ(At16(h, 256), 1) << "has audio";
  EXPECT_EQ(At16(h, 386), 24);
  EXPECT_EQ(At16(h, 412), WAVE_FORMAT_PCM);
  EXPECT_EQ(At16(h, 414), 1);
  EXPECT_EQ(At16(h, 426), 8);
  EXPECT_EQ(h.audio.length, 11025u);
  EXPECT_STREQ(h.main.fileType, "AVI");
  // Every byte is the file's or zero: a second read gives the same block.
  int again[5];
  const VideoFileHeader h2 = ReadAll(path, again);
  EXPECT_EQ(std::memcmp(&h, &h2, sizeof h), 0);

  // The sound from any sample on.
  const std::vector<std::uint8_t> sound = AudioBytes(11025);
  std::vector<std::uint8_t> buf(3000, 0);
  // Samples 2000 to 4999 run over the chunk boundaries at 2205 and 4410, so the reader has to join
  // pieces of three chunks.
  EXPECT_EQ(BRL_AVIAUDIOREADFRAME(path.c_str(), 2000, buf.data(), 3000, 3000), 3000);
  EXPECT_EQ(std::memcmp(buf.data(), sound.data() + 2000, 3000), 0) << "a read across chunks";
  // Only 11025 - 11000 = 25 samples are left. A start exactly at the end gives 0 bytes, which is
  // not an error.
  EXPECT_EQ(BRL_AVIAUDIOREADFRAME(path.c_str(), 11000, buf.data(), 3000, 3000), 25);
  EXPECT_EQ(BRL_AVIAUDIOREADFRAME(path.c_str(), 11025, buf.data(), 3000, 3000), 0);
  EXPECT_EQ(BRL_AVIAUDIOREADFRAME(path.c_str(), 0, buf.data(), 100, 3000), 100) << "the buffer limits";
}

TEST(BrlaviAvi, SilentAviHasZeroedAudioBlocks) {
  TempDir dir;
  const std::string path = dir.file("silent.AVI");
  WriteAvi(path, false);
  int results[5];
  const VideoFileHeader h = ReadAll(path, results);
  EXPECT_EQ(results[0], 1);
  EXPECT_EQ(results[1], 1);
  EXPECT_EQ(results[2], 1);
  // The last two results belong to the audio blocks; the main and video blocks still succeed
  // without sound.
  EXPECT_EQ(results[3], 0);
  EXPECT_EQ(results[4], 0);
  EXPECT_EQ(At32(h, 12), 1u);
  EXPECT_TRUE(AllZero(h.audio));
  EXPECT_TRUE(AllZero(h.audioFormat));
  char buf[8];
  // A file without sound answers -1, which callers can tell from the 0 that marks the end of
  // existing sound.
  EXPECT_EQ(BRL_AVIAUDIOREADFRAME(path.c_str(), 0, buf, 8, 8), -1);
}

TEST(BrlaviAvi, FramesComeAs24BitBitmaps) {
  TempDir dir;
  const std::string path = dir.file("clip.avi");
  WriteAvi(path, true);
  // Counted before the first read, so the comparison at the end shows both that each frame was one
  // freeable block and that the refused read past the last frame left nothing behind.
  const std::size_t blocks = memtest::LiveBlocks();
  for (int n = 0; n < kFrames; ++n) {
    // The result points into a locked global block: a 40-byte bitmap header followed directly by
    // the pixel rows.
    void* p = BRL_AVIVIDEOREADFRAME(path.c_str(), n, nullptr);
    ASSERT_NE(p, nullptr) << n;
    BITMAPINFOHEADER bi;
    std::memcpy(&bi, p, 40);
    EXPECT_EQ(bi.biWidth, kW);
    EXPECT_EQ(bi.biHeight, kH);
    EXPECT_EQ(bi.biBitCount, 24);
    const auto want = FramePixels(n);
    EXPECT_EQ(std::memcmp(static_cast<const std::uint8_t*>(p) + 40, want.data(), want.size()), 0) << n;
    // The caller owns the block and has only its address, so the handle is looked up first, then
    // unlocked, then freed.
    const HGLOBAL h = GlobalHandle(p);
    GlobalUnlock(h);
    GlobalFree(h);
  }
  EXPECT_EQ(BRL_AVIVIDEOREADFRAME(path.c_str(), kFrames, nullptr), nullptr);
  EXPECT_EQ(memtest::LiveBlocks(), blocks);
}

TEST(BrlaviAvi, DamagedAvisFailWithZeroedBlocks) {
  TempDir dir;
  const std::string good = dir.file("good.avi");
  WriteAvi(good, true);
  const std::string bytes = ReadFileBytes(good);
  // The cases are no bytes at all, a RIFF tag followed by text, a real file cut after 100 bytes,
  // and a RIFF file whose form is WAVE. The size field there is built with an explicit length of 4
  // because it contains zero bytes.
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {{"empty.avi", ""},
               {"text.avi", "RIFF but not really a movie file, just text"},
               {"half.avi", bytes.substr(0, 100)},
               {"wav.avi", "RIFF" + std::string("\x24\0\0\0", 4) + "WAVE"}};
  for (const Case& c : cases) {
    const std::string path = dir.write(c.name, c.bytes);
    int results[5];
    const VideoFileHeader h = ReadAll(path, results);
    for (int r : results) EXPECT_EQ(r, 0) << c.name;
    EXPECT_TRUE(AllZero(h)) << c.name;
    EXPECT_EQ(BRL_AVIVIDEOREADFRAME(path.c_str(), 0, nullptr), nullptr) << c.name;
  }
}

// A compressed movie with sound written by ffmpeg: its codec code and timing.
TEST(BrlaviAvi, FfmpegMovieWithSound) {
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "the ffmpeg program is not installed";
  TempDir dir;
  const std::string path = dir.file("ff.avi");
  // Two seconds at 10 frames per second make the 20 frames expected below, and -ac 2 turns the
  // mono sine into stereo.
  const std::string cmd = "ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 "
                          "-t 2 -c:v mjpeg -vtag MJPG -c:a pcm_s16le -ac 2 '" + path + "' 2>/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  int results[5];
  const VideoFileHeader h = ReadAll(path, results);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(results[i], 1) << i;
  EXPECT_EQ(At32(h, 12), 2u);
  EXPECT_EQ(At32(h, 112), mmioFOURCC('M', 'J', 'P', 'G'));
  EXPECT_EQ(At32(h, 36), 20u);
  // Only the quotient is compared, since the writer may store the same rate as another pair of
  // scale and rate.
  EXPECT_EQ(static_cast<double>(At32(h, 32)) / At32(h, 28), 10.0);
  EXPECT_EQ(At32(h, 376), 64u);
  EXPECT_EQ(At32(h, 380), 48u);
  EXPECT_EQ(At16(h, 256), 1);
  // The sound need not end exactly on the two-second mark, so 50 ms of slack is allowed.
  EXPECT_NEAR(At32(h, 264), 2000, 50);
  EXPECT_EQ(At16(h, 414), 2);
  EXPECT_EQ(At32(h, 416), 22050u);
  EXPECT_EQ(At16(h, 426), 16);
  // This frame has to be decompressed, yet it arrives as a 24-bit bitmap like those of an
  // uncompressed file. Only its size and depth are checked.
  void* p = BRL_AVIVIDEOREADFRAME(path.c_str(), 10, nullptr);
  ASSERT_NE(p, nullptr);
  BITMAPINFOHEADER bi;
  std::memcpy(&bi, p, 40);
  EXPECT_EQ(bi.biWidth, 64);
  EXPECT_EQ(bi.biBitCount, 24);
  const HGLOBAL blk = GlobalHandle(p);
  GlobalUnlock(blk);
  GlobalFree(blk);
  std::vector<std::uint8_t> buf(400);
  // The request counts samples and the result counts bytes: 100 samples of 2 channels * 2 bytes
  // are 400.
  EXPECT_EQ(BRL_AVIAUDIOREADFRAME(path.c_str(), 100, buf.data(), 400, 100), 400);
}

}  // namespace
