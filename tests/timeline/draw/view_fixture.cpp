/*
 * Builds the documents and framed views that the timeline tests run on, and tears them down again.
 * MakeDoc and OpenView record what they create in docs and frames, and TearDown works through
 * these lists, windows first and documents last, because a view uses its document until it is
 * gone. Repaint paints at once without pumping the queue, so a test can tell what happens inside a
 * paint from what is posted for later.
 */
#include "tests/timeline/draw/view_fixture.h"

#include <algorithm>

#include "model/event_store.h"
#include "platform/framework/doc_template.h"
#include "platform/framework/message_pump.h"
#include "tests/model/event_chain_check.h"
#include "timeline/draw/timeline_geometry.h"

std::vector<EventShape> ShapeOf(const TimelineEvent* list) {
  std::vector<EventShape> out;
  for (const TimelineEvent* e = list; e != nullptr; e = e->timeNext) {
    out.push_back({e->kind, e->trackNumber, e->time});
    // A clip start that has no end adds only its own entry.
    if (const TimelineEvent* end = e->kind == kEventClipStart ? ClipEndOf(e) : nullptr) {
      out.push_back({end->kind, end->trackNumber, end->time});
    }
  }
  return out;
}

void TimelineViewTest::SetUp() {
  InstallTimelineViewServices();
  InstallFrameworkDocumentHooks();
}

void TimelineViewTest::TearDown() {
  // Frames delete themselves with their windows: only those still alive are destroyed.
  for (CFrameWnd* f : frames) {
    // Only the pointer is compared, as the frame behind it may already be deleted. The window list
    // is fetched anew for each frame, since destroying one changes it.
    const auto& alive = AllWindows();
    if (std::find(alive.begin(), alive.end(), f) != alive.end()) f->DestroyWindow();
  }
  PumpWaitingMessages();
  for (CTestDoc* d : docs) delete d;
}

CTestDoc* TimelineViewTest::MakeDoc(std::string_view tracks, LONG duration) {
  auto* doc = new CTestDoc;
  doc->eventList = MakeTestTimeline(tracks, duration, 30);
  doc->trackCount = static_cast<WORD>(tracks.size());
  doc->duration = duration;
  // Comes after the track count and duration are set, so that the layout follows them.
  doc->UpdateLayoutValues();
  docs.push_back(doc);
  return doc;
}

CTLEView* TimelineViewTest::OpenView(CTestDoc* doc, int width, int height, const CRuntimeClass* viewClass) {
  CCreateContext context;
  context.m_pNewViewClass = viewClass != nullptr ? viewClass : CTLEView::RuntimeClass();
  context.m_pCurrentDoc = doc;
  auto* frame = new CFrameWnd;
  RECT r{0, 0, width, height};
  if (!frame->Create("timeline", WS_OVERLAPPEDWINDOW | WS_VISIBLE, &r, nullptr, 0, &context)) {
    ADD_FAILURE() << "no frame";
    return nullptr;
  }
  // Recorded before the pane is looked up, so TearDown destroys the frame even if the cast gives
  // null.
  frames.push_back(frame);
  auto* view = dynamic_cast<CTLEView*>(frame->GetDlgItem(AFX_IDW_PANE_FIRST));
  PumpWaitingMessages();
  return view;
}

void TimelineViewTest::CloseView(CTLEView* view) {
  CFrameWnd* frame = view->GetParentFrame();
  // Taken off the list first, so TearDown does not meet this frame again.
  frames.erase(std::remove(frames.begin(), frames.end(), frame), frames.end());
  frame->DestroyWindow();
  PumpWaitingMessages();
}

void TimelineViewTest::Repaint(CTLEView* view) {
  view->Invalidate(TRUE);
  view->UpdateWindow();
}

COLORREF TimelineViewTest::Pixel(CTLEView* view, int x, int y) {
  const QImage* image = view->BackingImage();
  // A point outside the image gives a value that RGB() cannot produce, since RGB() leaves the top
  // byte zero.
  if (x < 0 || y < 0 || x >= image->width() || y >= image->height()) return 0xFFFFFFFF;
  const QRgb p = image->pixel(x, y);
  return RGB(qRed(p), qGreen(p), qBlue(p));
}
