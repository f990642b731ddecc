// AVISaveV: a new file from streams, copied or recompressed, interleaved as asked. The file is
// written beside its target and put in place only when complete.

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/vfw/avi_internal.h"
#include "platform/vfw/avifile.h"
#include "platform/vfw/vcm.h"
#include "platform/win/paths.h"

namespace {

// Builds a new AVI from open streams in two stages: Save::Run prepares each source, opening its
// codec if it is to be recompressed, and only then opens the writer, so a bad request is turned
// down before any output exists. WriteAll settles the order between streams and WriteUpTo moves
// one stream forward, keeping its position in done. Video frames go through WriteVideoFrame,
// either copied as stored or decoded to 24 bits and compressed again. A failure once the streams
// are being added or written abandons the output, and the destructor releases codecs and frame
// getters on each way out.
struct SaveStream {
  PAVISTREAM source = nullptr;
  AVISTREAMINFO info;
  int out = -1;  // the writer's stream number
  bool video = false;
  bool byteStream = false;
  LONG start = 0, length = 0;
  LONG done = 0;  // samples (from the start) written so far
  // Recompression.
  PGETFRAME getter = nullptr;
  HIC hic = nullptr;
  BITMAPINFOHEADER input;
  std::vector<BYTE> outFormat;
  std::vector<BYTE> outData;
  DWORD keyEvery = 0;
  DWORD quality = ICQUALITY_DEFAULT;
};

// Serves one call of Run, since the totals and the interleave setting are not reset.
class Save {
 public:
  // Also runs after a Prepare that stopped halfway, when a stream may have a compressor but no
  // getter yet.
  ~Save() {
    for (SaveStream& s : streams_) {
      if (s.hic) {
        ICCompressEnd(s.hic);
        ICClose(s.hic);
      }
      if (s.getter) AVIStreamGetFrameClose(s.getter);
    }
  }

  // options may be null, as may single entries; such streams are copied. Streams get their writer
  // numbers in the order of sources.
  LONG Run(const char* path, AVISAVECALLBACK callback, int count, PAVISTREAM* sources, LPAVICOMPRESSOPTIONS* options) {
    callback_ = callback;
    if (path == nullptr || path[0] == '\0' || count <= 0 || count > static_cast<int>(avi::kMaxStreams) || sources == nullptr) {
      return AVIERR_BADPARAM;
    }
    streams_.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      const LONG rc = Prepare(streams_[static_cast<std::size_t>(i)], sources[i], options ? options[i] : nullptr);
      if (rc != AVIERR_OK) return rc;
    }
    LONG rc = writer_.Open(ResolvePath(path));
    if (rc != AVIERR_OK) return rc;
    for (SaveStream& s : streams_) {
      rc = writer_.AddStream(s.info, &s.out);
      if (rc == AVIERR_OK) rc = SetFormat(s);
      if (rc != AVIERR_OK) {
        writer_.Abandon();
        return rc;
      }
      // Counts audio samples and video frames alike, so the percentage follows samples and not
      // bytes or time.
      total_ += s.length;
    }
    rc = WriteAll();
    if (rc != AVIERR_OK) {
      writer_.Abandon();
      return rc;
    }
    return writer_.Finish();
  }

 private:
  // Fills s step by step, and whatever it opens is left in s for the destructor. A null hic
  // afterwards means that the stream is copied.
  LONG Prepare(SaveStream& s, PAVISTREAM source, const AVICOMPRESSOPTIONS* o) {
    if (!avi::IsLiveStream(source) || source->file->writing()) return AVIERR_BADHANDLE;
    s.source = source;
    AVIStreamInfo(source, &s.info, sizeof s.info);
    s.video = s.info.fccType == streamtypeVIDEO;
    s.byteStream = source->layout()->IsByteStream();
    s.start = AVIStreamStart(source);
    s.length = AVIStreamLength(source);
    if (o == nullptr) return AVIERR_OK;
    // The setting holds for the whole file: the last stream that asks decides, and 0 is raised to
    // 1.
    if (o->dwFlags & AVICOMPRESSF_INTERLEAVE) interleaveEvery_ = std::max<DWORD>(o->dwInterleaveEvery, 1);
    if (!s.video) {
      // Audio is copied; a different format would need a converter this system does not have.
      if (o->lpFormat != nullptr) {
        // A format is accepted only when it is byte for byte the stored one, so that copying gives
        // what was asked for.
        const std::vector<BYTE>& f = source->layout()->format;
        if (o->cbFormat != f.size() || std::memcmp(o->lpFormat, f.data(), f.size()) != 0) return AVIERR_UNSUPPORTED;
      }
      return AVIERR_OK;
    }
    if (o->fccHandler == 0) return AVIERR_OK;  // copied as stored
    s.hic = ICOpen(ICTYPE_VIDEO, o->fccHandler, ICMODE_COMPRESS);
    if (s.hic == nullptr) return AVIERR_NOCOMPRESSOR;
    BITMAPINFOHEADER want;
    // Frames are requested as plain 24-bit pictures, matching the input format described to the
    // compressor below.
    want.biSize = 40;
    want.biBitCount = 24;
    s.getter = AVIStreamGetFrameOpen(source, &want);
    if (s.getter == nullptr) return AVIERR_BADFORMAT;
    const avi::StreamLayout& l = *source->layout();
    BITMAPINFOHEADER h;
    std::memcpy(&h, l.format.data(), 40);
    s.input.biSize = 40;
    s.input.biWidth = h.biWidth;
    // A negative height marks a top-down picture; the compressor is given the plain number of
    // rows.
    s.input.biHeight = std::abs(h.biHeight);
    s.input.biPlanes = 1;
    s.input.biBitCount = 24;
    // Rows are padded to 4 bytes: at width 101 a row has 303 bytes and takes 304.
    s.input.biSizeImage = static_cast<DWORD>((s.input.biWidth * 24 + 31) / 32 * 4) * static_cast<DWORD>(s.input.biHeight);
    ICCOMPRESSFRAMES frames;
    frames.lFrameCount = s.length;
    frames.dwRate = s.info.dwRate;
    frames.dwScale = s.info.dwScale;
    // A larger value, such as -1 read as unsigned, leaves the codec's default quality in place.
    if (o->dwQuality <= 10000) {
      frames.lQuality = static_cast<LONG>(o->dwQuality);
      s.quality = o->dwQuality;
    }
    if (o->dwFlags & AVICOMPRESSF_DATARATE) frames.lDataRate = static_cast<LONG>(std::min<DWORD>(o->dwBytesPerSecond, 0x7FFFFFFF));
    if ((o->dwFlags & AVICOMPRESSF_KEYFRAMES) && o->dwKeyFrameEvery > 0) {
      s.keyEvery = o->dwKeyFrameEvery;
      frames.lKeyRate = static_cast<LONG>(std::min<DWORD>(o->dwKeyFrameEvery, 0x7FFFFFFF));
    }
    ICCompressFramesInfo(s.hic, &frames);
    const LRESULT size = ICCompressGetFormatSize(s.hic, &s.input);
    // Catches negative error codes as well as a format too short for the header that is laid over
    // it next.
    if (size < 40) return AVIERR_COMPRESSOR;
    s.outFormat.assign(static_cast<std::size_t>(size), 0);
    auto* of = reinterpret_cast<BITMAPINFOHEADER*>(s.outFormat.data());
    if (ICCompressGetFormat(s.hic, &s.input, of) != ICERR_OK) return AVIERR_COMPRESSOR;
    // The output format must be filled in first, as the largest frame size is asked for with it.
    const LRESULT maxSize = ICCompressGetSize(s.hic, &s.input, of);
    if (maxSize <= 0) return AVIERR_COMPRESSOR;
    s.outData.resize(static_cast<std::size_t>(maxSize));
    if (ICCompressBegin(s.hic, &s.input, of) != ICERR_OK) return AVIERR_COMPRESSOR;
    s.info.fccHandler = o->fccHandler;
    if (o->dwQuality <= 10000) s.info.dwQuality = o->dwQuality;
    return AVIERR_OK;
  }

  LONG SetFormat(SaveStream& s) {
    if (s.hic) {
      const auto* of = reinterpret_cast<const BITMAPINFOHEADER*>(s.outFormat.data());
      // Writes the header and its palette but not unused bytes after them: 40 bytes with 256
      // colours make 1064. The size is held between 40 and the buffer's length.
      const LONG size = static_cast<LONG>(std::min<std::size_t>(s.outFormat.size(), of->biSize + 4u * of->biClrUsed));
      return writer_.SetFormat(s.out, s.outFormat.data(), std::max<LONG>(size, 40));
    }
    const std::vector<BYTE>& f = s.source->layout()->format;
    return writer_.SetFormat(s.out, f.data(), static_cast<LONG>(f.size()));
  }

  // False when the callback returns non-zero, which asks to stop. Without a callback or samples,
  // saving goes on.
  bool Progress() {
    if (callback_ == nullptr || total_ <= 0) return true;
    const int percent = static_cast<int>(std::min<long long>(100, written_ * 100 / total_));
    return callback_(percent) == 0;
  }

  // Writes samples [s.done, upTo) of a stream.
  LONG WriteUpTo(SaveStream& s, LONG upTo) {
    // Callers may pass a position past the end or one already reached; the latter writes nothing.
    upTo = std::min(upTo, s.length);
    while (s.done < upTo) {
      LONG rc;
      if (s.video) {
        rc = WriteVideoFrame(s, s.done);
        if (rc != AVIERR_OK) return rc;
        ++s.done;
        ++written_;
      } else {
        LONG bytes = 0, samples = 0;
        // Samples go in chunks of at most about a megabyte.
        const LONG most = std::max<LONG>(1, static_cast<LONG>((1u << 20) / std::max<DWORD>(s.info.dwSampleSize, 1)));
        // Streams without a fixed sample size go one at a time, so their chunk boundaries are
        // kept.
        const LONG want = s.byteStream ? std::min(upTo - s.done, most) : 1;
        // The first read has no buffer and only asks for the size; the second fetches the data.
        rc = AVIStreamRead(s.source, s.start + s.done, want, nullptr, 0, &bytes, &samples);
        if (rc != AVIERR_OK) return rc;
        buffer_.resize(static_cast<std::size_t>(std::max<LONG>(bytes, 1)));
        rc = AVIStreamRead(s.source, s.start + s.done, want, buffer_.data(), static_cast<LONG>(buffer_.size()), &bytes, &samples);
        if (rc != AVIERR_OK) return rc;
        // Without progress the loop would never end.
        if (samples <= 0) return AVIERR_FILEREAD;
        const DWORD flags = AVIStreamIsKeyFrame(s.source, s.start + s.done) ? AVIIF_KEYFRAME : 0;
        rc = writer_.Write(s.out, -1, samples, buffer_.data(), bytes, flags, nullptr, nullptr);
        if (rc != AVIERR_OK) return rc;
        // Advances by what was read, which may be less than was wanted.
        s.done += samples;
        written_ += samples;
      }
      if (!Progress()) return AVIERR_USERABORT;
    }
    return AVIERR_OK;
  }

  // k counts from the start of the stream, while reads from the source need s.start added.
  LONG WriteVideoFrame(SaveStream& s, LONG k) {
    const LONG pos = s.start + k;
    if (s.hic == nullptr) {
      LONG bytes = 0;
      LONG rc = AVIStreamRead(s.source, pos, 1, nullptr, 0, &bytes, nullptr);
      if (rc != AVIERR_OK) return rc;
      buffer_.resize(static_cast<std::size_t>(std::max<LONG>(bytes, 1)));
      // An empty sample is still written, as a chunk without data, so later frames keep their
      // numbers.
      if (bytes > 0) {
        rc = AVIStreamRead(s.source, pos, 1, buffer_.data(), bytes, &bytes, nullptr);
        if (rc != AVIERR_OK) return rc;
      }
      const DWORD flags = AVIStreamIsKeyFrame(s.source, pos) ? AVIIF_KEYFRAME : 0;
      return writer_.Write(s.out, -1, 1, buffer_.data(), bytes, flags, nullptr, nullptr);
    }
    const auto* dib = static_cast<const BYTE*>(AVIStreamGetFrame(s.getter, pos));
    if (dib == nullptr) return AVIERR_FILEREAD;
    // With keyEvery 15, frames 0, 15 and 30 are forced; with 0 only the first is, and the codec
    // chooses the rest.
    const bool key = k == 0 || (s.keyEvery > 0 && static_cast<DWORD>(k) % s.keyEvery == 0);
    auto* of = reinterpret_cast<BITMAPINFOHEADER*>(s.outFormat.data());
    DWORD outFlags = 0;
    // The pixels begin after the 40-byte header, as 24-bit frames have no palette.
    if (ICCompress(s.hic, key ? ICCOMPRESS_KEYFRAME : 0, of, s.outData.data(), &s.input, dib + 40, nullptr, &outFlags, k, 0,
                   s.quality, nullptr, nullptr) != ICERR_OK) {
      return AVIERR_COMPRESSOR;
    }
    // Follows what the codec reports, not what was requested, since it may make key frames of its
    // own.
    const DWORD flags = (outFlags & ICCOMPRESS_OUT_KEYFRAME) ? AVIIF_KEYFRAME : 0;
    // The compressor puts each frame's size into biSizeImage, so outFormat changes from frame to
    // frame.
    return writer_.Write(s.out, -1, 1, s.outData.data(), static_cast<LONG>(of->biSizeImage), flags, nullptr, nullptr);
  }

  // The samples of stream s that play before video frame `frame` of stream v.
  static LONG SamplesBefore(const SaveStream& s, const SaveStream& v, long long frame) {
    // Multiplies before dividing and rounds up. At 25 frames a second and 44100 samples, frame 1
    // gives 1764; at 30 and 11025, the 367.5 becomes 368.
    const long long num = frame * v.info.dwScale * static_cast<long long>(s.info.dwRate);
    const long long den = static_cast<long long>(v.info.dwRate) * s.info.dwScale;
    if (den == 0) return s.length;
    return static_cast<LONG>(std::min<long long>((num + den - 1) / den, s.length));
  }

  // The first video stream sets the pace when interleaving; further video streams are treated like
  // audio.
  LONG WriteAll() {
    SaveStream* video = nullptr;
    for (SaveStream& s : streams_) {
      if (s.video) {
        video = &s;
        break;
      }
    }
    // Without a video stream or an interleave request, the streams are written one after another.
    if (video == nullptr || interleaveEvery_ == 0) {
      for (SaveStream& s : streams_) {
        const LONG rc = WriteUpTo(s, s.length);
        if (rc != AVIERR_OK) return rc;
      }
      return AVIERR_OK;
    }
    DWORD lead = 0;
    for (const SaveStream& s : streams_) {
      if (&s != video) lead = std::max(lead, s.info.dwInitialFrames);
    }
    writer_.SetInterleaved(lead);
    const long long n = interleaveEvery_;
    for (long long first = 0; first < video->length; first += n) {
      for (SaveStream& s : streams_) {
        if (&s == video) continue;
        // A stream with initial frames runs ahead by that many: with n at 1 and 10 initial frames,
        // the first round writes its samples for 11 frames.
        const LONG rc = WriteUpTo(s, SamplesBefore(s, *video, first + n + s.info.dwInitialFrames));
        if (rc != AVIERR_OK) return rc;
      }
      const LONG rc = WriteUpTo(*video, static_cast<LONG>(std::min<long long>(first + n, video->length)));
      if (rc != AVIERR_OK) return rc;
    }
    // Picks up what lies past the end of the video, such as longer audio.
    for (SaveStream& s : streams_) {
      const LONG rc = WriteUpTo(s, s.length);
      if (rc != AVIERR_OK) return rc;
    }
    return AVIERR_OK;
  }

  avi::Writer writer_;
  std::vector<SaveStream> streams_;
  AVISAVECALLBACK callback_ = nullptr;
  DWORD interleaveEvery_ = 0;
  long long total_ = 0, written_ = 0;
  std::vector<BYTE> buffer_;
};

}  // namespace

// A custom file handler is refused, as output goes only through the built-in writer.
LONG AVISaveV(const char* path, const void* handler, AVISAVECALLBACK callback, int streamCount, PAVISTREAM* streams,
              LPAVICOMPRESSOPTIONS* options) {
  if (handler != nullptr) return AVIERR_BADPARAM;
  Save save;
  return save.Run(path, callback, streamCount, streams, options);
}
