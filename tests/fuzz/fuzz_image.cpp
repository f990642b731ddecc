// The image library's load under any bytes, named with the extension the first byte picks.
#include <cstddef>
#include <cstdint>

#include "platform/imagelib/imagelib.h"
#include "platform/win/global_memory.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* const kExtensions[] = {".bmp", ".gif", ".jpg", ".pcx", ".tga", ".tif", ".png", ".pct"};
  if (size < 1) return 0;
  const std::string path = WriteInput(data + 1, size - 1, kExtensions[data[0] % 8]);
  LiveBlockCheck blocks;
  const IMGHANDLE image = ImgLoad(path);
  if (image >= 0) {
    ImgPromoteTo24(image);
    LONG w = 0, h = 0;
    WORD bits = 0;
    if (const HGLOBAL dib = ImgGetDib(image, &w, &h, &bits)) GlobalFree(dib);
    ImgFree(image);
  }
  return 0;
}
