// The still-image operations the renderer runs per frame: a bitmap in, resized, a bitmap out; the
// palette reduction of a compile; loading a picture file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/imagelib/imagelib.h"
#include "platform/win/global_memory.h"
#include "platform/win/temp_files.h"

namespace {

// Times still-image calls on a synthetic 640 x 480 picture whose bytes follow a fixed formula, so
// runs are comparable. The resize and reduce benchmarks import the picture into the library, work
// on the handle and free it within each iteration; the load benchmark writes a temporary BMP once
// and times reading it back.
std::vector<std::uint8_t> Dib24(int w, int h) {
  // Rounds the row up to whole 32-bit words: 640 pixels give 1920 bytes, while 3 pixels give 12
  // for 9 bytes of colour.
  const std::size_t stride = ((static_cast<std::size_t>(w) * 24 + 31) / 32) * 4;
  std::vector<std::uint8_t> dib(40 + stride * h);
  BITMAPINFOHEADER bi;
  bi.biSize = 40;
  bi.biWidth = w;
  bi.biHeight = h;
  bi.biPlanes = 1;
  bi.biBitCount = 24;
  std::memcpy(dib.data(), &bi, 40);
  for (std::size_t i = 40; i < dib.size(); ++i) dib[i] = static_cast<std::uint8_t>(i * 31 / 7);
  return dib;
}

void BM_ResizeFrame(benchmark::State& state) {
  const auto dib = Dib24(640, 480);
  for (auto _ : state) {
    // Imported anew each time because ImgResize works on the handle itself; a kept handle would
    // already be 320 x 240 in the second iteration.
    const IMGHANDLE img = ImgFromDib(dib.data(), dib.size());
    ImgResize(img, 320, 240);
    const HGLOBAL out = ImgGetDib(img, nullptr, nullptr, nullptr);
    GlobalFree(out);
    ImgFree(img);
  }
}
BENCHMARK(BM_ResizeFrame)->Unit(benchmark::kMillisecond);

void BM_ReduceMosaic(benchmark::State& state) {
  const auto dib = Dib24(640, 480);  // the 4 x 4 mosaic of 160 x 120 samples
  for (auto _ : state) {
    const IMGHANDLE img = ImgFromDib(dib.data(), dib.size());
    ImgReduceTo8(img, 8, 0, 0, 256);
    ImgFree(img);
  }
}
BENCHMARK(BM_ReduceMosaic)->Unit(benchmark::kMillisecond);

void BM_LoadBmp(benchmark::State& state) {
  const auto dib = Dib24(640, 480);
  const std::string path = TempDirectory() + "/imagelib_bench.bmp";
  const IMGHANDLE img = ImgFromDib(dib.data(), dib.size());
  ImgSave(img, path, kImgSaveBmpPlain);
  ImgFree(img);
  for (auto _ : state) ImgFree(ImgLoad(path));
  std::remove(path.c_str());
}
BENCHMARK(BM_LoadBmp)->Unit(benchmark::kMillisecond);

}  // namespace
