// The status text of the region under the mouse and the time box drawn on the view.
#include <gtest/gtest.h>

#include <string>

#include "model/event_store.h"
#include "model/media_types.h"
#include "model/time_code.h"
#include "model/timeline_event.h"
#include "tests/model/event_chain_check.h"
#include "timeline/draw/view_hooks.h"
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
    // Tracks count from 1, so the row of track n lies between the offsets of n - 1 and n, and
    // their mean is its middle. Taking off vPixelOffset turns the layout position into a view
    // position, which is what the tip functions take.
    const CTestDoc* doc = view->GetDocument();
    return TrackAreaTop(doc) + (TrackYOffset(doc, n - 1) + TrackYOffset(doc, n)) / 2 - view->vPixelOffset;
  }
  // Static, so that the status hook's lambda can write to it without a capture. It outlives a
  // single test, so a test must set a known value before it reads it.
  static std::string status;
};

std::string TimeTipsTest::status;

TEST_F(TimeTipsTest, RegionTextNamesWhatLiesUnderThePoint) {
  // Eleven video tracks, the FX track, two audio tracks; 30 frames a second.
  CTestDoc* doc = MakeDoc("VVVVVVVVVVVXAA");
  CTLEView* view = OpenView(doc, 1280, 1400);
  ASSERT_NE(view, nullptr);
  const LONG oneSecond = doc->TimeToX(1000);
  // The bars above the ruler are stacked from the margin down, each barHeight high: the middle of
  // bar i is m + i * bar + bar / 2, with 0 for the snapshot bar and 2 for the movie bar.
  const int m = doc->margin, bar = doc->barHeight;
  const int ruler = TrackAreaTop(doc) - doc->rulerHeight / 2;
  // The thumb's place follows the document's scale, 5 pixels a step, so the point is computed from
  // timeScale and not fixed; the last 4 pixels move it off the thumb's left edge.
  const int thumbX = m + 1 + 5 * doc->timeScale + 4;
  // Rows passed to TrackMiddle run over all tracks, while the text counts within a kind: row 13
  // comes after eleven video rows and the FX row, so it reads A1. The last field of a time is
  // frames, so 1000 ms gives 00:00:01:00.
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
  // With the mark at 2000 ms, the same bar that offered to create a snapshot at one second now
  // offers to delete one. The point is a pixel left of the mark's exact x, so the hit area must
  // have some width.
  doc->snapshots->time = 2000;
  EXPECT_EQ(RegionTipText(view, POINT{doc->TimeToX(2000) - 1, m + bar / 2}),
            "Snapshot for Storyboard, DbClick to delete this");
  // The test made this record itself, so it frees it and clears the document's pointer before the
  // fixture takes the document down.
  delete doc->snapshots;
  doc->snapshots = nullptr;
}

TEST_F(TimeTipsTest, DragsNameTheirTimes) {
  CTestDoc* doc = MakeDoc("VXVA");
  // The rectangle holds view x positions, not times, and the text converts them back: left is 1 s
  // and right is 2 s. The snapshot and the end drags read the right edge, the start drags read the
  // left.
  CTLEView* view = OpenView(doc);
  view->drag.DragRect = SmallRect{static_cast<std::int16_t>(doc->TimeToX(1000)), 0,
                                  static_cast<std::int16_t>(doc->TimeToX(2000)), 10};
  // A clip move takes its times from these two fields and ignores DragRect. 5500 ms is 5 s and
  // half a second, and half of 30 frames is 15, hence 00:00:05:15.
  view->drag.DragEarliest = 4000;
  view->drag.DragLatest = 5500;
  struct Case {
    // A pointer to the flag's member lets one loop raise a different flag for each case.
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
    // Clearing the whole set first leaves exactly one drag active, so the text can't come from the
    // flag of the case before.
    view->drags = TimelineDrags{};
    view->drags.*c.word = 1;
    EXPECT_EQ(RegionTipText(view, POINT{5, 5}), c.text);
  }
  // The last case leaves ClipMoveDrag set, and a drag's text would hide the region text that the
  // hook check below expects.
  view->drags = TimelineDrags{};

  // Through the status hook; without one nothing happens.
  App().hooks.setStatusText = [](const std::string& text) { status = text; };
  status = "old";
  GetRegionTipText(view, POINT{60, 25});
  EXPECT_EQ(status, "Zoom Out");
  App().hooks.setStatusText = nullptr;
  // The marker would be replaced if the text still reached the earlier hook, so finding it
  // unchanged proves that nothing was delivered.
  status = "old";
  GetRegionTipText(view, POINT{60, 25});
  EXPECT_EQ(status, "old");
}

TEST_F(TimeTipsTest, TheTimeBoxStaysInsideTheTimelineAndTheClient) {
  CTestDoc* doc = MakeDoc("VXVA", 20000);  // a short timeline that ends inside the view
  CTLEView* view = OpenView(doc);
  // Pending painting is finished first, so that it can't later cover the boxes whose pixels are
  // read below.
  view->UpdateWindow();
  RECT client;
  view->GetClientRect(&client);
  // The limit is the nearer of two edges. The timeline's width counts from its unscrolled start,
  // so the scroll offset comes off before it is compared with the client's right edge.
  const LONG timelineEnd = std::min<LONG>(doc->timelineWidth - doc->scrollOffset, client.right);
  ASSERT_LT(timelineEnd, client.right) << "the fixture's timeline ends inside the view";

  // The box is centred on the given x, so at 3 pixels from the end about half of it would stick
  // out; it has to shift left until its right side meets the limit.
  DrawTimeTip(view, "Time Gap: 00:00:01:00", POINT{timelineEnd - 3, 200}, 1);
  const RECT right = view->TimeTip;
  EXPECT_EQ(right.right, timelineEnd) << "moved left to end at the timeline's end";
  EXPECT_EQ(right.top, 200);
  const LONG width = right.right - right.left;
  const LONG height = right.bottom - right.top;
  EXPECT_GT(width, 20);
  // Its pixels: the pen's frame round a pale-yellow inside.
  EXPECT_EQ(Pixel(view, right.left, right.top + 2), RGB(0, 0, 0));
  // A rectangle's right and bottom are exclusive: the frame's last column is right - 1, and right
  // - 2 is already inside it.
  EXPECT_EQ(Pixel(view, right.right - 2, right.bottom - 2), RGB(255, 255, 128));

  // Near the left edge nothing moves it, even past the edge; remember 0 zeroes the rectangle.
  DrawTimeTip(view, "Time Gap: 00:00:01:00", POINT{10, 300}, 1);
  // The width is over 20, so half of it is at least 10 and the left side comes out at 0 or below.
  // Unlike the right side, it is not pulled back.
  EXPECT_EQ(view->TimeTip.left, 10 - width / 2);
  // With 0 the box is still drawn but TimeTip no longer tells where. The pixel checks therefore
  // reuse the width and height measured above, which hold because the text is the same.
  DrawTimeTip(view, "Time Gap: 00:00:01:00", POINT{80, 400}, 0);
  EXPECT_TRUE(IsRectEmpty(&view->TimeTip));
  EXPECT_EQ(Pixel(view, 80 - width / 2, 400 + 2), RGB(0, 0, 0)) << "the left side of the frame";
  EXPECT_EQ(Pixel(view, 80 - width / 2 + 2, 400 + height - 2), RGB(255, 255, 128));

  // A view narrower than the timeline: the client right is the limit.
  CTestDoc* wide = MakeDoc("VXVA");
  CTLEView* narrow = OpenView(wide, 400, 300);
  RECT small;
  narrow->GetClientRect(&small);
  // Here the timeline runs on past the view, so the other operand of the minimum decides and the
  // box must end at the client's edge.
  DrawTimeTip(narrow, "Current Vol Pct: 150%", POINT{small.right - 2, 100}, 1);
  EXPECT_EQ(narrow->TimeTip.right, small.right);
}

struct ShownTip {
  POINT at{};
  std::string text;
  // The start value is neither 0 nor 101, the two modes the tests expect, so a tip that was not
  // shown can't pass for one that was.
  WORD mode = 0xFFFF;
};
// At namespace scope, so that the hook's lambda can fill it without a capture. It keeps the last
// tip until it is reset.
ShownTip shown;

class FrameTipTest : public TimelineViewTest {
 protected:
  void SetUp() override {
    TimelineViewTest::SetUp();
    shown = ShownTip{};
    // The recorder stands in for the real tip window and hands the requested point back as the
    // place where the tip went.
    DrawHooks().showTipWindow = [](POINT at, const char* text, WORD mode) {
      shown = ShownTip{at, text, mode};
      return at;
    };
  }
  void TearDown() override {
    // The hooks are shared by the whole program; putting the defaults back keeps later tests and
    // the fixture's own cleanup away from the recorder.
    DrawHooks() = TimelineDrawHooks{};
    TimelineViewTest::TearDown();
  }
  // A clip with a header of its type: video (frames at 30 a second), WAV (one second of data per
  // `seconds`), a sequence of `frames` pictures, or a still.
  static TimelineEvent* Clip(CTestDoc* doc, int track, std::int32_t start, std::int32_t end, const char* path,
                             std::int32_t playIn, std::int32_t playOut, std::int16_t speed, DWORD frames) {
    TimelineEvent* clip = AddTestClip(doc->eventList, track, start, end, path);
    const std::string p = path;
    // The extension decides the media type and with it the header made below. The path must
    // contain a dot, since substr throws when rfind finds none.
    clip->mediaType = MediaTypeOfExtension(p.substr(p.rfind('.')));
    clip->playIn = playIn;
    clip->playOut = playOut;
    clip->speed = speed;
    if (clip->mediaType == 101) {
      auto* h = static_cast<VideoFileHeader*>(NewMediaHeader(clip, sizeof(VideoFileHeader)));
      h->video.rate = 30;
      h->video.scale = 1;
      h->video.length = frames;
    } else if (clip->mediaType == 301) {
      auto* h = static_cast<WaveFileHeader*>(NewMediaHeader(clip, sizeof(WaveFileHeader)));
      h->format.nAvgBytesPerSec = 1000;
      // The length is given in frames at 30 a second and stored in bytes at 1000 a second: 120
      // frames become 4000 bytes, which is 4 s.
      h->dataSize = frames * 1000 / 30;
    } else if (clip->mediaType == 501) {
      auto* h = static_cast<ImageSequenceHeader*>(NewMediaHeader(clip, sizeof(ImageSequenceHeader)));
      h->frameCount = static_cast<WORD>(frames);
      h->framesPerSecond = 10;
    }
    return clip;
  }
  static LONG XAt(const CTestDoc* doc, std::int32_t ms) { return doc->TimeToX(ms); }
};

TEST_F(FrameTipTest, TheFrameUnderTheCursorAndItsTip) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  doc->showMiniatures = 0;
  TimelineEvent* avi = Clip(doc, 1, 2000, 6000, "/m/a.avi", 0, 4000, 100, 120);
  TimelineEvent* wav = Clip(doc, 4, 2000, 6000, "/m/a.wav", 1000, 5000, 100, 200);
  TimelineEvent* seq = Clip(doc, 3, 8000, 10000, "/m/pic001.seq", 0, 2000, 100, 20);
  TimelineEvent* still = Clip(doc, 3, 2000, 5000, "/m/s.bmp", 0, 3000, 100, 0);
  // The frame is the time into the clip plus playIn, times the rate. The WAV at 3000 is 1000 ms
  // in, plus 1000 of playIn, so 2000 ms or frame 60. An end trim steps back one: 3000 ms gives 90,
  // so 89. Past the end the last index is used, 19 for twenty pictures. A still's start trim uses
  // the timeline time itself, 3000 ms or 90 frames.
  struct Case {
    const char* what;
    TimelineEvent* clip;
    std::int16_t TimelineTools::*tool;
    std::int16_t TimelineDrags::*drag;
    std::int32_t at;
    std::int32_t frame;
    std::string text;
  } cases[] = {
      {"razor in an AVI", avi, &TimelineTools::RazorTool, nullptr, 3000, 30, "00:00:01:00"},
      {"razor at the AVI's start: never the first frame", avi, &TimelineTools::RazorTool, nullptr, 2000, 1, "00:00:00:01"},
      {"razor past the AVI's end: never the last frame", avi, &TimelineTools::RazorTool, nullptr, 7000, 119, "00:00:03:29"},
      {"start trim of an AVI", avi, nullptr, &TimelineDrags::TrimInDrag, 3000, 30, "00:00:01:00"},
      {"end trim of an AVI: one frame back", avi, nullptr, &TimelineDrags::TrimOutDrag, 5000, 89, "00:00:02:29"},
      {"razor in a WAV", wav, &TimelineTools::ClipIndexTool, nullptr, 3000, 60, "00:00:02:00"},
      {"start trim of a WAV", wav, nullptr, &TimelineDrags::TrimInDrag, 3000, 60, "Current Time: 00:00:02:00"},
      {"razor in a sequence at 10 a second", seq, &TimelineTools::RazorTool, nullptr, 9000, 10, "00:00:01:00"},
      {"end trim of a sequence past its pictures", seq, nullptr, &TimelineDrags::TrimOutDrag, 12000, 19, "00:00:01:09"},
      {"razor in a still", still, &TimelineTools::RazorTool, nullptr, 3000, 30, "00:00:01:00"},
      {"start trim of a still counts from 0", still, nullptr, &TimelineDrags::TrimInDrag, 3000, 90,
       "Current Time: 00:00:03:00"},
  };
  for (const Case& c : cases) {
    view->tools = TimelineTools{};
    view->drags = TimelineDrags{};
    if (c.tool != nullptr) view->tools.*c.tool = 1;
    if (c.drag != nullptr) view->drags.*c.drag = 1;
    shown = ShownTip{};
    // The y of 100 is the same for clips on different tracks, because the tip's height is taken
    // from the clip's rectangle and not from the pointer.
    ShowTimeAtPoint(view, POINT{XAt(doc, c.at), 100}, c.clip);
    EXPECT_EQ(doc->ClipFrame, c.frame) << c.what;
    EXPECT_EQ(shown.text, c.text) << c.what;
    EXPECT_EQ(shown.mode, 0) << c.what;
    POINT expected{XAt(doc, c.at), GetClipRect(c.clip, view).top - 16};
    // The tip window is placed in screen coordinates, so the expected point is converted before
    // the comparison.
    view->ClientToScreen(&expected);
    EXPECT_EQ(shown.at.x, expected.x) << c.what;
    EXPECT_EQ(shown.at.y, expected.y) << c.what;
  }
  // Without one of the tools or trims nothing is computed.
  view->tools = TimelineTools{};
  view->drags = TimelineDrags{};
  // No computed frame can be negative, so this marker shows whether ClipFrame was written at all.
  doc->ClipFrame = -5;
  ShowTimeAtPoint(view, POINT{XAt(doc, 3000), 100}, avi);
  EXPECT_EQ(doc->ClipFrame, -5);
}

TEST_F(FrameTipTest, MiniaturesPutTheTipAboveAndLeftInTheClipsMode) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  doc->showMiniatures = 1;
  TimelineEvent* avi = Clip(doc, 1, 2000, 6000, "/m/a.avi", 0, 4000, 100, 120);
  TimelineEvent* wav = Clip(doc, 4, 2000, 6000, "/m/a.wav", 0, 4000, 100, 120);
  view->tools.RazorTool = 1;
  const LONG x = XAt(doc, 3000);
  ShowTimeAtPoint(view, POINT{x, 100}, avi);
  // The miniature needs more room than the bare text: 49 pixels above the clip in place of 16, and
  // 24 to the left of the pointer. The mode is then the clip's media type, 101.
  POINT expected{x - 24, GetClipRect(avi, view).top - 49};
  view->ClientToScreen(&expected);
  EXPECT_EQ(shown.mode, 101);
  EXPECT_EQ(shown.at.x, expected.x);
  EXPECT_EQ(shown.at.y, expected.y);
  // Audio shows no miniature.
  ShowTimeAtPoint(view, POINT{x, 100}, wav);
  // The recorder was not reset after the video tip, so a call that showed nothing would leave 101
  // here and fail.
  EXPECT_EQ(shown.mode, 0);
}

TEST_F(FrameTipTest, AFourHourClipAtDoubleSpeedGivesTheRightFrame) {
  CTestDoc* doc = MakeDoc("VXVA", 6 * 3600000);
  doc->timeScale = 11;
  // The layout values are derived from the scale and must be recomputed before the view opens and
  // before TimeToX is used.
  doc->UpdateLayoutValues();
  CTLEView* view = OpenView(doc);
  doc->showMiniatures = 0;
  const std::int32_t hours4 = 4 * 3600000;
  // Three hours are 10,800,000 ms; times a speed of 200 that is 2,160,000,000, just over the
  // largest signed 32-bit value, so the product needs 64 bits. The right result is 21,600,000 ms
  // of source, about 648,000 frames out of 864,000.
  TimelineEvent* avi = Clip(doc, 1, 0, hours4, "/m/long.avi", 0, 2 * hours4, 200, 30u * 8 * 3600);
  view->tools.RazorTool = 1;
  const LONG x = XAt(doc, 3 * 3600000);
  // At this scale a pixel covers a long stretch of time, so the expected frame is computed from
  // the time the pixel maps back to, not from exactly three hours.
  const std::int64_t t = doc->XToTime(x + doc->scrollOffset);
  ShowTimeAtPoint(view, POINT{x, 100}, avi);
  EXPECT_EQ(doc->ClipFrame, MsToFrames(static_cast<std::int32_t>(t * 2), 30));
  EXPECT_GT(doc->ClipFrame, 600000);
}

}  // namespace
