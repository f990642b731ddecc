/*
 * Converts pictures between libav's planes and 24-bit bottom-up DIB rows through libswscale.
 * ToDib24 and FromDib24 both refuse empty sizes, get a conversion context from Context and run one
 * sws_scale over the whole picture. They share the single context and its key, so a Scaler that
 * alternates between directions rebuilds the context at each change and must not be used by two
 * threads at once.
 */
#include "platform/vfw/scaler.h"

extern "C" {
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <cstring>
#include <mutex>

#include "platform/vfw/decoder.h"

namespace vfwcodec {

void QuietLibavLog() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

Scaler::~Scaler() { sws_freeContext(ctx_); }

SwsContext* Scaler::Context(int width, int height, AVPixelFormat from, int outWidth, int outHeight, AVPixelFormat to,
                            int flags) {
  const Key key{width, height, outWidth, outHeight, flags, from, to};
  // The key is compared only while a context exists, so a conversion whose context could not be
  // made is tried again on the next call.
  if (ctx_ != nullptr && key == key_) return ctx_;
  sws_freeContext(ctx_);
  ctx_ = sws_getContext(width, height, from, outWidth, outHeight, to, flags, nullptr, nullptr, nullptr);
  key_ = ctx_ != nullptr ? key : Key{};
  return ctx_;
}

bool Scaler::ToDib24(const std::uint8_t* const planes[4], const int strides[4], AVPixelFormat format, int width,
                     int height, BYTE* out, LONG outWidth, LONG outHeight) {
  if (width <= 0 || height <= 0 || outWidth <= 0 || outHeight <= 0) return false;
  const DWORD row = DibRowBytes(outWidth, 24);
  if (format == AV_PIX_FMT_BGR24 && width == outWidth && height == outHeight) {
    // Equal format and size need only a flip: with 3 rows, source row 0 goes to output row 2. The
    // padding is not written: at width 5, 15 of a row's 16 bytes are copied.
    for (int y = 0; y < height; ++y) {
      std::memcpy(out + static_cast<std::size_t>(height - 1 - y) * row,
                  planes[0] + static_cast<std::ptrdiff_t>(y) * strides[0], static_cast<std::size_t>(width) * 3);
    }
    return true;
  }
  // The full-range ("J") formats go to libswscale as they are: it knows their range.
  const AVPixelFormat plain = format;
  const int flags = (width == outWidth && height == outHeight) ? SWS_BICUBIC : SWS_BICUBIC | SWS_ACCURATE_RND;
  SwsContext* ctx =
      Context(width, height, plain, static_cast<int>(outWidth), static_cast<int>(outHeight), AV_PIX_FMT_BGR24, flags);
  if (ctx == nullptr) return false;
  // Starting at the last row with a negative stride makes libswscale write bottom-up without a
  // second pass.
  std::uint8_t* dst[4] = {out + static_cast<std::size_t>(outHeight - 1) * row, nullptr, nullptr, nullptr};
  int dstStride[4] = {-static_cast<int>(row), 0, 0, 0};
  return sws_scale(ctx, planes, strides, 0, height, dst, dstStride) == static_cast<int>(outHeight);
}

bool Scaler::FromDib24(const BYTE* rows, LONG width, LONG height, std::uint8_t* const planes[4], const int strides[4],
                       AVPixelFormat format) {
  if (width <= 0 || height <= 0) return false;
  const DWORD row = DibRowBytes(width, 24);
  const AVPixelFormat plain = format;
  SwsContext* ctx = Context(static_cast<int>(width), static_cast<int>(height), AV_PIX_FMT_BGR24,
                            static_cast<int>(width), static_cast<int>(height), plain, SWS_BICUBIC);
  if (ctx == nullptr) return false;
  const std::uint8_t* src[4] = {rows + static_cast<std::size_t>(height - 1) * row, nullptr, nullptr, nullptr};
  int srcStride[4] = {-static_cast<int>(row), 0, 0, 0};
  return sws_scale(ctx, src, srcStride, 0, static_cast<int>(height), planes, strides) == static_cast<int>(height);
}

}  // namespace vfwcodec
