// The reference job: two 10 s 640 x 480 25 fps Motion JPEG clips overlapping by one second with a
// cross dissolve, compiled to a Motion JPEG AVI file through the compile dialog; frames per second.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "model/app_state.h"
#include "model/effect_records.h"
#include "model/event_store.h"
#include "model/test_doc.h"
#include "output/make_movie_dialog.h"
#include "output/normal_compile.h"
#include "tests/model/event_chain_check.h"
#include "tests/platform/vfw/vfw_fixtures.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr LONG kRangeEnd = 19000;

void SetHeader(TimelineEvent* clip, DWORD frames) {
  VideoFileHeader h;
  h.main.rate = h.video.rate = 25;
  h.main.scale = h.video.scale = 1;
  h.main.length = h.video.length = frames;
  h.main.width = kWidth;
  h.main.height = kHeight;
  h.videoFormat.biSize = 40;
  h.videoFormat.biWidth = kWidth;
  h.videoFormat.biHeight = kHeight;
  h.videoFormat.biPlanes = 1;
  h.videoFormat.biBitCount = 24;
  h.videoFormat.biCompression = mmioFOURCC('M', 'J', 'P', 'G');
  SetMediaHeader(clip, &h, sizeof h);
}

CTestDoc* benchDoc = nullptr;

void BM_CompileDissolveToMjpg640x480(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "compile_bench";
  static char* argv[] = {name, nullptr};
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication app(argc, argv);

  char folder[] = "/tmp/compilebenchXXXXXX";
  const std::string dir = mkdtemp(folder);
  vfwtest::MovieSpec spec;
  spec.width = kWidth;
  spec.height = kHeight;
  spec.frames = 250;
  spec.rate = 25;
  spec.compressor = mmioFOURCC('M', 'J', 'P', 'G');
  const std::string a = dir + "/a.avi";
  const std::string b = dir + "/b.avi";
  if (!vfwtest::WriteMovie(a, spec).empty() || !vfwtest::WriteMovie(b, spec).empty()) {
    state.SkipWithError("cannot write the sources");
    return;
  }
  ScopedAppState appState;
  OutputSettings& s = appState->makeMovie;
  s.VResWidth = kWidth;
  s.VResHeight = kHeight;
  s.VFramesPerSec = 25.0f;
  s.VCompressionType = mmioFOURCC('M', 'J', 'P', 'G');
  s.VBitsPerPixel = 24;
  s.IncludeAudio = 0;
  CTestDoc doc;
  doc.eventList = MakeTestTimeline("VXV", 100000, 25);
  SetHeader(AddTestClip(doc.eventList, 1, 0, 10000, a.c_str()), 250);
  SetHeader(AddTestClip(doc.eventList, 3, 9000, 19000, b.c_str()), 250);
  TimelineEvent* x = AddTestClip(doc.eventList, 2, 9000, 10000, "");
  x->transitionTracks[0] = 1;
  x->transitionTracks[1] = 3;
  x->filterList = NewTransitionNode(72);
  benchDoc = &doc;
  appState->currentTimelineView = reinterpret_cast<CTLEView*>(&doc);
  appState->hooks.documentOfView = [](CTLEView*) { return benchDoc; };

  const std::string out = dir + "/movie.avi";
  for (auto _ : state) {
    CMakeMovieDlg dlg;
    dlg.OutputKind = kOutputAvi;
    dlg.RangeStart = 0;
    dlg.RangeEnd = kRangeEnd;
    dlg.OutputPath = out;
    if (dlg.DoModal() != 1) state.SkipWithError("the compile failed");
  }
  state.SetItemsProcessed(state.iterations() * CompileFrameCount(0, kRangeEnd, 25));
  benchDoc = nullptr;
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CompileDissolveToMjpg640x480)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
