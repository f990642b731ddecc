// Frames per second of the filtered resize as the renderer uses it (Mitchell filter), on one core and
// sliced over the cores.
#include <benchmark/benchmark.h>

#include "imaging/resample.h"
#include "imaging/rgb_dib.h"

namespace {

SIZE Size(int cx, int cy) {
  SIZE s;
  s.cx = cx;
  s.cy = cy;
  return s;
}

void Resample(benchmark::State& state) {
  const int sw = static_cast<int>(state.range(0)), sh = static_cast<int>(state.range(1));
  const int dw = static_cast<int>(state.range(2)), dh = static_cast<int>(state.range(3));
  HGLOBAL srcBlock = 0, dstBlock = 0;
  CRgbDib src(srcBlock), dst(dstBlock);
  src.Create(Size(sw, sh));
  dst.Create(Size(dw, dh));
  // A picture with detail everywhere, so that the flat-line shortcut does not apply.
  BYTE* bits = src.GetBits();
  for (int y = 0; y < sh; ++y) {
    for (int x = 0; x < 3 * sw; ++x) bits[y * src.GetStride() + x] = static_cast<BYTE>((x * 7 + y * 13) ^ (x * y));
  }
  src.UnlockBits();
  const int previous = SetResampleThreads(static_cast<int>(state.range(4)));
  for (auto _ : state) {
    const int r = ResampleRect(dst, src, MakeRect(0, 0, dw - 1, dh - 1), MakeRect(0, 0, sw - 1, sh - 1), 7);
    benchmark::DoNotOptimize(r);
  }
  SetResampleThreads(previous);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  src.Free();
  dst.Free();
}

// The last argument: the threads (1 one core, 0 one per core).
BENCHMARK(Resample)
    ->ArgNames({"sw", "sh", "dw", "dh", "threads"})
    ->Args({640, 480, 320, 240, 1})
    ->Args({160, 120, 640, 480, 1})
    ->Args({640, 480, 320, 240, 0})
    ->Args({160, 120, 640, 480, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
