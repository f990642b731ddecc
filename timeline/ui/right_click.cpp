// The right button on a timeline view: it disarms the tools, zooms out once with the zoom tool,
// or shows the information pop-up of the clip under the pointer.
#include <algorithm>

#include "model/app_state.h"
#include "model/event_store.h"
#include "model/test_doc.h"
#include "platform/framework/cursors.h"
#include "platform/framework/messages.h"
#include "timeline/draw/clip_bitmaps.h"
#include "timeline/draw/clip_info_popup.h"
#include "timeline/draw/hit_tests.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/timeline_length.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/undo_state.h"
#include "timeline/draw/view_hooks.h"
#include "timeline/ui/clip_info_text.h"
#include "timeline/ui/view_commands.h"

namespace {

// Indices start at 0 and a higher one is coarser in time or smaller in rows, so these are the
// zoom-out limits.
constexpr int kLastScale = kTimeScaleCount - 1;
constexpr int kLastTrackSize = kTrackSizeCount - 1;

// ZoomTool is left out on purpose of this test: the press handler gives it a branch of its own.
bool AnyPressToolArmed(const TimelineTools& t) {
  return t.PasteTool != 0 || t.RazorTool != 0 || t.IntermediateMovieTool != 0 || t.SpeedTool != 0 || t.GapTool != 0 ||
         t.ClipIndexTool != 0;
}

// One size smaller (Shift) or one scale coarser, keeping the time under the press in place;
// false at the limit.
bool ZoomOut(CTLEView& view, CTestDoc& doc, POINT point, bool rows) {
  // Tested before the undo state is saved, so a press at the limit leaves no undo entry.
  if (rows ? doc.trackSize >= kLastTrackSize : doc.timeScale >= kLastScale) return false;
  // The clips' stored geometry is of the old grid: the undo copy goes with it.
  SaveUndoState(2, &view);
  if (rows)
    ++doc.trackSize;
  else
    ++doc.timeScale;
  // The anchor is measured from the left of the track area and holds for this one recalculation;
  // it is reset right after so that later ones do not keep the old press position.
  view.zoomAnchorX = static_cast<std::int16_t>(point.x - TrackAreaLeft(&doc));
  RecalcTimeScale(&view);
  view.zoomAnchorX = 0;
  // Comes after the recalculation because the clip bitmaps have to be drawn to the new grid.
  rebuild_all_ddb(&view, 0);
  if (rows) {
    const int total = GetTracksHeight(&view);
    doc.tracksHeight = static_cast<WORD>(total);
    view.SetScrollRange(SB_VERT, 0, total, TRUE);
    // The rows have a new height, so the old pixel offset no longer falls on a track edge. It is
    // worked out again from the first visible track, which stays at the top.
    const int offset = TrackYOffset(&doc, view.firstVisibleTrack - 1);
    view.vPixelOffset = static_cast<std::int16_t>(offset);
    view.vScrollPos = static_cast<std::int16_t>(offset);
    view.SetScrollPos(SB_VERT, offset, TRUE);
    ShareVerticalScroll(view, total);
  } else {
    // Only the time scale has buttons to update; a change of track size leaves them as they are.
    if (doc.timeScale == kLastScale && view.zoomOutButton.IsCreated()) view.zoomOutButton.EnableWindow(FALSE);
    if (view.zoomInButton.IsCreated()) view.zoomInButton.EnableWindow(TRUE);
  }
  return true;
}

}  // namespace

// Disarms first and then decides: an armed zoom tool uses up the press, otherwise an unmodified
// press on a clip opens the pop-up. Disarming another tool does not end the handling, so the same
// press can still show a clip's information.
void CTLEView::OnRButtonDown(UINT flags, POINT point) {
  CTestDoc* doc = GetDocument();
  EndTransientFeedback(this);
  RECT client;
  GetClientRect(&client);
  if (doc == nullptr) {
    CView::OnRButtonDown(flags, point);
    return;
  }

  if (AnyPressToolArmed(tools)) {
    // Releases the confinement of the cursor to a rectangle.
    ClipCursor(nullptr);
    if (tools.GapTool != 0) {
      const LONG top = doc->margin + 3 * doc->barHeight;
      const LONG rows = top + doc->rulerHeight + GetTracksHeight(this) - vPixelOffset;
      // gapTime serves as an x coordinate here. The right edge is exclusive, so 200 repaints
      // columns 199 to 201, the line and one pixel on each side.
      RECT strip{doc->gapTime - 1, top, doc->gapTime + 2, std::min<LONG>(rows, client.bottom)};
      InvalidateRect(&strip, TRUE);
    }
    ClearPressToolsInBothViews();
  }

  RECT area{TrackAreaLeft(doc), TrackAreaTop(doc), 0, 0};
  // The timeline may end before the window does: a width of 1500 scrolled by 400 ends at 1100, so
  // a client width of 800 is the limit, while one of 1300 is not.
  area.right = std::min<LONG>(client.right, doc->timelineWidth - doc->scrollOffset);
  area.bottom = std::min<LONG>(TrackAreaTop(doc) + GetTracksHeight(this) - vPixelOffset, client.bottom);
  const bool inArea = point.x >= area.left && point.x < area.right && point.y >= area.top && point.y < area.bottom;

  if (tools.ZoomTool != 0) {
    // Cleared even when the press misses the track area, so the tool serves for one press only.
    tools.ZoomTool = 0;
    ClipCursor(nullptr);
    if (inArea) {
      // At the limit nothing has changed, so the repaint and the base class handler are both
      // skipped.
      if (!ZoomOut(*this, *doc, point, (flags & MK_SHIFT) != 0)) return;
      RECT all{doc->margin, doc->margin, client.right, client.bottom};
      InvalidateRect(&all, TRUE);
      UpdateViewsRect(this, all);
      UpdateWindow();
    }
  } else {
    TimelineEvent* clip = nullptr;
    if (ClipAtPoint(this, point, &clip) != 0 && (flags & (MK_SHIFT | MK_CONTROL)) == 0 && clipInfoPopup != nullptr) {
      BuildClipInfoText(this, clip);
      RECT desktop;
      CWnd::GetDesktopWindow()->GetWindowRect(&desktop);
      // The pop-up is measured once and its size kept in the view; later presses reuse it.
      if (popupSize[0] == 0 || popupSize[1] == 0) {
        RECT own;
        clipInfoPopup->GetWindowRect(&own);
        popupSize[0] = static_cast<std::int16_t>(own.right - own.left);
        popupSize[1] = static_cast<std::int16_t>(own.bottom - own.top);
      }
      POINT screen = point;
      ClientToScreen(&screen);
      const SIZE size{popupSize[0], popupSize[1]};
      const POINT at = PlaceClipInfoPopup(screen, size, desktop);
      // The shadow lies 6 pixels right of and below the pop-up. The flags show it without taking
      // the activation or changing the stacking order.
      if (clipInfoShadow != nullptr)
        clipInfoShadow->SetWindowPos(nullptr, at.x + 6, at.y + 6, size.cx, size.cy,
                                     SWP_SHOWWINDOW | SWP_NOZORDER | SWP_NOACTIVATE);
      // Set before the pop-up is shown; 0 stands for a clip that is not a transition or has no
      // filter.
      App().hoveredTransitionId =
          clip->trackType == kTrackTransition && clip->filterList != nullptr ? static_cast<WORD>(clip->filterList->id) : 0;
      clipInfoPopup->ShowAt(at.x, at.y, size.cx, size.cy);
    }
  }
  CView::OnRButtonDown(flags, point);
}
