// A full repaint of a busy timeline view: 1280 x 720, 10 000 clips on ten tracks from 200 source
// files, at the one-second and the one-frame scale, with the clip check and without it (a drag
// under way skips the check). And the repaint of a view that shows about 300 clips with their
// pictures, names, stereo waveforms and volume lines.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/app_state.h"
#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/test_doc.h"
#include "platform/framework/doc_template.h"
#include "platform/framework/frame.h"
#include "platform/framework/message_pump.h"
#include "timeline/draw/clip_bitmaps.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"

#include "bench/timeline/busy_timeline.h"

namespace {

using namespace timelinebench;

// Whole repaints of the view, with the clip check or without it (a drag under way skips it).
void Repaints(benchmark::State& state, CTLEView* view, bool check) {
  if (view == nullptr) {
    state.SkipWithError("no view");
    return;
  }
  view->drags.ClipMoveDrag = check ? 0 : 1;
  for (auto _ : state) {
    view->Invalidate(TRUE);
    view->UpdateWindow();
  }
  view->drags.ClipMoveDrag = 0;
}

void BM_FullRepaint(benchmark::State& state) {
  Fixture f(static_cast<int>(state.range(0)));
  Repaints(state, f.view, state.range(1) != 0);
}
BENCHMARK(BM_FullRepaint)
    ->ArgNames({"scale", "check"})
    ->Args({3, 1})
    ->Args({3, 0})
    ->Args({0, 1})
    ->Args({0, 0})
    ->Unit(benchmark::kMillisecond);

// The default tracks (V1, FX, V2 to V4, A1 to A4); every video track holds AVI clips with the
// application's placeholder picture, every audio track stereo WAV clips in the two-row mode with
// two volume points each. Clips of 600 ms every 800 ms: 38 on each track within the view.
struct ClipsFixture {
  std::string folder;
  ScopedAppState app;
  std::vector<BYTE> picture;
  CTestDoc* doc = nullptr;
  CFrameWnd* frame = nullptr;
  CTLEView* view = nullptr;
  int visibleClips = 0;

  ClipsFixture() {
    EnsureApplication();
    InstallTimelineViewServices();
    InstallFrameworkDocumentHooks();
    folder = (std::filesystem::temp_directory_path() / ("qnwin-clip-bench-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder);
    ::setenv("QNWIN_HOME", folder.c_str(), 1);  // the waveform caches
    // A 60 x 45 placeholder like the application's "video.bmp".
    picture.assign(40 + 180 * 45, 0x80);
    auto* header = reinterpret_cast<BITMAPINFOHEADER*>(picture.data());
    *header = BITMAPINFOHEADER{};
    header->biSize = 40;
    header->biWidth = 60;
    header->biHeight = 45;
    header->biPlanes = 1;
    header->biBitCount = 24;
    header->biSizeImage = 180 * 45;
    app->placeholderDibs[0] = picture.data();

    std::vector<std::string> videos;
    std::vector<std::string> sounds;
    for (int i = 0; i < 20; ++i) {
      videos.push_back(folder + "/movie" + std::to_string(i) + ".avi");
      std::ofstream(videos.back()) << "RIFF";
      sounds.push_back(folder + "/sound" + std::to_string(i) + ".wav");
      const DWORD bytes = 22050 * 4 * 2;  // 2 s of 16-bit stereo
      const CanonicalWaveHeader h = MakeCanonicalWaveHeader(2, 22050, 16, bytes);
      std::ofstream out(sounds.back(), std::ios::binary);
      out.write(reinterpret_cast<const char*>(&h), sizeof h);
      for (DWORD k = 0; k < bytes / 2; ++k) {
        const auto v = static_cast<std::int16_t>((k * 2654435761u) >> 17);
        out.write(reinterpret_cast<const char*>(&v), 2);
      }
    }
    const std::int32_t duration = 600000;
    TimelineEvent* list = NewDefaultEventList(duration, 30);
    VideoFileHeader video{};
    video.video.scale = 1;
    video.video.rate = 30;
    video.video.length = 300;
    for (TimelineEvent* head = list->timeNext; head != nullptr && head->kind == kEventTrackHead; head = head->timeNext) {
      if (head->trackType == kTrackAudio) head->viewStatus = 3;
    }
    int file = 0;
    for (std::int32_t t = 0; t < 120000; t += 800, ++file) {
      for (int track = 1; track <= 9; ++track) {
        const TimelineEvent* head = FindTrackHead(list, track);
        if (head->trackType == kTrackTransition) continue;
        const bool audio = head->trackType == kTrackAudio;
        ClipFileInfo info;
        FillClipFileInfo(&info, audio ? sounds[file % 20] : videos[file % 20]);
        TimelineEvent* clip = nullptr;
        InsertClip(list, t, head->trackType, track, 0, 600, audio ? kMediaWav : kMediaAvi, 100, 0, nullptr, info,
                   audio ? nullptr : &video, audio ? 0 : sizeof video, t + 600, nullptr, nullptr, nullptr, nullptr,
                   &clip);
        if (clip == nullptr) continue;
        VolumePoint* point = nullptr;
        if (audio) {
          InsertVolumePoint(clip, 15000, 3000, &point);
          InsertVolumePoint(clip, 6000, 7000, &point);
        }
        if (t < 30400) ++visibleClips;
      }
    }
    doc = new CTestDoc;
    doc->eventList = list;
    doc->trackCount = 9;
    doc->duration = duration;
    doc->UpdateLayoutValues();
    view = OpenBenchView(doc, &frame);
    if (view != nullptr) {
      del_add_ddb(view);  // rectangles and waveforms, as after loading
      view->Invalidate(TRUE);
      view->UpdateWindow();
    }
  }
  ~ClipsFixture() {
    frame->DestroyWindow();
    PumpWaitingMessages();
    delete doc;
    std::filesystem::remove_all(folder);
    ::unsetenv("QNWIN_HOME");
  }
};

void BM_RepaintWithClips(benchmark::State& state) {
  ClipsFixture f;
  Repaints(state, f.view, state.range(0) != 0);
  state.counters["visible_clips"] = f.visibleClips;
}
BENCHMARK(BM_RepaintWithClips)->ArgNames({"check"})->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
