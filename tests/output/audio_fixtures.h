// Fixtures of the audio tests: WAV files written by the test (canonical or with extra chunks),
// the peers sox and ffmpeg, timelines of audio clips, and a compile host that records what the
// pass shows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "model/timeline_event.h"
#include "output/audio_mix.h"
#include "tests/support/temp_dir.h"

enum class WavLayout { Canonical, ListBeforeData, LongFormatChunk };

// A PCM WAV file of the given samples (8-bit values 0..255, 16-bit signed), interleaved.
std::string WriteTestWav(const TempDir& dir, const std::string& name, DWORD rate, int bits, int channels,
                         const std::vector<int>& samples, WavLayout layout = WavLayout::Canonical);
// The sample data of a WAV file as our reader finds it.
std::string WavData(const std::string& path);

// Whether a program is on the PATH; the output of a shell command (stdout and stderr).
bool HaveTool(const char* name);
std::string RunCommand(const std::string& command);
// Its standard output alone (sample data).
std::string RunStdout(const std::string& command);
#define SKIP_WITHOUT(tool) \
  if (!HaveTool(tool)) GTEST_SKIP() << tool " is not installed"

// A clip on track `track` whose media header is read from its file, with play-in and play-out (ms
// of the source), speed and the default envelope.
TimelineEvent* AddAudioClip(TimelineEvent* list, int track, std::int32_t start, std::int32_t end,
                            const std::string& path, std::int32_t playIn, std::int32_t playOut, std::int16_t speed = 100);

class TestAudioHost : public AudioPassHost {
 public:
  explicit TestAudioHost(WORD timeBase) : timeBase_(timeBase) {}
  WORD TimeBase() const override { return timeBase_; }
  void ShowTimeCode(DWORD ms) override { times.push_back(ms); }
  void DrawCompileProgress(DWORD ms) override { progress.push_back(ms); }
  SourceFileNode* SourceCache() override { return cache; }
  std::vector<DWORD> times, progress;
  SourceFileNode* cache = nullptr;

 private:
  WORD timeBase_;
};

// Runs body in a child process whose files may grow to at most `limit` bytes (SIGXFSZ ignored, so
// a write past it fails as on a full disk); true when body returned true there.
bool InChildWithFileLimit(long limit, const std::function<bool()>& body);
// The same in a new process: the running test is started again by this test binary under the
// limit, and there the body runs (its result is the child's test result). Use it where the body
// needs threads that a forked child would not have. True in the parent when the child passed; in
// the child, body's result.
bool InFreshProcessWithFileLimit(long limit, const std::function<bool()>& body);

// Runs the pass over [start, end) into a WAV file at path; the pass's result.
int CompileToWav(TimelineEvent* list, const std::string& path, int bits, int channels, DWORD rate, LONG start,
                 LONG end, AudioPassHost& host);
