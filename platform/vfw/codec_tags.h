// Four-character codes of video formats and the libavcodec codecs behind them. Internal.
#pragma once

extern "C" {
#include <libavcodec/codec_id.h>
#include <libavutil/pixfmt.h>
}

#include "platform/win/win_types.h"

namespace vfwcodec {

// The codec of a code (compared without regard to case); AV_CODEC_ID_NONE when unknown.
AVCodecID CodecForFourcc(DWORD fcc);
// Uncompressed YUV layouts stored under a code ("YUY2", "I420", ...); AV_PIX_FMT_NONE otherwise.
// swapChroma is set for layouts that store V before U ("YV12").
AVPixelFormat RawPixelFormatForFourcc(DWORD fcc, bool* swapChroma);
// The code with its letters in upper case.
DWORD UpperFourcc(DWORD fcc);

}  // namespace vfwcodec
