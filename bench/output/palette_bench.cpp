// Mapping rendered 640 x 480 frames (a second of moving pictures, over and over) onto a 256-entry
// palette, as every frame of 8-bit output with an optimized palette or a palette file is mapped;
// frames per second.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "output/palettes.h"
#include "platform/gdi/gdi_objects.h"

namespace {

constexpr LONG kWidth = 640, kHeight = 480;

// A frame of smooth gradients with some noise, as rendered video tends to be; the picture moves
// with k.
std::vector<BYTE> Frame(int k) {
  std::vector<BYTE> dib(40 + kWidth * 3 * kHeight);
  BITMAPINFOHEADER h;
  h.biSize = 40;
  h.biWidth = kWidth;
  h.biHeight = kHeight;
  h.biPlanes = 1;
  h.biBitCount = 24;
  h.biSizeImage = kWidth * 3 * kHeight;
  std::memcpy(dib.data(), &h, 40);
  unsigned seed = 1 + static_cast<unsigned>(k);
  for (LONG y = 0; y < kHeight; ++y) {
    for (LONG x = 0; x < kWidth; ++x) {
      seed = seed * 1103515245u + 12345u;
      BYTE* p = dib.data() + 40 + (y * kWidth + x) * 3;
      p[0] = static_cast<BYTE>(x * 255 / kWidth + k);
      p[1] = static_cast<BYTE>(y * 255 / kHeight);
      p[2] = static_cast<BYTE>((x + y) / 5 + ((seed >> 16) & 7));
    }
  }
  return dib;
}

void BM_MapToPalette640x480(benchmark::State& state) {
  std::vector<std::vector<BYTE>> frames;
  for (int k = 0; k < 25; ++k) frames.push_back(Frame(k));
  const std::vector<BYTE>& frame24 = frames[0];
  std::vector<BYTE> frame8(kPalFrameHeaderBytes + kWidth * kHeight);
  BITMAPINFOHEADER h;
  std::memcpy(&h, frame24.data(), 40);
  h.biBitCount = 8;
  h.biClrUsed = 256;
  std::memcpy(frame8.data(), &h, 40);
  LOGPALETTE lp;
  lp.palNumEntries = 256;
  for (int i = 0; i < 256; ++i) {
    lp.palPalEntry[i] = PALETTEENTRY{static_cast<BYTE>((i & 3) << 6), static_cast<BYTE>((i & 0x1C) << 3),
                                     static_cast<BYTE>(i & 0xE0), 0};
  }
  const HPALETTE palette = CreatePalette(&lp);
  std::size_t k = 0;
  for (auto _ : state) {
    MapToPalette(frame8.data(), frames[k++ % frames.size()].data(), palette);
    benchmark::DoNotOptimize(frame8.data());
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  DeleteObject(palette);
}
BENCHMARK(BM_MapToPalette640x480)->Unit(benchmark::kMillisecond);

}  // namespace
