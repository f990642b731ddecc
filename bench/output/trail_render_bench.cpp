// The trailing-effects renderer at 640 x 480: a frame of two still layers, the upper one with a
// trailing effect, and a cross dissolve between two more stills above them. Every layer goes
// through the composite file; the trailing layer through both trail files. Frames per second.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "model/effect_records.h"
#include "model/event_store.h"
#include "output/trail_render.h"
#include "platform/imagelib/imagelib.h"
#include "platform/maker/effect_records.h"
#include "render/render_pictures.h"
#include "tests/model/event_chain_check.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Fills the bytes after the 40-byte header with i * seed / 7, cut to 8 bits, so a different seed
// gives a different pattern: byte 40 is 17 for seed 3 and 62 for seed 11. The file name's
// extension selects the saved format.
std::string Still(const std::string& dir, const std::string& name, int seed) {
  std::vector<BYTE> dib(Dib24Bytes(kWidth, kHeight));
  WriteDib24Header(dib.data(), kWidth, kHeight);
  for (std::size_t i = 40; i < dib.size(); ++i) dib[i] = static_cast<BYTE>(i * seed / 7);
  const std::string path = dir + "/" + name;
  const IMGHANDLE image = ImgFromDib(dib.data(), dib.size());
  ImgSave(image, path, kImgSaveByExtension);
  ImgFree(image);
  return path;
}

// Allocates a node with one parameter block and its extra block, each initialized before use. The
// caller hangs the node on a clip's filterList and fills in the remaining parameters.
FilterNode* Node(std::int16_t id) {
  auto* node = new FilterNode;
  InitFilterNode(node);
  node->id = id;
  node->paramList = new FilterParam;
  InitFilterParam(node->paramList);
  node->paramList->extra = new FilterParamExtra;
  InitFilterParamExtra(node->paramList->extra);
  node->paramList->shortValues[0] = 1;
  return node;
}

void BM_RenderTrailFrames640x480(benchmark::State& state) {
  char folder[] = "/tmp/trailbenchXXXXXX";
  const std::string dir = mkdtemp(folder);
  // One letter per track, so track 4 is the transition track and lies between the video tracks 3
  // and 5 that it joins.
  TimelineEvent* list = MakeTestTimeline("VVVXV", 100000);
  AddTestClip(list, 1, 0, 60000, Still(dir, "low.bmp", 3).c_str());
  TimelineEvent* trailing = AddTestClip(list, 2, 0, 60000, Still(dir, "trail.bmp", 5).c_str());
  FilterNode* trail = Node(kEffectTrailing);
  trail->paramList->shortValues[9] = 1;
  trail->paramList->shortValues[2] = 50;
  trailing->filterList = trail;
  AddTestClip(list, 3, 0, 60000, Still(dir, "a.bmp", 9).c_str());
  AddTestClip(list, 5, 0, 60000, Still(dir, "b.bmp", 11).c_str());
  TimelineEvent* x = AddTestClip(list, 4, 0, 60000, "");
  // These are track numbers, not indexes: the transition on track 4 takes its two pictures from
  // the clips on tracks 3 and 5, which cover the same 0 to 60000 span.
  x->transitionTracks[0] = 3;
  x->transitionTracks[1] = 5;
  x->filterList = NewTransitionNode(72);

  TrailRenderArgs args;
  args.outputPath = dir + "/movie.avi";
  args.listHead = list;
  args.width = kWidth;
  args.height = kHeight;
  // Iterates over the addresses of the four pointers, so the allocations land in args itself. The
  // release loop further down needs just the values.
  for (BYTE** b : {&args.buffers.dibIn, &args.buffers.dibOut, &args.buffers.alphaIn, &args.buffers.alphaOut}) {
    *b = AllocPicture(TrailBufferBytes(kWidth, kHeight));
  }
  // The trail files are made once for this picture size and stay in place over the whole loop, so
  // creating them is not part of the measured time.
  CreateTrailFiles(kWidth, kHeight);
  std::int32_t t = 0;
  for (auto _ : state) {
    // Restarts the counter for each frame, so a pass does not carry on from the count the previous
    // one left.
    TrailFileCounter() = 0;
    // Start and end are the same time, so one pass renders one frame and the iteration rate is the
    // frame rate.
    if (RenderTrailFrames(args, nullptr, t, t) != 0) state.SkipWithError("the frame failed");
    // Steps 40 ms, a frame at 25 per second, and wraps after 1500 frames. The largest value is
    // 59960, so the clips, which end at 60000, are present at each time rendered.
    t = (t + 40) % 60000;
  }
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  DeleteTrailFiles();
  for (BYTE* b : {args.buffers.dibIn, args.buffers.dibOut, args.buffers.alphaIn, args.buffers.alphaOut}) FreePicture(b);
  FreeEventList(&list);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RenderTrailFrames640x480)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
