/*
 * Mixes the timeline's clips into one output, one step per frame of the time base. In each step
 * CompileAudio clears the sums, MixStep reads, converts, scales and adds at most one clip per
 * track, and the clamped result is written. All clips pass through the same work buffer, so one
 * must be added to the sums before the next is read. TrackState carries a track's source position
 * from step to step, so steps must run in order. Step lengths come from a cycling counter, which
 * AudioRangeBytes replays to know the output size beforehand.
 */
#include "output/audio_mix.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "model/event_store.h"
#include "model/timeline_event.h"
#include "platform/framework/message_pump.h"
#include "render/active_clips.h"
#include "render/source_cache.h"
#include "platform/maker/media_headers.h"
#include "platform/win/message_box.h"
#include "platform/win/paths.h"

namespace {

using i64 = std::int64_t;

// Frames of the time base, rounded (times stay within the 32-bit range of a timeline).
i64 FrameOf(i64 ms, double fps) { return MsToFrame(static_cast<std::int32_t>(ms), static_cast<float>(fps)); }
// A whole number of ms for frame k, and the exact time.
i64 FrameTimeMs(i64 k, double fps) { return static_cast<i64>(1000.0 / fps * static_cast<double>(k) + 0.5); }
double FrameTimeExact(i64 k, double fps) { return static_cast<double>(k) / fps * 1000.0; }

// Whole samples of a source: 4 bytes for 16-bit stereo, 2 for 8-bit stereo and 16-bit mono.
i64 BlockOf(int sc, int sb) { return sc == 2 && sb == 16 ? 4 : (sc == 2 || sb == 16 ? 2 : 1); }
// Rounds towards minus infinity, also below zero: with m = 4, 7 gives 4 and -3 gives -4.
i64 RoundDown(i64 v, i64 m) { return v - ((v % m) + m) % m; }

// These are 11025 times 1, 2 and 4, so rate / 11025 in SamplesPerFrame is exact.
bool RateSupported(DWORD r) { return r == 11025 || r == 22050 || r == 44100; }
bool PcmSupported(const PCMWAVEFORMAT& f) {
  return f.wFormatTag == 1 && (f.wBitsPerSample == 8 || f.wBitsPerSample == 16) &&
         (f.nChannels == 1 || f.nChannels == 2) && RateSupported(f.nSamplesPerSec) && f.nAvgBytesPerSec > 0;
}

// A clip the pass can mix: its format and its source duration in ms at normal speed.
struct MixableClip {
  PCMWAVEFORMAT format{};
  double durationMs = 0;
};

// Every clip, on an audio or a video track, is mixed only when its header has the size of its
// type and says PCM in a format the pass converts; anything else would overrun the buffers or
// play at the wrong pitch.
bool Mixable(char trackType, const TimelineEvent* clip, MixableClip* out) {
  const bool avi = clip->mediaType == kMediaAvi;
  // The extension counts as well as the media type, since ReadClipAudio chooses its reader by
  // extension.
  if (trackType == kTrackVideo && (!avi || !HasExtension(clip->fileInfo.path, ".avi"))) return false;
  if (trackType != kTrackVideo && trackType != kTrackAudio) return false;
  if (avi) {
    const VideoFileHeader* h = MediaHeaderOf<VideoFileHeader>(clip);
    if (h == nullptr || h->video.rate == 0) return false;
    out->format = h->audioFormat;
    // Scale over rate is the length of one video frame in seconds: 1 / 25 with 250 frames gives
    // 10000 ms.
    out->durationMs = std::trunc(static_cast<double>(h->video.scale) / h->video.rate * h->video.length * 1000.0);
  } else {
    const WaveFileHeader* h = MediaHeaderOf<WaveFileHeader>(clip);
    if (h == nullptr || h->format.nAvgBytesPerSec == 0) return false;
    out->format = h->format;
    out->durationMs = std::trunc(static_cast<double>(h->dataSize) / h->format.nAvgBytesPerSec * 1000.0);
  }
  return PcmSupported(out->format);
}

// The envelope's levels for step i: S and E in percent, or false when no segment covers it.
bool EnvelopeLevels(const TimelineEvent* clip, double durationMs, i64 i, i64 cs, i64 ce, double fps, int* S, int* E) {
  const i64 speed = clip->speed;
  // The envelope spans the whole source as stretched by the speed, not just the trimmed part:
  // 10000 ms at 200 % gives 5000. e0 is the frame where the source's very beginning would lie,
  // which may be before the clip's start.
  const double dur = std::trunc(durationMs * 100.0 / static_cast<double>(speed));
  const i64 e0 = FrameOf(static_cast<i64>(clip->time) - static_cast<i64>(clip->playIn) * 100 / speed, fps);
  auto frameOf = [&](const VolumePoint* p) {
    // Point positions are ten-thousandths of dur, so 5000 is its middle.
    return FrameOf(static_cast<i64>(std::trunc(p->position * dur * 0.0001)), fps) + e0;
  };
  for (const VolumePoint* p = clip->leftVolume; p != nullptr && p->next != nullptr; p = p->next) {
    const VolumePoint* q = p->next;
    const i64 fa = std::clamp(frameOf(p), cs, ce);
    const i64 fb = frameOf(q);
    // The segment excludes its last frame, so neighbours do not both claim i and fb - fa is at
    // least 1 in the division below.
    if (!(fa <= i && i < fb)) continue;
    // Levels are hundredths of a percent. Below 3 % at the segment's start or 2 % at its end they
    // count as silence.
    const i64 La = p->level < 300 ? 0 : p->level;
    const i64 Lb = q->level < 200 ? 0 : q->level;
    const i64 pa = La / 100, pb = Lb / 100;
    const i64 span = FrameTimeMs(fb - fa, fps);
    // Linear between the two levels: falling from 100 to 0 over 10 frames at 25 fps, i - fa = 3
    // gives 100 - 100 * 120 / 400 = 70. The end level is then 60, where the next step begins.
    i64 s = span == 0 ? pa : pa + (pb - pa) * FrameTimeMs(i - fa, fps) / span;
    s = std::clamp<i64>(s, 0, 200);
    i64 e = std::max<i64>(0, s + (pb - pa) / (fb - fa));
    e = La < Lb ? std::min(e, pb) : std::max(e, pb);
    *S = static_cast<int>(s);
    *E = static_cast<int>(e);
    return true;
  }
  return false;
}

// The per-track state of a pass, one entry for every track number.
struct TrackState {
  // Byte offset of the track's latest read in the source data; adding count, the bytes that read
  // took, gives the place to go on from.
  i64 position = 0;
  WORD count = 0;
};

struct Pass {
  const AudioPassBuffers& buf;
  AudioPassHost& host;
  int b, c;
  DWORD r;
  double fps;
  i64 first;
  // Indexed by the track number cast to 8 bits, so no number falls outside.
  TrackState tracks[256];
};

// First finds the source position and byte count for step i, then takes the samples through the
// work buffer into the sums. a scales F by the two formats' data rates: 7072 bytes of 44100 Hz
// 16-bit stereo correspond to 884 of 22050 Hz 8-bit mono.
void MixClip(Pass& p, const TimelineEvent* clip, const TimelineEvent* clipEnd, const MixableClip& m, i64 i, i64 n,
             std::uint32_t F) {
  const double fps = p.fps;
  const int sc = m.format.nChannels, sb = m.format.wBitsPerSample;
  const DWORD sr = m.format.nSamplesPerSec, avg = m.format.nAvgBytesPerSec;
  TrackState& track = p.tracks[static_cast<std::uint8_t>(clip->trackNumber)];
  ClipAudioSource source;
  source.path = clip->fileInfo.path;
  source.format = m.format;
  source.speed = clip->speed;
  // Source bytes of a step at normal speed (the product passes 32 bits).
  const i64 a = static_cast<i64>(F) * (static_cast<i64>(sr) * sb * sc) / (static_cast<i64>(p.r) * p.c * p.b);
  const i64 start = clip->time, end = clipEnd->time, playIn = clip->playIn, playOut = clip->playOut;
  const i64 cs = FrameOf(start, fps), ce = FrameOf(end, fps), ci = FrameOf(start + playIn, fps);
  // A clip at normal speed whose source part is longer or shorter than its slot is read as if
  // faster or slower, so that its source position follows its timeline position.
  float speedF = static_cast<float>(clip->speed) * 0.01f;
  const i64 K = FrameOf(start - end - playIn + playOut, fps);
  if (speedF == 1.0f && K > 1) speedF = 1.001f;
  else if (speedF == 1.0f && K < -1) speedF = 99.001f;
  // Source time per timeline time: a 10000 ms part in a 5000 ms slot gives 2. MixStep passes on no
  // clip with end <= start, so the divisor is above zero.
  const double ratio = static_cast<double>(playOut - playIn) / static_cast<double>(end - start);
  const i64 block = BlockOf(sc, sb);
  i64 count = a;
  // True once the clip has been under an earlier step of this pass. Only its first step derives
  // the position from time; later ones go on where the last read stopped, so no samples are
  // repeated or skipped between steps.
  const bool later = (cs <= p.first && p.first < i) || (cs > p.first && cs < i);
  if (!later) {
    i64 position;
    // The frame number is the play-in plus the frames since the clip began: at 25 fps, cs 50, ci
    // 75 and i 60 give 35 frames, 1400 ms, or 246960 bytes at 176400 a second. A multiple of 4 is
    // whole for each block size.
    const i64 normal = RoundDown(static_cast<i64>(avg * static_cast<double>(FrameTimeMs(ci - 2 * cs + i, fps)) * 0.001), 4);
    if (speedF != 1.0f) {
      const double tsrc = FrameTimeExact(i - cs, fps) * ratio + static_cast<double>(playIn);
      position = RoundDown(static_cast<i64>(avg * tsrc * 0.001), block);
      if (FrameOf(playOut, fps) <= FrameOf(static_cast<i64>(tsrc), fps)) position = normal;
      count = SpeedReadBytes(sc, sb, a, static_cast<i64>(ratio * static_cast<double>(a)), speedF);
    } else {
      position = normal;
    }
    track.position = position;
  } else {
    track.position += track.count;
    if (speedF != 1.0f) {
      // Bytes are wanted up to the source time at this step's end, counted from the real position,
      // so rounding in earlier steps is made up instead of adding up.
      const double tend = FrameTimeExact(i - cs + 1, fps) * ratio + static_cast<double>(playIn);
      count = SpeedReadBytes(sc, sb, a, static_cast<i64>(avg * tend * 0.001) - track.position, speedF);
    }
  }
  source.position = track.position;
  track.count = static_cast<WORD>(count);

  int S = 0, E = 0;
  // Position and count are stored by now, so a step without an envelope segment adds nothing but
  // keeps the track's place.
  if (!EnvelopeLevels(clip, m.durationMs, i, cs, ce, fps, &S, &E)) return;

  const int trackNumber = static_cast<std::uint8_t>(clip->trackNumber);
  SourceFileNode* cache = p.host.SourceCache();
  if (cache != nullptr) ReopenAudioStream(source.path.c_str(), trackNumber, cache);
  ReadClipAudio(p.buf, p.b, source.position, count, source, sc, a, sb, cache, trackNumber);
  ConvertAudioFormat(p.buf, a, n, p.b, p.r, p.c, source.format);
  // Scaling follows the conversion, so the ramp covers exactly the step's n * c output samples
  // whatever the source's rate.
  ApplyVolumeRamp(p.buf, p.b, 0, n * p.c, S, E);
  AddToMix(p.buf, n, p.b, p.c);
}

// The clip of each track under step i, the first in track order.
void MixStep(Pass& p, TimelineEvent* listHead, i64 i, i64 n, std::uint32_t F) {
  for (TimelineEvent* head = listHead->timeNext; head != nullptr && head->kind == kEventTrackHead;
       head = head->timeNext) {
    for (TimelineEvent* ev = head->trackNext; ev != nullptr && ev->kind != kEventTrackEnd; ev = ev->trackNext) {
      if (ev->kind != kEventClipStart) continue;
      const TimelineEvent* end = ClipEndOf(ev);
      // The end frame is excluded: of two clips meeting at frame 50, only the second sounds there.
      if (end == nullptr || FrameOf(ev->time, p.fps) > i || FrameOf(end->time, p.fps) <= i) continue;
      MixableClip m;
      // The speed and the clip's length are divisors further down and must be above zero. A clip
      // that fails here is passed over and the search goes on along its track.
      if (ev->speed <= 0 || end->time <= ev->time || !Mixable(head->trackType, ev, &m)) continue;
      MixClip(p, ev, end, m, i, n, F);
      break;  // a track adds at most one clip per step
    }
  }
}

std::uint32_t StepBytes(int b, int c, std::uint32_t n) { return static_cast<std::uint32_t>(b / 8) * n * c; }

}  // namespace

// Gives the samples per channel of one step and moves the counter on. Frame lengths are mostly not
// whole, so even counts alternate whose average over a cycle is exact.
std::uint32_t SamplesPerFrame(DWORD rate, WORD fps, WORD* step) {
  const std::uint32_t m = rate / 11025;
  const WORD s = *step;
  switch (fps) {
    case 24:
      *step = s >= 16 ? 1 : s + 1;
      // The counter runs from 1 to 16: 5 * 458 + 11 * 460 = 7350, which is 16 * 11025 / 24.
      return (s % 3 == 0 ? 458 : 460) * m;
    case 25:
      *step = s < 2 ? s + 1 : 1;
      // 442 + 440 = 882, two frames of 441.
      return (s < 2 ? 442 : 440) * m;
    case 30:
      *step = s < 4 ? s + 1 : 1;
      // 3 * 368 + 366 = 1470, four frames of 367.5.
      return (s < 4 ? 368 : 366) * m;
    default:
      *step = 1;
      return 0;
  }
}

// Holds the byte count between a / 2 and 2 * a, the 50 to 200 % that ChangeAudioSpeed accepts.
// With a = 1768 and blocks of 4, want = 500 is raised to 884 and 4000 lowered to 3536.
WORD SpeedReadBytes(int sourceChannels, int sourceBits, std::int64_t a, std::int64_t want, float speedF) {
  if (a <= 0) return 0;
  const i64 step = BlockOf(sourceChannels, sourceBits);
  i64 g = RoundDown(static_cast<i64>(static_cast<std::uint16_t>(want)), step);
  const double da = static_cast<double>(a);
  while (g <= 0 || da / static_cast<double>(g) > 2.0) g += step;
  while (static_cast<double>(g) / da > 2.0) g -= step;
  // Only the side of 1 on which speedF lies matters: above it no less than a is read, below it no
  // more.
  if (speedF > 1.0f && g < a) g = a;
  if (speedF < 1.0f && g > a) g = a;
  return static_cast<WORD>(g);
}

// L is in percent, applied to the distance from 128: 228 at 150 % is 100 * 1.5 = 150, held at 127
// and stored as 255.
void ScaleSamples8(BYTE* s, std::int64_t count, int L) {
  if (L == 100) return;
  for (i64 k = 0; k < count; ++k) {
    if (L == 0) {
      s[k] = 0x80;
      continue;
    }
    const std::int16_t v = static_cast<std::int16_t>((static_cast<std::int16_t>(s[k]) - 128) * L / 100);
    s[k] = static_cast<BYTE>(std::clamp<int>(v, -128, 127) + 128);
  }
}

// At 50 % the shift rounds down where the division rounds towards zero: -3 becomes -2, not -1.
void ScaleSamples16(std::int16_t* s, std::int64_t count, int L) {
  if (L == 100) return;
  for (i64 k = 0; k < count; ++k) {
    if (L == 0) s[k] = 0;
    else if (L == 50) s[k] = static_cast<std::int16_t>(s[k] >> 1);
    else s[k] = static_cast<std::int16_t>(std::clamp<std::int32_t>(s[k] * L / 100, -32768, 32767));
  }
}

// Splits the samples into one run per percent of change. S = 100, E = 97 and 3536 samples give
// runs of 1178 at 100 and 99, and the remaining 1180 at 98; E itself is left to the next step.
// count is the end index, not a length from first.
void ApplyVolumeRamp(const AudioPassBuffers& buf, int b, std::int64_t first, std::int64_t count, int S, int E) {
  count = std::clamp<i64>(count, 0, static_cast<i64>(buf.workSamples()));
  first = std::clamp<i64>(first, 0, count);
  auto scale = [&](i64 from, i64 to, int level) {
    if (to <= from) return;
    if (b == 16) ScaleSamples16(buf.work16() + from, to - from, level);
    else ScaleSamples8(buf.work8() + from, to - from, level);
  };
  const int D = E - S;
  const int steps = std::abs(D);
  const int sign = D >= 0 ? 1 : -1;
  // An even run length keeps the left and right sample of a pair at the same level.
  const i64 chunk = steps < 1 ? count - first : ((count - first) / steps) & ~i64{1};
  int level = S;
  if (steps <= 0) {
    scale(first, first + chunk, level);
    return;
  }
  i64 from = first;
  for (int j = 0; j < steps; ++j) {
    const i64 to = j == steps - 1 ? count : std::min(count, from + chunk);
    scale(from, to, level);
    from = to;
    level += sign;
  }
}

// 8-bit sums start at 128 because AddToMix adds distances from 128 and ClampMix stores the sum as
// it is: 200 and 100 give 128 + 72 - 28 = 172.
void ClearMix(const AudioPassBuffers& buf, int b) {
  std::fill(buf.mix(), buf.mix() + buf.mixValues(), b == 8 ? 128 : 0);
  std::fill(buf.output(), buf.output() + buf.outputBytes(), static_cast<BYTE>(b == 8 ? 0x80 : 0));
}

void AddToMix(const AudioPassBuffers& buf, std::int64_t n, int b, int c) {
  const i64 values = std::min<i64>(n * c, static_cast<i64>(std::min(buf.mixValues(), buf.workSamples())));
  std::int32_t* mix = buf.mix();
  if (b == 16) {
    for (i64 k = 0; k < values; ++k) mix[k] += buf.work16()[k];
  } else {
    for (i64 k = 0; k < values; ++k) mix[k] += buf.work8()[k] - 128;
  }
}

// Clamping waits until all tracks are in: 30000 + 10000 - 15000 comes out as 25000, while clamping
// after each addition would lose part of it.
void ClampMix(const AudioPassBuffers& buf, std::int64_t n, int b, int c) {
  const std::int32_t* mix = buf.mix();
  if (b == 16) {
    const i64 values = std::min<i64>(n * c, static_cast<i64>(std::min(buf.mixValues(), buf.outputBytes() / 2)));
    auto* out = reinterpret_cast<std::int16_t*>(buf.output());
    for (i64 k = 0; k < values; ++k) out[k] = static_cast<std::int16_t>(std::clamp<std::int32_t>(mix[k], -32768, 32767));
  } else {
    const i64 values = std::min<i64>(n * c, static_cast<i64>(std::min(buf.mixValues(), buf.outputBytes())));
    for (i64 k = 0; k < values; ++k) buf.output()[k] = static_cast<BYTE>(std::clamp<std::int32_t>(mix[k], 0, 255));
  }
}

bool AudioFormatSupported(int bits, int channels, DWORD rate, int timeBase) {
  return (bits == 8 || bits == 16) && (channels == 1 || channels == 2) && RateSupported(rate) &&
         (timeBase == 24 || timeBase == 25 || timeBase == 30);
}

int CheckAudioOutputFormat(int bits, int channels, DWORD rate, int timeBase) {
  if (AudioFormatSupported(bits, channels, rate, timeBase)) return 0;
  AfxMessageBox("Audio format not supported!", MB_OK | MB_ICONSTOP);
  return -1;
}

// Must follow CompileAudio's steps exactly, starting the counter at 1. At 25 fps in 44100 Hz
// 16-bit stereo a cycle is 14112 bytes, so 5 frames make 2 * 14112 + 7072 = 35296.
std::uint64_t AudioRangeBytes(int bits, int channels, DWORD rate, int timeBase, LONG start, LONG end) {
  if (!AudioFormatSupported(bits, channels, rate, timeBase)) return 0;
  const double fps = timeBase;
  const i64 first = FrameOf(start, fps), last = FrameOf(end, fps);
  if (last <= first) return 0;
  // Whole cycles of the step counter, then the steps left.
  WORD step = 1;
  std::uint64_t cycleBytes = 0;
  const int cycle = timeBase == 24 ? 16 : (timeBase == 25 ? 2 : 4);
  for (int k = 0; k < cycle; ++k) cycleBytes += StepBytes(bits, channels, SamplesPerFrame(rate, static_cast<WORD>(timeBase), &step));
  const std::uint64_t steps = static_cast<std::uint64_t>(last - first);
  std::uint64_t total = steps / cycle * cycleBytes;
  step = 1;
  for (std::uint64_t k = 0; k < steps % cycle; ++k)
    total += StepBytes(bits, channels, SamplesPerFrame(rate, static_cast<WORD>(timeBase), &step));
  return total;
}

int CheckWavRange(int bits, int channels, DWORD rate, int timeBase, LONG start, LONG end) {
  // An unsupported format or empty range counts as 0 bytes and passes here; the format has its own
  // check.
  if (AudioRangeBytes(bits, channels, rate, timeBase, start, end) <= kWavMaxDataBytes) return 0;
  AfxMessageBox("The audio of this range is too long for a WAV file!", MB_OK | MB_ICONSTOP);
  return -1;
}

// Returns 0 when the range is done, 1 when Escape ended it early and -1 on failure. For WAV output
// the caller must have called WriteWavHeader with mode 0, as only mode 1 is called here.
int CompileAudio(bool toWav, PAVISTREAM stream, TimelineEvent* listHead, int b, int c, DWORD r, double /*outputFps*/,
                 WORD framesPerBuffer, LONG start, LONG end, AudioPassHost& host, WavOutput* wav) {
  const WORD timeBase = host.TimeBase();
  if (CheckAudioOutputFormat(b, c, r, timeBase) != 0 || listHead == nullptr) return -1;
  const double fps = timeBase;
  AudioPassBuffers buf;
  // One frame at 25 fps gives 7056 + 400 = 7456 bytes; the 400 leave room for steps above the
  // average, such as 7072.
  const DWORD unit = std::max<WORD>(1, framesPerBuffer) * 176400u / timeBase + 400;
  if (!buf.Allocate(unit, b)) {
    AfxMessageBox("Not enough memory!", MB_OK | MB_ICONSTOP);
    return -1;
  }
  WORD step = 1;
  std::uint32_t n = SamplesPerFrame(r, timeBase, &step);
  std::uint32_t F = StepBytes(b, c, n);
  std::uint64_t written = 0;
  auto finish = [&]() {
    if (!toWav) return true;
    return wav != nullptr && wav->WriteWavHeader(1, written, r, static_cast<WORD>(c), static_cast<WORD>(b)) == 1;
  };
  auto writeFailed = [&]() {
    AfxMessageBox("Error writing frames!", MB_OK);
    return -1;
  };
  auto pass = std::make_unique<Pass>(Pass{buf, host, b, c, r, fps, FrameOf(start, fps), {}});
  const i64 last = FrameOf(end, fps);
  for (i64 i = pass->first; i < last; ++i) {
    ClearMix(buf, b);
    MixStep(*pass, listHead, i, n, F);
    ClampMix(buf, n, b, c);
    // written still excludes this step, as it gives the step's start in an AVI stream.
    if (!WriteAudioFrame(toWav, wav, stream, buf, b, written, c, F)) return writeFailed();
    written += F;
    const DWORD t = static_cast<DWORD>(i * 1000 / timeBase);
    host.ShowTimeCode(t);
    host.DrawCompileProgress(t);
    MSG msg{};
    // Escape keeps what has been mixed: the WAV header is completed for the bytes written so far,
    // and only then is the message passed on.
    if (TakeOneForEscape(&msg)) {
      buf.Free();
      if (!finish()) return writeFailed();
      TranslateMessage(&msg);
      DispatchMessage(&msg);
      return 1;
    }
    // Sizes the next step; the counter moves once per step, as in AudioRangeBytes.
    n = SamplesPerFrame(r, timeBase, &step);
    F = StepBytes(b, c, n);
  }
  host.DrawCompileProgress(static_cast<DWORD>(end));
  buf.Free();
  return finish() ? 0 : writeFailed();
}
