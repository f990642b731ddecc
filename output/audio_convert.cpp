#include "output/audio_convert.h"

#include <algorithm>
#include <cstring>

#include "platform/win/global_memory.h"

namespace {

using i64 = std::int64_t;

i64 Clamp(i64 v, i64 lo, i64 hi) { return v < lo ? lo : (v > hi ? hi : v); }
i64 Cap(i64 count, std::size_t capacity) { return Clamp(count, 0, static_cast<i64>(capacity)); }

// The work buffer's capacity is counted in samples of the pass's output width: a routine asked
// for the other width does nothing.
bool WidthIs(const AudioPassBuffers& buf, int bits) { return buf.allocated() && buf.bits() == bits; }

std::int16_t Hold16(i64 v) { return static_cast<std::int16_t>(Clamp(v, -32768, 32767)); }
BYTE Hold8(i64 v) { return static_cast<BYTE>(Clamp(v, -128, 127) + 128); }

// Work samples as signed values in one width, so the channel and rate routines are written once.
template <typename T>
struct Samples;
template <>
struct Samples<BYTE> {
  static BYTE* Work(const AudioPassBuffers& b) { return b.work8(); }
  static BYTE* Scratch(const AudioPassBuffers& b, int k) { return b.scratch8(k); }
  static i64 Value(BYTE s) { return static_cast<i64>(s) - 128; }
  static BYTE Store(i64 v) { return Hold8(v); }
  static constexpr BYTE kSilence = 0x80;
};
template <>
struct Samples<std::int16_t> {
  static std::int16_t* Work(const AudioPassBuffers& b) { return b.work16(); }
  static std::int16_t* Scratch(const AudioPassBuffers& b, int k) { return b.scratch16(k); }
  static i64 Value(std::int16_t s) { return s; }
  static std::int16_t Store(i64 v) { return Hold16(v); }
  static constexpr std::int16_t kSilence = 0;
};

// ---- rate raising ------------------------------------------------------------------------------

// Weights of the quadratic through three equally spaced samples, for the points between them.
struct Weights {
  double w[3];
};
// Factor 2: the point half-way before the window's middle and half-way after it.
constexpr Weights kHalfBefore{{0.375, 0.75, -0.125}};
constexpr Weights kHalfAfter{{-0.125, 0.75, 0.375}};
// Factor 4: the three points after the window's first sample and the three after its middle.
constexpr Weights kQuarter[6] = {
    {{0.65625, 0.4375, -0.09375}}, {{0.375, 0.75, -0.125}},  {{0.15625, 0.9375, -0.09375}},
    {{-0.09375, 0.9375, 0.15625}}, {{-0.125, 0.75, 0.375}}, {{-0.09375, 0.4375, 0.65625}},
};

// 8-bit: floating point from the signed samples, truncated toward zero.
i64 Interpolate8(const Weights& w, i64 x0, i64 x1, i64 x2) {
  return static_cast<i64>(w.w[0] * static_cast<double>(x0) + w.w[1] * static_cast<double>(x1) +
                          w.w[2] * static_cast<double>(x2));
}

// 16-bit: each weight as signed powers of two, each term an arithmetic right shift.
i64 Times(double weight, i64 x) {
  if (weight == 0.75) return x - (x >> 2);
  if (weight == 0.375) return (x >> 2) + (x >> 3);
  if (weight == -0.125) return -(x >> 3);
  if (weight == 0.65625) return (x >> 1) + (x >> 3) + (x >> 5);
  if (weight == 0.4375) return (x >> 1) - (x >> 4);
  if (weight == -0.09375) return -((x >> 4) + (x >> 5));
  if (weight == 0.15625) return (x >> 3) + (x >> 5);
  if (weight == 0.9375) return x - (x >> 4);
  return 0;
}
i64 Interpolate16(const Weights& w, i64 x0, i64 x1, i64 x2) {
  return Times(w.w[0], x0) + Times(w.w[1], x1) + Times(w.w[2], x2);
}

template <typename T>
i64 Interpolate(const Weights& w, i64 x0, i64 x1, i64 x2) {
  if constexpr (sizeof(T) == 1) return Interpolate8(w, x0, x1, x2);
  else return Interpolate16(w, x0, x1, x2);
}

// Expands a mono run of h inputs in place to h x factor outputs, from its end backwards; x holds
// at least h x factor samples and the inputs' look-ahead. An odd run's first outputs come from
// the window at its first input, as an even run's would.
template <typename T>
void RaiseRun(T* x, i64 h, int factor) {
  using S = Samples<T>;
  if (h <= 0) return;
  const i64 head[3] = {S::Value(x[0]), S::Value(x[1]), S::Value(x[2])};
  if (factor == 2) {
    i64 i = h - 1;
    for (; i > 0; i -= 2) {
      const i64 a = S::Value(x[i - 1]), b = S::Value(x[i]), c = S::Value(x[i + 1]);
      x[2 * i + 1] = S::Store(Interpolate<T>(kHalfAfter, a, b, c));
      x[2 * i] = S::Store(b);
      x[2 * i - 1] = S::Store(Interpolate<T>(kHalfBefore, a, b, c));
      x[2 * i - 2] = S::Store(a);
    }
    if (i == 0) {
      x[1] = S::Store(Interpolate<T>(kHalfBefore, head[0], head[1], head[2]));
      x[0] = S::Store(head[0]);
    }
  } else {
    i64 j = h - 2;
    for (; j >= 0; j -= 2) {
      const i64 a = S::Value(x[j]), b = S::Value(x[j + 1]), c = S::Value(x[j + 2]);
      for (int k = 5; k >= 3; --k) x[4 * j + 2 + k] = S::Store(Interpolate<T>(kQuarter[k], a, b, c));
      x[4 * j + 4] = S::Store(b);
      for (int k = 2; k >= 0; --k) x[4 * j + 1 + k] = S::Store(Interpolate<T>(kQuarter[k], a, b, c));
      x[4 * j] = S::Store(a);
    }
    if (j == -1) {
      for (int k = 0; k < 3; ++k) x[1 + k] = S::Store(Interpolate<T>(kQuarter[k], head[0], head[1], head[2]));
      x[0] = S::Store(head[0]);
    }
  }
}

// Copies channel ch of an interleaved stereo run of `pairs` pairs into out.
template <typename T>
void Deinterleave(const T* in, i64 pairs, int ch, T* out) {
  for (i64 k = 0; k < pairs; ++k) out[k] = in[2 * k + ch];
}
template <typename T>
void Interleave(const T* left, const T* right, i64 pairs, T* out) {
  for (i64 k = 0; k < pairs; ++k) {
    out[2 * k] = left[k];
    out[2 * k + 1] = right[k];
  }
}

template <typename T>
void RaiseRate(const AudioPassBuffers& buf, int channels, i64 n, int factor) {
  if ((factor != 2 && factor != 4) || !WidthIs(buf, 8 * sizeof(T))) return;
  T* work = Samples<T>::Work(buf);
  const i64 capacity = static_cast<i64>(buf.workSamples());
  // Outputs must fit the work buffer and the inputs' look-ahead the run before them.
  const i64 h = Cap(n * channels / factor, static_cast<std::size_t>(std::max<i64>(0, capacity / factor - 4)));
  if (channels == 1) {
    RaiseRun(work, h, factor);
    return;
  }
  const i64 half = h / 2;
  const i64 scratch = static_cast<i64>(buf.scratchSamples());
  if (half * factor > scratch || half + 3 > scratch) return;
  T* left = Samples<T>::Scratch(buf, 0);
  T* right = Samples<T>::Scratch(buf, 1);
  Deinterleave(work, half + 3, 0, left);
  Deinterleave(work, half + 3, 1, right);
  RaiseRun(left, half, factor);
  RaiseRun(right, half, factor);
  Interleave(left, right, half * factor, work);
}

// ---- speed change ------------------------------------------------------------------------------

// Shortens a mono run of N inputs to M outputs (M < N) in place: one sample dropped at the end of
// every group, the groups spread evenly; output M is input N.
template <typename T>
void ShortenRun(T* x, i64 N, i64 M) {
  if (M >= N) return;
  i64 q = std::max<i64>(1, M / (N - M));
  i64 C = 0;
  if (q * (N - M) != M) C = (q + 2) * (M - q * (N - M));
  if (C < 0 || C > N) C = 0;
  i64 out = 0, in = 0;
  const i64 shortGroups = (N - C) / (q + 1), longGroups = C / (q + 2);
  for (i64 g = 0; g < shortGroups; ++g, in += q + 1)
    for (i64 k = 0; k < q; ++k) x[out++] = x[in + k];
  for (i64 g = 0; g < longGroups; ++g, in += q + 2)
    for (i64 k = 0; k < q + 1; ++k) x[out++] = x[in + k];
  x[M] = x[N];
}

// Lengthens a mono run of N inputs to M outputs (M > N) through `block` (M + look-ahead samples):
// one interpolated sample after the first of every group; output M is input N.
template <typename T>
void LengthenRun(T* x, i64 N, i64 M, T* block, i64 blockSamples) {
  using S = Samples<T>;
  i64 q = std::max<i64>(1, N / (M - N));
  i64 C = (q + 1) * (N - q * (M - N));
  if (C < 0 || C > N) C = 0;
  std::fill(block, block + blockSamples, S::kSilence);
  i64 out = 0, s = 0;
  auto group = [&](i64 length) {
    const i64 x0 = S::Value(x[s]), x1 = S::Value(x[s + 1]), x3 = S::Value(x[s + 3]);
    if (out < blockSamples) block[out++] = x[s];
    if (out < blockSamples) block[out++] = S::Store((x0 >> 2) + (x0 >> 3) - (x1 >> 2) - (x3 >> 3) + x1);
    for (i64 k = 1; k < length && out < blockSamples; ++k) block[out++] = x[s + k];
    s += length;
  };
  const i64 shortGroups = (N - C) / q, longGroups = C / (q + 1);
  for (i64 g = 0; g < shortGroups; ++g) group(q);
  for (i64 g = 0; g < longGroups; ++g) group(q + 1);
  block[M] = x[N];
  std::copy(block, block + blockSamples, x);
}

template <typename T>
int ChangeSpeed(const AudioPassBuffers& buf, int speed, i64 N, i64 M, int channels) {
  if (!WidthIs(buf, 8 * sizeof(T))) return -1;
  T* work = Samples<T>::Work(buf);
  const bool shorten = speed > 100;
  if (shorten && M >= N) return 0;
  if (!shorten && M <= N) return -1;
  // Look-ahead: the inputs are read up to three past the run, the outputs written with theirs.
  constexpr i64 kAhead = sizeof(T) == 1 ? 16 : 8;
  const i64 room = static_cast<i64>(channels == 2 ? buf.scratchSamples() : buf.workSamples());
  const i64 perChannel = channels == 2 ? static_cast<i64>(buf.workSamples()) / 2 : room;
  if (std::max(N, M) + kAhead + 4 > std::min(room, perChannel)) return -1;
  T* block = Samples<T>::Scratch(buf, 2);
  if (channels == 1) {
    if (shorten) ShortenRun(work, N, M);
    else LengthenRun(work, N, M, block, M + kAhead);
    return 0;
  }
  T* left = Samples<T>::Scratch(buf, 0);
  T* right = Samples<T>::Scratch(buf, 1);
  const i64 copied = std::max(N, M) + kAhead;
  Deinterleave(work, copied, 0, left);
  Deinterleave(work, copied, 1, right);
  for (T* run : {left, right}) {
    if (shorten) ShortenRun(run, N, M);
    else LengthenRun(run, N, M, block, M + kAhead);
  }
  Interleave(left, right, M + kAhead, work);
  return 0;
}

}  // namespace

// ---- buffers -----------------------------------------------------------------------------------

BYTE* AudioPassBuffers::Take(HGLOBAL* h, DWORD bytes) {
  *h = GlobalAlloc(GHND, bytes);
  return *h == 0 ? nullptr : static_cast<BYTE*>(GlobalLock(*h));
}

bool AudioPassBuffers::Allocate(DWORD unit, int outputBits) {
  Free();
  unit_ = unit;
  bits_ = outputBits;
  const DWORD workBytes = outputBits == 16 ? 2 * unit : unit;
  BYTE* blocks[8] = {};
  const DWORD sizes[8] = {workBytes, unit, unit, 2 * unit, 2 * unit, 2 * unit, 2 * unit, 2 * unit};
  for (int k = 0; k < 8; ++k) {
    blocks[k] = Take(&handles_[k], sizes[k]);
    if (blocks[k] == nullptr) {
      Free();
      return false;
    }
  }
  work_ = blocks[0];
  output_ = blocks[1];
  source8_ = blocks[2];
  source16_ = blocks[3];
  mix_ = blocks[4];
  for (int k = 0; k < 3; ++k) scratch_[k] = blocks[5 + k];
  workSamples_ = unit;
  return true;
}

void AudioPassBuffers::Free() {
  for (HGLOBAL& h : handles_) {
    if (h != 0) {
      GlobalUnlock(h);
      GlobalFree(h);
      h = 0;
    }
  }
  work_ = output_ = source8_ = source16_ = mix_ = nullptr;
  for (BYTE*& s : scratch_) s = nullptr;
  workSamples_ = 0;
}

void AudioPassBuffers::SilenceWork(std::size_t samples) const {
  samples = std::min(samples, workSamples_);
  if (bits_ == 16) std::fill(work16(), work16() + samples, std::int16_t{0});
  else std::fill(work8(), work8() + samples, BYTE{0x80});
}

// ---- widths ------------------------------------------------------------------------------------

void WidenSamples(const AudioPassBuffers& buf, std::int64_t count) {
  if (!WidthIs(buf, 16)) return;
  count = Cap(count, std::min(buf.source8Samples(), buf.workSamples()));
  const BYTE* in = buf.source8();
  std::int16_t* out = buf.work16();
  for (i64 k = 0; k < count; ++k) out[k] = static_cast<std::int16_t>((static_cast<int>(in[k]) - 128) * 256);
}

void NarrowSamples(const AudioPassBuffers& buf, std::int64_t count) {
  if (!WidthIs(buf, 8)) return;
  count = Cap(count, std::min(buf.source16Samples(), buf.workSamples()));
  const std::int16_t* in = buf.source16();
  BYTE* out = buf.work8();
  for (i64 k = 0; k < count; ++k) out[k] = static_cast<BYTE>(((in[k] >> 8) + 128) & 0xFF);
}

// ---- channels ----------------------------------------------------------------------------------

void MonoToStereo(const AudioPassBuffers& buf, int outputBits, std::int64_t /*n*/, std::int64_t a) {
  if (!WidthIs(buf, outputBits)) return;
  const i64 capacity = static_cast<i64>(buf.workSamples());
  i64 m = a + 16;
  if (outputBits == 16 && 2 * m > capacity / 2) m = capacity / 4;
  m = std::min(m, capacity / 2);
  if (m <= 0) return;
  auto expand = [m](auto* x) {
    for (i64 k = m - 1; k >= 0; --k) x[2 * k] = x[2 * k + 1] = x[k];
  };
  if (outputBits == 16) expand(buf.work16());
  else expand(buf.work8());
}

void StereoToMono(const AudioPassBuffers& buf, int outputBits, std::int64_t /*n*/, std::int64_t a, int sourceBits) {
  if (!WidthIs(buf, outputBits)) return;
  const i64 capacity = static_cast<i64>(buf.workSamples());
  i64 m = outputBits == 16 ? a / (2 * std::max(1, sourceBits / 8)) + 1 : (a + 16) / 2;
  m = Clamp(m, 0, capacity / 2);
  // The left sample of pair k moves down to k; reading ahead of the writes keeps it in place.
  auto keepLeft = [m](auto* x) {
    for (i64 k = 0; k < m; ++k) x[k] = x[2 * k];
  };
  if (outputBits == 16) keepLeft(buf.work16());
  else keepLeft(buf.work8());
}

// ---- rates -------------------------------------------------------------------------------------

void RaiseRate8(const AudioPassBuffers& buf, int channels, std::int64_t n, int factor) {
  RaiseRate<BYTE>(buf, channels, n, factor);
}

void RaiseRate16(const AudioPassBuffers& buf, int channels, std::int64_t n, int factor) {
  RaiseRate<std::int16_t>(buf, channels, n, factor);
}

void LowerRate(const AudioPassBuffers& buf, int outputBits, int channels, std::int64_t /*samples*/, int factor,
               std::int64_t n, int /*sourceBits*/, int /*sourceChannels*/) {
  if (factor <= 1 || channels < 1 || !WidthIs(buf, outputBits)) return;
  const i64 frames = Cap(n, buf.workSamples() / static_cast<std::size_t>(channels * factor));
  auto decimate = [&](auto* x) {
    for (i64 k = 0; k < frames; ++k)
      for (int ch = 0; ch < channels; ++ch) x[k * channels + ch] = x[k * factor * channels + ch];
  };
  if (outputBits == 16) decimate(buf.work16());
  else decimate(buf.work8());
}

int ConvertAudioFormat(const AudioPassBuffers& buf, std::int64_t a, std::int64_t n, int outputBits, DWORD outputRate,
                       int outputChannels, const PCMWAVEFORMAT& sourceFormat) {
  const int sc = sourceFormat.nChannels;
  const DWORD sr = sourceFormat.nSamplesPerSec;
  const int sb = sourceFormat.wBitsPerSample;
  if (outputChannels == 1 && sc == 2) StereoToMono(buf, outputBits, n, a, sb);
  if (outputChannels == 2 && sc == 1) MonoToStereo(buf, outputBits, n, a);
  if (sr == 0 || outputRate == 0) return 0;
  const DWORD up = outputRate / sr, down = sr / outputRate;
  if (up > 1) {
    if (outputBits == 8) RaiseRate8(buf, outputChannels, n, static_cast<int>(up));
    else RaiseRate16(buf, outputChannels, n, static_cast<int>(up));
  }
  if (down > 1) LowerRate(buf, outputBits, outputChannels, n * outputChannels, static_cast<int>(down), n, sb, sc);
  return 0;
}

int ChangeAudioSpeed(const AudioPassBuffers& buf, int bits, int speed, std::int64_t count, int sourceChannels,
                     std::int64_t a, int sourceBits) {
  if (speed > 200 || speed < 50) return -1;
  const int bytesPerSample = sourceBits / 8;
  if (bytesPerSample < 1 || (sourceChannels != 1 && sourceChannels != 2)) return -1;
  // count is in source bytes for either work width: halving it first for 16-bit work would lose
  // the last sample of an odd count of 8-bit source bytes (a silent gap at the end of the step).
  i64 N = count / bytesPerSample;
  i64 M = a / bytesPerSample;
  if (sourceChannels == 2) {
    N /= 2;
    M /= 2;
  }
  if (N <= 0 || M <= 0) return -1;
  return bits == 16 ? ChangeSpeed<std::int16_t>(buf, speed, N, M, sourceChannels)
                    : ChangeSpeed<BYTE>(buf, speed, N, M, sourceChannels);
}
