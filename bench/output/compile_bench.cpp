// The reference job (tests/output/reference_job.h) compiled in-process through the compile dialog:
// frames per second, with and without the audio, with frame k written beside the render of frame
// k + 1 or after it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "tests/output/reference_job.h"
#include "model/app_state.h"
#include "model/test_doc.h"
#include "output/normal_compile.h"

namespace {

// Each run writes its own clips and builds its own document in a fresh folder, so the four
// argument pairs share nothing but the application object and the pipelining switch.
void BM_CompileReferenceJob(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "compile_bench";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // QApplication keeps references to argc and argv, so those are static as well. It is created on
  // the first run and reused by the others, as Qt allows one application object per process.
  static QApplication app(argc, argv);

  const bool audio = state.range(0) != 0;
  // The switch outlives this function. The old value is kept and put back on the failure path as
  // well as at the end.
  const bool previous = SetCompilePipelined(state.range(1) != 0);
  constexpr LONG kClipMs = 10000;
  char folder[] = "/tmp/compilebenchXXXXXX";
  const std::string dir = mkdtemp(folder);
  ScopedAppState appState;
  CTestDoc doc;
  std::string failed = refjob::WriteClips(dir, kClipMs);
  if (failed.empty()) failed = refjob::BuildTimeline(&doc, dir, kClipMs);
  if (!failed.empty()) {
    state.SkipWithError(failed.c_str());
    SetCompilePipelined(previous);
    std::filesystem::remove_all(dir);
    return;
  }
  refjob::SetOutputSettings(appState->makeMovie, audio);
  refjob::UseDocument(&doc);
  const std::string out = dir + "/movie.avi";
  for (auto _ : state) {
    if (refjob::Compile(doc, out) != 1) state.SkipWithError("the compile failed");
  }
  state.SetItemsProcessed(state.iterations() * CompileFrameCount(0, refjob::TimelineEnd(doc), refjob::kRate));
  // Detaches the document before doc goes out of scope, so no pointer to a dead local stays
  // behind.
  refjob::UseDocument(nullptr);
  SetCompilePipelined(previous);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CompileReferenceJob)
    ->ArgNames({"audio", "pipelined"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

}  // namespace
