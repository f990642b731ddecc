// The release of the left button: the first drag set, in a fixed order, is committed; then the
// common end runs after every release, a commit that was abandoned included.
#include "model/selected_clip.h"
#include "model/test_doc.h"
#include "platform/framework/cursors.h"
#include "timeline/draw/tle_view.h"

// A drag may be flagged in both panes, so clearing only this one would leave the other still
// dragging. With a single pane there is no other view.
void CTLEView::ClearDragInBothViews(DragWord word) {
  drags.Word(word) = 0;
  if (CTLEView* other = OtherView(this)) other->drags.Word(word) = 0;
}

void CTLEView::ClearPressToolsInBothViews() {
  // The second entry is null when the view is not split. The lock and zoom tools are not in the
  // list below, so they stay armed.
  for (CTLEView* v : {this, OtherView(this)}) {
    if (v == nullptr) continue;
    v->tools.PasteTool = v->tools.RazorTool = v->tools.SpeedTool = 0;
    v->tools.GapTool = v->tools.IntermediateMovieTool = v->tools.ClipIndexTool = 0;
  }
}

// At most one commit runs per release, and the order decides when several flags are set.
void CTLEView::OnLButtonUp(UINT flags, POINT point) {
  TimelineDrags& d = drags;
  if (d.ScaleThumbDrag) {
    CommitScaleThumbDrag(point);
  } else if (d.SnapshotDrag) {
    CommitSnapshotDrag(point);
  } else if (d.IntermediateStartDrag) {
    CommitIntermediateStartDrag(point);
  } else if (d.IntermediateEndDrag) {
    CommitIntermediateEndDrag(point);
  } else if (d.IntermediateMoveDrag) {
    CommitIntermediateMoveDrag(point);
  } else if (d.IndexMarkDrag) {
    CommitIndexMarkDrag(point);
  } else if (d.MovieStartDrag) {
    CommitMovieStartDrag(point);
  } else if (d.MovieEndDrag) {
    CommitMovieEndDrag(point);
  } else if (d.MovieMoveDrag) {
    CommitMovieMoveDrag(point);
  } else if (d.TimeMarkerDrag) {
    CommitTimeMarkerDrag(point);
  } else if (d.RangeSelectDrag) {
    CommitRangeSelectDrag(point);
  } else if (d.GapDrag) {
    CommitGapDrag(point);
  } else if ((d.EnvelopePointDrag[0] || d.EnvelopePointDrag[1]) && drag.EnvelopeClip != nullptr && !d.ClipIndexPlaceDrag) {
    // Needs a clip whose envelope is being edited and gives way to a clip index placement, which
    // has its own branch further down.
    CommitEnvelopePointDrag(point);
  } else if (d.IntermediateClipDrag) {
    CommitIntermediateClipDrag(point);
  } else if ((d.SpeedInDrag || d.SpeedOutDrag) && !d.ClipMoveDrag) {
    // Like the razor, index, trim and paste branches below, this one yields to a clip move, so a
    // move wins although it is tested last.
    CommitSpeedDrag(point);
  } else if (d.RazorCutDrag && !d.ClipMoveDrag) {
    CommitRazorCutDrag(point);
  } else if (d.ClipIndexPlaceDrag && !d.ClipMoveDrag) {
    CommitClipIndexPlaceDrag(point);
  } else if ((d.TrimInDrag || d.TrimOutDrag) && !d.ClipMoveDrag) {
    CommitTrimDrag(point);
  } else if (d.PastePlaceDrag && !d.ClipMoveDrag) {
    CommitPastePlaceDrag(point);
  } else if (drag.SpansAdjacent && d.ClipMoveDrag) {
    // Has to stand before the plain move, whose condition would also be true here.
    CommitAdjacentDrop(point);
  } else if (d.ClipMoveDrag) {
    CommitClipMoveDrag(point);
  }

  // The common end, whatever the commit did.
  SetCursor(LoadStandardCursor(IDC_ARROW));
  ReleaseCapture();
  if (drags.GalleryDrop) ClearDragInBothViews(DragWord::GalleryDrop);
  if (CTestDoc* doc = GetDocument()) {
    for (SelectedClip* e = doc->selection; e != nullptr; e = e->next) {
      // A mark state of -1 lasts only while the button is down; the release turns it into 1 for
      // each selected clip.
      if (e->markState == -1) e->markState = 1;
    }
  }
  CView::OnLButtonUp(flags, point);
}

// Until the commits are filled in, each ends its own drag.
