// The status text of the region under the mouse and the time box drawn on the view.
#include <gtest/gtest.h>

#include <string>

#include "model/event_store.h"
#include "model/movie_ranges.h"
#include "platform/framework/message_pump.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/ui/time_tips.h"

namespace {

class TimeTipsTest : public TimelineViewTest {
 protected:
  // The middle of track n's row on the view.
  static int TrackMiddle(CTLEView* view, int n) {
    const CTestDoc* doc = view->GetDocument();
    return TrackAreaTop(doc) + (TrackYOffset(doc, n - 1) + TrackYOffset(doc, n)) / 2 - view->vPixelOffset;
  }
  static std::string status;
};

std::string TimeTipsTest::status;

TEST_F(TimeTipsTest, RegionTextNamesWhatLiesUnderThePoint) {
  // Eleven video tracks, the FX track, two audio tracks; 30 frames a second.
  CTestDoc* doc = MakeDoc("VVVVVVVVVVVXAA");
  CTLEView* view = OpenView(doc, 1280, 1400);
  ASSERT_NE(view, nullptr);
  const LONG oneSecond = doc->TimeToX(1000);
  const int m = doc->margin, bar = doc->barHeight;
  const int ruler = TrackAreaTop(doc) - doc->rulerHeight / 2;
  const int thumbX = m + 1 + 5 * doc->timeScale + 4;
  struct Case {
    const char* what;
    POINT point;
    std::string text;
  } cases[] = {
      {"eleventh video track at 1 s", {oneSecond, TrackMiddle(view, 11)}, "Time at Cursor Position: (00:00:01:00, V11)"},
      {"first video track", {oneSecond, TrackMiddle(view, 1)}, "Time at Cursor Position: (00:00:01:00, V1)"},
      {"first audio track", {oneSecond, TrackMiddle(view, 13)}, "Time at Cursor Position: (00:00:01:00, A1)"},
      {"second audio track", {oneSecond, TrackMiddle(view, 14)}, "Time at Cursor Position: (00:00:01:00, A2)"},
      {"the ruler has no track part", {oneSecond, ruler}, "Time at Cursor Position: (00:00:01:00)"},
      {"second bar outside any range", {oneSecond, m + bar + bar / 2}, ""},
      {"movie bar outside the movie range", {doc->TimeToX(doc->playOut) + 20, m + 2 * bar + bar / 2}, ""},
      {"movie bar inside the movie range", {doc->TimeToX(doc->playIn) + 5, m + 2 * bar + bar / 2}, "Movie Range"},
      {"snapshot bar without a mark", {oneSecond, m + bar / 2}, "DbClick to create a new Snapshot for Storyboard"},
      {"scale thumb", {thumbX, m + bar + 2}, "Drag this to change time scale"},
      {"zoom-in button", {10, 25}, "Zoom In"},
      {"zoom-out button", {60, 25}, "Zoom Out"},
      {"header column elsewhere above the ruler", {40, m + 1}, ""},
      {"video track header", {20, TrackMiddle(view, 2)}, "Video Track, Double Click for Audio Options"},
      {"transition track header", {20, TrackMiddle(view, 12)}, "Transition FX Track"},
      {"audio track header", {20, TrackMiddle(view, 13)}, "Audio Track, Double Click for Options"},
      {"left of the margin", {2, TrackMiddle(view, 2)}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(RegionTipText(view, c.point), c.text) << c.what;

  // A snapshot mark under the point.
  doc->snapshots = new SnapshotRecord{};
  doc->snapshots->time = 2000;
  EXPECT_EQ(RegionTipText(view, POINT{doc->TimeToX(2000) - 1, m + bar / 2}),
            "Snapshot for Storyboard, DbClick to delete this");
  delete doc->snapshots;
  doc->snapshots = nullptr;
}

TEST_F(TimeTipsTest, DragsNameTheirTimes) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  view->drag.DragRect = SmallRect{static_cast<std::int16_t>(doc->TimeToX(1000)), 0,
                                  static_cast<std::int16_t>(doc->TimeToX(2000)), 10};
  view->drag.DragEarliest = 4000;
  view->drag.DragLatest = 5500;
  struct Case {
    std::int16_t TimelineDrags::*word;
    std::string text;
  } cases[] = {
      {&TimelineDrags::SnapshotDrag, "Snapshot Time:(00:00:02:00)"},
      {&TimelineDrags::IntermediateStartDrag, "Current Starting Time of this Intermediate Movie:(00:00:01:00)"},
      {&TimelineDrags::IntermediateEndDrag, "Current Ending Time of this Intermediate Movie:(00:00:02:00)"},
      {&TimelineDrags::IntermediateMoveDrag, "Starting Time:(00:00:01:00), Ending Time:(00:00:02:00)"},
      {&TimelineDrags::MovieStartDrag, "Current Starting Time of Movie:(00:00:01:00)"},
      {&TimelineDrags::MovieEndDrag, "Current Ending Time of Movie:(00:00:02:00)"},
      {&TimelineDrags::MovieMoveDrag, "Starting Time:(00:00:01:00), Ending Time:(00:00:02:00)"},
      {&TimelineDrags::ClipMoveDrag, "Starting Time:(00:00:04:00); Ending Time:(00:00:05:15)"},
  };
  for (const Case& c : cases) {
    view->drags = TimelineDrags{};
    view->drags.*c.word = 1;
    EXPECT_EQ(RegionTipText(view, POINT{5, 5}), c.text);
  }
  view->drags = TimelineDrags{};

  // Through the status hook; without one nothing happens.
  App().hooks.setStatusText = [](const std::string& text) { status = text; };
  status = "old";
  GetRegionTipText(view, POINT{60, 25});
  EXPECT_EQ(status, "Zoom Out");
  App().hooks.setStatusText = nullptr;
  status = "old";
  GetRegionTipText(view, POINT{60, 25});
  EXPECT_EQ(status, "old");
}

TEST_F(TimeTipsTest, TheTimeBoxStaysInsideTheTimelineAndTheClient) {
  CTestDoc* doc = MakeDoc("VXVA", 20000);  // a short timeline that ends inside the view
  CTLEView* view = OpenView(doc);
  view->UpdateWindow();
  RECT client;
  view->GetClientRect(&client);
  const LONG timelineEnd = std::min<LONG>(doc->timelineWidth - doc->scrollOffset, client.right);
  ASSERT_LT(timelineEnd, client.right) << "the fixture's timeline ends inside the view";

  DrawTimeTip(view, "Time Gap: 00:00:01:00", POINT{timelineEnd - 3, 200}, 1);
  const RECT right = view->TimeTip;
  EXPECT_EQ(right.right, timelineEnd) << "moved left to end at the timeline's end";
  EXPECT_EQ(right.top, 200);
  const LONG width = right.right - right.left;
  const LONG height = right.bottom - right.top;
  EXPECT_GT(width, 20);
  // Its pixels: the pen's frame round a pale-yellow inside.
  EXPECT_EQ(Pixel(view, right.left, right.top + 2), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(view, right.right - 2, right.bottom - 2), RGB(255, 255, 128));

  // Near the left edge nothing moves it, even past the edge; remember 0 zeroes the rectangle.
  DrawTimeTip(view, "Time Gap: 00:00:01:00", POINT{10, 300}, 1);
  EXPECT_EQ(view->TimeTip.left, 10 - width / 2);
  DrawTimeTip(view, "Time Gap: 00:00:01:00", POINT{80, 400}, 0);
  EXPECT_TRUE(IsRectEmpty(&view->TimeTip));
  EXPECT_EQ(Pixel(view, 80 - width / 2, 400 + 2), RGB(0, 0, 0)) << "the left side of the frame";
  EXPECT_EQ(Pixel(view, 80 - width / 2 + 2, 400 + height - 2), RGB(255, 255, 128));

  // A view narrower than the timeline: the client right is the limit.
  CTestDoc* wide = MakeDoc("VXVA");
  CTLEView* narrow = OpenView(wide, 400, 300);
  RECT small;
  narrow->GetClientRect(&small);
  DrawTimeTip(narrow, "Current Vol Pct: 150%", POINT{small.right - 2, 100}, 1);
  EXPECT_EQ(narrow->TimeTip.right, small.right);
}

}  // namespace
