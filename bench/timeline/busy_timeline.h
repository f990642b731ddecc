// The busy timeline of the timeline benchmarks: a 1280 x 720 view of 10 000 clips on ten tracks
// (V, X, V, then audio and video), 1 s long with 0.5 s between, from 200 source files.
#pragma once

#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "model/app_state.h"
#include "model/event_store.h"
#include "model/test_doc.h"
#include "platform/framework/doc_template.h"
#include "platform/framework/frame.h"
#include "platform/framework/message_pump.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"

namespace timelinebench {

// The static initializer runs once, so later fixtures reuse the same application. The object is
// never deleted and lives until the process ends; its argc and argv are static because Qt keeps
// references to them.
inline void EnsureApplication() {
  static QApplication* app = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "timeline_bench";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  (void)app;
}

// A 1280 x 720 view of the document in a frame of its own.
inline CTLEView* OpenBenchView(CTestDoc* doc, CFrameWnd** frame) {
  CCreateContext context;
  // The frame creates the view itself from this class while Create runs, which is why the view is
  // fetched afterwards by its pane id. The cast gives null if no such view was made, and callers
  // have to check for that.
  context.m_pNewViewClass = CTLEView::RuntimeClass();
  context.m_pCurrentDoc = doc;
  *frame = new CFrameWnd;
  RECT r{0, 0, 1280, 720};
  (*frame)->Create("timeline", WS_OVERLAPPEDWINDOW | WS_VISIBLE, &r, nullptr, 0, &context);
  auto* view = dynamic_cast<CTLEView*>((*frame)->GetDlgItem(AFX_IDW_PANE_FIRST));
  // Handles the messages that opening the window left waiting, so they do not fall into the first
  // measurement.
  PumpWaitingMessages();
  return view;
}

// Ten tracks (V, X, V, then audio and video), 1000 clips each, 1 s long with 0.5 s between.
inline TimelineEvent* BusyTimeline(const std::vector<std::string>& sources) {
  const char* kinds = "VXVAVAVAVA";
  TimelineEvent* list = nullptr;
  NewEvent(nullptr, nullptr, &list);
  list->kind = kEventListHead;
  list->trackType = kTrackNone;
  list->viewStatus = 30;
  // The most recent event on the chain that runs through the whole list. It moves on with each
  // head, clip start and track end, while trackLast keeps a separate tail for each track.
  TimelineEvent* timePrev = list;
  std::vector<TimelineEvent*> heads;
  for (int n = 1; n <= 10; ++n) {
    TimelineEvent* head = nullptr;
    NewEvent(timePrev, nullptr, &head);
    head->kind = kEventTrackHead;
    head->trackType = kinds[n - 1];
    head->trackNumber = static_cast<std::int8_t>(n);
    head->viewStatus = head->trackType == kTrackAudio ? 3 : 0;
    heads.push_back(head);
    timePrev = head;
  }
  std::vector<TimelineEvent*> trackLast = heads;
  std::size_t file = 0;
  // Time is the outer loop and track the inner one, so starts are appended in rising time order
  // and no insert position has to be searched for. Swapping the loops would break that order.
  for (int i = 0; i < 1000; ++i) {
    for (int n = 0; n < 10; ++n) {
      TimelineEvent* start = nullptr;
      NewEvent(timePrev, trackLast[n], &start);
      start->kind = kEventClipStart;
      start->trackType = heads[n]->trackType;
      start->trackNumber = static_cast<std::int8_t>(n + 1);
      start->time = i * 1500;
      start->speed = 100;
      // Goes round the sources over the whole timeline: with 200 files and 10 clips per step, a
      // track returns to the same file after 20 clips, and each file is used 50 times.
      start->fileInfo.path = sources[file++ % sources.size()];
      TimelineEvent* end = nullptr;
      NewTrackEvent(start, &end);
      end->kind = kEventClipEnd;
      end->trackType = start->trackType;
      end->trackNumber = start->trackNumber;
      end->time = i * 1500 + 1000;
      // The time chain continues from the clip start, while the track chain continues from the
      // clip end.
      timePrev = start;
      trackLast[n] = end;
    }
  }
  // The last clips run from 1498500 to 1499500, so the end events at 1500000 come after them.
  const std::int32_t duration = 1000 * 1500;
  // Closes the tracks from 10 down to 1, the reverse of the order in which the heads were opened.
  for (int n = 9; n >= 0; --n) {
    TimelineEvent* tail = nullptr;
    NewEvent(timePrev, trackLast[n], &tail);
    tail->kind = kEventTrackEnd;
    tail->trackType = heads[n]->trackType;
    tail->trackNumber = static_cast<std::int8_t>(n + 1);
    tail->time = duration;
    timePrev = tail;
  }
  TimelineEvent* listEnd = nullptr;
  NewEvent(timePrev, list, &listEnd);
  listEnd->kind = kEventListEnd;
  listEnd->trackType = kTrackNone;
  listEnd->time = duration;
  return list;
}

struct Fixture {
  std::string folder;
  std::vector<std::string> sources;
  ScopedAppState app;
  CTestDoc* doc = nullptr;
  CFrameWnd* frame = nullptr;
  CTLEView* view = nullptr;

  explicit Fixture(int scale) {
    // Has to come before the window is opened, since Qt needs its application object before any
    // widget.
    EnsureApplication();
    InstallTimelineViewServices();
    InstallFrameworkDocumentHooks();
    folder = (std::filesystem::temp_directory_path() / "qnwin-timeline-bench").string();
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 200; ++i) {
      sources.push_back(folder + "/source" + std::to_string(i) + ".wav");
      // Four bytes are enough for the file to exist; there is no sound in it to read.
      std::ofstream(sources.back()) << "RIFF";
    }
    doc = new CTestDoc;
    doc->eventList = BusyTimeline(sources);
    doc->trackCount = 10;
    // Has to match the duration BusyTimeline gives its end events, 1000 * 1500, just as the track
    // count has to match its ten kinds.
    doc->duration = 1500000;
    doc->timeScale = static_cast<WORD>(scale);
    // Runs after the track count, duration and scale are set and before the view opens on the
    // document.
    doc->UpdateLayoutValues();
    view = OpenBenchView(doc, &frame);
  }
  // The window goes first and its remaining messages are handled while the document still exists,
  // because the view works on that document. Deleting the document earlier would leave the view
  // with a dangling pointer.
  ~Fixture() {
    frame->DestroyWindow();
    PumpWaitingMessages();
    delete doc;
    std::filesystem::remove_all(folder);
  }
};

}  // namespace timelinebench
