// The audio pass of a compile: the range walked in steps of one frame of the document's time base,
// each step the audio of every track mixed (the clip under the step on each audio track, and on
// each video track an AVI clip's own PCM audio), converted to the output format, changed in speed,
// scaled by the clip's volume envelope and written to a WAV file or an AVI audio stream.
#pragma once

#include <cstdint>
#include <string>

#include "output/audio_convert.h"
#include "output/audio_io.h"
#include "platform/vfw/avifile.h"
#include "platform/win/win_types.h"

struct TimelineEvent;
struct SourceFileNode;

// What the pass needs of the compile dialog that runs it.
class AudioPassHost {
 public:
  virtual ~AudioPassHost() = default;
  // The time base of the compile's document (24, 25 or 30 frames per second).
  virtual WORD TimeBase() const = 0;
  // The dialog's time-code control shows the time of the step (ms).
  virtual void ShowTimeCode(DWORD ms) = 0;
  virtual void DrawCompileProgress(DWORD ms) = 0;
  // The dialog's source cache (nullptr: none; AVI audio is then read through the maker's
  // library). The pass gives every audio track a node holding its clip's open audio stream.
  virtual SourceFileNode* SourceCache() = 0;
};

// Samples per channel of the next step, advancing the step counter (it starts at 1 in a pass): one
// second of 11025 x (rate / 11025) samples over each 24, 25 or 30 steps.
std::uint32_t SamplesPerFrame(DWORD rate, WORD fps, WORD* step);

// The source bytes to read for a step at another speed: want, rounded down to whole samples and
// held between half and twice the normal a, and at least (faster) or at most (slower) a.
WORD SpeedReadBytes(int sourceChannels, int sourceBits, std::int64_t a, std::int64_t want, float speedF);

// Scales samples [first, count) of the work buffer from level S toward E percent in 1 % steps.
void ApplyVolumeRamp(const AudioPassBuffers& buf, int b, std::int64_t first, std::int64_t count, int S, int E);
// One run of samples scaled by L percent (0..200).
void ScaleSamples8(BYTE* samples, std::int64_t count, int L);
void ScaleSamples16(std::int16_t* samples, std::int64_t count, int L);

// The mix of a step: cleared to silence, clips added, clamped into the output buffer.
void ClearMix(const AudioPassBuffers& buf, int b);
void AddToMix(const AudioPassBuffers& buf, std::int64_t n, int b, int c);
void ClampMix(const AudioPassBuffers& buf, std::int64_t n, int b, int c);

// Whether the pass can produce this output: 8 or 16 bits, 1 or 2 channels, 11025, 22050 or 44100
// Hz, a document time base of 24, 25 or 30.
bool AudioFormatSupported(int bits, int channels, DWORD rate, int timeBase);
// The compiles' check before they create anything: 0, or -1 after "Audio format not supported!".
int CheckAudioOutputFormat(int bits, int channels, DWORD rate, int timeBase);
// The bytes the pass writes for [start, end) (the sum of its steps).
std::uint64_t AudioRangeBytes(int bits, int channels, DWORD rate, int timeBase, LONG start, LONG end);
// A WAV output's check before it creates its file: 0, or -1 after the too-long text.
int CheckWavRange(int bits, int channels, DWORD rate, int timeBase, LONG start, LONG end);

// The pass over [start, end) ms of the timeline whose list head is given, into the WAV output
// (toWav, created by the caller with WriteWavHeader mode 0 and completed here) or the AVI audio
// stream. Returns 0 when done, 1 when stopped by ESC (the audio done so far stays, a WAV file is
// completed), -1 when it failed after its own message.
int CompileAudio(bool toWav, PAVISTREAM stream, TimelineEvent* listHead, int b, int c, DWORD r, double outputFps,
                 WORD framesPerBuffer, LONG start, LONG end, AudioPassHost& host, WavOutput* wav);
