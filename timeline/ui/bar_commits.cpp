// The release of the drags on the bars above the ruler, the ruler itself, the scale thumb and
// the index marks: the dragged x becomes a time snapped to a frame, is stored, and the places
// it changed are repainted on both views.
#include <algorithm>
#include <cstdlib>

#include "model/clip_index.h"
#include "model/movie_ranges.h"
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "model/time_code.h"
#include "model/timeline_event.h"
#include "model/timeline_index.h"
#include "platform/framework/cursors.h"
#include "timeline/draw/clip_bitmaps.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/timeline_length.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/undo_state.h"
#include "timeline/draw/view_hooks.h"
#include "timeline/ui/commit_steps.h"

namespace {

// The shortest travel that counts as a drag: 2 pixels is still a click, 3 is a move.
constexpr int kClickPixels = 3;

// The bar metrics of the document and the client area of one view, copied at the start of a
// commit. The ruler lies below the margin and three bars: with M 4, B 10 and R 20 it runs from y
// 34 to 54.
struct BarLayout {
  int M, B, R, H;
  RECT client;
  int rulerTop() const { return M + 3 * B; }
  int rulerBottom() const { return M + 3 * B + R; }
};

BarLayout LayoutOf(CTLEView* view) {
  const CTestDoc* doc = view->GetDocument();
  // The values are assigned by position, so their order must follow the declaration of M, B, R, H
  // and client.
  BarLayout l{doc->margin, doc->barHeight, doc->rulerHeight, doc->headerWidth, {}};
  view->GetClientRect(&l.client);
  return l;
}

// The time of a view x, snapped to a frame of the time base.
std::int32_t SnapX(CTLEView* view, LONG x) {
  CTestDoc* doc = view->GetDocument();
  // The horizontal scroll offset turns the view x into an x of the whole drawing, which is what
  // XToTime is given here.
  return SnapMsToFrame(doc->XToTime(x + view->hDrawOffset), static_cast<std::int16_t>(doc->timeBase));
}

// The bottom of the track rows on the view, plus one.
LONG TracksBottom(CTLEView* view) {
  return TrackAreaTop(view->GetDocument()) - view->vPixelOffset + GetTracksHeight(view) + 1;
}

// Invalidated and painted here; the other view gets the band from the header column to the
// right edge.
void RepaintColumns(CTLEView* view, RECT r, const BarLayout& l) {
  // This view is painted at once, before the band is passed on to the other view.
  view->InvalidateRect(&r, TRUE);
  view->UpdateWindow();
  UpdateViewsRect(view, RECT{l.M + l.H, r.top, l.client.right, r.bottom});
}

}  // namespace

void CTLEView::CommitScaleThumbDrag(POINT) {
  CTestDoc* doc = GetDocument();
  const BarLayout l = LayoutOf(this);
  // The stops of the thumb are 5 pixels apart. With the thumb's left edge 4 to 8 pixels from the
  // margin the index is 1: 8 gives (8 + 4) * 0.2 + 0.5 = 2.9, cut to 2, less 1. The clamp holds a
  // thumb dragged past either end on the first or last scale.
  const int index = std::clamp(static_cast<int>((drag.DragRect.left - l.M + 4) * 0.2 + 0.5) - 1, 0, kTimeScaleCount - 1);
  // With the scale unchanged only the header's first two bar rows are painted again, which removes
  // the thumb from where it was dropped; the document is not marked as modified.
  if (index == doc->timeScale) {
    RECT head{l.M, l.M, l.M + l.H, l.M + 2 * l.B};
    InvalidateRect(&head, TRUE);
    UpdateWindow();
  } else {
    // The new index is stored before the recalculation and the bitmap rebuild, which receive only
    // the view, and both come before the repaints so that these show the new scale.
    doc->timeScale = static_cast<WORD>(index);
    RecalcTimeScale(this);
    rebuild_all_ddb(this, 0);
    RECT upper;
    GetTimelineRect(this, &upper);
    upper.bottom = l.rulerBottom();
    RepaintBothViews(this, upper);
    RepaintBothViews(this, RECT{l.M + l.H, l.rulerBottom(), l.client.right, l.client.bottom});
    doc->SetModifiedFlag(TRUE);
    // Index 0 is the end of zooming in and the last index the end of zooming out, so the button
    // for that direction is disabled there.
    if (zoomInButton.IsCreated()) zoomInButton.EnableWindow(index > 0 ? TRUE : FALSE);
    if (zoomOutButton.IsCreated()) zoomOutButton.EnableWindow(index < kTimeScaleCount - 1 ? TRUE : FALSE);
  }
  ClearDragInBothViews(DragWord::ScaleThumb);
  SaveUndoState(2, this);
}

void CTLEView::CommitSnapshotDrag(POINT) {
  CTestDoc* doc = GetDocument();
  const BarLayout l = LayoutOf(this);
  // The mark's line is the dragged rectangle's last column.
  if (doc->currentSnapshot != nullptr) doc->currentSnapshot->time = SnapX(this, drag.DragRect.right - 1);
  // The dragged rectangle covers only the place of release, so its columns are painted with 2
  // pixels to spare. The first bar is then painted over its full width, which includes the place
  // the mark left.
  RepaintColumns(this, RECT{drag.DragRect.left - 2, l.M + l.B, drag.DragRect.right + 2, l.client.bottom}, l);
  RepaintBothViews(this, RECT{l.M + l.H, l.M, l.client.right, l.M + l.B});
  doc->SetModifiedFlag(TRUE);
  ClearDragInBothViews(DragWord::Snapshot);
}

namespace {

// Shared by the start and end drags: the columns around the released edge from the ruler down,
// then the whole third bar.
void RepaintMovieRange(CTLEView* view, const SmallRect& dragged, const BarLayout& l) {
  RepaintColumns(view, RECT{dragged.left - 1, l.rulerTop(), dragged.right + 1, l.client.bottom}, l);
  RepaintBothViews(view, RECT{l.M + l.H, 2 * l.B + l.M, l.client.right, 3 * l.B + l.M});
}

}  // namespace

void CTLEView::CommitMovieStartDrag(POINT) {
  CTestDoc* doc = GetDocument();
  doc->playIn = SnapX(this, drag.DragRect.left);
  RepaintMovieRange(this, drag.DragRect, LayoutOf(this));
  doc->SetModifiedFlag(TRUE);
  ClearDragInBothViews(DragWord::MovieStart);
}

void CTLEView::CommitMovieEndDrag(POINT) {
  CTestDoc* doc = GetDocument();
  // The right edge of the rectangle is exclusive, so the end mark stands on the column before it.
  doc->playOut = SnapX(this, drag.DragRect.right - 1);
  RepaintMovieRange(this, drag.DragRect, LayoutOf(this));
  doc->SetModifiedFlag(TRUE);
  ClearDragInBothViews(DragWord::MovieEnd);
}

void CTLEView::CommitMovieMoveDrag(POINT) {
  CTestDoc* doc = GetDocument();
  const BarLayout l = LayoutOf(this);
  const std::int32_t in = SnapX(this, drag.DragRect.left);
  // The range keeps its length, so this must be computed before playIn is overwritten. A range of
  // 1000 to 4000 dropped at 2500 would end at 5500; with a duration of 5000 the end is cut to 5000
  // and the range gets shorter. The sum is 64 bits wide so that it cannot overflow before the cut.
  const std::int64_t out = static_cast<std::int64_t>(doc->playOut) - doc->playIn + in;
  doc->playIn = in;
  doc->playOut = static_cast<LONG>(std::min<std::int64_t>(out, doc->duration));
  RECT r;
  GetTimelineRect(this, &r);
  r.left = l.M + l.H - 1;
  r.top = 2 * l.B + l.M;
  RepaintBothViews(this, r);
  doc->SetModifiedFlag(TRUE);
  ClearDragInBothViews(DragWord::MovieMove);
}

void CTLEView::CommitTimeMarkerDrag(POINT) {
  CTestDoc* doc = GetDocument();
  const BarLayout l = LayoutOf(this);
  doc->currentTime = SnapX(this, drag.TimeMarkerX);
  const LONG w = doc->unitWidth;
  RepaintColumns(this, RECT{drag.TimeMarkerX - w, l.rulerTop(), drag.TimeMarkerX + w, TracksBottom(this)}, l);
  // Set on both views, so the next drag on either one starts with its first feedback step. Moving
  // the marker also switches the preview range off.
  drag.FirstFeedback = 1;
  doc->previewRangeOn = 0;
  if (CTLEView* other = OtherView(this)) other->drag.FirstFeedback = 1;
  ClearDragInBothViews(DragWord::TimeMarker);
}

void CTLEView::CommitRangeSelectDrag(POINT) {
  CTestDoc* doc = GetDocument();
  const BarLayout l = LayoutOf(this);
  const LONG a = drag.BandX;
  const LONG b = drag.BandAnchorX;
  // A click, as from 100 to 102, drops the preview range and moves the current time to the anchor.
  // From 100 to 103 a range is stored, ordered by min and max so that a drag to the left works
  // too.
  if (std::labs(a - b) < kClickPixels) {
    doc->previewRangeOn = 0;
    doc->currentTime = SnapX(this, b);
  } else {
    doc->previewRangeOn = 1;
    doc->previewRangeStart = SnapX(this, std::min(a, b));
    doc->previewRangeEnd = SnapX(this, std::max(a, b));
  }
  RECT r;
  GetTimelineRect(this, &r);
  r.left = l.M + l.H - 1;
  r.top = l.rulerTop();
  r.bottom = TracksBottom(this);
  RepaintBothViews(this, r);
  drag.FirstFeedback = 1;
  ClearDragInBothViews(DragWord::RangeSelect);
}

void CTLEView::CommitIndexMarkDrag(POINT point) {
  CTestDoc* doc = GetDocument();
  const BarLayout l = LayoutOf(this);
  ClearDragInBothViews(DragWord::IndexMark);
  EndTransientFeedback(this);
  if (doc->currentMark != nullptr && doc->selection != nullptr) {
    // Lifts the confinement of the mouse cursor to a rectangle.
    ClipCursor(nullptr);
    const SelectedClip* entry = doc->selection;
    const TimelineEvent* clip = entry->clip;
    // The mark cannot leave its clip's rectangle. The inner max keeps the upper bound from falling
    // below the lower one, for which std::clamp is undefined.
    const LONG x = std::clamp<LONG>(point.x, entry->rect.left, std::max<LONG>(entry->rect.left, entry->rect.right));
    // The two undo calls, -1 before the change and 0 after it, enclose the edit.
    SaveUndoState(-1, this);
    if (std::labs(x - drag.FeedbackPrevX) >= kClickPixels && clip != nullptr) {
      const std::int64_t speed = clip->speed > 0 ? clip->speed : 100;
      // The mark's time is a source time, so the distance from the clip's start is scaled by the
      // speed and added to the in point. For a clip at 2000 with speed 200 and in point 500, a
      // release at 3000 gives 1000 * 200 / 100 + 500 = 2500. A speed of 0 or less counts as 100.
      const std::int64_t source =
          (static_cast<std::int64_t>(doc->XToTime(x + hDrawOffset)) - clip->time) * speed / 100 + clip->playIn;
      doc->currentMark->time = SnapMsToFrame(static_cast<std::int32_t>(std::clamp<std::int64_t>(source, 0, INT32_MAX)),
                                             static_cast<std::int16_t>(doc->timeBase));
    }
    RepaintBothViews(this, RECT{entry->rect.left - 1, l.rulerTop(), entry->rect.right + 1, TracksBottom(this)});
    doc->SetModifiedFlag(TRUE);
    SaveUndoState(0, this);
    doc->currentMark = nullptr;
  } else if (doc->currentIndexEntry != nullptr) {
    SaveUndoState(-1, this);
    // An index entry holds a timeline time, so the x is snapped directly, without a clip's speed
    // or in point.
    if (std::labs(point.x - drag.FeedbackPrevX) >= kClickPixels) doc->currentIndexEntry->time = SnapX(this, point.x);
    RepaintBothViews(this, RECT{l.M + l.H, l.rulerTop(), l.client.right, l.rulerBottom()});
    doc->currentIndexEntry = nullptr;
    SaveUndoState(0, this);
    doc->SetModifiedFlag(TRUE);
  }
}
