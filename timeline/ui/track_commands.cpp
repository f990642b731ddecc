/*
 * Adds tracks of the type and number that the dialog returns. The undo state is saved before
 * InsertTrack touches the list, and the track count is raised only once the tracks are in. After
 * that the total height, the scroll ranges of both views and the picture follow, and a second undo
 * call closes the step.
 */
#include "timeline/ui/track_commands.h"

#include "model/test_doc.h"
#include "model/timeline_event.h"
#include "platform/framework/menu.h"
#include "timeline/draw/timeline_geometry.h"
#include "timeline/draw/tle_view.h"
#include "timeline/draw/track_operations.h"
#include "timeline/draw/undo_state.h"
#include "timeline/draw/view_hooks.h"
#include "timeline/ui/track_dialogs.h"
#include "timeline/ui/view_commands.h"

void RunAddTracks(CTLEView& view) {
  CTestDoc* doc = view.GetDocument();
  if (doc == nullptr) return;
  EndTransientFeedback(&view);
  CAddTrackDlg dlg(&view);
  dlg.existingTracks = doc->trackCount;
  // The dialog can end with IDOK and still return 0, when old and new tracks together pass its
  // limit.
  if (dlg.DoModal() != IDOK || dlg.count == 0) return;
  static constexpr char kTypes[] = {kTrackVideo, kTrackAudio, kTrackTransition, kTrackSpecial};
  // An index outside the table falls back to video.
  const char type = kTypes[dlg.type < 4 ? dlg.type : 0];
  // The whole snapshot (list and both index lists), so Undo brings the index marks back too.
  if (SaveUndoState(-1, &view) == 0) return;
  if (InsertTrack(type, dlg.count, &view) == nullptr) return;
  doc->trackCount = static_cast<WORD>(doc->trackCount + dlg.count);
  const int total = GetTracksHeight(&view);
  doc->tracksHeight = static_cast<WORD>(total);
  view.SetScrollRange(SB_VERT, 0, total, TRUE);
  view.Invalidate(TRUE);
  view.UpdateWindow();
  ShareVerticalScroll(view, total);
  SaveUndoState(0, &view);
  doc->UpdateAllViews(&view, 0, nullptr);
  doc->SetModifiedFlag(TRUE);
}

void MapTrackCommands(CTLEView* view) {
  view->MapCommand(ID_ADD_TRACKS, [view] { RunAddTracks(*view); });
  view->MapUpdateCommandUI(ID_ADD_TRACKS, [view](CCmdUI* ui) { ui->Enable(view->GetDocument() != nullptr ? TRUE : FALSE); });
}
