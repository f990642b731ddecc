// Releasing trims, speed drags and volume-point drags.
#include <gtest/gtest.h>

#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "platform/maker/media_headers.h"
#include "tests/model/event_chain_check.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/timeline_geometry.h"
#include "model/event_store.h"

namespace {

// Commits edge and volume-point drags by filling in the state that a press would leave and then
// calling OnLButtonUp directly. Clip() builds the clip with its play range, speed and header;
// Drag() sets the clip, the two x positions and one drag flag, and the release turns them into new
// times. The tests then read the clip, the undo and modified flags, the arrow-key target and the
// event chains. At scale 3 a pixel is 25 ms, which ties the pixel limits to the expected times.
class EdgeCommitsTest : public TimelineViewTest {
 protected:
  // A clip of track 1 from start to end playing playIn..playOut at speed; a movie of 10 s of
  // source at 30 fps when video, else a still.
  TimelineEvent* Clip(CTestDoc* doc, bool video, LONG start, LONG end, LONG playIn, LONG playOut, int speed) {
    // The file holds just an "x", so nothing can be read from it; the header set below is what
    // gives a movie its source length, 300 frames at 30 fps.
    TimelineEvent* clip = AddTestClip(doc->eventList, 1, start, end, dir.write(video ? "m.avi" : "s.bmp", "x").c_str());
    clip->playIn = playIn;
    clip->playOut = playOut;
    clip->speed = static_cast<std::int16_t>(speed);
    if (video) {
      VideoFileHeader h;
      h.main.scale = h.video.scale = 1;
      h.main.rate = h.video.rate = 30;
      h.main.length = h.video.length = 300;
      SetMediaHeader(clip, &h, sizeof h);
    }
    return clip;
  }
  // The press of an edge drag, as the press leaves it, and the release at the edge's new place.
  void Drag(CTLEView* view, TimelineEvent* clip, bool startEdge, bool speed, LONG newEdgeTime, int extraPixels = 0) {
    CTestDoc* doc = view->GetDocument();
    // The old edge is read from the clip at each call, so a second drag of the same clip starts
    // from where the first one left it.
    const LONG edge = startEdge ? clip->time : ClipEndOf(clip)->time;
    view->drag.EdgeClip = clip;
    view->drag.AnchorX = static_cast<std::int16_t>(doc->TimeToX(edge));
    view->drag.FeedbackX = static_cast<std::int16_t>(doc->TimeToX(newEdgeTime) + extraPixels);
    // One of four flags is set; it tells the release which edge to move and whether to change the
    // play range or the speed.
    if (speed) {
      (startEdge ? view->drags.SpeedInDrag : view->drags.SpeedOutDrag) = 1;
    } else {
      (startEdge ? view->drags.TrimInDrag : view->drags.TrimOutDrag) = 1;
    }
    view->OnLButtonUp(0, POINT{view->drag.FeedbackX, 80});
  }
  TempDir dir;
};

TEST_F(EdgeCommitsTest, TrimsMoveThePlayRangeAtTheClipsSpeed) {
  struct Case {
    const char* name;
    bool video;
    int speed;
    bool startEdge;
    LONG newEdge;
    LONG start, end, playIn, playOut;  // after
  };
  // Every clip starts at 4000 and ends at 8000, playing 2000..6000 (video) of its source.
  const Case cases[] = {
      {"start of a 200 % clip by 1000 ms", true, 200, true, 5000, 5000, 8000, 4000, 6000},
      {"start earlier", true, 100, true, 3000, 3000, 8000, 1000, 6000},
      {"end past the source", true, 100, false, 20000, 4000, 20000, 2000, 10000},
      {"end of a still", false, 100, false, 9000, 4000, 9000, 2000, 7000},
      {"start of a still", false, 100, true, 5000, 5000, 8000, 2000, 6000},
  };
  for (const Case& c : cases) {
    CTestDoc* doc = MakeDoc("VXVA");
    CTLEView* view = OpenView(doc);
    TimelineEvent* clip = Clip(doc, c.video, 4000, 8000, 2000, 6000, c.speed);
    Drag(view, clip, c.startEdge, false, c.newEdge);
    EXPECT_EQ(clip->time, c.start) << c.name;
    EXPECT_EQ(ClipEndOf(clip)->time, c.end) << c.name;
    EXPECT_EQ(clip->playIn, c.playIn) << c.name;
    EXPECT_EQ(clip->playOut, c.playOut) << c.name;
    // 1 stands for the start edge and 2 for the end, so that the arrow keys go on with the edge
    // just trimmed.
    EXPECT_EQ(view->drag.NudgeTarget, c.startEdge ? 1 : 2) << c.name;
    EXPECT_EQ(view->canUndo, 1) << c.name;
    EXPECT_TRUE(doc->IsModified()) << c.name;
    EXPECT_FALSE(view->drags.Any()) << c.name;
    EXPECT_TRUE(CheckEventChains(doc->eventList)) << c.name;
    CloseView(view);
  }
}

// The threshold is in pixels: 5 pixels, 125 ms, leave the clip, the document and the undo state
// untouched, while 6 pixels, 150 ms, move play-out from 6000 to 6150. Both drags use the same
// clip, so the second also relies on the first having changed nothing.
TEST_F(EdgeCommitsTest, EdgesMovedUnderSixPixelsChangeNothing) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  TimelineEvent* clip = Clip(doc, true, 4000, 8000, 2000, 6000, 100);
  const LONG pixel = 25;  // ms at scale 3
  Drag(view, clip, false, false, 8000 + 5 * pixel);
  EXPECT_EQ(ClipEndOf(clip)->time, 8000);
  EXPECT_EQ(clip->playOut, 6000);
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(view->canUndo, 0);
  Drag(view, clip, false, false, 8000 + 6 * pixel);
  EXPECT_GT(ClipEndOf(clip)->time, 8000);
  EXPECT_EQ(clip->playOut, 6000 + 6 * pixel);
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(EdgeCommitsTest, EndTrimStopsAtTheTimelinesEnd) {
  CTestDoc* doc = MakeDoc("VXVA", 60000);
  CTLEView* view = OpenView(doc);
  TimelineEvent* clip = Clip(doc, false, 50000, 55000, 0, 5000, 100);
  view->drag.EdgeClip = clip;
  view->drag.AnchorX = static_cast<std::int16_t>(doc->TimeToX(55000));
  // 1000 pixels are 25000 ms, which would put the end at 80000, far beyond the timeline's 60000.
  view->drag.FeedbackX = static_cast<std::int16_t>(doc->TimeToX(55000) + 1000);
  view->drags.TrimOutDrag = 1;
  view->OnLButtonUp(0, POINT{view->drag.FeedbackX, 80});
  EXPECT_EQ(ClipEndOf(clip)->time, 60000);
}

TEST_F(EdgeCommitsTest, SpeedFromThePlayedSourceBoundedToHalfAndDouble) {
  struct Case {
    bool startEdge;
    LONG newEdge;
    int speed;
  };
  // 4000 ms of source played from 4000 to 8000.
  const Case cases[] = {
      {false, 6000, 200}, {false, 5000, 200}, {false, 14000, 50}, {true, 2000, 66}, {false, 12000, 50},
  };
  for (const Case& c : cases) {
    CTestDoc* doc = MakeDoc("VXVA");
    CTLEView* view = OpenView(doc);
    TimelineEvent* clip = Clip(doc, true, 4000, 8000, 1000, 5000, 100);
    // Set to another value first, so that the 0 checked below has to come from the release.
    view->drag.NudgeTarget = 1;
    Drag(view, clip, c.startEdge, true, c.newEdge);
    EXPECT_EQ(clip->speed, c.speed) << c.newEdge;
    EXPECT_EQ(clip->playIn, 1000);
    EXPECT_EQ(clip->playOut, 5000);
    // The edge goes where it was dropped even when the speed was held at its bound; the play range
    // does not change to make up for it.
    EXPECT_EQ(c.startEdge ? clip->time : ClipEndOf(clip)->time, c.newEdge);
    EXPECT_EQ(view->drag.NudgeTarget, 0) << "the feedback ended: the arrows move the clip";
    EXPECT_FALSE(view->drags.Any());
    CloseView(view);
  }
}

TEST_F(EdgeCommitsTest, ATrimPastTenHoursIsAbandonedAndTheClipComesBack) {
  // A list already longer than ten hours: the first paint reports it, and the next edit does not
  // validate.
  ScriptedUser user;
  // Two boxes are expected, one for the first paint and one for the refused edit, and the
  // quotation marks are part of their text.
  user.ExpectBox("\"Timeline Duration can not exceed 10 hours\"");
  user.ExpectBox("\"Timeline Duration can not exceed 10 hours\"");
  // Ten hours are 36000000 ms. The list is 100 s longer than that before any drag.
  CTestDoc* doc = MakeDoc("VXVA", 36100000);
  CTLEView* view = OpenView(doc);
  TimelineEvent* clip = Clip(doc, false, 35990000, 35995000, 0, 5000, 100);
  view->drag.EdgeClip = clip;
  view->drag.AnchorX = static_cast<std::int16_t>(doc->TimeToX(35995000));
  // 400 pixels at 25 ms each would move the end by 10 s, to 36005000.
  view->drag.FeedbackX = static_cast<std::int16_t>(doc->TimeToX(35995000) + 400);
  view->drags.TrimOutDrag = 1;
  view->OnLButtonUp(0, POINT{view->drag.FeedbackX, 80});
  TimelineEvent* back = nullptr;
  // The clip is looked up afresh by a time inside it, so the check does not depend on the old
  // pointer outliving the restored list.
  ASSERT_EQ(FindClipAtTime(doc->eventList, 35992000, 'V', 1, &back), 1);
  EXPECT_EQ(back->time, 35990000);
  EXPECT_EQ(ClipEndOf(back)->time, 35995000);
  EXPECT_EQ(back->playOut, 5000);
  EXPECT_TRUE(CheckEventChains(doc->eventList));
  EXPECT_FALSE(view->drags.Any());
  EXPECT_EQ(view->drag.NudgeTarget, 0);
}

TEST_F(EdgeCommitsTest, VolumePointReleaseOnlyRepaintsAndEndsTheDrag) {
  CTestDoc* doc = MakeDoc("VXVA");
  CTLEView* view = OpenView(doc);
  CTLEView* other = OpenView(doc);
  TimelineEvent* clip = Clip(doc, false, 4000, 8000, 0, 4000, 100);
  // The flag and OnSegment are set in both views although the release goes to one: ending the drag
  // has to clear the other view as well.
  view->drags.EnvelopePointDrag[0] = other->drags.EnvelopePointDrag[0] = 1;
  view->drag.EnvelopeClip = clip;
  view->drag.OnSegment = other->drag.OnSegment = 1;
  view->OnLButtonUp(0, POINT{300, 80});
  EXPECT_EQ(view->drags.EnvelopePointDrag[0], 0);
  EXPECT_EQ(other->drags.EnvelopePointDrag[0], 0);
  EXPECT_EQ(view->drag.OnSegment, 0);
  EXPECT_EQ(other->drag.OnSegment, 0);
  // The document counts as changed even though the release stores nothing to undo.
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(view->canUndo, 0) << "no undo step";
}

}  // namespace
