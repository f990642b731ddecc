// Waveforms: one bitmap of 2400 columns from cached points, and the cache of a 10-minute
// 44.1 kHz 16-bit stereo WAV built from its samples (time; the samples and the largest version
// are the peak memory, reported as counters).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/clip_file_info.h"
#include "model/event_store.h"
#include "model/test_doc.h"
#include "timeline/draw/waveform_cache.h"

namespace fs = std::filesystem;

namespace {

// A lone clip start of a WAV source; FreeEventList frees it.
TimelineEvent* WavClip(const std::string& path, std::uint32_t dataSize) {
  TimelineEvent* clip = nullptr;
  // Null goes back before a field is touched if no event could be made.
  if (NewEvent(nullptr, nullptr, &clip) == 0 || clip == nullptr) return nullptr;
  clip->kind = kEventClipStart;
  clip->trackType = kTrackAudio;
  clip->mediaType = kMediaWav;
  clip->speed = 100;
  // The format fields have to agree with each other: two 16-bit channels make 4 bytes per sample
  // frame, and 44100 of those make 176400 bytes per second.
  auto* w = static_cast<WaveFileHeader*>(NewMediaHeader(clip, sizeof(WaveFileHeader)));
  w->format.wFormatTag = 1;
  w->format.nChannels = 2;
  w->format.nSamplesPerSec = 44100;
  w->format.nAvgBytesPerSec = 44100 * 4;
  w->format.nBlockAlign = 4;
  w->format.wBitsPerSample = 16;
  w->dataSize = dataSize;
  FillClipFileInfo(&clip->fileInfo, path);
  return clip;
}

// Times the drawing alone, as the points are made in memory before the loop.
void BM_DrawWaveformPolyline(benchmark::State& state) {
  TimelineEvent* clip = WavClip("/nonexistent.wav", 1000);
  clip->viewRect = SmallRect{0, 0, 2400, 30};
  std::vector<std::int16_t> points(2400);
  // Steps of 977 sweep the whole 16-bit range and wrap: point 0 is -32768, point 67 is 32691 and
  // point 68 is back at -31868.
  for (std::size_t i = 0; i < points.size(); ++i) points[i] = static_cast<std::int16_t>((i * 977) % 65536 - 32768);
  for (auto _ : state) {
    // Dropping the last bitmap first makes each pass start without one.
    clip->leftWave.reset();
    DrawWaveformPolyline(nullptr, clip, 0, 2400, 2400, points, 0);
    benchmark::DoNotOptimize(clip->leftWave);
  }
  FreeEventList(&clip);
}
BENCHMARK(BM_DrawWaveformPolyline)->Unit(benchmark::kMicrosecond);

void BM_BuildWaveformCache(benchmark::State& state) {
  const fs::path home = fs::temp_directory_path() / ("wavebench-" + std::to_string(::getpid()));
  fs::create_directories(home);
  ::setenv("QNWIN_HOME", home.c_str(), 1);
  // 105840000 bytes, which still fits in 32 bits.
  const std::uint32_t dataSize = 600u * 44100u * 4u;
  const fs::path source = home / "ten-minutes.wav";
  {
    std::ofstream out(source, std::ios::binary);
    CanonicalWaveHeader h = MakeCanonicalWaveHeader(2, 44100, 16, dataSize);
    out.write(reinterpret_cast<const char*>(&h), sizeof(h));
    std::vector<char> block(1 << 20);
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31);
    // The source is written in 1 MiB blocks: 100 full ones and a last one of 982400 bytes, cut by
    // the min so that the data matches the size in the header.
    for (std::uint32_t done = 0; done < dataSize; done += static_cast<std::uint32_t>(block.size())) {
      out.write(block.data(), static_cast<std::streamsize>(std::min<std::size_t>(block.size(), dataSize - done)));
    }
  }
  auto* doc = new CTestDoc;
  TimelineEvent* clip = WavClip(source.string(), dataSize);
  doc->eventList = clip;
  std::string error;
  for (auto _ : state) {
    // Clearing the cache info and removing the cache file below keep a pass from starting with the
    // result of the one before.
    clip->waveCacheInfo = ClipFileInfo{};
    if (!BuildWaveformCache(doc, clip, &error)) state.SkipWithError(error.c_str());
    // The removal is housekeeping, so the clock stands still for it.
    state.PauseTiming();
    fs::remove(clip->waveCacheInfo.path);
    state.ResumeTiming();
  }
  state.counters["sample_MB"] = static_cast<double>(dataSize) / (1 << 20);
  state.counters["largest_version_MB"] =
      static_cast<double>(2 * WaveformPointCount(doc, 1, 0, 600000)) / (1 << 20);
  // The clip is taken out of the document before it is freed, so the document's deletion can't
  // reach it.
  doc->eventList = nullptr;
  FreeEventList(&clip);
  delete doc;
  fs::remove_all(home);
}
// The count is fixed at two passes, as each one works through about 101 MiB of samples.
BENCHMARK(BM_BuildWaveformCache)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
