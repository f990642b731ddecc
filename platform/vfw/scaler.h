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
  SwsContext* ctx_ = nullptr;
};

// Quiets libav's own log output (once).
void QuietLibavLog();

}  // namespace vfwcodec
