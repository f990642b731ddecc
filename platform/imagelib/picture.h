// The image table's own picture form and the bridge to the codec library (internal).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/win_types.h"

namespace imagelib {

// Rows top-down: 8-bit indexes into `palette`, or blue-green-red triples. No row padding.
struct Picture {
  int width = 0;
  int height = 0;
  int bits = 24;                   // 8 or 24
  std::vector<RGBQUAD> palette;    // 256 entries when bits == 8
  std::vector<std::uint8_t> pixels;

  std::size_t RowBytes() const { return static_cast<std::size_t>(width) * (bits == 8 ? 1 : 3); }
};

// Largest side and pixel count the library accepts, for files and for bitmaps in memory.
constexpr int kMaxSide = 32768;
constexpr long long kMaxPixels = 64LL * 1024 * 1024;
// Largest picture file read.
constexpr long long kMaxFileBytes = 256LL * 1024 * 1024;

bool SizeAcceptable(long long width, long long height);

// The codec of a file's contents ("BMP", "GIF", ...), or empty when the library takes no such file.
std::string DetectFormat(const std::string& bytes, const std::string& path);

// Decodes a whole file's bytes (format as DetectFormat gives it). ping: only the size and depth.
int DecodePicture(const std::string& bytes, const std::string& format, bool ping, Picture* out);
// Encodes a picture in a format ("BMP", "TIFF", ...) with its compression and JPEG quality.
int EncodePicture(const Picture& picture, const std::string& format, bool compressed, int jpegQuality,
                  std::string* out);
// Filtered resize of a picture to 24 bits at the new size.
int ResizePicture(const Picture& in, int width, int height, Picture* out);
// An 8-bit picture with an optimized palette of at most `colours` entries.
int QuantizePicture(const Picture& in, int colours, Picture* out);

}  // namespace imagelib
