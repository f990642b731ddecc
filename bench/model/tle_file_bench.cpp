// Loading and saving a large timeline, and the clip check the view runs before every paint.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "model/app_state.h"
#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/test_doc.h"
#include "model/tle_file.h"
#include "platform/maker/media_headers.h"

namespace {

// A scratch folder of its own, removed at the end.
class Scratch {
 public:
  // mkdtemp replaces the six X characters in place, so the pattern has to be a writable array
  // rather than a string literal, and path_ takes the finished name.
  Scratch() {
    char pattern[] = "/tmp/qnwin-bench-XXXXXX";
    path_ = ::mkdtemp(pattern);
  }
  ~Scratch() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  // The file holds the single byte x, enough for code that looks for the name but not a readable
  // picture. The path comes back whether or not the file could be opened.
  std::string Write(const std::string& name) const {
    const std::string p = path_ + "/" + name;
    if (std::FILE* f = std::fopen(p.c_str(), "wb")) {
      std::fputs("x", f);
      std::fclose(f);
    }
    return p;
  }

 private:
  // Set once by the constructor, without a trailing slash. Write adds the separator, and the
  // destructor removes the folder with whatever was put in it.
  std::string path_;
};

// Three tracks (video, transitions, video) of the default document, then `clips` still clips
// on the two video tracks, one second each.
std::unique_ptr<CTestDoc> LargeTimeline(const Scratch& scratch, int clips) {
  // Builds the chain by hand, list head and list end first, and then hands the tracks to
  // InsertClip for the clips. With clips at 0 the result is three empty tracks, which the image
  // sequence benchmark uses as its starting point.
  auto doc = std::make_unique<CTestDoc>();
  TimelineEvent* list = nullptr;
  NewEvent(nullptr, nullptr, &list);
  list->kind = kEventListHead;
  list->trackType = kTrackNone;
  list->viewStatus = 30;
  TimelineEvent* end = nullptr;
  NewEvent(list, list, &end);
  end->kind = kEventListEnd;
  end->trackType = kTrackNone;
  end->time = doc->duration;
  TimelineEvent* previous = list;
  for (int i = 0; i < 3; ++i) {
    TimelineEvent* head = nullptr;
    NewEvent(previous, nullptr, &head);
    head->kind = kEventTrackHead;
    head->trackType = i == 1 ? kTrackTransition : kTrackVideo;
    head->trackNumber = static_cast<std::int8_t>(i + 1);
    TimelineEvent* trackEnd = nullptr;
    NewEvent(head, head, &trackEnd);
    trackEnd->kind = kEventTrackEnd;
    trackEnd->trackType = head->trackType;
    trackEnd->trackNumber = head->trackNumber;
    trackEnd->time = doc->duration;
    // The next head is linked behind this head, not behind its track end. The heads therefore stay
    // together at the front and the track ends gather before the list end in reverse order: 1, 2,
    // 3, then the ends of 3, 2, 1.
    previous = head;
  }
  doc->eventList = list;
  BITMAPINFOHEADER bi;
  bi.biWidth = 60;
  ClipFileInfo info;
  info.path = scratch.Write("still.bmp");
  for (int i = 0; i < clips; ++i) {
    const int track = i % 2 == 0 ? 1 : 3;
    // Integer division gives clips i and i + 1 of a pair the same start on tracks 1 and 3. Clips 0
    // and 1 start at 0, clips 2 and 3 at 1000, and with 1000 clips the last pair starts at 499000,
    // so clips on one track touch but never overlap.
    const std::int32_t start = (i / 2) * 1000;
    TimelineEvent* clip = nullptr;
    InsertClip(list, start, kTrackVideo, track, 0, 1000, kMediaBmp, 100, 0, "", info, &bi, sizeof bi, start + 1000,
               nullptr, nullptr, nullptr, nullptr, &clip);
  }
  return doc;
}

void BM_LoadTimeline1000Clips(benchmark::State& state) {
  ScopedAppState app;
  Scratch scratch;
  std::unique_ptr<CTestDoc> source = LargeTimeline(scratch, static_cast<int>(state.range(0)));
  TleStringWriter w;
  // The timeline is serialized once, before the loop, so the timed part reads the same bytes from
  // memory on each pass and no disk access for the timeline file is counted.
  WriteTimelineFile(w, source.get());
  for (auto _ : state) {
    auto doc = std::make_unique<CTestDoc>();
    // Releases the list the new document came with, because the load puts its own list in the same
    // field. Creating and destroying the document is inside the timed loop too.
    FreeEventList(&doc->eventList);
    if (LoadTimelineBytes(w.bytes.data(), w.bytes.size(), doc.get()) != 1) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(doc->eventList);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(w.bytes.size()));
}
BENCHMARK(BM_LoadTimeline1000Clips)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SaveTimeline1000Clips(benchmark::State& state) {
  ScopedAppState app;
  Scratch scratch;
  std::unique_ptr<CTestDoc> doc = LargeTimeline(scratch, static_cast<int>(state.range(0)));
  // Write leaves a one-byte file under the target name, so even the first timed save goes over an
  // existing file, like the later ones.
  const std::string target = scratch.Write("saved.tle");
  for (auto _ : state) {
    if (SaveTimelineFile(target, doc.get()) != 1) state.SkipWithError("save failed");
  }
}
BENCHMARK(BM_SaveTimeline1000Clips)->Arg(1000)->Unit(benchmark::kMillisecond);

// One clip of a 1000-file image sequence: every numbered file is looked for at each check.
void BM_CheckClipsImageSequence1000Files(benchmark::State& state) {
  ScopedAppState app;
  Scratch scratch;
  std::unique_ptr<CTestDoc> doc = LargeTimeline(scratch, 0);
  char name[32];
  std::string first;
  for (int i = 0; i < state.range(0); ++i) {
    // Numbers start at 1 and are padded to four digits: seq0001.bmp up to seq1000.bmp for an
    // argument of 1000. The clip stores just the first name; the header's frameCount tells how
    // many follow.
    std::snprintf(name, sizeof name, "seq%04d.bmp", i + 1);
    const std::string p = scratch.Write(name);
    if (i == 0) first = p;
  }
  ImageSequenceHeader h;
  h.frameCount = static_cast<WORD>(state.range(0));
  ClipFileInfo info;
  info.path = first;
  TimelineEvent* clip = nullptr;
  InsertClip(doc->eventList, 0, kTrackVideo, 1, 0, 1000, kMediaImageSequence, 100, 0, "", info, &h, sizeof h, 1000,
             nullptr, nullptr, nullptr, nullptr, &clip);
  clip->mediaType = kMediaImageSequence;
  for (auto _ : state) {
    // A nonzero result is taken to mean the clip was dropped. That must not happen here, since
    // later passes would then have no sequence to look for.
    if (CheckClipsAfterLoad(doc.get()) != 0) state.SkipWithError("the sequence was removed");
  }
}
BENCHMARK(BM_CheckClipsImageSequence1000Files)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
