// The audio pass: 60 s mixed from four audio tracks (44100 Hz 16-bit stereo at normal speed, the
// same at speed 150, one with a ramped envelope, and 22050 Hz 8-bit mono raised to the output
// rate) into a 44100 Hz 16-bit stereo WAV file, in seconds of audio per second.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "model/clip_operations.h"
#include "model/event_store.h"
#include "output/audio_mix.h"
#include "platform/win/bytes.h"
#include "tests/model/event_chain_check.h"

namespace {

// A sine tone written through the program's own WAV output.
std::string WriteTone(const std::string& path, DWORD rate, int bits, int channels, double seconds, double hz) {
  const auto frames = static_cast<std::uint32_t>(rate * seconds);
  ByteWriter w;
  for (std::uint32_t k = 0; k < frames; ++k) {
    const double v = std::sin(2 * M_PI * hz * k / rate) * 0.4;
    for (int c = 0; c < channels; ++c) {
      if (bits == 16) w.i16(static_cast<std::int16_t>(v * 32767));
      else w.u8(static_cast<std::uint8_t>(128 + v * 127));
    }
  }
  WavOutput wav;
  const auto ch = static_cast<WORD>(channels), b = static_cast<WORD>(bits);
  wav.WriteWavHeader(0, 0, rate, ch, b, path);
  wav.Append(w.data().data(), w.size());
  wav.WriteWavHeader(1, w.size(), rate, ch, b);
  return path;
}

class Host : public AudioPassHost {
 public:
  WORD TimeBase() const override { return 25; }
  void ShowTimeCode(DWORD) override {}
  void DrawCompileProgress(DWORD) override {}
  SourceFileNode* SourceCache() override { return nullptr; }
};

void BM_CompileAudio(benchmark::State& state) {
  char folder[] = "/tmp/qnwin-bench-XXXXXX";
  if (::mkdtemp(folder) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string dir = folder;
  const std::string stereo = WriteTone(dir + "/stereo.wav", 44100, 16, 2, 90, 440);
  const std::string mono = WriteTone(dir + "/mono.wav", 22050, 8, 1, 60, 660);
  TimelineEvent* list = MakeTestTimeline("AAAA", 3600000, 25);
  auto add = [&](int track, const std::string& path, std::int32_t played, std::int16_t speed) {
    TimelineEvent* clip = AddTestClip(list, track, 0, 60000, path.c_str());
    clip->playOut = played;
    clip->speed = speed;
    LoadMediaHeader(clip);
    clip->leftVolume = NewDefaultEnvelope();
    return clip;
  };
  add(1, stereo, 60000, 100);
  add(2, stereo, 90000, 150);
  add(3, stereo, 60000, 100)->leftVolume->level = 0;
  add(4, mono, 60000, 100);
  Host host;
  const std::string out = dir + "/out.wav";
  for (auto _ : state) {
    WavOutput wav;
    wav.WriteWavHeader(0, 0, 44100, 2, 16, out);
    if (CompileAudio(true, nullptr, list, 16, 2, 44100, 25, 1, 0, 60000, host, &wav) != 0) {
      state.SkipWithError("the pass failed");
      break;
    }
  }
  state.counters["audio_s_per_s"] = benchmark::Counter(60.0 * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
  FreeEventList(&list);
  std::system(("rm -rf " + dir).c_str());
}
BENCHMARK(BM_CompileAudio)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
