// The timeline view's left press: the zoom and lock tools, the preview range, and the region
// under the pointer starting its drag with the data the release needs. The press captures the
// mouse and, but for zoom and lock, uses up the other armed tools.
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "model/clip_index.h"
#include "model/clip_operations.h"
#include "model/event_store.h"
#include "model/media_types.h"
#include "model/movie_ranges.h"
#include "model/preview_media.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "model/timeline_index.h"
#include "platform/framework/cursors.h"
#include "platform/framework/messages.h"
#include "platform/win/paths.h"
#include "timeline/draw/clip_bitmaps.h"
#include "timeline/draw/drag_feedback.h"
#include "timeline/draw/envelope_geometry.h"
#include "timeline/draw/hit_tests.h"
#include "timeline/draw/place_clip.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/timeline_length.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/track_operations.h"
#include "timeline/draw/undo_state.h"
#include "timeline/draw/view_hooks.h"
#include "timeline/ui/press_ranges.h"
#include "timeline/ui/time_tips.h"
#include "timeline/ui/view_commands.h"

namespace {

// Turns a left button press on the timeline into the start of one drag or into an immediate edit.
// OnLButtonDown measures the layout with GeometryOf, lets the zoom and lock tools act and return,
// and then sends the point to the bar under it or to TrackRowsPress. The handlers pass their
// result on through the view: a flag in drags tells which drag has begun, and the fields of drag
// carry its rectangles, limits and grab offsets. In the track rows the handlers that return bool
// form a chain, where true means the press is used up and false hands it to the next, so their
// order is their priority.
constexpr UINT kClipMoveCursor = 114;
constexpr UINT kTrimEndCursor = 251;
constexpr UINT kTrimStartCursor = 252;
constexpr UINT kPasteCursor = 168;
constexpr UINT kVolumeCursor = 236;
constexpr UINT kSpeedCursor = 181;
constexpr UINT kRulerCursor = 182;
constexpr UINT kRazorCursor = 241;
constexpr UINT kMovieRangeCursor = 286;
constexpr UINT kIntermediateCursor = 287;
constexpr UINT kGapCursor = 290;
constexpr UINT kIndexCursor = 315;

// How near a press must come to a mark of the ruler or of a clip's index.
constexpr LONG kIndexMarkReach = 4;
// The band at the top of a clip row where its index marks are grabbed.
constexpr LONG kIndexMarkBand = 15;

// Coordinates in the drag data and in SmallRect are 16 bits wide. Clamping keeps an x far off the
// screen on its own side: 40000 becomes 32767, where a bare cast would wrap it to -25536.
std::int16_t Word16(std::int64_t v) { return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767)); }

// The layout the press tests against, in view pixels.
struct PressGeometry {
  RECT client{0, 0, 0, 0};
  RECT area{0, 0, 0, 0};  // the time area
  LONG left = 0;          // margin + header column
  LONG snapshotTop = 0;   // the three bars, then the ruler, then the track rows
  LONG intermediateTop = 0;
  LONG movieTop = 0;
  LONG rulerTop = 0;
  LONG tracksTop = 0;
  LONG tracksBottom = 0;  // the bottom of the track rows (not cut to the client)
};

// The regions are stacked from the margin down. With a margin of 4, bars of 16 and a ruler of 20,
// the bars begin at 4, 20 and 36, the ruler at 52 and the track rows at 72.
PressGeometry GeometryOf(CTLEView* view, const CTestDoc* doc) {
  PressGeometry g;
  view->GetClientRect(&g.client);
  g.left = TrackAreaLeft(doc);
  g.snapshotTop = doc->margin;
  g.intermediateTop = doc->margin + doc->barHeight;
  g.movieTop = doc->margin + 2 * doc->barHeight;
  g.rulerTop = doc->margin + 3 * doc->barHeight;
  g.tracksTop = g.rulerTop + doc->rulerHeight;
  // Vertical scrolling moves only the bottom: tracksTop stays fixed under the ruler while the rows
  // slide beneath it, so code that needs the y of a row subtracts vPixelOffset itself.
  g.tracksBottom = static_cast<LONG>(std::clamp<std::int64_t>(
      static_cast<std::int64_t>(g.tracksTop) + GetTracksHeight(view) - view->vPixelOffset, -32768, 32767));
  g.area.left = g.left;
  g.area.top = g.tracksTop;
  // The time area ends at the window's edge or at the end of the timeline, whichever comes first.
  // A timelineWidth of 500 scrolled by 300 gives 200 in a client 640 wide.
  g.area.right = static_cast<LONG>(std::min<std::int64_t>(
      g.client.right, static_cast<std::int64_t>(doc->timelineWidth) - doc->scrollOffset));
  g.area.bottom = std::min(g.client.bottom, g.tracksBottom);
  return g;
}

// The right and bottom edges are left out, so two rectangles that touch never both claim a pixel,
// and an empty or inverted one holds no point.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// A cursor that can't be had leaves the present one alone; SetCursor with null would take the
// pointer off the screen.
void SetViewCursor(CTLEView* view, UINT id) {
  if (HCURSOR c = view->Cursor(id)) SetCursor(c);
}

// Speed is a percentage used as a divisor, so zero or a negative value counts as normal speed,
// 100.
std::int64_t SpeedOf(const TimelineEvent* clip) { return clip->speed > 0 ? clip->speed : 100; }

// The time on the timeline at a view x.
std::int32_t TimeAtX(const CTestDoc* doc, LONG x) {
  // XToTime needs the scroll offset added first, whereas the results of TimeToX are compared with
  // view coordinates as they are. The two calls are not plain inverses of each other.
  return static_cast<std::int32_t>(doc->XToTime(x + doc->scrollOffset));
}

// A clip's start on the timeline of a moment of its source.
std::int64_t TimelineTimeOfSource(const TimelineEvent* clip, std::int64_t sourceMs) {
  // For a clip at 10000 with playIn 2000 and speed 200, source moment 6000 lies at 10000 + 4000 *
  // 100 / 200 = 12000. A moment before playIn gives a time before the clip's start, which
  // EnvelopePositionAt relies on when it passes 0.
  return clip->time + (sourceMs - clip->playIn) * 100 / SpeedOf(clip);
}

// The selection is dropped: the frames erased on both views and the chain emptied.
void DropSelection(CTLEView* view) {
  CTestDoc* doc = view->GetDocument();
  // The frames are invalidated while the selection still exists; once it is cleared it no longer
  // tells which clips had one.
  InvalidateSelectionMarks(view);
  doc->ClearSelection();
  doc->selectedCount = 0;
}

// The selection becomes the clip alone; its entry, or nullptr when memory ran out.
SelectedClip* SelectOnly(CTLEView* view, TimelineEvent* clip) {
  CTestDoc* doc = view->GetDocument();
  // The old selection goes before the new entry is made, so on failure the caller gets nullptr and
  // nothing is selected.
  DropSelection(view);
  SelectedClip* entry = nullptr;
  if (MakeSelectedClip(view, &entry, clip) == 0 || entry == nullptr) return nullptr;
  doc->AddSelectedClip(entry);
  doc->selectedCount = 1;
  // The repainted area is two pixels larger than the entry's rectangle on each side, to take in
  // the frame drawn around it.
  RECT frame{entry->rect.left - 2, entry->rect.top - 2, entry->rect.right + 2, entry->rect.bottom + 2};
  if (view->IsCreated()) view->InvalidateRect(&frame, FALSE);
  return entry;
}

// The main row of the clip with the sub-rows of its track under it.
SmallRect ClipRectWithSubRows(CTLEView* view, const TimelineEvent* clip) {
  const CTestDoc* doc = view->GetDocument();
  SmallRect r = GetClipRect(clip, view);
  const TimelineEvent* head = FindTrackHead(doc->eventList, clip->trackNumber);
  const int rows = head != nullptr ? TrackSubRows(head) : 0;
  // Each sub-row adds its height and one pixel of dividing line: two sub-rows of 30 lower the
  // bottom by 62. Without a track head the rectangle stays that of the main row.
  r.bottom = Word16(static_cast<std::int64_t>(r.bottom) + rows * (RowHeight(doc) + 1));
  return r;
}

// ---- zoom and lock ----

void ZoomPress(CTLEView* view, CTestDoc* doc, const PressGeometry& g, UINT flags, POINT point) {
  ClipCursor(nullptr);
  // Cleared ahead of all the tests, so a press outside the time area or at the end of the scale
  // uses up the tool as well.
  view->tools.ZoomTool = 0;
  if (!Inside(g.area, point)) return;
  const bool rows = (flags & MK_SHIFT) != 0;
  // Shift picks the row height, which stops at 1, and a plain press the time scale, which stops at
  // 0. Testing this before SaveUndoState keeps a press that changes nothing from touching the undo
  // state.
  if (rows ? doc->trackSize <= 1 : doc->timeScale == 0) return;
  // The undo copy keeps the rectangles and waveforms of the old scale: Undo goes off.
  SaveUndoState(2, view);
  if (rows) {
    --doc->trackSize;
  } else {
    --doc->timeScale;
  }
  // The anchor is an argument to RecalcTimeScale passed through the view, measured from the left
  // of the time area: a press at 300 with the area starting at 120 gives 180. It is set back to 0
  // straight after, so that later recalculations don't zoom about this point.
  view->zoomAnchorX = Word16(point.x - g.left);
  RecalcTimeScale(view);
  view->zoomAnchorX = 0;
  rebuild_all_ddb(view, 0);
  if (rows) {
    // New row heights make the old pixel offset meaningless. The track that was first in view
    // stays first: its offset is worked out again at the new height and stored in both vScrollPos
    // and vPixelOffset, which have to agree.
    const int total = GetTracksHeight(view);
    doc->tracksHeight = static_cast<WORD>(total);
    view->SetScrollRange(SB_VERT, 0, total, TRUE);
    const int offset = TrackYOffset(doc, view->firstVisibleTrack - 1);
    view->vScrollPos = view->vPixelOffset = Word16(offset);
    view->SetScrollPos(SB_VERT, offset, TRUE);
    ShareVerticalScroll(*view, total);
  } else {
    // Zooming in lowers timeScale, so 0 is the closest view and greys the zoom-in button. The
    // scale has just come down a step, so there is one to go back up and zoom-out is enabled.
    if (view->zoomInButton.IsCreated() && doc->timeScale == 0) view->zoomInButton.EnableWindow(FALSE);
    if (view->zoomOutButton.IsCreated()) view->zoomOutButton.EnableWindow(TRUE);
  }
  RECT all{doc->margin, doc->margin, g.client.right, g.client.bottom};
  view->InvalidateRect(&all, TRUE);
  UpdateViewsRect(view, all);
  view->UpdateWindow();
}

void LockPress(CTLEView* view, CTestDoc* doc, const PressGeometry& g, POINT point) {
  view->tools.LockTrackTool = 0;
  ClipCursor(nullptr);
  TimelineEvent* head = TrackHeaderAt(view, point);
  if (head == nullptr) return;
  SaveUndoState(-1, view);
  // In a track's head record mediaType serves as the lock flag, not as a kind of media. PastePress
  // and the intermediate clip drag in PlainPress turn away a track whose head has it nonzero.
  head->mediaType = head->mediaType != 0 ? 0 : 1;
  if (head->mediaType != 0) {
    // Only locking affects the selection, and one selected clip on this track is enough to drop
    // all of it, clips on other tracks included.
    bool hasClipOfTrack = false;
    for (const SelectedClip* e = doc->selection; e != nullptr; e = e->next) {
      if (e->clip != nullptr && e->clip->trackNumber == head->trackNumber) hasClipOfTrack = true;
    }
    if (hasClipOfTrack) DropSelection(view);
  }
  const int rowHeight = RowHeight(doc);
  // Track numbers count from 1 and row offsets from 0, hence the minus one. The cell covers the
  // header of the main row and its sub-rows: rows of 30 with two sub-rows make 3 * 31 = 93 pixels.
  const LONG top = TrackYOffset(doc, head->trackNumber - 1) + g.tracksTop - view->vPixelOffset;
  RECT cell{doc->margin, top, doc->margin + doc->headerWidth, top + (rowHeight + 1) * (1 + TrackSubRows(head))};
  view->InvalidateRect(&cell, TRUE);
  SaveUndoState(0, view);
  doc->SetModifiedFlag(TRUE);
}

// The preview range goes and the current time moves to its start.
void DropPreviewRange(CTLEView* view, CTestDoc* doc, const PressGeometry& g) {
  // The flag and the current time change before anything is invalidated, so the paint forced by
  // UpdateWindow already shows the track without the range.
  doc->previewRangeOn = 0;
  doc->currentTime = doc->previewRangeStart;
  RECT r{doc->TimeToX(doc->previewRangeStart) - 2, g.rulerTop, doc->TimeToX(doc->previewRangeEnd) + 2,
         g.tracksBottom + 1};
  view->InvalidateRect(&r, TRUE);
  view->UpdateWindow();
  UpdateViewsRect(view, r);
}

// ---- the bars above the ruler ----

void ThumbRowPress(CTLEView* view, const CTestDoc* doc, POINT point) {
  // The thumb moves five pixels for each step of the scale: with a margin of 4 and timeScale 3 it
  // covers x from 20 up to, but not including, 30.
  const LONG left = 5 * doc->timeScale + doc->margin + 1;
  const LONG top = doc->margin + doc->barHeight - 2;
  const RECT thumb{left, top, left + 10, top + 10};
  if (!Inside(thumb, point)) return;
  view->drags.ScaleThumbDrag = 1;
  view->drag.DragRect = SmallRect{Word16(thumb.left), Word16(thumb.top), Word16(thumb.right), Word16(thumb.bottom)};
  view->drag.GrabOffset[0] = view->drag.GrabOffset[1] = 0;
}

// A right limit of a mark drag kept on the screen and on the timeline.
std::int16_t LoweredRightLimit(const CTestDoc* doc, const PressGeometry& g, SHORT limit) {
  // The smallest of three limits wins: a limit of 900 with the window ending at 640 and the
  // timeline at 700 gives 640. The end is computed in 64 bits before it is narrowed.
  const std::int64_t end = static_cast<std::int64_t>(doc->timelineWidth) - doc->scrollOffset;
  return Word16(std::min<std::int64_t>({limit, g.client.right, end}));
}

// This zeroes the grab offset, so a handler that moves a whole range has to store its own offset
// after the call, not before.
void StartBarDrag(CTLEView* view, SmallRect rect) {
  view->drag.FirstFeedback = 1;
  view->drag.DragRect = rect;
  view->drag.GrabOffset[0] = view->drag.GrabOffset[1] = 0;
}

void SnapshotBarPress(CTLEView* view, CTestDoc* doc, const PressGeometry& g, POINT point) {
  // The hit test comes first because the mark to drag is then taken from currentSnapshot; without
  // both a hit and a mark no drag starts.
  if (doc->HitSnapshotMark(point.x) == 0 || doc->currentSnapshot == nullptr) return;
  TimelineDragData& d = view->drag;
  SHORT lo = 0, hi = 0;
  doc->GetSnapshotDragLimits(&lo, &hi);
  d.DragLimitLeft = lo;
  d.DragLimitRight = LoweredRightLimit(doc, g, hi);
  const LONG x = doc->TimeToX(doc->currentSnapshot->time);
  view->drags.SnapshotDrag = 1;
  StartBarDrag(view, SmallRect{Word16(x - 4), Word16(doc->margin + 1), Word16(x + 1), Word16(g.movieTop)});
}

void IntermediateBarPress(CTLEView* view, CTestDoc* doc, const PressGeometry& g, POINT point) {
  TimelineDragData& d = view->drag;
  const std::int16_t top = Word16(g.intermediateTop + 1);
  const std::int16_t bottom = Word16(g.movieTop);
  SHORT lo = 0, hi = 0;
  // The end is tried before the start and the start before the inside, so on a range only a few
  // pixels wide, where the reaches overlap, the press takes the end.
  if (doc->HitIntermediateMovieEnd(point.x) != 0 && doc->currentRange != nullptr) {
    const LONG x = doc->TimeToX(doc->currentRange->end);
    SetViewCursor(view, kIntermediateCursor);
    doc->GetRangeEndDragLimits(&lo, &hi);
    d.DragLimitLeft = lo;
    d.DragLimitRight = LoweredRightLimit(doc, g, hi);
    view->drags.IntermediateEndDrag = 1;
    StartBarDrag(view, SmallRect{Word16(x - 4), top, Word16(x + 1), bottom});
  } else if (doc->HitIntermediateMovieStart(point.x) != 0 && doc->currentRange != nullptr) {
    const LONG x = doc->TimeToX(doc->currentRange->start);
    SetViewCursor(view, kIntermediateCursor);
    doc->GetRangeStartDragLimits(&lo, &hi);
    d.DragLimitLeft = lo;
    d.DragLimitRight = hi;
    view->drags.IntermediateStartDrag = 1;
    StartBarDrag(view, SmallRect{Word16(x), top, Word16(x + 5), bottom});
  } else if (doc->HitIntermediateMovieInside(point.x) != 0 && doc->currentRange != nullptr) {
    const LONG start = doc->TimeToX(doc->currentRange->start);
    SetViewCursor(view, kIntermediateCursor);
    view->drags.IntermediateMoveDrag = 1;
    StartBarDrag(view, SmallRect{Word16(start), top, Word16(doc->TimeToX(doc->currentRange->end)), bottom});
    // The distance from the range's start to the pointer: a start at 200 pressed at 230 stores 30,
    // which lets the range move without jumping to the pointer.
    d.GrabOffset[0] = Word16(point.x - start);
  }
}

void MovieBarPress(CTLEView* view, const CTestDoc* doc, const PressGeometry& g, POINT point) {
  TimelineDragData& d = view->drag;
  const LONG outX = Word16(doc->TimeToX(doc->playOut));
  const LONG inX = Word16(doc->TimeToX(doc->playIn));
  const std::int16_t top = Word16(g.movieTop + 1);
  const std::int16_t bottom = Word16(g.rulerTop);
  // Each end can be grabbed from four pixels before it to four after: an outX of 300 takes 296 to
  // 304. The out end is tested first and so wins when the range is very short.
  if (point.x >= outX - 4 && point.x < outX + 5 && point.y >= g.movieTop + 1) {
    SetViewCursor(view, kMovieRangeCursor);
    view->drags.MovieEndDrag = 1;
    StartBarDrag(view, SmallRect{Word16(outX - 4), top, Word16(outX + 1), bottom});
  } else if (point.x >= inX - 4 && point.x < inX + 5) {
    SetViewCursor(view, kMovieRangeCursor);
    view->drags.MovieStartDrag = 1;
    StartBarDrag(view, SmallRect{Word16(inX), top, Word16(inX + 5), bottom});
  } else if (point.x >= inX && point.x < outX) {
    SetViewCursor(view, kMovieRangeCursor);
    view->drags.MovieMoveDrag = 1;
    StartBarDrag(view, SmallRect{Word16(inX), top, Word16(outX), bottom});
    d.GrabOffset[0] = Word16(point.x - inX);
  }
}

// ---- the ruler and the track rows ----

bool GapPress(CTLEView* view, CTestDoc* doc, const PressGeometry& g, POINT point) {
  // A press outside the ruler and the rows returns false and goes on down the chain, although the
  // gap tool is armed.
  if (!(point.x > g.left && point.x < g.client.right && point.y >= g.rulerTop && point.y <= g.tracksBottom)) {
    return false;
  }
  const std::int32_t t = TimeAtX(doc, point.x);
  // The hover line the armed tool drew lies at the gap-time x.
  RECT line{doc->gapTime - 1, g.rulerTop, doc->gapTime + 1, std::min(g.tracksBottom, g.client.bottom)};
  view->InvalidateRect(&line, TRUE);
  SetViewCursor(view, kGapCursor);
  TimelineDragData& d = view->drag;
  view->drags.GapDrag = 1;
  d.FirstFeedback = 1;
  // From here gapTime holds a time, but the invalidation above read it as a view x. The assignment
  // has to stay after that, or the wrong strip would be repainted.
  doc->gapTime = t;
  d.BandRect = SmallRect{Word16(point.x), Word16(g.rulerTop), Word16(point.x), Word16(g.tracksBottom)};
  d.BandX = d.BandAnchorX = Word16(point.x);
  ScanDragRange(view, t);
  d.GrabOffset[0] = Word16(point.x);
  d.GrabOffset[1] = Word16(g.rulerTop - 16);
  return true;
}

bool RulerPress(CTLEView* view, CTestDoc* doc, const PressGeometry& g, POINT point) {
  if (!(point.x > g.left && point.x < g.client.right && point.y >= g.rulerTop && point.y < g.tracksTop)) return false;
  TimelineDragData& d = view->drag;
  // The first mark in list order within reach wins, not the nearest. With marks at 100 and 105 and
  // a press at 104, the one at 100 is taken if it comes first in the list.
  for (IndexEntry* e = doc->timelineIndex; e != nullptr; e = e->next) {
    if (std::abs(doc->TimeToX(e->time) - point.x) > kIndexMarkReach) continue;
    doc->currentIndexEntry = e;
    view->drags.IndexMarkDrag = 1;
    d.FirstFeedback = 1;
    d.FeedbackPrevX = d.FeedbackX = Word16(point.x);
    return true;
  }
  const LONG markX = doc->TimeToX(doc->currentTime);
  SetViewCursor(view, kRulerCursor);
  // The time marker can be grabbed within two pixels, and only with no preview range on.
  // OnLButtonDown may just have dropped the range and moved the current time to its start, so a
  // press near that start picks up the marker.
  if (std::abs(markX - point.x) < 3 && doc->previewRangeOn == 0) {
    d.TimeMarkerX = Word16(markX);
    view->drags.TimeMarkerDrag = 1;
    return true;
  }
  // With no mark near, a range selection starts as a band of no width at the pointer; BandAnchorX
  // keeps the fixed side.
  d.BandRect = SmallRect{Word16(point.x), Word16(g.rulerTop), Word16(point.x), Word16(g.tracksBottom)};
  d.BandX = d.BandAnchorX = Word16(point.x);
  view->drags.RangeSelectDrag = 1;
  return true;
}

// The envelope position (1/100 % of the source) of a view x, or -1 when the clip's source has
// no usable length or spans less than a pixel.
int EnvelopePositionAt(const CTestDoc* doc, const TimelineEvent* clip, LONG x) {
  // Positions run over the whole source and not just the part the clip plays, so x0 may lie left
  // of the clip. If the source spans x 100 to 500, a press at 200 gives 2500, a quarter of 10000.
  const std::int64_t length = EnvelopeSourceLengthMs(clip);
  if (length <= 0) return -1;
  const std::int64_t t0 = TimelineTimeOfSource(clip, 0);
  const std::int64_t t1 = t0 + length * 100 / SpeedOf(clip);
  auto xOf = [doc](std::int64_t t) {
    return doc->TimeToX(static_cast<LONG>(std::clamp<std::int64_t>(t, INT32_MIN, INT32_MAX)));
  };
  const LONG x0 = xOf(t0);
  const LONG x1 = xOf(t1);
  if (x1 - x0 < 1) return -1;
  const double position = static_cast<double>(x - x0) / (x1 - x0) * 10000 + 0.5;
  return static_cast<int>(std::clamp(position, 0.0, 10000.0));
}

bool EditLinePress(CTLEView* view, CTestDoc* doc, TimelineEvent* clip, POINT point) {
  TimelineDragData& d = view->drag;
  RECT row{0, 0, 0, 0};
  const int which = HitEditLineRow(view, point, clip, &row);
  d.EnvelopeRowRect = SmallRect{Word16(row.left), Word16(row.top), Word16(row.right), Word16(row.bottom)};
  // OnSegment and EnvelopePoint are read further down without being set here, so HitEditLine must
  // have run before them.
  if (which == 0 || HitEditLine(point, clip, which, view) == 0) return false;
  std::int16_t& word = view->drags.EnvelopePointDrag[which == kFirstAudioRow ? 0 : 1];
  word = 1;
  d.EnvelopeRowTop = Word16(row.top);
  d.EnvelopeRowBottom = Word16(row.bottom);
  d.EnvelopeX = Word16(point.x);
  d.EnvelopeY[0] = d.EnvelopeY[1] = Word16(point.y);
  d.EnvelopeClip = clip;
  SetViewCursor(view, kVolumeCursor);
  // A press on the line between two points makes a new point there and drags that one.
  // DrawEditLineDrag is called on both sides of the insertion, first with the old line and then
  // with the new point in it.
  if (d.OnSegment != 0) {
    d.EnvelopePoint = nullptr;
    const int position = EnvelopePositionAt(doc, clip, point.x);
    const int height = row.bottom - row.top;
    if (position >= 0 && height > 0) {
      DrawEditLineDrag(view, which, clip);
      // The row's bottom is level 0 and its top 20000, in hundredths of a percent. In a row 40
      // high, a press 10 pixels below the top gives 30 / 40 * 20000 = 15000, which the tip shows
      // as 150%.
      const double level = static_cast<double>(row.bottom - point.y) / height * 20000 + 0.5;
      VolumePoint* inserted = nullptr;
      InsertVolumePoint(clip, static_cast<std::int16_t>(std::clamp(level, 0.0, 20000.0)),
                        static_cast<std::int16_t>(position), &inserted);
      d.EnvelopePoint = inserted;
      DrawEditLineDrag(view, which, clip);
    }
  }
  if (d.EnvelopePoint == nullptr) {
    // Nothing to drag: a segment of a source without a usable length takes no point.
    word = 0;
    d.EnvelopeClip = nullptr;
    // Still true though no drag begins: the press was on the line and must not go on to trim or
    // move the clip.
    return true;
  }
  char text[48];
  std::snprintf(text, sizeof text, "Current Vol Pct: %03d%%", d.EnvelopePoint->level / 100);
  const POINT at{point.x, GetClipRect(clip, view).bottom - 19};
  DrawTimeTip(view, text, at, 1);
  d.GrabOffset[0] = Word16(at.x);
  d.GrabOffset[1] = Word16(at.y);
  return true;
}

bool PastePress(CTLEView* view, CTestDoc* doc, const PressGeometry& g, POINT point) {
  // Every way out returns true, so with the paste tool armed a press that reaches this point never
  // trims or moves a clip. Whether the place is good shows only in PastePlaceDrag, which is set
  // after the lock and room tests have passed.
  if (!Inside(g.area, point)) return true;
  const TimelineEvent* head = TrackHeaderAt(view, point);
  if (head == nullptr || head->mediaType != 0) return true;
  char kind = 0;
  int number = 0;
  if (TrackAtY(view, point.y - g.tracksTop, &kind, &number) == 0) return true;
  TimelineEvent* first = nullptr;
  TimelineEvent* second = nullptr;
  if (FindClipRoom(kind, number, TimeAtX(doc, point.x), &first, &second, view) == kRoomRefused) return true;
  SetViewCursor(view, kPasteCursor);
  view->drags.PastePlaceDrag = 1;
  return true;
}

// A clip counts as a still when its file is neither a video nor a sound and it is no sequence.
bool IsStillClip(const TimelineEvent* clip) {
  const std::string ext = PathExtension(clip->fileInfo.path);
  return !IsVideoFile(ext) && !IsAudioFile(ext) && clip->mediaType != kMediaImageSequence;
}

bool EdgePress(CTLEView* view, CTestDoc* doc, POINT point) {
  TimelineEvent* clip = nullptr;
  int startEdge = 0;
  // A clip with a movieRange can be neither trimmed nor changed in speed by its edges, so the
  // press goes on as if no edge were there.
  if (HitClipEdge(view, point, &clip, &startEdge) == 0 || clip == nullptr || clip->movieRange != nullptr) {
    return false;
  }
  TimelineDragData& d = view->drag;
  TimelineDrags& w = view->drags;
  d.EdgeClip = clip;
  const SmallRect r = ClipRectWithSubRows(view, clip);
  const std::int16_t edge = startEdge != 0 ? r.left : r.right;
  // The feedback starts as a line of no width on the grabbed edge, running down through the
  // sub-rows and two pixels short at both ends.
  d.EdgeFeedbackRect = SmallRect{edge, Word16(r.top + 2), edge, Word16(r.bottom - 2)};
  d.AnchorX = d.FeedbackPrevX = d.FeedbackX = edge;
  // A still has no playing speed to change, so its edge is trimmed even with the speed tool armed.
  if (view->tools.SpeedTool != 0 && !IsStillClip(clip)) {
    SetViewCursor(view, kSpeedCursor);
    (startEdge != 0 ? w.SpeedInDrag : w.SpeedOutDrag) = 1;
    // Both flags of the other kind are cleared, so that a trim and a speed drag are not both on
    // for one press.
    w.TrimInDrag = w.TrimOutDrag = 0;
    return true;
  }
  SetViewCursor(view, startEdge != 0 ? kTrimStartCursor : kTrimEndCursor);
  (startEdge != 0 ? w.TrimInDrag : w.TrimOutDrag) = 1;
  w.SpeedInDrag = w.SpeedOutDrag = 0;
  if (doc->showMiniatures != 0 && clip->trackType == kTrackVideo) {
    OpenPreviewMedia(clip, doc);
    // No live miniature while the edge moves.
    doc->previewKind = kPreviewNone;
  }
  ShowTimeAtPoint(view, POINT{edge, point.y}, clip);
  // An unselected clip becomes the only selection, while one already selected leaves a selection
  // of several clips as it is. A speed drag has returned by now and doesn't touch the selection.
  if (!doc->IsClipSelected(clip)) SelectOnly(view, clip);
  return true;
}

bool RazorPress(CTLEView* view, POINT point) {
  TimelineEvent* clip = nullptr;
  // Nothing is cut here. The flag is set only over a video or audio clip without a movieRange;
  // elsewhere the press ends with no drag.
  if (ClipAtPoint(view, point, &clip) == 0 || clip == nullptr || clip->movieRange != nullptr) return true;
  if (clip->trackType != kTrackVideo && clip->trackType != kTrackAudio) return true;
  SetViewCursor(view, kRazorCursor);
  view->drags.RazorCutDrag = 1;
  return true;
}

// A press in the top band of a clip near one of its index marks drags the mark. False when the
// press is to move the clip instead.
bool ClipIndexMarkPress(CTLEView* view, CTestDoc* doc, const PressGeometry& g, TimelineEvent* clip, LONG rowTop,
                        POINT point) {
  if (clip->trackType == kTrackTransition || clip->movieRange != nullptr) return false;
  if (point.y < rowTop || point.y > rowTop + kIndexMarkBand) return false;
  int count = 0;
  MarkRecord* marks = doc->GetClipIndexMarks(clip->fileInfo.path, clip->time, clip->trackNumber, &count);
  if (marks == nullptr || count < 1) return false;
  // The clip is selected as soon as it has marks, before one is known to be in reach. On a miss
  // the caller goes on to ClipMovePress, which selects it afresh.
  SelectOnly(view, clip);
  doc->currentMark = nullptr;
  MarkRecord* hit = nullptr;
  for (MarkRecord* m = marks; m != nullptr && hit == nullptr; m = m->next) {
    // Mark times are moments of the source, so marks in the parts trimmed off either end have no
    // place on the clip and are passed over.
    if (m->time < clip->playIn || m->time > clip->playOut) continue;
    const std::int64_t t = TimelineTimeOfSource(clip, m->time);
    const LONG x = doc->TimeToX(static_cast<LONG>(std::clamp<std::int64_t>(t, INT32_MIN, INT32_MAX)));
    if (std::abs(x - point.x) <= kIndexMarkReach) hit = m;
  }
  if (hit == nullptr) return false;
  TimelineDragData& d = view->drag;
  doc->currentMark = hit;
  const SmallRect r = GetClipRect(clip, view);
  d.DragLimitLeft = r.left;
  d.DragLimitRight = r.right;
  d.FirstFeedback = 1;
  view->drags.IndexMarkDrag = 1;
  d.FeedbackPrevX = d.FeedbackX = Word16(point.x);
  if (clip->trackType == kTrackVideo && doc->showMiniatures != 0) OpenPreviewMedia(clip, doc);
  ShowTimeAtPoint(view, point, clip);
  // The pointer is held to the part of the clip that shows in the time area, so the mark can't be
  // dragged off its clip. ClipCursor works in screen coordinates, hence the conversion.
  RECT confine{std::max<LONG>(r.left, g.area.left), r.top, std::min<LONG>(r.right, g.area.right), r.bottom};
  view->ClientToScreen(&confine);
  ClipCursor(&confine);
  return true;
}

void ClipMovePress(CTLEView* view, CTestDoc* doc, const PressGeometry& g, TimelineEvent* clip, char kind,
                   int number, POINT point) {
  SelectedClip* entry = SelectOnly(view, clip);
  // Without an entry there is no rectangle to drag, so the press ends here with the selection
  // empty.
  if (entry == nullptr) return;
  TimelineDragData& d = view->drag;
  view->drags.ClipMoveDrag = 1;
  d.FirstFeedback = 1;
  d.DragRect = entry->rect;
  d.DragEarliest = entry->startTime;
  d.DragLatest = entry->endTime;
  d.GrabbedClipStart = clip->time;
  d.TargetTrackNumber = d.GrabbedTrackNumber = static_cast<std::int16_t>(number);
  d.TargetTrackKind = kind;
  // The offset here is the clip's corner minus the pointer, the opposite sign to the bar drags: a
  // clip at 200 pressed at 230 stores -30.
  d.GrabOffset[0] = Word16(entry->rect.left - point.x);
  d.GrabOffset[1] = Word16(entry->rect.top - point.y);
  d.SplitPartnerDrag = 0;
  const TimelineEvent* partner = FindSplitPartner(clip, view);
  const TimelineEvent* end = ClipEndOf(clip);
  if (partner == nullptr || end == nullptr) return;
  // Set only once both the partner and the clip's end are known, since the middle is worked out
  // from the end and the partner's place from the middle.
  d.SplitPartnerDrag = 1;
  const std::int64_t mid = clip->time + (static_cast<std::int64_t>(end->time) - clip->time) / 2;
  d.SplitMiddleX = doc->TimeToX(static_cast<LONG>(mid));
  // The moment of the source at the middle, where it lies on the partner's track.
  const std::int64_t p = std::clamp<std::int64_t>(mid - clip->time + static_cast<std::int64_t>(clip->playIn) * 100 / SpeedOf(clip) +
                                                      partner->time - static_cast<std::int64_t>(partner->playIn) * 100 / SpeedOf(partner),
                                                  0, doc->duration);
  // For a clip from 10000 to 16000 with playIn 2000, and a partner at 11000 with playIn 1000, both
  // at speed 100, the middle is 13000 or source moment 5000, which lies at 15000 on the partner's
  // track.
  const LONG px = doc->TimeToX(static_cast<LONG>(p));
  if (px > g.left && px < g.client.right) d.PartnerX = Word16(px);
}

void PlainPress(CTLEView* view, CTestDoc* doc, const PressGeometry& g, POINT point) {
  const std::int64_t right = static_cast<std::int64_t>(g.left) + static_cast<std::int64_t>(doc->unitWidth) * doc->unitCount;
  char kind = 0;
  int number = 0;
  // The bounds are tested first, so TrackAtY is asked only about points among the rows. A press in
  // the header column, past the last unit or below the tracks clears the selection.
  if (!(point.x > g.left && point.x < right && point.y > g.tracksTop && point.y < g.tracksBottom) ||
      TrackAtY(view, point.y - g.tracksTop, &kind, &number) == 0) {
    DropSelection(view);
    return;
  }
  const TimelineEvent* head = TrackHeaderAt(view, point);
  TimelineEvent* clip = nullptr;
  ClipAtPoint(view, point, &clip);
  const LONG rowTop = TrackYOffset(doc, number - 1) + g.tracksTop - view->vPixelOffset;
  if (clip == nullptr) {
    DropSelection(view);
    // A new intermediate clip can be drawn only on the empty part of an unlocked video track. Its
    // row runs from this track's offset to that of the next, which is why the bottom uses number
    // and not number - 1.
    if (view->tools.IntermediateMovieTool != 0 && kind == kTrackVideo && head != nullptr && head->mediaType == 0) {
      TimelineDragData& d = view->drag;
      d.AnchorX = d.IntermediateCurrentX = Word16(point.x);
      d.IntermediateRowTop = Word16(rowTop);
      d.IntermediateRowBottom = Word16(TrackYOffset(doc, number) + g.tracksTop - view->vPixelOffset);
      d.TargetTrackKind = kind;
      d.TargetTrackNumber = static_cast<std::int16_t>(number);
      SetViewCursor(view, kIntermediateCursor);
      view->drags.IntermediateClipDrag = 1;
    }
    return;
  }
  // The marks go first because they lie on the clip itself; tried after the move, they could never
  // be grabbed.
  if (ClipIndexMarkPress(view, doc, g, clip, rowTop, point)) return;
  ClipMovePress(view, doc, g, clip, kind, number, point);
}

// The ruler and the track rows (and whatever lies outside the bars).
void TrackRowsPress(CTLEView* view, CTestDoc* doc, const PressGeometry& g, TimelineEvent* clipUnder, POINT point) {
  const TimelineTools& t = view->tools;
  // A clip move already under way, the razor or the clip index tool shuts out the whole chain, the
  // ruler included. With the razor and index tools both armed, neither branch below runs and the
  // press does nothing in the rows.
  const bool hold = view->drags.ClipMoveDrag != 0 || t.RazorTool != 0 || t.ClipIndexTool != 0;
  if (!hold && t.GapTool != 0 && GapPress(view, doc, g, point)) return;
  if (!hold && RulerPress(view, doc, g, point)) return;
  // The edit line comes before the edges, so a volume point close to a clip's end is dragged and
  // the clip not trimmed.
  if (!hold && clipUnder != nullptr && EditLinePress(view, doc, clipUnder, point)) return;
  if (!hold && t.PasteTool != 0 && PastePress(view, doc, g, point)) return;
  if (!hold && EdgePress(view, doc, point)) return;
  if (t.RazorTool != 0 && view->drags.ClipMoveDrag == 0 && t.ClipIndexTool == 0) {
    RazorPress(view, point);
    return;
  }
  if (t.ClipIndexTool != 0 && view->drags.ClipMoveDrag == 0 && t.RazorTool == 0) {
    SetViewCursor(view, kIndexCursor);
    view->drags.ClipIndexPlaceDrag = 1;
    return;
  }
  if (!hold) PlainPress(view, doc, g, point);
}

}  // namespace

void CTLEView::OnLButtonDown(UINT flags, POINT point) {
  // Capture sends the moves and the release to this view even when the pointer leaves the window,
  // so a drag begun here can be ended.
  SetCapture();
  EndTransientFeedback(this);
  CTestDoc* doc = GetDocument();
  if (doc == nullptr) return;
  const PressGeometry g = GeometryOf(this, doc);
  // Zoom and lock return early and skip the clearing of tools at the end, so each of them clears
  // its own flag.
  if (tools.ZoomTool != 0) {
    ZoomPress(this, doc, g, flags, point);
    return;
  }
  if (tools.LockTrackTool != 0) {
    LockPress(this, doc, g, point);
    return;
  }
  TimelineEvent* clipUnder = nullptr;
  // Outside the time area clipUnder stays null, and TrackRowsPress then leaves out the edit line
  // test.
  if (Inside(g.area, point)) ClipAtPoint(this, point, &clipUnder);
  RECT rulerAndRows = g.area;
  // The time area is stretched upward over the ruler, and its left moved by one to match the
  // ruler's own test, which starts just right of g.left.
  rulerAndRows.top -= doc->rulerHeight;
  rulerAndRows.left += 1;
  if (doc->previewRangeOn != 0 && Inside(rulerAndRows, point)) DropPreviewRange(this, doc, g);

  const bool inBars = point.x >= g.left && point.x < g.client.right;
  if (point.x >= doc->margin && point.x < g.left && point.y >= g.movieTop - 9 && point.y < g.movieTop) {
    ThumbRowPress(this, doc, point);
  } else if (inBars && point.y >= g.snapshotTop && point.y < g.intermediateTop) {
    SnapshotBarPress(this, doc, g, point);
  } else if (inBars && point.y >= g.intermediateTop && point.y < g.movieTop) {
    IntermediateBarPress(this, doc, g, point);
  } else if (inBars && point.y >= g.movieTop && point.y < g.rulerTop) {
    MovieBarPress(this, doc, g, point);
  } else {
    TrackRowsPress(this, doc, g, clipUnder, point);
  }

  const TimelineTools& t = tools;
  // This has to follow the dispatch, because the handlers read the tool flags to choose their
  // drag. The tools go even when the press landed on a bar or hit nothing; from then on the drag
  // lives in its own flag.
  if (t.PasteTool || t.RazorTool || t.IntermediateMovieTool || t.SpeedTool || t.GapTool || t.ClipIndexTool) {
    ClipCursor(nullptr);
    ClearPressToolsInBothViews();
  }
  CView::OnLButtonDown(flags, point);
}
