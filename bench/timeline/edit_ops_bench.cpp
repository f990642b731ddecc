// What one mouse move over a busy timeline asks of the edit operations: the clip and the clip
// edge under the pointer, the overlap of a dragged interval, snapping a moved clip to edges and to
// index marks. And the undo copy of the whole event list.
#include <benchmark/benchmark.h>

#include "bench/timeline/busy_timeline.h"
#include "model/event_store.h"
#include "model/selected_clip.h"
#include "timeline/draw/hit_tests.h"
#include "timeline/draw/undo_state.h"

namespace {

using namespace timelinebench;

// The clip of track 1 in the middle of the timeline, selected as a clip move would select it.
TimelineEvent* MiddleClip(CTestDoc* doc) {
  for (TimelineEvent* e = doc->eventList; e != nullptr; e = e->timeNext) {
    if (e->kind == kEventClipStart && e->trackNumber == 1 && e->time >= 750000) return e;
  }
  return nullptr;
}

struct MoveFixture : Fixture {
  TimelineEvent* clip = nullptr;
  POINT inside{};
  POINT edge{};
  explicit MoveFixture(int scale) : Fixture(scale) {
    clip = MiddleClip(doc);
    if (view == nullptr || clip == nullptr) return;
    // Scroll the clip into the view, as the user would have.
    doc->scrollOffset = 0;
    const SmallRect r = GetClipRect(clip, view);
    inside = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    edge = POINT{r.left + 1, inside.y};
    doc->AddSelectedClip(NewSelectedClip(clip));
  }
  ~MoveFixture() { doc->ClearSelection(); }
};

void BM_ClipAtPoint(benchmark::State& state) {
  MoveFixture f(3);
  if (f.clip == nullptr) return state.SkipWithError("no clip");
  TimelineEvent* hit = nullptr;
  for (auto _ : state) benchmark::DoNotOptimize(ClipAtPoint(f.view, f.inside, &hit));
}
BENCHMARK(BM_ClipAtPoint)->Unit(benchmark::kMicrosecond);

void BM_HitClipEdge(benchmark::State& state) {
  MoveFixture f(3);
  if (f.clip == nullptr) return state.SkipWithError("no clip");
  TimelineEvent* hit = nullptr;
  int startEdge = 0;
  for (auto _ : state) benchmark::DoNotOptimize(HitClipEdge(f.view, f.edge, &hit, &startEdge));
}
BENCHMARK(BM_HitClipEdge)->Unit(benchmark::kMicrosecond);

void BM_FindTrackOverlap(benchmark::State& state) {
  MoveFixture f(3);
  if (f.clip == nullptr) return state.SkipWithError("no clip");
  TimelineEvent* first = nullptr;
  TimelineEvent* second = nullptr;
  for (auto _ : state)
    benchmark::DoNotOptimize(FindTrackOverlap(f.view, 'V', 3, f.clip->time + 500, f.clip->time + 2000, &first, &second));
}
BENCHMARK(BM_FindTrackOverlap)->Unit(benchmark::kMicrosecond);

void BM_SnapClipToEdges(benchmark::State& state) {
  MoveFixture f(3);
  if (f.clip == nullptr) return state.SkipWithError("no clip");
  int px = 0;
  std::int32_t dt = 0;
  for (auto _ : state) benchmark::DoNotOptimize(SnapClipToEdges(f.view, 1, &px, &dt));
}
BENCHMARK(BM_SnapClipToEdges)->Unit(benchmark::kMicrosecond);

void BM_SnapSelectionToIndexMarks(benchmark::State& state) {
  MoveFixture f(3);
  if (f.clip == nullptr) return state.SkipWithError("no clip");
  int px = 0;
  std::int32_t dt = 0;
  for (auto _ : state) benchmark::DoNotOptimize(SnapSelectionToIndexMarks(f.view, 1, &px, &dt));
}
BENCHMARK(BM_SnapSelectionToIndexMarks)->Unit(benchmark::kMicrosecond);

// The undo copy of all 10 000 clips.
void BM_CopyWholeList(benchmark::State& state) {
  Fixture f(3);
  if (f.view == nullptr) return state.SkipWithError("no view");
  for (auto _ : state) {
    TimelineEvent* copy = nullptr;
    benchmark::DoNotOptimize(tle_copy_tle_list(f.doc->eventList, &copy, f.view));
    FreeEventList(&copy);
  }
}
BENCHMARK(BM_CopyWholeList)->Unit(benchmark::kMillisecond);

}  // namespace
