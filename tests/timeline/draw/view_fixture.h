// Timeline views for the tests: a document with a small timeline in a 1280 x 720 view of its
// own frame, on the offscreen platform. Pixels are read from the view's backing image.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>
#include <vector>

#include "model/app_state.h"
#include "model/test_doc.h"
#include "platform/framework/frame.h"
#include "timeline/draw/tle_view.h"

struct TimelineEvent;

// One event of a list as the tests compare lists: kind, track and time.
struct EventShape {
  char kind;
  std::int8_t track;
  std::int32_t time;
  bool operator==(const EventShape&) const = default;
};
// The time chain with each clip's end after its start, as a comparable picture of a list.
std::vector<EventShape> ShapeOf(const TimelineEvent* list);

class TimelineViewTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A document with one track per letter ("VXVA"); the layout values follow.
  CTestDoc* MakeDoc(std::string_view tracks, LONG duration = 1200000);
  // A view of the document (of viewClass, CTLEView by default) in a frame of its own whose
  // client is width x height.
  CTLEView* OpenView(CTestDoc* doc, int width = 1280, int height = 720, const CRuntimeClass* viewClass = nullptr);
  // Destroys the view's frame.
  void CloseView(CTLEView* view);
  // A whole repaint now.
  static void Repaint(CTLEView* view);
  static COLORREF Pixel(CTLEView* view, int x, int y);

  ScopedAppState app;
  std::vector<CFrameWnd*> frames;
  std::vector<CTestDoc*> docs;
};

