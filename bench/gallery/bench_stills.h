// Small still pictures for the gallery benchmarks.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/imagelib/imagelib.h"
#include "platform/win/win_types.h"

// A 24-bit 64 x 48 still at path, every byte `fill`.
inline bool WriteStill(const std::string& path, std::uint8_t fill = 0x5A) {
  const int w = 64, h = 48, stride = (w * 3 + 3) & ~3;
  std::vector<std::uint8_t> dib(40 + static_cast<std::size_t>(stride) * h, fill);
  BITMAPINFOHEADER bi{};
  bi.biSize = 40;
  bi.biWidth = w;
  bi.biHeight = h;
  bi.biPlanes = 1;
  bi.biBitCount = 24;
  bi.biSizeImage = static_cast<DWORD>(stride * h);
  std::memcpy(dib.data(), &bi, sizeof bi);
  const IMGHANDLE image = ImgFromDib(dib.data(), dib.size());
  const bool ok = image >= 0 && ImgSave(image, path, kImgSaveBmpPlain) >= 0;
  if (image >= 0) ImgFree(image);
  return ok;
}
