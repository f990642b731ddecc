// Repaints of a 1280 x 1024 gallery window over a gallery of 1000 stills with thumbnails: the
// first paint at the top in Thumbnail Only and in Detail Text, and a paint after scrolling to
// the middle of the list.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/gallery/bench_stills.h"
#include "gallery/gallery_add.h"
#include "gallery/gallery_open.h"
#include "gallery/gallery_view.h"
#include "model/app_state.h"
#include "model/gallery_entry.h"
#include "model/test_doc.h"
#include "platform/framework/message_pump.h"
#include "platform/imagelib/imagelib.h"

namespace {

// Repaints a real gallery view inside a host window on Qt's offscreen platform, unless the
// environment already names another one. The gallery file is built once by the static Thousand and
// shared by the three benchmarks; each run opens it, lends it to a document, lays out the view and
// then times only the invalidate and paint pair. Teardown runs in the opposite direction: view,
// host, document, gallery.
void EnsureApplication() {
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // QApplication keeps references to argc and argv, so they must be static to live as long as it
    // does.
    static int argc = 1;
    static char name[] = "gallery_bench";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  (void)app;
}

// One gallery for all the runs.
struct Thousand {
  std::string folder;
  std::string path;
  Thousand() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qnwin-galview-XXXXXX").string();
    folder = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    path = folder + "/thousand.gy";
    OpenedGallery g;
    if (!CreateGalleryDocumentFile(path, &g)) return;
    {
      GalleryAddBatch batch(g.root, g.file);
      for (int i = 0; i < 1000; ++i) {
        const std::string still = folder + "/s" + std::to_string(i) + ".bmp";
        // The fill wraps at 256, so still 256 has the same grey as still 0.
        WriteStill(still, static_cast<std::uint8_t>(i));
        batch.Add(still);
      }
      batch.Finish();
    }
    CloseGalleryDocumentFile(&g, true);
  }
  ~Thousand() { std::filesystem::remove_all(folder); }
};

void Repaint(benchmark::State& state, std::int16_t mode, bool middle) {
  EnsureApplication();
  static Thousand thousand;
  OpenedGallery g;
  if (!OpenGalleryDocumentFile(thousand.path, &g)) {
    state.SkipWithError("the gallery did not open");
    return;
  }
  {
    CTestDoc doc;
    doc.galleryRoot = g.root;
    doc.galleryFile = g.file;
    CWnd host;
    host.Create("host", WS_VISIBLE, RECT{0, 0, 1300, 1100}, nullptr);
    auto* view = new CGalleryView;
    // Keeps the view from deleting itself when its window is destroyed; it is deleted by hand
    // after DestroyWindow.
    view->m_bAutoDelete = FALSE;
    AttachViewToDocument(view, &doc);
    view->Create("", WS_CHILD | WS_VISIBLE, RECT{0, 0, 1280, 1024}, &host);
    view->displayMode = mode;
    view->OnInitialUpdate();
    if (middle) view->ScrollToRow(view->totalRows / 2, view->GetScrollPosition());
    PumpWaitingMessages();
    for (auto _ : state) {
      // UpdateWindow paints only when some area is invalid, so each iteration marks the whole
      // client area first.
      view->Invalidate(TRUE);
      view->UpdateWindow();
    }
    view->DestroyWindow();
    delete view;
    host.DestroyWindow();
    // g still owns the gallery and is closed below, so the borrowed pointers are taken out before
    // doc is destroyed.
    doc.galleryRoot = nullptr;
    doc.galleryFile = nullptr;
  }
  CloseGalleryDocumentFile(&g, false);
}

void BM_GalleryViewPaintThumbnails(benchmark::State& state) { Repaint(state, kGalleryThumbnailOnly, false); }
void BM_GalleryViewPaintDetailText(benchmark::State& state) { Repaint(state, kGalleryDetailText, false); }
void BM_GalleryViewPaintThumbnailsMiddle(benchmark::State& state) { Repaint(state, kGalleryThumbnailOnly, true); }
BENCHMARK(BM_GalleryViewPaintThumbnails)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GalleryViewPaintDetailText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GalleryViewPaintThumbnailsMiddle)->Unit(benchmark::kMillisecond);

}  // namespace
