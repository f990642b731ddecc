// The view's timer: crawling selection frames, the failure box shown once, and the scroll while
// a clip is dragged past an edge.
#include <gtest/gtest.h>

#include <vector>

#include "model/duration_probes.h"
#include "model/event_store.h"
#include "model/preview_media.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "platform/gdi/draw_dib.h"
#include "platform/maker/media_headers.h"
#include "tests/model/event_chain_check.h"
#include "tests/model/media_fixtures.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/picture_rects.h"
#include "timeline/draw/timeline_geometry.h"

namespace {

class ViewTimerTest : public TimelineViewTest {
 protected:
  // A view whose own timer is stopped: the test sends the ticks.
  CTLEView* QuietView(CTestDoc* doc) {
    CTLEView* view = OpenView(doc);
    view->KillTimer(view->timerId);
    view->UpdateWindow();
    return view;
  }
  static void Tick(CTLEView* view) { view->SendMessage(WM_TIMER, view->timerId, 0); }
  // A selected clip of the track from start to end (ms), its entry's rectangle as the paint
  // keeps it.
  SelectedClip* Select(CTestDoc* doc, int track, LONG start, LONG end) {
    TimelineEvent* clip = AddTestClip(doc->eventList, track, start, end, dir.write("c.bmp", "BM").c_str());
    clip->viewRect.left = static_cast<std::int16_t>(doc->TimeToX(start));
    clip->viewRect.right = static_cast<std::int16_t>(doc->TimeToX(end));
    SelectedClip* entry = NewSelectedClip(clip);
    entry->rect = clip->viewRect;
    doc->AddSelectedClip(entry);
    return entry;
  }
  static std::vector<COLORREF> Row(CTLEView* view, int y, int from, int to) {
    std::vector<COLORREF> row;
    for (int x = from; x < to; ++x) row.push_back(Pixel(view, x, y));
    return row;
  }
  TempDir dir;
};

TEST_F(ViewTimerTest, SelectionFramesCrawlFourPixelsATick) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = QuietView(doc);
  Select(doc, 1, 2000, 12000);
  const SmallRect r = GetClipRect(doc->selection->clip, view);
  const int y = r.top + 1;
  const int from = r.left + 10;
  const int to = r.left + 90;
  Tick(view);
  const std::vector<COLORREF> first = Row(view, y, from, to);
  Tick(view);
  const std::vector<COLORREF> second = Row(view, y, from, to);
  EXPECT_NE(first, second);
  for (std::size_t i = 4; i < first.size(); ++i) ASSERT_EQ(second[i], first[i - 4]) << i;
  Tick(view);
  EXPECT_EQ(Row(view, y, from, to), first) << "back after two more steps";
  // The right edge and the bottom line of the frame are drawn as well.
  int marked = 0;
  for (int yy = r.top; yy < r.bottom - 2; ++yy) marked += Pixel(view, r.right, yy) != Pixel(view, r.right + 3, yy);
  EXPECT_GT(marked, 0);
  doc->ClearSelection();
}

TEST_F(ViewTimerTest, FrameLeftEdgeStaysRightOfTheHeaderColumn) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = QuietView(doc);
  const COLORREF header = Pixel(view, 69, 70);
  Select(doc, 1, 0, 4000);
  for (int i = 0; i < 3; ++i) Tick(view);
  EXPECT_EQ(Pixel(view, 69, 70), header);
  doc->ClearSelection();
}

TEST_F(ViewTimerTest, AMissingTrackIsReportedOnceUntilATickGetsThrough) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = QuietView(doc);
  SelectedClip* entry = Select(doc, 1, 2000, 6000);
  entry->clip->trackNumber = 20;  // a track the list does not have
  {
    ScriptedUser user;
    user.ExpectBox("wrong in OnTimer 1");
    for (int i = 0; i < 10; ++i) Tick(view);
  }
  entry->clip->trackNumber = 1;
  Tick(view);
  entry->clip->trackNumber = 20;
  {
    ScriptedUser user;
    user.ExpectBox("wrong in OnTimer 1");
    for (int i = 0; i < 3; ++i) Tick(view);
  }
  entry->clip->trackNumber = 1;
  doc->ClearSelection();
}

TEST_F(ViewTimerTest, AutoScrollPagesEverySecondTickAndKeepsTheSpanOnTheTimeline) {
  CTestDoc* doc = MakeDoc("VXVA", 600000);
  CTLEView* view = QuietView(doc);
  for (int i = 0; i < 3; ++i) view->SendMessage(WM_HSCROLL, MAKELONG(SB_PAGEDOWN, 0), 0);
  ASSERT_EQ(doc->scrollExtent, 360);
  SelectedClip* entry = Select(doc, 1, 10000, 12000);
  view->drags.ClipMoveDrag = 1;
  view->drag.DragEarliest = 10000;
  view->drag.DragLatest = 12000;
  view->drag.TargetTrackNumber = 1;
  view->drag.TargetTrackKind = 'V';
  view->drag.DragRect = SmallRect{static_cast<std::int16_t>(doc->TimeToX(10000)), 60,
                                  static_cast<std::int16_t>(doc->TimeToX(12000)), 90};
  doc->dragOutside = 1;
  view->AutoScrollDirection = -1;
  view->AutoScrollTicks = 0;
  std::vector<LONG> positions;
  std::vector<std::int32_t> starts;
  for (int i = 0; i < 6; ++i) {
    Tick(view);
    positions.push_back(doc->scrollExtent);
    starts.push_back(view->drag.DragEarliest);
  }
  EXPECT_EQ(positions, (std::vector<LONG>{240, 240, 120, 120, 0, 0})) << "ticks 1, 3 and 5";
  // A page of 120 pixels is 3000 ms at this scale; the span stops at the timeline's start.
  EXPECT_EQ(starts, (std::vector<std::int32_t>{7000, 7000, 4000, 4000, 1000, 1000}));
  EXPECT_EQ(entry->startTime, 1000);
  EXPECT_EQ(entry->endTime, 3000);
  for (int i = 0; i < 4; ++i) Tick(view);
  EXPECT_EQ(view->drag.DragEarliest, 0) << "never before the start";
  EXPECT_EQ(entry->startTime, 0);
  EXPECT_EQ(view->drag.DragRect.left, doc->TimeToX(0));
  EXPECT_EQ(view->drag.DragRect.right - view->drag.DragRect.left, doc->TimeToX(12000) - doc->TimeToX(10000));
  // The release commits the move where the scroll left the clip and stops the scroll.
  view->drag.FirstFeedback = 0;
  view->OnLButtonUp(0, POINT{20, 80});
  EXPECT_EQ(entry->clip->time, 0);
  EXPECT_EQ(ClipEndOf(entry->clip)->time, 2000);
  EXPECT_EQ(doc->dragOutside, 0);
  EXPECT_EQ(view->AutoScrollDirection, 0);
  EXPECT_FALSE(view->drags.Any());
  doc->ClearSelection();
}

// The selected clip's miniature steps through its play range, one source frame a tick, for a
// movie and for an animation.
TEST_F(ViewTimerTest, TheLiveMiniatureStepsThroughThePlayRange) {
  SetPreviewDrawHooks([]() -> void* { return DrawDibOpen(); },
                      [](void* dd) { DrawDibClose(static_cast<HDRAWDIB>(dd)); });
  struct Case {
    const char* name;
    std::int16_t mediaType;
  };
  for (const Case& c : {Case{"grey.avi", kMediaAvi}, Case{"steps.flc", kMediaFlc}}) {
    CTestDoc* doc = MakeDoc("VXVA");
    CTLEView* view = QuietView(doc);
    // Four frames at 10 fps, frame k of the movie every byte k + 1, of the animation every pixel
    // colour k; the play range 0..300 ms shows frames 0 to 2.
    std::string path = dir.file(c.name);
    if (c.mediaType == kMediaAvi) {
      ASSERT_EQ(mediafix::WriteAvi(path, 16, 12, 4, 10, 1), "");
    } else {
      path = dir.write(c.name, mediafix::FlcBytes(16, 12, 4, 100));
    }
    SelectedClip* entry = Select(doc, 1, 2000, 12000);
    TimelineEvent* clip = entry->clip;
    clip->fileInfo.path = path;
    clip->mediaType = c.mediaType;
    clip->playIn = 0;
    clip->playOut = 300;
    VideoFileHeader h;
    ASSERT_GT(GetAviDurationMs(path.c_str(), &h), 0u) << c.name;
    SetMediaHeader(clip, &h, sizeof h);
    ASSERT_TRUE(OpenPreviewMedia(clip, doc)) << c.name;
    RECT picture{};
    ASSERT_EQ(GetClipPictureRect(clip, &picture, view), 1);
    const int x = (picture.left + picture.right) / 2;
    const int y = (picture.top + picture.bottom) / 2;
    std::vector<COLORREF> shown;
    for (int i = 0; i < 4; ++i) {
      Tick(view);
      shown.push_back(Pixel(view, x, y));
    }
    if (c.mediaType == kMediaAvi) {
      EXPECT_EQ(shown, (std::vector<COLORREF>{RGB(1, 1, 1), RGB(2, 2, 2), RGB(3, 3, 3), RGB(1, 1, 1)}));
    }
    EXPECT_NE(shown[0], shown[1]) << c.name;
    EXPECT_NE(shown[1], shown[2]) << c.name;
    EXPECT_NE(shown[0], shown[2]) << c.name;
    EXPECT_EQ(shown[3], shown[0]) << c.name << ": again from the first frame";
    EXPECT_EQ(doc->previewRect.left, picture.left);
    ClosePreviewMedia(doc);
    doc->ClearSelection();
    CloseView(view);
  }
  SetPreviewDrawHooks(nullptr, nullptr);
}
}  // namespace
