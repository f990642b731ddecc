// Drag feedback drawn onto the view's backing image: what it covers, and that drawing it a
// second time gives back the image byte for byte.
#include <gtest/gtest.h>

#include <QImage>
#include <functional>

#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/selected_clip.h"
#include "platform/gdi/dc.h"
#include "tests/model/event_chain_check.h"
#include "tests/timeline/draw/view_fixture.h"
#include "timeline/draw/drag_feedback.h"
#include "timeline/draw/envelope_geometry.h"
#include "timeline/draw/timeline_geometry.h"

namespace {

// The expected colour after exactly one inverting draw: RGB(192, 192, 192) gives RGB(63, 63, 63).
// Inverting again gives the first colour back, which is the property that lets feedback be taken
// off by drawing it a second time.
COLORREF Inverted(COLORREF c) { return RGB(255 - GetRValue(c), 255 - GetGValue(c), 255 - GetBValue(c)); }

// The casts let int coordinates go into the 16-bit fields of a braced SmallRect, so callers must
// stay within -32768 to 32767.
SmallRect Small(int l, int t, int r, int b) {
  return SmallRect{static_cast<std::int16_t>(l), static_cast<std::int16_t>(t), static_cast<std::int16_t>(r),
                   static_cast<std::int16_t>(b)};
}

class DragFeedbackTest : public TimelineViewTest {
 protected:
  // The view is repainted last so that the backing image has content before a test takes a
  // snapshot. If the view is null, the assertion leaves SetUp before Repaint and gtest skips the
  // test body.
  void SetUp() override {
    TimelineViewTest::SetUp();
    doc = MakeDoc("VXVA", 120000);
    view = OpenView(doc);
    ASSERT_NE(view, nullptr);
    Repaint(view);
  }
  // The source is exactly as long as the clip: at 1000 bytes a second one byte is one millisecond,
  // so 10000 to 20000 gives 10000 bytes, or 10 s. The envelope therefore spans the whole clip and
  // nothing beyond it.
  TimelineEvent* Wav(std::int32_t start, std::int32_t end) {
    TimelineEvent* c = AddTestClip(doc->eventList, 4, start, end, "/media/x.wav");
    c->mediaType = kMediaWav;
    auto* w = static_cast<WaveFileHeader*>(NewMediaHeader(c, sizeof(WaveFileHeader)));
    w->format.nAvgBytesPerSec = 1000;
    w->format.nChannels = 1;
    w->dataSize = static_cast<DWORD>(end - start);
    c->speed = 100;
    c->leftVolume = NewDefaultEnvelope();
    ComputeClipRectInView(doc, nullptr, c, nullptr, nullptr);
    return c;
  }
  // The rectangle comes from the test and is not worked out from the clip's times, so the pixels
  // to probe are known in advance.
  SelectedClip* Select(TimelineEvent* c, SmallRect rect) {
    SelectedClip* e = NewSelectedClip(c);
    e->rect = rect;
    doc->AddSelectedClip(e);
    return e;
  }
  // A deep copy, so a snapshot taken before drawing keeps its pixels while the backing image
  // changes.
  QImage Image() const { return view->BackingImage()->copy(); }

  CTestDoc* doc = nullptr;
  CTLEView* view = nullptr;
};

TEST_F(DragFeedbackTest, DrawingTwiceRestoresTheImage) {
  TimelineEvent* a = Wav(10000, 20000);
  TimelineEvent* b = Wav(30000, 40000);
  TimelineEvent* c = Wav(50000, 60000);
  VolumePoint* inner = nullptr;
  // Two inner points bend the line. With the default envelope alone the edit line draws nothing,
  // and the "nothing drawn" check below would fail.
  ASSERT_EQ(InsertVolumePoint(a, 15000, 3000, &inner), 1);
  ASSERT_EQ(InsertVolumePoint(a, 4000, 7000, &inner), 1);
  RECT row{};
  ASSERT_EQ(EditLineRowRect(a, &row, view), 1);
  struct Case {
    const char* what;
    std::function<void()> setUp;
    std::function<void()> draw;
  };
  const Case cases[] = {
      {"outline of a moved clip",
       [&] {
         view->drags.ClipMoveDrag = 1;
         view->drag.DragRect = Small(200, 80, 320, 110);
       },
       [&] { DrawDragOutline(view); }},
      {"gap drag over three selected clips",
       [&] {
         view->drags.GapDrag = 1;
         Select(a, Small(100, 60, 150, 90));
         Select(b, Small(300, 60, 350, 90));
         Select(c, Small(500, 60, 550, 90));
       },
       [&] { DrawDragOutline(view); }},
      {"range band", [&] { view->drag.BandRect = Small(150, 40, 400, 200); }, [&] { DrawBandFeedback(view); }},
      {"gap band",
       [&] {
         view->drags.GapDrag = 1;
         view->drag.BandRect = Small(150, 40, 400, 200);
       },
       [&] { DrawBandFeedback(view); }},
      {"edit line being dragged",
       [&] {
         // The drag drawing is given the row of clip a, measured above. The lambda captures row by
         // reference, so it has to be filled before the loop runs the set-ups.
         view->drag.EnvelopeRowRect = Small(row.left, row.top, row.right, row.bottom);
       },
       [&] { DrawEditLineDrag(view, kFirstAudioRow, a); }},
      {"edit line while painting",
       [] {},
       [&] {
         // This draw takes a DC instead of the view, so it gets and releases one per call and the
         // two draws of a case stay balanced.
         CDC* dc = view->GetDC();
         DispAudioEditLine(dc, view, a, kFirstAudioRow);
         view->ReleaseDC(dc);
       }},
  };
  for (const Case& k : cases) {
    // Start from blank drag state. Otherwise GapDrag from the second case would still be set in
    // the "range band" case, and its three selected clips would still be there.
    view->drags = TimelineDrags{};
    view->drag = TimelineDragData{};
    doc->ClearSelection();
    k.setUp();
    // Taken after the set-up, so the comparison covers the draw calls and nothing else.
    const QImage before = Image();
    k.draw();
    // Without this check a function that draws nothing would pass the restore check below.
    EXPECT_NE(Image(), before) << k.what << ": nothing drawn";
    k.draw();
    EXPECT_EQ(Image(), before) << k.what;
  }
}

// One snapshot covers both calls: the first has a row but a line at full level, the second asks
// for a row that the track does not show.
TEST_F(DragFeedbackTest, AnEnvelopeAtFullLevelDrawsNothing) {
  TimelineEvent* clip = Wav(10000, 20000);
  const QImage before = Image();
  CDC* dc = view->GetDC();
  DispAudioEditLine(dc, view, clip, kFirstAudioRow);
  DispAudioEditLine(dc, view, clip, kSecondAudioRow);  // no second row in this mode
  view->ReleaseDC(dc);
  EXPECT_EQ(Image(), before);
}

// The first rectangle straddles the limit. Its top edge is y 80, so column 71 is inverted there
// while column 70, also inside the rectangle, keeps its colour.
TEST_F(DragFeedbackTest, OutlinesStayRightOfTheHeaderColumn) {
  view->drags.ClipMoveDrag = 1;
  view->drag.DragRect = Small(40, 80, 200, 110);
  const COLORREF at70 = Pixel(view, 70, 80);
  const COLORREF at71 = Pixel(view, 71, 80);
  DrawDragOutline(view);
  EXPECT_EQ(Pixel(view, 70, 80), at70);
  EXPECT_EQ(Pixel(view, 71, 80), Inverted(at71));
  // Takes the outline off again, so the next snapshot does not contain it.
  DrawDragOutline(view);

  view->drag.DragRect = Small(10, 80, 60, 110);
  const QImage before = Image();
  DrawDragOutline(view);
  EXPECT_EQ(Image(), before) << "an outline wholly left of the track area";
}

TEST_F(DragFeedbackTest, GapDragInvertsEverySelectedClipAndDrawsNoRangeLines) {
  TimelineEvent* a = Wav(10000, 20000);
  TimelineEvent* b = Wav(30000, 40000);
  TimelineEvent* c = Wav(50000, 60000);
  const SmallRect rects[] = {Small(100, 60, 150, 90), Small(300, 60, 350, 90), Small(500, 60, 550, 90)};
  Select(a, rects[0]);
  Select(b, rects[1]);
  Select(c, rects[2]);
  view->drags.GapDrag = 1;
  // A drag rectangle is set as well, clear of the three clips, so that the last two probes can
  // show it is ignored during a gap drag.
  view->drag.DragRect = Small(600, 60, 700, 90);
  const QImage before = Image();
  DrawDragOutline(view);
  for (const SmallRect& r : rects) {
    // QRgb and COLORREF keep red and blue in opposite bytes, so the channels are taken apart and
    // rebuilt before inverting.
    const QRgb was = before.pixel(r.left + 5, r.top + 5);
    EXPECT_EQ(Pixel(view, r.left + 5, r.top + 5), Inverted(RGB(qRed(was), qGreen(was), qBlue(was))));
  }
  EXPECT_EQ(Image().pixel(600, 40), before.pixel(600, 40)) << "no range line";
  EXPECT_EQ(Image().pixel(650, 70), before.pixel(650, 70)) << "no drag outline";
}

// White marks a clip getting shorter, the clip kind's colour one getting longer. An end edge going
// from 320 to 300 shortens the clip, while a start edge making the same move lengthens it.
TEST_F(DragFeedbackTest, TrimBandColourFollowsTheEdgeDirection) {
  TimelineEvent* clip = Wav(10000, 20000);
  view->drag.EdgeClip = clip;
  view->drag.EdgeFeedbackRect = Small(300, 60, 320, 90);
  struct Case {
    const char* what;
    bool endEdge;
    int prevX, x;
    COLORREF colour;
  };
  const Case cases[] = {
      {"end edge moved left", true, 320, 300, RGB(255, 255, 255)},
      {"end edge moved right", true, 300, 320, ClipKindColor(kTrackAudio)},
      {"start edge moved right", false, 300, 320, RGB(255, 255, 255)},
      {"start edge moved left", false, 320, 300, ClipKindColor(kTrackAudio)},
  };
  for (const Case& c : cases) {
    // Clears the flag of the case before, so that either the end-edge or the start-edge drag is
    // active, not both. The band is not erased between cases: the expected colours are absolute
    // and alternate, so each draw must cover the last.
    view->drags = TimelineDrags{};
    (c.endEdge ? view->drags.TrimOutDrag : view->drags.SpeedInDrag) = 1;
    view->drag.FeedbackPrevX = static_cast<std::int16_t>(c.prevX);
    view->drag.FeedbackX = static_cast<std::int16_t>(c.x);
    DrawTrimFeedback(view);
    EXPECT_EQ(Pixel(view, 310, 70), c.colour) << c.what;
  }
}

TEST_F(DragFeedbackTest, SplitPartnerLines) {
  TimelineEvent* video = AddTestClip(doc->eventList, 1, 10000, 20000, "/media/x.avi");
  TimelineEvent* audio = AddTestClip(doc->eventList, 4, 10000, 20000, "/media/x.avi");
  for (TimelineEvent* e : {video, audio}) {
    e->mediaType = kMediaAvi;
    e->transitionId = 7;
    e->speed = 100;
  }
  // The video clip alone is selected. The audio clip with the same times and transitionId is left
  // as the partner.
  Select(video, Small(0, 0, 0, 0));
  view->drags.ClipMoveDrag = 1;
  view->drag.SplitPartnerDrag = 1;
  view->drag.DragRect = Small(600, 60, 700, 90);
  // Halfway between 10000 and 20000. The other line is put 40 pixels further right so that grey
  // found in one column cannot come from the other.
  const int middle = static_cast<int>(doc->TimeToX(15000));
  view->drag.SplitMiddleX = middle + 40;
  const QImage before = Image();
  DrawDragOutline(view);
  const SmallRect& r = view->drag.EdgeFeedbackRect;
  EXPECT_EQ(r.left, middle - 1);
  EXPECT_EQ(r.top, 35);
  EXPECT_EQ(r.right, middle + 1);
  const int bottom = TrackAreaTop(doc) + GetTracksHeight(view);
  EXPECT_EQ(r.bottom, bottom);

  // Counts grey pixels in one column of the track area. The lines have gaps, so the checks ask for
  // some grey and not for a full column.
  const auto greyIn = [&](const QImage& image, int x) {
    int n = 0;
    for (int y = 35; y < bottom; ++y) n += image.pixel(x, y) == qRgb(192, 192, 192) ? 1 : 0;
    return n;
  };
  const QImage drawn = Image();
  EXPECT_GT(greyIn(drawn, middle), 0) << "the partner line";
  EXPECT_GT(greyIn(drawn, middle + 40), 0) << "the middle line";
  // The second drawing takes the middle line off (NOTXOR over white gaps) and leaves the
  // copied partner line for the repaint of its strip.
  DrawDragOutline(view);
  const QImage again = Image();
  for (int y = 35; y < bottom; ++y) {
    // An assertion, so the first differing pixel ends the test instead of reporting the whole
    // column.
    ASSERT_EQ(again.pixel(middle + 40, y), before.pixel(middle + 40, y)) << "y " << y;
  }
  EXPECT_GT(greyIn(again, middle), 0);
}

}  // namespace
