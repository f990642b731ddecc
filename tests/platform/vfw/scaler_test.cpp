// One scaler kept across frames and conversions gives what a new scaler gives for each of them.
// The sizes are those whose rows keep libswscale on one code path whatever the buffers' alignment.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/imgutils.h>
}

#include <cstdint>
#include <vector>

#include "platform/vfw/decoder.h"
#include "platform/vfw/scaler.h"

namespace {

using vfwcodec::DibRowBytes;
using vfwcodec::Scaler;

struct Step {
  AVPixelFormat format;  // of the picture going to or coming from 24-bit rows
  int width, height;     // of the picture
  LONG outWidth, outHeight;
  bool toDib;  // else 24-bit rows to the picture format at the same size
  int seed;
};

std::vector<BYTE> Pattern(std::size_t bytes, int seed) {
  std::vector<BYTE> v(bytes);
  for (std::size_t i = 0; i < bytes; ++i) v[i] = static_cast<BYTE>((i * 7 + i / 97 * 13 + seed * 31) ^ (i >> 5));
  return v;
}

std::vector<BYTE> Convert(Scaler& scaler, const Step& s) {
  if (s.toDib) {
    const std::vector<BYTE> picture =
        Pattern(static_cast<std::size_t>(av_image_get_buffer_size(s.format, s.width, s.height, 1)), s.seed);
    std::uint8_t* planes[4] = {};
    int strides[4] = {};
    av_image_fill_arrays(planes, strides, picture.data(), s.format, s.width, s.height, 1);
    const std::uint8_t* in[4] = {planes[0], planes[1], planes[2], planes[3]};
    std::vector<BYTE> rows(DibRowBytes(s.outWidth, 24) * static_cast<std::size_t>(s.outHeight));
    EXPECT_TRUE(scaler.ToDib24(in, strides, s.format, s.width, s.height, rows.data(), s.outWidth, s.outHeight));
    return rows;
  }
  const std::vector<BYTE> rows = Pattern(DibRowBytes(s.width, 24) * static_cast<std::size_t>(s.height), s.seed);
  std::vector<BYTE> picture(static_cast<std::size_t>(av_image_get_buffer_size(s.format, s.width, s.height, 1)));
  std::uint8_t* planes[4] = {};
  int strides[4] = {};
  av_image_fill_arrays(planes, strides, picture.data(), s.format, s.width, s.height, 1);
  EXPECT_TRUE(scaler.FromDib24(rows.data(), s.width, s.height, planes, strides, s.format));
  return picture;
}

TEST(ScalerTest, KeptContextGivesWhatANewOneGives) {
  const Step steps[] = {
      {AV_PIX_FMT_YUVJ420P, 64, 48, 64, 48, false, 1},  // full range, the encoder's input
      {AV_PIX_FMT_YUVJ420P, 64, 48, 64, 48, false, 2},  // the next frame through the same context
      {AV_PIX_FMT_YUV420P, 64, 48, 64, 48, false, 2},   // the same rows, limited range
      {AV_PIX_FMT_YUVJ420P, 64, 48, 64, 48, true, 3},   // and back to rows
      {AV_PIX_FMT_YUVJ420P, 64, 48, 32, 24, true, 3},   // the same picture, scaled down
      {AV_PIX_FMT_YUVJ422P, 66, 50, 64, 48, true, 4},
      {AV_PIX_FMT_YUVJ422P, 66, 50, 64, 48, true, 5},
      {AV_PIX_FMT_YUVJ420P, 64, 48, 64, 48, false, 1},  // the first again
  };
  Scaler kept;
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " seed " << s.seed);
    Scaler fresh;
    EXPECT_EQ(Convert(kept, s), Convert(fresh, s));
  }
}

}  // namespace
