// Composing 640 x 480 frames of a cross dissolve between two MJPG clips, through the source cache,
// as a compile renders them: decoding both sources, the transition and the blend.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

#include "model/effect_records.h"
#include "model/event_store.h"
#include "model/media_types.h"
#include "platform/maker/brlavi.h"
#include "render/compose_frame.h"
#include "render/render_pictures.h"
#include "render/source_cache.h"
#include "tests/platform/vfw/vfw_fixtures.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Adds an empty track behind the event after and returns its head, so the caller can pass that
// head in as the next after. The track end is linked behind the head on both chains and carries
// the duration as its time.
TimelineEvent* Track(TimelineEvent* list, TimelineEvent* after, char type, int number, std::int32_t duration) {
  TimelineEvent* head = nullptr;
  NewEvent(after, nullptr, &head);
  head->kind = kEventTrackHead;
  head->trackType = type;
  head->trackNumber = static_cast<std::int8_t>(number);
  TimelineEvent* end = nullptr;
  NewEvent(head, head, &end);
  end->kind = kEventTrackEnd;
  end->trackType = type;
  end->trackNumber = head->trackNumber;
  end->time = duration;
  (void)list;
  return head;
}

// The track must already exist, because its head is read for the track type. An empty path makes a
// clip without a media header, which is how the transition is added.
TimelineEvent* AddClip(TimelineEvent* list, int track, std::int32_t start, std::int32_t end, const std::string& path) {
  TimelineEvent* head = FindTrackHead(list, track);
  TimelineEvent* trackPrev = nullptr;
  TimelineEvent* timePrev = nullptr;
  // An event sits on two chains, one through its own track and one through the whole list in time
  // order, so it needs a predecessor on each. Both are looked up before the new event is linked.
  FindTrackInsertPos(list, start, head->trackType, track, &trackPrev);
  FindTimeInsertPos(list, start, head->trackType, track, &timePrev);
  TimelineEvent* clip = nullptr;
  NewEvent(timePrev, trackPrev, &clip);
  clip->kind = kEventClipStart;
  clip->time = start;
  clip->trackType = head->trackType;
  clip->trackNumber = static_cast<std::int8_t>(track);
  clip->speed = 100;
  clip->playOut = end - start;
  clip->fileInfo.path = path;
  // Works from the file name, so the path has to be set first.
  SetMediaTypeFromExtension(clip);
  TimelineEvent* clipEnd = nullptr;
  NewTrackEvent(clip, &clipEnd);
  clipEnd->kind = kEventClipEnd;
  clipEnd->time = end;
  clipEnd->trackType = clip->trackType;
  clipEnd->trackNumber = clip->trackNumber;
  if (!path.empty()) {
    VideoFileHeader header;
    // Describes 50 frames at 25 / 1 per second, which is 2 seconds. These values must agree with
    // the frames and rate in the MovieSpec the benchmark writes.
    header.main.rate = 25;
    header.main.scale = 1;
    header.main.length = 50;
    SetMediaHeader(clip, &header, sizeof header);
  }
  return clip;
}

void BM_ComposeDissolve640x480(benchmark::State& state) {
  char folder[] = "/tmp/renderbenchXXXXXX";
  const std::string dir = mkdtemp(folder);
  vfwtest::MovieSpec spec;
  spec.width = kWidth;
  spec.height = kHeight;
  spec.frames = 50;
  spec.rate = 25;
  spec.compressor = mmioFOURCC('M', 'J', 'P', 'G');
  const std::string a = dir + "/a.avi";
  const std::string b = dir + "/b.avi";
  // WriteMovie returns an error text, and an empty one means success.
  if (!vfwtest::WriteMovie(a, spec).empty() || !vfwtest::WriteMovie(b, spec).empty()) {
    state.SkipWithError("cannot write the sources");
    return;
  }
  // V1 and V3 overlap by one second with a cross dissolve on X2.
  TimelineEvent* list = nullptr;
  NewEvent(nullptr, nullptr, &list);
  list->kind = kEventListHead;
  list->trackType = kTrackNone;
  list->viewStatus = 25;
  TimelineEvent* listEnd = nullptr;
  NewEvent(list, list, &listEnd);
  listEnd->kind = kEventListEnd;
  listEnd->trackType = kTrackNone;
  listEnd->time = 10000;
  TimelineEvent* last = list;
  const char types[] = {kTrackVideo, kTrackTransition, kTrackVideo};
  for (int i = 0; i < 3; ++i) last = Track(list, last, types[i], i + 1, 10000);
  AddClip(list, 1, 0, 2000, a);
  AddClip(list, 3, 1000, 3000, b);
  // Covers 1000 to 2000, exactly where the clip on track 1 (0 to 2000) and the one on track 3
  // (1000 to 3000) overlap.
  TimelineEvent* x = AddClip(list, 2, 1000, 2000, "");
  x->transitionTracks[0] = 1;
  x->transitionTracks[1] = 3;
  x->filterList = NewTransitionNode(72);

  // One cache serves the trial frame and the whole timed loop, so what it keeps from one frame is
  // there for the next. It is freed after the last ComposeFrame.
  auto* cache = new SourceFileNode;
  InitSourceCache(kSourceCacheNodes, cache);
  BYTE* frame = NewDib24(kWidth, kHeight);
  RenderRequest r;
  r.outputName = dir + "/recorder.avi";
  r.frame = frame;
  r.listHead = list;
  r.width = kWidth;
  r.height = kHeight;
  r.cache = cache;
  r.time = r.sourceTime = 1500;
  // Tries the middle of the dissolve before timing starts. The byte tested is at 40 + 3 * (640 *
  // 100 + 100) = 192340, the first byte of pixel 100 in stored row 100; a zero there counts as an
  // empty picture. Rows need no padding, as 640 * 3 is a multiple of 4.
  if (ComposeFrame(r) != 0 || frame[40 + 3 * (kWidth * 100 + 100)] == 0) state.SkipWithError("no frame composed");
  std::int32_t k = 0;
  for (auto _ : state) {
    // Walks 25 frames from 1000 to 1960 in steps of 40 ms and starts again, so each composed frame
    // lies inside the overlap and needs both sources.
    r.time = r.sourceTime = 1000 + (k++ % 25) * 40;
    benchmark::DoNotOptimize(ComposeFrame(r));
  }
  state.SetItemsProcessed(state.iterations());
  FreePicture(frame);
  FreeSourceCache(cache);
  FreeEventList(&list);
  std::remove(a.c_str());
  std::remove(b.c_str());
  // rmdir removes just an empty folder, so the movies have to go first.
  rmdir(dir.c_str());
}
BENCHMARK(BM_ComposeDissolve640x480)->Unit(benchmark::kMillisecond);

}  // namespace
