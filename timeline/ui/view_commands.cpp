/*
 * Runs the commands that change how the timeline is shown: time scale, track height, refresh and
 * the zoom tool. RunViewCommand sorts the ids and passes each to a helper that changes the
 * document's timeScale or trackSize, or arms the tool. A change of scale or height saves the undo
 * state first, then recalculates and rebuilds before the views are repainted. Lower numbers mean a
 * finer scale or taller tracks, and the vertical scroll position is kept the same in both views.
 */
#include "timeline/ui/view_commands.h"

#include <algorithm>

#include "model/event_store.h"
#include "model/test_doc.h"
#include "platform/framework/cursors.h"
#include "platform/framework/menu.h"
#include "platform/framework/special_controls.h"
#include "timeline/draw/clip_bitmaps.h"
#include "timeline/draw/selection_entries.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/timeline_length.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/undo_state.h"

// The position in this table is the scale, so the order matters although the ids are not
// ascending: 32793 is scale 0, 32791 is scale 3 and 32920 is scale 11.
const UINT kTimeScaleCommands[12] = {32793, 32863, 32915, 32791, 32864, 32792,
                                     32865, 32921, 32794, 32918, 32919, 32920};

namespace {

constexpr int kLastScale = 11;
constexpr int kLastHeight = 3;
constexpr UINT kZoomCursor = 316;

int ScaleOfCommand(UINT id) {
  for (int i = 0; i <= kLastScale; ++i) {
    if (kTimeScaleCommands[i] == id) return i;
  }
  // Not 0, which is a valid scale.
  return -1;
}

// Height 0 has no command of its own; ID_TRACK_TALLER reaches it from height 1.
int HeightOfCommand(UINT id) {
  switch (id) {
    case ID_TRACK_LARGE:
      return 1;
    case ID_TRACK_MEDIUM:
      return 2;
    case ID_TRACK_SMALL:
      return 3;
    default:
      return -1;
  }
}

void ShowScaleButtons(CTLEView& view, int scale) {
  if (view.zoomInButton.IsCreated()) view.zoomInButton.EnableWindow(scale > 0 ? TRUE : FALSE);
  if (view.zoomOutButton.IsCreated()) view.zoomOutButton.EnableWindow(scale < kLastScale ? TRUE : FALSE);
}

void SetScale(CTLEView& view, CTestDoc& doc, int scale) {
  // Saved before timeScale is written, so the state still has the old scale.
  SaveUndoState(2, &view);
  doc.timeScale = static_cast<WORD>(scale);
  RecalcTimeScale(&view);
  rebuild_all_ddb(&view, 0);
}

void MenuScale(CTLEView& view, CTestDoc& doc, int scale) {
  SetScale(view, doc, scale);
  ShowScaleButtons(view, scale);
  view.Invalidate(TRUE);
  view.UpdateWindow();
  doc.UpdateAllViews(&view, 0, nullptr);
}

// Moves one scale finer or coarser and stops at 0 and 11.
void ScaleButton(CTLEView& view, CTestDoc& doc, bool finer) {
  const int scale = doc.timeScale;
  if (finer ? scale > 0 : scale < kLastScale) {
    SetScale(view, doc, finer ? scale - 1 : scale + 1);
    RECT head;
    GetTimelineRect(&view, &head);
    // The bottom is kept because head is cut down to the strip above the tracks. The second
    // rectangle needs it to cover the tracks, without the header column at their left.
    const LONG bottom = head.bottom;
    head.bottom = TrackAreaTop(&doc);
    view.InvalidateRect(&head, TRUE);
    UpdateViewsRect(&view, head);
    RECT tracks{doc.margin + doc.headerWidth, head.bottom, head.right, bottom};
    view.InvalidateRect(&tracks, TRUE);
    UpdateViewsRect(&view, tracks);
    view.UpdateWindow();
    doc.UpdateAllViews(&view, 0, nullptr);
    doc.SetModifiedFlag(TRUE);
    ShowScaleButtons(view, doc.timeScale);
  }
  // Also done at the end of the range, so the view gets the focus even when the click changed
  // nothing.
  view.SetFocus();
}

void SetTrackHeight(CTLEView& view, CTestDoc& doc, int height, int rebuildFlag) {
  SaveUndoState(2, &view);
  doc.trackSize = static_cast<WORD>(height);
  RecalcTimeScale(&view);
  rebuild_all_ddb(&view, rebuildFlag);
  RECT area;
  GetTimelineRect(&view, &area);
  view.InvalidateRect(&area, TRUE);
  const int total = GetTracksHeight(&view);
  doc.tracksHeight = static_cast<WORD>(total);
  view.SetScrollRange(SB_VERT, 0, total, TRUE);
  // The old offset no longer fits the new height, so it is worked out again from the first visible
  // track, which stays at the top.
  const int offset = TrackYOffset(&doc, view.firstVisibleTrack - 1);
  view.vScrollPos = static_cast<std::int16_t>(offset);
  view.vPixelOffset = static_cast<std::int16_t>(offset);
  view.SetScrollPos(SB_VERT, offset, TRUE);
  view.UpdateWindow();
  // Must come after the scroll fields are set, because it copies them to the other view.
  ShareVerticalScroll(view, total);
  doc.UpdateAllViews(&view, 0, nullptr);
  doc.SetModifiedFlag(TRUE);
}

void ArmZoom(CTLEView& view, CTestDoc& doc) {
  RECT client;
  view.GetClientRect(&client);
  RECT zoom{TrackAreaLeft(&doc), TrackAreaTop(&doc), 0, 0};
  // The right edge is the nearer of window and timeline end. In a window 800 wide, a timeline of
  // 1000 scrolled by 400 ends at 600, so the cursor stops there; the bottom edge follows the same
  // rule.
  zoom.right = std::min<LONG>(client.right, doc.timelineWidth - doc.scrollOffset);
  zoom.bottom = std::min<LONG>(client.bottom, TrackAreaTop(&doc) + GetTracksHeight(&view) - view.vPixelOffset);
  // ClipCursor takes screen coordinates.
  view.ClientToScreen(&zoom);
  if (view.tools.ZoomTool != 0) return;
  ClipCursor(&zoom);
  SetCursor(view.Cursor(kZoomCursor));
  view.tools.ZoomTool = 1;
}

}  // namespace

void ShareVerticalScroll(CTLEView& view, int total) {
  CTLEView* other = OtherView(&view);
  if (other == nullptr) return;
  other->firstVisibleTrack = view.firstVisibleTrack;
  other->vScrollPos = view.vScrollPos;
  other->vPixelOffset = view.vPixelOffset;
  // The fields above are copied even when the other view has no window; only the scroll bar calls
  // need one.
  if (!other->IsCreated()) return;
  other->SetScrollRange(SB_VERT, 0, total, TRUE);
  other->SetScrollPos(SB_VERT, view.vScrollPos, TRUE);
}

bool ViewCommandEnabled(UINT id, const CTestDoc& doc) {
  // The scale in use is disabled, so choosing it again cannot save an undo state for no change.
  // The same holds for the height.
  if (const int scale = ScaleOfCommand(id); scale >= 0) return scale != doc.timeScale;
  if (const int height = HeightOfCommand(id); height >= 0) return height != doc.trackSize;
  switch (id) {
    case ID_TRACK_TALLER:
      return doc.trackSize > 0;
    case ID_TRACK_SHORTER:
      return doc.trackSize < kLastHeight;
    case ID_VIEW_REFRESH:
    case ID_ZOOM_TOOL:
    case ID_SCALE_FINER:
    case ID_SCALE_COARSER:
      return true;
    default:
      return false;
  }
}

bool ViewCommandChecked(UINT id, const CTestDoc& doc) {
  if (const int scale = ScaleOfCommand(id); scale >= 0) return scale == doc.timeScale;
  if (const int height = HeightOfCommand(id); height >= 0) return height == doc.trackSize;
  return false;
}

void RunViewCommand(UINT id, CTLEView& view) {
  CTestDoc* doc = view.GetDocument();
  if (doc == nullptr) return;
  // These two go ahead of the enabled test, which is true for them at any scale; ScaleButton
  // checks the ends itself.
  if (id == ID_SCALE_FINER || id == ID_SCALE_COARSER) {
    ScaleButton(view, *doc, id == ID_SCALE_FINER);
    return;
  }
  if (!ViewCommandEnabled(id, *doc)) return;
  if (const int scale = ScaleOfCommand(id); scale >= 0) {
    MenuScale(view, *doc, scale);
    return;
  }
  if (const int height = HeightOfCommand(id); height >= 0) {
    SetTrackHeight(view, *doc, height, 0);
    return;
  }
  switch (id) {
    case ID_TRACK_TALLER:
      // The enabled test has already refused this at 0 and the opposite step at 3, so the height
      // stays within 0 to 3.
      SetTrackHeight(view, *doc, doc->trackSize - 1, 1);
      break;
    case ID_TRACK_SHORTER:
      SetTrackHeight(view, *doc, doc->trackSize + 1, 1);
      break;
    case ID_VIEW_REFRESH:
      view.Invalidate(TRUE);
      view.UpdateWindow();
      doc->UpdateAllViews(&view, 0, nullptr);
      break;
    case ID_ZOOM_TOOL:
      ArmZoom(view, *doc);
      break;
    default:
      break;
  }
}

void MapViewCommands(CTLEView* view) {
  auto map = [view](UINT id) {
    view->MapCommand(id, [view, id] { RunViewCommand(id, *view); });
    // These two get no menu update handler; ShowScaleButtons enables and disables their buttons.
    if (id == ID_SCALE_FINER || id == ID_SCALE_COARSER) return;
    view->MapUpdateCommandUI(id, [view, id](CCmdUI* ui) {
      const CTestDoc* doc = view->GetDocument();
      ui->Enable(doc != nullptr && ViewCommandEnabled(id, *doc) ? TRUE : FALSE);
      ui->SetCheck(doc != nullptr && ViewCommandChecked(id, *doc) ? 1 : 0);
    });
  };
  for (UINT id : kTimeScaleCommands) map(id);
  for (UINT id : {ID_TRACK_LARGE, ID_TRACK_MEDIUM, ID_TRACK_SMALL, ID_TRACK_TALLER, ID_TRACK_SHORTER, ID_VIEW_REFRESH,
                  ID_ZOOM_TOOL, ID_SCALE_FINER, ID_SCALE_COARSER}) {
    map(id);
  }
}
