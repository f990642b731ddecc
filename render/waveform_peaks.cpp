/*
 * Turns a stretch of PCM audio into a picture of its peaks, one bar per point. PlanWavePeaks does
 * the arithmetic first, without opening the file or taking memory. ReadWavePeaks then reads the
 * audio in the planned chunks and feeds them in order to a PeakWalker, which carries its open
 * window from one chunk to the next and stores one WORD per point. Finish has to follow the last
 * Feed, and DrawPeaks paints the stored peaks afterwards. A failed step leads to a 0 handle, with
 * the blocks taken so far freed.
 */
#include "render/waveform_peaks.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "imaging/rgb_dib.h"
#include "platform/maker/brlavi.h"
#include "platform/win/global_memory.h"

namespace {

constexpr DWORD kMaxPoints = 32760;
constexpr DWORD kChunkLimit = 16384;
constexpr WORD kPcm = 1;

DWORD ByteOfTime(DWORD bytesPerSecond, LONG ms) {
  if (ms <= 0) return 0;
  // The product needs 64 bits: 176400 bytes per second times 60000 ms is far beyond a DWORD.
  // Clearing the low two bits rounds down, so 22050 bytes per second at 100 ms gives 2205, then
  // 2204.
  const std::uint64_t b = std::uint64_t{bytesPerSecond} * static_cast<std::uint64_t>(ms) / 1000;
  return static_cast<DWORD>(std::min<std::uint64_t>(b, 0xFFFFFFFFu) & ~std::uint64_t{3});
}

// Walks the bytes read in windows of `step` bytes, keeping the peak of the first bytes of each.
class PeakWalker {
 public:
  PeakWalker(const WavePeaksPlan& plan, const PCMWAVEFORMAT& format, WORD* peaks)
      : plan_(plan), block_(format.nBlockAlign), sixteen_(format.wBitsPerSample == 16), peaks_(peaks) {}

  void Feed(const BYTE* bytes, DWORD n) {
    DWORD i = 0;
    while (i < n && point_ < plan_.pointCount) {
      if (inWindow_ < plan_.inspectBytes) {
        // One sample of the first channel at each frame start inside the inspected bytes.
        if (inWindow_ % block_ == 0 && i + (sixteen_ ? 1u : 0u) < n) {
          // Of a 16-bit sample the high byte alone counts, and 8-bit samples are centred on 128,
          // so both widths give 0 to 128. The sample -32768 has the high byte -128 and gives 128.
          const int value = sixteen_ ? std::abs(static_cast<int>(static_cast<std::int8_t>(bytes[i + 1])))
                                     : std::abs(static_cast<int>(bytes[i]) - 128);
          peak_ = std::max(peak_, value);
        }
        ++i;
        ++inWindow_;
      } else {
        // Jumps over the uninspected part of the window, but not past the bytes at hand. inWindow_
        // keeps the place, so the next Feed goes on in the same window.
        const DWORD skip = std::min(plan_.step - inWindow_, n - i);
        i += skip;
        inWindow_ += skip;
      }
      if (inWindow_ == plan_.step) Store();
    }
  }
  // A window the audio ended in keeps the peak it has.
  void Finish() {
    if (inWindow_ > 0 && point_ < plan_.pointCount) Store();
  }

 private:
  void Store() {
    peaks_[point_++] = static_cast<WORD>(peak_);
    peak_ = 0;
    inWindow_ = 0;
  }
  // Held by reference: the plan has to outlive the walker.
  const WavePeaksPlan& plan_;
  DWORD block_;
  bool sixteen_;
  WORD* peaks_;
  DWORD point_ = 0;
  DWORD inWindow_ = 0;
  int peak_ = 0;
};

}  // namespace

WavePeaksPlan PlanWavePeaks(const PCMWAVEFORMAT& format, LONG startMs, LONG endMs, int width) {
  WavePeaksPlan p;
  const DWORD bits = format.wBitsPerSample;
  if (format.wFormatTag != kPcm || format.nChannels == 0 || (bits != 8 && bits != 16) || width <= 0 ||
      format.nAvgBytesPerSec == 0 || format.nBlockAlign == 0) {
    return p;
  }
  p.drawable = true;
  const DWORD avg = format.nAvgBytesPerSec;
  const DWORD block = format.nBlockAlign;
  p.frameBytes = static_cast<DWORD>(avg * (1.0 / 15.0));
  p.frameSamples = p.frameBytes / (format.nChannels * bits / 8 == 0 ? 1 : format.nChannels * bits / 8);
  const double span = endMs > startMs ? static_cast<double>(endMs) - static_cast<double>(startMs) : 0.0;
  p.frameCount = static_cast<DWORD>(span * 0.001 * 15.0);
  p.startByte = ByteOfTime(avg, startMs);
  p.endByte = std::max(p.startByte, ByteOfTime(avg, endMs));
  const DWORD range = p.endByte - p.startByte;
  // Windows start on whole sample frames, so each looks at the first channel.
  p.step = range / static_cast<DWORD>(width);
  p.step -= p.step % block;
  p.pointCount = static_cast<DWORD>(width);
  // With fewer sample frames than columns the step rounds to 0, so each frame becomes a point.
  // 1000 bytes of 4-byte frames at width 600 give step 1, then 0, then 4, with 250 points.
  if (p.step == 0 && range >= block) {
    p.step = block;
    p.pointCount = range / block;
  }
  p.pointCount = std::min(p.pointCount, kMaxPoints);
  // Mono inspects 16 bytes and stereo 32, which is 8 frames of 16-bit audio either way, or the
  // whole window if that is shorter.
  p.inspectBytes = std::min<DWORD>(p.step, 8u << format.nChannels);
  // At 22050 bytes per second a fifteenth is 1470 bytes, so k is 11 and a chunk is 16170 bytes. If
  // frameBytes is 0, there are no chunks and the rest read takes the whole range.
  p.k = p.frameBytes == 0 ? 1 : std::max<DWORD>(1, kChunkLimit / p.frameBytes);
  p.chunkBytes = p.k * p.frameBytes;
  p.chunkCount = p.frameCount / p.k;
  if (std::uint64_t{p.chunkCount} * p.chunkBytes > range) p.chunkCount = p.chunkBytes == 0 ? 0 : range / p.chunkBytes;
  p.restSamples = (range - p.chunkCount * p.chunkBytes) / (bits / 8);
  p.bufferBytes = std::max(p.chunkBytes, p.restSamples * (bits / 8));
  return p;
}

HGLOBAL ReadWavePeaks(LONG startMs, LONG endMs, int width, int height, const char* fileName) {
  PCMWAVEFORMAT format{};
  BRL_AVIAUDIOSTREAMFORMAT(fileName, &format);
  const WavePeaksPlan plan = PlanWavePeaks(format, startMs, endMs, width);
  if (!plan.drawable || height <= 0 || width > kDibMaxSide || height > kDibMaxSide) return 0;

  // GHND zero-fills the block, so points the audio does not reach count as silence. The minimum of
  // 2 avoids asking for an empty block.
  const HGLOBAL peakBlock = GlobalAlloc(GHND, std::max<DWORD>(2, 2 * plan.pointCount));
  const HGLOBAL buffer = plan.bufferBytes > 0 ? GlobalAlloc(GHND, plan.bufferBytes) : 0;
  HGLOBAL picture = 0;
  bool ok = peakBlock != 0 && (plan.bufferBytes == 0 || buffer != 0);
  if (ok) {
    GlobalLockGuard peaks(peakBlock);
    GlobalLockGuard bytes(buffer);
    ok = peaks && (buffer == 0 || bytes);
    if (ok && plan.step > 0) {
      PeakWalker walker(plan, format, peaks.as<WORD>());
      const DWORD sampleBytes = format.wBitsPerSample / 8u;
      const LONG firstFrame = static_cast<LONG>(plan.startByte / format.nBlockAlign);
      // The extra pass, where c equals chunkCount, reads the remainder.
      for (DWORD c = 0; ok && c <= plan.chunkCount; ++c) {
        const bool rest = c == plan.chunkCount;
        const DWORD want = rest ? plan.restSamples * sampleBytes : plan.chunkBytes;
        if (want == 0) continue;
        const LONG first = firstFrame + static_cast<LONG>(plan.k * c * plan.frameSamples);
        const LONG got = BRL_AVIAUDIOREADFRAME(fileName, first, bytes.get(), static_cast<LONG>(plan.bufferBytes),
                                               static_cast<LONG>(want / sampleBytes));
        if (got < 0) {
          ok = false;
          break;
        }
        walker.Feed(bytes.as<BYTE>(), std::min(static_cast<DWORD>(got), want));
      }
      walker.Finish();
    }
    if (ok) {
      CRgbDib dib(picture);
      ok = dib.Create(SIZE{width, height}) == kDibOk &&
           DrawPeaks(picture, static_cast<int>(plan.pointCount), peaks.as<WORD>(), width, height) == kDibOk;
    }
  }
  if (buffer != 0) GlobalFree(buffer);
  if (peakBlock != 0) GlobalFree(peakBlock);
  if (!ok && picture != 0) {
    GlobalFree(picture);
    picture = 0;
  }
  return picture;
}

int PeakHalfHeight(int height, int peak) {
  // A peak of 128 counts as 127. At height 100 a peak of 64 gives 6400 / 270 = 23, and the longest
  // bar reaches 47 rows from the middle, inside the picture.
  const int v = std::clamp(peak, 0, 127);
  return std::max(1, static_cast<int>(static_cast<long long>(height) * v / 270));
}

int DrawPeaks(HGLOBAL& picture, int count, const WORD* peaks, int width, int height) {
  CRgbDib dib(picture);
  if (const int r = dib.IsValid(); r != kDibOk) return r;
  dib.FillColour(kWaveBackground);
  const int mid = height / 2;
  for (int i = 0; i < count && i < width; ++i) {
    const int t = PeakHalfHeight(height, peaks[i]);
    if (const int r = dib.DrawLine(POINT{i, mid - t}, POINT{i, mid + t}, kWavePeakColour); r != kDibOk) return r;
  }
  // Drawn last, so the bars do not cover it.
  return dib.DrawLine(POINT{0, mid}, POINT{width, mid}, kWaveMiddleColour);
}
