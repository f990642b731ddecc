// Media files for the gallery tests, made by the tests: BMPs through the imaging library, WAVs
// written here or by ffmpeg.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/imagelib/imagelib.h"
#include "platform/win/win_types.h"

namespace galmedia {

inline bool Have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A 24-bit packed bitmap whose pixel (x, y) (row 0 first in memory) is (x, y, x + y) as blue,
// green, red (each modulo 256).
inline std::vector<std::uint8_t> Gradient(int w, int h) {
  const int stride = (w * 3 + 3) & ~3;
  std::vector<std::uint8_t> d(40 + static_cast<std::size_t>(stride) * h, 0);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) d[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  put32(0, 40);
  put32(4, static_cast<std::uint32_t>(w));
  put32(8, static_cast<std::uint32_t>(h));
  d[12] = 1;
  d[14] = 24;
  put32(20, static_cast<std::uint32_t>(stride * h));
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &d[40 + static_cast<std::size_t>(y) * stride + 3 * static_cast<std::size_t>(x)];
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = static_cast<std::uint8_t>(x + y);
    }
  }
  return d;
}

// A BMP of w x h pixels; false when it could not be written.
inline bool WriteBmp(const std::string& path, int w, int h) {
  const auto dib = Gradient(w, h);
  const IMGHANDLE image = ImgFromDib(dib.data(), dib.size());
  if (image < 0) return false;
  const bool ok = ImgSave(image, path, kImgSaveBmpPlain) >= 0;
  ImgFree(image);
  return ok;
}

// A PCM WAV file of a square wave (or any format tag, as stored).
inline std::string WaveBytes(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                             std::uint32_t seconds) {
  std::string s;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>(v >> (8 * i)));
  };
  auto u16 = [&](std::uint16_t v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>(v >> 8));
  };
  const std::uint16_t block = static_cast<std::uint16_t>(channels * bits / 8);
  const std::uint32_t data = rate * block * seconds;
  s += "RIFF";
  u32(36 + data);
  s += "WAVEfmt ";
  u32(16);
  u16(tag);
  u16(channels);
  u32(rate);
  u32(rate * block);
  u16(block);
  u16(bits);
  s += "data";
  u32(data);
  for (std::uint32_t i = 0; i < data; ++i) {
    const bool high = (i / block / 40) % 2 == 0;
    s.push_back(static_cast<char>(bits == 8 ? (high ? 200 : 56) : ((i % 2 == 1) ? (high ? 0x40 : 0xC0) : 0)));
  }
  return s;
}

}  // namespace galmedia
