// Compressors over libavcodec encoders, driven one frame at a time.

#include "platform/vfw/vcm.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "platform/vfw/avifile.h"
#include "platform/vfw/codec_tags.h"
#include "platform/vfw/decoder.h"
#include "platform/vfw/scaler.h"
#include "platform/win/frame_limits.h"

namespace {

constexpr DWORD kDib = mmioFOURCC('D', 'I', 'B', ' ');

// The codes offered in the settings dialogs, in their order.
const DWORD kListed[] = {
    kDib,
    mmioFOURCC('M', 'J', 'P', 'G'),
    mmioFOURCC('M', 'S', 'V', 'C'),
    mmioFOURCC('C', 'R', 'A', 'M'),
    mmioFOURCC('c', 'v', 'i', 'd'),
    mmioFOURCC('H', 'F', 'Y', 'U'),
    mmioFOURCC('F', 'F', 'V', '1'),
    mmioFOURCC('Z', 'M', 'B', 'V'),
    mmioFOURCC('X', 'V', 'I', 'D'),
    mmioFOURCC('D', 'I', 'V', 'X'),
    mmioFOURCC('M', 'P', '4', '2'),
    mmioFOURCC('M', 'P', '4', '3'),
    mmioFOURCC('H', '2', '6', '4'),
};

// Codecs whose quality is a quantiser scale 1 (best) .. 31.
bool UsesQscale(AVCodecID id) {
  // Quality reaches the encoder only for these codecs, and only when no data rate is set; for
  // others OpenEncoder sets no quantiser.
  switch (id) {
    case AV_CODEC_ID_MJPEG:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_MSMPEG4V2:
    case AV_CODEC_ID_MSMPEG4V3:
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_FLV1:
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_WMV1:
    case AV_CODEC_ID_WMV2:
      return true;
    default:
      return false;
  }
}

bool IsIntraOnly(AVCodecID id) {
  // Every frame of these codecs stands alone, so ICCompress reports it as a key frame whatever the
  // packet's flag says. FFV1 is left out because its frames can depend on coder state carried over
  // from earlier ones.
  switch (id) {
    case AV_CODEC_ID_MJPEG:
    case AV_CODEC_ID_HUFFYUV:
    case AV_CODEC_ID_FFVHUFF:
    case AV_CODEC_ID_PNG:
    case AV_CODEC_ID_UTVIDEO:
    case AV_CODEC_ID_MAGICYUV:
    case AV_CODEC_ID_ASV1:
    case AV_CODEC_ID_ASV2:
      return true;
    default:
      return false;
  }
}

const AVCodec* EncoderFor(DWORD code) {
  const AVCodecID id = vfwcodec::CodecForFourcc(code);
  if (id == AV_CODEC_ID_NONE) return nullptr;
  // A code can name a codec that libavcodec only decodes; no encoder is found then, and ICOpen
  // fails.
  const AVCodec* c = avcodec_find_encoder(id);
  if (c == nullptr || c->type != AVMEDIA_TYPE_VIDEO) return nullptr;
  return c;
}

bool InputOk(const BITMAPINFOHEADER* in) {
  if (in == nullptr || in->biSize < 40) return false;
  // A negative height means top-down rows, so both signs are bounded. The lower bound also keeps
  // the std::abs calls on the height from overflowing, which is why callers check the header here
  // before taking the size from it.
  if (in->biWidth <= 0 || in->biWidth > kMaxFrameSide || in->biHeight == 0 || in->biHeight > kMaxFrameSide ||
      in->biHeight < -kMaxFrameSide) {
    return false;
  }
  switch (in->biBitCount) {
    case 8:
    case 24:
      return in->biCompression == BI_RGB;
    case 16:
    case 32:
      return in->biCompression == BI_RGB || in->biCompression == BI_BITFIELDS;
    default:
      return false;
  }
}

// Number of colours after the header: none above 8 bits; for 8 bits, biClrUsed capped at 256,
// where 0 means the full 256. The cap bounds how much of the caller's table is read.
std::size_t PaletteEntries(const BITMAPINFOHEADER* in) {
  if (in->biBitCount > 8) return 0;
  return in->biClrUsed != 0 ? std::min<DWORD>(in->biClrUsed, 256) : 256;
}

// Held as shared_ptr so that an open handle keeps its compressor when the entry is replaced or
// removed.
std::map<DWORD, std::shared_ptr<const vcmtest::TestCompressor>>& TestCompressors() {
  static std::map<DWORD, std::shared_ptr<const vcmtest::TestCompressor>> s;
  return s;
}

// Holds the handles given out and not yet closed. The entry points look a pointer up here before
// they touch it, so a closed handle yields an error instead of a read of freed memory, unless a
// new handle has taken the same address.
std::unordered_set<const VideoCompressor*>& LiveSet() {
  static std::unordered_set<const VideoCompressor*> s;
  return s;
}

}  // namespace

// The state behind one HIC. ICOpen settles its kind: with neither codec nor test it copies pixels,
// otherwise it uses a libavcodec encoder or a test's compressor. The libav objects exist only
// between OpenEncoder and CloseEncoder, and are opened lazily by whichever request needs them
// first.
class VideoCompressor {
 public:
  DWORD code = 0;
  UINT mode = 0;
  const AVCodec* codec = nullptr;  // null for uncompressed output
  std::shared_ptr<const vcmtest::TestCompressor> test;  // a test's own compressor instead
  // Used only once haveFramesInfo is set; the next OpenEncoder takes the frame rate, key interval
  // and data rate from it.
  ICCOMPRESSFRAMES frames;
  bool haveFramesInfo = false;
  // The handle's default quality, used when ICCompress is given a value above 10000.
  DWORD quality = ICQUALITY_DEFAULT;

  AVCodecContext* ctx = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  // The size and quality the open encoder was made for, compared with each request to decide
  // whether it can be kept.
  LONG openWidth = 0, openHeight = 0;
  DWORD openQuality = ICQUALITY_DEFAULT;
  // Frames taken since the encoder was opened. Zero means the next frame is the first of its
  // stream and must be a key frame, and that settings can still change by reopening.
  long long encoded = 0;
  // Unlike encoded, this is not reset by CloseEncoder, so timestamps keep rising for the life of
  // the handle.
  long long pts = 0;
  bool begun = false;
  // Holds the rows converted by Rows24, which stay valid until its next conversion.
  std::vector<BYTE> input24;
  vfwcodec::Scaler scaler;

  ~VideoCompressor() { CloseEncoder(); }

  bool raw() const { return codec == nullptr && test == nullptr; }
  bool encodes() const { return codec != nullptr; }

  // The libav calls accept null and set the pointers to null, so this can run at any time, also
  // after a partly failed open or twice in a row.
  void CloseEncoder() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
    openWidth = openHeight = 0;
    encoded = 0;
  }

  // Opens the encoder for frames of this size (again when something changed).
  bool OpenEncoder(LONG width, LONG height, DWORD wantQuality) {
    // A used encoder is not kept even when size and quality match: it carries state from earlier
    // pictures, while a caller of OpenEncoder expects the next frame to start a new stream.
    if (ctx && openWidth == width && openHeight == height && openQuality == wantQuality && encoded == 0) return true;
    CloseEncoder();
    ctx = avcodec_alloc_context3(codec);
    frame = av_frame_alloc();
    packet = av_packet_alloc();
    if (!ctx || !frame || !packet) return false;
    ctx->width = static_cast<int>(width);
    ctx->height = static_cast<int>(height);
    ctx->codec_tag = code;
    int num = 1, den = 15;
    if (haveFramesInfo && frames.dwRate > 0 && frames.dwScale > 0) {
      // The time base is seconds per frame, that is dwScale / dwRate: 1001 and 30000 give
      // 1001/30000, and the frame rate is its inverse. Without usable values it stays at 1/15. The
      // limit matters to MPEG-4, whose encoder takes no denominator above 65535.
      av_reduce(&num, &den, frames.dwScale, frames.dwRate, 65535);
    }
    ctx->time_base = AVRational{num, den};
    ctx->framerate = AVRational{den, num};
    // Without a key rate from the caller, key frames come from the first frame, from explicit
    // requests or from the encoder's own choice, with at most this interval between them.
    ctx->gop_size = (haveFramesInfo && frames.lKeyRate > 0) ? frames.lKeyRate : 1000;
    // No B-frames and a single thread keep the encoder from holding frames back. EncodeOnce needs
    // a packet right after each frame and treats a delayed one as a failure.
    ctx->max_b_frames = 0;
    ctx->thread_count = 1;
    // Picks the encoder's format that loses least from BGR24, the layout of the rows that
    // EncodeOnce converts.
    ctx->pix_fmt = avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, AV_PIX_FMT_BGR24, 0, nullptr);
    if (ctx->pix_fmt == AV_PIX_FMT_NONE && codec->pix_fmts) ctx->pix_fmt = codec->pix_fmts[0];
    if (codec->id == AV_CODEC_ID_MJPEG) ctx->pix_fmt = AV_PIX_FMT_YUVJ420P;
    if (ctx->pix_fmt == AV_PIX_FMT_YUV420P || ctx->pix_fmt == AV_PIX_FMT_YUVJ420P) {
      // Chroma of odd sizes is rounded up; nothing further to do.
    }
    const LONG dataRate = haveFramesInfo ? frames.lDataRate : 0;
    if (dataRate > 0) {
      // lDataRate is in bytes per second: 150000 becomes 1200000 bits per second. With a data rate
      // set, the quality value is not used. The buffer below holds one second's worth of bits,
      // capped to fit an int.
      ctx->bit_rate = static_cast<int64_t>(dataRate) * 8;
      ctx->rc_max_rate = ctx->bit_rate;
      ctx->rc_buffer_size = static_cast<int>(std::min<int64_t>(ctx->bit_rate, 0x7FFFFFFF));
    } else if (UsesQscale(codec->id)) {
      // Values above 10000, such as the default marker, count as 7500. The scale runs backwards:
      // 10000 gives 1, 7500 gives 1 + 2500 * 30 / 10000 = 8 and 0 gives 31.
      const DWORD q = wantQuality > 10000 ? 7500 : wantQuality;
      const int scale = 1 + static_cast<int>((10000 - q) * 30 / 10000);
      ctx->flags |= AV_CODEC_FLAG_QSCALE;
      ctx->global_quality = FF_QP2LAMBDA * scale;
      ctx->qmin = 1;
      ctx->qmax = std::max(scale, 2);
    }
    if (codec->id == AV_CODEC_ID_MJPEG) {
      ctx->color_range = AVCOL_RANGE_JPEG;
      // The standard Huffman tables: what every Motion JPEG reader expects.
      if (ctx->priv_data) av_opt_set(ctx->priv_data, "huffman", "default", 0);
    }
    if (codec->id == AV_CODEC_ID_H264 && ctx->priv_data) {
      // Without this x264 looks ahead over several frames before it returns the first packet, and
      // EncodeOnce would fail.
      av_opt_set(ctx->priv_data, "tune", "zerolatency", 0);
      av_opt_set(ctx->priv_data, "preset", "veryfast", 0);
    }
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
      CloseEncoder();
      return false;
    }
    frame->format = ctx->pix_fmt;
    frame->width = ctx->width;
    frame->height = ctx->height;
    // The format and size must be set first, since the buffers are laid out from them. Later
    // frames reuse this one AVFrame.
    if (av_frame_get_buffer(frame, 0) < 0) {
      CloseEncoder();
      return false;
    }
    // Recorded only after everything has succeeded, so a failed open never looks reusable.
    openWidth = width;
    openHeight = height;
    openQuality = wantQuality;
    return true;
  }

  // An encoder's own depth comes first, as its decoder may need it from the header. Microsoft
  // Video 1 is encoded here from 16-bit colour; the rest are described as 24-bit.
  int OutputBits() const {
    if (ctx && ctx->bits_per_coded_sample > 0) return ctx->bits_per_coded_sample;
    if (codec && codec->id == AV_CODEC_ID_MSVIDEO1) return 16;
    return 24;
  }

  // The output format for an input; its size in bytes (0 on failure); fills out when given.
  LRESULT Format(const BITMAPINFOHEADER* in, BITMAPINFOHEADER* out) {
    if (!InputOk(in)) return ICERR_BADFORMAT;
    const LONG width = in->biWidth, height = std::abs(in->biHeight);
    if (raw()) {
      const std::size_t pal = PaletteEntries(in);
      // An 8-bit input with biClrUsed 0 needs 40 + 4 * 256 = 1064 bytes; a 24-bit one needs 40.
      const LRESULT size = static_cast<LRESULT>(40 + 4 * pal);
      if (out == nullptr) return size;
      BITMAPINFOHEADER h = *in;
      h.biSize = 40;
      // The output is always bottom-up, which is why ICCompress turns top-down input over when it
      // copies.
      h.biHeight = height;
      h.biCompression = BI_RGB;
      h.biSizeImage = vfwcodec::DibRowBytes(width, in->biBitCount) * static_cast<DWORD>(height);
      h.biClrUsed = static_cast<DWORD>(pal);
      std::memcpy(out, &h, 40);
      // The input header can be longer than 40 bytes, so its palette is found through biSize,
      // while the output's follows its 40-byte header directly.
      if (pal > 0) std::memcpy(reinterpret_cast<BYTE*>(out) + 40, reinterpret_cast<const BYTE*>(in) + in->biSize, 4 * pal);
      return ICERR_OK;
    }
    if (test != nullptr) {
      if (test->formatSize < 40) return ICERR_BADFORMAT;
      if (out == nullptr) return static_cast<LRESULT>(test->formatSize);
      auto* bytes = reinterpret_cast<BYTE*>(out);
      // makeFormat gets a zeroed block of formatSize bytes and has to fill in the header itself;
      // the default header below is only written without it.
      std::memset(bytes, 0, test->formatSize);
      if (test->makeFormat) {
        test->makeFormat(*in, bytes);
        return ICERR_OK;
      }
      BITMAPINFOHEADER h;
      h.biSize = test->formatSize;
      h.biWidth = width;
      h.biHeight = height;
      h.biPlanes = 1;
      h.biBitCount = 24;
      h.biCompression = code;
      h.biSizeImage = test->maxFrameSize;
      std::memcpy(bytes, &h, 40);
      return ICERR_OK;
    }
    // The encoder has to be open before the size is known, because extradata is produced while it
    // opens. A size query followed by the fill reuses the same encoder if no frame came between.
    if (!OpenEncoder(width, height, quality)) return ICERR_BADFORMAT;
    const std::size_t extra = ctx->extradata ? static_cast<std::size_t>(ctx->extradata_size) : 0;
    // The size is rounded up to an even number, but biSize is not: 5 extra bytes give a size of 46
    // and a biSize of 45, and the last byte is zeroed below. The caller's block must have the
    // rounded size.
    const LRESULT size = static_cast<LRESULT>(40 + extra + (extra & 1));
    if (out == nullptr) return size;
    BITMAPINFOHEADER h;
    h.biSize = static_cast<DWORD>(40 + extra);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(OutputBits());
    h.biCompression = code;
    h.biSizeImage = static_cast<DWORD>(MaxSize(width, height));
    std::memcpy(out, &h, 40);
    if (extra > 0) std::memcpy(reinterpret_cast<BYTE*>(out) + 40, ctx->extradata, extra);
    if (extra & 1) reinterpret_cast<BYTE*>(out)[40 + extra] = 0;
    return ICERR_OK;
  }

  LRESULT MaxSize(LONG width, LONG height) const {
    const LRESULT raw24 = static_cast<LRESULT>(vfwcodec::DibRowBytes(width, 24)) * height;
    // Counted at 32 bits, the deepest input accepted, since the depth is not passed in.
    if (raw()) return static_cast<LRESULT>(vfwcodec::DibRowBytes(width, 32)) * height;
    if (test != nullptr) return static_cast<LRESULT>(test->maxFrameSize);
    // Room for packets larger than the picture, with a fixed allowance for headers on tiny frames.
    // 320 x 240 gives 230400 * 2 + 65536 = 526336 bytes. ICCompress refuses a packet above this.
    return raw24 * 2 + 65536;
  }

  // The input pixels as 24-bit bottom-up rows (the input itself when it already is).
  const BYTE* Rows24(const BITMAPINFOHEADER* in, const void* bits) {
    const LONG width = in->biWidth, height = std::abs(in->biHeight);
    // The caller's own memory is returned here, so the result must be used before that memory
    // changes.
    if (in->biBitCount == 24 && in->biHeight > 0) return static_cast<const BYTE*>(bits);
    input24.resize(static_cast<std::size_t>(vfwcodec::DibRowBytes(width, 24)) * static_cast<std::size_t>(height));
    const RGBQUAD* pal = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(in) + in->biSize);
    const DWORD* masks = in->biCompression == BI_BITFIELDS ? reinterpret_cast<const DWORD*>(reinterpret_cast<const BYTE*>(in) + 40) : nullptr;
    if (in->biCompression == BI_BITFIELDS && in->biBitCount == 32) {
      BITMAPINFOHEADER plain = *in;
      plain.biCompression = BI_RGB;
      masks = nullptr;
      const std::size_t size = static_cast<std::size_t>(vfwcodec::DibRowBytes(width, 32)) * static_cast<std::size_t>(height);
      return vfwcodec::ConvertDibTo24(plain, nullptr, 0, nullptr, static_cast<const BYTE*>(bits), size, input24.data(), width, height)
                 ? input24.data() : nullptr;
    }
    const std::size_t size = static_cast<std::size_t>(vfwcodec::DibRowBytes(width, in->biBitCount)) * static_cast<std::size_t>(height);
    if (!vfwcodec::ConvertDibTo24(*in, pal, PaletteEntries(in), masks, static_cast<const BYTE*>(bits), size, input24.data(),
                                  width, height)) {
      return nullptr;
    }
    return input24.data();
  }

  // Encodes one frame; the packet is in `packet` afterwards.
  bool EncodeOnce(const BYTE* rows, bool key) {
    // The encoder may still hold a reference to the last picture's buffers; writing into them
    // would change its reference frame. This gives the frame fresh buffers in that case.
    if (av_frame_make_writable(frame) < 0) return false;
    if (!scaler.FromDib24(rows, openWidth, openHeight, frame->data, frame->linesize, ctx->pix_fmt)) return false;
    frame->pts = pts++;
    frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    frame->key_frame = key ? 1 : 0;
    // In quantiser mode the encoder reads the scale from each frame, so the context's value has to
    // be copied every time.
    if (codec->id == AV_CODEC_ID_MJPEG || UsesQscale(codec->id)) frame->quality = ctx->global_quality;
    if (avcodec_send_frame(ctx, frame) < 0) return false;
    av_packet_unref(packet);
    if (avcodec_receive_packet(ctx, packet) < 0) return false;  // one frame in, one frame out
    ++encoded;
    return true;
  }
};

HIC ICOpen(DWORD fccType, DWORD fccHandler, UINT mode) {
  if (fccType != ICTYPE_VIDEO && fccType != 0) return nullptr;
  if (fccHandler == 0) return nullptr;
  vfwcodec::QuietLibavLog();
  auto c = std::make_unique<VideoCompressor>();
  c->code = fccHandler;
  c->mode = mode;
  // A decompressing handle only records that the code is known. It gets no codec, and
  // ICSendMessage and ICCompress refuse it.
  if (mode & ICMODE_DECOMPRESS) {
    const bool known = fccHandler == kDib || vfwcodec::CodecForFourcc(fccHandler) != AV_CODEC_ID_NONE ||
                       vfwcodec::RawPixelFormatForFourcc(fccHandler, nullptr) != AV_PIX_FMT_NONE;
    if (!known) return nullptr;
    // Codes that are just raw pixel layouts have no codec id and need no decoder, so they pass.
    if (fccHandler != kDib) {
      const AVCodecID id = vfwcodec::CodecForFourcc(fccHandler);
      if (id != AV_CODEC_ID_NONE && avcodec_find_decoder(id) == nullptr) return nullptr;
    }
  } else if (const auto t = TestCompressors().find(fccHandler); t != TestCompressors().end()) {
    c->test = t->second;
  } else if (vfwcodec::UpperFourcc(fccHandler) != kDib) {
    c->codec = EncoderFor(fccHandler);
    if (c->codec == nullptr) return nullptr;
  }
  // From here the caller owns the object, and ICClose is what frees it.
  LiveSet().insert(c.get());
  return c.release();
}

LRESULT ICClose(HIC hic) {
  if (hic == nullptr || LiveSet().count(hic) == 0) return ICERR_BADHANDLE;
  LiveSet().erase(hic);
  delete hic;
  return ICERR_OK;
}

bool ICCompressFramesStandAlone(HIC hic) {
  // Uncompressed output and test compressors get false as well, since they have no codec.
  if (hic == nullptr || LiveSet().count(hic) == 0 || (hic->mode & ICMODE_DECOMPRESS)) return false;
  // Only the codec whose output has been checked against a single compressor byte for byte.
  return hic->codec != nullptr && hic->codec->id == AV_CODEC_ID_MJPEG;
}

LRESULT ICSendMessage(HIC hic, UINT msg, LPARAM p1, LPARAM p2) {
  if (hic == nullptr || LiveSet().count(hic) == 0) return ICERR_BADHANDLE;
  if (hic->mode & ICMODE_DECOMPRESS) return ICERR_UNSUPPORTED;
  const auto* in = reinterpret_cast<const BITMAPINFOHEADER*>(p1);
  // For ICM_COMPRESS_FRAMES_INFO the second parameter is a byte count and not an address, so this
  // pointer must not be followed in that case.
  auto* out = reinterpret_cast<BITMAPINFOHEADER*>(p2);
  switch (msg) {
    case ICM_COMPRESS_GET_FORMAT:
      return hic->Format(in, out);
    case ICM_COMPRESS_GET_SIZE:
      if (!InputOk(in)) return ICERR_BADFORMAT;
      return hic->MaxSize(in->biWidth, std::abs(in->biHeight));
    case ICM_COMPRESS_QUERY: {
      if (!InputOk(in)) return ICERR_BADFORMAT;
      // Only the sizes are compared, without the sign of the height, since output is bottom-up
      // even for top-down input.
      if (out != nullptr && (out->biWidth != in->biWidth || std::abs(out->biHeight) != std::abs(in->biHeight))) {
        return ICERR_BADFORMAT;
      }
      // The answer comes from really opening the encoder, which finds sizes the codec refuses. It
      // stays open, so a BEGIN with the same size costs nothing more.
      if (hic->encodes() && !hic->OpenEncoder(in->biWidth, std::abs(in->biHeight), hic->quality)) return ICERR_BADFORMAT;
      return ICERR_OK;
    }
    case ICM_COMPRESS_BEGIN:
      if (!InputOk(in)) return ICERR_BADFORMAT;
      if (hic->encodes()) {
        // A new run must not continue the old stream, so its first frame becomes a key frame
        // again.
        if (hic->encoded > 0) hic->CloseEncoder();
        if (!hic->OpenEncoder(in->biWidth, std::abs(in->biHeight), hic->quality)) return ICERR_BADFORMAT;
      }
      hic->begun = true;
      return ICERR_OK;
    case ICM_COMPRESS_END:
      hic->begun = false;
      // ICCompress opens an encoder by itself when there is none, so a frame sent after this
      // starts a new stream.
      hic->CloseEncoder();
      return ICERR_OK;
    case ICM_COMPRESS_FRAMES_INFO: {
      const auto* f = reinterpret_cast<const ICCOMPRESSFRAMES*>(p1);
      if (f == nullptr || static_cast<std::size_t>(p2) < sizeof(ICCOMPRESSFRAMES)) return ICERR_BADPARAM;
      hic->frames = *f;
      hic->haveFramesInfo = true;
      // A quality outside 0 to 10000 leaves the handle's value as it was.
      if (f->lQuality >= 0 && f->lQuality <= 10000) hic->quality = static_cast<DWORD>(f->lQuality);
      // The encoder reads these values only while opening, so an unused one is dropped to be
      // reopened with them. One that has taken frames goes on unchanged until it is closed.
      if (hic->encoded == 0) hic->CloseEncoder();
      return ICERR_OK;
    }
    default:
      return ICERR_UNSUPPORTED;
  }
}

DWORD ICCompress(HIC hic, DWORD dwFlags, BITMAPINFOHEADER* lpbiOutput, void* lpData, const BITMAPINFOHEADER* lpbiInput,
                 const void* lpBits, DWORD* lpckid, DWORD* lpdwFlags, LONG lFrameNum, DWORD dwFrameSize,
                 DWORD dwQuality, const BITMAPINFOHEADER* lpbiPrev, const void* lpPrev) {
  (void)dwFrameSize;
  (void)lpbiPrev;
  (void)lpPrev;
  // Taken before the arguments are checked, so every call counts towards the injected failure,
  // including those that would be refused anyway.
  if (vcmtest::TakeInjectedCompressFailure()) return static_cast<DWORD>(ICERR_ERROR);
  if (hic == nullptr || LiveSet().count(hic) == 0) return static_cast<DWORD>(ICERR_BADHANDLE);
  if (hic->mode & ICMODE_DECOMPRESS) return static_cast<DWORD>(ICERR_UNSUPPORTED);
  if (lpbiOutput == nullptr || lpData == nullptr || lpBits == nullptr || !InputOk(lpbiInput)) {
    return static_cast<DWORD>(ICERR_BADPARAM);
  }
  const LONG width = lpbiInput->biWidth, height = std::abs(lpbiInput->biHeight);
  const bool key = (dwFlags & ICCOMPRESS_KEYFRAME) != 0;
  // An AVI chunk id with the stream number left zero: the low word is 0 and the high word holds
  // "dc" for compressed data. Uncompressed frames change it to "db" below.
  if (lpckid) *lpckid = MAKELONG(0, static_cast<WORD>('d' | ('c' << 8)));
  if (hic->raw()) {
    const DWORD size = vfwcodec::DibRowBytes(width, lpbiInput->biBitCount) * static_cast<DWORD>(height);
    if (lpbiInput->biHeight > 0) {
      std::memcpy(lpData, lpBits, size);
    } else {
      const DWORD row = vfwcodec::DibRowBytes(width, lpbiInput->biBitCount);
      for (LONG y = 0; y < height; ++y) {
        // Output row y comes from source row height - 1 - y: with 3 rows, row 0 is read from row
        // 2. Whole rows are copied, padding included.
        std::memcpy(static_cast<BYTE*>(lpData) + static_cast<std::size_t>(y) * row,
                    static_cast<const BYTE*>(lpBits) + static_cast<std::size_t>(height - 1 - y) * row, row);
      }
    }
    lpbiOutput->biSizeImage = size;
    if (lpckid) *lpckid = MAKELONG(0, static_cast<WORD>('d' | ('b' << 8)));
    if (lpdwFlags) *lpdwFlags = ICCOMPRESS_OUT_KEYFRAME;
    return static_cast<DWORD>(ICERR_OK);
  }
  if (hic->test != nullptr) {
    const std::vector<BYTE> packet =
        hic->test->compress ? hic->test->compress(lFrameNum, *lpbiInput, static_cast<const BYTE*>(lpBits), key)
                            : std::vector<BYTE>{};
    // maxFrameSize is what ICM_COMPRESS_GET_SIZE reported, so a larger packet could overrun a
    // buffer of that size. An empty packet is accepted and gives a frame of 0 bytes.
    if (packet.size() > hic->test->maxFrameSize) return static_cast<DWORD>(ICERR_BADSIZE);
    if (!packet.empty()) std::memcpy(lpData, packet.data(), packet.size());
    lpbiOutput->biSizeImage = static_cast<DWORD>(packet.size());
    if (lpdwFlags) *lpdwFlags = key || hic->encoded == 0 ? ICCOMPRESS_OUT_KEYFRAME : 0;
    ++hic->encoded;
    return static_cast<DWORD>(ICERR_OK);
  }
  const DWORD want = dwQuality <= 10000 ? dwQuality : hic->quality;
  // A new size always reopens the encoder, but a new quality does so only before the first frame,
  // as reopening in mid-stream would force a key frame. Opened at 7500, a first frame asking for
  // 9000 gets it; a fifth frame asking for 9000 is still encoded at 7500.
  if (!hic->ctx || hic->openWidth != width || hic->openHeight != height || (hic->encoded == 0 && want != hic->openQuality)) {
    hic->quality = want;
    hic->CloseEncoder();
    if (!hic->OpenEncoder(width, height, want)) return static_cast<DWORD>(ICERR_BADFORMAT);
  }
  const BYTE* rows = hic->Rows24(lpbiInput, lpBits);
  if (rows == nullptr) return static_cast<DWORD>(ICERR_BADFORMAT);
  bool first = hic->encoded == 0;
  if (!hic->EncodeOnce(rows, key || first)) return static_cast<DWORD>(ICERR_ERROR);
  bool isKey = (hic->packet->flags & AV_PKT_FLAG_KEY) != 0 || IsIntraOnly(hic->codec->id);
  if (key && !isKey) {
    // The encoder would not start afresh when asked: a new encoder's first frame is a key frame.
    hic->CloseEncoder();
    // The converted rows are still valid, as closing the encoder does not touch input24. The
    // reopening also takes up the quality asked for in this call.
    if (!hic->OpenEncoder(width, height, want) || !hic->EncodeOnce(rows, true)) return static_cast<DWORD>(ICERR_ERROR);
    isKey = true;
  }
  // The caller's buffer must hold MaxSize bytes, as ICM_COMPRESS_GET_SIZE reports; dwFrameSize
  // does not limit the packet.
  const LRESULT room = hic->MaxSize(width, height);
  if (hic->packet->size < 0 || hic->packet->size > room) return static_cast<DWORD>(ICERR_BADSIZE);
  std::memcpy(lpData, hic->packet->data, static_cast<std::size_t>(hic->packet->size));
  lpbiOutput->biSizeImage = static_cast<DWORD>(hic->packet->size);
  if (lpdwFlags) *lpdwFlags = isKey ? ICCOMPRESS_OUT_KEYFRAME : 0;
  return static_cast<DWORD>(ICERR_OK);
}

LRESULT ICGetInfo(HIC hic, ICINFO* info, DWORD size) {
  if (hic == nullptr || LiveSet().count(hic) == 0) return 0;
  if (info == nullptr) return 0;
  ICINFO i;
  i.fccType = ICTYPE_VIDEO;
  i.fccHandler = hic->code;
  const std::string name = FourccText(hic->code);
  std::strncpy(i.szName, name.c_str(), sizeof i.szName - 1);
  // raw() is tested first, so the last two cases can rely on a codec being there.
  const char* text = hic->raw()            ? "Full Frames (Uncompressed)"
                     : hic->test != nullptr ? "Test compressor"
                     : hic->codec->long_name ? hic->codec->long_name
                                             : hic->codec->name;
  std::strncpy(i.szDescription, text, sizeof i.szDescription - 1);
  if (hic->encodes()) {
    if (UsesQscale(hic->codec->id)) i.dwFlags |= VIDCF_QUALITY | VIDCF_CRUNCH;
    if (!IsIntraOnly(hic->codec->id)) i.dwFlags |= VIDCF_TEMPORAL;
  }
  // Copies no more than the caller's block holds and returns that count, so a shorter block
  // receives the leading fields only.
  const DWORD n = std::min<DWORD>(size, sizeof i);
  std::memcpy(info, &i, n);
  return static_cast<LRESULT>(n);
}

std::vector<CompressorEntry> ListCompressors() {
  std::vector<CompressorEntry> out;
  for (DWORD code : kListed) {
    HIC h = ICOpen(ICTYPE_VIDEO, code, ICMODE_QUERY);
    // Codes without an encoder in this libavcodec are left out, so the list can be shorter than
    // kListed and positions in it are not fixed.
    if (h == nullptr) continue;
    ICINFO i;
    ICGetInfo(h, &i, sizeof i);
    out.push_back(CompressorEntry{code, i.szName, i.szDescription});
    ICClose(h);
  }
  return out;
}

BOOL ICInfo(DWORD fccType, DWORD n, ICINFO* info) {
  if (fccType != ICTYPE_VIDEO && fccType != 0) return FALSE;
  // The index counts the codes that opened, not the entries of kListed. The whole list is rebuilt
  // on each call, so a caller stepping through it is better served by ListCompressors.
  const std::vector<CompressorEntry> all = ListCompressors();
  if (n >= all.size() || info == nullptr) return FALSE;
  ICINFO i;
  i.fccType = ICTYPE_VIDEO;
  i.fccHandler = all[n].fccHandler;
  std::strncpy(i.szName, all[n].name.c_str(), sizeof i.szName - 1);
  std::strncpy(i.szDescription, all[n].description.c_str(), sizeof i.szDescription - 1);
  *info = i;
  return TRUE;
}

bool HasCompressor(DWORD fccHandler) {
  // Tells only whether the encoder exists. Whether it takes a given size is found out by
  // ICM_COMPRESS_QUERY.
  HIC h = ICOpen(ICTYPE_VIDEO, fccHandler, ICMODE_QUERY);
  if (h == nullptr) return false;
  ICClose(h);
  return true;
}

void ICCompressorFree(COMPVARS* cv) {
  if (cv == nullptr) return;
  if (cv->hic != nullptr) ICClose(cv->hic);
  // Clearing the handle makes a second call harmless. The COMPVARS block itself stays with the
  // caller.
  cv->hic = nullptr;
}

namespace vcmtest {
std::size_t LiveCompressors() { return LiveSet().size(); }

namespace {
unsigned& failCountdown() {
  static unsigned n = 0;
  return n;
}
unsigned& failRun() {
  static unsigned n = 0;
  return n;
}
}  // namespace

void FailNthCompress(unsigned n, unsigned count) {
  // The nth call from now fails, and count calls fail in a row. With n = 3 and count = 2, two
  // calls pass, the third and fourth fail and the fifth passes. n = 0 turns it off.
  failCountdown() = n;
  failRun() = n == 0 ? 0 : count;
}

void RegisterTestCompressor(DWORD code, TestCompressor compressor) {
  // Replaces an earlier entry for the code. It affects later ICOpen calls only, where it takes
  // precedence over a real encoder.
  TestCompressors()[code] = std::make_shared<const TestCompressor>(std::move(compressor));
}

void RemoveTestCompressor(DWORD code) { TestCompressors().erase(code); }

bool TakeInjectedCompressFailure() {
  // Compressions may run on several threads at once.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (failCountdown() == 0) return false;
  // Counts down to 1 and stays there while the failing run lasts; only the end of the run sets it
  // to 0, which switches the injection off.
  if (failCountdown() > 1) {
    --failCountdown();
    return false;
  }
  if (failRun() == 0) {
    failCountdown() = 0;
    return false;
  }
  --failRun();
  if (failRun() == 0) failCountdown() = 0;
  return true;
}
}  // namespace vcmtest
