// The clip readers: WAV files found by their chunks and their extension, AVI audio through the
// source cache's stream or the maker's library, widths, silence past the data, and the AVI write.
#include "output/audio_io.h"

#include <gtest/gtest.h>


#include <filesystem>
#include <vector>

#include "platform/maker/brlavi.h"
#include "platform/vfw/avifile.h"
#include "render/source_cache.h"
#include "tests/output/audio_fixtures.h"
#include "tests/support/scripted_messages.h"
#include "output/audio_mix.h"

namespace {

constexpr DWORD kUnit = 176400 / 25 + 400;

PCMWAVEFORMAT Pcm(DWORD rate, int bits, int channels) {
  PCMWAVEFORMAT f;
  f.wFormatTag = 1;
  f.nChannels = static_cast<WORD>(channels);
  f.nSamplesPerSec = rate;
  f.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  f.nAvgBytesPerSec = rate * f.nBlockAlign;
  f.wBitsPerSample = static_cast<WORD>(bits);
  return f;
}

// An AVI file with one PCM audio stream of the given bytes, written by our AVI layer.
bool WriteAudioAvi(const std::string& path, const PCMWAVEFORMAT& f, const std::string& bytes) {
  PAVIFILE file = nullptr;
  if (AVIFileOpen(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr) != 0) return false;
  AVISTREAMINFO info;
  info.fccType = streamtypeAUDIO;
  info.dwScale = f.nBlockAlign;
  info.dwRate = f.nAvgBytesPerSec;
  info.dwSampleSize = f.nBlockAlign;
  PAVISTREAM stream = nullptr;
  bool ok = AVIFileCreateStream(file, &stream, &info) == 0 && AVIStreamSetFormat(stream, 0, &f, sizeof f) == 0 &&
            AVIStreamWrite(stream, 0, static_cast<LONG>(bytes.size() / f.nBlockAlign), bytes.data(),
                           static_cast<LONG>(bytes.size()), 0, nullptr, nullptr) == 0;
  if (stream != nullptr) AVIStreamRelease(stream);
  AVIFileRelease(file);
  return ok;
}

std::vector<int> Ramp16(int count) {
  std::vector<int> v;
  for (int k = 0; k < count; ++k) v.push_back((k * 397) % 60000 - 30000);
  return v;
}

class AudioReadTest : public testing::Test {
 protected:
  void Use(int bits) { ASSERT_TRUE(buf.Allocate(kUnit, bits)); }
  std::vector<int> Work(std::size_t count) const {
    std::vector<int> out;
    for (std::size_t k = 0; k < count; ++k) out.push_back(buf.bits() == 16 ? buf.work16()[k] : buf.work8()[k]);
    return out;
  }
  // Reads count source bytes from position at normal speed.
  void Read(const std::string& path, const PCMWAVEFORMAT& f, int b, std::int64_t position, std::int64_t count,
            SourceFileNode* cache = nullptr, int track = 0) {
    ClipAudioSource source;
    source.path = path;
    source.format = f;
    source.position = position;
    ReadClipAudio(buf, b, position, count, source, f.nChannels, count, f.wBitsPerSample, cache, track);
  }
  TempDir dir;
  AudioPassBuffers buf;
};

TEST_F(AudioReadTest, WavSamplesComeFromTheDataChunkWhateverPrecedesIt) {
  const std::vector<int> samples = Ramp16(400);
  const PCMWAVEFORMAT f = Pcm(44100, 16, 2);
  for (WavLayout layout : {WavLayout::Canonical, WavLayout::ListBeforeData, WavLayout::LongFormatChunk}) {
    SCOPED_TRACE(static_cast<int>(layout));
    const std::string path = WriteTestWav(dir, "clip.wav", 44100, 16, 2, samples, layout);
    Use(16);
    Read(path, f, 16, 40, 400);
    EXPECT_EQ(Work(200), std::vector<int>(samples.begin() + 20, samples.begin() + 220));
  }
}

TEST_F(AudioReadTest, PastTheEndOfTheDataIsExactSilence) {
  const std::vector<int> samples = Ramp16(100);
  const std::string path = WriteTestWav(dir, "short.wav", 44100, 16, 1, samples, WavLayout::ListBeforeData);
  Use(16);
  Read(path, Pcm(44100, 16, 1), 16, 150, 200);
  std::vector<int> expected(samples.begin() + 75, samples.end());
  expected.resize(100 + 8, 0);  // the run and its look-ahead
  EXPECT_EQ(Work(108), expected);
  Use(8);
  Read(path, Pcm(44100, 16, 1), 8, 400, 100);
  EXPECT_EQ(Work(50), std::vector<int>(50, 0x80));
}

TEST_F(AudioReadTest, WidthsChangeOnTheWayIn) {
  const std::string narrow = WriteTestWav(dir, "u8.wav", 11025, 8, 1, {0x80, 0xFF, 0x00, 0x81});
  Use(16);
  Read(narrow, Pcm(11025, 8, 1), 16, 0, 4);
  EXPECT_EQ(Work(4), (std::vector<int>{0, 32512, -32768, 256}));
  const std::string wide = WriteTestWav(dir, "s16.wav", 11025, 16, 1, {0x7FFF, -32768, 0, 0x0100});
  Use(8);
  Read(wide, Pcm(11025, 16, 1), 8, 0, 8);
  EXPECT_EQ(Work(4), (std::vector<int>{0xFF, 0x00, 0x80, 0x81}));
}

// The reader is chosen by the file name's extension, in any case; a WAV in a folder whose name
// holds ".wav" is not enough, and other kinds give silence.
TEST_F(AudioReadTest, ReadersByTheExtensionOfTheFileName) {
  const std::vector<int> samples{10, 20, 30, 40, 50, 60, 70, 80};
  const PCMWAVEFORMAT f = Pcm(11025, 8, 1);
  const std::string wav = WriteTestWav(dir, "clip.Wav", 11025, 8, 1, samples);
  std::filesystem::create_directory(dir.file("old.wav.d"));
  const std::string avi = dir.file("old.wav.d/clip.avi");
  ASSERT_TRUE(WriteAudioAvi(avi, f, std::string(samples.begin(), samples.end())));
  const std::string midi = dir.write("clip.mid", std::string(samples.begin(), samples.end()));
  for (const std::string& path : {wav, avi}) {
    SCOPED_TRACE(path);
    Use(8);
    Read(path, f, 8, 2, 6);
    EXPECT_EQ(Work(6), (std::vector<int>{30, 40, 50, 60, 70, 80}));
  }
  Use(8);
  Read(midi, f, 8, 0, 6);
  EXPECT_EQ(Work(6), std::vector<int>(6, 0x80));
}

TEST_F(AudioReadTest, AviAudioThroughTheOpenStreamEqualsTheLibraryRead) {
  const PCMWAVEFORMAT f = Pcm(22050, 16, 2);
  std::string bytes;
  for (int v : Ramp16(4000)) {
    bytes.push_back(static_cast<char>(v & 0xFF));
    bytes.push_back(static_cast<char>((v >> 8) & 0xFF));
  }
  const std::string avi = dir.file("movie.avi");
  ASSERT_TRUE(WriteAudioAvi(avi, f, bytes));
  // The cache grows a node for track 3, which holds the file's open audio stream.
  auto* cache = new SourceFileNode;
  InitSourceCache(1, cache);
  ReopenAudioStream(avi.c_str(), 3, cache);
  const SourceFileNode* node = FindSourceNode(cache, 3);
  ASSERT_NE(node, nullptr);
  ASSERT_NE(node->audioStream, nullptr);
  Use(16);
  Read(avi, f, 16, 1000, 3528, cache, 3);
  const std::vector<int> viaStream = Work(3528 / 2 + 8);
  FreeSourceCache(cache);
  Use(16);
  Read(avi, f, 16, 1000, 3528);
  EXPECT_EQ(Work(3528 / 2 + 8), viaStream);
  const std::vector<int> ramp = Ramp16(4000);
  EXPECT_EQ(std::vector<int>(viaStream.begin(), viaStream.begin() + 1764),
            std::vector<int>(ramp.begin() + 500, ramp.begin() + 2264));
}

// A file-size limit reached while the pass writes an AVI audio stream: one "Error writing frames!"
// and -1; the created file is never put in place, so the old one stays. In a child process.
TEST_F(AudioReadTest, AFullDiskFailsTheAviStreamOnce) {
  const std::string out = dir.write("out.avi", "old movie");
  EXPECT_TRUE(InChildWithFileLimit(200000, [&] {
    const PCMWAVEFORMAT f = Pcm(44100, 16, 2);
    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;
    AVISTREAMINFO info;
    info.fccType = streamtypeAUDIO;
    info.dwScale = 1;
    info.dwRate = 44100;
    info.dwSampleSize = 4;
    bool ok = AVIFileOpen(&file, out.c_str(), OF_CREATE | OF_WRITE, nullptr) == 0 &&
              AVIFileCreateStream(file, &stream, &info) == 0 && AVIStreamSetFormat(stream, 0, &f, sizeof f) == 0;
    TimelineEvent head;
    head.kind = kEventListHead;
    TestAudioHost host(25);
    ScriptedMessages user;
    user.Expect("Error writing frames!");
    ok = ok && CompileAudio(false, stream, &head, 16, 2, 44100, 25, 1, 0, 30000, host, nullptr) == -1;
    ok = ok && user.shown().size() == 1;
    if (stream != nullptr) AVIStreamRelease(stream);
    if (file != nullptr) AVIFileRelease(file);
    return ok;
  }));
  EXPECT_EQ(ReadFileBytes(out), "old movie");
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
  EXPECT_EQ(names, (std::vector<std::string>{"out.avi"}));
}

}  // namespace
