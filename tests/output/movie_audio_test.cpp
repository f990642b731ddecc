// The audio of AVI outputs: the stream's format, the pass into it, and the interleaving of the
// temporary movie into the output file, checked by ffprobe and ffmpeg.
#include "output/movie_audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

#include "model/event_store.h"
#include "model/output_settings.h"
#include "tests/model/event_chain_check.h"
#include "tests/output/audio_fixtures.h"
#include "tests/support/scripted_messages.h"

namespace {

// A row of 16 pixels takes 48 bytes, a multiple of four, so DIB rows need no padding and a frame
// is exactly 16 * 16 * 3 = 768 bytes.
constexpr LONG kSide = 16;
constexpr DWORD kFps = 10;

// Each test builds the temporary movie a compile would leave and passes it to InterleaveMovie.
// MakeTimeline must run before MakeTempMovie, because the audio pass reads list.
class MovieAudioTest : public testing::Test {
 protected:
  void TearDown() override {
    // Some tests may end before they make a timeline, so the list can still be null here. The save
    // function is global and is reset so that a test's failing replacement does not reach the next
    // test.
    if (list != nullptr) FreeEventList(&list);
    SetInterleaveSave(nullptr);
  }

  // A timeline of one sine clip on an audio track, 2 s at 25 frames per second.
  void MakeTimeline() {
    const std::string clip = dir.file("tone.wav");
    std::vector<int> samples;
    for (int k = 0; k < 22050 * 2; ++k) samples.push_back(static_cast<int>(std::sin(k * 0.1) * 20000));
    WriteTestWav(dir, "tone.wav", 22050, 16, 1, samples);
    list = MakeTestTimeline("VA", 3600000, 25);
    AddAudioClip(list, 2, 0, 2000, clip, 0, 2000);
  }

  // The temporary movie of a compile: 20 uncompressed frames at 10 fps and the audio of the
  // timeline's range [0, 2000) from the pass.
  std::string MakeTempMovie(const OutputSettings& s) {
    // The video stream is created before the audio stream, and the ffprobe checks rely on this
    // order: index 0 is video, index 1 is audio.
    const std::string path = dir.file("temp.avi");
    PAVIFILE file = nullptr;
    EXPECT_EQ(AVIFileOpen(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr), 0);
    AVISTREAMINFO vi;
    vi.fccType = streamtypeVIDEO;
    vi.fccHandler = kFourccDIB;
    vi.dwScale = 1;
    vi.dwRate = kFps;
    vi.rcFrame = RECT{0, 0, kSide, kSide};
    PAVISTREAM video = nullptr, audio = nullptr;
    EXPECT_EQ(AVIFileCreateStream(file, &video, &vi), 0);
    BITMAPINFOHEADER bi;
    bi.biSize = 40;
    bi.biWidth = kSide;
    bi.biHeight = kSide;
    bi.biPlanes = 1;
    bi.biBitCount = 24;
    bi.biSizeImage = kSide * kSide * 3;
    EXPECT_EQ(AVIStreamSetFormat(video, 0, &bi, sizeof bi), 0);
    EXPECT_EQ(CreateMovieAudioStream(file, s, &audio), 0);
    std::vector<BYTE> frame(kSide * kSide * 3);
    // 20 frames at 10 per second last 2 seconds, the same as the audio range, so both streams end
    // together.
    for (LONG k = 0; k < 20; ++k) {
      // A still background with one small square that moves: a compressor can code the change.
      for (std::size_t p = 0; p < frame.size(); ++p) frame[p] = static_cast<BYTE>((p / 3) * 5);
      // The square covers rows 4 to 7 and moves one pixel a frame, starting again after 12. Its
      // rightmost column is 3 + 11 = 14, inside the 16. Just the green byte is changed, from 255
      // down to 255 - 9 * 19 = 84.
      for (LONG y = 0; y < 4; ++y)
        for (LONG x = 0; x < 4; ++x) frame[((y + 4) * kSide + (x + k % 12)) * 3 + 1] = static_cast<BYTE>(255 - 9 * k);
      EXPECT_EQ(AVIStreamWrite(video, k, 1, frame.data(), static_cast<LONG>(frame.size()), AVIIF_KEYFRAME, nullptr,
                               nullptr),
                0);
    }
    TestAudioHost host(25);
    EXPECT_EQ(CompileAudio(false, audio, list, s.ABitsPerSample, s.AChannels, s.ASamplePerSec, kFps, 1, 0, 2000, host,
                           nullptr),
              0);
    // The streams are released before the file that holds them. The file must be closed before the
    // path is returned, since the caller opens it at once.
    AVIStreamRelease(audio);
    AVIStreamRelease(video);
    AVIFileRelease(file);
    return path;
  }

  // Sets the audio fields alone; the other settings keep their defaults unless a test changes
  // them.
  static OutputSettings Settings(WORD bits, WORD channels, DWORD rate) {
    OutputSettings s;
    s.ABitsPerSample = bits;
    s.AChannels = channels;
    s.ASamplePerSec = rate;
    return s;
  }

  // Every sample of the file's first stream of a type, one entry per sample.
  static std::vector<std::string> Samples(const std::string& path, DWORD type) {
    std::vector<std::string> out;
    PAVISTREAM stream = nullptr;
    // A file that cannot be opened gives an empty list, and a failed read further down gives a
    // short one. Callers therefore have to check the number of entries and not just compare two
    // lists.
    if (AVIStreamOpenFromFile(&stream, path.c_str(), type, 0, OF_READ, nullptr) != 0) return out;
    for (LONG k = 0; k < AVIStreamLength(stream); ++k) {
      // 64 KB for one sample is ample here: an uncompressed frame is 768 bytes and an audio sample
      // at most 4.
      std::vector<char> buf(1 << 16);
      LONG bytes = 0;
      if (AVIStreamRead(stream, k, 1, buf.data(), static_cast<LONG>(buf.size()), &bytes, nullptr) != 0) break;
      out.emplace_back(buf.data(), static_cast<std::size_t>(bytes));
    }
    AVIStreamRelease(stream);
    return out;
  }

  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    // The order in which a directory is listed is unspecified, so the names are sorted before they
    // are compared with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

  TempDir dir;
  TimelineEvent* list = nullptr;
};

TEST_F(MovieAudioTest, StreamFormatsAsFfprobeReadsThem) {
  SKIP_WITHOUT("ffprobe");
  struct Case {
    WORD bits, channels;
    DWORD rate;
    const char* codec;
    WORD blockAlign;
    DWORD byteRate;
  };
  // The block size is channels * bits / 8 and the byte rate is that times the sample rate: 2 * 16
  // / 8 = 4 and 4 * 44100 = 176400 for the second case.
  const Case cases[] = {{8, 1, 11025, "pcm_u8", 1, 11025}, {16, 2, 44100, "pcm_s16le", 4, 176400}};
  MakeTimeline();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codec);
    const OutputSettings s = Settings(c.bits, c.channels, c.rate);
    const std::string out = dir.file("out.avi");
    // MakeTempMovie runs as an argument and leaves temp.avi in the folder. InterleaveMovie takes
    // that file over: the folder listing at the end of the loop no longer contains it.
    ASSERT_EQ(InterleaveMovie(nullptr, MakeTempMovie(s), out, s), 0);
    const std::string probe = RunCommand("ffprobe -v error -show_entries stream=index,codec_type,codec_name,sample_rate,"
                                         "channels:stream=duration -of compact " + out);
    EXPECT_NE(probe.find("stream|index=0|codec_name=rawvideo|codec_type=video"), std::string::npos) << probe;
    EXPECT_NE(probe.find("stream|index=1|codec_name=" + std::string(c.codec) + "|codec_type=audio|sample_rate=" +
                         std::to_string(c.rate) + "|channels=" + std::to_string(c.channels)),
              std::string::npos)
        << probe;
    PAVISTREAM audio = nullptr;
    ASSERT_EQ(AVIStreamOpenFromFile(&audio, out.c_str(), streamtypeAUDIO, 0, OF_READ, nullptr), 0);
    PCMWAVEFORMAT f;
    // In and out parameter: it must hold the size of the buffer before the format is read.
    LONG size = sizeof f;
    ASSERT_EQ(AVIStreamReadFormat(audio, 0, &f, &size), 0);
    EXPECT_EQ(f.nBlockAlign, c.blockAlign);
    EXPECT_EQ(f.nAvgBytesPerSec, c.byteRate);
    // The range of 50 steps at 25 fps is two whole seconds of samples.
    EXPECT_EQ(AVIStreamLength(audio), static_cast<LONG>(2 * c.rate));
    AVIStreamRelease(audio);
    EXPECT_EQ(Files(), (std::vector<std::string>{"out.avi", "tone.wav"}));
  }
}

TEST_F(MovieAudioTest, TheMovieCarriesTheSamplesOfAWavOutput) {
  SKIP_WITHOUT("ffmpeg");
  MakeTimeline();
  const OutputSettings s = Settings(16, 2, 44100);
  const std::string out = dir.file("out.avi");
  ASSERT_EQ(InterleaveMovie(nullptr, MakeTempMovie(s), out, s), 0);
  TestAudioHost host(25);
  const std::string wav = dir.file("same.wav");
  // The same timeline, format and range go through the WAV output, and its data must equal the
  // movie's audio byte for byte. Two seconds are 2 * 44100 * 4 = 352800 bytes.
  ASSERT_EQ(CompileToWav(list, wav, 16, 2, 44100, 0, 2000, host), 0);
  const std::string fromMovie = RunStdout("ffmpeg -v error -i " + out + " -map 0:a -f s16le -");
  EXPECT_EQ(fromMovie.size(), 2u * 44100 * 4);
  EXPECT_TRUE(fromMovie == WavData(wav));
}

// In file order, the audio written before the video of frames k to k + n - 1 reaches the start of
// frame k + n, rounded up to a whole sample.
TEST_F(MovieAudioTest, AudioLeadsEachGroupOfVideoFrames) {
  SKIP_WITHOUT("ffprobe");
  MakeTimeline();
  for (WORD n : {1, 4}) {
    SCOPED_TRACE(n);
    OutputSettings s = Settings(8, 1, 11025);
    // The number of video frames in one interleaved group. With 1, audio comes before each frame;
    // with 4, before frames 0, 4, 8, 12 and 16.
    s.VInterleave = n;
    const std::string out = dir.file("out.avi");
    ASSERT_EQ(InterleaveMovie(nullptr, MakeTempMovie(s), out, s), 0);
    std::istringstream packets(
        RunStdout("ffprobe -v error -show_entries packet=stream_index,pos,size -of csv=p=0 " + out));
    struct Packet {
      int stream;
      long long pos, size;
    };
    std::vector<Packet> order;
    std::string line;
    while (std::getline(packets, line)) {
      Packet p{};
      // The size is scanned before the position although the command names pos first: ffprobe
      // prints fields in its own fixed order, not in the order asked for. Lines that do not give
      // three numbers are dropped.
      if (std::sscanf(line.c_str(), "%d,%lld,%lld", &p.stream, &p.size, &p.pos) == 3) order.push_back(p);
    }
    // The test is about where the data lies in the file, so the packets are put in the order of
    // their byte positions, whatever order they were reported in.
    std::sort(order.begin(), order.end(), [](const Packet& a, const Packet& b) { return a.pos < b.pos; });
    long long audioBefore = 0;
    int frame = 0, checked = 0;
    for (const Packet& p : order) {
      if (p.stream == 1) {
        audioBefore += p.size;
        continue;
      }
      if (frame % n == 0) {
        // 8-bit mono makes one byte one sample, so byte sums are sample counts. For n = 1, frame 0
        // needs (11025 + 9) / 10 = 1103 samples, 1102.5 rounded up. For n = 4 it needs 4410. The
        // minimum stops at the 22050 samples that two seconds hold.
        const long long expected = std::min<long long>(22050, ((frame + n) * 11025 + kFps - 1) / kFps);
        EXPECT_EQ(audioBefore, expected) << "frame " << frame;
        ++checked;
      }
      ++frame;
    }
    EXPECT_EQ(frame, 20);
    // Makes sure the comparison really ran: 20 groups for n = 1 and 5 for n = 4. Without it,
    // output that could not be parsed would pass the loop unseen.
    EXPECT_EQ(checked, 20 / n);
  }
}

TEST_F(MovieAudioTest, VideoIsCopiedUnlessTheDataRateAsksForLess) {
  struct Case {
    SHORT dataRate;
    bool copied;
  };
  // Rates of -1 and 0 set no limit, and 32767 is far above what this small movie needs, so its
  // frames are copied. A rate of 1 is below it and forces recompression.
  const Case cases[] = {{-1, true}, {0, true}, {32767, true}, {1, false}};
  MakeTimeline();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dataRate);
    OutputSettings s = Settings(8, 1, 11025);
    s.VDataRate = c.dataRate;
    s.VCompressionType = mmioFOURCC('M', 'S', 'V', 'C');
    s.VKeyFrame = 5;
    const std::string temp = MakeTempMovie(s);
    // Read before the interleave, because the temporary movie is gone afterwards.
    const std::vector<std::string> before = Samples(temp, streamtypeVIDEO);
    const std::string out = dir.file("out.avi");
    ASSERT_EQ(InterleaveMovie(nullptr, temp, out, s), 0);
    const std::vector<std::string> after = Samples(out, streamtypeVIDEO);
    ASSERT_EQ(after.size(), 20u);
    EXPECT_EQ(after == before, c.copied);
    if (!c.copied) {
      PAVISTREAM video = nullptr;
      ASSERT_EQ(AVIStreamOpenFromFile(&video, out.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), 0);
      // Recompressed video follows VKeyFrame = 5: frames 0, 5, 10 and 15 are key frames and the
      // others are deltas.
      for (LONG k = 0; k < 20; ++k) EXPECT_EQ(AVIStreamIsKeyFrame(video, k) != 0, k % 5 == 0) << k;
      AVIStreamRelease(video);
    }
  }
  // The limit is 1000 bytes per unit of the data rate and is inclusive: 150000 bytes still fit a
  // rate of 150, one byte more does not.
  EXPECT_TRUE(InterleaveCopiesVideo(150, 150000));
  EXPECT_FALSE(InterleaveCopiesVideo(150, 150001));
}

TEST_F(MovieAudioTest, AFailedInterleaveKeepsAnExistingFile) {
  MakeTimeline();
  const OutputSettings s = Settings(8, 1, 11025);
  // Stands in for the interleaving save and fails without writing anything, so what is in the
  // folder afterwards is the work of InterleaveMovie's own failure path.
  SetInterleaveSave([](const char*, int, PAVISTREAM*, LPAVICOMPRESSOPTIONS*) { return AVIERR_FILEWRITE; });
  const std::string out = dir.write("out.avi", "the user's movie");
  {
    // The first scripted messages end with this scope, before a second set is made further down
    // for the case without an existing file.
    ScriptedMessages user;
    user.Expect("Interleave not completed!");
    EXPECT_EQ(InterleaveMovie(nullptr, MakeTempMovie(s), out, s), -1);
    EXPECT_EQ(user.shown().at(0).flags & MB_ICONMASK, MB_ICONSTOP);
  }
  EXPECT_EQ(ReadFileBytes(out), "the user's movie");
  EXPECT_EQ(Files(), (std::vector<std::string>{"out.avi", "tone.wav"}));
  // Without a file of that name the complete movie takes its place, both streams.
  std::filesystem::remove(out);
  ScriptedMessages user;
  user.Expect("Interleave not completed!");
  EXPECT_EQ(InterleaveMovie(nullptr, MakeTempMovie(s), out, s), -1);
  // The temporary movie itself has taken the output name: 20 video frames and its audio are there,
  // although the call still returns -1.
  EXPECT_EQ(Samples(out, streamtypeVIDEO).size(), 20u);
  EXPECT_FALSE(Samples(out, streamtypeAUDIO).empty());
  EXPECT_EQ(Files(), (std::vector<std::string>{"out.avi", "tone.wav"}));
}

TEST_F(MovieAudioTest, AMovieWithoutItsStreamsFailsWithItsText) {
  MakeTimeline();
  // A movie with one video frame and no audio stream. It opens, and its video can be found, so the
  // failure comes from the search for the audio.
  const std::string noAudio = dir.file("video.avi");
  {
    PAVIFILE file = nullptr;
    ASSERT_EQ(AVIFileOpen(&file, noAudio.c_str(), OF_CREATE | OF_WRITE, nullptr), 0);
    AVISTREAMINFO vi;
    vi.fccType = streamtypeVIDEO;
    vi.dwScale = 1;
    vi.dwRate = kFps;
    PAVISTREAM video = nullptr;
    ASSERT_EQ(AVIFileCreateStream(file, &video, &vi), 0);
    BITMAPINFOHEADER bi;
    bi.biSize = 40;
    bi.biWidth = bi.biHeight = kSide;
    bi.biPlanes = 1;
    bi.biBitCount = 24;
    ASSERT_EQ(AVIStreamSetFormat(video, 0, &bi, sizeof bi), 0);
    std::vector<BYTE> frame(kSide * kSide * 3, 9);
    AVIStreamWrite(video, 0, 1, frame.data(), static_cast<LONG>(frame.size()), AVIIF_KEYFRAME, nullptr, nullptr);
    AVIStreamRelease(video);
    AVIFileRelease(file);
  }
  const std::string out = dir.write("out.avi", "kept");
  ScriptedMessages user;
  // The two texts are expected in the order of the two calls below: first the movie without audio,
  // then the path that does not exist. Neither may touch the output file.
  user.Expect("Error get audio stream pointer!").Expect("Error open AVI file !");
  EXPECT_EQ(InterleaveMovie(nullptr, noAudio, out, Settings(8, 1, 11025)), -1);
  EXPECT_EQ(InterleaveMovie(nullptr, dir.file("missing.avi"), out, Settings(8, 1, 11025)), -1);
  EXPECT_EQ(user.pending(), 0u);
  EXPECT_EQ(ReadFileBytes(out), "kept");
}

}  // namespace
