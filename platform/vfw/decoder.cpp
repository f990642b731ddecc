/*
 * Decodes stored video samples and writes the pictures as bottom-up DIB rows. FrameDecoder::Create
 * checks the format bytes and picks a decoder: plain RGB and raw YUV layouts are handled here, the
 * rest goes to libavcodec. Callers drive a decoder by steps: Send hands over a sample, Receive
 * makes a decoded picture the current one, and Render writes that picture at the size asked for.
 * The uncompressed decoders hold one pending sample beside the current picture, while libavcodec
 * may take several samples before a picture comes out. ConvertDibTo24 turns the DIB layouts into
 * 24-bit rows and can also be called without a decoder.
 */
#include "platform/vfw/decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>

#include "platform/vfw/codec_tags.h"
#include "platform/vfw/scaler.h"
#include "platform/win/bytes.h"
#include "platform/win/frame_limits.h"

namespace vfwcodec {

namespace {


// Reads the fields in their stored order, 40 bytes in all; Create has checked that so many are
// there.
BITMAPINFOHEADER ReadHeader(const std::vector<BYTE>& f) {
  ByteReader r(f);
  BITMAPINFOHEADER h;
  h.biSize = r.u32();
  h.biWidth = r.i32();
  h.biHeight = r.i32();
  h.biPlanes = r.u16();
  h.biBitCount = r.u16();
  h.biCompression = r.u32();
  h.biSizeImage = r.u32();
  h.biXPelsPerMeter = r.i32();
  h.biYPelsPerMeter = r.i32();
  h.biClrUsed = r.u32();
  h.biClrImportant = r.u32();
  return h;
}

// The colour table that follows the header (at most what the format holds).
std::vector<RGBQUAD> ReadPalette(const std::vector<BYTE>& f, const BITMAPINFOHEADER& h) {
  std::vector<RGBQUAD> pal;
  // Above 8 bits a colour table is optional and exists only when biClrUsed says so. At 8 bits or
  // fewer, a zero biClrUsed means a full table: 1 << 4 = 16 entries for 4-bit pixels.
  if (h.biBitCount > 8 && h.biClrUsed == 0) return pal;
  std::size_t count = h.biClrUsed != 0 ? h.biClrUsed : (std::size_t{1} << h.biBitCount);
  count = std::min<std::size_t>(count, 256);
  if (h.biSize >= f.size()) return pal;
  // Counts whole entries within the bytes present: a 40-byte header in a 50-byte format leaves 10
  // bytes, so 2 entries.
  count = std::min<std::size_t>(count, (f.size() - h.biSize) / 4);
  for (std::size_t i = 0; i < count; ++i) {
    const BYTE* p = f.data() + h.biSize + 4 * i;
    // Entries are stored as blue, green, red and a reserved byte, which is set to 0 here.
    pal.push_back(RGBQUAD{p[0], p[1], p[2], 0});
  }
  return pal;
}

bool SizeOk(LONG w, LONG h) { return FrameSizeAllowed(w, h); }

// ---- uncompressed DIB ------------------------------------------------------------------------
class DibDecoder : public FrameDecoder {
 public:
  // A nonzero nativeBits_ promises that Render can copy rows as they are. 1, 4 and 32-bit pixels
  // leave it at 0 and come out as 24-bit.
  DibDecoder(const BITMAPINFOHEADER& h, std::vector<RGBQUAD> pal, const DWORD* masks) : header_(h) {
    width_ = h.biWidth;
    height_ = std::abs(h.biHeight);
    palette_ = std::move(pal);
    // Copied because the caller's masks live in a local array of Create.
    if (masks) std::memcpy(masks_, masks, sizeof masks_);
    haveMasks_ = masks != nullptr;
    if (h.biCompression == BI_RGB && (h.biBitCount == 8 || h.biBitCount == 16 || h.biBitCount == 24)) {
      nativeBits_ = h.biBitCount;
    }
    // With these masks the pixels are 5-5-5, the same layout as 16-bit BI_RGB, so they count as
    // native. 5-6-5 masks do not match and are converted.
    if (h.biCompression == BI_BITFIELDS && h.biBitCount == 16 && masks_[0] == 0x7C00 && masks_[1] == 0x03E0 &&
        masks_[2] == 0x001F) {
      nativeBits_ = 16;
    }
  }
  void Reset() override { have_ = pending_ = false; }
  bool Send(const BYTE* data, std::size_t size) override {
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 9 bytes but take (72 + 31) / 32 * 4 =
    // 12.
    const std::size_t need = static_cast<std::size_t>(DibRowBytes(width_, header_.biBitCount)) * static_cast<std::size_t>(height_);
    if (size < need) return false;
    // Bytes past the picture are dropped. The sample waits in next_, so the current picture can
    // still be rendered until Receive; a second Send before that replaces the waiting sample.
    next_.assign(data, data + need);
    pending_ = true;
    return true;
  }
  // Nothing is held back here: a pending sample comes out at the next Receive anyway.
  void Drain() override {}
  bool Receive(bool* failed) override {
    *failed = false;
    if (!pending_) return false;
    // Swapping instead of copying lets both buffers keep their storage for the following samples.
    current_.swap(next_);
    pending_ = false;
    have_ = true;
    return true;
  }
  bool Render(BYTE* rows, LONG width, LONG height, int bits) override {
    if (!have_) return false;
    // Same depth and same size: the rows are copied without conversion.
    if (bits == nativeBits_ && bits != 0 && width == width_ && height == height_) {
      const DWORD row = DibRowBytes(width_, bits);
      for (LONG y = 0; y < height_; ++y) {
        // The output is bottom-up. A positive biHeight is stored that way too; a negative one is
        // top-down, so with 3 rows output row 0 comes from stored row 2.
        const LONG from = header_.biHeight > 0 ? y : height_ - 1 - y;
        std::memcpy(rows + static_cast<std::size_t>(y) * row, current_.data() + static_cast<std::size_t>(from) * row, row);
      }
      return true;
    }
    if (bits != 24) return false;
    return ConvertDibTo24(header_, palette_.data(), palette_.size(), haveMasks_ ? masks_ : nullptr, current_.data(),
                          current_.size(), rows, width, height);
  }

 private:
  BITMAPINFOHEADER header_;
  DWORD masks_[3] = {0, 0, 0};
  bool haveMasks_ = false;
  std::vector<BYTE> current_, next_;
  bool have_ = false, pending_ = false;
};

// ---- uncompressed YUV -------------------------------------------------------------------------
class YuvDecoder : public FrameDecoder {
 public:
  YuvDecoder(const BITMAPINFOHEADER& h, AVPixelFormat format, bool swap) : format_(format), swap_(swap) {
    width_ = h.biWidth;
    height_ = std::abs(h.biHeight);
  }
  void Reset() override { have_ = pending_ = false; }
  bool Send(const BYTE* data, std::size_t size) override {
    // Alignment 1 means the planes are packed without row padding. Render must use the same value,
    // or its plane pointers would not match the size checked here.
    const int need = av_image_get_buffer_size(format_, width_, height_, 1);
    if (need <= 0 || size < static_cast<std::size_t>(need)) return false;
    next_.assign(data, data + need);
    pending_ = true;
    return true;
  }
  void Drain() override {}
  bool Receive(bool* failed) override {
    *failed = false;
    if (!pending_) return false;
    current_.swap(next_);
    pending_ = false;
    have_ = true;
    return true;
  }
  bool Render(BYTE* rows, LONG width, LONG height, int bits) override {
    if (!have_ || bits != 24) return false;
    std::uint8_t* planes[4] = {};
    int strides[4] = {};
    // Computes pointers into current_ without copying pixels, so current_ must stay unchanged
    // until the scaler has finished.
    if (av_image_fill_arrays(planes, strides, current_.data(), format_, width_, height_, 1) < 0) return false;
    // Some layouts store the two chroma planes in the opposite order to the libav format;
    // exchanging the pointers is enough.
    if (swap_) std::swap(planes[1], planes[2]);
    return scaler_.ToDib24(planes, strides, format_, width_, height_, rows, width, height);
  }

 private:
  AVPixelFormat format_;
  bool swap_;
  std::vector<BYTE> current_, next_;
  bool have_ = false, pending_ = false;
  Scaler scaler_;
};

// ---- libavcodec -------------------------------------------------------------------------------
class LibavDecoder : public FrameDecoder {
 public:
  // Also runs after an Open that failed halfway: these libav functions accept pointers that are
  // still null. Freeing the context frees its extradata too.
  ~LibavDecoder() override {
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&ctx_);
  }

  // Fills in what a demuxer would otherwise supply, then opens the codec. On false the object is
  // left partly built and must be dropped, as Create does.
  bool Open(const std::vector<BYTE>& format, const BITMAPINFOHEADER& h, AVCodecID id) {
    const AVCodec* codec = avcodec_find_decoder(id);
    if (codec == nullptr) return false;
    ctx_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!ctx_ || !frame_ || !packet_) return false;
    width_ = h.biWidth;
    height_ = std::abs(h.biHeight);
    ctx_->width = width_;
    ctx_->height = height_;
    ctx_->codec_tag = h.biCompression;
    // Some decoders, such as the one for Microsoft RLE, choose their pixel layout by this depth.
    ctx_->bits_per_coded_sample = h.biBitCount;
    // Slice threads only: frame threads would hold pictures back.
    ctx_->thread_type = FF_THREAD_SLICE;
    ctx_->thread_count = 1;
    // What follows the 40-byte header is the codec's own setup data: a 48-byte format passes on 8
    // bytes.
    if (format.size() > 40) {
      const std::size_t n = format.size() - 40;
      // libavcodec's readers may run past the end of the data, so zeroed padding is required. The
      // memory must come from libav's allocator because the context releases it.
      ctx_->extradata = static_cast<std::uint8_t*>(av_mallocz(n + AV_INPUT_BUFFER_PADDING_SIZE));
      if (ctx_->extradata == nullptr) return false;
      std::memcpy(ctx_->extradata, format.data() + 40, n);
      ctx_->extradata_size = static_cast<int>(n);
    }
    if (h.biBitCount <= 8) {
      for (const RGBQUAD& q : ReadPalette(format, h)) {
        // Packs an opaque 0xAARRGGBB value: red 0x12, green 0x34, blue 0x56 give 0xFF123456.
        palette32_.push_back(0xFF000000u | (std::uint32_t(q.rgbRed) << 16) | (std::uint32_t(q.rgbGreen) << 8) | q.rgbBlue);
      }
      // Send copies AVPALETTE_SIZE bytes, which is 256 entries of 4 bytes, so a shorter table is
      // filled up with opaque black.
      palette32_.resize(256, 0xFF000000u);
      sendPalette_ = true;
    }
    return avcodec_open2(ctx_, codec, nullptr) >= 0;
  }

  void Reset() override {
    // Flushing drops buffered pictures and references and also ends draining, so samples can be
    // sent again.
    avcodec_flush_buffers(ctx_);
    have_ = false;
    drained_ = false;
    // The palette goes out again with the first sample after a reset.
    if (!palette32_.empty()) sendPalette_ = true;
  }

  bool Send(const BYTE* data, std::size_t size) override {
    // After Drain no sample is taken until Reset, and none while an earlier one still waits in
    // packet_. The size limit keeps the cast to int in range.
    if (drained_ || held_ || size > 0x7FFFFFF0u) return false;
    // The packet gets a padded buffer of its own, so the caller may reuse data once Send returns.
    if (av_new_packet(packet_, static_cast<int>(size)) < 0) return false;
    std::memcpy(packet_->data, data, size);
    if (sendPalette_) {
      std::uint8_t* side = av_packet_new_side_data(packet_, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
      if (side) std::memcpy(side, palette32_.data(), AVPALETTE_SIZE);
      sendPalette_ = false;
    }
    int rc = avcodec_send_packet(ctx_, packet_);
    if (rc == AVERROR(EAGAIN)) {
      // Pictures are waiting: the caller takes them first; keep this packet for then.
      held_ = true;
      return true;
    }
    av_packet_unref(packet_);
    return rc >= 0;
  }

  void Drain() override {
    // A null packet puts libavcodec into draining, after which Receive hands out the pictures it
    // still holds.
    if (!drained_) avcodec_send_packet(ctx_, nullptr);
    drained_ = true;
  }

  bool Receive(bool* failed) override {
    *failed = false;
    const int rc = avcodec_receive_frame(ctx_, frame_);
    if (rc == 0) {
      have_ = true;
      // Taking a picture has made room in the decoder, so the sample Send could not deliver goes
      // in now.
      if (held_) {
        held_ = false;
        const int again = avcodec_send_packet(ctx_, packet_);
        av_packet_unref(packet_);
        if (again < 0 && again != AVERROR(EAGAIN)) *failed = true;
      }
      return true;
    }
    // EAGAIN asks for more samples and EOF means draining is complete; neither is a failure, there
    // is just no picture.
    if (rc != AVERROR(EAGAIN) && rc != AVERROR_EOF) *failed = true;
    return false;
  }

  bool Render(BYTE* rows, LONG width, LONG height, int bits) override {
    if (!have_ || bits != 24) return false;
    const auto fmt = static_cast<AVPixelFormat>(frame_->format);
    // avcodec_receive_frame clears frame_ before it looks for a picture, so after a Receive that
    // found none the size is 0 even though have_ is still set.
    if (frame_->width <= 0 || frame_->height <= 0) return false;
    const std::uint8_t* planes[4] = {frame_->data[0], frame_->data[1], frame_->data[2], frame_->data[3]};
    int strides[4] = {frame_->linesize[0], frame_->linesize[1], frame_->linesize[2], frame_->linesize[3]};
    // Uses the size and format of the decoded frame, which may differ from those in the stream
    // header.
    return scaler_.ToDib24(planes, strides, fmt, frame_->width, frame_->height, rows, width, height);
  }

 private:
  AVCodecContext* ctx_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  // ARGB colours for streams of 8 bits or fewer; empty otherwise.
  std::vector<std::uint32_t> palette32_;
  bool sendPalette_ = false;
  bool have_ = false;
  bool drained_ = false;
  // True while packet_ keeps a sample the decoder has not yet taken.
  bool held_ = false;
  Scaler scaler_;
};

}  // namespace

// Describes the pixels to the scaler as libav planes, starting at the picture's top row with a
// signed stride. That way both storage orders are read in place, and only 1 and 4-bit pixels need
// an expanded copy.
bool ConvertDibTo24(const BITMAPINFOHEADER& in, const RGBQUAD* palette, std::size_t paletteCount, const DWORD* masks,
                    const BYTE* bits, std::size_t bitsSize, BYTE* out, LONG outWidth, LONG outHeight) {
  const LONG w = in.biWidth;
  const LONG h = std::abs(in.biHeight);
  if (!SizeOk(in.biWidth, in.biHeight)) return false;
  const DWORD row = DibRowBytes(w, in.biBitCount);
  if (row == 0 || bitsSize < static_cast<std::size_t>(row) * static_cast<std::size_t>(h)) return false;
  // Rows from the top of the picture down.
  auto rowAt = [&](LONG y) { return bits + static_cast<std::size_t>(in.biHeight > 0 ? h - 1 - y : y) * row; };
  AVPixelFormat format = AV_PIX_FMT_NONE;
  std::vector<BYTE> expanded;  // 1 and 4-bit pixels as 8-bit indices
  std::uint32_t pal[256];
  const std::uint8_t* planes[4] = {nullptr, nullptr, nullptr, nullptr};
  int strides[4] = {0, 0, 0, 0};
  const bool topDownStorage = in.biHeight < 0;
  const BYTE* top = rowAt(0);
  // A negative stride walks bottom-up storage from the top: with 3 rows of 12 bytes, the top row
  // is at offset 24 and the stride is -12.
  const int stride = topDownStorage ? static_cast<int>(row) : -static_cast<int>(row);
  switch (in.biBitCount) {
    case 1:
    case 4:
    case 8: {
      if (in.biCompression != BI_RGB) return false;
      for (int i = 0; i < 256; ++i) {
        // Pixel indices beyond the colour table come out as opaque black.
        const RGBQUAD q = static_cast<std::size_t>(i) < paletteCount ? palette[i] : RGBQUAD{};
        pal[i] = 0xFF000000u | (std::uint32_t(q.rgbRed) << 16) | (std::uint32_t(q.rgbGreen) << 8) | q.rgbBlue;
      }
      if (in.biBitCount == 8) {
        planes[0] = top;
        strides[0] = stride;
      } else {
        expanded.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        for (LONG y = 0; y < h; ++y) {
          const BYTE* src = rowAt(y);
          BYTE* dst = expanded.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
          for (LONG x = 0; x < w; ++x) {
            // The leftmost pixel sits in the highest bits: a 4-bit byte 0xA3 gives 10, then 3, and
            // a 1-bit byte 0x80 gives 1 followed by seven zeros.
            dst[x] = in.biBitCount == 4 ? static_cast<BYTE>((src[x / 2] >> ((x & 1) ? 0 : 4)) & 0x0F)
                                        : static_cast<BYTE>((src[x / 8] >> (7 - (x & 7))) & 1);
          }
        }
        planes[0] = expanded.data();
        strides[0] = static_cast<int>(w);
      }
      // For PAL8, libav expects 256 32-bit colours in the second plane. pal is a local array,
      // which suffices because the scaling ends before this function returns.
      planes[1] = reinterpret_cast<const std::uint8_t*>(pal);
      strides[1] = 0;
      format = AV_PIX_FMT_PAL8;
      break;
    }
    case 16:
      // 5-5-5 is the default without masks. BI_BITFIELDS may confirm it or choose 5-6-5; other
      // masks are refused.
      format = AV_PIX_FMT_RGB555LE;
      if (in.biCompression == BI_BITFIELDS) {
        if (masks == nullptr) return false;
        if (masks[0] == 0xF800 && masks[1] == 0x07E0 && masks[2] == 0x001F) format = AV_PIX_FMT_RGB565LE;
        else if (!(masks[0] == 0x7C00 && masks[1] == 0x03E0 && masks[2] == 0x001F)) return false;
      } else if (in.biCompression != BI_RGB) {
        return false;
      }
      planes[0] = top;
      strides[0] = stride;
      break;
    case 24:
      if (in.biCompression != BI_RGB) return false;
      format = AV_PIX_FMT_BGR24;
      planes[0] = top;
      strides[0] = stride;
      break;
    case 32:
      if (in.biCompression != BI_RGB && in.biCompression != BI_BITFIELDS) return false;
      format = AV_PIX_FMT_BGR0;
      planes[0] = top;
      strides[0] = stride;
      break;
    default:
      return false;
  }
  Scaler scaler;
  return scaler.ToDib24(planes, strides, format, static_cast<int>(w), static_cast<int>(h), out, outWidth, outHeight);
}

std::unique_ptr<FrameDecoder> FrameDecoder::Create(const std::vector<BYTE>& format, DWORD handler) {
  QuietLibavLog();
  if (format.size() < 40) return nullptr;
  const BITMAPINFOHEADER h = ReadHeader(format);
  // ReadPalette uses biSize as the offset of the colour table, so it has to lie within the format
  // bytes.
  if (h.biSize < 40 || h.biSize > format.size() || !SizeOk(h.biWidth, h.biHeight)) return nullptr;
  const DWORD code = h.biCompression;
  const bool rgbCode = code == mmioFOURCC('D', 'I', 'B', ' ') || code == mmioFOURCC('R', 'G', 'B', ' ') ||
                       code == mmioFOURCC('R', 'A', 'W', ' ');
  if (code == BI_RGB || code == BI_BITFIELDS || rgbCode) {
    BITMAPINFOHEADER rgb = h;
    const DWORD* masks = nullptr;
    DWORD m[3] = {0, 0, 0};
    if (code == BI_BITFIELDS) {
      // The masks follow a 40-byte header, or are part of a longer one.
      if (format.size() < 52) return nullptr;
      // Three 4-byte masks at offset 40 end at byte 52, hence the length check above.
      ByteReader r(format.data() + 40, 12);
      m[0] = r.u32();
      m[1] = r.u32();
      m[2] = r.u32();
      masks = m;
    } else {
      // The letter codes for plain RGB become BI_RGB, since the DIB code below this point tests
      // for BI_RGB and BI_BITFIELDS alone.
      rgb.biCompression = BI_RGB;
    }
    if (rgb.biBitCount != 1 && rgb.biBitCount != 4 && rgb.biBitCount != 8 && rgb.biBitCount != 16 &&
        rgb.biBitCount != 24 && rgb.biBitCount != 32) {
      return nullptr;
    }
    std::vector<RGBQUAD> pal = ReadPalette(format, rgb);
    // Indexed pixels have no colours without a table, so such a stream is refused.
    if (rgb.biBitCount <= 8 && pal.empty()) return nullptr;
    if (code == BI_BITFIELDS && rgb.biBitCount != 16 && rgb.biBitCount != 32) return nullptr;
    return std::make_unique<DibDecoder>(rgb, std::move(pal), masks);
  }
  bool swap = false;
  const AVPixelFormat raw = RawPixelFormatForFourcc(code, &swap);
  if (raw != AV_PIX_FMT_NONE) return std::make_unique<YuvDecoder>(h, raw, swap);
  AVCodecID id = AV_CODEC_ID_NONE;
  if (code == 1 || code == 2) id = AV_CODEC_ID_MSRLE;  // BI_RLE8, BI_RLE4
  // The format's own code is tried first; the stream handler is a fallback for codes that are not
  // recognised.
  if (id == AV_CODEC_ID_NONE) id = CodecForFourcc(code);
  if (id == AV_CODEC_ID_NONE) id = CodecForFourcc(handler);
  if (id == AV_CODEC_ID_NONE) return nullptr;
  auto d = std::make_unique<LibavDecoder>();
  if (!d->Open(format, h, id)) return nullptr;
  return d;
}

}  // namespace vfwcodec
