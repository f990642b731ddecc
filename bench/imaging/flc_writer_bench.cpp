// Writing 640 x 480 FLC frames: the first as a byte run, then word deltas against a moving picture.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "imaging/flc_writer.h"

namespace {

// Times a complete FLC file per iteration: create, one byte-run frame with the palette, the
// remaining frames as deltas, close. Frame draws 8 x 8 blocks of colour indices, and the shift
// moves them left, so each picture is the previous one moved by 4 pixels. The pictures are made
// before the loop.
HGLOBAL Frame(int w, int h, int shift) {
  HGLOBAL handle = 0;
  CPalDib dib(handle);
  dib.Create(SIZE{w, h});
  BYTE* bits = dib.GetBits();
  const DWORD stride = dib.GetStride();
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) bits[y * stride + x] = static_cast<BYTE>(((x + shift) / 8 + y / 8) & 0xFF);
  }
  dib.UnlockBits();
  return handle;
}

void BM_FlcWrite640x480(benchmark::State& state) {
  const int frames = static_cast<int>(state.range(0));
  std::vector<HGLOBAL> pictures;
  for (int i = 0; i < frames; ++i) pictures.push_back(Frame(640, 480, i * 4));
  std::vector<BYTE> palette(768);
  for (int i = 0; i < 768; ++i) palette[static_cast<std::size_t>(i)] = static_cast<BYTE>(i);
  char folder[] = "/tmp/flcbenchXXXXXX";
  const std::string path = std::string(mkdtemp(folder)) + "/bench.flc";
  for (auto _ : state) {
    CFlcWriter writer;
    writer.Create(path, 640, 480, 40);
    for (int i = 0; i < frames; ++i) {
      writer.WriteFrame(pictures[static_cast<std::size_t>(i)], i == 0 ? kFlcChunkByteRun : kFlcChunkDelta,
                        i == 0 ? palette.data() : nullptr);
    }
    benchmark::DoNotOptimize(writer.Close(nullptr));
  }
  // Counts frames rather than files, so the item rate is frames per second.
  state.SetItemsProcessed(state.iterations() * frames);
  for (HGLOBAL h : pictures) GlobalFree(h);
  // rmdir removes only an empty folder, so the file goes first; mkdtemp has put the real name into
  // folder.
  unlink(path.c_str());
  rmdir(folder);
}
BENCHMARK(BM_FlcWrite640x480)->Arg(25)->Unit(benchmark::kMillisecond);

}  // namespace
