// The audio pass's buffers and the routines that turn a clip's samples into the output format in
// place: 8 <-> 16 bits, mono <-> stereo, raising the rate by 2 or 4 with quadratic interpolation,
// lowering it by decimation, and changing the speed of a run between 50 % and 200 % by evenly
// dropping or inserting samples.
//
// Samples are Windows PCM: 8-bit unsigned around 128, 16-bit signed, stereo interleaved left
// first. The work buffer holds 8-bit samples for 8-bit output and 16-bit samples for 16-bit
// output. Every routine keeps its reads and writes inside the buffers, whatever counts it is
// given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/maker/media_headers.h"
#include "platform/win/win_types.h"

// The buffers of one audio pass, allocated once (movable blocks, locked while the pass runs).
// unit is the pass's buffer unit B in bytes.
class AudioPassBuffers {
 public:
  AudioPassBuffers() = default;
  ~AudioPassBuffers() { Free(); }
  AudioPassBuffers(const AudioPassBuffers&) = delete;
  AudioPassBuffers& operator=(const AudioPassBuffers&) = delete;

  // B = framesPerBuffer x 176400 / time base + 400. false (and nothing held) when a block could
  // not be had.
  bool Allocate(DWORD unit, int outputBits);
  void Free();
  bool allocated() const { return work_ != nullptr; }

  DWORD unit() const { return unit_; }
  int bits() const { return bits_; }
  // Capacities in samples.
  std::size_t workSamples() const { return workSamples_; }
  std::size_t source8Samples() const { return unit_; }
  std::size_t source16Samples() const { return unit_; }
  std::size_t mixValues() const { return unit_ / 2; }
  std::size_t outputBytes() const { return unit_; }
  std::size_t scratchSamples() const { return unit_; }

  BYTE* work8() const { return work_; }
  std::int16_t* work16() const { return reinterpret_cast<std::int16_t*>(work_); }
  BYTE* output() const { return output_; }
  BYTE* source8() const { return source8_; }
  std::int16_t* source16() const { return reinterpret_cast<std::int16_t*>(source16_); }
  std::int32_t* mix() const { return reinterpret_cast<std::int32_t*>(mix_); }
  // Three scratch blocks of unit 16-bit samples each (stereo separation and lengthening).
  std::int16_t* scratch16(int k) const { return reinterpret_cast<std::int16_t*>(scratch_[k]); }
  BYTE* scratch8(int k) const { return scratch_[k]; }

  // Fills the work buffer with silence (0x80 or 0) over its first `samples` samples.
  void SilenceWork(std::size_t samples) const;

 private:
  BYTE* Take(HGLOBAL* h, DWORD bytes);

  DWORD unit_ = 0;
  int bits_ = 8;
  std::size_t workSamples_ = 0;
  HGLOBAL handles_[8] = {};
  BYTE* work_ = nullptr;
  BYTE* output_ = nullptr;
  BYTE* source8_ = nullptr;
  BYTE* source16_ = nullptr;
  BYTE* mix_ = nullptr;
  BYTE* scratch_[3] = {};
};

// 16-bit work sample k = (8-bit source sample k - 128) << 8.
void WidenSamples(const AudioPassBuffers& buf, std::int64_t count);
// 8-bit work sample k = high byte of 16-bit source sample k, plus 128.
void NarrowSamples(const AudioPassBuffers& buf, std::int64_t count);

void MonoToStereo(const AudioPassBuffers& buf, int outputBits, std::int64_t n, std::int64_t a);
void StereoToMono(const AudioPassBuffers& buf, int outputBits, std::int64_t n, std::int64_t a, int sourceBits);
void RaiseRate8(const AudioPassBuffers& buf, int channels, std::int64_t n, int factor);
void RaiseRate16(const AudioPassBuffers& buf, int channels, std::int64_t n, int factor);
void LowerRate(const AudioPassBuffers& buf, int outputBits, int channels, std::int64_t samples, int factor,
               std::int64_t n, int sourceBits, int sourceChannels);

// The work buffer (source channels and rate, output width) converted to the output's channels and
// rate: channels first, at the source rate, then the rate. Returns 0.
int ConvertAudioFormat(const AudioPassBuffers& buf, std::int64_t a, std::int64_t n, int outputBits,
                       DWORD outputRate, int outputChannels, const PCMWAVEFORMAT& sourceFormat);

// Maps the run read (count source bytes, now in the work buffer in the output width) to the length
// of a step at normal speed, a bytes of the source. -1 (nothing changed) for a speed
// outside 50..200 or, when lengthening, a run that has that length already; else 0.
int ChangeAudioSpeed(const AudioPassBuffers& buf, int bits, int speed, std::int64_t count, int sourceChannels,
                     std::int64_t a, int sourceBits);
