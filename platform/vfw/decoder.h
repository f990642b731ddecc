// Decoding of stored video samples into packed-DIB rows: uncompressed DIB and YUV layouts by our
// own code, everything else through libavcodec, converted with libswscale. Internal.
#pragma once

#include <memory>
#include <vector>

#include "platform/win/win_types.h"

namespace vfwcodec {

class FrameDecoder {
 public:
  // A decoder for a stream format (the strf bytes) and the stream's handler code; null when the
  // format cannot be decoded here.
  static std::unique_ptr<FrameDecoder> Create(const std::vector<BYTE>& format, DWORD handler);
  virtual ~FrameDecoder() = default;

  LONG width() const { return width_; }
  LONG height() const { return height_; }
  // The bit depth in which stored frames can be handed out unchanged (uncompressed 8, 16 (5-5-5)
  // and 24-bit), or 0.
  int NativeBits() const { return nativeBits_; }
  // The colour table of a native 8-bit stream.
  const std::vector<RGBQUAD>& palette() const { return palette_; }

  // Forgets every picture and reference: the next sample sent must be a key frame.
  virtual void Reset() = 0;
  // Sends one stored, non-empty sample; false when the decoder refuses it.
  virtual bool Send(const BYTE* data, std::size_t size) = 0;
  // Tells the decoder that no more samples follow (pictures it holds back come out).
  virtual void Drain() = 0;
  // Makes the next decoded picture the current one; false when none is ready.
  virtual bool Receive(bool* failed) = 0;
  // Writes the current picture as bottom-up rows (padded to 4 bytes) of bits per pixel (24, or
  // NativeBits()) at the given size.
  virtual bool Render(BYTE* rows, LONG width, LONG height, int bits) = 0;

 protected:
  LONG width_ = 0;
  LONG height_ = 0;
  int nativeBits_ = 0;
  std::vector<RGBQUAD> palette_;
};

// Converts packed-DIB pixels of any uncompressed layout (1, 4, 8 bits with a palette; 16 (5-5-5 or
// 5-6-5), 24 and 32 bits) to 24-bit bottom-up rows of the given size. False when the input is too
// short or the layout unknown.
bool ConvertDibTo24(const BITMAPINFOHEADER& in, const RGBQUAD* palette, std::size_t paletteCount,
                    const DWORD* masks, const BYTE* bits, std::size_t bitsSize, BYTE* out, LONG outWidth,
                    LONG outHeight);

inline DWORD DibRowBytes(LONG width, int bits) {
  return static_cast<DWORD>(((static_cast<long long>(width) * bits + 31) / 32) * 4);
}

}  // namespace vfwcodec
