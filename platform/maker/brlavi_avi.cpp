// AVI files, read through the AVI layer.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/maker/brlavi_internal.h"
#include "platform/vfw/avifile.h"
#include "platform/win/global_memory.h"

namespace brlavi {
namespace {

// An opened file and, when asked for, its first stream of a type; released with the scope.
class AviSource {
 public:
  // Failure is kept as null members rather than reported, so users must test file() or stream(),
  // or rely on Info and Format, which check the stream themselves. A missing stream leaves the
  // file usable. A streamType of 0 opens the file alone.
  AviSource(const char* path, DWORD streamType) {
    if (AVIFileOpen(&file_, path, OF_READ, nullptr) != AVIERR_OK) {
      file_ = nullptr;
      return;
    }
    if (streamType != 0 && AVIFileGetStream(file_, &stream_, streamType, 0) != AVIERR_OK) stream_ = nullptr;
  }
  ~AviSource() {
    // The stream is released before the file it came from. Copying is disabled because two owners
    // would release the same pair twice.
    if (stream_ != nullptr) AVIStreamRelease(stream_);
    if (file_ != nullptr) AVIFileRelease(file_);
  }
  AviSource(const AviSource&) = delete;
  AviSource& operator=(const AviSource&) = delete;
  PAVIFILE file() const { return file_; }
  PAVISTREAM stream() const { return stream_; }
  bool Info(AVISTREAMINFO* info) const {
    return stream_ != nullptr && AVIStreamInfo(stream_, info, sizeof *info) == AVIERR_OK;
  }
  // The stream's format bytes; empty when it has none or cannot be read.
  std::vector<std::uint8_t> Format() const {
    // The first call, with no buffer, asks only for the size; the second fetches the bytes. Sizes
    // above 1 MiB are refused, so a damaged length cannot cause a huge allocation.
    LONG size = 0;
    if (stream_ == nullptr || AVIStreamReadFormat(stream_, 0, nullptr, &size) != AVIERR_OK || size <= 0 ||
        size > (1 << 20))
      return {};
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (AVIStreamReadFormat(stream_, 0, bytes.data(), &size) != AVIERR_OK) return {};
    // The second call may report fewer bytes than the first, and the vector shrinks to match; it
    // never grows beyond what was allocated.
    bytes.resize(std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(size)));
    return bytes;
  }

 private:
  PAVIFILE file_ = nullptr;
  PAVISTREAM stream_ = nullptr;
};

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give -25536.
std::int16_t Clamp16(LONG v) { return static_cast<std::int16_t>(std::clamp<LONG>(v, -32768, 32767)); }

// Turns a length in stream units into milliseconds: 300 units at scale 1 and rate 15 give 300 * 1
// * 1000 / 15 = 20000. The product is 64-bit because 32 bits would overflow after about 97 seconds
// of 44100 Hz samples. A rate of 0 gives 0, and longer spans stop at the largest DWORD.
DWORD SpanMs(DWORD length, DWORD scale, DWORD rate) {
  if (rate == 0) return 0;
  return static_cast<DWORD>(
      std::min<std::uint64_t>(static_cast<std::uint64_t>(length) * scale * 1000 / rate, 0xFFFFFFFFu));
}

}  // namespace

bool AviMainHeader(const char* path, VideoMainHeader* h) {
  AviSource src(path, streamtypeVIDEO);
  AVIFILEINFO fi;
  if (src.file() == nullptr || AVIFileInfo(src.file(), &fi, sizeof fi) != AVIERR_OK) return false;
  h->maxBytesPerSec = fi.dwMaxBytesPerSec;
  h->flags = fi.dwFlags;
  h->caps = fi.dwCaps;
  h->streams = fi.dwStreams;
  h->suggestedBufferSize = fi.dwSuggestedBufferSize;
  h->width = fi.dwWidth;
  h->height = fi.dwHeight;
  // The timing is the video stream's: a frame lasts scale / rate seconds, length frames.
  AVISTREAMINFO vi;
  // A file without a video stream still succeeds; its scale, rate and length then stay at the
  // zeros supplied by Fill.
  if (src.Info(&vi)) {
    h->scale = vi.dwScale;
    h->rate = vi.dwRate;
    h->length = vi.dwLength;
  }
  std::strncpy(h->fileType, "AVI", sizeof h->fileType - 1);
  return true;
}

bool AviVideoStreamInfo(const char* path, VideoStreamInfo* v) {
  AviSource src(path, streamtypeVIDEO);
  AVISTREAMINFO si;
  if (!src.Info(&si)) return false;
  v->type = si.fccType;
  v->handler = si.fccHandler;
  v->flags = si.dwFlags;
  v->caps = si.dwCaps;
  v->priority = si.wPriority;
  v->language = si.wLanguage;
  v->scale = si.dwScale;
  v->rate = si.dwRate;
  v->start = si.dwStart;
  v->length = si.dwLength;
  v->initialFrames = si.dwInitialFrames;
  v->suggestedBufferSize = si.dwSuggestedBufferSize;
  v->quality = si.dwQuality;
  v->sampleSize = si.dwSampleSize;
  v->frame = {Clamp16(si.rcFrame.left), Clamp16(si.rcFrame.top), Clamp16(si.rcFrame.right),
              Clamp16(si.rcFrame.bottom)};
  v->editCount = si.dwEditCount;
  v->formatChangeCount = si.dwFormatChangeCount;
  std::memcpy(v->name, si.szName, sizeof v->name);
  // The name is copied as raw bytes, so the last one is overwritten to guarantee a terminator even
  // when the source fills the whole array.
  v->name[sizeof v->name - 1] = '\0';
  return true;
}

bool AviVideoFormat(const char* path, BITMAPINFOHEADER* bi) {
  AviSource src(path, streamtypeVIDEO);
  const std::vector<std::uint8_t> fmt = src.Format();
  if (fmt.size() < sizeof(BITMAPINFOHEADER)) return false;
  ByteReader r(fmt.data(), fmt.size());
  ReadBitmapInfoHeader(r, bi);
  // A negative height is accepted, since it marks a top-down bitmap; only zero is refused. The
  // header is already filled in when this test fails, and Fill then discards it.
  return r.ok() && bi->biWidth > 0 && bi->biHeight != 0;
}

bool AviAudioFormat(const char* path, PCMWAVEFORMAT* f) {
  AviSource src(path, streamtypeAUDIO);
  std::vector<std::uint8_t> fmt = src.Format();
  if (fmt.size() < 14) return false;  // the shortest wave format
  // The 14-byte form ends before the bits-per-sample field. Padding it to 16 with zeros lets one
  // reader serve both forms, and such a file reports 0 bits.
  fmt.resize(std::max<std::size_t>(fmt.size(), 16));
  ByteReader r(fmt.data(), 16);
  ReadPcmWaveFormat(r, f);
  return f->nChannels > 0;
}

bool AviAudioStreamInfo(const char* path, AudioStreamInfo* a) {
  AviSource src(path, streamtypeAUDIO);
  AVISTREAMINFO si;
  if (!src.Info(&si)) return false;
  PCMWAVEFORMAT f;
  // This opens the file a second time for its format. An audio stream whose format cannot be read
  // counts as no audio, so hasAudio is set only after both reads succeed.
  if (!AviAudioFormat(path, &f)) return false;
  a->type = si.fccType;
  a->handler = si.fccHandler;
  a->flags = si.dwFlags;
  a->caps = si.dwCaps;
  a->hasAudio = 1;
  a->spanStartMs = 0;
  a->spanEndMs = SpanMs(si.dwLength, si.dwScale, si.dwRate);
  a->start = si.dwStart;
  a->length = si.dwLength;
  a->initialFrames = si.dwInitialFrames;
  a->suggestedBufferSize = si.dwSuggestedBufferSize;
  a->quality = si.dwQuality;
  a->sampleSize = si.dwSampleSize;
  // The sampling rate comes from the format, because in compressed audio the stream's rate / scale
  // may count blocks rather than samples.
  a->samplesPerSec = f.nSamplesPerSec;
  a->scale = si.dwScale;
  a->rate = si.dwRate;
  a->formatChangeCount = si.dwFormatChangeCount;
  std::memcpy(a->name, si.szName, sizeof a->name);
  a->name[sizeof a->name - 1] = '\0';
  return true;
}

void* AviFrame(const char* path, LONG frame) {
  AviSource src(path, streamtypeVIDEO);
  if (src.stream() == nullptr || frame < 0 || frame >= AVIStreamLength(src.stream())) return nullptr;
  BITMAPINFOHEADER wanted;
  wanted.biSize = sizeof wanted;
  wanted.biPlanes = 1;
  wanted.biBitCount = 24;
  const PGETFRAME getter = AVIStreamGetFrameOpen(src.stream(), &wanted);
  if (getter == nullptr) return nullptr;
  void* out = nullptr;
  // Callers count frames from 0, but the stream may start later: with start 2 and length 10,
  // frames 0 to 9 are positions 2 to 11. The returned bitmap belongs to the getter, so LockedDib24
  // must copy it before the getter is closed. It also converts any frame that did not arrive in
  // the 24 bits asked for.
  if (const void* dib = AVIStreamGetFrame(getter, AVIStreamStart(src.stream()) + frame); dib != nullptr)
    out = LockedDib24(dib);
  AVIStreamGetFrameClose(getter);
  return out;
}

LONG AviRead(const char* path, LONG first, void* buffer, LONG bytes, LONG samples) {
  if (first < 0 || bytes < 0 || samples < 0 || buffer == nullptr) return -1;
  AviSource src(path, streamtypeAUDIO);
  if (src.stream() == nullptr) return -1;
  // The layer may stop a read at a chunk's end: read on until the request is met.
  auto* out = static_cast<std::uint8_t*>(buffer);
  LONG stored = 0, pos = first, left = samples;
  const LONG end = AVIStreamEnd(src.stream());
  // Each pass continues where the last stopped. For 1000 samples of 4 bytes, a read that yields
  // 600 moves the output by 2400 bytes, advances pos by 600 and leaves 400 to fetch. A start at or
  // past the end skips the loop and returns 0.
  while (left > 0 && stored < bytes && pos < end) {
    LONG got = 0, gotSamples = 0;
    const LONG rc = AVIStreamRead(src.stream(), pos, left, out + stored, bytes - stored, &got, &gotSamples);
    // Bytes already stored take precedence over an error, so the caller gets the part that was
    // read. With nothing stored, a buffer too small for one sample gives 0 and any other error
    // gives -1.
    if (rc != AVIERR_OK) return stored > 0 ? stored : (rc == AVIERR_BUFFERTOOSMALL ? 0 : -1);
    // A successful read that delivers nothing would repeat forever at the same position, so it
    // ends the loop.
    if (gotSamples <= 0 || got <= 0) break;
    stored += got;
    pos += gotSamples;
    left -= gotSamples;
  }
  return stored;
}

}  // namespace brlavi
