// Opening a gallery of 1000 clips whose media files are present, and an add batch of 100 stills.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/gallery/bench_stills.h"
#include "gallery/gallery_add.h"
#include "gallery/gallery_file.h"
#include "gallery/gallery_open.h"
#include "model/gallery_entry.h"
#include "platform/imagelib/imagelib.h"
#include "platform/win/files.h"
#include "platform/win/global_memory.h"
#include "platform/win/paths.h"

namespace {

// Times opening a large gallery and adding a batch of stills, on files in a new temporary folder
// that each benchmark deletes at its end. MakeGallery writes the large gallery once, outside the
// timed loop, which then only opens and closes it. The add benchmark makes its stills once but
// needs an empty gallery for every iteration, so it stops the clock while creating, closing and
// deleting that file.
std::string MakeFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qnwin-bench-XXXXXX").string();
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// A gallery of n clips written record by record, each naming a small file of its own.
std::string MakeGallery(const std::string& folder, int n) {
  const std::string path = folder + "/big.gy";
  OpenedGallery g;
  if (!CreateGalleryDocumentFile(path, &g)) return {};
  GalleryEntry* gallery = FirstChild(g.root);
  GalleryEntry* last = gallery;
  std::uint32_t running = kGalleryHeaderBytes;
  for (int i = 0; i < n; ++i) {
    const std::string media = folder + "/clip" + std::to_string(i) + ".bmp";
    WriteFileAtomically(media, "BM", 2);
    GalleryEntry* clip = nullptr;
    NewGalleryEntry(last, nullptr, &clip);
    clip->kind = kGalleryClip;
    StoreEntryTexts(clip, "a clip of the benchmark", "clip", "");
    FillClipFileInfo(&clip->fileInfo, media);
    GetFileDateInfo(clip, media);
    // Makes the recorded size agree with the media size held in the entry.
    clip->recordedFileSize = clip->mediaFileSize;
    clip->mediaType = 201;
    WriteGalleryRecord(clip, g.file, &running);
    // The next entry is created from this one, so the clips follow each other in the order they
    // are written.
    last = clip;
  }
  // Set before the index is written; the 16-bit field limits n to 32767.
  gallery->clipCount = static_cast<std::int16_t>(n);
  WriteGalleryIndexSafely(gallery, g.file);
  CloseGalleryDocumentFile(&g, false);
  return path;
}

void BM_OpenGallery1000(benchmark::State& state) {
  const std::string folder = MakeFolder();
  const std::string path = MakeGallery(folder, 1000);
  for (auto _ : state) {
    OpenedGallery g;
    if (!OpenGalleryDocumentFile(path, &g)) state.SkipWithError("the gallery did not open");
    benchmark::DoNotOptimize(g.root);
    CloseGalleryDocumentFile(&g, false);
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_OpenGallery1000)->Unit(benchmark::kMillisecond);

void BM_AddBatch100Stills(benchmark::State& state) {
  const std::string folder = MakeFolder();
  std::vector<std::string> stills;
  for (int i = 0; i < 100; ++i) {
    stills.push_back(folder + "/still" + std::to_string(i) + ".bmp");
    WriteStill(stills.back());
  }
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string path = folder + "/batch" + std::to_string(round++) + ".gy";
    OpenedGallery g;
    CreateGalleryDocumentFile(path, &g);
    state.ResumeTiming();
    {
      // The inner block ends the batch's life while g is still open, and before the clock stops,
      // so Finish and the destructor are both timed.
      GalleryAddBatch batch(g.root, g.file);
      for (const std::string& s : stills) batch.Add(s);
      batch.Finish();
    }
    state.PauseTiming();
    CloseGalleryDocumentFile(&g, false);
    DeleteFilePath(path);
    state.ResumeTiming();
  }
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_AddBatch100Stills)->Unit(benchmark::kMillisecond);

}  // namespace
