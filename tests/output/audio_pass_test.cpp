// The audio pass into WAV files: the file's header and length, the mix against sox, speeds,
// envelopes, ESC and the failures.
#include <gtest/gtest.h>


#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "model/event_store.h"
#include "output/audio_mix.h"
#include "render/source_cache.h"
#include "platform/framework/message_pump.h"
#include "platform/win/bytes.h"
#include "platform/win/global_memory.h"
#include "tests/model/event_chain_check.h"
#include "tests/output/audio_fixtures.h"
#include "tests/support/scripted_messages.h"

namespace {

class AudioPassTest : public testing::Test {
 protected:
  void TearDown() override {
    if (list != nullptr) FreeEventList(&list);
    frameworktest::SetPumpHook(nullptr);
  }
  void MakeList(const char* tracks, std::int16_t fps) { list = MakeTestTimeline(tracks, 3600000, fps); }
  // Only the files the test made are in the folder (no temporary file was left behind).
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string Sox(const std::string& args) { return RunCommand("sox " + args); }
  // sox's rough frequency of a file.
  double RoughFrequency(const std::string& path) {
    // sox's figure for a stereo file is not the tone's: the left channel is measured alone.
    const std::string out = RunCommand("sox " + path + " -n remix 1 stat");
    const auto at = out.find("Rough   frequency:");
    return at == std::string::npos ? -1 : std::atof(out.c_str() + at + 18);
  }
  // The tone's frequency from the upward zero crossings of the first channel of a 16-bit file.
  static double CrossingFrequency(const std::string& path, int channels, double rate = 44100) {
    const std::string data = WavData(path);
    const std::size_t frames = data.size() / (2 * channels);
    int crossings = 0, previous = 0;
    for (std::size_t k = 0; k < frames; ++k) {
      const std::size_t at = 2 * channels * k;
      const int v = static_cast<std::int16_t>(static_cast<std::uint8_t>(data[at]) | (static_cast<std::uint8_t>(data[at + 1]) << 8));
      if (k > 0 && previous < 0 && v >= 0) ++crossings;
      previous = v;
    }
    return crossings / (static_cast<double>(frames) / rate);
  }
  std::string Soxi(const char* option, const std::string& path) {
    std::string s = RunCommand(std::string("soxi ") + option + " " + path);
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
  }

  TempDir dir;
  TimelineEvent* list = nullptr;
};

TEST_F(AudioPassTest, OneStepGivesTheCompletedHeader) {
  MakeList("A", 24);
  TestAudioHost host(24);
  const std::string out = dir.file("one.wav");
  ASSERT_EQ(CompileToWav(list, out, 8, 1, 11025, 0, 42, host), 0);
  ByteWriter h;
  h.bytes("RIFF", 4);
  h.u32(496);
  h.bytes("WAVEfmt ", 8);
  h.u32(16);
  h.u16(1);
  h.u16(1);
  h.u32(11025);
  h.u32(11025);
  h.u16(1);
  h.u16(8);
  h.bytes("data", 4);
  h.u32(460);
  const std::string expected = std::string(h.data().begin(), h.data().end()) + std::string(460, '\x80');
  EXPECT_EQ(ReadFileBytes(out), expected);
  EXPECT_EQ(host.times, (std::vector<DWORD>{0}));
  EXPECT_EQ(host.progress, (std::vector<DWORD>{0, 42}));
  EXPECT_EQ(Files(), (std::vector<std::string>{"one.wav"}));
}

// An empty range in each of the twelve output formats: exact silence of the range's length, as
// soxi reads it.
TEST_F(AudioPassTest, EveryOutputFormatAsSoxiReadsIt) {
  SKIP_WITHOUT("soxi");
  MakeList("AV", 25);
  for (int bits : {8, 16})
    for (int channels : {1, 2})
      for (DWORD rate : {11025u, 22050u, 44100u}) {
        SCOPED_TRACE(testing::Message() << bits << " bits, " << channels << " channels, " << rate << " Hz");
        TestAudioHost host(25);
        const std::string out = dir.file("silence.wav");
        ASSERT_EQ(CompileToWav(list, out, bits, channels, rate, 0, 1000, host), 0);
        const std::uint64_t samples = 11026 * (rate / 11025);
        EXPECT_EQ(Soxi("-r", out), std::to_string(rate));
        EXPECT_EQ(Soxi("-b", out), std::to_string(bits));
        EXPECT_EQ(Soxi("-c", out), std::to_string(channels));
        EXPECT_EQ(Soxi("-s", out), std::to_string(samples));
        EXPECT_NEAR(std::atof(Soxi("-D", out).c_str()), static_cast<double>(samples) / rate, 1e-5);
        EXPECT_EQ(WavData(out), std::string(samples * channels * bits / 8, bits == 8 ? '\x80' : '\0'));
      }
}

TEST_F(AudioPassTest, AClipInTheOutputFormatIsCopiedExactly) {
  SKIP_WITHOUT("sox");
  const std::string clip = dir.file("tone.wav");
  Sox("-n -r 22050 -b 16 -c 2 " + clip + " synth 2 sine 440 sine 1000");
  MakeList("A", 25);
  ASSERT_NE(AddAudioClip(list, 1, 0, 2000, clip, 0, 2000), nullptr);
  TestAudioHost host(25);
  const std::string out = dir.file("out.wav");
  ASSERT_EQ(CompileToWav(list, out, 16, 2, 22050, 0, 2000, host), 0);
  const std::string expected = RunStdout("sox " + clip + " -t raw -");
  ASSERT_EQ(expected.size(), 2u * 22050 * 4);
  EXPECT_TRUE(RunStdout("sox " + out + " -t raw -") == expected);
}

TEST_F(AudioPassTest, TwoTracksMixAsSoxDoesWithThePeaksClamped) {
  SKIP_WITHOUT("sox");
  const std::string a = dir.file("a.wav"), b = dir.file("b.wav");
  Sox("-n -r 44100 -b 16 -c 1 " + a + " synth 1 sine 440");
  Sox("-n -r 44100 -b 16 -c 1 " + b + " synth 1 sine 660");
  MakeList("AA", 25);
  AddAudioClip(list, 1, 0, 1000, a, 0, 1000);
  AddAudioClip(list, 2, 0, 1000, b, 0, 1000);
  TestAudioHost host(25);
  const std::string out = dir.file("out.wav");
  ASSERT_EQ(CompileToWav(list, out, 16, 1, 44100, 0, 1000, host), 0);
  const std::string mixed = RunStdout("sox -V1 -m -v 1 " + a + " -v 1 " + b + " -D -t raw -");
  // The range runs four samples past the clips' 44100: silence there.
  const std::string ours = WavData(out);
  ASSERT_EQ(ours.size(), 88208u);
  ASSERT_EQ(mixed.size(), 88200u);
  EXPECT_EQ(ours.substr(88200), std::string(8, '\0'));
  int worst = 0, peaks = 0;
  for (std::size_t k = 0; k + 1 < mixed.size(); k += 2) {
    const int x = static_cast<std::int16_t>(static_cast<std::uint8_t>(ours[k]) | (static_cast<std::uint8_t>(ours[k + 1]) << 8));
    const int y = static_cast<std::int16_t>(static_cast<std::uint8_t>(mixed[k]) | (static_cast<std::uint8_t>(mixed[k + 1]) << 8));
    worst = std::max(worst, std::abs(x - y));
    if (x == 32767 || x == -32768) ++peaks;
  }
  EXPECT_LE(worst, 1);
  EXPECT_GT(peaks, 100);
}

TEST_F(AudioPassTest, RateAndSpeedKeepThePitchAndTheLength) {
  SKIP_WITHOUT("sox");
  const std::string mono = dir.file("mono.wav"), stereo = dir.file("stereo.wav");
  Sox("-n -r 11025 -b 8 -c 1 " + mono + " synth 4 sine 440");
  Sox("-n -r 11025 -b 8 -c 2 " + stereo + " synth 4 sine 440 sine 1000");
  struct Case {
    std::string clip;
    std::int16_t speed;
    std::int32_t slot, played;
    int channels;
    double frequency;
  };
  const Case cases[] = {
      {mono, 100, 2000, 2000, 2, 440}, {mono, 200, 2000, 4000, 2, 880}, {mono, 50, 2000, 1000, 2, 220},
      {stereo, 100, 2000, 2000, 1, 440},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.clip << " at " << c.speed);
    if (list != nullptr) FreeEventList(&list);
    MakeList("A", 30);
    AddAudioClip(list, 1, 0, c.slot, c.clip, 0, c.played, c.speed);
    TestAudioHost host(30);
    const std::string out = dir.file("out.wav");
    ASSERT_EQ(CompileToWav(list, out, 16, c.channels, 44100, 0, c.slot, host), 0);
    EXPECT_NEAR(CrossingFrequency(out, c.channels), c.frequency, c.frequency * 0.02);
    // sox's rough figure comes from the signal's slope, which the lengthening's inserted samples
    // (taken one sample further on) steepen: it reads about 228 at half speed.
    if (c.speed >= 100) {
      EXPECT_NEAR(RoughFrequency(out), c.frequency, c.frequency * 0.02);
    }
    EXPECT_NEAR(std::atof(Soxi("-D", out).c_str()), c.slot / 1000.0, 1e-9);
  }
}

// An AVI on a video track adds its own audio, read through the source cache's node of its track
// or, without a cache, through the maker's library: the same samples either way.
TEST_F(AudioPassTest, AviAudioOnAVideoTrackThroughTheCacheOrTheLibrary) {
  SKIP_WITHOUT("ffmpeg");
  const std::string movie = dir.file("movie.AVI");
  RunCommand("ffmpeg -v error -f lavfi -i testsrc=size=64x48:rate=25:duration=2 -f lavfi -i "
             "sine=frequency=440:sample_rate=22050:duration=2 -c:v mjpeg -c:a pcm_s16le -ac 2 -y " + movie);
  MakeList("VA", 25);
  ASSERT_NE(AddAudioClip(list, 1, 0, 2000, movie, 0, 2000), nullptr);
  std::string outputs[2];
  for (int withCache = 0; withCache < 2; ++withCache) {
    TestAudioHost host(25);
    if (withCache) {
      host.cache = new SourceFileNode;
      InitSourceCache(1, host.cache);
    }
    const std::string out = dir.file("out.wav");
    ASSERT_EQ(CompileToWav(list, out, 16, 2, 22050, 0, 2000, host), 0);
    if (withCache) {
      const SourceFileNode* node = FindSourceNode(host.cache, 1);
      EXPECT_TRUE(node != nullptr && node->audioStream != nullptr);
      FreeSourceCache(host.cache);
    }
    outputs[withCache] = WavData(out);
  }
  EXPECT_EQ(outputs[0].size(), 2u * 22050 * 4);
  EXPECT_TRUE(outputs[0] == outputs[1]);
  EXPECT_NE(outputs[0], std::string(outputs[0].size(), '\0'));
  EXPECT_NEAR(CrossingFrequency(dir.file("out.wav"), 2, 22050), 440, 9);
}

// No drift: a 20-minute source at speed 150 whose last second is another tone plays that tone,
// raised by the speed, in exactly the output's last 2/3 s, to within one step.
TEST_F(AudioPassTest, ALongFastClipEndsOnItsLastSecond) {
  constexpr int kRate = 11025, kSeconds = 1200;
  std::vector<int> samples(static_cast<std::size_t>(kRate) * kSeconds);
  for (std::size_t k = 0; k < samples.size(); ++k) {
    const double hz = k < samples.size() - kRate ? 300.0 : 1000.0;
    samples[k] = 128 + static_cast<int>(100 * std::sin(2 * M_PI * hz * static_cast<double>(k) / kRate));
  }
  const std::string clip = WriteTestWav(dir, "long.wav", kRate, 8, 1, samples);
  MakeList("A", 25);
  AddAudioClip(list, 1, 0, kSeconds * 1000 * 2 / 3, clip, 0, kSeconds * 1000, 150);
  TestAudioHost host(25);
  const std::string out = dir.file("out.wav");
  ASSERT_EQ(CompileToWav(list, out, 8, 1, kRate, 0, kSeconds * 1000 * 2 / 3, host), 0);
  const std::string data = WavData(out);
  ASSERT_EQ(data.size(), static_cast<std::size_t>(kRate) * kSeconds * 2 / 3);
  // Upward crossings per step of 441 samples: about 18 for the 450 Hz tone, 60 for 1500 Hz.
  auto crossings = [&](std::size_t from) {
    int n = 0;
    for (std::size_t k = from + 1; k < from + 441; ++k)
      if (static_cast<BYTE>(data[k - 1]) < 128 && static_cast<BYTE>(data[k]) >= 128) ++n;
    return n;
  };
  const std::size_t tail = static_cast<std::size_t>(kRate) * 2 / 3;
  const std::size_t start = data.size() - tail;
  EXPECT_LT(crossings(start - 2 * 441), 25);
  EXPECT_GT(crossings(start + 441), 50);
  EXPECT_GT(crossings(data.size() - 441), 50);
  // The change lies within one step of the expected sample.
  std::size_t change = 0;
  for (std::size_t k = start - 4 * 441; k + 441 < data.size(); k += 49) {
    if (crossings(k) > 40) {
      change = k;
      break;
    }
  }
  EXPECT_NEAR(static_cast<double>(change), static_cast<double>(start), 441.0);
}

TEST_F(AudioPassTest, EnvelopeLevelsScaleExactly) {
  // A constant 16-bit source of 20000: a flat 5000 halves it exactly; a segment from 250 to 250
  // counts 0 at its first point and 2 % at its second.
  const std::string clip = WriteTestWav(dir, "dc.wav", 44100, 16, 1, std::vector<int>(44100 * 2, 20000));
  struct Case {
    std::int16_t level;
    int firstStep, lastStep;
  };
  const Case cases[] = {{5000, 10000, 10000}, {250, 0, 200}, {10000, 20000, 20000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    if (list != nullptr) FreeEventList(&list);
    MakeList("A", 25);
    TimelineEvent* clipStart = AddAudioClip(list, 1, 0, 2000, clip, 0, 2000);
    for (VolumePoint* p = clipStart->leftVolume; p != nullptr; p = p->next) p->level = c.level;
    TestAudioHost host(25);
    const std::string out = dir.file("out.wav");
    ASSERT_EQ(CompileToWav(list, out, 16, 1, 44100, 0, 2000, host), 0);
    const std::string data = WavData(out);
    ASSERT_EQ(data.size(), 2u * 88200);
    auto sample = [&](std::size_t k) {
      return static_cast<int>(static_cast<std::int16_t>(static_cast<std::uint8_t>(data[2 * k]) |
                                                        (static_cast<std::uint8_t>(data[2 * k + 1]) << 8)));
    };
    for (std::size_t k = 0; k < 1768; k += 97) EXPECT_EQ(sample(k), c.firstStep) << k;
    for (std::size_t k = 88200 - 1760; k < 88200; k += 97) EXPECT_EQ(sample(k), c.lastStep) << k;
  }
}

TEST_F(AudioPassTest, ClipsOfOtherFormatsAddNothing) {
  // A 48 kHz clip at speed 200 and a six-channel clip would read past the buffers; a MIDI clip is
  // not audio the pass reads.
  std::vector<int> loud(48000 * 2 * 2, 30000);
  const std::string fast = WriteTestWav(dir, "48k.wav", 48000, 16, 2, loud);
  const std::string six = WriteTestWav(dir, "six.wav", 44100, 16, 6, std::vector<int>(44100 * 6, 30000));
  const std::string midi = dir.write("song.mid", "MThd\0\0\0\x06\0\0\0\x01\0\x60");
  MakeList("AAA", 25);
  AddAudioClip(list, 1, 0, 1000, fast, 0, 2000, 200);
  AddAudioClip(list, 2, 0, 1000, six, 0, 1000);
  AddAudioClip(list, 3, 0, 1000, midi, 0, 1000);
  TestAudioHost host(25);
  const std::string out = dir.file("out.wav");
  ASSERT_EQ(CompileToWav(list, out, 16, 2, 44100, 0, 1000, host), 0);
  EXPECT_EQ(WavData(out), std::string(44104u * 4, '\0'));
}

TEST_F(AudioPassTest, UnsupportedOutputFormatsMakeNoFile) {
  struct Case {
    int bits;
    WORD timeBase;
  };
  for (const Case& c : {Case{12, 25}, Case{16, 15}}) {
    MakeList("A", 25);
    ScriptedMessages user;
    user.Expect("Audio format not supported!");
    TestAudioHost host(c.timeBase);
    EXPECT_EQ(CheckAudioOutputFormat(c.bits, 1, 11025, c.timeBase), -1);
    EXPECT_EQ(user.pending(), 0u);
    EXPECT_EQ(user.shown().at(0).flags & MB_ICONMASK, MB_ICONSTOP);
    FreeEventList(&list);
  }
  EXPECT_TRUE(Files().empty());
  ScriptedMessages user;
  user.Expect("The audio of this range is too long for a WAV file!");
  EXPECT_EQ(CheckWavRange(16, 2, 44100, 30, 0, 36000000), -1);
  EXPECT_EQ(CheckWavRange(16, 2, 44100, 30, 0, 3600000), 0);
}

TEST_F(AudioPassTest, EachBufferFailingGivesNotEnoughMemory) {
  const std::string clip = WriteTestWav(dir, "dc.wav", 11025, 8, 1, std::vector<int>(11025, 200));
  MakeList("A", 25);
  AddAudioClip(list, 1, 0, 1000, clip, 0, 1000);
  for (unsigned n = 1; n <= 8; ++n) {
    SCOPED_TRACE(n);
    const std::string out = dir.file("out.wav");
    WavOutput wav;
    ASSERT_EQ(wav.WriteWavHeader(0, 0, 11025, 1, 8, out), 1);
    const std::size_t live = memtest::LiveBlocks();
    ScriptedMessages user;
    user.Expect("Not enough memory!");
    TestAudioHost host(25);
    memtest::FailNthAllocation(n);
    EXPECT_EQ(CompileAudio(true, nullptr, list, 8, 1, 11025, 25, 1, 0, 1000, host, &wav), -1);
    memtest::ResetFailures();
    EXPECT_EQ(user.pending(), 0u);
    EXPECT_EQ(memtest::LiveBlocks(), live);
  }
  // The unfinished WAV files were deleted with their outputs.
  EXPECT_EQ(Files(), (std::vector<std::string>{"dc.wav"}));
}

TEST_F(AudioPassTest, EscapeLeavesACompleteFileOfTheStepsDone) {
  SKIP_WITHOUT("soxi");
  const std::string clip = WriteTestWav(dir, "dc.wav", 11025, 8, 1, std::vector<int>(11025 * 2, 200));
  MakeList("A", 25);
  AddAudioClip(list, 1, 0, 2000, clip, 0, 2000);
  frameworktest::ResetPumpCount();
  frameworktest::SetPumpHook([](unsigned call) {
    if (call == 5) PostMessage(nullptr, WM_KEYDOWN, VK_ESCAPE);
  });
  TestAudioHost host(25);
  const std::string out = dir.file("out.wav");
  EXPECT_EQ(CompileToWav(list, out, 8, 1, 11025, 0, 2000, host), 1);
  EXPECT_EQ(Soxi("-s", out), std::to_string(442 + 440 + 442 + 440 + 442));
  EXPECT_EQ(WavData(out), std::string(2206, '\xC8'));
  EXPECT_EQ(host.times.size(), 5u);
}

// A file-size limit reached during the pass: one "Error writing frames!", -1, the old file as it
// was and no temporary file. Run in a child process, where the limit cannot hurt the test run.
TEST_F(AudioPassTest, AFullDiskFailsOnceAndKeepsTheOldFile) {
  const std::string out = dir.write("out.wav", "old contents");
  EXPECT_TRUE(InChildWithFileLimit(20000, [&] {
    MakeList("A", 25);
    TestAudioHost host(25);
    ScriptedMessages user;
    user.Expect("Error writing frames!");
    const int result = CompileToWav(list, out, 16, 2, 44100, 0, 5000, host);
    return result == -1 && user.shown().size() == 1 && user.shown()[0].flags == MB_OK;
  }));
  EXPECT_EQ(ReadFileBytes(out), "old contents");
  EXPECT_EQ(Files(), (std::vector<std::string>{"out.wav"}));
}

}  // namespace
