// Left presses on a timeline view: the drag each region and tool starts, with its data, cursor
// and selection; the zoom and lock tools; the preview range; presses on the volume edit line.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/movie_ranges.h"
#include "model/preview_media.h"
#include "model/selected_clip.h"
#include "model/timeline_event.h"
#include "platform/framework/cursors.h"
#include "platform/framework/messages.h"
#include "tests/model/event_chain_check.h"
#include "tests/model/media_fixtures.h"
#include "tests/support/scripted_user.h"
#include "tests/support/temp_dir.h"
#include "tests/timeline/draw/view_fixture.h"
#include "tests/timeline/ui/press_fixture.h"
#include "timeline/draw/envelope_geometry.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/undo_state.h"

namespace {

// Presses the left button at exact client pixels of a timeline view and checks what the press
// leaves behind: the drag words and drag data, the cursor, the selection, the disarmed tools and
// the mouse capture. The tests take their clips, their range and two views of one document from
// the press fixture, and call Reset before another press where state of the last one would show
// through. At the fixture's scale a second is 40 px wide and time 0 lies at x 70, so 5000 ms is at
// 70 + 5 * 40 = 270. One table covers the drags; the later tests cover the tools, the preview
// range and the volume line, which act on the document at once.
class MousePressTest : public PressFixture {};

// Runs a table of presses, one per row, each from a fresh state with the same clip selected and at
// most one tool armed. A row is complete only when all of its outcomes hold, so a new drag needs
// its word, cursor and selection filled in, not just its data check.
TEST_F(MousePressTest, EachRegionAndToolStartsItsDrag) {
  // Keep means that the clip selected before the press is still the one selected, Empty that the
  // press cleared the selection, and Alone that the pressed clip replaced it.
  enum class Sel { Keep, Empty, Alone };
  constexpr int kNone = -1;
  struct Row {
    const char* what;
    POINT point;
    // A pointer to member lets the loop arm the same tool in both views; null means that no tool
    // is armed.
    std::int16_t TimelineTools::*tool;
    int word;        // the one drag word set, or kNone
    UINT cursor;     // 0: none of the view's cursors
    Sel selection;
    // Compared only for Sel::Alone; the other rows leave it null.
    TimelineEvent* alone;
    // May be empty, for rows where the drag word, cursor and selection say enough; the loop tests
    // it before the call.
    std::function<void(const TimelineDragData&)> check;
  };
  const auto word = [](DragWord w) { return static_cast<int>(w); };
  RECT client;
  view->GetClientRect(&client);
  // A drag to the right ends at whichever comes first, the edge of the window or the end of the
  // timeline, so the expected limit has to be worked out from both.
  const std::int16_t rightLimit = static_cast<std::int16_t>(std::min<LONG>(client.right, doc->timelineWidth));
  const int tracksBottom = TrackAreaTop(doc) + GetTracksHeight(view);
  // The rows from the top are track 1 (V1), track 2 (FX), track 3 (V2) and track 4 (audio), so the
  // second video track is number 3, not 2.
  const int v1 = RowMiddle(1), v2 = RowMiddle(3), a1 = RowMiddle(4), fxRow = RowMiddle(2);
  const std::int16_t v2Top = static_cast<std::int16_t>(TrackTop(3));
  // A row takes one pixel more than RowHeight, and the expected rectangles count that pixel in.
  const std::int16_t v2Bottom = static_cast<std::int16_t>(v2Top + RowHeight(doc) + 1);
  // Rectangles, offsets and limits are turned into vectors of int so that one comparison covers
  // the whole group and a failure prints all its numbers.
  auto rect = [](const SmallRect& r) { return std::vector<int>{r.left, r.top, r.right, r.bottom}; };
  auto grab = [](const TimelineDragData& d) { return std::vector<int>{d.GrabOffset[0], d.GrabOffset[1]}; };
  auto limits = [](const TimelineDragData& d) { return std::vector<int>{d.DragLimitLeft, d.DragLimitRight}; };
  using V = std::vector<int>;

  // Neighbouring rows pin down the hit limits from both sides. The index entry lies at x 110: a
  // press at 114 takes it and one at 115 starts a range. The clip index mark at x 310 is taken
  // from 314, while 315 moves the clip. Keep such pairs together when a tolerance changes.
  const Row rows[] = {
      {"scale thumb", {25, 18}, nullptr, word(DragWord::ScaleThumb), 0, Sel::Keep, nullptr,
       [&](const TimelineDragData& d) {
         // The thumb's box is 10 px wide and high, from 21 to 31 and from 13 to 23, with the press
         // at 25, 18 inside it.
         EXPECT_EQ(rect(d.DragRect), (V{21, 13, 31, 23}));
         EXPECT_EQ(grab(d), (V{0, 0}));
       }},
      {"scale thumb with the paste tool", {25, 18}, &TimelineTools::PasteTool, word(DragWord::ScaleThumb), 0, Sel::Keep,
       nullptr, nullptr},
      {"thumb row beside the thumb", {50, 18}, nullptr, kNone, 0, Sel::Keep, nullptr, nullptr},
      {"snapshot mark", {188, 10}, nullptr, word(DragWord::Snapshot), 0, Sel::Keep, nullptr,
       [&](const TimelineDragData& d) {
         EXPECT_EQ(rect(d.DragRect), (V{186, 6, 191, 25}));
         // A snapshot may be dragged back to x 70, which is time 0; the start of the intermediate
         // range below stops one pixel later, at 71.
         EXPECT_EQ(limits(d), (V{70, rightLimit}));
         EXPECT_EQ(d.FirstFeedback, 1);
         EXPECT_EQ(doc->currentSnapshot, doc->snapshots);
       }},
      {"snapshot bar off the mark", {300, 10}, nullptr, kNone, 0, Sel::Keep, nullptr, nullptr},
      {"intermediate range end", {189, 20}, nullptr, word(DragWord::IntermediateEnd), 287, Sel::Keep, nullptr,
       [&](const TimelineDragData& d) {
         EXPECT_EQ(rect(d.DragRect), (V{186, 16, 191, 25}));
         // The end mark can't pass the range's start at x 110, just as the start mark below is
         // held to the range's end at 190.
         EXPECT_EQ(limits(d), (V{110, rightLimit}));
         EXPECT_EQ(doc->currentRange, range);
       }},
      {"intermediate range start", {113, 20}, nullptr, word(DragWord::IntermediateStart), 287, Sel::Keep, nullptr,
       [&](const TimelineDragData& d) {
         EXPECT_EQ(rect(d.DragRect), (V{110, 16, 115, 25}));
         EXPECT_EQ(limits(d), (V{71, 190}));
       }},
      {"inside the intermediate range", {150, 20}, nullptr, word(DragWord::IntermediateMove), 287, Sel::Keep, nullptr,
       [&](const TimelineDragData& d) {
         EXPECT_EQ(rect(d.DragRect), (V{110, 16, 190, 25}));
         // The grab offset is the press minus the left edge, 150 - 110 = 40, which keeps the range
         // from jumping to the cursor on the first move.
         EXPECT_EQ(grab(d), (V{40, 0}));
       }},
      {"Play Out", {193, 30}, nullptr, word(DragWord::MovieEnd), 286, Sel::Keep, nullptr,
       [&](const TimelineDragData& d) { EXPECT_EQ(rect(d.DragRect), (V{186, 26, 191, 35})); }},
      {"Play In", {107, 30}, nullptr, word(DragWord::MovieStart), 286, Sel::Keep, nullptr,
       [&](const TimelineDragData& d) { EXPECT_EQ(rect(d.DragRect), (V{110, 26, 115, 35})); }},
      {"between Play In and Out", {150, 30}, nullptr, word(DragWord::MovieMove), 286, Sel::Keep, nullptr,
       [&](const TimelineDragData& d) {
         EXPECT_EQ(rect(d.DragRect), (V{110, 26, 190, 35}));
         EXPECT_EQ(grab(d), (V{40, 0}));
       }},
      {"ruler at the index entry", {114, 40}, nullptr, word(DragWord::IndexMark), 0, Sel::Keep, nullptr,
       [&](const TimelineDragData& d) {
         EXPECT_EQ(doc->currentIndexEntry, doc->timelineIndex);
         // The feedback line starts at the press, x 114, and not at the entry's own x 110.
         EXPECT_EQ((V{d.FeedbackPrevX, d.FeedbackX, d.FirstFeedback}), (V{114, 114, 1}));
       }},
      {"ruler 5 px from the index entry is a range", {115, 40}, nullptr, word(DragWord::RangeSelect), 182, Sel::Keep,
       nullptr, nullptr},
      {"ruler at the current time", {232, 40}, nullptr, word(DragWord::TimeMarker), 182, Sel::Keep, nullptr,
       [&](const TimelineDragData& d) { EXPECT_EQ(d.TimeMarkerX, 230); }},
      {"ruler elsewhere", {400, 40}, nullptr, word(DragWord::RangeSelect), 182, Sel::Keep, nullptr,
       [&](const TimelineDragData& d) {
         // The band begins with no width at the press and spans the height from the ruler at y 35
         // to the bottom of the tracks.
         EXPECT_EQ(rect(d.BandRect), (V{400, 35, 400, tracksBottom}));
         EXPECT_EQ((V{d.BandX, d.BandAnchorX}), (V{400, 400}));
       }},
      {"gap", {450, v1}, &TimelineTools::GapTool, word(DragWord::Gap), 290, Sel::Keep, nullptr,
       [&](const TimelineDragData& d) {
         // Worked back from the press: (450 - 70) / 40 is 9.5 seconds.
         EXPECT_EQ(doc->gapTime, 9500);
         EXPECT_EQ(rect(d.BandRect), (V{450, 35, 450, tracksBottom}));
         EXPECT_EQ(grab(d), (V{450, 19}));
         EXPECT_TRUE(doc->IsClipSelected(avi)) << "the clips behind the gap";
         EXPECT_FALSE(doc->IsClipSelected(still)) << "ends before the gap";
       }},
      {"start edge of the still", {271, v2}, nullptr, word(DragWord::TrimIn), 252, Sel::Alone, still,
       [&](const TimelineDragData& d) {
         EXPECT_EQ(d.EdgeClip, still);
         // The edge line is drawn 2 px inside the row at the top and bottom, and it stands on the
         // clip's edge at 270 although the press was at 271.
         EXPECT_EQ(rect(d.EdgeFeedbackRect), (V{270, v2Top + 2, 270, v2Bottom - 2}));
         EXPECT_EQ((V{d.AnchorX, d.FeedbackPrevX, d.FeedbackX}), (V{270, 270, 270}));
       }},
      {"end edge of the still with the speed tool trims", {429, v2}, &TimelineTools::SpeedTool,
       word(DragWord::TrimOut), 251, Sel::Alone, still, nullptr},
      {"start edge of the AVI with the speed tool", {551, v1}, &TimelineTools::SpeedTool, word(DragWord::SpeedIn),
       181, Sel::Keep, nullptr, [&](const TimelineDragData& d) { EXPECT_EQ(d.AnchorX, 550); }},
      {"end edge of the AVI", {709, v1}, nullptr, word(DragWord::TrimOut), 251, Sel::Alone, avi,
       [&](const TimelineDragData& d) {
         // The feedback runs down over the audio row under the clip.
         EXPECT_EQ(d.EdgeFeedbackRect.bottom, TrackTop(1) + 2 * (RowHeight(doc) + 1) - 2);
       }},
      {"razor on the AVI", {600, v1}, &TimelineTools::RazorTool, word(DragWord::RazorCut), 241, Sel::Keep, nullptr,
       nullptr},
      {"razor on empty space", {760, v1}, &TimelineTools::RazorTool, kNone, 0, Sel::Keep, nullptr, nullptr},
      {"clip index on a clip", {350, v2}, &TimelineTools::ClipIndexTool, word(DragWord::ClipIndexPlace), 315,
       Sel::Keep, nullptr, nullptr},
      {"clip index on the ruler", {400, 40}, &TimelineTools::ClipIndexTool, word(DragWord::ClipIndexPlace), 315,
       Sel::Keep, nullptr, nullptr},
      {"clip index on a bar", {300, 10}, &TimelineTools::ClipIndexTool, kNone, 0, Sel::Keep, nullptr, nullptr},
      {"paste on room", {480, v2}, &TimelineTools::PasteTool, word(DragWord::PastePlace), 168, Sel::Keep, nullptr,
       nullptr},
      {"paste on a clip", {350, v2}, &TimelineTools::PasteTool, kNone, 0, Sel::Keep, nullptr, nullptr},
      {"paste on a track of another kind", {480, a1}, &TimelineTools::PasteTool, kNone, 0, Sel::Keep, nullptr,
       nullptr},
      {"plain press on the still", {350, v2}, nullptr, word(DragWord::ClipMove), 0, Sel::Alone, still,
       [&](const TimelineDragData& d) {
         // The drag rectangle must equal the one in the new selection entry, so the selection has
         // to be made before the drag data is filled.
         EXPECT_EQ(rect(d.DragRect), rect(doc->selection->rect));
         // For a clip the offset is the clip's corner minus the press, 270 - 350 = -80, the
         // opposite sign of the range drags above.
         EXPECT_EQ(grab(d), (V{270 - 350, v2Top - v2}));
         // With the still alone in the selection, these are its own start and end, 5000 and 9000
         // ms.
         EXPECT_EQ((V{d.DragEarliest, d.DragLatest, d.GrabbedClipStart}), (V{5000, 9000, 5000}));
         EXPECT_EQ((V{d.TargetTrackNumber, d.GrabbedTrackNumber, d.TargetTrackKind}), (V{3, 3, 'V'}));
         EXPECT_EQ(d.SplitPartnerDrag, 0);
         EXPECT_EQ(d.FirstFeedback, 1);
       }},
      {"plain press on a split part", {600, v1}, nullptr, word(DragWord::ClipMove), 0, Sel::Alone, avi,
       [&](const TimelineDragData& d) {
         EXPECT_EQ(d.SplitPartnerDrag, 1);
         // Halfway between the clip's edges at 550 and 710, which is 14 s on the timeline.
         EXPECT_EQ(d.SplitMiddleX, 630);
         // The middle is 2 s into the source; the partner plays that moment at 22 s.
         EXPECT_EQ(d.PartnerX, 950);
       }},
      {"clip index mark 4 px away", {314, v2Top + 5}, nullptr, word(DragWord::IndexMark), 0, Sel::Alone, still,
       [&](const TimelineDragData& d) {
         EXPECT_EQ(doc->currentMark, doc->clipIndex->marks);
         // The mark belongs to the still, so it can travel only between the clip's edges at 270
         // and 430.
         EXPECT_EQ(limits(d), (V{270, 430}));
         EXPECT_EQ((V{d.FeedbackPrevX, d.FeedbackX}), (V{314, 314}));
         // The system cursor is confined to the clip's row during this drag. GetClipCursor answers
         // in screen coordinates, so the expected client rectangle is converted before the
         // comparison.
         RECT confined{}, expected{270, v2Top, 430, v2Bottom};
         view->ClientToScreen(&expected);
         ASSERT_TRUE(GetClipCursor(&confined));
         EXPECT_EQ((V{confined.left, confined.top, confined.right, confined.bottom}),
                   (V{expected.left, expected.top, expected.right, expected.bottom}));
       }},
      {"clip index mark 5 px away moves the clip", {315, v2Top + 5}, nullptr, word(DragWord::ClipMove), 0, Sel::Alone,
       still, [&](const TimelineDragData&) { EXPECT_EQ(doc->currentMark, nullptr); }},
      {"at the mark below the top band moves the clip", {310, v2Top + 16}, nullptr, word(DragWord::ClipMove), 0,
       Sel::Alone, still, nullptr},
      {"a clip of the FX track moves", {630, fxRow}, nullptr, word(DragWord::ClipMove), 0, Sel::Alone, fx, nullptr},
      {"empty track space", {760, v1}, nullptr, kNone, 0, Sel::Empty, nullptr, nullptr},
      {"below the tracks", {760, tracksBottom + 5}, nullptr, kNone, 0, Sel::Empty, nullptr, nullptr},
      {"intermediate movie on empty video space", {760, v1}, &TimelineTools::IntermediateMovieTool,
       word(DragWord::IntermediateClip), 287, Sel::Empty, nullptr,
       [&](const TimelineDragData& d) {
         // There is no clip under this press, so both the anchor and the moving end of the new
         // clip begin at x 760, with no width yet.
         EXPECT_EQ((V{d.AnchorX, d.IntermediateCurrentX}), (V{760, 760}));
         EXPECT_EQ((V{d.IntermediateRowTop, d.IntermediateRowBottom}), (V{TrackTop(1), TrackTop(2)}));
         EXPECT_EQ((V{d.TargetTrackNumber, d.TargetTrackKind}), (V{1, 'V'}));
       }},
      {"intermediate movie on empty audio space", {760, a1}, &TimelineTools::IntermediateMovieTool, kNone, 0,
       Sel::Empty, nullptr, nullptr},
  };
  // A 1-second still on the clipboard: it fits between the two stills of V2.
  TimelineEvent* copy = nullptr;
  // The copy takes over the still's times, so moving its end to one second after its start makes
  // it short enough for the free space pressed at x 480. The paste rows depend on this: the same
  // clip is refused on an occupied place and on an audio track.
  ASSERT_EQ(CopyClipEvent(still, &copy), 1);
  ClipEndOf(copy)->time = copy->time + 1000;
  doc->clipboardClip = copy;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Reset();
    // A known clip is selected before each press so that Keep, Empty and Alone can be told apart
    // afterwards; the audio part is never the clip that an Alone row expects.
    SelectOnly(aviAudio);
    if (r.tool != nullptr) view->tools.*(r.tool) = 1;
    // The other view is armed as well, because a press in one view has to disarm the tools of
    // both.
    if (r.tool != nullptr) other->tools.*(r.tool) = 1;
    Press(r.point);
    EXPECT_EQ(SetWords(view), r.word == kNone ? std::vector<int>{} : std::vector<int>{r.word});
    if (r.cursor != 0) {
      EXPECT_EQ(GetCursor(), view->Cursor(r.cursor));
    } else {
      // None of the view's own cursors may be showing, whatever the system cursor is.
      EXPECT_EQ(std::count(std::begin(view->cursors), std::end(view->cursors), GetCursor()), 0);
    }
    switch (r.selection) {
      case Sel::Keep:
        // The gap drag selects the clips behind the gap itself, so its row checks the selection in
        // its own lambda instead.
        if (r.word != word(DragWord::Gap)) {
          ASSERT_NE(doc->selection, nullptr);
          EXPECT_EQ(doc->selection->clip, aviAudio);
          EXPECT_EQ(doc->selection->next, nullptr);
        }
        break;
      case Sel::Empty:
        EXPECT_EQ(doc->selection, nullptr);
        EXPECT_EQ(doc->selectedCount, 0);
        break;
      case Sel::Alone:
        ASSERT_NE(doc->selection, nullptr);
        EXPECT_EQ(doc->selection->clip, r.alone);
        EXPECT_EQ(doc->selection->next, nullptr);
        EXPECT_EQ(doc->selectedCount, 1);
        break;
    }
    if (r.check) r.check(view->drag);
    EXPECT_EQ(CWnd::GetCapture(), view) << "every press captures the mouse";
    EXPECT_TRUE(PressToolsClear(view));
    EXPECT_TRUE(PressToolsClear(other));
  }
}

// Trimming the AVI's end with miniatures on must leave a frame getter open but no running preview;
// with the preference off the same press opens nothing.
TEST_F(MousePressTest, TrimmingAVideoClipWithMiniaturesOpensItsSourceWithoutALiveMiniature) {
  doc->showMiniatures = 1;
  Press(POINT{709, RowMiddle(1)});
  ASSERT_EQ(view->drags.TrimOutDrag, 1);
  EXPECT_NE(doc->frameGetter, nullptr) << "the AVI is open for single frames";
  EXPECT_EQ(doc->previewKind, kPreviewNone);
  // Without the preference nothing is opened.
  doc->showMiniatures = 0;
  // The frame getter of the first press has to be closed here, or the null check at the end would
  // see the old one.
  ClosePreviewMedia(doc);
  Reset();
  Press(POINT{709, RowMiddle(1)});
  EXPECT_EQ(doc->frameGetter, nullptr);
}

// A mediaType of 1 on a track head locks the track. The press lands on the still all the same, but
// it counts as empty space: no drag starts, and the selection made on another track is cleared.
TEST_F(MousePressTest, ALockedTrackHasNoClipsToPress) {
  FindTrackHead(doc->eventList, 3)->mediaType = 1;
  SelectOnly(aviAudio);
  Press(POINT{350, RowMiddle(3)});
  EXPECT_TRUE(SetWords(view).empty());
  EXPECT_EQ(doc->selection, nullptr);
}

// Covers the order of steps in a press. The current time starts at 1000 ms, x 110, yet a press at
// 231 drags the time marker. That works only if the time moves to the range's start, 4000 ms or x
// 230, before the ruler is tested for the marker.
TEST_F(MousePressTest, APreviewRangeGoesAndTheCurrentTimeMovesToItsStart) {
  struct Case {
    const char* what;
    POINT point;
    DragWord started;
  } cases[] = {
      {"ruler at the range's start", {231, 40}, DragWord::TimeMarker},
      {"ruler elsewhere", {400, 40}, DragWord::RangeSelect},
      {"track rows", {760, RowMiddle(1)}, DragWord::Gap},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    doc->currentTime = 1000;
    doc->previewRangeOn = 1;
    doc->previewRangeStart = 4000;
    doc->previewRangeEnd = 8000;
    // The row on the tracks needs the gap tool to start a drag that the last check can name.
    if (c.started == DragWord::Gap) view->tools.GapTool = 1;
    Press(c.point);
    EXPECT_EQ(doc->previewRangeOn, 0);
    EXPECT_EQ(doc->currentTime, 4000);
    EXPECT_EQ(SetWords(view), std::vector<int>{static_cast<int>(c.started)});
  }
  // On the bars above the ruler the range stays.
  Reset();
  doc->previewRangeOn = 1;
  Press(POINT{300, 10});
  EXPECT_EQ(doc->previewRangeOn, 1);
}

TEST_F(MousePressTest, ZoomMakesTheScaleFinerAroundThePress) {
  const LONG x = 670;  // 15 s: a whole frame, so the frame scales can keep it to the pixel
  // The time is noted before the press, because the scale and scroll offset change with it.
  const std::int32_t t = doc->XToTime(x + doc->scrollOffset);
  // The two calls together leave an undo copy, so the later check that canUndo is 0 has something
  // to find cleared.
  SaveUndoState(-1, view);
  SaveUndoState(0, view);
  ASSERT_EQ(view->canUndo, 1);
  view->tools.ZoomTool = 1;
  SelectOnly(aviAudio);
  Press(POINT{x, RowMiddle(1)});
  EXPECT_EQ(doc->timeScale, 2);
  EXPECT_EQ(view->tools.ZoomTool, 0);
  // One pixel of rounding is allowed for, since the new scroll offset is a whole number of pixels.
  EXPECT_LE(std::abs(doc->TimeToX(t) - x), 1) << "the time under the press stays under it";
  EXPECT_EQ(view->canUndo, 0) << "the undo copy belongs to the old scale";
  EXPECT_TRUE(view->zoomInButton.IsWindowEnabled());
  EXPECT_TRUE(view->zoomOutButton.IsWindowEnabled());
  EXPECT_EQ(view->zoomAnchorX, 0);
  EXPECT_TRUE(SetWords(view).empty());
  // Two more presses reach the finest scale; the finer button goes grey there.
  for (int i = 0; i < 3; ++i) {
    view->tools.ZoomTool = 1;
    Press(POINT{x, RowMiddle(1)});
  }
  // The scale runs 2, 1, 0, and the third press finds it at 0 already and must not take it lower.
  EXPECT_EQ(doc->timeScale, 0);
  EXPECT_FALSE(view->zoomInButton.IsWindowEnabled());
  EXPECT_EQ(CWnd::GetCapture(), view);
}

// With Shift the zoom tool changes the row size instead of the time scale. Both views share the
// document's row size, so both have to scroll to keep track 3 at the top.
TEST_F(MousePressTest, ShiftZoomMakesTheRowsLargerDownToTheSecondSize) {
  view->firstVisibleTrack = 3;
  view->tools.ZoomTool = 1;
  Press(POINT{600, RowMiddle(3)}, MK_SHIFT);
  EXPECT_EQ(doc->trackSize, 1);
  EXPECT_EQ(doc->timeScale, 3) << "the time scale stays";
  // Asked for after the press, so that it uses the new row height. The index is one below the
  // track number: 2 goes with track 3.
  const int offset = TrackYOffset(doc, 2);
  EXPECT_EQ(view->vPixelOffset, offset) << "the first visible track's top";
  EXPECT_EQ(other->vPixelOffset, offset);
  EXPECT_EQ(other->firstVisibleTrack, 3);
  EXPECT_EQ(doc->tracksHeight, GetTracksHeight(view));
  view->tools.ZoomTool = 1;
  Press(POINT{600, 60}, MK_SHIFT);
  EXPECT_EQ(doc->trackSize, 1) << "the largest rows come only from the menu";
  EXPECT_EQ(view->tools.ZoomTool, 0);
}

// One point lies left of the time area, which begins at x 70, and the other on the ruler. Neither
// zooms, but the tool is used up.
TEST_F(MousePressTest, ZoomOutsideTheTimeAreaOnlyDisarms) {
  for (POINT p : {POINT{30, 100}, POINT{400, 40}}) {
    view->tools.ZoomTool = 1;
    Press(p);
    EXPECT_EQ(view->tools.ZoomTool, 0);
    EXPECT_EQ(doc->timeScale, 3);
    EXPECT_TRUE(SetWords(view).empty()) << "nor does the press start a drag";
  }
}

// A press on a header with the lock tool flips the head's mediaType between 0 and a locked value.
// It saves an undo copy, marks the document modified and drops the selection if a selected clip
// sits on the track being locked.
TEST_F(MousePressTest, LockToolTogglesTheTrackUnderTheHeader) {
  TimelineEvent* head = FindTrackHead(doc->eventList, 3);
  SelectOnly(still);
  doc->SetModifiedFlag(FALSE);
  view->tools.LockTrackTool = 1;
  Press(POINT{30, RowMiddle(3)});
  EXPECT_NE(head->mediaType, 0);
  EXPECT_EQ(view->tools.LockTrackTool, 0);
  EXPECT_EQ(doc->selection, nullptr) << "a clip of the locked track was selected";
  EXPECT_TRUE(doc->IsModified());
  EXPECT_EQ(view->canUndo, 1);
  ASSERT_NE(doc->undoList, nullptr);
  EXPECT_NE(FindTrackHead(doc->undoList, 3)->mediaType, 1) << "the undo copy holds the unlocked track";
  // Unlocking keeps a selection, and so does locking a track without selected clips.
  SelectOnly(avi);
  view->tools.LockTrackTool = 1;
  // The second press on the same header unlocks it while the AVI, a clip of another track, is
  // selected.
  Press(POINT{30, RowMiddle(3)});
  EXPECT_EQ(head->mediaType, 0);
  view->tools.LockTrackTool = 1;
  Press(POINT{30, RowMiddle(4)});
  EXPECT_NE(FindTrackHead(doc->eventList, 4)->mediaType, 0);
  EXPECT_NE(doc->selection, nullptr);
  // Off the headers nothing happens.
  doc->SetModifiedFlag(FALSE);
  view->tools.LockTrackTool = 1;
  // At y 10 the press is above the tracks: the tool is disarmed, but the document isn't marked as
  // modified.
  Press(POINT{30, 10});
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(view->tools.LockTrackTool, 0);
}

// The AVI on V1 with its audio row shown: presses on the volume edit line of that row.
class VolumePressTest : public PressFixture {
 protected:
  void SetUp() override {
    PressFixture::SetUp();
    // The clip plays the whole of a 4 s source.
    MediaHeaderOf<VideoFileHeader>(avi)->video.length = 120;
    SelectOnly(avi);
    // The tests work out their presses from this rectangle, so the setup stops if the row isn't
    // shown.
    ASSERT_EQ(EditLineRowRect(avi, &row, view), 1);
  }
  RECT row{};
};

// A press on the line between two points adds a point there and starts dragging it at once. The
// clip's default envelope has two points, so three are expected.
TEST_F(VolumePressTest, ASegmentPressInsertsAPointWhereItIs) {
  const LONG x = 650;  // 2.5 s into the clip
  // Two pixels above the middle, where the default line runs: near enough to hit it, yet far
  // enough to give a level of its own.
  const LONG y = row.top + (row.bottom - row.top) / 2 - 2;
  Press(POINT{x, y});
  EXPECT_EQ(SetWords(view), std::vector<int>{static_cast<int>(DragWord::EnvelopePointLeft)});
  const TimelineDragData& d = view->drag;
  ASSERT_NE(d.EnvelopePoint, nullptr);
  EXPECT_EQ(d.EnvelopeClip, avi);
  EXPECT_EQ(d.OnSegment, 1);
  const int height = row.bottom - row.top;
  // The level is the height above the row's bottom, scaled to 20000 and rounded. In a row 40 px
  // high the press is 22 px up, so 22 / 40 * 20000 gives 11000, a little over the middle level of
  // 10000.
  EXPECT_EQ(d.EnvelopePoint->level, static_cast<int>(static_cast<double>(row.bottom - y) / height * 20000 + 0.5));
  // Positions run to 10000 over the source: 2.5 s of 4 s is 0.625, so 6250.
  EXPECT_EQ(d.EnvelopePoint->position, 6250);
  int points = 0;
  for (const VolumePoint* p = avi->leftVolume; p != nullptr; p = p->next) ++points;
  EXPECT_EQ(points, 3);
  EXPECT_EQ((std::vector<int>{d.EnvelopeRowTop, d.EnvelopeRowBottom}), (std::vector<int>{row.top, row.bottom}));
  EXPECT_EQ((std::vector<int>{d.EnvelopeX, d.EnvelopeY[0], d.EnvelopeY[1]}), (std::vector<int>{x, y, y}));
  EXPECT_EQ(GetCursor(), view->Cursor(236));
  const int tipY = GetClipRect(avi, view).bottom - 19;
  EXPECT_EQ((std::vector<int>{d.GrabOffset[0], d.GrabOffset[1]}), (std::vector<int>{x, tipY}));
  EXPECT_GT(view->TimeTip.right, view->TimeTip.left) << "the level is shown in the time box";
}

TEST_F(VolumePressTest, APointPressDragsThatPoint) {
  // The last point of the default envelope, at the clip's right end, from its left.
  const LONG mid = row.top + (row.bottom - row.top) / 2;
  // Two pixels left of the clip's right edge is within reach of the last point, so that point is
  // taken and OnSegment stays 0.
  Press(POINT{avi->viewRect.right - 2, mid});
  EXPECT_EQ(SetWords(view), std::vector<int>{static_cast<int>(DragWord::EnvelopePointLeft)});
  EXPECT_EQ(view->drag.OnSegment, 0);
  EXPECT_NE(view->drag.EnvelopePoint, nullptr);
  int points = 0;
  for (const VolumePoint* p = avi->leftVolume; p != nullptr; p = p->next) ++points;
  EXPECT_EQ(points, 2) << "nothing inserted";
}

// The position of a new point needs the source's length in time, from the frame count and the
// rate. If either is 0 there is no such length, and the press must add nothing and start no point
// drag.
TEST_F(VolumePressTest, NoPointWithoutAUsableSourceLength) {
  const LONG mid = row.top + (row.bottom - row.top) / 2;
  struct Case {
    const char* what;
    DWORD rate;
    DWORD length;
  } cases[] = {{"rate 0", 0, 150}, {"no frames", 30, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    auto* v = MediaHeaderOf<VideoFileHeader>(avi);
    v->video.rate = c.rate;
    v->video.length = c.length;
    Press(POINT{630, mid});
    int points = 0;
    for (const VolumePoint* p = avi->leftVolume; p != nullptr; p = p->next) ++points;
    EXPECT_EQ(points, 2);
    EXPECT_EQ(view->drags.EnvelopePointDrag[0], 0);
  }
}

}  // namespace
