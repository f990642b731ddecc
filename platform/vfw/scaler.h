// Pixel format conversion and scaling through libswscale, into or out of bottom-up DIB rows.
// Internal.
#pragma once

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <cstdint>

#include "platform/win/win_types.h"

struct SwsContext;

namespace vfwcodec {

class Scaler {
 public:
  Scaler() = default;
  ~Scaler();
  Scaler(const Scaler&) = delete;
  Scaler& operator=(const Scaler&) = delete;

  // Converts a picture (planes and strides as libavutil gives them; strides may be negative) to
  // 24-bit bottom-up rows of outWidth x outHeight, padded to 4 bytes.
  bool ToDib24(const std::uint8_t* const planes[4], const int strides[4], AVPixelFormat format, int width, int height,
               BYTE* out, LONG outWidth, LONG outHeight);
  // Converts 24-bit bottom-up rows into a picture of the given format and the same size.
  bool FromDib24(const BYTE* rows, LONG width, LONG height, std::uint8_t* const planes[4], const int strides[4],
                 AVPixelFormat format);

 private:
  // The context for this conversion, made again only when the conversion changes. Kept by our own
  // key: libswscale's cached-context call compares against the formats it rewrote for the
  // full-range kinds, so it would rebuild the context for every frame of those.
  SwsContext* Context(int width, int height, AVPixelFormat from, int outWidth, int outHeight, AVPixelFormat to,
                      int flags);

  struct Key {
    int width = 0, height = 0, outWidth = 0, outHeight = 0, flags = 0;
    AVPixelFormat from = AV_PIX_FMT_NONE, to = AV_PIX_FMT_NONE;
    bool operator==(const Key&) const = default;
  };
  SwsContext* ctx_ = nullptr;
  Key key_;
};

// Quiets libav's own log output (once).
void QuietLibavLog();

}  // namespace vfwcodec
