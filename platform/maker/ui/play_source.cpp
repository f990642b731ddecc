/*
 * Opens one media source as pictures, sound or both, and works out from a position in milliseconds
 * which frame or sample belongs there. Open chooses the kind and fixes rate, size and length; the
 * other methods only read those values, so a successful Open has to come first. FrameAt turns a
 * position into the frame number that PictureAt fetches, and SampleAt gives a sample number of the
 * sort ReadSound starts from. A still picture is kept in memory, while frames and sound are read
 * by path at each request, so the file has to stay in place.
 */
#include "platform/maker/ui/play_source.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/imagelib/imagelib.h"
#include "platform/maker/brlavi.h"
#include "platform/win/global_memory.h"
#include "platform/win/paths.h"

namespace {

constexpr LONG kMaxLong = 0x7FFFFFFF;

// Negative values become 0 and values beyond the LONG range stop at its top, so a very long source
// gets a capped length and not a wrapped one.
LONG ClampToLong(long long v) { return static_cast<LONG>(std::clamp<long long>(v, 0, kMaxLong)); }

// Sample rate and block size must be nonzero because Open and ReadSound divide by them.
bool IsPcm(const PCMWAVEFORMAT& f) {
  return f.wFormatTag == 1 && f.nChannels >= 1 && f.nSamplesPerSec > 0 && f.nBlockAlign > 0 &&
         (f.wBitsPerSample == 8 || f.wBitsPerSample == 16);
}

// Copies a locked packed bitmap of the movie library (header, no colour table for 24 bits).
bool CopyPackedDib(const void* locked, std::vector<std::uint8_t>* out) {
  if (locked == nullptr) return false;
  // Takes over the block: it is found from its locked address, then unlocked and freed below even
  // when it is too small to copy, so the caller must not use it again.
  const HGLOBAL block = GlobalHandle(locked);
  const DWORD size = block != 0 ? GlobalSize(block) : 0;
  bool ok = false;
  if (size >= sizeof(BITMAPINFOHEADER)) {
    const auto* bytes = static_cast<const std::uint8_t*>(locked);
    out->assign(bytes, bytes + size);
    ok = true;
  }
  if (block != 0) {
    GlobalUnlock(block);
    GlobalFree(block);
  }
  return ok;
}

}  // namespace

bool PlaySource::Open(const std::string& path, const ImageSequenceHeader* sequence, int fps) {
  *this = PlaySource();
  path_ = path;
  if (fps <= 0) fps = 1;
  if (!FileExists(path)) return false;

  if (sequence != nullptr) {
    if (sequence->frameCount == 0) return false;
    sequence_ = *sequence;
    kind_ = PlayKind::Sequence;
    rate_ = static_cast<DWORD>(fps);
    scale_ = 1;
    frameCount_ = sequence->frameCount;
    const BITMAPINFOHEADER bi = SequenceBitmapInfo(*sequence);
    width_ = static_cast<int>(bi.biWidth);
    height_ = static_cast<int>(bi.biHeight < 0 ? -bi.biHeight : bi.biHeight);
    // Modes 3 and 4 report twice the bitmap's height, so 240 rows count as 480.
    if (sequence->fieldMode == 3 || sequence->fieldMode == 4) height_ *= 2;
  } else if (HasExtension(path, ".avi") || HasExtension(path, ".flc") || HasExtension(path, ".fli")) {
    VideoMainHeader main;
    BITMAPINFOHEADER format;
    if (BRL_AVIMAINHEADER(path.c_str(), &main) == 1 && BRL_AVIVIDEOSTREAMFORMAT(path.c_str(), &format) == 1 &&
        main.rate > 0 && main.scale > 0 && main.length > 0) {
      kind_ = PlayKind::Video;
      rate_ = main.rate;
      scale_ = main.scale;
      frameCount_ = ClampToLong(main.length);
      width_ = static_cast<int>(format.biWidth);
      height_ = static_cast<int>(format.biHeight < 0 ? -format.biHeight : format.biHeight);
    }
    PCMWAVEFORMAT audio;
    // Sound is looked for even when the picture stream was refused, so an .avi with nothing but
    // PCM sound opens as Sound.
    if (HasExtension(path, ".avi") && BRL_AVIAUDIOSTREAMFORMAT(path.c_str(), &audio) == 1 && IsPcm(audio)) {
      AudioStreamInfo info;
      if (BRL_AVIAUDIOSTREAMINFO(path.c_str(), &info) == 1) {
        hasSound_ = true;
        soundFormat_ = audio;
        soundSamples_ = ClampToLong(static_cast<long long>(info.length));
        if (kind_ == PlayKind::None) kind_ = PlayKind::Sound;
      }
    }
    if (kind_ == PlayKind::None) return false;
  } else if (HasExtension(path, ".wav")) {
    WaveFileInfo info;
    if (!ReadWaveFile(path, &info) || !IsPcm(info.format)) return false;
    kind_ = PlayKind::Sound;
    hasSound_ = true;
    soundFormat_ = info.format;
    // A sample here is one block over all channels: 176400 bytes in 4-byte blocks are 44100
    // samples.
    soundSamples_ = ClampToLong(info.dataSize / info.format.nBlockAlign);
  } else {
    const IMGHANDLE image = ImgLoad(path);
    if (image < 0) return false;
    LONG w = 0, h = 0;
    const HGLOBAL block = ImgGetDib(image, &w, &h, nullptr);
    // The bitmap block is used after its image is released; CopyPackedDib frees it.
    ImgFree(image);
    if (block == 0) return false;
    const bool ok = CopyPackedDib(GlobalLock(block), &still_);
    if (!ok) return false;
    kind_ = PlayKind::Still;
    width_ = static_cast<int>(w);
    height_ = static_cast<int>(h);
  }

  if (kind_ == PlayKind::Video || kind_ == PlayKind::Sequence) {
    // 100 frames at rate 25 and scale 1 last 100 * 1 * 1000 / 25 = 4000 ms. The product is 64-bit,
    // as it can pass the LONG range before the division.
    durationMs_ = ClampToLong(static_cast<long long>(frameCount_) * scale_ * 1000 / rate_);
  }
  if (hasSound_) {
    const long long soundMs = static_cast<long long>(soundSamples_) * 1000 / soundFormat_.nSamplesPerSec;
    // The longer of pictures and sound sets the length; past the last picture FrameAt stays on the
    // final frame.
    durationMs_ = std::max(durationMs_, ClampToLong(soundMs));
  }
  return true;
}

LONG PlaySource::FrameAt(LONG ms) const {
  if ((kind_ != PlayKind::Video && kind_ != PlayKind::Sequence) || frameCount_ <= 0) return 0;
  if (ms <= 0) return 0;
  const long long frame = static_cast<long long>(ms) * rate_ / (static_cast<long long>(scale_) * 1000);
  return static_cast<LONG>(std::min<long long>(frame, frameCount_ - 1));
}

LONG PlaySource::FrameStartMs(LONG frame) const {
  if ((kind_ != PlayKind::Video && kind_ != PlayKind::Sequence) || frame <= 0) return 0;
  frame = std::min(frame, frameCount_ - 1);
  // The first millisecond that FrameAt maps to this frame.
  const long long num = static_cast<long long>(frame) * scale_ * 1000;
  // Rounding up keeps this in step with FrameAt: at rate 30 and scale 1, frame 1 starts at (1000 +
  // 29) / 30 = 34 ms, since 33 ms still maps to frame 0.
  return ClampToLong((num + rate_ - 1) / rate_);
}

bool PlaySource::PictureAt(LONG ms, std::vector<std::uint8_t>* out, LONG* frame) const {
  // The index is stored before the read, so it is set even when no picture comes back.
  if (frame != nullptr) *frame = FrameAt(ms);
  switch (kind_) {
    case PlayKind::Still:
      *out = still_;
      return true;
    case PlayKind::Video:
      return CopyPackedDib(BRL_AVIVIDEOREADFRAME(path_.c_str(), FrameAt(ms), nullptr), out);
    case PlayKind::Sequence: {
      // The call takes the header through a changeable pointer, so it gets a copy and sequence_
      // stays as Open left it.
      ImageSequenceHeader copy = sequence_;
      ImageSequenceHeader* p = &copy;
      return CopyPackedDib(BRL_AVIVIDEOREADFRAME(path_.c_str(), FrameAt(ms), &p), out);
    }
    default:
      return false;
  }
}

LONG PlaySource::SampleAt(LONG ms) const {
  if (!hasSound_ || ms <= 0) return 0;
  return ClampToLong(static_cast<long long>(ms) * soundFormat_.nSamplesPerSec / 1000);
}

LONG PlaySource::ReadSound(LONG first, void* buffer, LONG bytes) const {
  if (!hasSound_ || first < 0 || first >= soundSamples_ || bytes < soundFormat_.nBlockAlign) return 0;
  // Partial samples are never requested: 4098 bytes with 4-byte blocks ask for 1024 samples, or
  // fewer near the end.
  const LONG samples = std::min<LONG>(bytes / soundFormat_.nBlockAlign, soundSamples_ - first);
  const LONG got = BRL_AVIAUDIOREADFRAME(path_.c_str(), first, buffer, samples * soundFormat_.nBlockAlign, samples);
  return got > 0 ? got : 0;
}

std::string PlayTimeCode(LONG ms, int fps) {
  if (ms < 0) ms = 0;
  if (fps <= 0) fps = 1;
  const LONG seconds = ms / 1000;
  // The rest of the second is scaled down to a frame: 1500 ms at 25 fps gives 500 * 25 / 1000 =
  // 12, shown as 00:00:01:12.
  const int frames = static_cast<int>(static_cast<long long>(ms % 1000) * fps / 1000);
  char text[32];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld:%02d", static_cast<long>(seconds / 3600),
                static_cast<long>(seconds / 60 % 60), static_cast<long>(seconds % 60), frames);
  return text;
}
